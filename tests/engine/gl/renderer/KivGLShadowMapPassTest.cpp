// The shadow pass on the real context: a box's shadow, looked up in the atlas as the surface
// shaders do, falls where rays from the receivers to the light meet the box (infinite, spot
// and point lights, every cube face); eight buffers share the atlas and each tile holds only
// its own light's casters; the pass puts back the GL state it found and its stale test lets an
// unchanged frame pass; and the pass stops cleanly without casters or in geometry preview.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gl/renderer/KivGLShadows.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "state/source/KivRenderStyle.h"
#include "tests/engine/gl/renderer/ShadowSceneKit.h"
#include "tests/platform/LookPNG.h"

namespace {

using shadowkit::Box;
using shadowkit::kCasts;
using shadowkit::kReceives;

constexpr int kQuality = 1;  // a 256-texel atlas
constexpr float kTexelTolerance = 2.0f;

// Writes a grey PNG of values 0..1 into MARVANE_LOOK_DIR, when set, to look at; row 0 of
// the values is the bottom.
void KeepGrey(const std::string& name, const std::vector<float>& values, int width, int height) {
    std::vector<uint8_t> rgba(values.size() * 4, 255);
    for (size_t i = 0; i < values.size(); ++i) {
        const auto grey =
            static_cast<uint8_t>(std::lround(255.0f * std::clamp(values[i], 0.0f, 1.0f)));
        rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = grey;
    }
    kivtest::KeepLookPNG(name, rgba.data(), width, height, kivtest::LookRows::BottomFirst);
}

// One receiver surface sampled on a grid: origin plus i·u·step + j·v·step.
struct Surface {
    const char* name;
    gml::Vector4f origin, u, v;
    int steps;
};

class ShadowPass : public GLDrawing {
  protected:
    void TearDown() override {
        mManager.DestroyGLObjects();
        GLDrawing::TearDown();
    }
    // Builds the GL objects, attaches camera and lights and renders the atlas.
    void Render(const std::vector<boost::shared_ptr<KivCachedLightParameters>>& records) {
        mRecords = records;
        mList = shadowkit::ListOf(records);
        mManager.InitializeGLObjects(kQuality);
        ASSERT_FALSE(mManager.SupportBroken());
        mManager.AttachKivCamera(mScene.camera);
        mManager.AttachLightData(mList);
        mManager.RenderShadowMap(mStream);
        mAtlas = shadowkit::ReadAtlas(mManager.AtlasTexture(), mManager.AtlasSize());
    }

    // The light is visible from p (shadow rays start on the receiver and end at the light).
    bool AnalyticLit(const KivLight& light, const gml::Vector4f& p) const {
        if (light.kind == KivLightKind::Infinite) {
            const gml::Vector4f d = gml::Normalized(gml::Vector4f(
                light.position[0] - light.target[0], light.position[1] - light.target[1],
                light.position[2] - light.target[2], 0.0f));
            return !shadowkit::RayHitsAny(p, d, mScene.casters, 1e-4, 1e6);
        }
        const gml::Vector4f to =
            gml::Point(light.position[0], light.position[1], light.position[2]) - p;
        return !shadowkit::RayHitsAny(p, to, mScene.casters, 1e-4, 1.0);
    }

    // The face whose clip square holds p (the first), or -1.
    int FaceOf(const KivCachedShadowParameters& shadow, const gml::Vector4f& p, int faces) const {
        for (int f = 0; f < faces; ++f)
            if (shadowkit::LookUp(shadow, f, p, mAtlas, mManager.AtlasSize()).inside) return f;
        return -1;
    }

