#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/renderers/defaultraytracer/QuorQueryScene.h"

namespace {

using namespace Quor;
using quor_test::ConstantShader;
using quor_test::QueryRay;
using quor_test::QueryScene;

constexpr uint32_t kSecondaryKind = 1u << 4;  // one diffuse bounce

struct Pane {
    double x0, y0, x1, y1, z;
    float4 color, alpha;
    bool transparent;
    float opacity;
};

// Horizontal panes at distinct heights in (1, 10), some of them covering most rays, tinted,
// a few opaque, with shadow opacities 1, 0.5, 0 and random ones.
std::vector<Pane> RandomSoup(std::mt19937& random, int count, float opaqueShare) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<double> corner(-2.0, 2.0);
    std::vector<Pane> panes;
    for (int k = 0; k < count; ++k) {
        Pane p;
        const double a = corner(random), b = corner(random), c = corner(random), d = corner(random);
        p.x0 = std::min(a, b) - 1.0, p.x1 = std::max(a, b) + 1.0;
        p.y0 = std::min(c, d) - 1.0, p.y1 = std::max(c, d) + 1.0;
        p.z = 1.0 + 9.0 * (k + 0.2 + 0.6 * unit(random)) / count;
        p.color = float4(unit(random), unit(random), unit(random), 0.0f);
        p.alpha = float4(0.05f + 0.8f * unit(random), 0.05f + 0.8f * unit(random),
                         0.05f + 0.8f * unit(random), 0.0f);
        p.transparent = unit(random) >= opaqueShare;
        const float opacities[] = {1.0f, 0.5f, 0.0f, unit(random)};
        p.opacity = opacities[random() % 4];
        panes.push_back(p);
    }
    return panes;
}

struct Soup {
    std::vector<Pane> panes;
    QueryScene scene;

    explicit Soup(std::vector<Pane> from) : panes(std::move(from)) {
        for (const Pane& p : panes)
            scene.addPane(float(p.x0), float(p.y0), float(p.x1), float(p.y1), float(p.z),
                          Ref<ConstantShader>(new ConstantShader(p.color, p.alpha, p.transparent)),
                          p.opacity);
    }

    // The panes the ray passes, nearest first; false when it passes within margin of an
    // edge, where float and double may disagree.
    bool crossed(const float4& o, const float4& d, double distance,
                 std::vector<const Pane*>& out) const {
        std::vector<std::pair<double, const Pane*>> hits;
        for (const Pane& p : panes) {
            const double t = (p.z - o[2]) / d[2];
            if (t <= 0.0 || t >= distance) continue;
            const double x = o[0] + t * d[0], y = o[1] + t * d[1];
            const double margin = 1e-3;
            const double inside = std::min({x - p.x0, p.x1 - x, y - p.y0, p.y1 - y});
            if (std::fabs(inside) < margin) return false;
            if (inside > 0) hits.emplace_back(t, &p);
        }
        std::sort(hits.begin(), hits.end());
        out.clear();
        for (const auto& h : hits)
            out.push_back(h.second);
        return true;
    }
};

// Per channel: what arrives through the panes, the product of (1 − alpha × opacity) over the
// transparent ones, (1 − opacity) over the opaque ones, nothing past an opaque one of full
// opacity.
float4 BruteForceTransmission(const std::vector<const Pane*>& crossed) {
    double t[3] = {1, 1, 1};
    for (const Pane* p : crossed) {
        for (int c = 0; c < 3; ++c) {
            if (p->transparent)
                t[c] *= 1.0 - double(p->alpha[c]) * p->opacity;
            else
                t[c] *= p->opacity >= 1.0f ? 0.0 : 1.0 - p->opacity;
        }
        if (!p->transparent && p->opacity >= 1.0f) return float4(0, 0, 0, 0);
    }
    return float4(float(t[0]), float(t[1]), float(t[2]), 1.0f);
}

// Front-to-back compositing in double, from the premultiplied sum: P += T·α·C, T *= 1 − α,
// coverage 1 − T, colour P / coverage; the walk stops once the mean coverage reaches 0.99,
// after an opaque surface it cannot see through (whatever coverage its shader answers), or at
// the background.
ColorPCA BruteForceComposite(const std::vector<const Pane*>& crossed, bool primary,
                             const float4& background, bool* stoppedByCoverage, bool* ambiguous) {
    *stoppedByCoverage = false;
    *ambiguous = false;
    double P[3] = {0, 0, 0}, T[3] = {1, 1, 1};
    const auto layer = [&](const float4& color, const double alpha[3]) {
        for (int c = 0; c < 3; ++c) {
            P[c] += T[c] * alpha[c] * color[c];
            T[c] *= 1.0 - alpha[c];
        }
    };
    const auto coverage = [&] { return (3.0 - T[0] - T[1] - T[2]) / 3.0; };
    bool ended = false;
    for (const Pane* p : crossed) {
        double alpha[3];
        const bool seeThrough = p->transparent || (!primary && p->opacity < 1.0f);
        // A secondary walk sees the layer with its coverage scaled by the shadow opacity.
        for (int c = 0; c < 3; ++c)
            alpha[c] = double(p->alpha[c]) * (!primary && seeThrough ? p->opacity : 1.0);
        layer(p->color, alpha);
        // Float and double may take opposite sides of the stop so close to it.
        if (std::fabs(coverage() - 0.99) < 1e-4) *ambiguous = true;
        if (!seeThrough || coverage() >= 0.99) {
            *stoppedByCoverage = seeThrough;
            ended = true;
            break;
        }
    }
    if (!ended) {
        const double opaque[3] = {1, 1, 1};
        layer(background, opaque);
    }
    ColorPCA result;
    for (int c = 0; c < 3; ++c) {
        const double a = 1.0 - T[c];
        result.alpha[c] = float(a);
        result.color[c] = a > 0 ? float(P[c] / a) : 0.0f;
    }
    return result;
}

