// Sorted transparency against the analytic back-to-front blend: full-screen layers of two
// meshes at shuffled depths, drawn smooth and flat, give C = a·c + (1 − a)·C applied from
// the farthest layer to the nearest, with the modelview as it was, also when a third mesh
// expired after the list was built. The sort's own rules (stability, degenerate ranges,
// masks, material ids) are checked on the list it leaves.

#include "engine/rendercore/source/renderer/TulSortedTransparencyHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <string>

#include "engine/rendercore/source/renderer/TulTriMeshRenderer.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "tests/engine/rendercore/source/geometry/MeshDrawingKit.h"

namespace {

struct Layer {
    int mesh;
    int material;
    float z;  // in the mesh's own space
    gml::Vector4f colour;
};

class Transparency : public GLDrawing {
  protected:
    // Full-screen layers, two triangles each, every triangle transparent; layers of one mesh
    // in material order, as mesh preparation sorts them.
    boost::shared_ptr<TulITransformedMeshDataSource> AddMesh(const std::string& id,
                                                             const std::vector<Layer>& layers,
                                                             const gml::Matrix4f& matrix) {
        auto g = kit::MakeGeometry(id);
        for (const Layer& layer : layers) {
            const int first =
                kit::AddGrid(*g, -1.0f, -1.0f, 1.0f, 1.0f, 1, 1, layer.z, layer.material);
            g->transparent.insert({first, first + 1});
            mSwitcher->colours[layer.material] = layer.colour;
        }
        auto mesh =
            fake::MakeMesh(g, nullptr, nullptr, boost::make_shared<fake::Transform>(matrix));
        bool a = false, b = false, c = false, d = false;
        int e = 0;
        mCacher->CacheGeometryNode(mesh, a, b, c, d, e);
        return mesh;
    }
    void CacheBuffers(const std::vector<boost::shared_ptr<TulITransformedMeshDataSource>>& meshes) {
        mCacher->EnumerateCachedGeometryNodes();
        for (const auto& mesh : meshes) {
            TulTriMeshRenderer renderer(mesh, mCacher, mSwitcher);
            ASSERT_NE(renderer.CacheVertexBufferIfNeeded(), nullptr);
        }
    }

    boost::shared_ptr<TulGeometryCacher> mCacher = boost::make_shared<TulGeometryCacher>();
    boost::shared_ptr<kit::Switcher> mSwitcher = boost::make_shared<kit::Switcher>();
};

TEST_F(Transparency, ShuffledLayersOfTwoMeshesBlendBackToFrontSmoothAndFlat) {
    const gml::Matrix4f meshB = fake::Translation(0.0f, 0.0f, 0.03f);
    const gml::Matrix4f view = fake::Translation(0.0f, 0.0f, -0.1f);
    std::mt19937 random(1226u);
    std::uniform_real_distribution<float> channel(0.1f, 0.9f);
    std::vector<float> depths(12);
    for (int i = 0; i < 12; ++i)
        depths[static_cast<std::size_t>(i)] = -0.6f + 0.1f * i;
    std::shuffle(depths.begin(), depths.end(), random);
    std::vector<Layer> layers[3];
    for (int i = 0; i < 12; ++i) {
        const int mesh = i % 3;
        layers[mesh].push_back(Layer{
            mesh, i, depths[static_cast<std::size_t>(i)],
            gml::Vector4f(channel(random), channel(random), channel(random), channel(random))});
    }
    auto a = AddMesh("a", layers[0], gml::Matrix4f::Identity());
    auto b = AddMesh("b", layers[1], meshB);
    auto c = AddMesh("c", layers[2], gml::Matrix4f::Identity());
    CacheBuffers({a, b, c});

    // The expected colour: meshes a and b only, from the largest window depth down.
    std::vector<Layer> drawn;
    for (int mesh = 0; mesh < 2; ++mesh)
        for (Layer layer : layers[mesh]) {
            if (mesh == 1) layer.z += 0.03f;
            drawn.push_back(layer);
        }
    std::sort(drawn.begin(), drawn.end(), [](const Layer& p, const Layer& q) { return p.z > q.z; });
    double expected[3] = {0, 0, 0};
    for (const Layer& layer : drawn)
        for (int k = 0; k < 3; ++k)
            expected[k] = layer.colour.w() * layer.colour[static_cast<std::size_t>(k)] +
                          (1.0 - layer.colour.w()) * expected[k];

    for (const bool flat : {false, true}) {
        TulSortedTransparencyHandler handler(mCacher->GetEnumeratedCachedNodeList());
        handler.fKeepMeshTriangleIndices = true;
        handler.Allocate(handler.CountTransparentTrianglesInCachedScene());
        handler.ConstructTransparentTriangleListFromCachedScene();
        ASSERT_EQ(handler.Count(), flat ? 16 : 24) << "an expired mesh adds nothing";
        handler.UpdateStreamBreakerArray();
        if (!flat) c.reset();  // expires after the list was built

        KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, view);
        handler.SetBucketCount(TulSortedTransparencyHandler::kFrameBuckets);
        handler.VisibilitySortTrianglesBucketSort(gml::Matrix4f::Identity(), view);
        handler.UpdateStreamBreakerArray();
        // Layers alternate between the meshes, so streams change mesh almost every layer.
        EXPECT_GE(handler.BreakerCount(), 8);

        mSwitcher->flat = flat;
        glClear(GL_COLOR_BUFFER_BIT);
        handler.RenderSortedTransparencyTrianglesVertexBuffers(mSwitcher.get());
        const auto pixel = kit::PixelAtClip(0.3f, -0.2f);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pixel[static_cast<std::size_t>(k)], expected[k] * 255.0, 5.0)
                << "channel " << k << ", flat " << flat;
        gml::Matrix4f after;
        KivGetCurrentGLMatrix(after, kKivModelviewMatrixMode);
        EXPECT_EQ(std::memcmp(after.data(), view.data(), sizeof(after)), 0) << "flat " << flat;
        GLboolean blending = GL_TRUE;
        glGetBooleanv(GL_BLEND, &blending);
        EXPECT_EQ(blending, GL_FALSE) << "blending restored";
    }
    ExpectNoGLError();
}