    // Whether a point within two atlas texels of p (through the face's mapping, measured along
    // the surface) lies on the other side of the analytic outline.
    bool NearOutline(const KivLight& light, const KivCachedShadowParameters& shadow, int face,
                     const Surface& s, const gml::Vector4f& p, bool lit) const {
        const int size = mManager.AtlasSize();
        const auto at = [&](const gml::Vector4f& q) {
            const auto l = shadowkit::LookUp(shadow, face, q, mAtlas, size);
            return std::array<float, 2>{l.atlasX, l.atlasY};
        };
        const std::array<float, 2> here = at(p);
        const gml::Vector4f du = s.u * 1e-3f, dv = s.v * 1e-3f;
        const std::array<float, 2> au = at(p + du), av = at(p + dv);
        for (int k = 0; k < 16; ++k) {
            const float angle = 6.2831853f * static_cast<float>(k) / 16.0f;
            const float cu = std::cos(angle), cv = std::sin(angle);
            const float tx = cu * (au[0] - here[0]) + cv * (av[0] - here[0]);
            const float ty = cu * (au[1] - here[1]) + cv * (av[1] - here[1]);
            const float texelsPerStep = std::sqrt(tx * tx + ty * ty);
            if (!(texelsPerStep > 0.0f)) return true;
            for (float reach : {0.5f, 1.0f, 1.5f, kTexelTolerance}) {
                const gml::Vector4f q = p + (du * cu + dv * cv) * (reach / texelsPerStep);
                if (AnalyticLit(light, q) != lit) return true;
            }
        }
        return false;
    }

    // Compares the looked-up shadow of record on the surfaces with the analytic one; returns
    // the number of shadowed samples per face. Writes the first surface as a PNG.
    std::array<int, kKivShadowFaceCount> CompareShadow(const KivCachedLightParameters& record,
                                                       const std::vector<Surface>& surfaces,
                                                       const std::string& png) {
        std::array<int, kKivShadowFaceCount> shadowed{};
        const int faces = record.light.kind == KivLightKind::Point ? kKivShadowFaceCount : 1;
        int far = 0;
        for (const Surface& s : surfaces) {
            std::vector<float> picture;
            for (int j = 0; j < s.steps; ++j)
                for (int i = 0; i < s.steps; ++i) {
                    const float fu = (i + 0.5f) / s.steps, fv = (j + 0.5f) / s.steps;
                    const gml::Vector4f p = s.origin + s.u * fu + s.v * fv;
                    const bool lit = AnalyticLit(record.light, p);
                    const int face = FaceOf(record.shadow, p, faces);
                    picture.push_back(face < 0 ? 0.5f : 1.0f);
                    if (face < 0) {
                        EXPECT_TRUE(lit) << s.name << ": a shadowed point outside every face";
                        continue;
                    }
                    const auto l =
                        shadowkit::LookUp(record.shadow, face, p, mAtlas, mManager.AtlasSize());
                    picture.back() = l.lit ? 1.0f : 0.0f;
                    if (!lit) ++shadowed[face];
                    if (l.lit != lit && !NearOutline(record.light, record.shadow, face, s, p, lit))
                        ++far;
                }
            if (&s == &surfaces.front()) KeepGrey(png, picture, s.steps, s.steps);
        }
        EXPECT_EQ(far, 0) << "samples farther than two texels from the analytic outline";
        return shadowed;
    }

