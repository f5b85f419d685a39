// The geometry cacher's change detection against the hashes it was given, its nodes' life
// (dead meshes leave, replaced meshes and geometries rebind), and whole frames through the
// scene renderer: an unchanged frame uploads nothing, changed, moved and posed meshes show
// in the next frame.

#include "engine/rendercore/source/geometry/TulGeometryCacher.h"

#include <gtest/gtest.h>

#include "engine/rendercore/source/renderer/TulSceneRenderer.h"
#include "tests/engine/rendercore/source/geometry/MeshDrawingKit.h"

namespace {

struct Outputs {
    bool transformationChanged = false, changed = false, hasBones = false, hasMorphs = false;
    int maxBones = 0;
};

Outputs Cache(TulGeometryCacher& cacher,
              const boost::shared_ptr<TulITransformedMeshDataSource>& mesh, Outputs out = {}) {
    cacher.CacheGeometryNode(mesh, out.transformationChanged, out.changed, out.hasBones,
                             out.hasMorphs, out.maxBones);
    return out;
}

boost::shared_ptr<kit::Geometry> Square(const std::string& id, float x0, float x1) {
    auto g = kit::MakeGeometry(id);
    kit::AddGrid(*g, x0, -0.5f, x1, 0.5f, 2, 2);
    return g;
}

TEST(GeometryCacher, UnchangedMeshReportsNothingAndKeepsItsNodeAndBuffer) {
    TulGeometryCacher cacher;
    EXPECT_EQ(cacher.FindCachedGeometryNode("a"), nullptr);
    auto g = Square("a", 0, 1);
    auto mesh = fake::MakeMesh(g, nullptr, nullptr, boost::make_shared<fake::Transform>());
    const Outputs first = Cache(cacher, mesh);
    EXPECT_TRUE(first.changed);
    const auto buffer = cacher.GetCachedVertexBufferByUniqueID("a");
    ASSERT_NE(buffer, nullptr);
    buffer->fStreamsDirty = false;
    const Outputs second = Cache(cacher, mesh);
    EXPECT_FALSE(second.changed || second.transformationChanged || second.hasBones ||
                 second.hasMorphs);
    EXPECT_EQ(cacher.CachedNodeCount(), 1u);
    EXPECT_EQ(cacher.GetCachedVertexBufferByUniqueID("a"), buffer);
    EXPECT_FALSE(buffer->fStreamsDirty);

    g->SetHashText("a-2");
    EXPECT_TRUE(Cache(cacher, mesh).changed);
    EXPECT_TRUE(buffer->fStreamsDirty);
}

TEST(GeometryCacher, BoneCountsAccumulateAsTheLargest) {
    TulGeometryCacher cacher;
    auto bonesOf = [](int count) {
        auto bones = boost::make_shared<fake::Bones>();
        for (int b = 0; b < count; ++b)
            bones->AddBone(gml::Matrix4f::Identity());
        return bones;
    };
    Outputs out;
    out = Cache(cacher, fake::MakeMesh(Square("none", 0, 1), bonesOf(0)), out);
    EXPECT_FALSE(out.hasBones);
    EXPECT_EQ(out.maxBones, 0);
    auto thirty = fake::MakeMesh(Square("thirty", 0, 1), bonesOf(30));
    auto twelve = fake::MakeMesh(Square("twelve", 0, 1), bonesOf(12));
    out = Cache(cacher, thirty, out);
    out = Cache(cacher, twelve, out);
    EXPECT_TRUE(out.hasBones);
    EXPECT_EQ(out.maxBones, 30);
}

TEST(GeometryCacher, DeadMeshesLeaveAndReplacedOnesRebind) {
    TulGeometryCacher cacher;
    auto kept = fake::MakeMesh(Square("kept", 0, 1));
    auto gone = fake::MakeMesh(Square("gone", 0, 1));
    Cache(cacher, kept);
    Cache(cacher, gone);
    const auto oldBuffer = cacher.GetCachedVertexBufferByUniqueID("kept");
    gone.reset();
    cacher.EnumerateCachedGeometryNodes();
    EXPECT_EQ(cacher.CachedNodeCount(), 1u);
    ASSERT_EQ(cacher.GetEnumeratedCachedNodeList().size(), 1u);
    EXPECT_EQ(cacher.FindCachedGeometryNode("gone"), nullptr);

    // A new geometry object under the same id gets a new buffer bound to it.
    auto regrown = Square("kept", 0, 1);
    kept->mGeometry = regrown;
    Cache(cacher, kept);
    const auto newBuffer = cacher.GetCachedVertexBufferByUniqueID("kept");
    ASSERT_NE(newBuffer, oldBuffer);
    EXPECT_EQ(newBuffer->DataSource(), regrown);

    // A new mesh object under the same id: the node follows it.
    auto replacement = fake::MakeMesh(regrown);
    EXPECT_TRUE(Cache(cacher, replacement).changed);
    EXPECT_EQ(cacher.FindCachedGeometryNode("kept")->fMesh.lock(), replacement);
    EXPECT_NE(cacher.GetCachedVertexBufferByUniqueID("kept"), newBuffer);

    auto ground = fake::MakeMesh(Square("ground", 0, 1));
    cacher.SetGroundPlane(ground);
    EXPECT_EQ(cacher.GetGroundPlane(), ground);
    ground.reset();
    EXPECT_EQ(cacher.GetGroundPlane(), nullptr);

    cacher.DestroyGeometryVertexBufferCaches();
    EXPECT_TRUE(cacher.GetEnumeratedCachedNodeList().empty());
    EXPECT_EQ(cacher.GetCachedVertexBufferByUniqueID("kept"), nullptr);
}

// One synchronisation and one main-pass frame of a list of meshes.
class CachedFrames : public GLDrawing {
  protected:
    void Frame() {
        Outputs out;
        for (const auto& mesh : mMeshes)
            out = Cache(*mCacher, mesh, out);
        mCacher->EnumerateCachedGeometryNodes();
        glClear(GL_COLOR_BUFFER_BIT);
        TulSceneRenderer renderer(mCacher, mSwitcher);
        renderer.WalkDisplayListTreeStreamGeometry(false, 1, nullptr);
    }
    uint64_t FrameBytes() {
        const uint64_t before = KivTotalBytesPushedToGeometryGPUMemory();
        Frame();
        return KivTotalBytesPushedToGeometryGPUMemory() - before;
    }

