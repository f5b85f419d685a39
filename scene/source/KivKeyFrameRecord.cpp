/*
 * Allocates, fills, links, copies and releases key frames and their tracks. A type number finds
 * its slot through TrackSlot for insertion and copying, while release and clearing walk the slots
 * in record order, untyped ones included. A copy starts as raw bytes, drops the pointers it must
 * not share and then fills its own slots one at a time, so a failure midway leaves a record that
 * can still be released.
 */
#include "scene/source/KivKeyFrameRecord.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "base/source/KivAlloc.h"
#include "scene/source/KivPreservations.h"
#include "scene/source/KivSceneLists.h"

namespace {

constexpr int kTrackHolderType = static_cast<int>(KivAnimType::TrackHolder);
constexpr int kFirstNumberedHostTrack = 6;
constexpr int kLastNumberedHostTrack = 18;
constexpr std::size_t kTrackNameCopyLength = 255;

// The order in which a copy duplicates the typed single-track slots.
constexpr std::array<int, 22> kCopyOrder = {1,  2,  0,  4,  3,  6,  7,  5,  19, 8,  9,
                                            10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22};

// The slot of a single-track type; null for the track holder's type and unknown types.
template <class KeyFrame>
auto TrackSlot(KeyFrame& k, int type) -> decltype(&k.rotationTrack) {
    switch (type) {
        case 0:
            return &k.rotationTrack;
        case 1:
            return &k.translationTrack;
        case 2:
            return &k.scaleTrack;
        case 3:
            return &k.track3;
        case 4:
            return &k.track4;
        case 5:
            return &k.track5;
        case 19:
            return &k.track19;
        case 20:
            return &k.track20;
        case 22:
            return &k.track22;
        default:
            break;
    }
    // Type 6 is entry 0 and type 18 entry 12. Type 21 and unknown types end in null, so a caller
    // must check the result unless it passes only types that have a slot.
    if (type >= kFirstNumberedHostTrack && type <= kLastNumberedHostTrack)
        return &k.tracks6To18[type - kFirstNumberedHostTrack];
    return nullptr;
}

// The single-track slots as they lie in the record, the two untyped ones included.
std::array<KivAnimationData**, 24> SingleTrackSlotsInRecordOrder(KivKeyFrame& k) {
    // The slots add up to 7 + 13 + 1 + 2 + 1 = 24 and fill the array exactly. A slot added to the
    // record has to be added here too, or it would be neither released nor cleared in a copy.
    std::array<KivAnimationData**, 24> slots{};
    std::size_t n = 0;
    for (KivAnimationData** slot : {&k.translationTrack, &k.rotationTrack, &k.scaleTrack, &k.track4,
                                    &k.track19, &k.track5, &k.track3}) {
        slots[n++] = slot;
    }
    for (KivAnimationData*& slot : k.tracks6To18)
        slots[n++] = &slot;
    slots[n++] = &k.track20;
    for (KivAnimationData*& slot : k.untypedTracks)
        slots[n++] = &slot;
    slots[n++] = &k.track22;
    return slots;
}

// Releases every track of the list with its samples and nulls the head.
void ReleaseTrackList(KivList*& head) {
    for (KivList* element = head; element != nullptr; element = element->next) {
        // The cast relies on the list header lying at the very start of a track.
        auto* track = reinterpret_cast<KivAnimationData*>(element);
        if (track->samples != nullptr) KivMemoryFree(track->samples);
        track->samples = nullptr;
    }
    // The elements go last, because the loop above still needs their links to reach each sample
    // array.
    KivListDelete(&head);
}

void ReleaseTrackList(KivAnimationData*& head) {
    ReleaseTrackList(*KivListHead(head));
}

void ReleaseTrackHolder(KivAnimationTrackHolder*& holder) {
    if (holder == nullptr) return;
    // The tracks go before the holder, which has the head of their list.
    ReleaseTrackList(holder->tracks);
    KivMemoryFree(holder);
    holder = nullptr;
}

void* AllocateOrThrow(std::size_t bytes) {
    return KivMemoryAllocLog(bytes, __FILE__, __LINE__, true);
}

// A new, otherwise zero track with source's samples; its name only when asked for. Throws
// with nothing left allocated.
KivAnimationData* CopyTrack(const KivAnimationData& source, bool withName) {
    auto* copy = new (AllocateOrThrow(sizeof(KivAnimationData))) KivAnimationData{};
    // The count is taken over even when the source has no sample array, so readers must test the
    // pointer as well as the count, as SampleAt does.
    copy->sampleCount = source.sampleCount;
    if (source.sampleCount > 0 && source.samples != nullptr) {
        const std::size_t bytes =
            static_cast<std::size_t>(source.sampleCount) * sizeof(KivAnimationSample);
        // This allocation reports failure as null rather than by throwing, so that the track
        // allocated above can be freed before the exception leaves.
        void* samples = KivMemoryAllocLog(bytes, __FILE__, __LINE__, false);
        if (samples == nullptr) {
            KivMemoryFree(copy);
            throw kiv_exception(kKivErrOutOfMemory);
        }
        std::memcpy(samples, source.samples, bytes);
        copy->samples = static_cast<KivAnimationSample*>(samples);
    }
    if (withName) {
        // The length cap and the zeroed copy together keep the copied name terminated.
        const std::size_t length = strnlen(source.list.name, kTrackNameCopyLength);
        std::memcpy(copy->list.name, source.list.name, length);
    }
    return copy;
}

// dst's holder, attached before its list is filled so that dst owns every copied track.
void CopyTrackHolder(KivKeyFrame& dst, const KivAnimationTrackHolder& source) {
    dst.trackHolder =
        new (AllocateOrThrow(sizeof(KivAnimationTrackHolder))) KivAnimationTrackHolder{};
    dst.trackHolder->value = source.value;
    for (const KivList* element = source.tracks; element != nullptr; element = element->next) {
        const auto& track = *reinterpret_cast<const KivAnimationData*>(element);
        KivListAdd(&dst.trackHolder->tracks, &CopyTrack(track, true)->list);
    }
}

// Forgets the pointers without releasing anything: right after the byte copy they still belong to
// the source key frame.
void ClearOwnedSlots(KivKeyFrame& k) {
    for (KivAnimationData** slot : SingleTrackSlotsInRecordOrder(k))
        *slot = nullptr;
    k.trackHolder = nullptr;
    k.preservation = nullptr;
    k.runtimeWord872 = 0;
    k.runtimeWord880 = 0;
}

}  // namespace

