// The vertex buffer drawn in the real context: chunked and unchunked draws agree pixel for
// pixel and in GL's primitive count, triangles with corners outside the vertices are left
// out whole, tags hide and flip, material groups follow the sorted materials, repair
// colours follow their codes and the mesh's size, and a draw leaves no vertex array bound.

#include "engine/rendercore/source/geometry/TulVertexBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "base/source/KivAlloc.h"
#include "engine/rendercore/source/geometry/TulChunkedDrawing.h"
#include "opengl_core/KivGLErrors.h"
#include "tests/engine/rendercore/source/geometry/MeshDrawingKit.h"

namespace {

// Fixture for the tests that really draw. The split level and the flush switch are static state
// that outlives a test, so whatever a test sets here has to be undone before the next one runs.
class VertexBufferDrawing : public GLDrawing {
  protected:
    // Runs after a failed ASSERT as well, so a test that stops early with splitting raised or
    // flushing forced cannot change how later tests draw.
    void TearDown() override {
        CForceSplitAndFlush::SetLevel(0);
        KivSetForceGLFlush(false);
        GLDrawing::TearDown();
    }

    // Binds, caches in the asked layout and draws once with the switcher's shading.
    void CacheAndDraw(TulVertexBuffer& buffer, const boost::shared_ptr<kit::Geometry>& geometry,
                      bool flat) {
        // The order matters: the geometry and the layout must be set before CacheVertexBuffers
        // builds arrays from them, and InitializeShadingState must make the default program
        // current, with material 0's colour unless vertex colours are on, before RenderCachedMesh
        // issues draws.
        buffer.AssignDataSource(geometry);
        buffer.WeakBindMaterialSwitcher(mSwitcher);
        buffer.SetFlat(flat);
        buffer.CacheVertexBuffers(true);
        mSwitcher->InitializeShadingState();
        buffer.RenderCachedMesh();
    }

