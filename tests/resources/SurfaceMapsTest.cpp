// The material maps of the surface programs, read through a 2 x 2 texture whose four
// texels (one per quarter of the view) differ in colour and alpha: the diffuse map over its
// base, opacity from a map or from the alpha channel, vertex colours as base, emission with
// its weight and range, the texture matrix, premultiplied output, the unlit program, and the
// maps that bend or sharpen the light (normal, bump, specular, exponent).

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tests/resources/GLSLProgramFixture.h"
#include "tests/resources/ShadingOracle.h"

namespace {

using kivglsl::AttributeStream;
using kivglsl::DefinePrefix;
using kivglsl::Texture;

// Texel (column, row), row 0 at v = 0; rgba in 0..255.
constexpr std::array<std::array<int, 4>, 4> kTexels = {{
    {255, 0, 0, 255},    // (0, 0)
    {0, 255, 0, 128},    // (1, 0)
    {0, 0, 255, 0},      // (0, 1)
    {255, 255, 255, 64}  // (1, 1)
}};

// The pixel at the middle of the quarter that shows texel i, and that texel in 0..1.
struct Quarter {
    int x, y;
    float r, g, b, a;
};
std::array<Quarter, 4> Quarters() {
    std::array<Quarter, 4> q{};
    for (int i = 0; i < 4; ++i) {
        const auto& t = kTexels[i];
        q[i] = {16 + 32 * (i % 2), 16 + 32 * (i / 2), t[0] / 255.0f,
                t[1] / 255.0f,     t[2] / 255.0f,     t[3] / 255.0f};
    }
    return q;
}

Texture QuarterTexture() {
    std::vector<uint8_t> bytes;
    for (const auto& t : kTexels)
        for (int c : t)
            bytes.push_back(static_cast<uint8_t>(c));
    return Texture::Make2D(2, 2, bytes);
}

class SurfaceMaps : public GLSLProgram {
  protected:
    // The main program without lights, whose colour is then Ke x diffuse + emission.
    void BuildUnlit(DefinePrefix prefix) {
        Build("main_vertex.glsl", "main_smooth_fragment.glsl", prefix.Text());
        if (HasFatalFailure()) return;
        SetPlainSurface(0.2f, 0.4f, 0.6f);
        Set("material.Ke", 1.0f, 1.0f, 1.0f, 1.0f);
    }
    void SetIdentityMap(const char* matrix) { SetMatrix(matrix, gml::Matrix4f::Identity()); }
};

TEST_F(SurfaceMaps, DiffuseMapIsBlendedOverTheBaseByItsAlpha) {
    BuildUnlit(DefinePrefix().WithPurpose(0));
    const Texture texture = QuarterTexture();
    Bind("diffuse_texture", texture, 0);
    SetIdentityMap("diffuse_texture_matrix");
    DrawScreenSquare();
    for (const Quarter& q : Quarters()) {
        auto mix = [&](float base, float t) { return base * (1 - q.a) + t * q.a; };
        ExpectPixelNear(q.x, q.y, mix(0.2f, q.r), mix(0.4f, q.g), mix(0.6f, q.b), 1.0f);
    }
}

TEST_F(SurfaceMaps, OpacityComesFromTheMapOrFromItsAlphaChannel) {
    const Texture texture = QuarterTexture();
    for (bool alphaChannel : {false, true}) {
        SCOPED_TRACE(alphaChannel ? "alpha channel" : "opacity map");
        DefinePrefix prefix = DefinePrefix().WithPurpose(0).WithPurpose(4);
        prefix.alphaForOpacity = alphaChannel;
        BuildUnlit(prefix);
        Bind("diffuse_texture", texture, 0);
        Bind("object_opacity_texture", texture, 4);
        SetIdentityMap("diffuse_texture_matrix");
        SetIdentityMap("object_opacity_texture_matrix");
        const float materialOpacity = 0.8f;
        Set("material.opacity", materialOpacity);
        DrawScreenSquare();
        for (const Quarter& q : Quarters()) {
            const float opacity =
                alphaChannel ? materialOpacity * q.a
                             : materialOpacity * (1 - q.a) + std::max({q.r, q.g, q.b}) * q.a;
            // With the opacity in the alpha channel the map's colour is the diffuse colour.
            auto diffuse = [&](float base, float t) {
                return alphaChannel ? t : base * (1 - q.a) + t * q.a;
            };
            ExpectPixelNear(q.x, q.y, diffuse(0.2f, q.r), diffuse(0.4f, q.g), diffuse(0.6f, q.b),
                            opacity);
        }
    }
}

// The scene passes blend with source alpha: a colour multiplied by alpha as well would be
// weighed twice.
TEST_F(SurfaceMaps, ColourStaysStraightUnderThePremultiplyDefine) {
    DefinePrefix prefix;
    prefix.premultiply = true;
    BuildUnlit(prefix);
    Set("material.opacity", 0.5f);
    DrawScreenSquare();
    ExpectPixelNear(32, 32, 0.2f, 0.4f, 0.6f, 0.5f);
}

TEST_F(SurfaceMaps, VertexColoursReplaceTheDiffuseColourWhenAsked) {
    BuildUnlit(DefinePrefix{});
    Set("useVertexForBase", 1.0f, 1.0f, 0.0f, 0.0f);
    AttributeStream colors{kivglsl::kColor, 4, {}};
    for (int v = 0; v < 6; ++v)
        colors.values.insert(colors.values.end(), {0.7f, 0.5f, 0.1f, 1.0f});
    DrawScreenSquare(-1.0f, {colors});
    ExpectPixelNear(32, 32, 0.7f, 0.5f, 0.1f, 1.0f);
}

TEST_F(SurfaceMaps, EmissionIsWeighedByItsWeightAndRemappedByTheMapRange) {
    struct Case {
        float weight;
        float expectedScale;
    };
    for (const Case c : {Case{1.0f, 1.0f}, Case{0.0f, 0.0f}, Case{2.0f, 1.0f}}) {
        SCOPED_TRACE(c.weight);
        BuildUnlit(DefinePrefix{});
        Set("material.Ke", 0.0f, 0.0f, 0.0f, 1.0f);
        Set("material.selfillum", 0.3f, 0.2f, 0.1f, c.weight);
        DrawScreenSquare();
        ExpectPixelNear(32, 32, 0.3f * c.expectedScale, 0.2f * c.expectedScale,
                        0.1f * c.expectedScale, 1.0f);
    }
    BuildUnlit(DefinePrefix().WithPurpose(6));
    Set("material.Ke", 0.0f, 0.0f, 0.0f, 1.0f);
    Set("material.selfillum", 0.3f, 0.2f, 0.1f, 1.0f);
    const Texture texture = QuarterTexture();
    Bind("self_illumination_texture", texture, 6);
    SetIdentityMap("self_illumination_texture_matrix");
    Set("self_illumination_texture_range", 0.2f, 0.6f, 0.0f, 0.0f);
    DrawScreenSquare();
    for (const Quarter& q : Quarters()) {
        auto emitted = [&](float own, float t) {
            return own * (1 - q.a) + (0.2f + 0.4f * t) * q.a;
        };
        ExpectPixelNear(q.x, q.y, emitted(0.3f, q.r), emitted(0.2f, q.g), emitted(0.1f, q.b), 1.0f);
    }
}

TEST_F(SurfaceMaps, TextureMatrixScalesAndOffsetsTheMeshCoordinates) {
    BuildUnlit(DefinePrefix().WithPurpose(0));
    const Texture texture = QuarterTexture();
    Bind("diffuse_texture", texture, 0);
    // u' = 2 u + 0.5: pixel column 8 (u = 0.133) reads u' = 0.77, the right texel column.
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = 2.0f;
    m(0, 3) = 0.5f;
    SetMatrix("diffuse_texture_matrix", m);
    DrawScreenSquare();
    const Quarter right = Quarters()[1];
    auto mix = [&](float base, float t) { return base * (1 - right.a) + t * right.a; };
    ExpectPixelNear(8, 16, mix(0.2f, right.r), mix(0.4f, right.g), mix(0.6f, right.b), 1.0f);
}

TEST_F(SurfaceMaps, UnlitProgramShowsTheTextureAndIsOpaqueForInternalPasses) {
    const Texture texture = QuarterTexture();
    for (float keepAlpha : {1.0f, 0.0f}) {
        SCOPED_TRACE(keepAlpha);
        Build("main_vertex.glsl", "main_unlit_fragment.glsl", DefinePrefix().WithPurpose(0).Text());
        SetPlainSurface(0.2f, 0.4f, 0.6f);
        Set("useVertexForBase", 0.0f, keepAlpha, 0.0f, 0.0f);
        Bind("diffuse_texture", texture, 0);
        SetIdentityMap("diffuse_texture_matrix");
        DrawScreenSquare();
        for (const Quarter& q : Quarters())
            ExpectPixelNear(q.x, q.y, q.r, q.g, q.b, keepAlpha > 0.5f ? q.a : 1.0f);
    }
    Build("main_vertex.glsl", "main_unlit_fragment.glsl", DefinePrefix{}.Text());
    SetPlainSurface(0.2f, 0.4f, 0.6f);
    DrawScreenSquare();
    ExpectPixelNear(32, 32, 0.2f, 0.4f, 0.6f, 1.0f);
}

// Maps that change how a light shades: the specular colour, the exponent table, the normal
// map in the tangent frame and the bump gradient. One light straight above, so that with
// the unbent normal N.L = N.H = 1.
class SurfaceLightMaps : public GLSLProgram {
  protected:
    void BuildLit(DefinePrefix prefix) {
        prefix.infiniteLights = 1;
        Build("main_vertex.glsl", "main_smooth_fragment.glsl", prefix.Text());
        if (HasFatalFailure()) return;
        SetPlainSurface(0.5f, 0.5f, 0.5f);
        Set("infiniteLights[0].position", 0.0f, 0.0f, 1.0f, 0.0f);
        Set("infiniteLights[0].diffuse", 1.0f, 1.0f, 1.0f, 1.0f);
        SetIfPresent("infiniteLights[0].specular", 1.0f, 1.0f, 1.0f, 1.0f);
    }
    // The frame streams: normal +z, tangent +x, binormal +y.
    void DrawFramedSquare() {
        AttributeStream n{kivglsl::kNormal, 3, {}}, t{kivglsl::kTangent, 3, {}},
            b{kivglsl::kBinormal, 3, {}};
        for (int v = 0; v < 6; ++v) {
            n.values.insert(n.values.end(), {0, 0, 1});
            t.values.insert(t.values.end(), {1, 0, 0});
            b.values.insert(b.values.end(), {0, 1, 0});
        }
        DrawScreenSquare(-1.0f, {n, t, b});
    }
};

TEST_F(SurfaceLightMaps, SpecularMapIsBlendedOverTheSpecularColour) {
    BuildLit(DefinePrefix().WithPurpose(3));
    Set("material.Ks", 0.1f, 0.1f, 0.1f, 1.0f);
    Set("material.Kd", 0.0f, 0.0f, 0.0f, 1.0f);
    const Texture texture = QuarterTexture();
    Bind("specular_intensity_texture", texture, 3);
    SetMatrix("specular_intensity_texture_matrix", gml::Matrix4f::Identity());
    DrawFramedSquare();
    for (const Quarter& q : Quarters()) {
        auto mix = [&](float own, float t) { return own * (1 - q.a) + t * q.a; };
        ExpectPixelNear(q.x, q.y, mix(0.1f, q.r), mix(0.1f, q.g), mix(0.1f, q.b), 1.0f);
    }
}

TEST_F(SurfaceLightMaps, ExponentMapGoesThroughTheExponentTable) {
    // A light 30 degrees off the normal: N.H = cos 15 degrees, so the exponent shows.
    BuildLit(DefinePrefix().WithPurpose(5));
    const float s = std::sin(30.0f * 3.14159265f / 180.0f),
                c = std::cos(30.0f * 3.14159265f / 180.0f);
    Set("infiniteLights[0].position", s, 0.0f, c, 0.0f);
    Set("material.Kd", 0.0f, 0.0f, 0.0f, 1.0f);
    Set("material.Ks", 1.0f, 1.0f, 1.0f, 1.0f);
    const std::vector<uint8_t> reds = {0, 0, 0, 255, 128, 0, 0, 255, 255, 0, 0, 255, 64, 0, 0, 255};
    const Texture texture = Texture::Make2D(2, 2, reds);
    Bind("specular_exponent_texture", texture, 5);
    SetMatrix("specular_exponent_texture_matrix", gml::Matrix4f::Identity());
    DrawFramedSquare();
    const double nh = std::cos(15.0 * 3.14159265358979 / 180.0);
    const int redOf[4] = {0, 128, 255, 64};
    const std::array<Quarter, 4> quarters = Quarters();
    for (int i = 0; i < 4; ++i) {
        const double entry = std::floor(redOf[i] / 255.0 * 4095.0);
        const double exponent = std::min(128.0, 2.0 * std::exp2(10.0 * entry / 4096.0));
        const float expected = static_cast<float>(std::pow(nh, exponent));
        ExpectPixelNear(quarters[i].x, quarters[i].y, expected, expected, expected, 1.0f,
                        3.0f / 255.0f);
    }
}

TEST_F(SurfaceLightMaps, NormalMapTurnsTheNormalInTheTangentFrame) {
    BuildLit(DefinePrefix().WithPurpose(8));
    // (n + 1) / 2 of the tangent-frame normal (0.6, 0, 0.8): the diffuse term becomes 0.8.
    const std::vector<uint8_t> texel = {204, 128, 230, 255};
    const Texture texture = Texture::Make2D(1, 1, texel);
    Bind("normal_map_texture", texture, 8);
    SetMatrix("normal_map_texture_matrix", gml::Matrix4f::Identity());
    DrawFramedSquare();
    const kivglsl::V3 n =
        kivglsl::Unit({204 / 255.0 * 2 - 1, 128 / 255.0 * 2 - 1, 230 / 255.0 * 2 - 1});
    const float d = static_cast<float>(0.5 * n.z);
    ExpectPixelNear(32, 32, d, d, d, 1.0f, 3.0f / 255.0f);
}

TEST_F(SurfaceLightMaps, BumpGradientTiltsTheNormalByTwiceTheStrengthTimesTheHeight) {
    BuildLit(DefinePrefix().WithPurpose(2));
    // Red rises by 0.2 per texel to the right; alpha (the height) is 0.5.
    std::vector<uint8_t> bytes;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            bytes.insert(bytes.end(), {static_cast<uint8_t>(51 * column), 0, 0, 128});
    const Texture texture = Texture::Make2D(4, 4, bytes);
    Bind("bump_gradient_texture", texture, 2);
    SetMatrix("bump_gradient_texture_matrix", gml::Matrix4f::Identity());
    Set("bumpTextureNormalizer", 0.25f, 0.25f, 0.0f, 0.0f);
    Set("bumpStrength", 1.5f);
    DrawFramedSquare();
    // At u = 0.375 (texel 1): g.u = red(texel 0) - red(texel 2) = -0.4, k = 2 x 1.5 x 0.502.
    const double k = 2.0 * 1.5 * (128.0 / 255.0);
    const kivglsl::V3 N = kivglsl::Unit({k * (0.0 - 102.0 / 255.0), 0.0, 1.0});
    const float d = static_cast<float>(0.5 * N.z);
    ExpectPixelNear(24, 40, d, d, d, 1.0f, 3.0f / 255.0f);
}

// The geometry preview: diffuse light only, whatever the specular colour and reflectivity.
TEST_F(SurfaceLightMaps, ForcedDiffuseShowsNoHighlightOrReflection) {
    DefinePrefix prefix;
    prefix.forceDiffuse = true;
    BuildLit(prefix);
    Set("material.Ks", 1.0f, 1.0f, 1.0f, 1.0f);
    Set("material.reflectivity", 1.0f);
    DrawFramedSquare();
    ExpectPixelNear(32, 32, 0.5f, 0.5f, 0.5f, 1.0f);
}

TEST_F(SurfaceLightMaps, RoughnessWidensTheHighlight) {
    BuildLit(DefinePrefix{});
    const double off = 30.0 * 3.14159265358979 / 180.0;
    Set("infiniteLights[0].position", float(std::sin(off)), 0.0f, float(std::cos(off)), 0.0f);
    Set("material.Kd", 0.0f, 0.0f, 0.0f, 1.0f);
    Set("material.Ks", 1.0f, 1.0f, 1.0f, 1.0f);
    Set("material.shininess", 32.0f);
    const double nh = std::cos(off / 2);
    for (const float roughness : {0.0f, 0.4f}) {
        SCOPED_TRACE(roughness);
        Set("roughness", roughness, 0.0f, 0.0f, 0.0f);
        DrawFramedSquare();
        // A spread sigma = roughness / 2 of the normal adds sigma^2 to the lobe's 1 / e.
        const double sigma = roughness / 2.0;
        const float expected = static_cast<float>(std::pow(nh, 1.0 / (1.0 / 32 + sigma * sigma)));
        ExpectPixelNear(32, 32, expected, expected, expected, 1.0f, 3.0f / 255.0f);
    }
}

TEST_F(SurfaceLightMaps, VolumeNoiseBumpsTheWorldNormalByItsOctaves) {
    DefinePrefix prefix;
    prefix.volumeNoise = true;
    BuildLit(prefix);
    Set("infiniteLights[0].position", 1.0f, 0.0f, 1.0f, 0.0f);
    SetMatrix("iEyeToNormalizedBBOXMatrix", gml::Matrix4f::Identity());
    // Noise 0.6 everywhere: X = Y = 0.6 (1 + 1 / g + 1 / g^2) with g = 2.
    const Texture noise = Texture::Make3D(1, 1, 1, {153, 153, 153, 255});
    Bind("volumeNoiseTexture", noise, 15);
    Set("volumeNoiseBumpParams", 2.0f, 1.5f, 1.0f, 0.4f);
    DrawFramedSquare();
    const double X = 0.6 * (1 + 0.5 + 0.25);
    // The bumped normal is left unnormalised, as the ray tracer leaves it.
    const kivglsl::V3 N{(X - 0.5) * 0.4, (X - 0.5) * 0.4, 1.0};
    const float d = static_cast<float>(0.5 * kivglsl::Dot(N, kivglsl::Unit({1, 0, 1})));
    ExpectPixelNear(32, 32, d, d, d, 1.0f, 3.0f / 255.0f);
    // Strength 0 leaves the normal alone.
    Set("volumeNoiseBumpParams", 2.0f, 1.5f, 1.0f, 0.0f);
    DrawFramedSquare();
    const float flat = static_cast<float>(0.5 / std::sqrt(2.0));
    ExpectPixelNear(32, 32, flat, flat, flat, 1.0f, 3.0f / 255.0f);
}

}  // namespace