KivKeyFrame* KivCreateKeyframe() {
    void* block = KivMemoryAllocLog(sizeof(KivKeyFrame), __FILE__, __LINE__, false);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, sizeof(KivKeyFrame));
    return new (block) KivKeyFrame{};
}

KivAnimationData* KivCreateAnimation(int type, int count) {
    void* block = KivMemoryAllocLog(sizeof(KivAnimationData), __FILE__, __LINE__, false);
    if (block == nullptr) return nullptr;
    auto* track = new (block) KivAnimationData{};
    track->type = type;
    // A negative count is stored as given; the track then simply has no sample array.
    track->sampleCount = count;
    if (count >= 1) {
        const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(KivAnimationSample);
        void* samples = KivMemoryAllocLog(bytes, __FILE__, __LINE__, false);
        if (samples == nullptr) {
            KivMemoryFree(track);
            return nullptr;
        }
        std::memset(samples, 0, bytes);
        track->samples = static_cast<KivAnimationSample*>(samples);
    }
    return track;
}

void AddToKeyframeType(KivAnimType type, KivKeyFrame* keyFrame, KivAnimationData* data, int) {
    if (keyFrame == nullptr) return;
    const int t = static_cast<int>(type);
    if (t == kTrackHolderType) {
        // Without a holder data is not taken over and stays with the caller, who still has to
        // release it.
        if (keyFrame->trackHolder != nullptr && data != nullptr)
            KivListAdd(&keyFrame->trackHolder->tracks, &data->list);
        return;
    }
    KivAnimationData** slot = TrackSlot(*keyFrame, t);
    // Inserting the track that already sits in the slot must stop here, since the release below
    // would free it before it is stored again. Null data passes on purpose of emptying the slot.
    if (slot == nullptr || (*slot == data && data != nullptr)) return;
    ReleaseTrackList(*slot);
    // A next pointer left from an earlier list would make a later release of this slot free tracks
    // that belong elsewhere.
    if (data != nullptr) data->list.next = nullptr;
    *slot = data;
}

