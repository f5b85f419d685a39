// The scene renderer's three walks select meshes by their visibility masks, pass over an
// expired mesh without ending the walk and leave the modelview as they found it; the
// tri-mesh renderer's face-id pass writes first + t into every triangle's pixels and a
// hidden mesh's box in its first id.

#include "engine/rendercore/source/renderer/TulSceneRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/rendercore/source/renderer/TulTriMeshRenderer.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "tests/engine/rendercore/source/geometry/MeshDrawingKit.h"

namespace {

// A mesh with both bits is drawn by all four walks unless it is also a ground plane, as meshes 0
// and 4 of the first test show.
constexpr unsigned kVisible = TulNodeVisibility::CastsShadows | TulNodeVisibility::ReceivesShadows;

class SceneWalks : public GLDrawing {
  protected:
    // A square in column k of the viewport with the mask.
    boost::shared_ptr<TulITransformedMeshDataSource> AddMesh(int k, unsigned mask,
                                                             bool ground = false) {
        // Column k spans x0 = -0.95 + 0.3k to x0 + 0.2, which leaves a gap of 0.1 before the next
        // column. Column 0 covers -0.95 to -0.75 and column 5 covers 0.55 to 0.75, so six meshes
        // fit side by side without touching and each can be judged by one pixel.
        auto g = kit::MakeGeometry("mesh" + std::to_string(k));
        const float x0 = -0.95f + 0.3f * k;
        kit::AddGrid(*g, x0, -0.5f, x0 + 0.2f, 0.5f, 1, 1);
        g->mask = mask;
        g->groundPlane = ground;
        auto mesh = fake::MakeMesh(g);
        bool a = false, b = false, c = false, d = false;
        int e = 0;
        mCacher->CacheGeometryNode(mesh, a, b, c, d, e);
        // Keeps the mesh alive after the call, since callers drop the returned pointer and a mesh
        // without an owner counts as expired in the walks.
        mMeshes.push_back(mesh);
        return mesh;
    }
    std::vector<bool> Drawn() const {
        std::vector<bool> drawn;
        // Samples the centre of each column, x0 + 0.1, so entry k answers for the k-th AddMesh
        // call. This only holds while the tests number their columns from 0 without gaps.
        for (std::size_t k = 0; k < mMeshes.size(); ++k)
            drawn.push_back(kit::Lit(kit::PixelAtClip(-0.85f + 0.3f * k, 0.0f)));
        return drawn;
    }

    boost::shared_ptr<TulGeometryCacher> mCacher = boost::make_shared<TulGeometryCacher>();
    boost::shared_ptr<kit::Switcher> mSwitcher = boost::make_shared<kit::Switcher>();
    // The owning references. Resetting an entry is how a test makes that mesh expire while the
    // cacher still lists it.
    std::vector<boost::shared_ptr<TulITransformedMeshDataSource>> mMeshes;
};

TEST_F(SceneWalks, EachWalkSelectsMeshesByTheirMasks) {
    AddMesh(0, kVisible);
    AddMesh(1, TulNodeVisibility::Hidden);
    // Mesh 1 is on the list but no walk may draw it. Mesh 2 carries the hidden bit as well, yet
    // its caster bits bring it into the shadow buffer walk and into no other.
    AddMesh(2, TulNodeVisibility::Hidden | TulNodeVisibility::CastsShadows |
                   TulNodeVisibility::HiddenShadowCaster);
    AddMesh(3, TulNodeVisibility::HiddenShadowCatcher);
    // The ground plane has the same mask as mesh 0, so any difference between the two in the table
    // below comes from the groundPlane flag alone.
    AddMesh(4, kVisible, true);
    AddMesh(5, TulNodeVisibility::ReceivesShadows);
    mCacher->EnumerateCachedGeometryNodes();
    TulSceneRenderer renderer(mCacher, mSwitcher);
    // A matrix other than the identity, so a walk that ended by loading the identity would be
    // noticed. It moves only z, which leaves the sampled x and y positions valid.
    const gml::Matrix4f placed = fake::Translation(0.0f, 0.0f, 0.25f);
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, placed);

    const struct {
        const char* walk;
        std::function<void()> run;
        std::vector<bool> drawn;
    } cases[] = {
        {"main",
         [&] { renderer.WalkDisplayListTreeStreamGeometry(false, 1, nullptr); },
         {true, false, false, true, true, true}},
        {"main without shadow catchers",
         [&] { renderer.WalkDisplayListTreeStreamGeometry(true, 1, nullptr); },
         {true, false, false, false, false, true}},
        {"plain",
         [&] { renderer.WalkDisplayListTreeSimpleRender(); },
         {true, false, false, true, false, true}},
        {"shadow buffer",
         [&] { renderer.StreamTrianglesForShadowBufferRendering(); },
         {true, false, true, false, false, false}},
    };
    for (const auto& c : cases) {
        // The walks draw into the same framebuffer; without the clear, a mesh drawn by the
        // previous case would still be lit.
        glClear(GL_COLOR_BUFFER_BIT);
        c.run();
        EXPECT_EQ(Drawn(), c.drawn) << c.walk;
        gml::Matrix4f after;
        KivGetCurrentGLMatrix(after, kKivModelviewMatrixMode);
        // Compares bit for bit, so a walk has to put the saved matrix back; undoing its own
        // transform with an inverse could leave rounding errors.
        EXPECT_EQ(std::memcmp(after.data(), placed.data(), sizeof(after)), 0) << c.walk;
    }
    renderer.RenderInvisibleShadowCatchingObjects();
    ExpectNoGLError();
}

