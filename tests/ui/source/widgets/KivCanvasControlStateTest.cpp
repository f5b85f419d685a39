// Canvas-control states: recorded only while the face-ID order runs, zero-filled entries with
// the colour's truncated code, growth by doubling with three entries of slack that keeps the
// earlier entries, pivot and rotator data on the last entry, the blocks of types 22 and 25,
// and the published global copy that keeps its reserved bytes.

#include "ui/source/widgets/KivCanvasControlState.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/source/KivAlloc.h"
#include "state/source/KivCanvasControlStateArray.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"

namespace {

const gml::Vector4f kPlane(0.0f, 0.0f, 1.0f, -2.0f);

// A projection state with an array header of its own, freed with its entries.
struct Recording {
    KivCanvasControlStateArray header;
    KivOverlayProjectionState state;
    // The state points into this same object, so a Recording must not be copied: the copy's state
    // would still use the first header, and both destructors would free the same entries.
    Recording() { state.fCanvasControlStates = &header; }
    ~Recording() {
        // The entries stay null until something is recorded, so a test that records nothing has
        // nothing to free.
        if (header.entries != nullptr) KivMemoryFree(header.entries);
    }
    // A blue of c / 255 gives the entry code c. The returned pointer refers into the array, so it
    // should not be used after an Add that makes the array grow.
    KivCanvasControlState* Add(float blue, const gml::Vector4f* point = nullptr,
                               KivCanvasControlType type = KivCanvasControlType::MeshCageFace,
                               const void* extra = nullptr) {
        return state.AddCanvasControlState(type, gml::Vector4f(0, 0, blue, 1), kPlane, point,
                                           nullptr, extra);
    }
};

}  // namespace

TEST(KivCanvasControlState, CodeTruncatesEachChannel) {
    struct Case {
        gml::Vector4f colour;
        uint32_t code;
    };
    // Half intensity gives 127.5 and is cut to 127, not rounded to 128. Red counts 65536 per step,
    // green 256 and blue 1. Alpha plays no part: full green with alpha 0 still gives 255 * 256.
    const Case cases[] = {
        {gml::Vector4f(0, 0, 1.0f, 1), 255},
        {gml::Vector4f(0, 0, 0.5f, 1), 127},
        {gml::Vector4f(2.0f / 255, 0, 180.0f / 255, 1), 2 * 65536 + 180},
        {gml::Vector4f(0, 1.0f, 0, 0), 255 * 256},
        {gml::Vector4f(0, 0, 0, 1), 0},
    };
    for (const Case& c : cases) {
        // Starts from a value that no case expects, so that black has to write its 0 and cannot
        // pass by leaving the variable alone.
        uint32_t code = 12345;
        EXPECT_EQ(ColorToControlCode(code, c.colour), c.code);
        EXPECT_EQ(code, c.code);
    }
    // Every face-ID type survives the round trip through its colour.
    for (uint32_t type = 0; type < 256; ++type) {
        uint32_t code = 0;
        EXPECT_EQ(ColorToControlCode(code, KivFaceIDColorOfType(type)), type);
    }
}

TEST(KivCanvasControlState, NothingIsRecordedOutsideTheFaceIDOrderOrWithoutAnArray) {
    Recording r;
    gGlobalOverlayProjectionStateInitialized = false;
    EXPECT_EQ(r.Add(0.5f), nullptr);
    EXPECT_EQ(r.header.count, 0u);
    EXPECT_EQ(r.header.entries, nullptr);
    // With recording switched on, the missing array is the one reason left for the next call to
    // return null.
    KivScopedCanvasControlRecording on;
    KivOverlayProjectionState noArray;
    EXPECT_EQ(noArray.AddCanvasControlState(KivCanvasControlType::MeshCageFace, kPlane, kPlane,
                                            nullptr, nullptr, nullptr),
              nullptr);
}

