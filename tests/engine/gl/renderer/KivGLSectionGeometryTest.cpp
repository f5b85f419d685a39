// A pass of a section: which walk each kind and style takes, when the transparency path
// runs (it is the only one that sorts, so the engine's re-sort-pending byte tells), and the
// transparent list itself against the analytic back-to-front blend of three full-screen
// quads at three depths, seen from the front and from the back, whatever the list order.

#include "engine/gl/renderer/KivGLSectionGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/renderer/TulSortedTransparencyHandler.h"
#include "engine/rendercore/source/renderer/TulTriMeshRenderer.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "scene/source/KivMaterial.h"
#include "state/source/RenderState.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"
#include "tests/engine/rendercore/source/geometry/MeshDrawingKit.h"

namespace {

// One transparent layer at a constant depth. The colour is not premultiplied: Blend multiplies
// each channel by alpha itself, and the scene test turns alpha into a material transparency of 1 -
// alpha.
struct Quad {
    float z;
    gml::Vector4f colour;  // alpha is the opacity
};

// The index is the quad's identity throughout: its material number in CacheQuads, its slot in
// mMeshes and the value stored in every order vector. The three depths differ, so each viewing
// side has exactly one correct order, and the colours and opacities differ, so a wrong order shows
// up in the pixel.
const Quad kQuads[3] = {
    {-0.5f, gml::Vector4f(0.9f, 0.1f, 0.2f, 0.5f)},
    {0.0f, gml::Vector4f(0.1f, 0.8f, 0.3f, 0.4f)},
    {0.5f, gml::Vector4f(0.2f, 0.3f, 0.9f, 0.6f)},
};

// C = a·c + (1 − a)·C over the quads in the given order, from a cleared buffer.
std::array<double, 3> Blend(const std::vector<int>& order) {
    // Red, worked for the front order 2, 1, 0: 0.6 * 0.2 = 0.12, then 0.4 * 0.1 + 0.6 * 0.12 =
    // 0.112, then 0.5 * 0.9 + 0.5 * 0.112 = 0.506, about 129 of 255. The back order 0, 1, 2 gives
    // 0.244, about 62, so the two are far outside the tolerance of 4 in ExpectScreen.
    std::array<double, 3> c = {0, 0, 0};
    for (int q : order)
        for (int k = 0; k < 3; ++k)
            c[k] = kQuads[q].colour.w() * kQuads[q].colour[k] + (1.0 - kQuads[q].colour.w()) * c[k];
    return c;
}

// From the front the largest z is farthest; the view from the back turns z round.
std::vector<int> BackToFront(bool fromBack) {
    // Starts as the identity and is sorted by depth: 2, 1, 0 from the front and 0, 1, 2 from the
    // back. With no equal depths, the instability of std::sort does not matter.
    std::vector<int> order = {0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return fromBack ? kQuads[a].z < kQuads[b].z : kQuads[a].z > kQuads[b].z;
    });
    return order;
}

// The back view is a half turn about the y axis: (0.25, -0.4, 0.5) becomes (-0.25, -0.4, -0.5).
// Negating x along with z makes it a rotation; negating z alone would be a mirror image and
// reverse the winding of the triangles.
gml::Matrix4f View(bool fromBack) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    if (fromBack) {
        m.col[0] = gml::Vector4f(-1, 0, 0, 0);
        m.col[2] = gml::Vector4f(0, 0, -1, 0);
    }
    return m;
}

// Joins a cacher, a renderer and a material switcher by hand, without a scene. The renderer holds
// plain pointers to the cacher and to mPending, so a test that replaces the cacher must also set
// fView.fCacher again.
class SectionGeometry : public GLDrawing {
  protected:
    void SetUp() override {
        GLDrawing::SetUp();
        mRenderer.fView.fCacher = mCacher.get();
        mRenderer.fUseVertexBufferObjects = true;
        // The tests stand in for the engine here: they write 1 to ask for a sort and read the byte
        // back to learn whether one took place.
        mRenderer.fVisibilitySortPending = &mPending;
    }
    void TearDown() override {
        // Releases the list before the base fixture is torn down. Left to the renderer's
        // destructor, it would outlive TearDown, because members are destroyed only afterwards.
        mRenderer.fTransparency.fTransparencyHandler.reset();
        GLDrawing::TearDown();
    }

