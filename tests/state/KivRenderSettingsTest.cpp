// Render settings: initialisation and the process-wide defaults, validation, the names of
// face styles, the legacy render modes, equality and blending.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "state/source/KivFaceStyleNames.h"
#include "state/source/KivRenderSettings.h"
#include "state/source/KivRenderSettingsCompare.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderSettingsInteraction.h"
#include "state/source/KivRenderSettingsLegacyModes.h"
#include "state/source/RenderState.h"
#include "tests/scene/HostRecordBytes.h"

namespace {

using Settings = KivRenderSettings;
using Mutation = std::function<void(Settings&)>;

// Runs the default constructor, whose result is the reference for the other records. The curve
// tables make the record large, so the tests keep their own records on the heap.
std::unique_ptr<Settings> Defaults() {
    return std::make_unique<Settings>();
}

// A settings record whose every byte is garbage, as the host's memory may hold.
std::unique_ptr<Settings> Garbage() {
    // The memset then overwrites every byte, padding included. The cast to void* tells the
    // compiler that writing over a class object is intended.
    auto settings = std::make_unique<Settings>(kKivBlankRecord);
    std::memset(static_cast<void*>(settings.get()), 0xa5, sizeof(Settings));
    return settings;
}

// Stricter than AreRenderSettingsEqual: it also sees the fields which that one ignores, the curves
// under every volume style, and padding. Floats must match bit for bit, so 0.0 and −0.0 differ.
bool SameBytes(const Settings& a, const Settings& b) {
    return std::memcmp(&a, &b, sizeof(Settings)) == 0;
}

}  // namespace

TEST(KivRenderSettingsDefaults, InitialisingOverGarbageGivesTheDefaults) {
    auto settings = Garbage();
    // Any field that the initialiser skipped would still hold 0xa5 bytes and fail the comparison.
    InitializeRenderSettings(*settings);
    EXPECT_TRUE(SameBytes(*settings, *Defaults()));

    auto secondary = Garbage();
    InitializeSecondaryRenderSettings(*secondary, true);
    auto expected = Defaults();
    // Initialised with true, the secondary record is the primary default with the faces off and
    // nothing else changed.
    expected->facesOn = 0;
    EXPECT_TRUE(SameBytes(*secondary, *expected));
}

TEST(KivRenderSettingsDefaults, ProcessDefaultsStartInitialisedAndKeepWhatIsSet) {
    // Holds only if no earlier test in the process has left other defaults behind, which is why
    // this test puts back both records that it sets.
    EXPECT_TRUE(SameBytes(GetDefaultRenderSettings(), *Defaults()));
    EXPECT_EQ(GetDefaultSecondaryRenderSettings().facesOn, 0);
    EXPECT_EQ(GetDefaultSecondaryRenderSettings().faceStyle, KivFaceStyle::Smooth);

    const auto original = std::make_unique<Settings>(GetDefaultRenderSettings());
    auto changed = Defaults();
    changed->faceStyle = KivFaceStyle::RayTraced;
    changed->edgesOn = 1;
    SetDefaultRenderSettings(*changed);
    EXPECT_TRUE(SameBytes(GetDefaultRenderSettings(), *changed));
    // The faces are on in the changed record, so a nonzero value here would mean that the setter
    // had written the secondary record too.
    EXPECT_EQ(GetDefaultSecondaryRenderSettings().facesOn, 0) << "the records are apart";
    SetDefaultRenderSettings(*original);

    const auto originalSecondary = std::make_unique<Settings>(GetDefaultSecondaryRenderSettings());
    SetDefaultSecondaryRenderSettings(*changed);
    EXPECT_TRUE(SameBytes(GetDefaultSecondaryRenderSettings(), *changed));
    SetDefaultSecondaryRenderSettings(*originalSecondary);
}