TEST(KivCanvasControlState, EntriesHoldTypeCodePlaneAnchorAndTheGlobalState) {
    Recording r;
    KivScopedCanvasControlRecording on;
    const gml::Vector4f anchor = gml::Point(1, 2, 3);
    KivCanvasControlState* entry = r.Add(83.0f / 255, &anchor);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(r.header.capacity, 32u);
    EXPECT_EQ(r.header.count, 1u);
    EXPECT_EQ(entry->type, 18);
    EXPECT_EQ(entry->code, 83u);
    EXPECT_EQ(entry->plane[3], -2.0f);
    EXPECT_EQ(entry->hasAnchor, 1);
    EXPECT_EQ(entry->anchor[2], 3.0f);
    // The entry points at the global state and not at r.state, which recorded it, so a reader of
    // the entry sees whatever was last published there.
    EXPECT_EQ(entry->projectionState, &gGlobalOverlayProjectionState);
    EXPECT_EQ(entry->hasClockRotator, 0);
    // A stale entry is zeroed before it is written again.
    std::memset(static_cast<void*>(&r.header.entries[1]), 0xAB, sizeof(KivCanvasControlState));
    KivCanvasControlState* second = r.Add(0.0f);
    EXPECT_EQ(second->hasAnchor, 0);
    EXPECT_EQ(second->subControlIndex, 0);
    EXPECT_EQ(second->light.list.next, nullptr);

    // Both setters work on the newest entry and take no index, so they must follow the Add they
    // belong to. The first entry's pivot stays zero.
    r.state.SetPivotDataForLastCCS(gml::Point(4, 5, 6), gml::Direction(0, 0, 1));
    r.state.SetClockRotatorDataForLastCCS(gml::Point(7, 8, 9));
    EXPECT_EQ(second->pivotPoint[1], 5.0f);
    EXPECT_EQ(second->pivotAxis[2], 1.0f);
    EXPECT_EQ(second->clockRotator[0], 7.0f);
    EXPECT_EQ(second->hasClockRotator, 1);
    EXPECT_EQ(entry->pivotPoint[1], 0.0f);
}

TEST(KivCanvasControlState, ThirtiethEntryDoublesTheArrayAndKeepsTheEarlierOnes) {
    Recording r;
    KivScopedCanvasControlRecording on;
    // With 28 entries present, 28 + 3 is still below 32 and the 29th fits. With 29 present, 29 + 3
    // reaches 32, so the 30th Add doubles the array.
    for (int i = 0; i < 29; ++i)
        r.Add(static_cast<float>(i) / 255)->subControlIndex = i;
    EXPECT_EQ(r.header.capacity, 32u);
    r.Add(29.0f / 255);
    EXPECT_EQ(r.header.capacity, 64u);
    EXPECT_EQ(r.header.count, 30u);
    // Reads through the header because pointers returned before the growth may refer to the old
    // block. The indices were written after each Add returned, so this also shows that later edits
    // are carried over.
    for (int i = 0; i < 29; ++i) {
        EXPECT_EQ(r.header.entries[i].code, static_cast<uint32_t>(i));
        EXPECT_EQ(r.header.entries[i].subControlIndex, i);
    }
}

TEST(KivCanvasControlState, ExtrusionAndRingBlocksAreCopiedForTheirTypesOnly) {
    Recording r;
    KivScopedCanvasControlRecording on;
    // One buffer serves both block types, so it must be at least as long as the ring block.
    uint8_t block[kKivExtrusionControlBlockBytes];
    // Counting from 1 makes the first byte non-zero, so a 0 at the start of an entry's block shows
    // that nothing was copied there.
    for (std::size_t i = 0; i < sizeof(block); ++i)
        block[i] = static_cast<uint8_t>(i + 1);
    KivCanvasControlState* extrusion =
        r.Add(150.0f / 255, nullptr, KivCanvasControlType::ExtrusionControl, block);
    EXPECT_EQ(std::memcmp(extrusion->extrusionControl, block, sizeof(block)), 0);
    EXPECT_EQ(extrusion->intensityRing[0], 0);
    KivCanvasControlState* ring =
        r.Add(180.0f / 255, nullptr, KivCanvasControlType::IntensityRing, block);
    EXPECT_EQ(std::memcmp(ring->intensityRing, block, kKivIntensityRingBlockBytes), 0);
    EXPECT_EQ(ring->extrusionControl[0], 0);
    KivCanvasControlState* face = r.Add(0.5f, nullptr, KivCanvasControlType::MeshCageFace, block);
    EXPECT_EQ(face->extrusionControl[0], 0);
    EXPECT_EQ(face->intensityRing[0], 0);
}

TEST(KivCanvasControlState, PublishedGlobalKeepsItsReservedBytesAndHasNoArray) {
    KivCanvasControlStateArray header;
    KivOverlayProjectionState first;
    first.fCanvasControlStates = &header;
    first.fViewport[2] = 321;
    // Different patterns in source and target show which side's bytes survive the publishing.
    std::memset(first.fReserved464, 0x11, sizeof(first.fReserved464));
    std::memset(gGlobalOverlayProjectionState.fReserved464, 0x77,
                sizeof(gGlobalOverlayProjectionState.fReserved464));
    KivPublishGlobalOverlayProjectionState(first);
    EXPECT_EQ(gGlobalOverlayProjectionState.fViewport[2], 321);
    // The header is a local of this test; a global that kept the pointer would refer to a dead
    // object afterwards.
    EXPECT_EQ(gGlobalOverlayProjectionState.fCanvasControlStates, nullptr);
    for (uint8_t byte : gGlobalOverlayProjectionState.fReserved464)
        EXPECT_EQ(byte, 0x77);
}
