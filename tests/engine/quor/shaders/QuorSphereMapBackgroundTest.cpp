// The image backgrounds against closed forms: the three layouts' direction-to-image mappings,
// the texel blend with the parameters, and the environment light's furnace (a uniform map gives
// its own colour back, for any normal and any rotation of the map).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "engine/quor/src/lights/QuorSphericalEnvIBLLight.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/samplers/QuorTiledEnvTexture2DSampler.h"
#include "engine/quor/src/shaders/QuorEnvironmentMapBackground.h"
#include "engine/quor/src/shaders/QuorSphereMapBackground.h"
#include "tests/engine/quor/lights/QuorLightTestKit.h"
#include "tests/engine/quor/renderers/defaultraytracer/QuorQueryScene.h"
#include "tests/engine/quor/textures/QuorTextureTestKit.h"

namespace {

using namespace Quor;
using quor_test::TestImage;

constexpr double kPi = std::numbers::pi;
// Setting this as the transform makes map and world directions the same, so the closed forms can
// be applied to a direction as it stands.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Fill the image first, then call make(), which builds the texture from it. The texture is
// declared after the cache, so its reference is released first.
struct ImageTexture {
    ImageTexture(int width, int height) : image(width, height, quor_test::kTextureFormats[5]) {}
    void make() { texture = quor_test::MakeTexture(image, cache); }
    void fill(const float4& c) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                for (int k = 0; k < 4; ++k)
                    image.setChannel(x, y, k, c[k]);
    }
    TestImage image;
    Ref<TextureCache> cache = quor_test::MakeCache(64ul << 20);
    Ref<Texture2D> texture;
};

// Normalises in double and narrows at the end; w is 0, as for a direction. The input must not be
// the zero vector, since its length is a divisor.
float4 Unit(double x, double y, double z) {
    const double l = std::sqrt(x * x + y * y + z * z);
    return float4(static_cast<float>(x / l), static_cast<float>(y / l), static_cast<float>(z / l),
                  0.0f);
}

// Three independent normal variates have no preferred direction, so normalising them spreads the
// points evenly over the sphere, without the crowding at the poles that uniform angles would give.
// A fixed seed keeps a run repeatable.
std::vector<float4> RandomDirections(int n, unsigned seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> gauss;
    std::vector<float4> out;
    for (int i = 0; i < n; ++i)
        out.push_back(Unit(gauss(generator), gauss(generator), gauss(generator)));
    return out;
}

