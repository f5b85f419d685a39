// The host-interface records: every byte of a new record is defined, and the render
// settings and render state start in the states their initialisers document. Expected
// images are written at the host's raw hexadecimal offsets, independently of field names.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "state/source/KivAxisWidgetBlock.h"
#include "state/source/KivCanvasControlStateArray.h"
#include "state/source/KivCanvasRotationData.h"
#include "state/source/KivCrossSection.h"
#include "state/source/KivExtrusionControlRecord.h"
#include "state/source/KivGeometryPreviewMaterialOverride.h"
#include "state/source/KivHighlightedConstraint.h"
#include "state/source/KivMeshConstraint.h"
#include "state/source/KivMeshConstraintsData.h"
#include "state/source/KivOverlayRenderSettings.h"
#include "state/source/KivPelagoOffscreenBuffer.h"
#include "state/source/KivPluginData.h"
#include "state/source/KivPluginParameterBlock.h"
#include "state/source/KivPrintSettings.h"
#include "state/source/KivPrinterMaterial.h"
#include "state/source/KivQuorInternalTileStats.h"
#include "state/source/KivRenderSettings.h"
#include "state/source/KivSurfaceDetailSettings.h"
#include "state/source/KivUVBakeSettings.h"
#include "state/source/KivVolumeNoiseParameters.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"
#include "tests/scene/HostRecordBytes.h"

namespace {

// Builds T over memory filled with 0xa5 and again over 0x5a. A byte that the constructor leaves
// alone keeps its fill and so differs between the two images; one fill alone could not tell such a
// byte from one written with the same value. The arguments are taken by value because both
// constructions use them.
template <class T, class... Args>
void ExpectEveryByteWritten(const char* name, Args... args) {
    const ByteImage a = ConstructOver<T>(0xa5, args...);
    const ByteImage b = ConstructOver<T>(0x5a, args...);
    const auto differing = DifferingOffsets(a, b);
    EXPECT_TRUE(differing.empty()) << name << " leaves bytes unwritten, first at 0x" << std::hex
                                   << (differing.empty() ? 0 : differing[0]);
}

// One fill is enough here: an untouched byte would still be 0xa5, which is not zero.
template <class T, class... Args>
void ExpectAllZero(const char* name, Args... args) {
    const ByteImage image = ConstructOver<T>(0xa5, args...);
    const auto differing = DifferingOffsets(image, ByteImage(sizeof(T), 0));
    EXPECT_TRUE(differing.empty()) << name << " has a non-zero byte at 0x" << std::hex
                                   << (differing.empty() ? 0 : differing[0]);
}

void ExpectImage(const ByteImage& actual, const ByteImage& expected, const char* name) {
    // A size mismatch ends the check here, before images of different lengths are compared. This
    // also pins the size of the record to that of the expected image.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    const auto differing = DifferingOffsets(actual, expected);
    EXPECT_TRUE(differing.empty()) << name << " differs from the host image at 0x" << std::hex
                                   << (differing.empty() ? 0 : differing[0]);
}

// The defaults of InitializeRenderSettings, at the settings' raw offsets.
ByteImage DefaultSettingsImage() {
    // Whatever is not listed below must be zero, padding included. The type of the value passed to
    // Put sets how many bytes it covers, so the suffixes and casts are part of the layout.
    ByteImage image(0x80b8, 0);
    image[0x0] = 1;
    Put(image, 0x8, uint64_t{4});
    for (std::size_t at : {0x10, 0x14, 0x18, 0x44, 0x64, 0x8084})
        Put(image, at, 1.0f);
    Put(image, 0x20, int32_t{1});
    for (std::size_t at : {0x24, 0x25, 0x26, 0x27, 0x4d, 0x69, 0x8080})
        image[at] = 1;
    Put(image, 0x30, uint64_t{1});
    Put(image, 0x50, uint64_t{1});
    Put(image, 0x70, uint64_t{0x200000});
    // Four curves of 4097 16-bit entries lie back to back: each takes 8194 = 0x2002 bytes, so 0x78
    // + 0x2002 = 0x207a, and the last ends at 0x8080, where a flag byte follows.
    for (std::size_t curve : {0x78, 0x207a, 0x407c, 0x607e}) {
        for (int i = 0; i < 4097; ++i) {
            // Keep the division first and both steps in float: for i = 1366 the exact result is
            // 10924.9993, which truncates to 10924, but rounding the quotient and then the product
            // to float gives 10925. Dividing by 4097, not 4096, makes the last entry 32759 rather
            // than 32767.
            const float ramp = static_cast<float>(i) / 4097.0f * 32767.0f;
            Put(image, curve + 2 * static_cast<std::size_t>(i), static_cast<uint16_t>(ramp));
        }
    }
    Put(image, 0x808c, int32_t{0x4000});
    Put(image, 0x8090, 5.0f);
    Put(image, 0x8094, 40.0f);
    Put(image, 0x80a4, 100.0f);
    return image;
}

}  // namespace

