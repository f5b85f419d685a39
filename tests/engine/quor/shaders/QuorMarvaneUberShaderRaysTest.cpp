// How the uber shader answers rays of each kind, called directly on one surface record: shadow
// rays get the coverage of the material, emission-only rays its emission, deep rays nothing.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/quor/src/geometry/QuorIVolumeData.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorMarvaneUberShader.h"
#include "tests/engine/quor/shaders/QuorUberShaderKit.h"

namespace {

using namespace Quor;

// One hit at the origin of a surface facing +z, seen by a ray coming straight down from one unit
// above. It lets a test call the shader without building a scene or tracing.
struct OneHit {
    RenderContext context;
    SurfaceContext surface{};
    RayQueryContext ray;

    OneHit() {
        surface.mPosition = float4(0.0f, 0.0f, 0.0f, 1.0f);
        surface.mNormal = float4(0.0f, 0.0f, 1.0f, 0.0f);
        // Shading and geometric normal agree, and tangent × binormal gives the same normal, so the
        // frame is right-handed and the surface flat.
        surface.mFaceNormal = surface.mNormal;
        surface.mTangent = float4(1.0f, 0.0f, 0.0f, 0.0f);
        surface.mBinormal = float4(0.0f, 1.0f, 0.0f, 0.0f);
        ray.mvOrigin = float4(0.0f, 0.0f, 1.0f, 1.0f);
        ray.setDirection(float4(0.0f, 0.0f, -1.0f, 0.0f));
        // The ray ends exactly at the surface, one unit from its origin.
        ray.mfTMax = 1.0f;
    }
    ColorPCA shade(const MarvaneUberShader& uber, uint32_t kind, int depth = 0) {
        // Kind and depth are written on every call because the ray is reused; otherwise a second
        // shade would inherit the values of the first.
        ray.mnKindBits = kind;
        ray.mnDepth = depth;
        return uber.shade(ray, surface, context);
    }
};

TEST(QuorMarvaneUberShaderRays, ShadowRaysSeeTheMaterialsTintedCoverage) {
    OneHit hit;
    Ref<MarvaneUberShader> uber = quor_test::PlainUber(0.2f);
    uber->setParam("Transparency", 0.5f, 0.0f, 1.0f, 0.0f);
    // Kind 2 marks a shadow ray. Red gives 1 − 0.5 × (0.2 + 0.8 × 0.5) = 0.7, green with no
    // transparency blocks fully, and blue with full transparency blocks nothing.
    const ColorPCA r = hit.shade(*uber, 2);
    // 1 − τ (d + (1 − d) τ) per channel, τ the transparency and d the diffuse colour.
    EXPECT_NEAR(r.alpha[0], 1.0f - 0.5f * (0.2f + 0.8f * 0.5f), 1e-6f);
    EXPECT_NEAR(r.alpha[1], 1.0f, 1e-6f);
    EXPECT_NEAR(r.alpha[2], 1.0f - 1.0f * (0.2f + 0.8f), 1e-6f);
    EXPECT_EQ(r.color[0], 0.0f);
}

TEST(QuorMarvaneUberShaderRays, EmissionOnlyRaysSeeOnlyEmission) {
    OneHit hit;
    Ref<MarvaneUberShader> uber = quor_test::PlainUber(0.5f);
    // Ambient light would give 0.5 in ordinary shading, so the zero colour below shows that kind 4
    // leaves it out.
    uber->setParam("Ambient", 1.0f, 1.0f, 1.0f, 0.0f);
    ColorPCA r = hit.shade(*uber, 4);
    EXPECT_EQ(r.color[0], 0.0f);
    EXPECT_EQ(r.alpha[0], 1.0f);
    uber->setParam("Emissive", 0.3f, 0.2f, 0.1f, 0.5f);
    r = hit.shade(*uber, 4);
    EXPECT_FLOAT_EQ(r.color[0], 0.3f);
    EXPECT_FLOAT_EQ(r.color[2], 0.1f);
    // Coverage now comes from the fourth component of Emissive, repeated in the other lanes, as
    // lane 1 shows.
    EXPECT_FLOAT_EQ(r.alpha[1], 0.5f);
}

TEST(QuorMarvaneUberShaderRays, RaysDeeperThanFiftyComeBackEmpty) {
    OneHit hit;
    Ref<MarvaneUberShader> uber = quor_test::PlainUber(0.5f);
    // Ambient gives a non-zero colour without any light, so an empty answer can be told from an
    // unlit one.
    uber->setParam("Ambient", 1.0f, 1.0f, 1.0f, 0.0f);
    const ColorPCA shaded = hit.shade(*uber, 0, 50);
    EXPECT_FLOAT_EQ(shaded.color[0], 0.5f);  // ambient × diffuse
    EXPECT_EQ(shaded.alpha[0], 1.0f);
    // Depth 50 is the last one shaded. One step further even alpha is 0, so the result is empty
    // and not opaque black.
    const ColorPCA deep = hit.shade(*uber, 0, 51);
    EXPECT_EQ(deep.color[0], 0.0f);
    EXPECT_EQ(deep.alpha[0], 0.0f);
}

TEST(QuorMarvaneUberShaderRays, MissingFaceIDStreamGivesIdentifierZero) {
    OneHit hit;
    Ref<MarvaneUberShader> uber = quor_test::PlainUber(0.5f);
    uber->setParam("RenderFaceIDs", true);
    // No identifier stream: identifier 0.
    const ColorPCA r = hit.shade(*uber, 0);
    uint32_t bits;
    // The identifier travels as raw bits in a float lane, so it must be copied out bytewise;
    // converting the float's value to an integer would not recover it.
    std::memcpy(&bits, &r.color[0], 4);
    EXPECT_EQ(bits, 0xFF000000u);
    EXPECT_EQ(r.alpha[0], 0.0f);
}

// An emitting medium of constant colour and density filling a box: the march adds
// colour × density × length and coverage density × length.
class ConstantMedium : public IVolumeData {
  public:
    // The position is ignored. The first three components are the colour and the fourth is the
    // density.
    float4 sample(const float4&) const override { return float4(1.0f, 0.5f, 0.0f, 0.4f); }
    bool isEmitting() const override { return true; }
    bool castsShadows() const override { return false; }
};

TEST(QuorMarvaneUberShaderRays, EmittingMediumAddsDensityTimesLength) {
    quor_test::UberWorld world(2, 2);
    world.scene->setCamera(quor_test::Orthographic(-0.01f, 0.01f, -0.01f, 0.01f, 0.0f));
    const float lo[3] = {-5.0f, -5.0f, -2.0f}, hi[3] = {5.0f, 5.0f, -1.0f};
    std::vector<float> p;
    // Bit 0 of the index picks x, bit 1 y and bit 2 z, so corner 5 (binary 101) is (5, −5, −1).
    for (int i = 0; i < 8; ++i)
        p.insert(p.end(),
                 {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
    // Two triangles per face, each wound counter-clockwise seen from outside, so the geometric
    // normals point out of the box. Keep this winding when changing the indices.
    Ref<TriangleMesh> box = world.add(p, {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                          2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5},
                                      quor_test::PlainUber(0.5f));
    box->setVolume(Ref<RefCountedObject>(new ConstantMedium));
    world.render();
    // Depth 1: colour (1, 0.5, 0) × 0.4 with coverage 0.4; the film multiplies by coverage.
    const float4 px = world.pixel(0, 0);
    // Density 0.4 over length 1 gives coverage 0.4, so red ends at 0.4 × 0.4 = 0.16 and green at
    // 0.2 × 0.4 = 0.08. The tolerance is wider than in the direct calls because the value comes
    // from a march.
    EXPECT_NEAR(px[3], 0.4f, 2e-3f);
    EXPECT_NEAR(px[0], 0.4f * 0.4f, 2e-3f);
    EXPECT_NEAR(px[1], 0.2f * 0.4f, 2e-3f);
}

}  // namespace
