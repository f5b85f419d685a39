// A mesh without triangles is drawn as a point cloud; while a 3D scan is in progress its
// points show their scanned colours through the scan preview shader.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

#include "engine/gl/renderer/KivGLRenderer.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivMesh.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"
#include "ui/source/widgets/Kiv3DScanProgress.h"

namespace {

using rendertest::OffscreenTarget;
using rendertest::RendererScene;

class RendererPointCloud : public CacherTest {};

// The points of a square's corners, each coloured (0.2, 0.9, 0.4), with a constant mode
// colour that differs from it.
struct ColouredCloud {
    ColouredCloud() {
        scene.host.AddMaterial();
        mesh = scene.AddSquare(0.5f, 0.0f, 0);
        mesh->colorCount = mesh->vertexCount;
        mesh->colors =
            static_cast<float(*)[3]>(KIV_ALLOC(sizeof(float[3]) * mesh->vertexCount, true));
        for (int v = 0; v < mesh->vertexCount; ++v) {
            mesh->colors[v][0] = 0.2f;
            mesh->colors[v][1] = 0.9f;
            mesh->colors[v][2] = 0.4f;
        }
        scene.Prepare();
        // The cached buffer keeps its points; the mesh now has no faces to draw. Its counts
        // come back before the mesh is freed.
        triangles = std::exchange(mesh->triangleCount, 0);
        faces = std::exchange(mesh->faceCount, 0);
    }
    ~ColouredCloud() {
        mesh->triangleCount = triangles;
        mesh->faceCount = faces;
    }
    // The cloud's vertex buffer drawn under the scene's camera, as the vertices pass draws
    // a cloud in its own colours.
    void Draw() {
        scene.renderer.BindRenderMode(rendertest::SolidFacesMode());
        scene.renderer.SetGLMatrices();
        KivDisplayListNode* node = nullptr;
        for (KivDisplayListNode* n = scene.host.host.List().root->firstChild; n != nullptr;
             n = n->nextSibling)
            if (n->mesh == mesh) node = n;
        ASSERT_NE(node, nullptr);
        scene.renderer.IterateMeshVertexBufferOLD(mesh, 0, node);
    }
    RendererScene scene;
    KivMesh* mesh = nullptr;
    int32_t triangles = 0, faces = 0;
};

// The colour at the square's corner (-0.5, -0.5): pixel 24 of 64 on both axes, where a point
// of one pixel lands.
std::array<uint8_t, 4> CornerPoint(const OffscreenTarget& target) {
    return target.At(24, 24);
}

}  // namespace

TEST_F(RendererPointCloud, ScanInProgressDrawsThePointsInTheirScannedColours) {
    ColouredCloud cloud;
    OffscreenTarget target;

    ASSERT_EQ(GlobalScanProgressData(), nullptr);
    cloud.Draw();
    const std::array<uint8_t, 4> plain = CornerPoint(target);

    target.Clear();
    KivThreadSafe3DScanProgress progress;
    Kiv3DScanProgress snapshot;
    KivTakeScanProgressSnapshot(&progress, snapshot);
    cloud.Draw();
    const std::array<uint8_t, 4> scanned = CornerPoint(target);
    KivWithdrawScanProgressSnapshot(&snapshot);

    rendertest::KeepPNG("point_cloud_scanned.png", target.Pixels(), target.Size());
    EXPECT_NEAR(scanned[0], 51, 2);
    EXPECT_NEAR(scanned[1], 230, 2);
    EXPECT_NEAR(scanned[2], 102, 2);
    EXPECT_NE(plain, scanned) << "without a scan the points are not drawn in their own colours";
    ExpectNoGLError();
}
