// Initialising a render state over memory the host has used before.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "state/source/KivRenderStateInit.h"
#include "state/source/RenderState.h"
#include "tests/scene/HostRecordBytes.h"

namespace {

std::unique_ptr<RenderState> UsedState() {
    auto state = std::make_unique<RenderState>(kKivBlankRecord);
    // Fills every byte, padding included, with a non-zero pattern, so anything an initialiser
    // fails to write stays visible. The cast to void pointer tells the compiler that overwriting a
    // class object this way is intended.
    std::memset(static_cast<void*>(state.get()), 0x5a, sizeof(RenderState));
    return state;
}

}  // namespace

TEST(KivRenderStateInit, InitialisingOverUsedMemoryGivesTheFreshState) {
    auto state = UsedState();
    InitializeRenderState(*state);
    // Compares whole records, so fields without a spot check below are covered too.
    EXPECT_EQ(BytesOf(*state), BytesOf(*std::make_unique<RenderState>()));
    // Spot checks at the host's offsets, independent of the record's constructor.
    const ByteImage image = BytesOf(*state);
    EXPECT_EQ(Get<float>(image, 0x1c), 42.0f);
    EXPECT_EQ(Get<float>(image, 0x20), 1.0f);  // tracker scale
    EXPECT_EQ(Get<float>(image, 0x2c), 0.0f);  // tracker translation
    EXPECT_EQ(Get<double>(image, 0x10438), 1.0);
    EXPECT_EQ(Get<int32_t>(image, 0x10440), 3);
    EXPECT_EQ(Get<int64_t>(image, 0x117f0), -1);
    EXPECT_EQ(Get<float>(image, 0x118b4), 32767.0f);
    EXPECT_EQ(Get<uint8_t>(image, 0x8348), 0) << "the primary settings stay blank";
    EXPECT_EQ(Get<uint64_t>(image, 0x90 + 0x8), 0u) << "the second side stays blank";
}

TEST(KivRenderStateInit, PrintUnitsAndLightingToolSwitch) {
    auto state = UsedState();
    // The snapshot holds the fill pattern. Patching only the five print fields into a copy of it
    // means that a write anywhere else in the record fails the comparison.
    const ByteImage before = BytesOf(*state);
    KivInitializePrintUnits(*state);
    ByteImage expected = before;
    Put(expected, 0x10430, int32_t{0});
    Put(expected, 0x10438, 1.0);
    Put(expected, 0x10440, int32_t{3});
    Put(expected, 0x10444, int32_t{1});
    Put(expected, 0x10448, int32_t{0});
    EXPECT_EQ(BytesOf(*state), expected);

    // Disabling comes first because the byte still holds 0x5a; the step to 0 and then the step to
    // 1 are both real changes.
    SignalTheEngineThatLightingEffectsToolIsDisabled(*state);
    EXPECT_EQ(Get<uint8_t>(BytesOf(*state), 0x11d1c), 0);
    SignalTheEngineThatLightingEffectsToolIsEnabled(*state);
    EXPECT_EQ(Get<uint8_t>(BytesOf(*state), 0x11d1c), 1);
    // Added to the image that already has the print units, so the final comparison covers all
    // three calls together.
    Put(expected, 0x11d1c, uint8_t{1});
    EXPECT_EQ(BytesOf(*state), expected) << "nothing else changes";
}
