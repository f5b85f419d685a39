/*
 * Checks how single elements leave the scene's linked lists of lights, cameras and key frames, by
 * name or by unique ID. Each test fills a list through the helpers, which take their blocks from
 * KivMemoryAllocLog, removes elements, and then compares both the names left and the number of
 * live blocks. The hooks object has to exist before the first allocation, so that a count of zero
 * at the end shows that the elements went together with all they owned.
 */
#include "scene/source/KivSceneLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivLight.h"
#include "tests/scene/CountingAllocatorHooks.h"

namespace {

constexpr const char* kID = "11111111-2222-3333-4444-555555555555";

// Each element owns a preservation, which in turn owns a text block, so a removal that frees just
// the element shows up in the live block count. At most 36 characters of the ID are copied.
template <class Element>
Element* NewElement(const char* name, const char* id = "") {
    auto* element = new (KivMemoryAllocLog(sizeof(Element), __FILE__, __LINE__, true)) Element{};
    std::strcpy(element->list.name, name);
    std::memcpy(element->uniqueID, id, std::min(std::strlen(id), std::size_t{36}));
    auto* preservation = new (KivMemoryAllocLog(sizeof(KivPreservation), __FILE__, __LINE__, true))
        KivPreservation{};
    preservation->text56 = static_cast<char*>(KivMemoryAllocLog(2, __FILE__, __LINE__, true));
    std::strcpy(preservation->text56, "p");
    element->preservation = preservation;
    return element;
}

template <class Element>
std::vector<std::string> Names(const Element* head) {
    std::vector<std::string> names;
    for (; head != nullptr; head = KivListNext(head))
        names.emplace_back(head->list.name);
    return names;
}

template <class Element>
void AddAll(Element*& head, std::initializer_list<Element*> elements) {
    for (Element* e : elements)
        KivListAdd(KivListHead(head), &e->list);
}

const int kKeyFrame = static_cast<int>(KivListKind::KeyFrame);
const int kLight = static_cast<int>(KivListKind::Light);
const int kCamera = static_cast<int>(KivListKind::Camera);

}  // namespace

TEST(KivSceneListRemoval, RemovingTheHeadMovesTheHeadAndReleasesThePreservation) {
    CountingAllocatorHooks hooks;
    KivLight* lights = nullptr;
    AddAll(lights, {NewElement<KivLight>("Sun"), NewElement<KivLight>("Lamp"),
                    NewElement<KivLight>("Sun")});
    // The three lights are built alike, so a third of the live blocks is the cost of one light.
    // This keeps the test independent of how many blocks that is.
    const std::size_t each = hooks.LiveBlocks() / 3;
    // Two lights are called "Sun". The first match goes, and as it is the head, the caller's
    // pointer has to move on to "Lamp".
    KivListDeleteOne(KivListHead(lights), kLight, "Sun");
    EXPECT_EQ(Names(lights), (std::vector<std::string>{"Lamp", "Sun"}));
    EXPECT_EQ(hooks.LiveBlocks(), 2 * each);
    // The next four calls must change nothing: an unknown name, a number that is no list kind, a
    // null name and a null head pointer.
    KivListDeleteOne(KivListHead(lights), kLight, "Moon");
    KivListDeleteOne(KivListHead(lights), 4, "Lamp");  // not a list kind
    KivListDeleteOne(KivListHead(lights), kLight, nullptr);
    KivListDeleteOne(nullptr, kLight, "Lamp");
    EXPECT_EQ(Names(lights), (std::vector<std::string>{"Lamp", "Sun"}));
    KivListDeleteOne(KivListHead(lights), kLight, "Sun");
    KivListDeleteOne(KivListHead(lights), kLight, "Lamp");
    EXPECT_EQ(lights, nullptr);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(KivSceneListRemoval, RemovalByIDFindsTheKindsOwnID) {
    CountingAllocatorHooks hooks;
    KivCamera* cameras = nullptr;
    AddAll(cameras, {NewElement<KivCamera>("A", "x"), NewElement<KivCamera>("B", kID)});
    // The argument is longer than an ID, but 36 characters decide the match, so "-tail" is ignored
    // and "B" is found.
    KivListDeleteOneID(KivListHead(cameras), kCamera, (std::string(kID) + "-tail").c_str());
    EXPECT_EQ(Names(cameras), (std::vector<std::string>{"A"}));
    KivListDeleteOneID(KivListHead(cameras), kCamera, "x");
    EXPECT_EQ(cameras, nullptr);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(KivSceneListRemoval, RemovingAKeyFrameReleasesItsTracks) {
    CountingAllocatorHooks hooks;
    KivKeyFrame* keyFrames = nullptr;
    KivKeyFrame* animated = NewElement<KivKeyFrame>("Box", kID);
    // The track and its three samples are two more blocks that the key frame owns. Both must go
    // with it for the final count to reach zero.
    animated->rotationTrack =
        new (KivMemoryAllocLog(sizeof(KivAnimationData), __FILE__, __LINE__, true))
            KivAnimationData{};
    animated->rotationTrack->sampleCount = 3;
    animated->rotationTrack->samples = static_cast<KivAnimationSample*>(
        KivMemoryAllocLog(3 * sizeof(KivAnimationSample), __FILE__, __LINE__, true));
    // The animated key frame is second, so its removal unlinks from the tail and leaves the head
    // in place.
    AddAll(keyFrames, {NewElement<KivKeyFrame>("Cone"), animated});
    KivListDeleteOneID(KivListHead(keyFrames), kKeyFrame, kID);
    EXPECT_EQ(Names(keyFrames), (std::vector<std::string>{"Cone"}));
    KivListDeleteOne(KivListHead(keyFrames), kKeyFrame, "Cone");
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}