    // Quad q becomes the mesh of node id ids[q] and material q; the node list follows the
    // cacher's order of ids.
    void CacheQuads(const std::array<std::string, 3>& ids) {
        for (int q = 0; q < 3; ++q) {
            auto g = kit::MakeGeometry(ids[q]);
            const int first = kit::AddGrid(*g, -1, -1, 1, 1, 1, 1, kQuads[q].z, q);
            // Both triangles of the quad are marked transparent, which is where the count of 6
            // list entries for three quads comes from.
            g->transparent.insert({first, first + 1});
            mSwitcher->colours[q] = kQuads[q].colour;
            // Pushed in the order of q, so mMeshes[q] is quad q. ListOrder relies on this, so
            // mMeshes must be empty when CacheQuads starts.
            mMeshes.push_back(fake::MakeMesh(g));
            bool a = false, b = false, c = false, d = false;
            int e = 0;
            // The five extra arguments only satisfy the signature; their values are not read
            // afterwards.
            mCacher->GeometryCacher()->CacheGeometryNode(mMeshes.back(), a, b, c, d, e);
        }
        // Runs once all three nodes are cached, since the entries of the transparent list refer to
        // nodes by their index in this enumeration.
        mCacher->GeometryCacher()->EnumerateCachedGeometryNodes();
        for (const auto& mesh : mMeshes) {
            TulTriMeshRenderer renderer(mesh, mCacher->GeometryCacher(), mSwitcher);
            // The sorted triangles are drawn from vertex buffers only, so each mesh needs its
            // buffer before a test renders the list.
            ASSERT_NE(renderer.CacheVertexBufferIfNeeded(), nullptr);
        }
    }
    // The meshes' quads in the order of the transparent list.
    std::vector<int> ListOrder() const {
        std::vector<int> order;
        const auto* handler = mRenderer.fTransparency.fTransparencyHandler.get();
        const auto& nodes = mCacher->GeometryCacher()->GetEnumeratedCachedNodeList();
        // Steps by two because each quad contributes two triangles, which are taken to lie side by
        // side: six entries yield three quad numbers. The node is matched to its quad by mesh
        // identity, as its index depends on the ids and not on q.
        for (int i = 0; i < handler->Count(); i += 2) {
            const auto mesh = nodes[handler->Entries()[i].nodeIndex]->fMesh.lock();
            for (int q = 0; q < 3; ++q)
                if (mesh == mMeshes[q]) order.push_back(q);
        }
        return order;
    }
    void ExpectScreen(const std::array<double, 3>& expected, const std::string& what) {
        // The point lies off both diagonals of the screen-filling quad, so it does not fall on the
        // edge shared by its two triangles. Alpha is not compared.
        const auto pixel = kit::PixelAtClip(0.25f, -0.4f);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pixel[k], expected[k] * 255.0, 4.0) << what << ", channel " << k;
    }

    std::unique_ptr<KivGLCacher> mCacher = std::make_unique<KivGLCacher>();
    boost::shared_ptr<kit::Switcher> mSwitcher = boost::make_shared<kit::Switcher>();
    std::vector<boost::shared_ptr<TulITransformedMeshDataSource>> mMeshes;
    KivGLRenderer mRenderer;
    uint8_t mPending = 0;
};

}  // namespace