    shadowkit::BoxScene mScene;
    shadowkit::CasterStream mStream{mScene.cacher, &mScene.State()};
    KivGLShadowManager mManager{true};
    std::vector<boost::shared_ptr<KivCachedLightParameters>> mRecords;
    boost::shared_ptr<KivCachedLightList> mList;
    std::vector<float> mAtlas;
};

// A floor and a floating box above it.
void FloorAndBox(shadowkit::BoxScene& scene) {
    scene.Add("floor", gml::Point(-4, -0.1f, -4), gml::Point(4, 0, 4), kReceives, true);
    scene.Add("box", gml::Point(-0.5f, 0.6f, -0.4f), gml::Point(0.5f, 1.4f, 0.6f), kCasts);
}

const Surface kFloor{"floor", gml::Point(-4, 0, -4), gml::Direction(8, 0, 0),
                     gml::Direction(0, 0, 8), 160};

TEST_F(ShadowPass, BoxShadowFollowsItsOutlineForInfiniteAndSpotLights) {
    FloorAndBox(mScene);
    ASSERT_TRUE(mScene.Prepare(gml::Point(0, 0, 0), 14.0f, 35.0f, 20.0f));
    const struct {
        const char* name;
        KivLight light;
    } cases[] = {
        {"infinite",
         shadowkit::MakeLight(KivLightKind::Infinite, gml::Point(2, 8, 1.5f), gml::Point(0, 0, 0))},
        {"spot", shadowkit::MakeLight(KivLightKind::Spot, gml::Point(1.2f, 4, -0.8f),
                                      gml::Point(0, 0, 0), 80.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Render({shadowkit::Cached(c.light)});
        ASSERT_EQ(mManager.BufferCount(), 1);
        EXPECT_EQ(mManager.RenderedBufferCount(), 1);
        const KivCachedLightParameters& record = *mRecords[0];
        EXPECT_EQ(record.shadow.shadowTexture, mManager.AtlasTexture());
        const auto shadowed =
            CompareShadow(record, {kFloor}, std::string("shadow_") + c.name + ".png");
        EXPECT_GT(shadowed[0], 400) << "the box casts a shadow of some size";
    }
}

// A spot light beside a pole that rises above it: the casters' box reaches behind the light,
// so the near plane is the least one, 0.001, and the map's depth must still be fine enough at
// the floor ten thousand times farther away. The shadows of box and pole follow their
// outlines: no lit floor turns dark (acne) and no shadow is lost.
TEST_F(ShadowPass, SpotBesideACasterThatRisesAboveItKeepsItsShadowsClean) {
    FloorAndBox(mScene);
    mScene.Add("pole", gml::Point(-0.3f, 0.0f, 1.0f), gml::Point(0.0f, 6.0f, 1.3f), kCasts);
    ASSERT_TRUE(mScene.Prepare(gml::Point(0, 0, 0), 14.0f, 35.0f, 20.0f));
    const KivLight spot = shadowkit::MakeLight(KivLightKind::Spot, gml::Point(1.2f, 4, -0.8f),
                                               gml::Point(0, 0, 0), 80.0f);
    Render({shadowkit::Cached(spot)});
    ASSERT_EQ(mManager.BufferCount(), 1);
    const auto shadowed = CompareShadow(*mRecords[0], {kFloor}, "shadow_spot_pole.png");
    EXPECT_GT(shadowed[0], 400);
}

// A point light in a room of receiving walls, with one caster on the side of the parameter's
// axis: the cube face that looks along that axis carries its shadow.
class PointLightFace : public ShadowPass, public ::testing::WithParamInterface<int> {};

TEST_P(PointLightFace, ShadowFollowsItsOutlineOnTheWallBehindTheCaster) {
    const float r = 3.0f, t = 0.1f;
    mScene.Add("floor", gml::Point(-r, -r - t, -r), gml::Point(r, -r, r), kReceives);
    mScene.Add("ceiling", gml::Point(-r, r, -r), gml::Point(r, r + t, r), kReceives);
    mScene.Add("west", gml::Point(-r - t, -r, -r), gml::Point(-r, r, r), kReceives);
    mScene.Add("east", gml::Point(r, -r, -r), gml::Point(r + t, r, r), kReceives);
    mScene.Add("north", gml::Point(-r, -r, -r - t), gml::Point(r, r, -r), kReceives);
    mScene.Add("south", gml::Point(-r, -r, r), gml::Point(r, r, r + t), kReceives);
    // Face f looks along: 0 -z, 1 +z, 2 -x, 3 +x, 4 +y, 5 -y.
    const gml::Vector4f axes[kKivShadowFaceCount] = {
        gml::Direction(0, 0, -1), gml::Direction(0, 0, 1), gml::Direction(-1, 0, 0),
        gml::Direction(1, 0, 0),  gml::Direction(0, 1, 0), gml::Direction(0, -1, 0)};
    const int face = GetParam();
    const gml::Vector4f centre = gml::Point(0, 0, 0) + axes[face] * 1.5f;
    // A little off the axis and not cubic, so that a turned or mirrored face shows.
    const gml::Vector4f half(0.35f, 0.25f, 0.3f, 0.0f), shift(0.15f, 0.1f, -0.12f, 0.0f);
    mScene.Add("caster", centre + shift - half, centre + shift + half, kCasts);
    ASSERT_TRUE(mScene.Prepare(gml::Point(0, 0, 0), 24.0f, 30.0f, 30.0f));

    Render({shadowkit::Cached(shadowkit::MakeLight(
        KivLightKind::Point, gml::Point(0.05f, 0.1f, -0.05f), gml::Point(0, 0, -1)))});
    ASSERT_EQ(mManager.BufferCount(), kKivShadowFaceCount);
    const float s = 2 * r;
    const Surface walls[kKivShadowFaceCount] = {
        {"north", gml::Point(-r, -r, -r), gml::Direction(s, 0, 0), gml::Direction(0, s, 0), 120},
        {"south", gml::Point(-r, -r, r), gml::Direction(s, 0, 0), gml::Direction(0, s, 0), 120},
        {"west", gml::Point(-r, -r, -r), gml::Direction(0, s, 0), gml::Direction(0, 0, s), 120},
        {"east", gml::Point(r, -r, -r), gml::Direction(0, s, 0), gml::Direction(0, 0, s), 120},
        {"ceiling", gml::Point(-r, r, -r), gml::Direction(s, 0, 0), gml::Direction(0, 0, s), 120},
        {"floor", gml::Point(-r, -r, -r), gml::Direction(s, 0, 0), gml::Direction(0, 0, s), 120},
    };
    std::vector<Surface> all = {walls[face]};
    for (int f = 0; f < kKivShadowFaceCount; ++f)
        if (f != face) all.push_back(walls[f]);
    const auto shadowed =
        CompareShadow(*mRecords[0], all, "shadow_point_face" + std::to_string(face) + ".png");
    EXPECT_GT(shadowed[face], 300) << "the caster's shadow lies in face " << face;
}

INSTANTIATE_TEST_SUITE_P(EveryCubeFace, PointLightFace, ::testing::Range(0, kKivShadowFaceCount));

TEST_F(ShadowPass, EightBuffersShareTheAtlasWithoutBleeding) {
    FloorAndBox(mScene);
    ASSERT_TRUE(mScene.Prepare(gml::Point(0, 0, 0), 14.0f, 35.0f, 20.0f));
    Render({shadowkit::Cached(shadowkit::MakeLight(KivLightKind::Spot, gml::Point(2, 5, 0),
                                                   gml::Point(0, 0, 0), 70.0f)),
            shadowkit::Cached(shadowkit::MakeLight(KivLightKind::Point, gml::Point(0.3f, 3, 0.2f),
                                                   gml::Point(0, 0, -1))),
            shadowkit::Cached(shadowkit::MakeLight(KivLightKind::Spot, gml::Point(-2, 5, 1),
                                                   gml::Point(0, 0, 0), 70.0f))});
    ASSERT_EQ(mManager.BufferCount(), 8);
    const int size = mManager.AtlasSize(), grid = 3, tile = size / grid;
    KeepGrey("shadow_atlas_8.png", mAtlas, size, size);

    // Which light and face owns each texel: the drawn part of each tile, nothing elsewhere.
    std::vector<int> owner(mAtlas.size(), -1);
    for (int i = 0; i < 8; ++i) {
        const KivShadowBufferDescriptor& d = mManager.Descriptors()[i];
        const KivCachedShadowParameters& shadow = mRecords[d.lightIndex]->shadow;
        const int x0 = (i % grid) * tile, y0 = (i / grid) * tile;
        const float e = 0.5f / size;
        const gml::Vector4f& b = shadow.uvBoundaries[d.face];
        if (shadow.worldToShadowMap[d.face](3, 3) == 1.0f &&
            shadow.worldToShadowMap[d.face](2, 3) == -2.0f)
            continue;  // a point-light face that sees no receiver keeps the default
        EXPECT_NEAR(b.x(), float(x0) / size + e, 1e-6f) << "buffer " << i;
        EXPECT_NEAR(b.y(), float(y0) / size + e, 1e-6f) << "buffer " << i;
        EXPECT_NEAR(b.z(), float(x0 + tile - 1) / size - e, 1e-6f) << "buffer " << i;
        EXPECT_NEAR(b.w(), float(y0 + tile - 1) / size - e, 1e-6f) << "buffer " << i;
        for (int ty = y0; ty < y0 + tile - 1; ++ty)
            for (int tx = x0; tx < x0 + tile - 1; ++tx)
                owner[static_cast<std::size_t>(ty) * size + tx] = i;
    }
    // The analytic coverage of a texel: the ray through its centre meets a caster.
    const auto covered = [&](int i, int tx, int ty) {
        const KivShadowBufferDescriptor& d = mManager.Descriptors()[i];
        const gml::Matrix4f& back = mRecords[d.lightIndex]->shadow.shadowMapToWorld[d.face];
        const int x0 = (i % grid) * tile, y0 = (i / grid) * tile;
        const float cx = 2.0f * (tx + 0.5f - x0) / (tile - 1) - 1.0f;
        const float cy = 2.0f * (ty + 0.5f - y0) / (tile - 1) - 1.0f;
        gml::Vector4f nearPoint = back * gml::Vector4f(cx, cy, -1.0f, 1.0f);
        gml::Vector4f farPoint = back * gml::Vector4f(cx, cy, 1.0f, 1.0f);
        nearPoint = nearPoint / nearPoint.w();
        farPoint = farPoint / farPoint.w();
        return shadowkit::RayHitsAny(nearPoint, farPoint - nearPoint, mScene.casters, 0.0, 1.0);
    };
    int drawnTexels = 0, far = 0, bled = 0;
    for (int ty = 0; ty < size; ++ty)
        for (int tx = 0; tx < size; ++tx) {
            const std::size_t at = static_cast<std::size_t>(ty) * size + tx;
            const bool drawn = mAtlas[at] < 1.0f;
            const int i = owner[at];
            if (i < 0) {
                bled += drawn;
                continue;
            }
            drawnTexels += drawn;
            if (drawn == covered(i, tx, ty)) continue;
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx)
                    edge = covered(i, tx + dx, ty + dy) != drawn;
            far += !edge;
        }
    EXPECT_EQ(bled, 0) << "depth outside every buffer's viewport";
    EXPECT_EQ(far, 0) << "texels that differ from their own buffer's casters away from an edge";
    EXPECT_GT(drawnTexels, 1000);
}

TEST_F(ShadowPass, PassLeavesTheStateItFoundAndAnUnchangedFrameIsNotStale) {
    FloorAndBox(mScene);
    ASSERT_TRUE(mScene.Prepare(gml::Point(0, 0, 0), 14.0f, 35.0f, 20.0f));
    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    RCONTEXT()->SetRenderTarget(static_cast<int32_t>(framebuffer));
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    RCONTEXT()->SetViewport(3, 4, 50, 40);
    const gml::Matrix4f placed = fake::Translation(1.0f, 2.0f, 3.0f);
    KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, placed);

    auto spot = shadowkit::Cached(
        shadowkit::MakeLight(KivLightKind::Spot, gml::Point(1, 5, 0), gml::Point(0, 0, 0)));
    auto unlit =
        shadowkit::MakeLight(KivLightKind::Infinite, gml::Point(0, 5, 0), gml::Point(0, 0, 0));
    unlit.castsShadows = 0;
    Render({spot, shadowkit::Cached(unlit)});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint bound = 0, viewport[4] = {};
    GLfloat range[2] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(bound, static_cast<GLint>(framebuffer));
    EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
              (std::array<GLint, 4>{3, 4, 50, 40}));
    EXPECT_EQ(range[0], 0.0f);
    EXPECT_EQ(range[1], 1.0f);
    gml::Matrix4f after;
    KivGetCurrentGLMatrix(after, kKivModelviewMatrixMode);
    EXPECT_EQ(std::memcmp(after.data(), placed.data(), sizeof(after)), 0);
    EXPECT_EQ(mStream.resets, 1);

