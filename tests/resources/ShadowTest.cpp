// The shadow comparison of the surface and shadow-catcher programs against a hand-made
// depth atlas: lit where the stored depth lies behind the point, shadowed where it lies in
// front, the tile matrix and its bounds, the shadow strength, a point light's cube faces, a
// light without a shadow buffer, the soft filter across a shadow edge, and what the
// invisible catcher makes of it.

#include <vector>

#include "tests/resources/GLSLProgramFixture.h"

namespace {

using kivglsl::AttributeStream;
using kivglsl::DefinePrefix;
using kivglsl::Texture;

// World (x, y) in [-1, 1] to the light's clip square, world z = -1 to clip depth 0: the
// screen square lands at map depth 0.5.
gml::Matrix4f LightClip() {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(2, 3) = 1.0f;
    return m;
}

// A depth atlas of width x 1 texels: `near` for u below edge, 1 beyond.
Texture Atlas(int width, float edge, float nearDepth) {
    std::vector<float> depths(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i)
        depths[i] = (i + 0.5f) / width < edge ? nearDepth : 1.0f;
    return Texture::MakeDepth(width, 1, depths);
}

class Shadows : public GLSLProgram {
  protected:
    // One light of the given kind straight above the square, casting shadows.
    void BuildShadowed(const char* fragment, bool point, bool soft) {
        DefinePrefix prefix;
        (point ? prefix.pointLights : prefix.infiniteLights) = 1;
        prefix.castsShadows = true;
        prefix.softShadows = soft;
        Build("main_vertex.glsl", fragment, prefix.Text());
        if (HasFatalFailure()) return;
        SetPlainSurface(0.8f, 0.8f, 0.8f);
        mLight = point ? "pointLights[0]." : "infiniteLights[0].";
        Set(mLight + "position", 0.0f, 0.0f, point ? 50.0f : 1.0f, point ? 1.0f : 0.0f);
        Set(mLight + "diffuse", 1.0f, 1.0f, 1.0f, 1.0f);
        SetIfPresent(mLight + "specular", 0.0f, 0.0f, 0.0f, 1.0f);
        if (point) Set(mLight + "attenuation", 0.0f, 0.0f, 0.0f, 0.0f);
        Set(mLight + "shadowFactor", 1.0f, 0.0f, 0.0f, 1.0f);
        // Only soft shadows read the budget and the texel size.
        if (const GLint budget = Location("gShadowLookupBudget", true); budget >= 0)
            glUniform1f(budget, 64.0f);
        if (const GLint texel = Location("gShadowMapTextureNormalizers", true); texel >= 0)
            glUniform2f(texel, 1.0f / 64.0f, 1.0f);
        SetFace(0, LightClip(), gml::Matrix4f::Identity());
    }
    void SetFace(int face, const gml::Matrix4f& worldToClip, const gml::Matrix4f& tile,
                 float minU = 0, float maxU = 1) {
        const std::string index = mLight[0] == 'p' ? "[" + std::to_string(face) + "]" : "";
        SetMatrix(mLight + "worldToShadowMapMatrix" + index, worldToClip);
        SetMatrix(mLight + "localShadowBufferToGlobalShadowBufferUVTransformationMatrix" + index,
                  tile);
        Set(mLight + "uvLocalShadowBoundaries" + index, minU, 0.0f, maxU, 1.0f);
    }
    std::string mLight;
};

TEST_F(Shadows, StoredDepthInFrontOfThePointShadowsIt) {
    const Texture atlas = Atlas(2, 0.5f, 0.3f);
    BuildShadowed("main_smooth_fragment.glsl", false, false);
    Bind("gShadowMap", atlas, 10);
    DrawScreenSquare();
    Keep("shadow_hard.png");
    ExpectPixelNear(10, 32, 0.0f, 0.0f, 0.0f, 1.0f);  // map u 0.16: depth 0.3 in front
    ExpectPixelNear(54, 32, 0.8f, 0.8f, 0.8f, 1.0f);  // map u 0.85: depth 1 behind

    // A stored depth just behind the point (map depth 0.5, drawn into 0.0009..1) is lit.
    const Texture close = Atlas(2, 0.5f, 0.0009f + 0.9991f * 0.5f + 0.0005f);
    Bind("gShadowMap", close, 10);
    DrawScreenSquare();
    ExpectPixelNear(10, 32, 0.8f, 0.8f, 0.8f, 1.0f);
}

TEST_F(Shadows, TileMatrixAndBoundsPlaceTheLightInTheAtlas) {
    const Texture atlas = Atlas(4, 0.5f, 0.3f);
    BuildShadowed("main_smooth_fragment.glsl", false, false);
    Bind("gShadowMap", atlas, 10);
    // The light's map is the right half of the atlas: all of it lies behind.
    gml::Matrix4f right = gml::Matrix4f::Identity();
    right(0, 0) = 0.5f;
    right(0, 3) = 0.5f;
    SetFace(0, LightClip(), right, 0.0f, 1.0f);
    DrawScreenSquare();
    ExpectPixelNear(10, 32, 0.8f, 0.8f, 0.8f, 1.0f);
    // Bounds clamp reads to the left half whatever the tile matrix says.
    SetFace(0, LightClip(), right, 0.0f, 0.4f);
    DrawScreenSquare();
    ExpectPixelNear(54, 32, 0.0f, 0.0f, 0.0f, 1.0f);
}

TEST_F(Shadows, StrengthLightensTheShadowAndNoBufferMeansLit) {
    const Texture atlas = Atlas(2, 0.5f, 0.3f);
    BuildShadowed("main_smooth_fragment.glsl", false, false);
    Bind("gShadowMap", atlas, 10);
    Set("infiniteLights[0].shadowFactor", 1.0f, 0.0f, 0.0f, 0.25f);
    DrawScreenSquare();
    ExpectPixelNear(10, 32, 0.6f, 0.6f, 0.6f, 1.0f);  // 1 - 0.25 (1 - 0)
    // The matrix of a light without a shadow buffer puts every point at clip depth -2.
    Set("infiniteLights[0].shadowFactor", 1.0f, 0.0f, 0.0f, 1.0f);
    gml::Matrix4f none{};
    none.col[3] = gml::Vector4f(0.0f, 0.0f, -2.0f, 1.0f);
    SetFace(0, none, gml::Matrix4f::Identity());
    DrawScreenSquare();
    ExpectPixelNear(10, 32, 0.8f, 0.8f, 0.8f, 1.0f);
}

TEST_F(Shadows, PointLightUsesTheCubeFaceThatHoldsThePoint) {
    const Texture atlas = Atlas(2, 0.5f, 0.3f);
    BuildShadowed("main_smooth_fragment.glsl", true, false);
    Bind("gShadowMap", atlas, 10);
    // Faces 0 to 4 see nothing of the square (behind their w); face 5 sees it mirrored,
    // so the shadowed half moves to the right.
    gml::Matrix4f behind{};
    behind.col[3] = gml::Vector4f(0.0f, 0.0f, 0.0f, -1.0f);
    for (int face = 0; face < 5; ++face)
        SetFace(face, behind, gml::Matrix4f::Identity());
    gml::Matrix4f mirrored = LightClip();
    mirrored(0, 0) = -1.0f;
    SetFace(5, mirrored, gml::Matrix4f::Identity());
    DrawScreenSquare();
    const float lit = 0.8f * 1.0f;  // N.L is 1 within 1 % at distance 51
    ExpectPixelNear(10, 32, lit, lit, lit, 1.0f, 3.0f / 255.0f);
    ExpectPixelNear(54, 32, 0.0f, 0.0f, 0.0f, 1.0f);
}

TEST_F(Shadows, SoftShadowsFadeAcrossTheEdgeWithinTheFilterRadius) {
    const Texture atlas = Atlas(64, 0.5f, 0.3f);
    BuildShadowed("main_smooth_fragment.glsl", false, true);
    Bind("gShadowMap", atlas, 10);
    Set("infiniteLights[0].shadowFactor", 1.0f, 0.0f, 0.1f, 1.0f);  // radius 0.1 of the map
    DrawScreenSquare();
    Keep("shadow_soft.png");
    float previous = -1.0f;
    for (int x = 0; x < kSize; ++x) {
        const float u = (x + 0.5f) / kSize;
        const float value = Pixel(x, 32)[0];
        if (u < 0.5f - 0.1f) {
            EXPECT_NEAR(value, 0.0f, 1.0f / 255.0f) << x;
        } else if (u > 0.5f + 0.1f) {
            EXPECT_NEAR(value, 0.8f, 1.0f / 255.0f) << x;
        }
        EXPECT_GE(value, previous - 1.0f / 255.0f) << "not rising at " << x;
        previous = value;
    }
    const float middle = Pixel(32, 32)[0];
    EXPECT_GT(middle, 0.2f);
    EXPECT_LT(middle, 0.6f);
    // One lookup: the hard edge comes back.
    Set("gShadowLookupBudget", 1.0f);
    DrawScreenSquare();
    ExpectPixelNear(28, 32, 0.0f, 0.0f, 0.0f, 1.0f);
    ExpectPixelNear(36, 32, 0.8f, 0.8f, 0.8f, 1.0f);
}

// A receiver tilted towards the light, whose own depth fills the map (as the shadow pass
// draws it): each filter tap must compare with the receiver's depth at that tap. Compared
// with the centre's depth instead, the taps on the near side lie in front and the surface
// shadows itself across the filter.
TEST_F(Shadows, SoftFilterOnATiltedReceiverDoesNotShadowItself) {
    constexpr int kTexels = 1024;   // half a texel of the slope stays within the bias
    constexpr float kSlope = 0.8f;  // map depth 0.1 + 0.8 u
    std::vector<float> depths(kTexels);
    for (int i = 0; i < kTexels; ++i)
        depths[i] = 0.0009f + 0.9991f * (0.1f + kSlope * (i + 0.5f) / kTexels);
    const Texture atlas = Texture::MakeDepth(kTexels, 1, depths);
    BuildShadowed("main_smooth_fragment.glsl", false, true);
    Bind("gShadowMap", atlas, 10);
    gml::Matrix4f tilted = LightClip();
    tilted(2, 0) = kSlope;  // clip depth 0.8 x, map depth 0.5 + 0.4 x
    SetFace(0, tilted, gml::Matrix4f::Identity());
    Set("infiniteLights[0].shadowFactor", 1.0f, 0.0f, 0.1f, 1.0f);  // radius 0.1 of the map
    DrawScreenSquare();
    Keep("shadow_soft_tilted.png");
    // Away from the map's border, where clamped taps leave the plane.
    for (int x = 10; x < kSize - 10; ++x)
        ExpectPixelNear(x, 32, 0.8f, 0.8f, 0.8f, 1.0f);
}

// The same receiver in a coarse map: the texel that answers a lookup holds the plane's depth
// at its centre, up to half a texel nearer the light than the point itself, far beyond the
// constant bias. Without the slope's bias the near half of every texel is shadowed, by a
// single lookup as by each tap of the filter.
TEST_F(Shadows, LookupsOnATiltedReceiverInACoarseMapDoNotShadowIt) {
    constexpr int kTexels = 16;
    constexpr float kSlope = 0.8f;
    std::vector<float> depths(kTexels);
    for (int i = 0; i < kTexels; ++i)
        depths[i] = 0.0009f + 0.9991f * (0.1f + kSlope * (i + 0.5f) / kTexels);
    std::vector<float> nearer = depths;  // something a texel and a half in front
    for (float& depth : nearer)
        depth -= 0.9991f * kSlope * 1.5f / kTexels;
    const Texture plane = Texture::MakeDepth(kTexels, 1, depths);
    const Texture occluder = Texture::MakeDepth(kTexels, 1, nearer);
    for (const bool soft : {false, true}) {
        SCOPED_TRACE(soft ? "soft" : "hard");
        BuildShadowed("main_smooth_fragment.glsl", false, soft);
        Set("gShadowMapTextureNormalizers", 1.0f / kTexels, 1.0f);
        gml::Matrix4f tilted = LightClip();
        tilted(2, 0) = kSlope;
        SetFace(0, tilted, gml::Matrix4f::Identity());
        if (soft) Set("infiniteLights[0].shadowFactor", 1.0f, 0.0f, 0.1f, 1.0f);
        // Away from the map's border, where clamped taps leave the plane.
        const int border = soft ? 10 : 0;
        Bind("gShadowMap", plane, 10);
        DrawScreenSquare();
        Keep(soft ? "shadow_soft_coarse.png" : "shadow_hard_coarse.png");
        for (int x = border; x < kSize - border; ++x)
            ExpectPixelNear(x, 32, 0.8f, 0.8f, 0.8f, 1.0f);
        Bind("gShadowMap", occluder, 10);
        DrawScreenSquare();
        for (int x = border; x < kSize - border; ++x)
            ExpectPixelNear(x, 32, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}

TEST_F(Shadows, CatcherDarkensByTheShadowedShareAndShowsTheReflection) {
    const Texture atlas = Atlas(2, 0.5f, 0.3f);
    BuildShadowed("main_invisible_shadow_catcher_fragment.glsl", false, false);
    Bind("gShadowMap", atlas, 10);
    Set("material.Kd", 0.2f, 0.3f, 0.4f, 1.0f);
    Set("material.opacity", 0.9f);
    Set("iGlobalAmbientColor", 0.2f, 0.2f, 0.2f, 0.0f);
    Set("reflectionBufferDimensions", 0.0f, 0.0f, 0.0f, 0.0f);
    const Texture mirror = Texture::Make2D(1, 1, {200, 100, 50, 255});
    Bind("reflectionTexture", mirror, 12);
    DrawScreenSquare();
    // Shadowed: S = 0.2, U = 1.2 per channel, v = 1/6, alpha (1 - v) x 0.9.
    ExpectPixelNear(10, 32, 0.2f, 0.3f, 0.4f, 0.9f * 5.0f / 6.0f);
    ExpectPixelNear(54, 32, 0.0f, 0.0f, 0.0f, 0.0f);  // lit: nothing of the catcher shows

    // With a planar reflection the image lies over the catcher by s = Ks.w x reflectivity x
    // texel alpha = 0.5, in straight colour: the blend weighs it by its alpha once. Lit, the
    // image alone at alpha 0.5; shadowed, (a (1 - s) Kd + s texel) / alpha'.
    Set("reflectionBufferDimensions", 64.0f, 64.0f, 1.0f / 64.0f, 1.0f / 64.0f);
    Set("material.Ks", 1.0f, 1.0f, 1.0f, 1.0f);
    Set("material.reflectivity", 0.5f);
    SetMatrix("objectUVtoReflectionUV", gml::Matrix4f::Identity());
    DrawScreenSquare();
    ExpectPixelNear(54, 32, 200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 0.5f);
    const float a = 0.9f * 5.0f / 6.0f;
    const float shown = 1.0f - (1.0f - a) * 0.5f;
    auto over = [&](float kd, float texel) { return (a * 0.5f * kd + 0.5f * texel) / shown; };
    ExpectPixelNear(10, 32, over(0.2f, 200 / 255.0f), over(0.3f, 100 / 255.0f),
                    over(0.4f, 50 / 255.0f), shown);
}

}  // namespace