void KivKillKeyframeData(KivKeyFrame* keyFrame, bool clear) {
    if (keyFrame == nullptr) return;
    for (KivAnimationData** slot : SingleTrackSlotsInRecordOrder(*keyFrame))
        ReleaseTrackList(*slot);
    ReleaseTrackHolder(keyFrame->trackHolder);
    KivKillPreservation(keyFrame->preservation);
    keyFrame->preservation = nullptr;
    if (clear) {
        keyFrame->runtimeWord872 = 0;
        keyFrame->runtimeWord880 = 0;
    }
}

void KivKillKeyframeList(KivKeyFrame* head) {
    // The owned data goes in a first pass while the links are intact; only then are the records
    // themselves freed.
    for (KivKeyFrame* k = head; k != nullptr; k = KivListNext(k))
        KivKillKeyframeData(k, true);
    KivKeyFrame* copy = head;
    KivListDelete(KivListHead(copy));
}

void KivListInsertKeyframeID(KivKeyFrame* head, const char* id, KivKeyFrame* key) {
    if (head == nullptr || key == nullptr) return;
    KivKeyFrame* previous = head;
    if (id != nullptr) {
        // The search starts at the second element because head is passed by value, so nothing
        // could be linked before it. In a list A, B, C with the id of C, previous stops at B and
        // the links become A, B, key, C. A null id skips the search and appends.
        for (KivKeyFrame* k = KivListNext(head); k != nullptr; previous = k, k = KivListNext(k)) {
            if (std::strncmp(k->uniqueID, id, kKivUniqueIDCompareLength) == 0) {
                key->list.next = &k->list;
                previous->list.next = &key->list;
                return;
            }
        }
    }
    KivKeyFrame* tail = head;
    KivListAdd(KivListHead(tail), &key->list);
}

uint32_t KivSceneHighestNodeID(KivKeyFrame* head) {
    uint32_t highest = 0;
    for (const KivKeyFrame* k = head; k != nullptr; k = KivListNext(k)) {
        // Ids 3, 65536 and 12 give 12. The value 65535 is not skipped, although as a parent id it
        // means no parent.
        if (k->nodeID != kKivIgnoredNodeID) highest = std::max(highest, k->nodeID);
    }
    return highest;
}

void KivCopyKeyframe(KivKeyFrame& dst, const KivKeyFrame& src, bool) {
    // Copying a key frame onto itself must end here, or ClearOwnedSlots would drop the only
    // pointers to its tracks.
    if (&dst == &src) return;
    std::memcpy(static_cast<void*>(&dst), &src, sizeof(KivKeyFrame));
    // Nothing of src's may stay reachable from dst, also when a copy below throws.
    ClearOwnedSlots(dst);
    // The order lists types 0 to 22 without 21, so TrackSlot never returns null here. Each copy is
    // stored at once, which makes dst its owner should the next one throw. Only the first track of
    // a slot is copied, in keeping with the rule of one track per slot.
    for (const int type : kCopyOrder) {
        const KivAnimationData* track = *TrackSlot(src, type);
        if (track != nullptr) *TrackSlot(dst, type) = CopyTrack(*track, false);
    }
    if (src.trackHolder != nullptr) CopyTrackHolder(dst, *src.trackHolder);
    // The duplicate arrives in a local, so dst.preservation stays null when the duplication fails.
    KivPreservation* preservation = nullptr;
    if (!KivDuplicatePreservation(src.preservation, preservation))
        throw kiv_exception(kKivErrOutOfMemory);
    dst.preservation = preservation;
}
