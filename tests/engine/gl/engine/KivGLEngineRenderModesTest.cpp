// The render-mode tables of the three tiers, their face-style masks, and the copy that the
// engine reports into the host's record.

#include <gtest/gtest.h>

#include <bit>
#include <cwchar>
#include <string>

#include "engine/gl/engine/KivRenderModeTables.h"
#include "state/source/KivRenderStyle.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"

namespace {

// Each key is this 29-character prefix, then a name, '=' and a text, as in "RedBlue=Red/Blue".
const std::wstring kKeyPrefix = L"@@@/Tivro3DPlugin/RenderMode/";
// A single bit, so comparing a row's style with == is enough to pick out the row.
constexpr uint64_t kRedBlueStyle = 0x4000;

// The row count is written out by hand, so adding or removing a table row means changing it in the
// test that lists the tiers.
struct Tier {
    const char* what;
    KivRenderModeTable table;
    int rows;
};

// Returning a std::wstring makes == between two keys compare their text.
std::wstring Key(const KivRenderModeTable& table, size_t row) {
    return std::wstring(table.names[row]);
}

}  // namespace

TEST(KivRenderModeTables, EveryRowNamesOneGroupAndCarriesAKey) {
    const Tier tiers[] = {
        {"full", KivFullOpenGLRenderModes(), 31},
        {"minimal", KivMinimalOpenGLRenderModes(), 15},
        {"no OpenGL", KivNoOpenGLRenderModes(), 7},
    };
    for (const Tier& tier : tiers) {
        // These size checks must stop the test: the loop below indexes all three columns by the
        // length of names, and a shorter column would be read past its end.
        ASSERT_EQ(tier.table.names.size(), static_cast<size_t>(tier.rows)) << tier.what;
        ASSERT_EQ(tier.table.bitfields.size(), tier.table.names.size()) << tier.what;
        ASSERT_EQ(tier.table.styles.size(), tier.table.names.size()) << tier.what;
        for (size_t row = 0; row < tier.table.names.size(); ++row) {
            const std::wstring key = Key(tier.table, row);
            // rfind with position 0 can only match at the very start, so a result of 0 means the
            // key begins with the prefix.
            EXPECT_EQ(key.rfind(kKeyPrefix, 0), 0u) << tier.what << " row " << row;
            EXPECT_NE(key.find(L'=', kKeyPrefix.size()), std::wstring::npos) << row;
            // Exactly one bit under the mask: a row with no group gives 0 and a row in two groups
            // gives 2, and both fail.
            EXPECT_EQ(std::popcount(tier.table.bitfields[row] & kKivRenderModeGroupMask), 1)
                << tier.what << " row " << row;
            EXPECT_EQ(std::popcount(tier.table.styles[row]), 1) << tier.what << " row " << row;
        }
    }
}

TEST(KivRenderModeTables, SmallerTablesRepeatFullRowsExceptTheRedBlueCapability) {
    const KivRenderModeTable full = KivFullOpenGLRenderModes();
    for (const KivRenderModeTable& smaller :
         {KivMinimalOpenGLRenderModes(), KivNoOpenGLRenderModes()}) {
        for (size_t row = 0; row < smaller.names.size(); ++row) {
            const uint64_t group = smaller.bitfields[row] & kKivRenderModeGroupMask;
            // The table size stands for "not found", since no row has that index; the assertion
            // after the search relies on it.
            size_t match = full.names.size();
            for (size_t f = 0; f < full.names.size(); ++f) {
                // The key alone is ambiguous: "Constant=Constant" occurs under faces, edges and
                // vertices, so the group has to agree too.
                if (Key(full, f) == Key(smaller, row) &&
                    (full.bitfields[f] & kKivRenderModeGroupMask) == group)
                    match = f;
            }
            ASSERT_LT(match, full.names.size()) << "row " << row;
            EXPECT_EQ(smaller.styles[row], full.styles[match]) << "row " << row;
            // Only bit 33 may differ, and only on the red/blue row; any other difference in the
            // capability bits fails.
            const uint64_t expectedBits = smaller.styles[row] == kRedBlueStyle
                                              ? full.bitfields[match] & ~0x200000000ull
                                              : full.bitfields[match];
            EXPECT_EQ(smaller.bitfields[row], expectedBits) << "row " << row;
        }
    }
}

TEST(KivRenderModeTables, ConstantIsOfferedForFacesEdgesAndVertices) {
    const KivRenderModeTable full = KivFullOpenGLRenderModes();
    const uint64_t groups[] = {kKivRenderModeGroupFaces, kKivRenderModeGroupEdges,
                               kKivRenderModeGroupVertices};
    // Zero-based positions in the full table, paired with groups by index. A row inserted before
    // one of them shifts it, and these numbers must follow.
    const size_t rows[] = {8, 15, 19};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Key(full, rows[i]), kKeyPrefix + L"Constant=Constant");
        EXPECT_EQ(full.bitfields[rows[i]] & kKivRenderModeGroupMask, groups[i]);
        EXPECT_EQ(full.styles[rows[i]], KivFaceStyle::Constant);
    }
}

