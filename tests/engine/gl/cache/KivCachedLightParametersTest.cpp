/*
 * Pins down when two cached light records count as having different shadows, and what a reset of
 * the shadow record leaves standing. The staleness cases compare a default record with one that
 * differs in a single field, so that field alone decides the answer. The reset case fills a
 * standalone shadow record and shows which values return to their defaults.
 */
#include "engine/gl/cache/KivCachedLightParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(KivCachedLightParameters, FreshRecordsAgreeAndShadeFullyLit) {
    const KivCachedLightParameters a, b;
    EXPECT_FALSE(a.DidShadowChange(b));
    EXPECT_EQ(a.shadow.shadowTexture, kKivNoShadowTexture);
    // Any world point lands at atlas (0, 0), depth -2.
    const gml::Vector4f p = a.shadow.worldToShadowMap[5] * gml::Vector4f(3.0f, -7.0f, 11.0f, 1.0f);
    EXPECT_EQ(p, gml::Vector4f(0.0f, 0.0f, -2.0f, 1.0f));
    EXPECT_EQ(a.light.intensity, 0.0f);  // the light copy starts zeroed
}

TEST(KivCachedLightParameters, OnlyPlaceColourSoftnessAndSwitchMakeShadowsStale) {
    struct Case {
        const char* what;
        // A lambda without captures converts to this plain function pointer, so the edits must
        // work through their argument alone.
        void (*edit)(KivCachedLightParameters&);
        bool stale;
    };
    const Case cases[] = {
        {"colour x intensity", [](KivCachedLightParameters& p) { p.effectiveColor.e[0] = 0.5f; },
         true},
        {"target w", [](KivCachedLightParameters& p) { p.target.e[3] = 1.0f; }, true},
        {"softness", [](KivCachedLightParameters& p) { p.light.shadowSoftness = 0.25f; }, true},
        {"casts shadows", [](KivCachedLightParameters& p) { p.light.castsShadows = 1; }, true},
        {"cone alone", [](KivCachedLightParameters& p) { p.coneTerms.e[0] = 0.9f; }, false},
        {"attenuation alone", [](KivCachedLightParameters& p) { p.attenuationTerms.e[1] = 4.0f; },
         false},
        {"name alone", [](KivCachedLightParameters& p) { p.light.list.name[0] = 'L'; }, false},
        {"exactly the tolerance",
         [](KivCachedLightParameters& p) { p.positionOrDirection.e[1] = 1e-7f; }, false},
        {"beyond the tolerance",
         [](KivCachedLightParameters& p) { p.positionOrDirection.e[1] = 2e-7f; }, true},
        {"not a number",
         [](KivCachedLightParameters& p) {
             // NaN makes every ordered comparison false, so a difference that is NaN does not
             // exceed the tolerance and the record counts as unchanged.
             p.positionOrDirection.e[2] = std::numeric_limits<float>::quiet_NaN();
         },
         false},
    };
    for (const Case& c : cases) {
        // Both records are rebuilt for each case, otherwise the edits would add up and a later
        // case could be stale because of an earlier one.
        const KivCachedLightParameters kept;
        KivCachedLightParameters current;
        c.edit(current);
        EXPECT_EQ(kept.DidShadowChange(current), c.stale) << c.what;
    }
}

TEST(KivCachedShadowParameters, ResetKeepsDepthRangeAndPenumbra) {
    KivCachedShadowParameters s;
    s.shadowTexture = 12;
    s.tileFraction = 0.5f;
    s.penumbraExtent[0] = 0.01f;
    s.depthRange[0] = 1.0f;
    s.depthRange[1] = 40.0f;
    // Identity differs from the default matrix, so the comparison after Reset passes only if Reset
    // really rewrites this slot.
    s.worldToShadowMap[0] = gml::Matrix4f::Identity();
    s.bufferCount = 3;
    // Declared first and assigned afterwards, so the assignment operator is exercised and not the
    // copy constructor.
    KivCachedShadowParameters copy;
    copy = s;
    EXPECT_EQ(copy.depthRange[1], 40.0f);
    EXPECT_EQ(copy.penumbraExtent[0], 0.01f);
    s.Reset();
    EXPECT_EQ(s.shadowTexture, kKivNoShadowTexture);
    EXPECT_EQ(s.tileFraction, 0.0f);
    EXPECT_EQ(s.bufferCount, 0);
    EXPECT_EQ(s.worldToShadowMap[0], KivDefaultWorldToShadowMapMatrix());
    EXPECT_EQ(s.depthRange[0], 1.0f);
    EXPECT_EQ(s.depthRange[1], 40.0f);
    EXPECT_EQ(s.penumbraExtent[0], 0.01f);
}

}  // namespace