TEST(HostInterfaceRecordLayout, ConstructorsWriteEveryByteIncludingPadding) {
    ExpectEveryByteWritten<KivPluginParameterBlock>("KivPluginParameterBlock");
    ExpectEveryByteWritten<KivPluginData>("KivPluginData");
    ExpectEveryByteWritten<RenderDrawBuffer>("RenderDrawBuffer");
    ExpectEveryByteWritten<KivRenderSettings>("KivRenderSettings");
    // The kKivBlankRecord argument selects a different initial state, which has to define the
    // padding as well.
    ExpectEveryByteWritten<KivRenderSettings>("KivRenderSettings(blank)", kKivBlankRecord);
    ExpectEveryByteWritten<KivCrossSection>("KivCrossSection");
    ExpectEveryByteWritten<KivCanvasRotationData>("KivCanvasRotationData");
    ExpectEveryByteWritten<KivQuorInternalTileStats>("KivQuorInternalTileStats");
    ExpectEveryByteWritten<KivUVBakeSettings>("KivUVBakeSettings");
    ExpectEveryByteWritten<KivSurfaceDetailSettings>("KivSurfaceDetailSettings");
    ExpectEveryByteWritten<KivGeometryPreviewMaterialOverride>("GeometryPreviewOverride");
    ExpectEveryByteWritten<KivCanvasControlStateArray>("KivCanvasControlStateArray");
    ExpectEveryByteWritten<KivVolumeNoiseParameters>("KivVolumeNoiseParameters");
    ExpectEveryByteWritten<KivPrinterMaterial>("KivPrinterMaterial");
    ExpectEveryByteWritten<KivPrintSettings>("KivPrintSettings");
    ExpectEveryByteWritten<KivMeshConstraint>("KivMeshConstraint");
    ExpectEveryByteWritten<KivMeshConstraintsData>("KivMeshConstraintsData");
    ExpectEveryByteWritten<KivHighlightedConstraint>("KivHighlightedConstraint");
    ExpectEveryByteWritten<KivPelagoOffscreenBuffer>("KivPelagoOffscreenBuffer");
    ExpectEveryByteWritten<KivExtrusionControlRecord>("KivExtrusionControlRecord");
    ExpectEveryByteWritten<KivAxisWidgetBlock>("KivAxisWidgetBlock");
    ExpectEveryByteWritten<KivOverlayRenderSettings>("KivOverlayRenderSettings");
    ExpectEveryByteWritten<RenderState>("RenderState");
    ExpectEveryByteWritten<RenderState>("RenderState(blank)", kKivBlankRecord);
    ExpectEveryByteWritten<RenderRecord>("RenderRecord");
}

// KivRenderSettings and RenderState have non-zero defaults without the tag, as the tests below
// show, so just their tagged forms belong here. The records listed without the tag must be zero
// from default construction.
TEST(HostInterfaceRecordLayout, BlankRecordsStartAllZero) {
    ExpectAllZero<RenderDrawBuffer>("RenderDrawBuffer");
    ExpectAllZero<KivRenderSettings>("KivRenderSettings(blank)", kKivBlankRecord);
    ExpectAllZero<KivCrossSection>("KivCrossSection(blank)", kKivBlankRecord);
    ExpectAllZero<RenderState>("RenderState(blank)", kKivBlankRecord);
    ExpectAllZero<KivOverlayRenderSettings>("KivOverlayRenderSettings");
    ExpectAllZero<KivPrintSettings>("KivPrintSettings");
    ExpectAllZero<RenderRecord>("RenderRecord");
}

TEST(HostInterfaceRecordDefaults, RenderSettingsMatchTheInitialiser) {
    // Building over 0xa5 makes a forgotten zero show up as a difference, which zeroed memory would
    // hide.
    ExpectImage(ConstructOver<KivRenderSettings>(0xa5), DefaultSettingsImage(),
                "KivRenderSettings");
}

TEST(HostInterfaceRecordDefaults, TransferCurvesAreTheSinglePrecisionRamp) {
    const KivRenderSettings settings;
    for (const auto& curve : settings.transferCurves) {
        EXPECT_EQ(curve[0], 0);
        EXPECT_EQ(curve[1366], 10925);  // not 10924: the ramp is computed in single precision
        EXPECT_EQ(curve[4096], 32759);
    }
}

