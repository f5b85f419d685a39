// Every source links behind every kind of define prefix the shader generator writes: no,
// one and mixed lights of each kind, each shadow mode, each texture purpose, the scene
// flags and GPU skinning, including the largest bone array the cacher asks for.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/rendercore/source/shaders/TulDummySamplerTextures.h"
#include "tests/resources/GLSLProgramFixture.h"

namespace {

using kivglsl::DefinePrefix;

// File names of the two stages, handed unchanged to Build or TryBuild and repeated in the failure
// message, so a wrong name shows up there.
struct SourcePair {
    const char* vertex;
    const char* fragment;
};

// The programs of a material's shader set and the shadow catcher, which see every prefix.
const SourcePair kMaterialPrograms[] = {
    {"main_vertex.glsl", "main_smooth_fragment.glsl"},
    {"main_vertex.glsl", "main_unlit_fragment.glsl"},
    {"main_shadow_caster_vertex.glsl", "main_shadow_caster_fragment.glsl"},
    {"paint_mask_vertex.glsl", "paint_mask_fragment.glsl"},
    {"main_vertex.glsl", "main_invisible_shadow_catcher_fragment.glsl"},
};

// The special-purpose programs, built with skinning only or with nothing.
const SourcePair kSpecialPrograms[] = {
    {"main_normals_vertex.glsl", "main_normals_fragment.glsl"},
    {"main_depth_vertex.glsl", "main_depth_fragment.glsl"},
    {"main_vertex.glsl", "main_faceid_fragment.glsl"},
    {"main_vertex.glsl", "main_constant_color_fragment.glsl"},
    {"main_vertex.glsl", "main_vertexcolor_fragment.glsl"},
    {"axis_widget_vertex.glsl", "axis_widget_fragment.glsl"},
    {"environment_vertex.glsl", "environment_fragment_flat.glsl"},
    {"environment_vertex.glsl", "environment_fragment_sphere.glsl"},
};

// The name serves the failure message only and need not be unique: the thirteen single-purpose
// entries share one, and the printed prefix text tells them apart.
struct NamedPrefix {
    const char* name;
    DefinePrefix prefix;
};

// Every flag stays off and purposes stays 0, so callers switch on shadows, attenuation or texture
// purposes themselves.
DefinePrefix Lights(int infinite, int spot, int point) {
    DefinePrefix p;
    p.infiniteLights = infinite;
    p.spotLights = spot;
    p.pointLights = point;
    return p;
}

// Builds 26 prefixes, which five program pairs turn into 130 builds. Several variants are copies
// of earlier ones: soft starts from hard, every and skinned from soft, noise and preview from
// every. A change to hard therefore reaches all of them, while push_back stores copies, so editing
// a variable after its push changes only what is derived later.
std::vector<NamedPrefix> MaterialPrefixes() {
    std::vector<NamedPrefix> list;
    list.push_back({"nothing", DefinePrefix{}});
    list.push_back({"one infinite light", Lights(1, 0, 0)});
    list.push_back({"one spot light", Lights(0, 1, 0)});
    list.push_back({"one point light", Lights(0, 0, 1)});
    DefinePrefix hard = Lights(2, 3, 2);
    hard.castsShadows = true;
    hard.attenuation = true;
    list.push_back({"mixed lights, hard shadows, attenuation", hard});
    DefinePrefix soft = hard;
    soft.softShadows = true;
    list.push_back({"mixed lights, soft shadows", soft});
    DefinePrefix most = Lights(32, 32, 32);
    most.castsShadows = most.softShadows = most.attenuation = true;
    list.push_back({"32 lights of each kind, soft shadows", most});
    // 33 is the first count past 32, and 40 lies well beyond it. Shadows and attenuation stay off
    // here, so the counts alone are under test.
    DefinePrefix beyond = Lights(40, 33, 40);
    list.push_back({"more than 32 lights of a kind", beyond});
    DefinePrefix every = soft;
    // Sets all 32 bits of purposes, the last through 1u << 31. The bound cannot grow, since
    // shifting a 32-bit value by 32 is undefined.
    for (int p = 0; p < 32; ++p)
        every.WithPurpose(p);
    // Volume noise and force diffuse are left out on purpose of this entry: each gets a copy of
    // its own below, so no entry has both on.
    every.alphaForOpacity = every.secondBump = every.premultiply = true;
    list.push_back({"every purpose and flag", every});
    DefinePrefix noise = every;
    noise.volumeNoise = true;
    list.push_back({"every purpose, volume noise", noise});
    DefinePrefix preview = every;
    preview.forceDiffuse = true;
    list.push_back({"every purpose, force diffuse", preview});
    DefinePrefix skinned = soft;
    skinned.bones = 64;
    list.push_back({"64 bones", skinned});
    DefinePrefix oneBone;
    oneBone.bones = 1;
    list.push_back({"one bone", oneBone});
    // Purposes 0 to 12 each appear alone, with one light of each kind and no shadows. Bits 13 to
    // 31 occur only in the entries that set every bit.
    for (int p = 0; p < 13; ++p) {
        DefinePrefix single = Lights(1, 1, 1);
        single.WithPurpose(p);
        list.push_back({"one purpose", single});
    }
    return list;
}

class ShaderLink : public GLSLProgram {};

TEST_F(ShaderLink, MaterialProgramsLinkBehindEveryPrefix) {
    const std::vector<NamedPrefix> prefixes = MaterialPrefixes();
    for (const SourcePair& pair : kMaterialPrograms)
        for (const NamedPrefix& named : prefixes) {
            std::string log;
            // A non-fatal expectation, so one failing combination does not hide the others. The
            // message is streamed only after TryBuild has returned, when log is already filled.
            EXPECT_TRUE(TryBuild(pair.vertex, pair.fragment, named.prefix.Text(), &log))
                << pair.vertex << " + " << pair.fragment << " with " << named.name << ":\n"
                << named.prefix.Text() << log;
        }
}

TEST_F(ShaderLink, SpecialProgramsLinkWithAndWithoutSkinning) {
    DefinePrefix skinned;
    skinned.bones = 64;
    // Eight pairs by two prefixes give 16 builds. The braced list lives until the loop over it
    // ends, so the reference stays valid.
    for (const SourcePair& pair : kSpecialPrograms)
        for (const DefinePrefix& prefix : {DefinePrefix{}, skinned}) {
            std::string log;
            EXPECT_TRUE(TryBuild(pair.vertex, pair.fragment, prefix.Text(), &log))
                << pair.vertex << " + " << pair.fragment << ":\n"
                << prefix.Text() << log;
        }
}

// A sampler the defines switch off must not stay active: every active sampler needs a
// texture of its own type on a unit of its own, so a stray one would cost a unit.
TEST_F(ShaderLink, OnlyTheSamplersOfSwitchedOnFeaturesAreActive) {
    // Reads mProgram at the time of the call, so one lambda serves all three programs, provided it
    // is called after the matching Build. The names are sorted because GL leaves the order of
    // active uniforms to the driver.
    auto activeSamplers = [this]() {
        std::vector<std::string> names;
        GLint count = 0;
        glGetProgramiv(mProgram, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            char name[256];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(mProgram, static_cast<GLuint>(i), sizeof(name), nullptr, &size,
                               &type, name);
            // Samplers of other types, such as cube maps, are not collected; a shader that gains
            // one needs its type added here.
            if (type == GL_SAMPLER_2D || type == GL_SAMPLER_3D) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    DefinePrefix plain;
    plain.forceDiffuse = true;
    Build("main_vertex.glsl", "main_smooth_fragment.glsl", plain.Text());
    EXPECT_TRUE(activeSamplers().empty());

    DefinePrefix diffuseOnly = Lights(1, 0, 0);
    diffuseOnly.WithPurpose(0);
    Build("main_vertex.glsl", "main_smooth_fragment.glsl", diffuseOnly.Text());
    // The expected names must stay in alphabetical order to match the sorted result.
    EXPECT_EQ(activeSamplers(), (std::vector<std::string>{"background_texture", "diffuse_texture",
                                                          "environment_texture"}));

    DefinePrefix all = Lights(1, 1, 1);
    all.castsShadows = all.softShadows = true;
    for (int p = 0; p < 32; ++p)
        all.WithPurpose(p);
    all.volumeNoise = true;
    Build("main_vertex.glsl", "main_smooth_fragment.glsl", all.Text());
    // 16 is the smallest number of fragment texture units that GL 3 and later guarantee.
    EXPECT_LE(activeSamplers().size(), 16u);
}

// The texture units of the written contract: every sampler of the program with every map
// and feature on gets its unit and a texture of its type, and the draw goes through.
TEST_F(ShaderLink, ContractUnitsKeepTheFullFeaturedDraw) {
    // Unit 13 is unassigned. No unit appears twice, which matters because GL rejects a draw when
    // samplers of different types point at the same unit.
    const std::pair<const char*, int> kUnits[] = {{"diffuse_texture", 0},
                                                  {"environment_texture", 1},
                                                  {"bump_gradient_texture", 2},
                                                  {"specular_intensity_texture", 3},
                                                  {"object_opacity_texture", 4},
                                                  {"specular_exponent_texture", 5},
                                                  {"self_illumination_texture", 6},
                                                  {"reflectivity_texture", 7},
                                                  {"normal_map_texture", 8},
                                                  {"roughness_texture", 9},
                                                  {"gShadowMap", 10},
                                                  {"background_texture", 11},
                                                  {"reflectionTexture", 12},
                                                  {"discreteShininess3DTex", 14},
                                                  {"volumeNoiseTexture", 15}};
    DefinePrefix all = Lights(1, 1, 1);
    all.castsShadows = all.softShadows = true;
    for (int p = 0; p < 32; ++p)
        all.WithPurpose(p);
    for (bool noise : {false, true}) {
        SCOPED_TRACE(noise ? "volume noise" : "refraction");
        all.volumeNoise = noise;
        // Each pass builds a new program, so uniforms and sampler units must all be set again
        // after this call.
        Build("main_vertex.glsl", "main_smooth_fragment.glsl", all.Text());
        SetPlainSurface(0.5f, 0.5f, 0.5f);
        // Must follow SetPlainSurface, which sets a material without emission.
        Set("material.Ke", 1.0f, 1.0f, 1.0f, 1.0f);
        GLint count = 0;
        glGetProgramiv(mProgram, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            char name[256];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(mProgram, static_cast<GLuint>(i), sizeof(name), nullptr, &size,
                               &type, name);
            if (type != GL_SAMPLER_2D && type != GL_SAMPLER_3D) continue;
            // Comparing with a std::string compares the text; two char pointers would compare
            // addresses.
            const auto unit =
                std::find_if(std::begin(kUnits), std::end(kUnits),
                             [&](const auto& u) { return u.first == std::string(name); });
            // Fatal, because the lines below dereference the iterator.
            ASSERT_NE(unit, std::end(kUnits)) << name << " has no unit in the contract";
            const GLenum target = type == GL_SAMPLER_3D ? GL_TEXTURE_3D : GL_TEXTURE_2D;
            glActiveTexture(GL_TEXTURE0 + unit->second);
            // The target must match the sampler's type, as a unit holds separate 2D and 3D
            // bindings.
            glBindTexture(target, TulDummySamplerTexture(target));
            glUniform1i(Location(name), unit->second);
            // Recorded so that BindDummiesAndCheckUnits counts this sampler as bound.
            mBoundUnits[name] = unit->second;
        }
        glActiveTexture(GL_TEXTURE0);
        // Without the clear, the second pass could read the alpha left by the first. The check
        // below also relies on a clear alpha of 0.
        glClear(GL_COLOR_BUFFER_BIT);
        DrawScreenSquare();
        EXPECT_GT(kivtest::ReadPixelRGBA(32, 32)[3], 0) << "the draw was dropped";
    }
}

}  // namespace