    // The light without shadows shares the atlas but keeps the matrices that leave it lit.
    const KivCachedShadowParameters& off = mRecords[1]->shadow;
    EXPECT_EQ(off.shadowTexture, mManager.AtlasTexture());
    EXPECT_EQ(off.tileFraction, 1.0f);
    EXPECT_EQ(off.shadowMapWidth, mManager.AtlasSize());
    EXPECT_EQ(off.bufferCount, 1);
    EXPECT_EQ(std::memcmp(off.worldToShadowMap[0].data(), KivDefaultWorldToShadowMapMatrix().data(),
                          sizeof(gml::Matrix4f)),
              0);

    // An unchanged frame draws no map; the shadow-relevant changes do.
    EXPECT_FALSE(mManager.ShadowBuffersDirty(mList, kQuality));
    EXPECT_TRUE(mManager.ShadowBuffersDirty(mList, kQuality + 1));
    KivLight cone = spot->light;
    cone.coneAngle = 30.0f;
    UpdateLightParameters(spot, &cone);
    EXPECT_FALSE(mManager.ShadowBuffersDirty(mList, kQuality)) << "the cone alone";
    KivLight dark = cone;
    dark.castsShadows = 0;
    UpdateLightParameters(spot, &dark);
    EXPECT_TRUE(mManager.ShadowBuffersDirty(mList, kQuality)) << "the shadow went";