TEST(QuorRenderContextWalks, ShadowRaysMultiplyTheTransmissionOfEveryPaneTheyCross) {
    std::mt19937 random(17);
    std::uniform_real_distribution<float> spread(-1.5f, 1.5f), tilt(-0.3f, 0.3f);
    int checked = 0;
    for (int soupIndex = 0; soupIndex < 6; ++soupIndex) {
        Soup soup(RandomSoup(random, 12, 0.2f));
        ASSERT_TRUE(soup.scene.prepare());
        RenderContext& context = soup.scene.context();
        std::vector<const Pane*> crossed;
        for (int r = 0; r < 200; ++r) {
            const float4 o(spread(random), spread(random), 0.0f, 1.0f);
            const float4 d = gml::Normalized(float4(tilt(random), tilt(random), 1.0f, 0.0f));
            const float distance = 12.0f / d[2];
            if (!soup.crossed(o, d, distance, crossed)) continue;
            RayQueryContext ray = QueryRay(o, d, distance);
            float4 transmission;
            context.inShadow(ray, transmission);
            const float4 expected = BruteForceTransmission(crossed);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(transmission[c], expected[c], 1e-5f) << soupIndex << " ray " << r;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(QuorRenderContextWalks, TransparencyEqualsFrontToBackCompositingWithItsStop) {
    std::mt19937 random(23);
    std::uniform_real_distribution<float> spread(-1.5f, 1.5f), tilt(-0.3f, 0.3f);
    const float4 eye(0.1f, 0.2f, 0.9f, 0.0f), ibl(0.8f, 0.6f, 0.1f, 0.0f);
    int checked = 0, stoppedEarly = 0;
    for (int soupIndex = 0; soupIndex < 6; ++soupIndex) {
        Soup soup(RandomSoup(random, 16, 0.08f));
        soup.scene.scene().getEyeBackgroundShaderPtr()->setParam("Background Color", eye[0], eye[1],
                                                                 eye[2], 1.0f);
        soup.scene.scene().getIBLShaderPtr()->setParam("Background Color", ibl[0], ibl[1], ibl[2],
                                                       1.0f);
        ASSERT_TRUE(soup.scene.prepare());
        RenderContext& context = soup.scene.context();
        std::vector<const Pane*> crossed;
        for (int r = 0; r < 200; ++r) {
            const float4 o(spread(random), spread(random), 0.0f, 1.0f);
            const float4 d = gml::Normalized(float4(tilt(random), tilt(random), 1.0f, 0.0f));
            if (!soup.crossed(o, d, 1e9, crossed)) continue;
            for (const bool primary : {true, false}) {
                const RayQueryContext ray = QueryRay(o, d, 1e16f, primary ? 0 : kSecondaryKind);
                ColorPCA result;
                context.evaluateTransparencies(ray, o, d, result);
                bool stopped = false, ambiguous = false;
                const ColorPCA expected = BruteForceComposite(crossed, primary, primary ? eye : ibl,
                                                              &stopped, &ambiguous);
                if (ambiguous) continue;
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(result.color[c], expected.color[c], 2e-5f) << soupIndex << " " << r;
                    EXPECT_NEAR(result.alpha[c], expected.alpha[c], 2e-5f) << soupIndex << " " << r;
                }
                EXPECT_EQ(result.color[3], 0.0f);
                EXPECT_EQ(result.alpha[3], 0.0f);
                EXPECT_FALSE(result.dispersed);
                if (stopped) ++stoppedEarly;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 1000);
    EXPECT_GT(stoppedEarly, 50) << "of " << checked;  // the 0.99 stop was exercised
}

// The cases of the walks the soups do not reach: flags 4 and 16, a missing background, the
// edge cases of the two colour layers.
TEST(QuorRenderContextWalks, FlaggedPanesAndMissingBackgrounds) {
    const float4 green(0, 1, 0, 0), red(1, 0, 0, 0), o(0, 0, 0, 1), up(0, 0, 1, 0);
    const auto constant = [](float4 color, float4 alpha, bool transparent) {
        return Ref<ConstantShader>(new ConstantShader(color, alpha, transparent));
    };
    {
        // A pane of coverage 0.2 and colour G before an opaque red wall R: 0.2 G + 0.8 R.
        QueryScene s;
        s.addPane(-1, -1, 1, 1, 1, constant(green, float4(0.2f, 0.2f, 0.2f, 0), true));
        s.addPane(-1, -1, 1, 1, 2, constant(red, float4(1, 1, 1, 0), false));
        ASSERT_TRUE(s.prepare());
        ColorPCA result;
        s.context().evaluateTransparencies(QueryRay(o, up), o, up, result);
        EXPECT_NEAR(result.color[0], 0.8f, 1e-6f);
        EXPECT_NEAR(result.color[1], 0.2f, 1e-6f);
        EXPECT_EQ(result.alpha, float4(1, 1, 1, 0));
    }
    {
        // Flag 4 passes through, flag 16 ends the walk as if nothing had been hit; without an
        // eye background the end shows the all-zero result.
        QueryScene s;
        s.addPane(-1, -1, 1, 1, 1, constant(green, float4(1, 1, 1, 0), false), 1.0f, 4 | 3);
        s.addPane(-1, -1, 1, 1, 2, constant(green, float4(0.5f, 0, 0, 0), true));
        s.addPane(-1, -1, 1, 1, 3, constant(red, float4(1, 1, 1, 0), false), 1.0f, 16 | 3);
        s.scene().setEyeBackgroundShader(nullptr);
        ASSERT_TRUE(s.prepare());
        ColorPCA result;
        s.context().evaluateTransparencies(QueryRay(o, up), o, up, result);
        // Only red coverage was ever added: the layer is taken whole (empty accumulation).
        EXPECT_EQ(result.alpha, float4(0.5f, 0, 0, 0));
        EXPECT_EQ(result.color, float4(0, 1, 0, 0));
    }
    {
        // Shadow opacity 0 does not dim, 0.5 halves an opaque pane, two half panes quarter.
        QueryScene s;
        s.addPane(-1, -1, 1, 1, 1, constant(green, float4(0.5f, 0.5f, 0.5f, 0), true), 0.0f);
        s.addPane(-1, -1, 1, 1, 2, constant(green, float4(1, 1, 1, 0), false), 0.5f);
        s.addPane(-1, -1, 1, 1, 3, constant(green, float4(0.5f, 0.5f, 0.5f, 0), true));
        s.addPane(-1, -1, 1, 1, 4, constant(green, float4(0.5f, 0.5f, 0.5f, 0), true));
        ASSERT_TRUE(s.prepare());
        float4 transmission;
        RayQueryContext ray = QueryRay(o, up, 10.0f);
        s.context().inShadow(ray, transmission);
        EXPECT_NEAR(transmission[0], 0.125f, 1e-6f);
        EXPECT_NEAR(transmission[2], 0.125f, 1e-6f);
        EXPECT_EQ(transmission[3], 1.0f);
        RayQueryContext arrived = QueryRay(o, up, 1e-13f);
        s.context().inShadow(arrived, transmission);
        EXPECT_EQ(transmission, float4(1, 1, 1, 1));
    }
}

// A shadow walk towards a light at infinity gives up after 10000 segments with what it has
// gathered, like the transparency walk: here the first 10000 of 10050 faint panes.
TEST(QuorRenderContextWalks, ShadowWalkEndsAtItsSegmentLimit) {
    QueryScene s;
    constexpr int kPanes = 10050;
    constexpr float kAlpha = 1e-3f;
    s.addStack(kPanes, 1.0f, 1e-3f,
               Ref<ConstantShader>(new ConstantShader(float4(0, 0, 0, 0),
                                                      float4(kAlpha, kAlpha, kAlpha, 0), true)));
    ASSERT_TRUE(s.prepare());
    const float4 o(0, 0, 0, 1), up(0, 0, 1, 0);
    RayQueryContext ray = QueryRay(o, up, INFINITY);
    float4 transmission;
    s.context().inShadow(ray, transmission);
    const double expected = std::pow(1.0 - kAlpha, 10000);
    EXPECT_NEAR(transmission[0], expected, 1e-3 * expected);
    EXPECT_EQ(transmission[3], 1.0f);
}

TEST(QuorRenderContextWalks, FilterTransmissionOfAColour) {
    const float4 t =
        RenderContext::generateAlphaBetaGammaTFromRGBA(float4(0.2f, 0.6f, 1, 0.5f), 0.8f);
    EXPECT_NEAR(t[0], 1 - 0.4f * 0.8f, 1e-6f);
    EXPECT_NEAR(t[1], 1 - 0.4f * 0.4f, 1e-6f);
    EXPECT_NEAR(t[2], 1.0f, 1e-6f);
    EXPECT_NEAR(t[3], 0.6f, 1e-6f);
}

}  // namespace