TEST(KivChooseSectionWalk, KindStyleAndCreaseAngleChooseTheWalk) {
    using K = KivRenderModeKind;
    namespace S = KivRenderStyle;
    struct Case {
        K kind;
        uint64_t style;
        float crease;
        bool stream, lines, boxes, points;
    };
    // The rows pin down the limits: wireframe edges go from the stream to the line walk somewhere
    // between crease angles 1.0 and 1.5, and a bounding box adds lines at 30 but not at 0. Walks
    // can combine, as for vertices with the bounding-box style, which take both boxes and points.
    const Case cases[] = {
        {K::Faces, S::Smooth, 0.0f, true, false, false, false},
        {K::Edges, S::Wireframe, 1.0f, true, false, false, false},  // wireframe faces
        {K::Edges, S::Wireframe, 1.5f, false, true, false, false},
        {K::Edges, S::BoundingBox, 30.0f, false, true, true, false},
        {K::Edges, S::BoundingBox, 0.0f, false, false, true, false},
        {K::Vertices, S::Smooth, 0.0f, false, false, false, true},
        {K::Vertices, S::BoundingBox, 0.0f, false, false, true, true},
        {K::Faces, S::BoundingBox, 0.0f, false, false, true, false},
        {K::Faces, S::IllustrativeLines, 0.0f, false, true, false, false},
    };
    for (const Case& c : cases) {
        const KivSectionWalk walk = KivChooseSectionWalk(c.kind, c.style, c.crease);
        EXPECT_EQ(walk.stream, c.stream) << int(c.kind) << " " << c.style << " " << c.crease;
        EXPECT_EQ(walk.lines, c.lines) << int(c.kind) << " " << c.style << " " << c.crease;
        EXPECT_EQ(walk.boundingBoxes, c.boxes) << int(c.kind) << " " << c.style << " " << c.crease;
        EXPECT_EQ(walk.points, c.points) << int(c.kind) << " " << c.style << " " << c.crease;
    }
}

TEST_F(SectionGeometry, ThreeTransparentQuadsBlendBackToFrontFromBothSidesInAnyListOrder) {
    // All six permutations of the ids. Quad q takes ids[q], so "c", "a", "b" puts quad 1 first
    // among the ids, then quad 2, then quad 0, while the depths stay as they were.
    const std::array<std::array<std::string, 3>, 6> orders = {{
        {"a", "b", "c"},
        {"a", "c", "b"},
        {"b", "a", "c"},
        {"b", "c", "a"},
        {"c", "a", "b"},
        {"c", "b", "a"},
    }};
    KivGLSectionGeometry section(mRenderer);
    for (const auto& ids : orders) {
        // Without this, CacheQuads would go on to buffer the previous round's meshes against the
        // new cacher as well.
        mMeshes.clear();
        mCacher = std::make_unique<KivGLCacher>();
        mRenderer.fView.fCacher = mCacher.get();
        CacheQuads(ids);
        section.ConstructUnsortedTransparentTriangleList(false);
        ASSERT_NE(mRenderer.fTransparency.fTransparencyHandler, nullptr);
        ASSERT_EQ(mRenderer.fTransparency.fTransparencyHandler->Count(), 6);
        const std::string what = ids[0] + ids[1] + ids[2];

        for (const bool fromBack : {false, true}) {
            // Set again for each side because a sort clears the byte; otherwise the back view
            // would be drawn in the order sorted for the front.
            mPending = 1;
            // GL and the sort must be given the same view: one places the triangles on the screen,
            // the other decides their order.
            KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, View(fromBack));
            EXPECT_TRUE(section.SortTransparentTrianglesIfPending(gml::Matrix4f::Identity(),
                                                                  View(fromBack)));
            EXPECT_EQ(mPending, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            section.RenderSortedTransparencyTriangles(*mSwitcher);
            ExpectScreen(Blend(BackToFront(fromBack)), what + (fromBack ? " back" : " front"));
        }
    }
}

TEST_F(SectionGeometry, WithoutThePendingByteTheListIsNotReordered) {
    CacheQuads({"a", "b", "c"});
    KivGLSectionGeometry section(mRenderer);
    section.ConstructUnsortedTransparentTriangleList(false);
    // Taken before any sort, as the reference for both refusals below.
    const std::vector<int> built = ListOrder();

    // A view whose sort would reorder the list. The engine never set the pointer: read as
    // not pending, nothing sorted or read.
    const bool fromBack = built == BackToFront(false);
    // If the list happens to be built as 2, 1, 0, the back view is chosen, which wants 0, 1, 2;
    // any other list already differs from the front order. Either way a sort that ran by mistake
    // would be noticed.
    ASSERT_NE(built, BackToFront(fromBack));
    mRenderer.fVisibilitySortPending = nullptr;
    EXPECT_FALSE(
        section.SortTransparentTrianglesIfPending(gml::Matrix4f::Identity(), View(fromBack)));
    mRenderer.fVisibilitySortPending = &mPending;
    // The second way of not being pending: the pointer is valid but the byte is 0.
    mPending = 0;
    EXPECT_FALSE(
        section.SortTransparentTrianglesIfPending(gml::Matrix4f::Identity(), View(fromBack)));
    EXPECT_EQ(ListOrder(), built);

    glClear(GL_COLOR_BUFFER_BIT);
    section.RenderSortedTransparencyTriangles(*mSwitcher);
    // The expected colour follows the built order, not a depth order, which shows that drawing
    // takes the list as it stands and does not sort by itself.
    ExpectScreen(Blend(built), "as built");

    // Without vertex-buffer objects the sorted triangles are not drawn at all.
    mRenderer.fUseVertexBufferObjects = false;
    // Needed so that the previous picture cannot pass for a new one: a draw that does nothing must
    // leave the cleared colour.
    glClear(GL_COLOR_BUFFER_BIT);
    section.RenderSortedTransparencyTriangles(*mSwitcher);
    ExpectCleared(kit::PixelAtClip(0.25f, -0.4f));
}

