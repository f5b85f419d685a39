// The special-purpose programs: face-ID colours read back bit for bit, the normals and
// depth encodings, the paint mask's facing weight, constant and vertex colours, the axis
// widget's headlight and the clipping planes that every fragment source honours.

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/resources/GLSLProgramFixture.h"
#include "tests/resources/ShadingOracle.h"

namespace {

using kivglsl::AttributeStream;
using kivglsl::DefinePrefix;
using kivglsl::Texture;
using kivglsl::V3;

AttributeStream Constant(GLuint location, std::vector<float> value, int vertices = 6) {
    AttributeStream s{location, static_cast<int>(value.size()), {}};
    for (int v = 0; v < vertices; ++v)
        s.values.insert(s.values.end(), value.begin(), value.end());
    return s;
}

class SpecialPrograms : public GLSLProgram {};

// Picking decodes ids from the pixels: every bit of the 24-bit id must survive.
TEST_F(SpecialPrograms, FaceIDColoursComeBackExactly) {
    Build("main_vertex.glsl", "main_faceid_fragment.glsl");
    SetPlainSurface(0, 0, 0);
    AttributeStream position{kivglsl::kPosition, 3, {}};
    AttributeStream color{kivglsl::kColor, 4, {}};
    std::vector<uint32_t> ids;
    for (int cell = 0; cell < 64; ++cell) {
        // Ids that walk every byte value of every channel, the extremes included.
        const uint32_t id =
            cell == 63 ? 0xFFFFFFu : (cell * 0x040506u + 0x7F0180u * (cell & 1)) & 0xFFFFFFu;
        ids.push_back(id);
        const float x0 = (cell % 8) / 4.0f - 1.0f, y0 = (cell / 8) / 4.0f - 1.0f, s = 0.25f;
        const float corners[6][2] = {{x0, y0}, {x0 + s, y0},     {x0 + s, y0 + s},
                                     {x0, y0}, {x0 + s, y0 + s}, {x0, y0 + s}};
        for (const auto& c : corners) {
            position.values.insert(position.values.end(), {c[0], c[1], -1.0f});
            // As the vertex buffers stream them: each byte over 255, alpha 1.
            color.values.insert(color.values.end(),
                                {static_cast<float>(((id >> 16) & 0xFF) / 255.0),
                                 static_cast<float>(((id >> 8) & 0xFF) / 255.0),
                                 static_cast<float>((id & 0xFF) / 255.0), 1.0f});
        }
    }
    Draw({position, color}, 64 * 6);
    for (int cell = 0; cell < 64; ++cell) {
        const std::array<uint8_t, 4> p =
            kivtest::ReadPixelRGBA(8 * (cell % 8) + 4, 8 * (cell / 8) + 4);
        const uint32_t read = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        EXPECT_EQ(read, ids[cell]) << "cell " << cell;
        EXPECT_EQ(p[3], 255);
    }
}

TEST_F(SpecialPrograms, NormalsAreWrittenAsHalfPlusHalfTheViewerFacingNormal) {
    Build("main_normals_vertex.glsl", "main_normals_fragment.glsl");
    SetPlainSurface(0, 0, 0);
    // A flat dummy of strength 0, as the renderer binds for materials without a bump map.
    const Texture flat = Texture::Make2D(1, 1, {0, 0, 0, 255});
    Bind("bump_gradient_texture", flat, 0);
    Set("bumpStrength", 0.0f);
    Set("bumpTextureNormalizer", 1.0f, 1.0f, 0.0f, 0.0f);
    for (const V3 n : {V3{0, 0, 1}, V3{0.6, 0, 0.8}, V3{-0.3, 0.5, 0.81}, V3{0.2, 0.3, -0.93}}) {
        V3 N = kivglsl::Unit(n);
        DrawScreenSquare(-1.0f, {Constant(kivglsl::kNormal, {float(n.x), float(n.y), float(n.z)})});
        if (N.z < 0) N = -1.0 * N;  // seen from behind
        ExpectPixelNear(32, 32, float(0.5 * N.x + 0.5), float(0.5 * N.y + 0.5),
                        float(0.5 * N.z + 0.5), 1.0f);
    }
    // A bump ramp: red rises by 0.2 per texel along u, height 1, strength 0.5; the texture
    // matrix is never passed, so the mesh coordinates are read as they are.
    std::vector<uint8_t> ramp;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            ramp.insert(ramp.end(), {static_cast<uint8_t>(51 * column), 0, 0, 255});
    const Texture bump = Texture::Make2D(4, 4, ramp);
    Bind("bump_gradient_texture", bump, 0);
    Set("bumpStrength", 0.5f);
    Set("bumpTextureNormalizer", 0.25f, 0.25f, 0.0f, 0.0f);
    DrawScreenSquare(-1.0f,
                     {Constant(kivglsl::kNormal, {0, 0, 1}), Constant(kivglsl::kTangent, {1, 0, 0}),
                      Constant(kivglsl::kBinormal, {0, 1, 0})});
    const V3 N = kivglsl::Unit({2 * 0.5 * (0.0 - 102 / 255.0), 0, 1});  // texel 1 at u = 0.38
    ExpectPixelNear(24, 40, float(0.5 * N.x + 0.5), 0.5f, float(0.5 * N.z + 0.5), 1.0f);
}

TEST_F(SpecialPrograms, DepthIsOneMinusTheWindowDepth) {
    Build("main_depth_vertex.glsl", "main_depth_fragment.glsl");
    SetPlainSurface(0, 0, 0);
    // The identity camera maps eye depth -z to window depth z / 2.
    for (const float z : {-0.5f, -1.0f, -1.6f}) {
        DrawScreenSquare(z);
        const float window = -z / 2.0f;
        ExpectPixelNear(32, 32, 1 - window, 1 - window, 1 - window, 1.0f);
    }
}

TEST_F(SpecialPrograms, PaintMaskWeighsBySquareFacing) {
    Build("paint_mask_vertex.glsl", "paint_mask_fragment.glsl");
    SetPlainSurface(0, 0, 0);
    struct Case {
        float H, L, facing, expected;
    };
    // c = |n.d| with d = (0, 0, -1) for the orthographic camera, so c is the normal's z.
    const Case cases[] = {{0.0f, 0.0f, 0.3f, 1.0f},    {0.8f, 0.2f, 0.5f, 0.25f},
                          {0.5f, 0.5f, 0.5f, 0.25f},   {0.5f, 0.5f, 0.6f, 1.0f},
                          {0.8f, 0.2f, 0.1f, 0.0f},    {0.8f, 0.2f, 0.95f, 1.0f},
                          {0.8f, 0.2f, 0.65f, 0.5625f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "H " << c.H << " L " << c.L << " c " << c.facing);
        Set("uivTextureSize", 256.0f, 256.0f, c.H, c.L);
        const float side = std::sqrt(1 - c.facing * c.facing);
        DrawScreenSquare(-1.0f, {Constant(kivglsl::kNormal, {side, 0, c.facing})});
        ExpectPixelNear(32, 32, c.expected, c.expected, c.expected, 1.0f);
    }
    // A perspective camera looks at each corner of the square along its own direction:
    // (+-1, +-1, -1) / sqrt 3 against the normal (0, 0, 1) gives c = 0.577 everywhere.
    Set("kiv_force_flat_shading", 0.0f, 0.0f);
    Set("uivTextureSize", 256.0f, 256.0f, 0.8f, 0.2f);
    DrawScreenSquare(-1.0f, {Constant(kivglsl::kNormal, {0, 0, 1})});
    const float t = (1.0f / std::sqrt(3.0f) - 0.2f) / 0.6f;
    ExpectPixelNear(32, 32, t * t, t * t, t * t, 1.0f);
}

TEST_F(SpecialPrograms, ConstantAndVertexColoursShowAsGiven) {
    Build("main_vertex.glsl", "main_constant_color_fragment.glsl");
    SetPlainSurface(0, 0, 0);
    Set("constantColor", 0.25f, 0.5f, 0.75f, 0.6f);
    DrawScreenSquare();
    ExpectPixelNear(32, 32, 0.25f, 0.5f, 0.75f, 0.6f);

    Build("main_vertex.glsl", "main_vertexcolor_fragment.glsl");
    SetPlainSurface(0, 0, 0);
    DrawScreenSquare(-1.0f, {Constant(kivglsl::kColor, {0.2f, 0.4f, 0.6f, 0.8f})});
    ExpectPixelNear(32, 32, 0.2f, 0.4f, 0.6f, 0.8f);
    // Byte colours of a scan arrive unnormalised, three channels, alpha left at 1.
    DrawScreenSquare(-1.0f, {Constant(kivglsl::kColor, {51.0f, 102.0f, 255.0f})});
    ExpectPixelNear(32, 32, 0.2f, 0.4f, 1.0f, 1.0f);
}

TEST_F(SpecialPrograms, AxisWidgetPartsAreLitByAHeadlight) {
    Build("axis_widget_vertex.glsl", "axis_widget_fragment.glsl");
    SetPlainSurface(0, 0, 0);
    Set("partColor", 1.0f, 0.5f, 0.0f, 1.0f);
    DrawScreenSquare(-1.0f, {Constant(kivglsl::kNormal, {0.6f, 0.0f, 0.8f})});
    const float light = 0.35f + 0.65f * 0.8f;
    ExpectPixelNear(32, 32, light, 0.5f * light, 0.0f, 1.0f);
}

TEST_F(SpecialPrograms, ShadowCasterDropsWhatLetsMostLightThrough) {
    Build("main_shadow_caster_vertex.glsl", "main_shadow_caster_fragment.glsl",
          DefinePrefix{}.Text());
    SetPlainSurface(0, 0, 0);
    struct Case {
        float opacity, meshShadowOpacity;
        bool casts;
    };
    for (const Case c : {Case{1.0f, 1.0f, true}, Case{0.4f, 1.0f, false}, Case{1.0f, 0.3f, false},
                         Case{0.8f, 0.7f, true}}) {
        SCOPED_TRACE(testing::Message() << c.opacity << " x " << c.meshShadowOpacity);
        Set("material.opacity", c.opacity);
        Set("meshShadowOpacity", c.meshShadowOpacity, c.meshShadowOpacity, c.meshShadowOpacity,
            c.meshShadowOpacity);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawScreenSquare(-1.0f);
        if (c.casts) {
            ExpectPixelNear(32, 32, 0.5f, 0.5f, 0.5f, 1.0f);  // the window depth
        } else {
            ExpectPixelNear(32, 32, 0, 0, 0, 0);
        }
    }
}

TEST_F(SpecialPrograms, ClippingPlanesCutEveryFragmentSource) {
    struct Pair {
        const char* vertex;
        const char* fragment;
    };
    const Pair pairs[] = {{"main_vertex.glsl", "main_smooth_fragment.glsl"},
                          {"main_vertex.glsl", "main_unlit_fragment.glsl"},
                          {"main_vertex.glsl", "main_constant_color_fragment.glsl"},
                          {"main_vertex.glsl", "main_faceid_fragment.glsl"},
                          {"main_vertex.glsl", "main_vertexcolor_fragment.glsl"},
                          {"main_vertex.glsl", "main_invisible_shadow_catcher_fragment.glsl"},
                          {"main_shadow_caster_vertex.glsl", "main_shadow_caster_fragment.glsl"},
                          {"main_normals_vertex.glsl", "main_normals_fragment.glsl"},
                          {"main_depth_vertex.glsl", "main_depth_fragment.glsl"},
                          {"paint_mask_vertex.glsl", "paint_mask_fragment.glsl"},
                          {"axis_widget_vertex.glsl", "axis_widget_fragment.glsl"}};
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.fragment);
        Build(pair.vertex, pair.fragment, DefinePrefix{}.Text());
        SetPlainSurface(1, 1, 1);
        SetIfPresent("constantColor", 1, 1, 1, 1);
        SetIfPresent("partColor", 1, 1, 1, 1);
        SetIfPresent("meshShadowOpacity", 1, 1, 1, 1);
        SetIfPresent("material.Ke", 1, 1, 1, 1);
        // The catcher shows something only where a shadow or a reflection falls.
        const Texture white = Texture::Make2D(1, 1, {255, 255, 255, 255});
        if (Location("reflectionTexture", true) >= 0) {
            Bind("reflectionTexture", white, 12);
            Set("reflectionBufferDimensions", 1, 1, 1, 1);
            Set("material.Ks", 1, 1, 1, 1);
            Set("material.reflectivity", 1.0f);
            SetMatrix("objectUVtoReflectionUV", gml::Matrix4f::Identity());
        }
        // x >= 0.25 stays; the extra plane keeps y <= 0.5.
        Set("clippingPlane", 1.0f, 0.0f, 0.0f, -0.25f);
        SetIfPresent("extraReflectionClippingPlane", 0.0f, -1.0f, 0.0f, 0.5f);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawScreenSquare(-1.0f, {Constant(kivglsl::kNormal, {0, 0, 1}),
                                 Constant(kivglsl::kColor, {1, 1, 1, 1})});
        EXPECT_EQ(kivtest::ReadPixelRGBA(20, 20)[3], 0) << "left of the plane";
        EXPECT_EQ(kivtest::ReadPixelRGBA(60, 60)[3], 0) << "beyond the extra plane";
        EXPECT_GT(kivtest::ReadPixelRGBA(60, 20)[0] + kivtest::ReadPixelRGBA(60, 20)[3], 0)
            << "kept";
    }
}

}  // namespace
