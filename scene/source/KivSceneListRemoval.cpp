/*
 * Removes single elements from the linked lists of key frames, lights and cameras, together with
 * the data they own. The three entry points differ only in how they recognise the element; they
 * share one routine that unlinks the first match and then releases it by kind. The kind passed
 * must be the true kind of the list, since it decides how the memory is read.
 */
#include "scene/source/KivSceneLists.h"

#include <cstring>

#include "base/source/KivAlloc.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivKeyFrameRecord.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivPreservations.h"

namespace {

// Releases what an element of the given kind owns, then the element.
void ReleaseElement(KivList* element, int kind) {
    switch (static_cast<KivListKind>(kind)) {
        case KivListKind::KeyFrame: {
            // The cast relies on the list header standing at the start of the record.
            auto* keyFrame = reinterpret_cast<KivKeyFrame*>(element);
            KivKillKeyframeData(keyFrame, true);
            KivKillPreservation(keyFrame->preservation);
            keyFrame->preservation = nullptr;
            break;
        }
        case KivListKind::Light: {
            auto* light = reinterpret_cast<KivLight*>(element);
            KivKillPreservation(light->preservation);
            light->preservation = nullptr;
            break;
        }
        case KivListKind::Camera: {
            auto* camera = reinterpret_cast<KivCamera*>(element);
            KivKillPreservation(camera->preservation);
            camera->preservation = nullptr;
            break;
        }
    }
    KivMemoryFree(element);
}

// Unlinks and releases the first element that matches.
template <class Matches>
void DeleteFirstMatching(KivList** list, int kind, Matches matches) {
    // An unknown kind is refused here, because ReleaseElement would free such an element without
    // releasing what it owns.
    if (list == nullptr || !KivIsListKind(kind)) return;
    // Walking the links instead of the elements lets the head be removed like any other element.
    for (KivList** link = list; *link != nullptr; link = &(*link)->next) {
        KivList* element = *link;
        if (!matches(element)) continue;
        *link = element->next;
        // Released only after the list has been joined around it, so the list never points at
        // freed memory.
        ReleaseElement(element, kind);
        return;
    }
}

}  // namespace

void KivListDeleteOne(KivList** list, int kind, const char* name) {
    if (name == nullptr) return;
    DeleteFirstMatching(list, kind,
                        [&](const KivList* e) { return std::strcmp(e->name, name) == 0; });
}

void KivListDeleteElement(KivList** list, int kind, const KivList* element) {
    if (element == nullptr) return;
    // The pointer is only compared, so an element that is not in this list changes nothing.
    DeleteFirstMatching(list, kind, [&](const KivList* e) { return e == element; });
}

void KivListDeleteOneID(KivList** list, int kind, const char* id) {
    if (id == nullptr) return;
    DeleteFirstMatching(list, kind, [&](const KivList* e) {
        // Only the leading kKivUniqueIDCompareLength characters count.
        return std::strncmp(KivListElementUniqueID(e, kind), id, kKivUniqueIDCompareLength) == 0;
    });
}
