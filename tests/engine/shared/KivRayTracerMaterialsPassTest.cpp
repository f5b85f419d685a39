// Whole ray-traced passes through the bridge with materials whose look has a closed form:
// a mirror shows the colour of a surface behind the camera, and a glass slab seen head-on
// passes the backdrop weighted by the Fresnel transmittance of its front face plus the
// Fresnel reflection of what lies behind the camera. Every visible surface is emissive or
// black, so no light placement enters the expected colours.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/gl/engine/KivGLRayTracerViewServices.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace {

using BridgeSceneKit::Float3;
using BridgeSceneKit::MeshShape;

constexpr float kFieldOfView = 40.0f;  // degrees, vertical
constexpr int kSize = 48;
constexpr float kGlassIOR = 1.5f;
constexpr Float3 kBehindCamera = {1.0f, 0.6f, 0.2f};
constexpr Float3 kBackdrop = {0.1f, 0.5f, 0.3f};

// The same rectangle as BridgeSceneKit::Quad, facing -z.
MeshShape QuadFacingBack(float size, float z) {
    MeshShape shape = BridgeSceneKit::Quad(size, size, z);
    for (auto& triangle : shape.triangles)
        std::swap(triangle[1], triangle[2]);
    return shape;
}

// An axis-aligned box with outward-facing sides.
MeshShape Box(Float3 low, Float3 high) {
    MeshShape shape;
    for (int corner = 0; corner < 8; ++corner)
        shape.positions.push_back({corner & 1 ? high[0] : low[0], corner & 2 ? high[1] : low[1],
                                   corner & 4 ? high[2] : low[2]});
    // Each side counter-clockwise seen from outside.
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& s : sides) {
        shape.triangles.push_back({s[0], s[1], s[2]});
        shape.triangles.push_back({s[0], s[2], s[3]});
    }
    return shape;
}

// A material that shows only its emission.
void MakeEmissive(KivMaterial& material, Float3 colour) {
    material.diffuse = {0.0f, 0.0f, 0.0f};
    material.emissive = {colour[0], colour[1], colour[2]};
}

// Unpolarised Fresnel reflectance from air into n at the incidence cosine cosI.
double Fresnel(double n, double cosI) {
    const double sinT = std::sqrt(1.0 - cosI * cosI) / n;
    const double cosT = std::sqrt(1.0 - sinT * sinT);
    const double rs = (cosI - n * cosT) / (cosI + n * cosT);
    const double rp = (cosT - n * cosI) / (cosT + n * cosI);
    return 0.5 * (rs * rs + rp * rp);
}

// The cosine between the camera ray through pixel (x, y) and the view axis.
double ViewCosine(int x, int y) {
    const double halfHeight = std::tan(kFieldOfView * 0.5 * M_PI / 180.0);
    const double u = (x + 0.5 - kSize * 0.5) / (kSize * 0.5) * halfHeight;
    const double v = (y + 0.5 - kSize * 0.5) / (kSize * 0.5) * halfHeight;
    return 1.0 / std::sqrt(1.0 + u * u + v * v);
}

// The pixel column where the point (x, 0, z) appears.
int Column(float x, float z) {
    const double halfHeight = std::tan(kFieldOfView * 0.5 * M_PI / 180.0);
    return static_cast<int>(kSize * 0.5 + x / -z / halfHeight * kSize * 0.5);
}