    boost::shared_ptr<TulGeometryCacher> mCacher = boost::make_shared<TulGeometryCacher>();
    boost::shared_ptr<kit::Switcher> mSwitcher = boost::make_shared<kit::Switcher>();
    std::vector<boost::shared_ptr<TulITransformedMeshDataSource>> mMeshes;
};

TEST_F(CachedFrames, UnchangedFrameUploadsNothingAndChangesShowInTheNextFrame) {
    // A quad of its own whose two triangles are hidden, beside a visible square. Hiding
    // works through the corners' tags, so only faces whose every corner is hidden vanish.
    auto g = kit::MakeGeometry("still");
    kit::AddGrid(*g, -0.9f, -0.9f, -0.7f, -0.7f, 1, 1);
    kit::AddGrid(*g, -0.9f, -0.5f, -0.5f, 0.5f, 2, 2);
    g->hiddenTriangles = {0, 1};
    auto transform = boost::make_shared<fake::Transform>();
    transform->FromString("placed-1");
    mMeshes = {fake::MakeMesh(g, nullptr, nullptr, transform)};
    EXPECT_GT(FrameBytes(), 0u);
    EXPECT_TRUE(kit::Lit(kit::PixelAtClip(-0.6f, 0.3f)));
    EXPECT_FALSE(kit::Lit(kit::PixelAtClip(-0.8f, -0.8f))) << "hidden faces";
    EXPECT_EQ(FrameBytes(), 0u) << "an unchanged frame";
    EXPECT_EQ(FrameBytes(), 0u);
    EXPECT_TRUE(kit::Lit(kit::PixelAtClip(-0.6f, 0.3f)));

    // New vertices: the square shows at its new place at once, its hidden face still hidden.
    g->positions.clear();
    g->normals.clear();
    g->indices.clear();
    kit::AddGrid(*g, 0.5f, -0.9f, 0.7f, -0.7f, 1, 1);
    kit::AddGrid(*g, 0.5f, -0.5f, 0.9f, 0.5f, 2, 2);
    g->SetHashText("still-2");
    EXPECT_GT(FrameBytes(), 0u);
    EXPECT_FALSE(kit::Lit(kit::PixelAtClip(-0.6f, 0.3f)));
    EXPECT_TRUE(kit::Lit(kit::PixelAtClip(0.8f, 0.3f)));
    EXPECT_FALSE(kit::Lit(kit::PixelAtClip(0.6f, -0.8f))) << "hidden faces after the change";

    // Moved: the mesh matrix places it; a changed transformation re-uploads its streams.
    transform->matrix = fake::Translation(-1.0f, 0.0f, 0.0f);
    transform->FromString("placed-2");
    FrameBytes();
    EXPECT_TRUE(kit::Lit(kit::PixelAtClip(-0.2f, 0.3f)));
    EXPECT_FALSE(kit::Lit(kit::PixelAtClip(0.8f, 0.3f)));
    EXPECT_EQ(FrameBytes(), 0u);
    ExpectNoGLError();
}

TEST_F(CachedFrames, PosedMeshShowsItsPoseInTheNextFrame) {
    auto g = Square("posed", -0.9f, -0.5f);
    auto bones = boost::make_shared<fake::Bones>();
    bones->AddBone(gml::Matrix4f::Identity());
    for (int v = 0; v < g->GetVertexCount(); ++v)
        bones->AddInfluence(0, v, 1.0f);
    bones->SetHashText("pose-1");
    mMeshes = {fake::MakeMesh(g, bones)};
    Frame();
    EXPECT_TRUE(kit::Lit(kit::PixelAtClip(-0.7f, 0.0f)));
    bones->matrices[0] = fake::Translation(1.2f, 0.0f, 0.0f);
    bones->SetHashText("pose-2");
    EXPECT_GT(FrameBytes(), 0u);
    EXPECT_FALSE(kit::Lit(kit::PixelAtClip(-0.7f, 0.0f)));
    EXPECT_TRUE(kit::Lit(kit::PixelAtClip(0.5f, 0.0f)));
    EXPECT_EQ(FrameBytes(), 0u);

    // The same pose on the GPU: bone matrices reach the shader, streams stay put.
    mCacher->EnableGPUVertexSkinning(true);
    Frame();
    const auto buffer = mCacher->GetCachedVertexBufferByUniqueID("posed");
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->GPUSkinning());
    ASSERT_NE(buffer->GetVertexBufferSkinningTransformer(), nullptr);
    EXPECT_NE(buffer->Stream(TulVertexBuffer::kBoneIndexStream).mData, nullptr);
    EXPECT_EQ(gCurrentGPUMatrixBoneStream.boneCount, 0) << "cleared after drawing";
    ExpectNoGLError();
}

}  // namespace