// A node list over meshes of one triangle each, cached without GL.
struct SortKit {
    std::vector<boost::shared_ptr<TulITransformedMeshDataSource>> meshes;
    TulGeometryCacher cacher;

    void Add(float z, int material, unsigned mask = 6) {
        auto g = kit::MakeGeometry("t" + std::to_string(meshes.size()));
        g->positions = {0, 0, z, 1, 0, z, 0, 1, z};
        g->indices = {0, 1, 2};
        g->materials = {material};
        g->transparent = {0};
        g->mask = mask;
        meshes.push_back(fake::MakeMesh(g));
        bool a = false, b = false, c = false, d = false;
        int e = 0;
        cacher.CacheGeometryNode(meshes.back(), a, b, c, d, e);
    }
    // Material ids of the list after sorting with the bucket count, in list order.
    std::vector<int> SortedMaterials(int buckets) {
        cacher.EnumerateCachedGeometryNodes();
        TulSortedTransparencyHandler handler(cacher.GetEnumeratedCachedNodeList());
        handler.Allocate(handler.CountTransparentTrianglesInCachedScene());
        handler.ConstructTransparentTriangleListFromCachedScene();
        handler.SetBucketCount(buckets);
        handler.VisibilitySortTrianglesBucketSort(gml::Matrix4f::Identity(),
                                                  gml::Matrix4f::Identity());
        std::vector<int> order;
        for (int i = 0; i < handler.Count(); ++i)
            order.push_back(handler.Entries()[i].materialID);
        return order;
    }
};

TEST(TransparencySort, FarToNearStableAndOnlyWithARange) {
    {
        SortKit scene;
        const float z[] = {0.5f, -0.5f, 0.9f, 0.5f, -0.9f};
        for (int i = 0; i < 5; ++i)
            scene.Add(z[i], i + 1);
        std::vector<int> order = scene.SortedMaterials(256);
        // Equal depths keep the cacher's order, which is the map's.
        ASSERT_EQ(order.size(), 5u);
        EXPECT_EQ(order[0], 3);
        EXPECT_EQ(order[4], 5);
        EXPECT_EQ((std::set<int>{order[1], order[2]}), (std::set<int>{1, 4}));
        EXPECT_EQ(order[3], 2);
    }
    {
        SortKit scene;
        for (int i = 0; i < 4; ++i)
            scene.Add(0.25f, 7);
        scene.Add(0.5f, 40000);
        scene.Add(0.5f, -2);
        scene.Add(0.1f, 3, TulNodeVisibility::Hidden);
        scene.Add(0.1f, 3, TulNodeVisibility::HiddenShadowCatcher);
        const std::vector<int> unsorted = scene.SortedMaterials(1);
        EXPECT_EQ(unsorted.size(), 6u) << "masks 1 and 8 contribute nothing";
        EXPECT_EQ(std::count(unsorted.begin(), unsorted.end(), 0), 2) << "40000 and -2 stored as 0";
        EXPECT_EQ(unsorted, scene.SortedMaterials(0)) << "no buckets, no sort";
    }
    {
        SortKit scene;
        scene.Add(0.3f, 1);
        scene.Add(0.3f, 2);
        scene.Add(0.3f, 3);
        const std::vector<int> first = scene.SortedMaterials(1);
        EXPECT_EQ(scene.SortedMaterials(256), first) << "one depth keeps the list's order";
    }
}

}  // namespace