TEST(HostInterfaceRecordDefaults, RenderStateMatchesTheInitialiser) {
    // The settings nested in the state start blank, unlike a standalone KivRenderSettings: their
    // faceStyle is at 0x8350, and no value is listed between 0x8c and 0x10424, so that whole
    // stretch must be zero.
    ByteImage expected(0x11d90, 0);
    Put(expected, 0x1c, 42.0f);
    for (std::size_t at : {0x20, 0x24, 0x28})
        Put(expected, at, 1.0f);  // tracker scale
    Put(expected, 0x58, int32_t{999});
    Put(expected, 0x84, 0.5f);
    expected[0x8c] = 1;
    Put(expected, 0x10424, int32_t{1});
    Put(expected, 0x10428, int32_t{1});
    // A double, so it fills the eight bytes up to 0x10440.
    Put(expected, 0x10438, 1.0);
    Put(expected, 0x10440, int32_t{3});
    Put(expected, 0x10444, int32_t{1});
    Put(expected, 0x117f0, int64_t{-1});
    Put(expected, 0x11808, int32_t{-1});
    for (std::size_t at : {0x11868, 0x1186c, 0x11874})
        Put(expected, at, 0.5f);
    // Nine adjacent floats, the last at 0x118b4 + 32 = 0x118d4.
    for (int i = 0; i < 9; ++i)
        Put(expected, 0x118b4 + 4 * static_cast<std::size_t>(i), 32767.0f);
    ExpectImage(ConstructOver<RenderState>(0xa5), expected, "RenderState");
}

TEST(HostInterfaceRecordDefaults, FreshRecordAwaitsTheHandshake) {
    // The record goes on the heap because it is large: its fields reach past offset 0x12bfc, over
    // 76,000 bytes.
    const auto record = std::make_unique<RenderRecord>();
    // The version must not match by default, or a record that no host has filled in would look as
    // if the handshake had taken place.
    EXPECT_NE(record->version, kKivHandshakeVersion);
    EXPECT_EQ(record->engine, nullptr);
    EXPECT_EQ(record->sceneSlot, nullptr);
    EXPECT_EQ(record->destination.pixels, nullptr);
    EXPECT_EQ(record->allocationHook, nullptr);
}

// Hosts fill the records field by field at raw offsets; a value written there must read
// back through the named field, also inside nested records.
TEST(HostInterfaceRecordLayout, HostWritesAtRawOffsetsReachTheNamedFields) {
    auto record = std::make_unique<RenderRecord>();
    auto* raw = reinterpret_cast<unsigned char*>(record.get());
    // The type of value sets how many bytes are copied, so a call must use the width of its field.
    // Going through memcpy keeps the write valid whatever the field's type and alignment.
    const auto poke = [raw](std::size_t at, auto value) {
        std::memcpy(raw + at, &value, sizeof value);
    };
    poke(0x125e8, uint32_t{3000});
    // The sums are the nested record's offset plus the field's own: destination starts at 0x478
    // and state at 0x7e0.
    poke(0x478 + 0x44, int32_t{16});
    poke(0x7e0 + 0x8350, uint64_t{64});
    poke(0x7e0 + 0x103d4, int32_t{0x10000000});
    poke(0x7e0 + 0x11854, 2.0f);
    poke(0x7e0 + 0x11800, 7.5);
    poke(0x7e0 + 0x11818, uint8_t{1});
    // This offset counts from the start of the whole record: 0x10c34 - 0x7e0 = 0x10454 within the
    // state.
    poke(0x10c34, int32_t{12});
    poke(0x12ad8, uint8_t{1});
    poke(0x12bfc, 210.0f);
    EXPECT_EQ(record->version, kKivHandshakeVersion);
    EXPECT_EQ(record->destination.bitsPerChannel, 16);
    EXPECT_EQ(record->state.settings.faceStyle, KivFaceStyle::FaceIDs);
    EXPECT_EQ(record->state.settings.stereoType, KivStereoType::SideBySideCrossEyed);
    EXPECT_EQ(record->state.pixelAspectRatio, 2.0f);
    EXPECT_EQ(record->state.geometryStamp, 7.5);
    EXPECT_EQ(record->state.glOff, 1);
    EXPECT_EQ(record->state.rayTraceOnly, 0);  // the GL-off byte is not state byte 0
    EXPECT_EQ(record->state.textureKeyID, 12);
    EXPECT_EQ(record->overlaySettings.axisWidget.axisWidgetAlone, 1);
    EXPECT_EQ(record->printSettings.buildVolumeWidth, 210.0f);
}
