// A room lit by a mesh light in its ceiling, open towards the camera: a checkered floor, red
// and green side walls, a mirror on the back wall that shows the environment through the open
// front, and a glass block on the floor. Rendered once with the progressive film, then each
// surface is checked where its own geometry puts it on screen.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/quor/src/geometry/QuorDataStream.h"
#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/textures/QuorTextureCache.h"
#include "tests/engine/quor/shaders/QuorUberShaderKit.h"
#include "tests/engine/quor/textures/QuorTextureTestKit.h"
#include "tests/platform/LookPNG.h"

namespace {

using namespace Quor;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kPasses = 24;
// The window on the near plane at distance 1: x in [-0.5, 0.5], y in [-0.375, 0.375].
constexpr float kHalfWidth = 0.5f;
constexpr float kHalfHeight = 0.375f;

const float4 kEnvironment(0.3f, 0.35f, 0.45f, 1.0f);
const float kEmission[3] = {16.0f, 16.0f, 14.4f};
constexpr float kMirrorReflection = 0.9f;
constexpr float kLightSquare = 0.9f;  // checker values of the floor
constexpr float kDarkSquare = 0.15f;
constexpr int kCells = 8;  // checker squares along each side of the floor

Ref<MarvaneUberShader> Matte(float r, float g, float b) {
    Ref<MarvaneUberShader> u = quor_test::PlainUber(0.5f);
    u->setParam("Diffuse", r, g, b, 1.0f);
    return u;
}

// The pixel (column, row) where the world point lands; row 0 is the bottom of the window.
struct Pixel {
    int x, y;
};
Pixel Project(float x, float y, float z) {
    const float u = x / -z, v = y / -z;
    return {static_cast<int>((u + kHalfWidth) / (2 * kHalfWidth) * kWidth),
            static_cast<int>((v + kHalfHeight) / (2 * kHalfHeight) * kHeight)};
}

// The average of the 3 x 3 pixels around p.
float4 Around(const quor_test::UberWorld& world, Pixel p) {
    float4 sum;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum = sum + world.pixel(p.x + dx, p.y + dy);
    return sum * (1.0f / 9.0f);
}

float Luminance(const float4& c) {
    return (c[0] + c[1] + c[2]) / 3.0f;
}

class Room {
  public:
    explicit Room(bool withGlass)
        : world(kWidth, kHeight, true, 0),
          checker(kCells * 8, kCells * 8, quor_test::kTextureFormats[5]),
          cache(quor_test::MakeCache(64ul << 20)) {
        world.scene->setCamera(
            quor_test::Perspective(-kHalfWidth, kHalfWidth, -kHalfHeight, kHalfHeight, 1.0f));
        world.setEnvironment(kEnvironment);

        for (int y = 0; y < checker.height(); ++y)
            for (int x = 0; x < checker.width(); ++x) {
                const bool light = ((x / 8) + (y / 8)) % 2 == 0;
                for (int c = 0; c < 3; ++c)
                    checker.setChannel(x, y, c, light ? kLightSquare : kDarkSquare);
                checker.setChannel(x, y, 3, 1.0f);
            }
        Ref<MarvaneUberShader> floor = quor_test::PlainUber(1.0f);
        floor->setParam("DiffuseTexture",
                        Ref<ITexture2D>(quor_test::MakeTexture(checker, cache).get()));
        Ref<TriangleMesh> floorMesh =
            Quad({-2, -1.5f, -1, 2, -1.5f, -1, 2, -1.5f, -7, -2, -1.5f, -7}, floor);
        // u runs with x over [-2, 2], v with z over [-7, -1].
        floorUVs = {0, 1, 1, 1, 1, 0, 0, 0};
        floorMesh->setVertexStream(eVertexUV0, 2, FLOAT, floorUVs.data(), 0);

        Quad({-2, 1.5f, -7, 2, 1.5f, -7, 2, 1.5f, -1, -2, 1.5f, -1}, Matte(0.6f, 0.6f, 0.6f));
        Quad({-2, -1.5f, -7, 2, -1.5f, -7, 2, 1.5f, -7, -2, 1.5f, -7}, Matte(0.6f, 0.6f, 0.6f));
        Quad({-2, -1.5f, -1, -2, -1.5f, -7, -2, 1.5f, -7, -2, 1.5f, -1}, Matte(0.7f, 0.15f, 0.1f));
        Quad({2, -1.5f, -7, 2, -1.5f, -1, 2, 1.5f, -1, 2, 1.5f, -7}, Matte(0.1f, 0.6f, 0.15f));

        Ref<MarvaneUberShader> emitter = quor_test::PlainUber(0.0f);
        emitter->setParam("Emissive", kEmission[0], kEmission[1], kEmission[2], 1.0f);
        Quad({-0.8f, 1.49f, -3.2f, 0.8f, 1.49f, -3.2f, 0.8f, 1.49f, -4.8f, -0.8f, 1.49f, -4.8f},
             emitter);

        Ref<MarvaneUberShader> mirror = quor_test::PlainUber(0.0f);
        mirror->setParam("Reflection", kMirrorReflection, kMirrorReflection, kMirrorReflection,
                         0.0f);
        mirror->setParam("TrueReflections", true);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        mirror->setParam("EnvironmentTransformLinearArray", identity, 16);
        Quad({-0.8f, -0.5f, -6.99f, 0.8f, -0.5f, -6.99f, 0.8f, 1.0f, -6.99f, -0.8f, 1.0f, -6.99f},
             mirror);

        if (withGlass) {
            Ref<MarvaneUberShader> glass = quor_test::PlainUber(0.0f);
            glass->setParam("Transparency", 1.0f, 1.0f, 1.0f, 0.0f);
            glass->setParam("IOR", 1.5f);
            glass->setParam("TrueRefractions", true);
            Box(0.4f, -1.5f, -4.6f, 1.2f, -0.7f, -3.8f, glass);
        }
        world.addLight(Ref<Light>(world.scene->getMeshLightPtr()));
        world.render(kPasses);
    }