    RCONTEXT()->SetRenderTarget(0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &colour);
}

TEST_F(ShadowPass, OnlyTheFirstSixtyFourLightsCountForTheMapsAndTheirStaleness) {
    FloorAndBox(mScene);
    ASSERT_TRUE(mScene.Prepare(gml::Point(0, 0, 0), 14.0f, 35.0f, 20.0f));
    KivLight noShadow =
        shadowkit::MakeLight(KivLightKind::Spot, gml::Point(1, 5, 0), gml::Point(0, 0, 0));
    noShadow.castsShadows = 0;
    std::vector<boost::shared_ptr<KivCachedLightParameters>> records;
    for (int i = 0; i < 70; ++i)
        records.push_back(shadowkit::Cached(noShadow));
    KivLight casting = noShadow;
    casting.castsShadows = 1;
    UpdateLightParameters(records[5], &casting);
    UpdateLightParameters(records[66], &casting);
    Render(records);
    EXPECT_EQ(mManager.BufferCount(), 1);
    EXPECT_EQ(mRecords[5]->shadow.shadowTexture, mManager.AtlasTexture());
    EXPECT_EQ(mRecords[66]->shadow.shadowTexture, kKivNoShadowTexture) << "casts no shadow";
    EXPECT_EQ(mRecords[66]->shadow.bufferCount, 0);
    EXPECT_EQ(mRecords[63]->shadow.bufferCount, 1) << "the last copied light shares the atlas";

    EXPECT_FALSE(mManager.ShadowBuffersDirty(mList, kQuality));
    KivLight moved = casting;
    moved.orientation[3][0] += 1.0f;
    UpdateLightParameters(records[66], &moved);
    mList->push_back(records[0]);
    EXPECT_FALSE(mManager.ShadowBuffersDirty(mList, kQuality)) << "past the sixty-fourth";
    UpdateLightParameters(records[5], &moved);
    EXPECT_TRUE(mManager.ShadowBuffersDirty(mList, kQuality));
}