TEST_F(SectionGeometry, OnlyShadedFacesOfASortableFrameTakeTheTransparencyPath) {
    CacheQuads({"a", "b", "c"});
    KivGLSectionGeometry section(mRenderer);
    section.ConstructUnsortedTransparentTriangleList(false);
    auto state = std::make_unique<RenderState>();
    state->faceIDCount = -1;
    state->renderQuality = KivRenderQuality::Interactive;
    mRenderer.fView.fRenderState = state.get();
    mRenderer.fView.fCamera = boost::make_shared<TulCamera>();

    struct Case {
        const char* what;
        KivRenderModeKind kind;
        uint64_t style;
        KivRenderQuality quality;
        int32_t faceIDs;
        bool sorted;
    };
    // The first row is the baseline, and the rows that must not sort each change one condition of
    // it. For the face-ID count, -1 allows sorting whereas 0, an empty list, prevents it.
    const Case cases[] = {
        {"smooth faces", KivRenderModeKind::Faces, KivRenderStyle::Smooth,
         KivRenderQuality::Interactive, -1, true},
        {"flat faces", KivRenderModeKind::Faces, KivRenderStyle::Flat,
         KivRenderQuality::Interactive, -1, true},
        {"quality 0", KivRenderModeKind::Faces, KivRenderStyle::Smooth,
         KivRenderQuality::InteractiveLow, -1, false},
        {"empty face-ID list", KivRenderModeKind::Faces, KivRenderStyle::Smooth,
         KivRenderQuality::Interactive, 0, false},
        {"unlit texture", KivRenderModeKind::Faces, KivRenderStyle::UnlitTexture,
         KivRenderQuality::Interactive, -1, false},
        {"edges", KivRenderModeKind::Edges, KivRenderStyle::Smooth, KivRenderQuality::Interactive,
         -1, false},
    };
    for (const Case& c : cases) {
        for (const bool firstSide : {true, false}) {
            state->renderQuality = c.quality;
            state->faceIDCount = c.faceIDs;
            KivRenderMode mode;
            mode.fKind = c.kind;
            mode.fStyle = c.style;
            // Raised before every pass, so a zero afterwards can only come from this pass having
            // sorted.
            mPending = 1;
            // The pass may change the clip plane's flip, the transparency mode and the polygon
            // offset while it draws. The checks below require them to be back in place, so that
            // one pass does not affect the next.
            const bool flippedBefore = mRenderer.fCrossSectionInputs.fClipPlane.fFlipped;
            section.DrawSectionGeometry(firstSide, mode);
            EXPECT_EQ(mPending == 0, c.sorted) << c.what;
            EXPECT_EQ(mRenderer.CurrentTransparencyHandlingMode(), 0) << c.what;
            EXPECT_EQ(mRenderer.fCrossSectionInputs.fClipPlane.fFlipped, flippedBefore) << c.what;
            EXPECT_EQ(mRenderer.fRenderMode.fStyle, c.style) << c.what;
            EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL)) << c.what;
        }
    }

    // A ray-traced section skips its faces passes but not the depth-only one.
    mRenderer.fBlendOverRaytrace = true;
    KivRenderMode faces;
    faces.fKind = KivRenderModeKind::Faces;
    faces.fStyle = KivRenderStyle::Smooth;
    mPending = 1;
    // The last table row left the quality at Interactive and the face-ID count at -1, so this
    // smooth faces pass would sort as in the first row; only fBlendOverRaytrace holds it back.
    section.DrawSectionGeometry(true, faces);
    EXPECT_EQ(mPending, 1);
    // The last table row bound an edges mode, so finding Faces here would mean that the skipped
    // pass had bound its mode after all.
    EXPECT_NE(mRenderer.fRenderMode.fKind, KivRenderModeKind::Faces) << "nothing was bound";
    mRenderer.fBlendOverRaytrace = false;
    // The state is local to this test while the renderer belongs to the fixture and lives longer,
    // so the plain pointer is cleared before the state goes.
    mRenderer.fView.fRenderState = nullptr;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The same three quads as host squares with transparent materials, drawn by a faces pass of