// One background is switched through the three layouts in turn, so the order matters: the mirror
// ball flag stays set while the light probe flag refines it, and the identity transform set before
// the first loop serves them all.
TEST(QuorSphereMapBackground, LayoutsMapDirectionsByTheirClosedForms) {
    Ref<SphereMapBackground> bg(new SphereMapBackground);
    // The default transform takes (x, y, z) to (−x, −z, −y).
    const float4 mapped = bg->toMap(float4(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_NEAR(mapped[0], -1.0f, 1e-6f);
    EXPECT_NEAR(mapped[1], -3.0f, 1e-6f);
    EXPECT_NEAR(mapped[2], -2.0f, 1e-6f);
    // toWorld must undo toMap: the 2 in y went to z as −2 and has to come back as 2 in y.
    const float4 back = bg->toWorld(mapped);
    EXPECT_NEAR(back[1], 2.0f, 1e-5f);

    bg->setParam("EnvironmentTransform", kIdentity, 16);
    for (const float4& d : RandomDirections(50, 3)) {
        // Latitude–longitude: u from the azimuth about +y, v from the polar angle.
        const float4 uv = bg->mapDirection(d);
        // For example, +z has azimuth 0 and lands at u = 0.5, and +x has azimuth π/2 and lands at
        // u = 0.75. In v, +y is at 0 and −y at 1.
        EXPECT_NEAR(uv[0], (std::atan2(d[0], d[2]) + kPi) / (2.0 * kPi), 1e-5);
        EXPECT_NEAR(uv[1], std::acos(static_cast<double>(d[1])) / kPi, 1e-5);
    }
    const float4 centre = bg->mapDirection(float4(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(centre[0], 0.5f, 1e-6f);
    EXPECT_NEAR(centre[1], 0.5f, 1e-6f);
    // At the poles the formula gives exactly 0 and 1, but v is held within [1e-6, 0.999999], so
    // the limits themselves are expected.
    EXPECT_EQ(bg->mapDirection(float4(0.0f, 1.0f, 0.0f, 0.0f))[1], 1e-6f);
    EXPECT_EQ(bg->mapDirection(float4(0.0f, -1.0f, 0.0f, 0.0f))[1], 0.999999f);
    EXPECT_EQ(bg->mapDirection(float4())[0], 0.0f);  // reported, read at (0, 0)

    bg->setParam("Is a Mirror Ball", true);
    for (const float4& d : RandomDirections(50, 5)) {
        // The ball reflects −d: the image point is the half-way normal between −d and +z.
        const float4 uv = bg->mapDirection(d);
        // The sum of −d and +z, normalised. For d = (1, 0, 0) it is (−1, 0, 1) / √2, so u = 0.5 −
        // 0.354 = 0.146. For d = +z the sum is zero and has no direction.
        const float4 h = Unit(-d[0], -d[1], 1.0 - d[2]);
        EXPECT_NEAR(uv[0], 0.5 + 0.5 * h[0], 2e-4);
        EXPECT_NEAR(uv[1], 0.5 + 0.5 * h[1], 2e-4);
    }
    const float4 ballCentre = bg->mapDirection(float4(0.0f, 0.0f, -1.0f, 0.0f));
    EXPECT_NEAR(ballCentre[0], 0.5f, 1e-6f);

    bg->setParam("Mirror Ball is a Light Probe", true);
    for (const float4& d : RandomDirections(50, 7)) {
        // Angular map of −d: radius proportional to the angle from +z, 0.5 at the opposite pole.
        const float4 uv = bg->mapDirection(d);
        const double x = -d[0], y = -d[1], z = -d[2];
        const double r = std::sqrt(x * x + y * y);
        // Dividing by r makes (x, y) a unit vector, so the image point lies angle / 2π from the
        // centre. For d = (1, 0, 0), x = −1, r = 1 and the angle is π/2, so f = 0.25 and u = 0.25.
        const double f = std::acos(z) / (2.0 * kPi * r);
        EXPECT_NEAR(uv[0], 0.5 + f * x, 2e-4);
        EXPECT_NEAR(uv[1], 0.5 + f * y, 2e-4);
    }
    // Here r is 0 and the closed form above would be 0 / 0, so the centre is checked by itself.
    EXPECT_NEAR(bg->mapDirection(float4(0.0f, 0.0f, -1.0f, 0.0f))[1], 0.5f, 1e-6f);
}

// A background over a random 8 × 4 map with alpha 0.25, Background Color red, identity frame.
struct MappedBackground {
    MappedBackground() {
        map.image.fillRandom(9);
        // Overwrites the random alpha with one value, which filtering between texels cannot
        // change, so expected() can use fixed blend weights. This has to happen before make()
        // builds the texture.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                map.image.setChannel(x, y, 3, 0.25f);
        map.make();
        bg->setParam("Environment Map", Ref<ITexture2D>(map.texture.get()));
        bg->setParam("EnvironmentTransform", kIdentity, 16);
        bg->setParam("Background Color", 1.0f, 0.0f, 0.0f, 1.0f);
    }
    // 0.25 · texel + 0.75 · red, times k.
    float4 expected(const float4& texel, float k) const {
        // With a red texel value of 0.4 and k = 2 this gives 2 · (0.1 + 0.75) = 1.7. Green and
        // blue have no second term because the background colour is 0 there.
        return float4(k * (0.25f * texel[0] + 0.75f), k * 0.25f * texel[1], k * 0.25f * texel[2],
                      0.0f);
    }
    ImageTexture map{8, 4};
    Ref<SphereMapBackground> bg{new SphereMapBackground};
};

TEST(QuorSphereMapBackground, ShadeAndEvaluateBlendTheTexelOverTheBackgroundColour) {
    MappedBackground m;
    RenderContext context;
    RayQueryContext ray;
    ray.mvDirection = Unit(0.3, 0.4, 0.5);
    // Constant until "Use Constant Color" is cleared.
    EXPECT_NEAR(m.bg->shade(ray, context).color[0], 1.0f, 1e-6f);
    m.bg->setParam("Use Constant Color", false);
    m.bg->setParam("Brightness", 2.0f);

    for (const float4& d : RandomDirections(20, 11)) {
        // u and v below come from the unit vector d, so shade has to normalise the ray direction
        // itself to reach the same texel.
        ray.mvDirection = d * 3.0f;  // not of unit length
        const double u = (std::atan2(d[0], d[2]) + kPi) / (2.0 * kPi);
        const double v = std::acos(static_cast<double>(d[1])) / kPi;
        const float4 texel = m.map.texture->sampleFinestLevel(
            float2(static_cast<float>(u), static_cast<float>(v)), Texture2D::kRepeatClamp);
        // With the flag clear the result carries the brightness of 2; with it set the same lookup
        // comes back unscaled, hence the factors 2 and 1 in the checks.
        ray.mbShaderLookup = false;
        const ColorPCA scaled = m.bg->shade(ray, context);
        ray.mbShaderLookup = true;
        const ColorPCA unscaled = m.bg->shade(ray, context);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(scaled.color[k], m.expected(texel, 2.0f)[k], 2e-4f);
            EXPECT_NEAR(unscaled.color[k], m.expected(texel, 1.0f)[k], 2e-4f);
            // The map's alpha of 0.25 is used up in the blend; the background itself stays opaque.
            EXPECT_EQ(scaled.alpha[k], 1.0f);
        }
        // evaluate reads the sampler's snapshot cell.
        const float4 cell = m.bg->getSampler()->sampleBilinearWrapU(
            float4(static_cast<float>(u), static_cast<float>(v), 0.0f, 0.0f), 0.0f);
        // evaluate is compared with the sampler's own reading, not with the texture's, and it
        // applies the brightness as well.
        const ColorPCA seen = m.bg->evaluate(float4(), d, false);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen.color[k], m.expected(cell, 2.0f)[k], 2e-4f);
    }

    // A regular image: camera rays read (s, 1 − t) through the default corners, clamped;
    // secondary rays see nothing.
    m.bg->setParam("Is a Regular Image", true);
    m.bg->setParam("Brightness", 1.0f);
    // The loop left this flag set, so it is cleared to return to an ordinary camera ray.
    ray.mbShaderLookup = false;
    // t = 0.2 is read at 1 − 0.2 = 0.8, the second coordinate of the texel fetched below.
    ray.mvSamplePos = float4(0.3f, 0.2f, 0.0f, 0.0f);
    const float4 texel =
        m.map.texture->sampleFinestLevel(float2(0.3f, 0.8f), Texture2D::kClampClamp);
    const ColorPCA regular = m.bg->shade(ray, context);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(regular.color[k], m.expected(texel, 1.0f)[k], 1e-5f);
    // A kind bit makes this a secondary ray. The alpha checked below is 0 too, so the image is
    // absent for it, not merely black.
    ray.mnKindBits = 1u << 4;
    const ColorPCA secondary = m.bg->shade(ray, context);
    EXPECT_EQ(secondary.color[0], 0.0f);
    EXPECT_EQ(secondary.alpha[0], 0.0f);
}

// Drawn directions and the harmonics are two independent routes to the same integral, so both must
// return the map's 0.8. The steps are ordered: the sampler is inspected before the first draw, and
// the settings that spoil the furnace come last.
TEST(QuorSphereMapBackground, UniformMapLightsLikeItsColourForAnyNormalAndRotation) {
    ImageTexture map(256, 128);
    map.fill(float4(0.8f, 0.8f, 0.8f, 1.0f));
    map.make();
    Ref<SphereMapBackground> bg(new SphereMapBackground);
    EXPECT_TRUE(bg->getUseImportanceSampling());  // no map: the flag
    bg->setParam("Use Constant Color", false);
    bg->setParam("Environment Map", Ref<ITexture2D>(map.texture.get()));
    // A rotation by 0.7 radians about (1, 2, 2) / 3, rows of the row-vector convention.
    const double a = 0.7, c = std::cos(a), s = std::sin(a);
    // The axis has unit length, since 1 + 4 + 4 = 9, as the rotation formula requires.
    const double ax[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    float rotation[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double r = (i == j ? c : 0.0) + (1.0 - c) * ax[i] * ax[j];
            // The index that is neither i nor j, so (0, 1) gives 2. On the diagonal it would be 3,
            // 1 or −1, which is why ax[k] is read only when i and j differ.
            const int k = 3 - i - j;
            // The sine term changes sign across the diagonal. With c = 0.765 and s = 0.644, entry
            // (0, 1) is 0.052 − 0.429 = −0.377 and entry (1, 0) is 0.052 + 0.429 = 0.482.
            if (i != j) r += (((j - i + 3) % 3 == 1) ? -1.0 : 1.0) * s * ax[k];
            // The stride of 4 fills the upper 3 × 3 block and leaves the last row and column as
            // initialised, so there is no translation.
            rotation[4 * i + j] = static_cast<float>(r);
        }
    bg->setParam("EnvironmentTransform", rotation, 16);

    // The lobe tables wait for the first draw.
    ASSERT_NE(bg->getSampler(), nullptr);
    EXPECT_TRUE(bg->getSampler()->hasImage());
    EXPECT_FALSE(bg->getSampler()->hasTables());
    // The answer is already true without tables, so asking the question does not force them to be
    // built.
    EXPECT_TRUE(bg->getUseImportanceSampling());

    std::mt19937 generator(19);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const float4& n : RandomDirections(4, 13)) {
        double sum = 0.0;
        constexpr int kSamples = 20000;
        for (int i = 0; i < kSamples; ++i) {
            float4 direction;
            float weight = 0.0f;
            // A refused draw adds nothing but still counts in kSamples. Dividing by the accepted
            // draws alone would push the mean up.
            if (bg->getDiffuseWeightedImportanceSampledRandomRayDirection(
                    unit(generator), unit(generator), n, &direction, &weight))
                sum += weight * bg->evaluate(float4(), direction, false).color[0];
        }
        // The weight carries the cosine and the sampling density, so the mean estimates the colour
        // itself. The tolerance is 2 % of 0.8.
        EXPECT_NEAR(sum / kSamples, 0.8, 0.016) << n[0] << " " << n[1];
        // The harmonics answer the cosine-weighted mean, not π times it.
        EXPECT_NEAR(bg->getUnoccludedDiffuseWeightedColor(n).color[1], 0.8f, 0.008f);
    }
    EXPECT_TRUE(bg->getSampler()->hasTables());

    // Harmonics from three zero matrices: black, alpha the brightness.
    bg->setParam("Brightness", 0.5f);
    // Brightness scales the colour, which is 0 with zero matrices, and also appears as the alpha,
    // so the two checks below tell a black answer from a missing one.
    bg->setParam("Derive Spherical Harmonics From Image", false);
    const ColorPCA dark = bg->getUnoccludedDiffuseWeightedColor(float4(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(dark.color[0], 0.0f);
    EXPECT_EQ(dark.alpha[0], 0.5f);

    // A map narrower than 32 texels cannot be importance-sampled.
    ImageTexture narrow(16, 8);
    // The map is uniform again and the settings for importance sampling are untouched, so the
    // refusal below comes from its size.
    narrow.fill(float4(1.0f, 1.0f, 1.0f, 1.0f));
    narrow.make();
    bg->setParam("Environment Map", Ref<ITexture2D>(narrow.texture.get()));
    EXPECT_FALSE(bg->getUseImportanceSampling());
}

// The furnace through the environment light: a uniform map C lights a diffuse kd with kd C,
// whatever the normal, once the light draws its directions from the map's sampler.
TEST(QuorSphereMapBackground, UniformMapFurnaceThroughTheEnvironmentLightGivesKdC) {
    ImageTexture map(256, 128);
    map.fill(float4(0.8f, 0.8f, 0.8f, 1.0f));
    map.make();
    Ref<SphereMapBackground> bg(new SphereMapBackground);
    bg->setParam("Use Constant Color", false);
    bg->setParam("Environment Map", Ref<ITexture2D>(map.texture.get()));
    Ref<SphericalEnvIBLLight> light(new SphericalEnvIBLLight);
    light->setEnvironment(bg);
    // Without this the light would not take its directions from the map's sampler, and the mean
    // below would test another path.
    ASSERT_TRUE(light->hasImportanceSampling());
    // A scene with nothing in it, so no geometry can block the environment.
    quor_test::QueryScene empty;
    ASSERT_TRUE(empty.prepare());
    for (const float4& n : RandomDirections(3, 23)) {
        quor_test::LitPoint at;
        at.N = n;
        at.Vw = n;
        const float4 mean = quor_test::MeanLight(*light, empty.context(),
                                                 quor_test::DiffuseMaterial(0.5f), 256, at);
        // kd · C = 0.5 · 0.8 = 0.4, with a tolerance of 2 %.
        EXPECT_NEAR(mean[0], 0.4f, 0.008f) << n[0] << " " << n[1];
    }
}

// The lobe tables are built by whichever worker draws first; the others wait for them and
// every worker's furnace comes out right.
TEST(QuorSphereMapBackgroundThreaded, WorkersDrawingAtOnceShareOneBuildOfTheTables) {
    // Smaller than the maps above, but still wide enough for importance sampling, which needs 32
    // texels.
    ImageTexture map(64, 32);
    map.fill(float4(0.8f, 0.8f, 0.8f, 1.0f));
    map.make();
    Ref<SphereMapBackground> bg(new SphereMapBackground);
    bg->setParam("Use Constant Color", false);
    bg->setParam("Environment Map", Ref<ITexture2D>(map.texture.get()));
    // The workers see the background as const, although the first draw builds the tables behind
    // that interface. Nothing has drawn yet, so the build falls within the threads' run.
    const SphereMapBackground& shared = *bg;
    constexpr int kWorkers = 4;
    // Sized before the threads start, so the storage never moves, and each worker writes just its
    // own element; no lock is needed.
    std::vector<double> means(kWorkers, 0.0);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // w is captured by value because the loop changes it while the workers run. Each worker
        // also has its own generator, as a shared one would be a data race.
        workers.emplace_back([&shared, &means, w] {
            std::mt19937 generator(100 + w);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            const float4 n = Unit(0.2 * w, 1.0, 0.3);
            double sum = 0.0;
            constexpr int kSamples = 4000;
            for (int i = 0; i < kSamples; ++i) {
                float4 direction;
                float weight = 0.0f;
                if (shared.getDiffuseWeightedImportanceSampledRandomRayDirection(
                        unit(generator), unit(generator), n, &direction, &weight))
                    sum += weight * shared.evaluate(float4(), direction, false).color[0];
            }
            means[static_cast<std::size_t>(w)] = sum / kSamples;
        });
    }
    // Joining comes before means is read: it makes the workers' writes visible here, and a
    // joinable thread must not be destroyed.
    for (std::thread& t : workers)
        t.join();
    // With 4000 draws in place of 20000 the noise is about √5 = 2.2 times larger, so the tolerance
    // is wider than in the single-threaded furnace.
    for (double mean : means)
        EXPECT_NEAR(mean, 0.8, 0.04);
    EXPECT_TRUE(bg->getSampler()->hasTables());
}

// Checks shade against the reversed ray direction under the latitude–longitude formula, then
// evaluate, which does not follow the map at all, and finally the choice of image level by width.
TEST(QuorEnvironmentMapBackground, LooksOppositeTheRayAndEvaluatesToRed) {
    ImageTexture map(8, 4);
    map.image.fillRandom(21);
    map.make();
    Ref<EnvironmentMapBackground> bg(new EnvironmentMapBackground);
    bg->setParam("Use Constant Color", false);
    RenderContext context;
    RayQueryContext ray;
    ray.mvDirection = float4(0.0f, 0.0f, -1.0f, 0.0f);
    EXPECT_NEAR(bg->shade(ray, context).color[1], 0.7f, 1e-6f);  // no map: constant
    bg->setParam("Environment Map", Ref<ITexture2D>(map.texture.get()));
    bg->setParam("Brightness", 2.0f);
    bg->setParam("ColorAdd", 0.1f, 0.0f, 0.0f, 0.0f);
    // Each u, v belongs to the negated direction. The ray along −x looks up +x, whose azimuth π/2
    // gives u = 0.75; the ray along +y looks up −y, where v stops at the upper limit.
    const struct {
        float4 direction;
        float u, v;
    } cases[] = {
        {float4(0.0f, 0.0f, -1.0f, 0.0f), 0.5f, 0.5f},
        {float4(0.0f, 1.0f, 0.0f, 0.0f), 1e-6f, 0.999999f},
        {float4(-1.0f, 0.0f, 0.0f, 0.0f), 0.75f, 0.5f},
    };
    for (const auto& c : cases) {
        ray.mvDirection = c.direction;
        const float4 texel = map.texture->sampleLevel(0, c.u, c.v, Texture2D::kRepeatClamp);
        const float a = texel[3];
        const ColorPCA seen = bg->shade(ray, context);
        // ColorAdd joins the texel before the blend, so alpha scales it, and the brightness
        // multiplies the whole. A texel of 0.4 with alpha 0.5 gives 2 · (0.25 + 0.35) = 1.2. Blue,
        // below, has no added part.
        EXPECT_NEAR(seen.color[0], 2.0f * (a * (texel[0] + 0.1f) + (1.0f - a) * 0.7f), 1e-5f);
        EXPECT_NEAR(seen.color[2], 2.0f * (a * texel[2] + (1.0f - a) * 0.7f), 1e-5f);
    }
    // The map, the brightness of 2 and ColorAdd are all still set, yet the answer is plain red at
    // 1.
    const ColorPCA red = bg->evaluate(float4(), float4(0.0f, 1.0f, 0.0f, 0.0f), false);
    EXPECT_EQ(red.color[0], 1.0f);
    EXPECT_EQ(red.color[1], 0.0f);
    EXPECT_EQ(red.alpha[0], 1.0f);

    const struct {
        // The level is the number of halvings that bring the width below 4096: 8191 needs one, to
        // 4095, while 8192 needs two, as one leaves exactly 4096.
        int width, level;
    } levels[] = {{512, 0}, {4095, 0}, {4096, 1}, {8191, 1}, {8192, 2}, {65536, 5}};
    for (const auto& l : levels)
        EXPECT_EQ(EnvironmentMapBackground::LevelForWidth(l.width, 20), l.level) << l.width;
    // The width asks for level 5, but the second argument caps the result at one less than itself,
    // here 3 − 1 = 2.
    EXPECT_EQ(EnvironmentMapBackground::LevelForWidth(65536, 3), 2);
}

}  // namespace
