// The scene renderer drawing cached scenes on the offscreen context: lit pixels against the
// Lambert closed form, the GL state that each render mode leaves, and the face-ID frame
// against a brute-force ray cast.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/gl/renderer/KivGLRenderer.h"
#include "opengl_core/KivGLStateSaving.h"
#include "scene/source/KivMaterial.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"

namespace {

using rendertest::OffscreenTarget;
using rendertest::RendererScene;

class RendererDrawing : public CacherTest {};

int Channel(const std::array<uint8_t, 4>& rgba, int c) {
    return static_cast<int>(rgba[c]);
}

TEST_F(RendererDrawing, MatteQuadUnderAUnitLightAtSixtyDegreesReadsTheLambertValue) {
    RendererScene scene;
    KivMaterial* matte = scene.host.AddMaterial();
    matte->specular = {0.0f, 0.0f, 0.0f};
    scene.AddSquare(1.5f, 0.0f, 0);
    // 60 degrees from the normal (+z): cos = 1/2.
    scene.AddInfiniteLight(0.0f, std::sin(M_PI / 3.0), std::cos(M_PI / 3.0));
    scene.Prepare();
    OffscreenTarget target;
    EXPECT_EQ(scene.Draw(rendertest::SolidFacesMode()), 0);
    // 255 × 205/255 × cos 60° = 102.5.
    const auto centre = target.At(32, 32);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(Channel(centre, c), 102, 2) << "channel " << c;
    // Outside the square nothing is drawn.
    EXPECT_EQ(Channel(target.At(1, 1), 0), 0);
    ExpectNoGLError();
}

// Three overlapping squares at different depths, every triangle its own face id.
TEST_F(RendererDrawing, FaceIDFrameDecodesToTheFacesABruteForceRayCastHits) {
    RendererScene scene;
    scene.host.AddMaterial();
    struct Square {
        float h, z, dx, dy;
    };
    const Square squares[] = {
        {1.5f, -1.0f, 0.0f, 0.0f}, {0.8f, 0.5f, 0.6f, 0.3f}, {0.6f, 0.0f, -0.7f, -0.5f}};
    std::vector<KivMesh*> meshes;
    for (const Square& q : squares) {
        KivMesh* mesh = scene.AddSquare(q.h, q.z, 0);
        for (int v = 0; v < mesh->vertexCount; ++v) {
            mesh->vertices[v][0] += q.dx;
            mesh->vertices[v][1] += q.dy;
        }
        meshes.push_back(mesh);
    }
    scene.host.record->state.settings.faceStyle = KivRenderStyle::FaceIDs;
    scene.Prepare();
    OffscreenTarget target;
    EXPECT_EQ(scene.Draw(rendertest::SolidFacesMode(KivRenderStyle::FaceIDs)), 0);
    const std::vector<uint8_t> pixels = target.Pixels();

    // The id of the nearest triangle under each pixel centre, -1 for none; a mesh's ids
    // start after the faces of the meshes before it.
    const int n = target.Size();
    const auto castRay = [&](int px, int py) {
        const float x = (px + 0.5f) / n * 4.0f - 2.0f, y = (py + 0.5f) / n * 4.0f - 2.0f;
        int hit = -1, base = 0;
        float nearest = -INFINITY;
        for (const KivMesh* mesh : meshes) {
            for (int t = 0; t < mesh->triangleCount; ++t) {
                const float(*v)[3] = mesh->vertices;
                const int* k = mesh->triangles[t];
                const float ax = v[k[0]][0], ay = v[k[0]][1], bx = v[k[1]][0], by = v[k[1]][1],
                            cx = v[k[2]][0], cy = v[k[2]][1];
                const float d = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
                const float u = ((bx - x) * (cy - y) - (cx - x) * (by - y)) / d;
                const float w = ((cx - x) * (ay - y) - (ax - x) * (cy - y)) / d;
                if (u < 0.0f || w < 0.0f || u + w > 1.0f) continue;
                if (v[k[0]][2] > nearest) {
                    nearest = v[k[0]][2];
                    hit = base + t;
                }
            }
            base += mesh->faceCount;
        }
        return hit;
    };
    int compared = 0;
    for (int py = 1; py + 1 < n; ++py) {
        for (int px = 1; px + 1 < n; ++px) {
            const int expected = castRay(px, py);
            bool interior = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    interior = interior && castRay(px + dx, py + dy) == expected;
            if (!interior) continue;
            const uint8_t* p = &pixels[(static_cast<size_t>(py) * n + px) * 4];
            const int decoded = p[3] == 0 ? -1 : (p[0] << 16) | (p[1] << 8) | p[2];
            EXPECT_EQ(decoded, expected) << "pixel " << px << ", " << py;
            ++compared;
        }
    }
    EXPECT_GT(compared, n * n / 2);
    ExpectNoGLError();
}

}  // namespace