TEST(KivRenderModeTables, FaceStyleMasksNameTheirStyles) {
    using S = KivFaceStyle;
    EXPECT_EQ(gFaceRenderModesRequiringIlluminationShaders, S::Flat | S::Smooth);
    EXPECT_EQ(gFaceRenderModesUnsupportedInMinimalGLMode, S::Normals | S::PaintMask);
    // This mask overlaps the supported one below: Smooth and FaceIDs are in both, while Flat and
    // UnlitTexture are only here.
    EXPECT_EQ(gFaceRenderModesRequiringFallbackInMinimalGLMode,
              S::Flat | S::Smooth | S::UnlitTexture | S::FaceIDs);
    EXPECT_EQ(gFaceRenderModesSupportedInMinimalGLMode, S::Constant | S::Smooth | S::BoundingBox |
                                                            S::FaceIDs | S::DepthMap |
                                                            S::LegacyMode29 | S::DepthNoColor);
    EXPECT_EQ(gFaceRenderModesWithNoGroundPlane,
              S::BoundingBox | S::UnlitTexture | S::DepthMap | S::Normals | S::PaintMask);
}

TEST(KivGLEngineRenderModes, ReportCopiesTheTierTableIntoTheRecordOnce) {
    struct Case {
        const char* what;
        bool minimal;
        bool noOpenGL;
        KivRenderModeTable table;
    };
    const Case cases[] = {
        {"full", false, false, KivFullOpenGLRenderModes()},
        {"minimal", true, false, KivMinimalOpenGLRenderModes()},
        {"minimal, then refused", true, true, KivMinimalOpenGLRenderModes()},
        {"refused", false, true, KivNoOpenGLRenderModes()},
    };
    for (const Case& c : cases) {
        BoundEngine bound;
        // The manager is put in place without Initialize, so the two flags set below decide the
        // tier.
        bound.engine->fGLContextManager = CreateGLContextManager();
        bound.engine->fGLContextManager->Supports().fMinimalOpenGL = c.minimal;
        bound.engine->fGLContextManager->Supports().fNoOpenGL = c.noOpenGL;
        bound.engine->ReportRenderModes();
        const RenderRecord& record = *bound.record;
        const size_t rows = c.table.names.size();
        ASSERT_EQ(record.renderModeCount, rows) << c.what;
        EXPECT_EQ(bound.engine->fLedger.fRenderModeCount, static_cast<int>(rows)) << c.what;
        for (size_t row = 0; row < rows; ++row) {
            const std::wstring key = Key(c.table, row);
            const char16_t* copy = record.renderModeNames[row];
            // The record holds char16_t and the table wchar_t, so the texts are compared unit by
            // unit after widening.
            for (size_t unit = 0; unit < key.size(); ++unit)
                ASSERT_EQ(static_cast<wchar_t>(copy[unit]), key[unit]) << c.what << row;
            // The copy needs key.size() + 1 units, the last being the terminator.
            EXPECT_EQ(copy[key.size()], u'\0') << c.what << " row " << row;
            EXPECT_EQ(record.renderModeCapabilities[row], c.table.bitfields[row]) << c.what;
            EXPECT_EQ(record.renderModeStyles[row], c.table.styles[row]) << c.what;
        }

        char16_t** names = record.renderModeNames;
        char16_t* first = names[0];
        // Flipping the flag would select another table, for example 15 rows instead of 31 in the
        // full case, so a second copy would show up in the count as well as in the pointers.
        bound.engine->fGLContextManager->Supports().fMinimalOpenGL = !c.minimal;
        bound.engine->ReportRenderModes();
        EXPECT_EQ(record.renderModeNames, names) << "reported once per record";
        EXPECT_EQ(record.renderModeNames[0], first) << c.what;
        EXPECT_EQ(record.renderModeCount, rows) << c.what;
    }
}

TEST(KivGLEngineRenderModes, RedBlueKeyIsFortyFiveUnitsOfUTF16) {
    BoundEngine bound;
    int error = 0;
    // ReportRenderModes isn't called here: the rows are read from the record after Initialize
    // alone.
    ASSERT_TRUE(bound.engine->Initialize(error));
    const RenderRecord& record = *bound.record;
    int found = -1;
    for (int row = 0; row < record.renderModeCount; ++row)
        if (record.renderModeStyles[row] == kRedBlueStyle) found = row;
    // Stops before -1 could be used as an index.
    ASSERT_GE(found, 0);
    const std::u16string key(record.renderModeNames[found]);
    EXPECT_EQ(key, u"@@@/Tivro3DPlugin/RenderMode/RedBlue=Red/Blue");
    // 29 units of prefix plus 16 for "RedBlue=Red/Blue".
    EXPECT_EQ(key.size(), 45u);
}
