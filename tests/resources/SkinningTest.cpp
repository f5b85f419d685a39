// GPU skinning of the vertex sources with the largest bone array the cacher builds (64):
// positions follow the weighted bone rows, directions the weighted bone quaternions, bone
// indices beyond the array are clamped, and a mesh drawn with no bones stays where it is.

#include <cmath>
#include <vector>

#include "tests/resources/GLSLProgramFixture.h"

namespace {

using kivglsl::AttributeStream;
using kivglsl::DefinePrefix;
using kivglsl::Texture;

constexpr int kBones = 64;

AttributeStream Constant(GLuint location, std::vector<float> value) {
    AttributeStream s{location, static_cast<int>(value.size()), {}};
    for (int v = 0; v < 6; ++v)
        s.values.insert(s.values.end(), value.begin(), value.end());
    return s;
}

class Skinning : public GLSLProgram {
  protected:
    void Build64(const char* vertex, const char* fragment) {
        DefinePrefix prefix;
        prefix.bones = kBones;
        Build(vertex, fragment, prefix.Text());
        if (HasFatalFailure()) return;
        SetPlainSurface(0, 0, 0);
        SetIfPresent("constantColor", 1, 1, 1, 1);
    }
    // Every bone the identity, except the given translations and rotations.
    void PassBones(const std::vector<std::pair<int, gml::Vector4f>>& translations,
                   const std::vector<std::pair<int, gml::Vector4f>>& quaternions) {
        std::vector<gml::Vector4f> row1(kBones, gml::Vector4f(1, 0, 0, 0)),
            row2(kBones, gml::Vector4f(0, 1, 0, 0)), row3(kBones, gml::Vector4f(0, 0, 1, 0)),
            q(kBones, gml::Vector4f(0, 0, 0, 1));
        for (const auto& [bone, t] : translations) {
            row1[bone].w() = t.x();
            row2[bone].w() = t.y();
            row3[bone].w() = t.z();
        }
        for (const auto& [bone, rotation] : quaternions)
            q[bone] = rotation;
        SetVectors("row1_bone_matrices", row1);
        SetVectors("row2_bone_matrices", row2);
        SetVectors("row3_bone_matrices", row3);
        // Programs that use no direction have no quaternions, as the engine expects.
        if (Location("quaternion_direction_rotations", true) >= 0)
            SetVectors("quaternion_direction_rotations", q);
        SetInt("kiv_bonecount", kBones);
    }
    // The square [-0.5, 0.5]^2 at eye depth -1, with one set of bone streams.
    void DrawSmallSquare(std::vector<float> indices, std::vector<float> weights,
                         std::vector<AttributeStream> extra = {}) {
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        AttributeStream position{kivglsl::kPosition, 3, {}};
        for (const auto& c : corners)
            position.values.insert(position.values.end(), {0.5f * c[0], 0.5f * c[1], -1.0f});
        extra.push_back(position);
        extra.push_back(Constant(kivglsl::kBoneIndices, indices));
        extra.push_back(Constant(kivglsl::kBoneWeights, weights));
        glClear(GL_COLOR_BUFFER_BIT);
        Draw(extra, 6);
    }
    static bool Covered(float ndcX, float ndcY) {
        return kivtest::ReadPixelRGBA(static_cast<int>((ndcX + 1) * 32),
                                      static_cast<int>((ndcY + 1) * 32))[3] != 0;
    }
};

TEST_F(Skinning, PositionsFollowTheWeightedBones) {
    Build64("main_vertex.glsl", "main_constant_color_fragment.glsl");
    PassBones({{0, gml::Vector4f(0.5f, 0, 0, 0)}, {63, gml::Vector4f(0, 0.5f, 0, 0)}}, {});
    // Half on bone 0, half on bone 63: moved by (0.25, 0.25).
    DrawSmallSquare({0, 63, 5, 0}, {0.5f, 0.5f, 0, 0});
    EXPECT_TRUE(Covered(0.7f, 0.7f));
    EXPECT_FALSE(Covered(-0.4f, -0.4f));
    // An index beyond the array counts as the last bone.
    DrawSmallSquare({200, 0, 0, 0}, {1, 0, 0, 0});
    EXPECT_TRUE(Covered(0.0f, 0.9f));
    EXPECT_FALSE(Covered(0.0f, -0.4f));
    // A mesh without bones is drawn as it is.
    SetInt("kiv_bonecount", 0);
    DrawSmallSquare({0, 63, 5, 0}, {0.5f, 0.5f, 0, 0});
    EXPECT_TRUE(Covered(-0.4f, -0.4f));
    EXPECT_FALSE(Covered(0.7f, 0.7f));
}

TEST_F(Skinning, NormalsTurnWithTheBoneQuaternions) {
    Build64("main_normals_vertex.glsl", "main_normals_fragment.glsl");
    const Texture flat = Texture::Make2D(1, 1, {0, 0, 0, 255});
    Bind("bump_gradient_texture", flat, 0);
    Set("bumpStrength", 0.0f);
    Set("bumpTextureNormalizer", 1.0f, 1.0f, 0.0f, 0.0f);
    // 60 degrees about y on bone 7: (0, 0, 1) turns to (sin 60, 0, cos 60).
    const float half = 30.0f * 3.14159265f / 180.0f;
    PassBones({}, {{7, gml::Vector4f(0, std::sin(half), 0, std::cos(half))}});
    DrawSmallSquare({7, 0, 0, 0}, {1, 0, 0, 0}, {Constant(kivglsl::kNormal, {0, 0, 1})});
    ExpectPixelNear(32, 32, 0.5f * std::sin(2 * half) + 0.5f, 0.5f,
                    0.5f * std::cos(2 * half) + 0.5f, 1.0f);
}

TEST_F(Skinning, EveryVertexSourceSkins) {
    struct Pair {
        const char* vertex;
        const char* fragment;
    };
    for (const Pair p : {Pair{"main_vertex.glsl", "main_smooth_fragment.glsl"},
                         Pair{"main_shadow_caster_vertex.glsl", "main_shadow_caster_fragment.glsl"},
                         Pair{"paint_mask_vertex.glsl", "paint_mask_fragment.glsl"},
                         Pair{"main_depth_vertex.glsl", "main_depth_fragment.glsl"}}) {
        SCOPED_TRACE(p.vertex);
        Build64(p.vertex, p.fragment);
        SetIfPresent("meshShadowOpacity", 1, 1, 1, 1);
        SetIfPresent("material.Ke", 1, 1, 1, 1);
        PassBones({{3, gml::Vector4f(0.5f, 0.5f, 0, 0)}}, {});
        DrawSmallSquare({3, 0, 0, 0}, {1, 0, 0, 0}, {Constant(kivglsl::kNormal, {0, 0, 1})});
        EXPECT_TRUE(Covered(0.9f, 0.9f));
        EXPECT_FALSE(Covered(-0.4f, -0.4f));
    }
}

}  // namespace