TEST_F(ShadowPass, PassStopsWithoutCastersInGeometryPreviewAndWhileSuspended) {
    mScene.Add("floor", gml::Point(-4, -0.1f, -4), gml::Point(4, 0, 4), kReceives, true);
    ASSERT_TRUE(mScene.Prepare(gml::Point(0, 0, 0), 14.0f, 35.0f, 20.0f));
    auto light = shadowkit::Cached(
        shadowkit::MakeLight(KivLightKind::Spot, gml::Point(1, 5, 0), gml::Point(0, 0, 0)));
    light->shadow.shadowTexture = 12345;  // left from an earlier pass

    Render({light});
    EXPECT_EQ(mManager.BufferCount(), 0) << "no casters";
    EXPECT_EQ(mStream.streams, 0);
    EXPECT_EQ(light->shadow.shadowTexture, kKivNoShadowTexture) << "the record shades unshadowed";
    EXPECT_TRUE(mManager.ShadowBuffersDirty(mList, kQuality));

    mScene.State().settings.faceStyle = KivFaceStyle::GeometryPreview;
    mScene.State().geometryPreviewMeshID[0] = 'm';
    light->shadow.shadowTexture = 12345;
    mManager.RenderShadowMap(mStream);
    EXPECT_EQ(mManager.BufferCount(), 0);
    EXPECT_EQ(light->shadow.shadowTexture, 12345u) << "stopped before the descriptors";

    mManager.SetShadowsSuspended(true);
    mManager.RenderShadowMap(mStream);
    EXPECT_EQ(mStream.resets, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