// the scene renderer: the opaque walk holds them back and the sorted list draws them from back
// to front, whatever the order in which the host lists them. Lit straight on without a
// highlight, a material shader emits its diffuse colour and opacity, and the store-transparency
// blend gives the closed form of back-to-front compositing.
class TransparentSceneSection : public CacherTest {};

TEST_F(TransparentSceneSection, FacesPassBlendsHostQuadsBackToFrontInAnyListOrder) {
    // Three rotations, so each quad is listed once in first, middle and last place.
    const std::array<std::array<int, 3>, 3> orders = {{{0, 1, 2}, {2, 0, 1}, {1, 2, 0}}};
    for (const auto& order : orders) {
        rendertest::RendererScene scene;
        for (const int q : order) {
            KivMaterial* material = scene.host.AddMaterial();
            material->diffuse = {kQuads[q].colour[0], kQuads[q].colour[1], kQuads[q].colour[2]};
            material->specular = {0.0f, 0.0f, 0.0f};
            // The material stores transparency, the opposite of alpha: quad 2 with opacity 0.6
            // gets 0.4.
            material->transparency = 1.0f - kQuads[q].colour[3];
        }
        for (int m = 0; m < 3; ++m)
            scene.AddSquare(1.5f, kQuads[order[m]].z, m);
        scene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
        RenderState& state = scene.host.record->state;
        // Interactive quality and a face-ID count of -1 are the settings under which a faces pass
        // sorts, as in the table of the test above.
        state.renderQuality = KivRenderQuality::Interactive;
        state.faceIDCount = -1;
        scene.Prepare();
        KivGLRenderer& renderer = scene.renderer;
        renderer.fUseVertexBufferObjects = true;
        uint8_t pending = 1;
        renderer.fVisibilitySortPending = &pending;
        KivGLSectionGeometry section(renderer);
        section.ConstructUnsortedTransparentTriangleList(false);
        ASSERT_NE(renderer.fTransparency.fTransparencyHandler, nullptr);
        ASSERT_EQ(renderer.fTransparency.fTransparencyHandler->Count(), 6);

        rendertest::OffscreenTarget target;
        renderer.SetGLMatrices();
        // The pass does the sort and the drawing itself, unlike the fixture tests that call the
        // two steps separately. The byte falling to 0 shows that the squares went through the
        // sorted list.
        section.DrawSectionGeometry(true, rendertest::SolidFacesMode());
        EXPECT_EQ(pending, 0);
        // The camera looks down -z: the largest z is nearest, drawn last.
        std::array<double, 3> expected = {0, 0, 0};
        // Gives about 62, 82 and 156 of 255 for red, green and blue, the same as the back view of
        // the fixture quads, since there too the smallest z is farthest.
        for (const int q : {0, 1, 2}) {
            const double a = kQuads[q].colour.w();
            for (int k = 0; k < 3; ++k)
                expected[k] = a * kQuads[q].colour[k] + (1.0 - a) * expected[k];
        }
        const auto pixel = target.At(32, 32);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pixel[k], expected[k] * 255.0, 4.0)
                << "order " << order[0] << order[1] << order[2] << ", channel " << k;
        // Drops the list while the target and the scene of this round still exist; both are
        // destroyed at the end of the loop body.
        renderer.fTransparency.fTransparencyHandler.reset();
    }
    ExpectNoGLError();
}