TEST(KivRenderSettingsDefaults, ValidationCapsTheIlluminationValueUnsigned) {
    const struct {
        int32_t in, out;
    } cases[] = {{0, 0}, {4, 4}, {5, 5}, {6, 5}, {7, 5}, {-1, 5}, {INT32_MIN, 5}};
    // The cap compares the value as unsigned: −1 reads as 4294967295 and INT32_MIN as 2147483648,
    // both above 5, so a negative value ends at 5 and not at 0.
    for (const auto& c : cases) {
        auto settings = Defaults();
        settings->illuminationValue = c.in;
        ValidateRenderSettings(*settings);
        EXPECT_EQ(settings->illuminationValue, c.out) << c.in;
    }
}

TEST(KivRenderSettingsDefaults, ShadedUVNeedsTextureSpaceWithFacesAlone) {
    // The first row passes; each later row breaks a single condition of it: edges on, vertices on,
    // faces off, or another mode.
    const struct {
        KivTextureSpaceMode mode;
        uint8_t faces, edges, vertices;
        bool expected;
    } cases[] = {
        {KivTextureSpaceMode::TextureSpace, 1, 0, 0, true},
        {KivTextureSpaceMode::TextureSpace, 1, 1, 0, false},
        {KivTextureSpaceMode::TextureSpace, 1, 0, 1, false},
        {KivTextureSpaceMode::TextureSpace, 0, 0, 0, false},
        {KivTextureSpaceMode::CameraView, 1, 0, 0, false},
        {KivTextureSpaceMode::ReverseProjection, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        auto settings = Defaults();
        settings->textureSpaceMode = c.mode;
        settings->facesOn = c.faces;
        settings->edgesOn = c.edges;
        settings->verticesOn = c.vertices;
        // A stream prints uint8_t as a character; int{} shows the switches as numbers.
        EXPECT_EQ(ShadedUVRenderSettings(*settings), c.expected)
            << static_cast<int>(c.mode) << int{c.faces} << int{c.edges} << int{c.vertices};
    }
}

TEST(KivFaceStyleNames, NamedStylesAndUnknownLowBits) {
    // The style is matched as a whole value and not bit by bit: 0x500000000 contains the sketched
    // bit 0x100000000 and is still unknown.
    const struct {
        uint64_t style;
        const char* name;
    } cases[] = {
        {2, "k3DStyleFlat"},
        {4, "k3DStyleSmooth"},
        {8, "k3DStyleBoundingBox"},
        {16, "k3DStyleRaytraced"},
        {32, "k3DStyleUnlitTexture"},
        {64, "k3DStyleFaceIDs"},
        {128, "k3DStyleDepth"},
        {256, "k3DStyleNormals"},
        {0x400000, "k3DStylePaintMask"},
        {0x800000, "k3DProjectScreenCoords"},
        {0x1000000, "k3DRenderMaterialPreview"},
        {0x100000000, "k3DStyleSketched"},
        {1, "k3DStyleUnknown - 0x1"},
        {0x2000, "k3DStyleUnknown - 0x2000"},
        {0x80000000, "k3DStyleUnknown - 0x80000000"},
        {0x500000000, "k3DStyleUnknown - 0x0"},  // only the low 32 bits are printed
    };
    for (const auto& c : cases) {
        char buffer[64];
        // The fill leaves no zero in the buffer, so the terminator that EXPECT_STREQ relies on
        // must come from the call.
        std::memset(buffer, 'x', sizeof buffer);
        KivGetFaceStyleString(c.style, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.name) << std::hex << c.style;
    }
}

TEST(KivFaceStyleNames, NameIsCutToTheBufferAndTerminated) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    // Size 12 leaves room for 11 characters and the terminator; buffer[12] is the first byte
    // outside.
    KivGetFaceStyleString(KivFaceStyle::UnlitTexture, buffer, 12);
    EXPECT_STREQ(buffer, "k3DStyleUnl");
    EXPECT_EQ(buffer[12], 'x') << "nothing written past the given size";

    // The first call left a 'k' here. With the marker back, a size of 0 is shown to write nothing,
    // not even a terminator.
    buffer[0] = 'x';
    KivGetFaceStyleString(KivFaceStyle::Smooth, buffer, 0);
    EXPECT_EQ(buffer[0], 'x');
    KivGetFaceStyleString(KivFaceStyle::Smooth, nullptr, 12);  // no crash
}