    // The buffer binds the switcher only weakly, so this member is what keeps it alive while a
    // buffer draws.
    boost::shared_ptr<kit::Switcher> mSwitcher = boost::make_shared<kit::Switcher>();
};

// GL's count of the primitives that the draws inside body generated.
template <typename Body>
GLuint PrimitivesGenerated(Body body) {
    // The query counts primitives before clipping and culling, so triangles that light no pixel
    // still count. Reading GL_QUERY_RESULT waits for the GPU, so no explicit finish is needed. The
    // body must not begin a query on the same target, because GL does not nest them.
    GLuint query = 0, count = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    body();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return count;
}

// Four separate triangles side by side, each over its own three vertices; the centre of
// triangle t is returned in centres[t].
boost::shared_ptr<kit::Geometry> FourTriangles(float (&centres)[4][2]) {
    auto g = kit::MakeGeometry("four");
    for (int t = 0; t < 4; ++t) {
        // Triangles are 0.4 wide at a pitch of 0.48, which leaves a gap of 0.08, about 2.5 pixels
        // of the 64. Triangle 0 spans -0.95 to -0.55 and triangle 3 spans 0.49 to 0.89, so a lit
        // neighbour cannot light another triangle's centre.
        const float x0 = -0.95f + 0.48f * t, x1 = x0 + 0.4f;
        g->positions.insert(g->positions.end(), {x0, -0.5f, 0, x1, -0.5f, 0, x0, 0.5f, 0});
        g->normals.insert(g->normals.end(), {0, 0, 1, 0, 0, 1, 0, 0, 1});
        g->indices.insert(g->indices.end(), {3 * t, 3 * t + 1, 3 * t + 2});
        // The right angle sits at x0, so x0 counts twice in the centroid: for triangle 0 that is
        // (-0.95 - 0.55 - 0.95) / 3, about -0.82, with y at -0.17.
        centres[t][0] = (x0 + x1 + x0) / 3.0f;
        centres[t][1] = -0.5f / 3.0f;
    }
    return g;
}

// Each expected pair is count then first, the reverse of the inputs: 2500 triangles from 10 become
// 1000 at 10, 1000 at 1010 and 500 at 2010. An exact multiple gets no empty last chunk, and a
// count of zero gives an empty list.
TEST(ChunkSplitting, FullChunksThenTheRest) {
    const struct {
        int first, count, chunk;
        TulTriangleChunks expected;
    } cases[] = {
        {10, 2500, 1000, {{1000, 10}, {1000, 1010}, {500, 2010}}},
        {0, 1000, 1000, {{1000, 0}}},
        {5, 999, 1000, {{999, 5}}},
        {0, 2001, 1000, {{1000, 0}, {1000, 1000}, {1, 2000}}},
        {0, 0, 1000, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitIntoChunks(c.first, c.count, c.chunk), c.expected) << c.count;
    // The result is the index of the first differing byte, or -1 when the compared length holds no
    // difference. The arrays differ only at index 2, so a length of 2 stops just short of it.
    const char a[3] = {1, 2, 3}, b[3] = {1, 2, 4};
    EXPECT_EQ(MemoryCompareDebug(a, b, 3), 2);
    EXPECT_EQ(MemoryCompareDebug(a, b, 2), -1);
    EXPECT_EQ(MemoryCompareDebug(a, b, 0), -1);
}

// The scope that mesh and shadow-catcher draws hold: raised only while the finish-after-draw
// switch is on when it is made, and lowered again by the end of the scope, also by a throw.
TEST(ChunkSplitting, ScopeSplitsTheDrawsInsideOnlyWhileTheFlushSwitchIsOn) {
    for (const bool forced : {false, true}) {
        KivSetForceGLFlush(forced);
        CForceSplitAndFlush::SetLevel(0);
        {
            const StSplitAndFlushWhileForced outer;
            EXPECT_EQ(CForceSplitAndFlush::IsOn(), forced);
            try {
                const StSplitAndFlushWhileForced inner;
                EXPECT_EQ(CForceSplitAndFlush::Level(), forced ? 2 : 0);
                // Turning the switch inside the scope shows that a scope lowers only what it
                // raised itself. With forced true the level goes 2 to 1 although the switch is now
                // off; with forced false it stays 0 although the switch is now on.
                KivSetForceGLFlush(!forced);  // a switch turned while drawing
                throw 1;
            } catch (int) {
            }
            EXPECT_EQ(CForceSplitAndFlush::Level(), forced ? 1 : 0);
        }
        EXPECT_EQ(CForceSplitAndFlush::Level(), 0);
    }
    // This test has no fixture to restore the switch, so it does so itself.
    KivSetForceGLFlush(false);
}

TEST_F(VertexBufferDrawing, ChunkedDrawingGivesTheSamePixelsAndPrimitivesInBothLayouts) {
    auto g = kit::MakeGeometry("grid");
    kit::AddGrid(*g, -0.9f, -0.9f, 0.9f, 0.9f, 40, 25);  // 2000 triangles
    g->positions.insert(g->positions.end(), {0.9f, 0.9f, 0, 0.95f, 0.9f, 0, 0.9f, 0.97f, 0});
    g->normals.insert(g->normals.end(), {0, 0, 1, 0, 0, 1, 0, 0, 1});
    // The grid has 41 × 26 = 1066 vertices and the extra triangle adds three, so v is 1069 and the
    // last triangle uses 1066 to 1068.
    const int v = static_cast<int>(g->positions.size() / 3);
    g->indices.insert(g->indices.end(), {v - 3, v - 2, v - 1});  // 2001 triangles
    std::mt19937 random(9103u);
    std::uniform_real_distribution<float> channel(0.0f, 1.0f);
    for (int i = 0; i < v; ++i)
        g->colours.insert(g->colours.end(), {channel(random), channel(random), channel(random)});
    // Random colours per vertex make a chunk drawn from the wrong offset visible in the image;
    // with one constant colour, misplaced triangles inside the grid could go unnoticed.
    mSwitcher->vertexColours = true;
    KivSetForceGLFlush(true);

    for (const bool flat : {false, true}) {
        TulVertexBuffer buffer;
        std::vector<uint8_t> images[2];
        GLuint primitives[2] = {};
        for (int split = 0; split < 2; ++split) {
            CForceSplitAndFlush::SetLevel(split);
            glClear(GL_COLOR_BUFFER_BIT);
            // The counter is a running total, so only its growth over this draw is compared.
            const int64_t before = KivTotalTrianglesRenderedFromGPUIndices();
            primitives[split] = PrimitivesGenerated([&] { CacheAndDraw(buffer, g, flat); });
            if (!flat) {
                EXPECT_EQ(KivTotalTrianglesRenderedFromGPUIndices() - before, 2001);
            }
            images[split] = kit::ReadViewport();
        }
        EXPECT_EQ(primitives[0], 2001u) << "flat " << flat;
        EXPECT_EQ(primitives[1], 2001u) << "flat " << flat;
        // One step of 255 is allowed for rounding.
        EXPECT_LE(kit::MaxDifference(images[0], images[1]), 1) << "flat " << flat;
        // Two black images would also agree, so the centre has to be lit.
        EXPECT_TRUE(kit::Lit(kit::PixelAtClip(0.0f, 0.0f)));
    }
    ExpectNoGLError();
}

TEST_F(VertexBufferDrawing, DrawLeavesVertexArrayZeroAndNoAttributeEnabled) {
    float centres[4][2];
    TulVertexBuffer buffer;
    CacheAndDraw(buffer, FourTriangles(centres), false);
    ASSERT_TRUE(VertexArrayObjectsSupported()) << "the context offers vertex array objects";
    EXPECT_NE(buffer.VertexArrayObject(), kInvalidGLName) << "the buffer made one";
    // The start values -1 here and 1 below are ones the checks reject, so a query that writes
    // nothing cannot pass. Leaving the buffer's own array bound would let later attribute or
    // index-buffer calls alter it.
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    for (GLuint location = 0; location < 8; ++location) {
        GLint enabled = 1;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, 0) << location;
    }
    EXPECT_TRUE(kit::Lit(kit::PixelAtClip(centres[0][0], centres[0][1])));
    ExpectNoGLError();
}

TEST_F(VertexBufferDrawing, TriangleWithACornerOutsideTheVerticesIsLeftOutWhole) {
    for (const bool flat : {false, true}) {
        float centres[4][2];
        auto g = FourTriangles(centres);
        // Triangle 1 gets a bad last corner above the range and triangle 2 a bad first corner
        // below it, so both bounds and different corner positions are covered.
        g->indices[3 * 1 + 2] = 99;  // past the 12 vertices
        g->indices[3 * 2 + 0] = -1;
        glClear(GL_COLOR_BUFFER_BIT);
        TulVertexBuffer buffer;
        CacheAndDraw(buffer, g, flat);
        const bool expected[4] = {true, false, false, true};
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(kit::Lit(kit::PixelAtClip(centres[t][0], centres[t][1])), expected[t])
                << "triangle " << t << ", flat " << flat;
        // The flat layout stores three vertices per accepted triangle, here 2 × 3 = 6. The
        // geometry has no materials, so every triangle reports material 0 and one group covers
        // both.
        if (flat) {
            EXPECT_EQ(buffer.Flat().fVertexCount, 6);
            EXPECT_EQ(buffer.MaterialGroups().size(), 1u);
            EXPECT_EQ(buffer.AllTrianglesGroup().count, 2);
        }
    }
    ExpectNoGLError();
}

// Hiding turns a triangle into 0, 0, 0, which has no area, rather than removing it. Flipping swaps
// the first and last corner, which reverses the winding, and hiding wins when both bits are set.
TEST_F(VertexBufferDrawing, TagsHideAndFlipOnlyWhenAllThreeCornersCarryThem) {
    const struct {
        std::vector<int> vertices;
        unsigned char bits;
        std::array<int32_t, 3> expected;
    } cases[] = {
        {{1, 2, 3}, kTulTagHide, {0, 0, 0}},
        {{1, 2}, kTulTagHide, {1, 2, 3}},
        {{1, 2, 3}, kTulTagFlip, {3, 2, 1}},
        {{1, 3}, kTulTagFlip, {1, 2, 3}},
        {{1, 2, 3}, kTulTagHide | kTulTagFlip, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto g = kit::MakeGeometry("tags");
        g->positions = {-1, -1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        // The triangle avoids vertex 0, so a hidden result of zeros cannot be mistaken for its own
        // indices.
        g->indices = {1, 2, 3};
        TulVertexBuffer buffer;
        buffer.AssignDataSource(g);
        buffer.fTags = static_cast<unsigned char*>(KIV_ALLOC(4, true));
        // One byte per vertex, all cleared, so that only the bits set below take part. They must
        // be in place before CacheVertexBuffers, which applies them to the filtered triangles.
        std::memset(buffer.fTags, 0, 4);
        buffer.fTagCount = 4;
        EXPECT_TRUE(buffer.UpdateTagStreamWithVertexArray(
            c.vertices.data(), static_cast<int>(c.vertices.size()), 0, c.bits, true));
        buffer.CacheVertexBuffers(true);
        ASSERT_NE(buffer.FilteredTriangles(), nullptr);
        const int32_t* t = buffer.FilteredTriangles();
        EXPECT_EQ((std::array<int32_t, 3>{t[0], t[1], t[2]}), c.expected)
            << int(c.bits) << " on " << c.vertices.size() << " vertices";
        // Clearing takes the bits off the vertices that carry all of them.
        EXPECT_TRUE(buffer.UpdateEntireTagStream(4, c.bits, false));
        // The return value says whether a tag changed. One carrying vertex is enough for true, as
        // in the cases with two tagged vertices; the repeated call finds nothing left to clear.
        EXPECT_FALSE(buffer.UpdateEntireTagStream(4, c.bits, false));
    }
}

// Negative materials count as 0, so -3, -1, 0, 0 makes a single group. In 0, 1, 0, 0 the material
// falls again after 1, and caching then leaves no groups, no position buffer and a total of -1,
// though IsCached still answers true.
TEST_F(VertexBufferDrawing, MaterialGroupsFollowSortedMaterialsAndRefusedOnesAreSkipped) {
    const struct {
        std::vector<int> materials;
        std::vector<std::array<int, 3>> groups;  // first, count, material
        bool fails;
    } cases[] = {
        {{0, 0, 1, 1}, {{0, 2, 0}, {2, 2, 1}}, false},
        {{-3, -1, 0, 0}, {{0, 4, 0}}, false},
        {{0, 1, 0, 0}, {}, true},
    };
    for (const auto& c : cases) {
        auto g = kit::MakeGeometry("groups");
        kit::AddGrid(*g, -0.9f, -0.9f, 0.9f, 0.9f, 2, 1);
        g->materials = c.materials;
        TulVertexBuffer buffer;
        glClear(GL_COLOR_BUFFER_BIT);
        CacheAndDraw(buffer, g, false);
        EXPECT_TRUE(buffer.IsCached());
        std::vector<std::array<int, 3>> groups;
        for (const MaterialGroup& group : buffer.MaterialGroups())
            groups.push_back({group.first, group.count, group.material});
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(buffer.Stream(TulVertexBuffer::kPositionStream).mBufferID == kInvalidGLName,
                  c.fails);
        EXPECT_EQ(buffer.AllTrianglesGroup().count, c.fails ? -1 : 4);
        if (c.fails) {
            EXPECT_FALSE(kit::Lit(kit::PixelAtClip(-0.5f, 0.0f)));
        }
    }

    auto g = kit::MakeGeometry("refused");
    kit::AddGrid(*g, -0.9f, -0.9f, 0.9f, 0.9f, 2, 1);
    g->materials = {0, 0, 1, 1};
    mSwitcher->refused = {1};
    // The draws in the loop above were recorded too, so the list is emptied before this one.
    mSwitcher->materials.clear();
    glClear(GL_COLOR_BUFFER_BIT);
    TulVertexBuffer buffer;
    CacheAndDraw(buffer, g, false);
    // Triangles 0 and 1 fill the left half with material 0, and 2 and 3 the right half with the
    // refused material 1. The switcher is asked once per group, including the refused one.
    EXPECT_TRUE(kit::Lit(kit::PixelAtClip(-0.5f, 0.0f)));
    EXPECT_FALSE(kit::Lit(kit::PixelAtClip(0.5f, 0.0f)));
    EXPECT_EQ(mSwitcher->materials, (std::vector<int>{0, 1}));
    ExpectNoGLError();
}

TEST_F(VertexBufferDrawing, RepairColoursFollowTheirCodesAndTheMeshSize) {
    auto table = boost::make_shared<TulColorLookupTable>(16);
    for (int code = 0; code < 16; ++code)
        table->AssignColor(code, gml::Vector4f(code / 15.0f, 0.5f, 2.0f, 1.0f));
    auto g = kit::MakeGeometry("repair");
    // Reds give codes 0, 15, 8, then 16, which ends the walk.
    g->positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 2, 2, 0};
    // Code 15 comes from 0.99 × 16 = 15.84 cut down, and 1.0 gives 16, one past the table. The
    // last two reds would give valid codes, but they come after the end of the walk and so stay
    // black.
    g->colours = {0.0f, 0, 0, 0.99f, 0, 0, 0.5f, 0, 0, 1.0f, 0, 0, 0.2f, 0, 0, 0.3f, 0, 0};
    g->indices = {0, 1, 2, 3, 4, 5};
    TulVertexBuffer buffer;
    buffer.AssignDataSource(g);
    EXPECT_TRUE(buffer.UpdatePerFaceRepairColorData(true, table));
    // Nothing changed since the first call, so there is no rebuild to report.
    EXPECT_FALSE(buffer.UpdatePerFaceRepairColorData(true, table));
    ASSERT_EQ(buffer.RepairColorVertexCount(), 6);
    const unsigned char* bytes = buffer.RepairColors();
    auto expectCode = [&](int v, int code) {
        EXPECT_EQ(bytes[3 * v], static_cast<unsigned char>(code / 15.0f * 255.0f)) << v;
        // Green is 0.5 × 255 = 127.5 cut to 127, and the table's blue of 2.0 is limited to 255.
        EXPECT_EQ(bytes[3 * v + 1], 127) << v;
        EXPECT_EQ(bytes[3 * v + 2], 255) << v << " is clamped";
    };
    expectCode(0, 0);
    expectCode(1, 15);
    expectCode(2, 8);
    for (int v = 3; v < 6; ++v)
        EXPECT_EQ(bytes[3 * v] + bytes[3 * v + 1] + bytes[3 * v + 2], 0);

    // The mesh grows: the colours are rebuilt for every vertex.
    for (int i = 0; i < 30; ++i) {
        // Only vertices are added, not indices, so the count of 36 shows that the colours are
        // sized by vertices and not by triangles.
        g->positions.insert(g->positions.end(), {0, 0, 0});
        g->colours.insert(g->colours.end(), {0.1f, 0, 0});
    }
    EXPECT_TRUE(buffer.UpdatePerFaceRepairColorData(true, table));
    EXPECT_EQ(buffer.RepairColorVertexCount(), 36);
    EXPECT_TRUE(buffer.UpdatePerFaceRepairColorData(false, table));
    EXPECT_EQ(buffer.RepairColorVertexCount(), 0);

    TulColorLookupTable small(2);
    // A table of two holds codes 0 and 1. Assigning just below and just above must change nothing,
    // and looking up 2 gives zeros rather than the white assigned to it.
    small.AssignColor(-1, gml::Vector4f(1, 1, 1, 1));
    small.AssignColor(2, gml::Vector4f(1, 1, 1, 1));
    const gml::Vector4f outside = small.ColorLookup(2);
    EXPECT_EQ(outside.x() + outside.y() + outside.z() + outside.w(), 0.0f);
}

}  // namespace