TEST_F(SceneWalks, ExpiredMeshIsPassedOverAndTheWalkGoesOn) {
    for (int k = 0; k < 4; ++k)
        AddMesh(k, kVisible);
    mCacher->EnumerateCachedGeometryNodes();
    // The list is a snapshot: the expired meshes are still on it.
    mMeshes[0].reset();
    // Meshes 0 and 2 expire, one at the head of the list's columns and one between living
    // neighbours, so 1 and 3 are drawn only if the walk carries on after each gap.
    mMeshes[2].reset();
    TulSceneRenderer renderer(mCacher, mSwitcher);
    renderer.WalkDisplayListTreeStreamGeometry(false, 1, nullptr);
    const std::vector<bool> drawn = {
        kit::Lit(kit::PixelAtClip(-0.85f, 0.0f)), kit::Lit(kit::PixelAtClip(-0.55f, 0.0f)),
        kit::Lit(kit::PixelAtClip(-0.25f, 0.0f)), kit::Lit(kit::PixelAtClip(0.05f, 0.0f))};
    EXPECT_EQ(drawn, (std::vector<bool>{false, true, false, true}));
    // The switcher saw just the two living meshes, so an expired one is dropped before any shader
    // is asked for.
    EXPECT_EQ(mSwitcher->meshes.size(), 2u);
}

TEST_F(SceneWalks, FaceIDPixelsDecodeToFirstPlusTriangle) {
    auto g = kit::MakeGeometry("picked");
    kit::AddGrid(*g, -0.9f, -0.9f, 0.9f, 0.9f, 4, 4);  // 32 triangles
    // Triangle 15 gets 0x01FFFF and triangle 16 gets 0x020000, so the carry runs through both
    // lower bytes into red.
    g->firstFaceID = 0x01FFF0;                         // the ids cross a byte boundary
    g->hiddenTriangles = {5};
    g->filteredOut = {9};
    auto mesh = fake::MakeMesh(g);
    bool a = false, b = false, c = false, d = false;
    int e = 0;
    mCacher->CacheGeometryNode(mesh, a, b, c, d, e);
    mSwitcher->vertexColours = true;

    TulTriMeshRenderer renderer(mesh, mCacher, mSwitcher);
    renderer.fRenderMode = kTulRenderModeFaceIDs;
    renderer.RenderMesh();
    for (int t = 0; t < 32; ++t) {
        // Undoes the grid's numbering, two triangles to a quad and four quads to a row. For t = 13
        // the quad is 6, so i = 2 and j = 1, and the odd half gives the point (0.135, -0.135).
        const int quad = t / 2, i = quad % 4, j = quad / 4;
        // Inside the lower-right (even t) or upper-left (odd t) half of the quad.
        const float fx = t % 2 == 0 ? 0.7f : 0.3f, fy = t % 2 == 0 ? 0.3f : 0.7f;
        const auto pixel = kit::PixelAtClip(-0.9f + 0.45f * (i + fx), -0.9f + 0.45f * (j + fy));
        // Red holds the highest byte of the id and blue the lowest.
        const int id = pixel[0] << 16 | pixel[1] << 8 | pixel[2];
        if (t == 5 || t == 9)
            EXPECT_EQ(id, 0) << "triangle " << t << " is not pickable";
        else
            EXPECT_EQ(id, g->firstFaceID + t) << "triangle " << t;
    }

    // As boxes: only a hidden mesh draws its box, in its first id.
    renderer.fFaceIDsAsBoxes = true;
    // The ids of the previous pass would otherwise still cover the centre and hide whether the
    // visible mesh drew anything.
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.RenderMesh();
    EXPECT_FALSE(kit::Lit(kit::PixelAtClip(0.0f, 0.0f)));
    // Both values change on the geometry behind the mesh without caching it again; the next
    // RenderMesh has to pick them up.
    g->mask = TulNodeVisibility::Hidden;
    g->firstFaceID = 65536;
    renderer.RenderMesh();
    const auto box = kit::PixelAtClip(0.0f, 0.0f);
    // 65536 is 0x010000, which splits into the bytes 1, 0, 0, and the box is written opaque.
    EXPECT_EQ((std::array<int, 4>{box[0], box[1], box[2], box[3]}),
              (std::array<int, 4>{1, 0, 0, 255}));
    ExpectNoGLError();
}

}  // namespace