    // Writes the picture, tone-mapped, when MARVANE_LOOK_DIR names a folder.
    void Keep(const char* name) const {
        if (std::getenv("MARVANE_LOOK_DIR") == nullptr) return;
        std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4, 255);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float4 c = world.pixel(x, y);
                for (int k = 0; k < 3; ++k) {
                    const float q = std::fmin(1.0f, std::fmax(0.0f, 1.6f * c[k] / (1.0f + c[k])));
                    rgba[(static_cast<size_t>(y) * kWidth + x) * 4 + k] =
                        static_cast<uint8_t>(q * 255.0f);
                }
            }
        kivtest::KeepLookPNG(name, rgba.data(), kWidth, kHeight, kivtest::LookRows::BottomFirst);
    }

    quor_test::UberWorld world;

  private:
    Ref<TriangleMesh> Quad(std::vector<float> corners, const Ref<MarvaneUberShader>& shader) {
        return world.add(corners, {0, 1, 2, 0, 2, 3}, Ref<Shader>(shader.get()));
    }
    void Box(float x0, float y0, float z0, float x1, float y1, float z1,
             const Ref<MarvaneUberShader>& shader) {
        world.add({x0, y0, z0, x1, y0, z0, x1, y1, z0, x0, y1, z0,
                   x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1},
                  {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                   3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5},
                  Ref<Shader>(shader.get()));
    }

    quor_test::TestImage checker;
    Ref<TextureCache> cache;
    std::vector<float> floorUVs;
};

class QuorRoomScene : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sWithGlass = std::make_unique<Room>(true);
        sWithGlass->Keep("room.png");
        sWithoutGlass = std::make_unique<Room>(false);
    }
    static void TearDownTestSuite() {
        sWithGlass.reset();
        sWithoutGlass.reset();
    }
    static std::unique_ptr<Room> sWithGlass;
    static std::unique_ptr<Room> sWithoutGlass;
};
std::unique_ptr<Room> QuorRoomScene::sWithGlass;
std::unique_ptr<Room> QuorRoomScene::sWithoutGlass;

TEST_F(QuorRoomScene, EmitterSeenDirectlyShowsItsEmission) {
    const float4 seen = Around(sWithGlass->world, Project(0.0f, 1.49f, -4.4f));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(seen[c], kEmission[c], 0.02f * kEmission[c]) << c;
}

TEST_F(QuorRoomScene, MirrorShowsTheEnvironmentThroughTheOpenFront) {
    // The back wall's mirror sends camera rays straight back out of the room.
    const float4 seen = Around(sWithGlass->world, Project(0.0f, 0.25f, -6.99f));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(seen[c], kMirrorReflection * kEnvironment[c], 0.03f) << c;
}

TEST_F(QuorRoomScene, FloorShowsItsCheckerUnderTheMeshLight) {
    // Cell centres of the floor's back rows, clear of both blocks; light and dark cells
    // alternate and are lit alike, so their means keep the texture's ratio.
    float light = 0.0f, dark = 0.0f;
    for (int j = 0; j < 2; ++j)
        for (int i = 2; i < 5; ++i) {
            const float x = -2.0f + 4.0f * (i + 0.5f) / kCells;
            const float z = -7.0f + 6.0f * (j + 0.5f) / kCells;
            // v = (z + 7) / 6 and the image keeps its bottom row first, so cell (i, j) from
            // the back corner is the image's cell (i, j).
            const bool isLight = (i + j) % 2 == 0;
            const float lum = Luminance(Around(sWithGlass->world, Project(x, -1.5f, z)));
            (isLight ? light : dark) += lum;
        }
    ASSERT_GT(light, 0.0f);
    EXPECT_NEAR(dark / light, kDarkSquare / kLightSquare, 0.05f);
}

TEST_F(QuorRoomScene, SideWallsBleedTheirColoursIntoTheScene) {
    const float4 left = Around(sWithGlass->world, Project(-2.0f, 0.0f, -5.0f));
    const float4 right = Around(sWithGlass->world, Project(2.0f, 0.0f, -5.0f));
    EXPECT_GT(left[0], 2.0f * left[1]);
    EXPECT_GT(right[1], 2.0f * right[0]);
}

TEST_F(QuorRoomScene, GlassBlockPassesMostOfWhatLiesBehindIt) {
    // The front face's centre: without the block the same pixel sees the floor behind.
    const Pixel p = Project(0.8f, -1.1f, -3.8f);
    const float through = Luminance(Around(sWithGlass->world, p));
    const float open = Luminance(Around(sWithoutGlass->world, p));
    ASSERT_GT(open, 0.01f);
    EXPECT_GT(through, 0.5f * open);
    EXPECT_LT(through, 1.5f * open);
}

}  // namespace