// Each legacy mode against the host's table, written as raw style values: the result must
// be the defaults with faces off and exactly these changes.
TEST(KivRenderSettingsLegacyModes, EveryModeMatchesTheHostTable) {
    // The fields that a mode sets. Since a style of 0 stands for the default, a row cannot
    // describe a mode that stores a style of 0.
    struct Row {
        int mode;
        uint8_t faces;
        uint64_t faceStyle;  // 0: the default
        uint8_t edges;
        uint64_t edgeStyle;  // 0: the default
        uint8_t vertices, volumes;
        uint16_t textureSpace;
    };
    // Mode 12, for example, has faces on with style 1 and edges on with style 0x1000. Rows such as
    // 4 and 5 give a face style with the faces off; it is stored and compared all the same. Modes
    // 34, −1 and 1000 expect the plain defaults with faces off.
    const std::vector<Row> rows = {
        {0, 1, 4, 0, 0, 0, 0, 0},       {1, 0, 0, 1, 8, 0, 0, 0},
        {2, 1, 8, 0, 0, 0, 0, 0},       {3, 1, 8, 1, 8, 0, 0, 0},
        {4, 0, 1, 0, 0, 1, 0, 0},       {5, 0, 4, 0, 0, 1, 0, 0},
        {6, 0, 0, 1, 1, 0, 0, 0},       {7, 0, 0, 1, 4, 0, 0, 0},
        {8, 1, 4, 0, 0, 0, 0, 0},       {9, 1, 4, 0, 0, 0, 0, 0},
        {10, 1, 4, 1, 1, 0, 0, 0},      {11, 1, 4, 1, 1, 0, 0, 0},
        {12, 1, 1, 1, 0x1000, 0, 0, 0}, {13, 1, 4, 1, 0x1000, 0, 0, 0},
        {14, 1, 4, 1, 0x1000, 0, 0, 0}, {15, 1, 1, 1, 1, 0, 0, 0},
        {16, 0, 2, 0, 0, 1, 0, 0},      {17, 0, 0, 1, 2, 0, 0, 0},
        {18, 1, 2, 0, 0, 0, 0, 0},      {19, 0, 0, 1, 1, 0, 0, 0},
        {20, 1, 0x4000, 0, 0, 0, 0, 0}, {21, 1, 128, 0, 0, 0, 0, 0},
        {22, 0, 0x200, 0, 0, 0, 1, 0},  {23, 0, 0x400, 0, 0, 0, 1, 0},
        {24, 0, 0x400, 0, 0, 0, 1, 0},  {25, 0, 0x20000, 0, 0, 0, 1, 0},
        {26, 0, 0, 1, 1, 0, 0, 1},      {27, 1, 4, 0, 0, 0, 0, 1},
        {28, 1, 256, 0, 0, 0, 0, 1},    {29, 1, 0x40000, 0, 0, 0, 0, 0},
        {30, 1, 4, 0, 0, 0, 0, 0},      {31, 1, 32, 0, 0, 0, 0, 0},
        {32, 1, 64, 0, 0, 0, 0, 0},     {33, 1, 4, 0, 0, 0, 0, 2},
        {34, 0, 0, 0, 0, 0, 0, 0},      {-1, 0, 0, 0, 0, 0, 0, 0},
        {1000, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        auto expected = Defaults();
        expected->facesOn = row.faces;
        if (row.faceStyle != 0) expected->faceStyle = row.faceStyle;
        expected->edgesOn = row.edges;
        if (row.edgeStyle != 0) expected->edgeStyle = row.edgeStyle;
        expected->verticesOn = row.vertices;
        expected->volumesOn = row.volumes;
        expected->textureSpaceMode = static_cast<KivTextureSpaceMode>(row.textureSpace);
        // Modes 6 and 19 have the same columns in the table; this switch is what sets them apart.
        if (row.mode == 19) expected->edgeHostSwitch = 1;  // and 0x4d, already 1

        // Starting from garbage for each row makes the function answer for every byte: it has to
        // initialise the record as well as apply the mode.
        auto settings = Garbage();
        RenderSettingsFromRv3RenderMode(row.mode, *settings);
        EXPECT_TRUE(SameBytes(*settings, *expected)) << "mode " << row.mode;
        // The vertex and volume styles keep their defaults in the vertex and volume rows.
        EXPECT_EQ(settings->vertexStyle, 1u) << row.mode;
        EXPECT_EQ(settings->volumeStyle, 0x200000u) << row.mode;
    }
}

TEST(KivRenderSettingsCompare, EveryComparedFieldMakesADifference) {
    // Each entry moves one field off its default, so an unequal result comes from that field
    // alone. The green step of 2e-6 lies above the tolerance of 1e-6, the 5e-7 among the ignored
    // changes below it. A field added to the comparison belongs in this list.
    const std::vector<std::pair<const char*, Mutation>> compared = {
        {"faces", [](Settings& s) { s.facesOn = 0; }},
        {"face style", [](Settings& s) { s.faceStyle = KivFaceStyle::Flat; }},
        {"face value", [](Settings& s) { s.faceColor.green += 2e-6f; }},
        {"0x1c", [](Settings& s) { s.paintChannel = 2; }},
        {"0x20", [](Settings& s) { s.illuminationValue = 3; }},
        {"0x24", [](Settings& s) { s.reflectionsOn = 0; }},
        {"0x27", [](Settings& s) { s.interreflectionOn = 0; }},
        {"0x28", [](Settings& s) { s.faceCullingOn = 1; }},
        {"0x29", [](Settings& s) { s.unlitTextureShowsTexture = 1; }},
        {"edges", [](Settings& s) { s.edgesOn = 1; }},
        {"edge style", [](Settings& s) { s.edgeStyle = KivEdgeStyle::Smooth; }},
        {"edge colour", [](Settings& s) { s.edgeColor.blue = 0.5f; }},
        {"edge value", [](Settings& s) { s.edgeCreaseAngle = 30.0f; }},
        {"0x4e", [](Settings& s) { s.edgeWorldSize = 1; }},
        {"vertices", [](Settings& s) { s.verticesOn = 1; }},
        {"vertex style", [](Settings& s) { s.vertexStyle = KivEdgeStyle::Flat; }},
        {"vertex size", [](Settings& s) { s.vertexSize = 3.0f; }},
        {"0x6a", [](Settings& s) { s.vertexWorldSize = 1; }},
        {"volumes", [](Settings& s) { s.volumesOn = 1; }},
        {"volume style", [](Settings& s) { s.volumeStyle = KivVolumeStyle::AlphaBlended; }},
        {"0x8080", [](Settings& s) { s.volumeShading = 0; }},
        {"0x8084", [](Settings& s) { s.volumeOpacity = 0.5f; }},
        {"stereo", [](Settings& s) { s.stereoOn = 1; }},
        {"stereo type", [](Settings& s) { s.stereoType = KivStereoType::Alioscopy; }},
        {"0x8090", [](Settings& s) { s.stereoSeparation = 6.0f; }},
        {"0x8094", [](Settings& s) { s.lensPitch = 41.0f; }},
        {"0x8098", [](Settings& s) { s.stereoConvergence = 1.0f; }},
        {"0x809c", [](Settings& s) { s.singleStereoView = 2; }},
        {"0x80a0", [](Settings& s) { s.sideBySideGap = 4.0f; }},
        {"0x80a4", [](Settings& s) { s.interpolationPercent = 50.0f; }},
        {"0x80a8", [](Settings& s) { s.viewOffsetPercent = 10.0f; }},
    };
    // These changes alter the record's bytes and still compare equal, so equal records are not
    // interchangeable. edgeWidth starts at 1, where floats are about 1.2e-7 apart, so its step of
    // 5e-7 survives rounding.
    const std::vector<std::pair<const char*, Mutation>> ignored = {
        {"texture-space mode",
         [](Settings& s) { s.textureSpaceMode = KivTextureSpaceMode::TextureSpace; }},
        {"0x80ae", [](Settings& s) { s.unlitTextureVisible = 1; }},
        {"renderer choice",
         [](Settings& s) { s.rendererChoice = KivRendererChoice::OpenGLForced; }},
        {"float within 1e-6", [](Settings& s) { s.edgeWidth += 5e-7f; }},
        {"curves without transfer function", [](Settings& s) { s.transferCurves[2][77] = 9; }},
    };
    const auto a = Defaults();
    EXPECT_TRUE(AreRenderSettingsEqual(*a, *a));
    for (const auto& [name, change] : compared) {
        auto b = Defaults();
        change(*b);
        EXPECT_FALSE(AreRenderSettingsEqual(*a, *b)) << name;
        // For these fields the answer must not depend on which record comes first.
        EXPECT_FALSE(AreRenderSettingsEqual(*b, *a)) << name;
    }
    for (const auto& [name, change] : ignored) {
        auto b = Defaults();
        change(*b);
        EXPECT_TRUE(AreRenderSettingsEqual(*a, *b)) << name;
    }
}

TEST(KivRenderSettingsCompare, CurvesCountOnlyWhenTheFirstUsesTheTransferFunction) {
    auto a = Defaults();
    auto b = Defaults();
    // Both records get the style, since a style set on one alone would already make them unequal
    // and hide the curve entry.
    a->volumeStyle = b->volumeStyle = KivVolumeStyle::TransferFunction;
    b->transferCurves[3][4096] = 1;
    EXPECT_FALSE(AreRenderSettingsEqual(*a, *b));
    // Other volume styles ignore the curves.
    a->volumeStyle = KivVolumeStyle::Normal;
    b->volumeStyle = KivVolumeStyle::Normal;
    EXPECT_TRUE(AreRenderSettingsEqual(*a, *b));
}

TEST(KivRenderSettingsCompare, TweenEndsReproduceTheirSettings) {
    auto a = Defaults();
    auto b = Defaults();
    // The fields set from here to viewOffsetPercent are blended by the tween.
    b->faceColor = {0.2f, 0.4f, 0.6f};
    b->edgeColor = {1.0f, 0.5f, 0.25f};
    b->edgeWidth = 3.0f;
    b->edgeCreaseAngle = 45.0f;
    b->vertexColor = {0.1f, 0.2f, 0.3f};
    b->vertexSize = 7.0f;
    b->volumeOpacity = 0.25f;
    b->stereoSeparation = 9.0f;
    b->lensPitch = 60.0f;
    b->stereoConvergence = 2.0f;
    b->singleStereoView = 4;
    b->sideBySideGap = 12.0f;
    b->interpolationPercent = 50.0f;
    b->viewOffsetPercent = 30.0f;
    b->faceStyle = KivFaceStyle::RayTraced;  // not blended: stays a's
    b->edgesOn = 1;

    // With garbage in the result, the tween must write the whole record, including the fields that
    // it does not blend.
    auto result = Garbage();
    TweenRenderSettings(*a, *b, 0.0, *result);
    EXPECT_TRUE(SameBytes(*result, *a));

    // At 1 the blended fields must equal b's bit for bit. A formula such as a + (b − a) · t can
    // miss b by a rounding step, so a change to the blend has to keep this end exact.
    TweenRenderSettings(*a, *b, 1.0, *result);
    auto expected = std::make_unique<Settings>(*b);
    expected->faceStyle = a->faceStyle;
    expected->edgesOn = a->edgesOn;
    EXPECT_TRUE(SameBytes(*result, *expected));

    // With 3 and 4 the midpoint is 3.5, which shows that the integer field drops the fraction and
    // does not round to 4.
    a->singleStereoView = 3;
    TweenRenderSettings(*a, *b, 0.5, *result);
    EXPECT_EQ(result->singleStereoView, 3);  // 3.5 truncated
    // The defaults enter here: width (1 + 3) / 2 = 2, separation (5 + 9) / 2 = 7, red (1 + 0.2) /
    // 2 = 0.6.
    EXPECT_FLOAT_EQ(result->edgeWidth, 2.0f);
    EXPECT_FLOAT_EQ(result->stereoSeparation, 7.0f);
    EXPECT_FLOAT_EQ(result->faceColor.red, 0.6f);
}

TEST(KivRenderSettingsCompare, TweenBlendsCurvesOnlyBetweenTransferFunctions) {
    auto a = Defaults();
    auto b = Defaults();
    for (int i = 0; i < kKivTransferCurveEntries; ++i)
        b->transferCurves[1][i] = 30001;
    // a keeps the default volume style, so the curves are not blended and the result has a's
    // entry, 0.
    b->volumeStyle = KivVolumeStyle::TransferFunction;
    auto result = Defaults();
    TweenRenderSettings(*a, *b, 0.5, *result);
    EXPECT_EQ(result->transferCurves[1][0], 0) << "a is not a transfer function";

    a->volumeStyle = KivVolumeStyle::TransferFunction;
    TweenRenderSettings(*a, *b, 0.5, *result);
    EXPECT_EQ(result->transferCurves[1][0], 15000);     // 15000.5 truncated
    EXPECT_EQ(result->transferCurves[0][1366], 10925);  // equal entries stay
    // Extrapolation past the ends of the entry's range stops there.
    TweenRenderSettings(*a, *b, 3.0, *result);
    // 0 + 3 · 30001 = 90003 does not fit the entry; its low 16 bits alone would be 24467, a
    // plausible but wrong curve value. At −3 the blend is −90003 and stops at 0.
    EXPECT_EQ(result->transferCurves[1][0], 65535);
    TweenRenderSettings(*a, *b, -3.0, *result);
    EXPECT_EQ(result->transferCurves[1][0], 0);
}

TEST(KivRenderSettingsCompare, TweenIntoEitherInput) {
    auto a = Defaults();
    auto b = Defaults();
    b->edgeWidth = 5.0f;
    b->edgesOn = 1;
    // The result is b itself. A tween that copied a into the result first would lose b's width of
    // 5 and give 1, so b's blended fields must be read before the result is overwritten.
    TweenRenderSettings(*a, *b, 0.5, *b);
    EXPECT_FLOAT_EQ(b->edgeWidth, 3.0f);
    EXPECT_EQ(b->edgesOn, 0) << "the rest is a's";

    auto c = Defaults();
    auto d = Defaults();
    d->edgeWidth = 5.0f;
    // Now the result is the first input, whose width must be read before the blend (1 + 5) / 2 = 3
    // is stored.
    TweenRenderSettings(*c, *d, 0.5, *c);
    EXPECT_FLOAT_EQ(c->edgeWidth, 3.0f);
}

TEST(KivRenderSettingsInteraction, SavesTheShadingSwitchesOfBothSides) {
    auto state = std::make_unique<RenderState>();
    auto settings = Defaults();
    // The two sides get opposite switches, 1 0 1 and 0 1 0, so saving one side twice or swapping
    // them would show.
    settings->shadowsOn = 1;
    settings->reflectionsOn = 0;
    settings->refractionsOn = 1;
    state->crossSection.secondSide.shadowsOn = 0;
    state->crossSection.secondSide.reflectionsOn = 1;
    state->crossSection.secondSide.refractionsOn = 0;
    // Both records are copied because the last checks require that neither the update nor the
    // restore changes a byte of them.
    const auto before = BytesOf(*settings);
    const auto stateBefore = BytesOf(*state);

    // One byte more than the call may write; the last keeps 0x77 as a marker for an overrun.
    uint8_t saved[kKivInteractionSavedBytes + 1];
    std::memset(saved, 0x77, sizeof saved);
    UpdateRenderSettingsForInteraction(*settings, *state, saved);
    // The three switches of the settings, then the three of the second side, then the marker.
    const uint8_t expected[] = {1, 0, 1, 0, 1, 0, 0x77};
    EXPECT_EQ(std::memcmp(saved, expected, sizeof saved), 0);
    // A null buffer is accepted when the switches need not be saved.
    UpdateRenderSettingsForInteraction(*settings, *state, nullptr);
    RestoreRenderSettingsAfterInteraction(*settings, *state);
    EXPECT_EQ(BytesOf(*settings), before);
    EXPECT_EQ(BytesOf(*state), stateBefore);
}
