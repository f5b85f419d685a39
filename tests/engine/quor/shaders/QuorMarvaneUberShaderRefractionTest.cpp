// Refraction through the uber shader, rendered: exact unpolarised Fresnel at the first
// interface, Snell's law from a single interface, the head-on slab and total reflection.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/shaders/QuorMarvaneUberShader.h"
#include "tests/engine/quor/shaders/QuorUberShaderKit.h"
#include "tests/engine/quor/textures/QuorTextureTestKit.h"

namespace {

using namespace Quor;
using quor_test::FlatShader;
using quor_test::PositionShader;
using quor_test::UberWorld;

// Multiply degrees by this before calling a trigonometric function; the angles in these tests are
// written in degrees, while Fresnel takes radians.
constexpr double kDegree = std::numbers::pi / 180.0;

// (Rs + Rp) / 2 from the textbook Fresnel equations.
double Fresnel(double ni, double nt, double incidence) {
    // The incidence is the angle to the normal in the medium of index ni. Head-on from 1 to 1.5,
    // both amplitudes come out as −0.5 / 2.5 = −0.2, so the result is 0.04.
    const double ci = std::cos(incidence);
    const double st = ni / nt * std::sin(incidence);
    // Total reflection has to be caught before the square root, whose argument turns negative once
    // the refracted sine passes 1. From 1.5 to 1 at 43 degrees the sine is 1.5 × 0.682 = 1.023, so
    // the result is exactly 1.
    if (st >= 1.0) return 1.0;
    const double ct = std::sqrt(1.0 - st * st);
    const double rs = (ni * ci - nt * ct) / (ni * ci + nt * ct);
    const double rp = (ni * ct - nt * ci) / (ni * ct + nt * ci);
    return (rs * rs + rp * rp) / 2.0;
}

// Each call builds a new shader, so a test can change its glass without affecting another's.
// "TrueRefractions" sends a traced ray on to the card behind; the tests depend on that to see the
// card's colour or hit position.
Ref<MarvaneUberShader> Glass() {
    Ref<MarvaneUberShader> glass = quor_test::PlainUber(0.5f);
    glass->setParam("Transparency", 1.0f, 1.0f, 1.0f, 0.0f);
    glass->setParam("IOR", 1.5f);
    glass->setParam("TrueRefractions", true);
    return glass;
}

// A pinhole camera at the origin whose 2 × 2 pixels all look down at `degrees` from −z.
void LookDownAt(UberWorld& world, double degrees) {
    // At distance 1 in front of the camera, a ray at this angle is off the axis by its tangent: 1
    // at 45 degrees, about 1.732 at 60. The same number is therefore the x at which the ray meets
    // the glass at z = −1.
    const float x = static_cast<float>(std::tan(degrees * kDegree));
    // The half width must be tiny, so that all pixels share practically one angle of incidence and
    // any of them can be compared with the closed form. It must also stay well above float
    // rounding of x, or the window would collapse.
    constexpr float h = 0.00005f;
    world.scene->setCamera(quor_test::Perspective(x - h, x + h, -h, h, 1.0f));
}

// The published value checks the Fresnel helper itself, so that a slip in the helper cannot pass
// as agreement with the shader.
struct Case {
    double degrees;
    double published;  // R at 1 → 1.5
};

// A single sheet has no second surface, so light from the card is reduced once only. The card has
// one flat colour, which makes the place where the bent ray lands irrelevant. Head-on, the first
// channel is 0.04 × 1 + 0.96 × 0.2 = 0.232.
TEST(QuorMarvaneUberShaderRefraction, FirstInterfaceSplitsByExactFresnel) {
    const float4 E(1.0f, 0.5f, 0.25f, 1.0f);
    const float4 B(0.2f, 0.4f, 0.8f, 1.0f);
    for (const Case& c : {Case{0.0, 0.04}, Case{45.0, 0.05024}, Case{60.0, 0.08919}}) {
        UberWorld world(2, 2);
        LookDownAt(world, c.degrees);
        world.setEnvironment(E);
        world.addSquare(100.0f, -1.0f, Glass());
        world.addSquare(100.0f, -2.0f, Ref<Shader>(new FlatShader(B)));
        world.render();
        const double R = Fresnel(1.0, 1.5, c.degrees * kDegree);
        // Checked before the pixels, because R feeds every expectation below. At 45 degrees the
        // squared amplitudes are about 0.0920 and 0.0085, whose mean is 0.05024.
        EXPECT_NEAR(R, c.published, 5e-5) << c.degrees;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(world.pixel(0, 0)[k], R * E[k] + (1.0 - R) * B[k], 2e-4)
                << c.degrees << " degrees, channel " << k;
        // Environment and card both have a fourth component of 1, and the weights R and 1 − R add
        // up to 1, so the split must leave the coverage whole.
        EXPECT_NEAR(world.pixel(0, 0)[3], 1.0f, 1e-5f);
    }
}

// The camera ray meets the glass at x = 1 and then drops one more unit to the card. An unbent ray
// would land at x = 2, a refracted one at about 1.5345.
TEST(QuorMarvaneUberShaderRefraction, RefractedRayMeetsTheCardDisplacedBySnellsLaw) {
    UberWorld world(2, 2);
    LookDownAt(world, 45.0);
    world.addSquare(100.0f, -1.0f, Glass());
    world.addSquare(100.0f, -2.0f, Ref<Shader>(new PositionShader));
    world.render();
    // The environment is black: the pixel is (1 − R) × the card's hit position.
    const double R = Fresnel(1.0, 1.5, 45.0 * kDegree);
    // Dividing by the transmitted share turns the pixel back into a position. This works only
    // because nothing is added by reflection.
    const double x = world.pixel(0, 0)[0] / (1.0 - R);
    const double expected = std::tan(std::asin(std::sin(45.0 * kDegree) / 1.5));
    // A check of the arithmetic alone: sin 45° / 1.5 = 0.4714, an angle of about 28.13 degrees,
    // whose tangent is 0.5345.
    EXPECT_NEAR(expected, 0.5345, 1e-4);
    EXPECT_NEAR(x - 1.0, expected, 2e-3);
}

// The ray enters and leaves the box, yet only the entry may take its 4 %. A second split would
// give 0.96² = 0.9216 of the card instead of 0.96, a difference of about 0.008 in the first
// channel, far outside the tolerance.
TEST(QuorMarvaneUberShaderRefraction, HeadOnSlabSplitsOnlyAtItsFirstInterface) {
    UberWorld world(2, 2);
    LookDownAt(world, 0.0);
    const float4 B(0.2f, 0.4f, 0.8f, 1.0f);
    // A closed box from z = −1.5 to −1, faces outwards.
    const float lo[3] = {-50.0f, -50.0f, -1.5f}, hi[3] = {50.0f, 50.0f, -1.0f};
    // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is (50,
    // −50, −1), and corners 4 to 7 form the side nearest the camera.
    std::vector<float> p;
    for (int i = 0; i < 8; ++i)
        p.insert(p.end(),
                 {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
    // Two triangles for each side, wound counter-clockwise as seen from outside. The winding
    // matters because the facing decides whether a ray enters or leaves the glass. Triangle 4, 5,
    // 7 has its normal along +z, towards the camera.
    world.add(p, {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                  2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5},
              Glass());
    world.addSquare(100.0f, -3.0f, Ref<Shader>(new FlatShader(B)));
    world.render(8);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(world.pixel(1, 1)[k], 0.96f * B[k], 5e-4f) << k;
}

// The two angles lie on either side of the critical one. At 40 degrees R is about 0.245, so some
// 75 % of the card still shows; at 43 degrees nothing may come through.
TEST(QuorMarvaneUberShaderRefraction, FromInsideReflectionIsTotalBeyondTheCriticalAngle) {
    const double critical = std::asin(1.0 / 1.5) / kDegree;
    EXPECT_NEAR(critical, 41.81, 0.005);
    const float4 B(0.2f, 0.4f, 0.8f, 1.0f);
    for (double degrees : {40.0, 43.0}) {
        UberWorld world(2, 2);
        LookDownAt(world, degrees);
        // The glass faces away from the camera: the camera looks out of the medium.
        world.addSquare(100.0f, -1.0f, Glass(), true);
        world.addSquare(100.0f, -2.0f, Ref<Shader>(new FlatShader(B)));
        world.render();
        // The indices are swapped against the other tests, since the ray starts in the glass. The
        // reflected share adds nothing to the pixel because no environment is set.
        const double R = Fresnel(1.5, 1.0, degrees * kDegree);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(world.pixel(0, 0)[k], (1.0 - R) * B[k], 5e-4) << degrees << " " << k;
        if (degrees > critical) {
            // Exactly zero, not merely close to it: beyond the critical angle no refracted ray may
            // contribute even a rounding error.
            EXPECT_EQ(world.pixel(0, 0)[0], 0.0f);
        }
    }
}

}  // namespace

namespace {

// The camera ray meets the mirror at (1, 0, −1) and leaves along (1, 0, 1), reaching the wall at
// (3, 0, 1). Traced, the first channel is 0.5 × 0.9 = 0.45; from the environment alone it is 0.5 ×
// 0.3 = 0.15, although the wall is in the way.
TEST(QuorMarvaneUberShaderReflection, MirrorTracesTheSceneOrReadsOnlyTheEnvironment) {
    const float4 E(0.3f, 0.6f, 0.9f, 1.0f);
    const float4 W(0.9f, 0.5f, 0.1f, 1.0f);
    for (bool traced : {true, false}) {
        UberWorld world(2, 2);
        LookDownAt(world, 45.0);
        world.setEnvironment(E);
        // A zero argument leaves the surface without a colour of its own, so the pixel holds the
        // reflection alone.
        Ref<MarvaneUberShader> mirror = quor_test::PlainUber(0.0f);
        mirror->setParam("Reflection", 0.5f, 0.6f, 0.7f, 0.0f);
        mirror->setParam("TrueReflections", traced);
        world.addSquare(100.0f, -1.0f, mirror);
        // A wall at x = 3 facing back towards the mirror's reflection.
        world.add({3, -10, -2, 3, -10, 10, 3, 10, 10, 3, 10, -2}, {0, 1, 2, 0, 2, 3},
                  Ref<Shader>(new FlatShader(W)));
        world.render();
        const float4 seen = traced ? W : E;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(world.pixel(0, 0)[k], mirror->getReflection()[k] * seen[k], 2e-4f)
                << (traced ? "traced" : "environment only") << " channel " << k;
    }
}

// White ambient light and a white environment would brighten the pixel if the square were shaded
// or the background showed through, so zero in colour and coverage is a meaningful result.
TEST(QuorMarvaneUberShaderReflection, InvisibleFacesShowNothing) {
    UberWorld world(2, 2);
    LookDownAt(world, 0.0);
    world.setEnvironment(float4(1.0f, 1.0f, 1.0f, 1.0f));
    Ref<MarvaneUberShader> uber = quor_test::PlainUber(0.5f);
    uber->setParam("Ambient", 1.0f, 1.0f, 1.0f, 0.0f);
    Ref<TriangleMesh> square = world.addSquare(100.0f, -1.0f, uber);
    // One flag word for each of the square's two triangles; with only one set, the result would
    // depend on which triangle the pixel falls on.
    uint32_t flags[2] = {32u, 32u};
    square->setFaceStream(eFaceFlags, 1, UNSIGNED_INT, flags, 4);
    world.render();
    EXPECT_EQ(world.pixel(0, 0)[0], 0.0f);
    EXPECT_EQ(world.pixel(0, 0)[3], 0.0f);
}

}  // namespace

namespace {

// A float RGBA image of one colour.
struct FlatImage {
    // With one colour everywhere, a look-up returns the same value for any direction and any
    // filter, so the tests need not know where on the map a ray lands.
    explicit FlatImage(const float4& c) : image(4, 2, quor_test::kTextureFormats[5]) {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                for (int k = 0; k < 4; ++k)
                    image.setChannel(x, y, k, c[k]);
    }
    quor_test::TestImage image;
};

TEST(QuorMarvaneUberShaderReflection, EnvironmentMapIsTintedByReflectionAndItsMap) {
    Ref<TextureCache> cache = quor_test::MakeCache(1u << 24);
    const float4 C(0.2f, 0.4f, 0.6f, 1.0f);
    FlatImage environment(C);
    // The alpha of 0.5 mixes this red half and half with (0.5, 0.6, 0.7): 0.5 × 1 + 0.5 × 0.5 =
    // 0.75, then 0.3 and 0.35.
    FlatImage tintImage(float4(1.0f, 0.0f, 0.0f, 0.5f));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct { bool tinted, traced; } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        UberWorld world(2, 2);
        LookDownAt(world, 0.0);
        Ref<MarvaneUberShader> mirror = quor_test::PlainUber(0.0f);
        mirror->setParam("Reflection", 0.5f, 0.6f, 0.7f, 1.0f);
        // Starts as zeros, a singular transform for the shader's environment background.
        mirror->setParam("EnvironmentTransformLinearArray", identity, 16);
        mirror->setParam("TrueReflections", c.traced);
        // The temporary returned by MakeTexture lives until the end of the full expression, so the
        // raw pointer is still valid when the second Ref is built from it.
        mirror->setParam("EnvironmentTexture",
                         Ref<ITexture2D>(quor_test::MakeTexture(environment.image, cache).get()));
        if (c.tinted)
            mirror->setParam("ReflectionTexture",
                             Ref<ITexture2D>(quor_test::MakeTexture(tintImage.image, cache).get()));
        // The world has no environment here, so the colour expected below can come only from the
        // shader's own map.
        EXPECT_NE(mirror->getActiveEnvironment(), nullptr);
        world.addSquare(100.0f, -1.0f, mirror);
        world.render();
        // The reflectivity map is blended over "Reflection" by its alpha; a traced ray that
        // escapes reads the map as the look-up does.
        const float4 rho = c.tinted ? float4(0.75f, 0.3f, 0.35f, 1.0f) : mirror->getReflection();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(world.pixel(0, 0)[k], rho[k] * C[k], 2e-4f)
                << c.tinted << c.traced << " channel " << k;
    }
}

}  // namespace