TEST(MaterialPassTest, MirrorShowsWhatIsBehindTheCameraAndGlassFollowsFresnel) {
    BridgeSceneKit::HostScene scene;
    MakeEmissive(*scene.Material(scene.AddMaterial("behind")), kBehindCamera);
    MakeEmissive(*scene.Material(scene.AddMaterial("backdrop")), kBackdrop);
    const int32_t mirror = scene.AddMaterial("mirror", {0.0f, 0.0f, 0.0f});
    scene.Material(mirror)->reflectivity = 1.0f;
    const int32_t glass = scene.AddMaterial("glass", {0.0f, 0.0f, 0.0f});
    scene.Material(glass)->transparency = 1.0f;
    scene.Material(glass)->indexOfRefraction = kGlassIOR;
    scene.AddMesh(QuadFacingBack(60.0f, 3.0f), 0);
    scene.AddMesh(BridgeSceneKit::Quad(40.0f, 40.0f, -10.0f), 1);
    scene.AddMesh(BridgeSceneKit::Quad(1.0f, 1.0f, -4.0f, -0.8f, 0.0f), mirror);
    scene.AddMesh(Box({0.3f, -0.5f, -4.25f}, {1.3f, 0.5f, -3.75f}), glass);
    scene.Finish();

    BridgeSceneKit::HostFrame frame(kSize, kSize, kFieldOfView);
    frame.state->settings.interreflectionOn = 0;
    KivRayTracer bridge{KivRayTracerViewServices()};
    ASSERT_TRUE(frame.Pass(bridge, scene));
    frame.Keep("mirror_and_glass.png");

    const int row = kSize / 2;
    const auto expectNear = [&](int x, Float3 expected, const char* what) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(frame.Pixel(x, row)[c], expected[c], 0.01f)
                << what << " column " << x << " channel " << c;
    };
    const int mirrorColumn = Column(-0.8f, -4.0f);
    for (int x = mirrorColumn - 2; x <= mirrorColumn + 2; ++x)
        expectNear(x, kBehindCamera, "mirror");
    const int glassColumn = Column(0.8f, -3.75f);
    for (int x = glassColumn - 2; x <= glassColumn + 2; ++x) {
        const float r = static_cast<float>(Fresnel(kGlassIOR, ViewCosine(x, row)));
        Float3 expected;
        for (int c = 0; c < 3; ++c)
            expected[c] = (1.0f - r) * kBackdrop[c] + r * kBehindCamera[c];
        expectNear(x, expected, "glass");
    }
    expectNear(kSize / 2, kBackdrop, "backdrop between them");
}

}  // namespace

namespace {

// A material added between renders and given to a mesh must shade that mesh, not lend it
// the first material's shader.
TEST(MaterialPassTest, MaterialAddedBetweenRendersShadesItsMesh) {
    BridgeSceneKit::HostScene scene;
    MakeEmissive(*scene.Material(scene.AddMaterial("red")), {1.0f, 0.0f, 0.0f});
    MakeEmissive(*scene.Material(scene.AddMaterial("green")), {0.0f, 1.0f, 0.0f});
    KivMesh* quad = scene.AddMesh(BridgeSceneKit::Quad(40.0f, 40.0f, -10.0f), 1);
    scene.Finish();
    BridgeSceneKit::HostFrame frame(8, 8, kFieldOfView);
    frame.state->settings.interreflectionOn = 0;
    KivRayTracer bridge{KivRayTracerViewServices()};
    ASSERT_TRUE(frame.Pass(bridge, scene));
    EXPECT_NEAR(frame.Pixel(4, 4)[1], 1.0f, 0.01f);

    const int32_t blue = scene.AddMaterial("blue");
    MakeEmissive(*scene.Material(blue), {0.0f, 0.0f, 1.0f});
    scene.List()->materials.push_back(scene.Material(blue));
    for (int32_t f = 0; f < quad->faceCount; ++f)
        quad->faces[f].materialIndex = blue;
    for (KivDisplayListNode* node = scene.List()->root->firstChild; node != nullptr;
         node = node->nextSibling)
        if (node->mesh == quad) ++node->timestamp;
    // The very next render shows the new material.
    ASSERT_TRUE(frame.Pass(bridge, scene));
    const float* pixel = frame.Pixel(4, 4);
    EXPECT_NEAR(pixel[0], 0.0f, 0.01f);
    EXPECT_NEAR(pixel[1], 0.0f, 0.01f);
    EXPECT_NEAR(pixel[2], 1.0f, 0.01f);
}

}  // namespace
