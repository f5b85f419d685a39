/*
 * Builds GLSL programs from the engine's shader sources, feeds them uniforms, textures and vertex
 * streams, draws, and compares pixels that are read back. A test builds first, since the uniform
 * setters act on the program in use, then sets the plain surface, overrides single values, binds
 * textures and draws. The current program and the record of which sampler has which unit are
 * shared by these steps, and a new build resets both. Before each draw, samplers without a texture
 * get dummies on free units. The define prefix that selects the variant of a shader is put
 * together here too.
 */
#include "tests/resources/GLSLProgramFixture.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "engine/rendercore/source/shaders/TulDummySamplerTextures.h"
#include "engine/rendercore/source/signatures/KivLightTally.h"
#include "engine/rendercore/source/signatures/KivTextureMapPurpose.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/shadersources/KivShaderLoading.h"
#include "tests/platform/LookPNG.h"

namespace kivglsl {

// The lights are counted first, because the defines for lighting depend on the totals; the rest of
// the text follows from the single fields.
std::string DefinePrefix::Text() const {
    KivLightTally tally;
    // Infinite lights are counted without attenuation whatever the field says; spot and point
    // lights take it from the field.
    for (int i = 0; i < infiniteLights; ++i)
        tally.CountTheLight(true, false, false, castsShadows, softShadows, false);
    for (int i = 0; i < spotLights; ++i)
        tally.CountTheLight(false, true, false, castsShadows, softShadows, attenuation);
    for (int i = 0; i < pointLights; ++i)
        tally.CountTheLight(false, false, true, castsShadows, softShadows, attenuation);

    std::string text = "#define CONDITIONAL_SHADER_COMPILATION\n";
    // Without lights the zero counts are written here; otherwise the tally appends its own lines
    // after the total.
    const int lights = tally.NumberOfLights();
    if (lights == 0) {
        text +=
            "#define ZERO_LIGHTS\n#define NUMBER_OF_ACTIVE_INFINITE_LIGHTS 0\n"
            "#define NUMBER_OF_ACTIVE_SPOT_LIGHTS 0\n#define NUMBER_OF_ACTIVE_POINT_LIGHTS 0\n";
    } else {
        text +=
            "#define ENABLE_LIGHTING\n#define NUMBER_OF_LIGHTS " + std::to_string(lights) + "\n";
        tally.AppendToShaderPrefixString(text);
        text += "#define ENABLE_SPECULAR_HIGHLIGHTS\n#define ENABLE_ANGULAR_FALOFF\n";
        if (tally.attenuation != 0) text += "#define ENABLE_ATTENUATION\n";
    }
    // Each set bit of the mask enables the map purpose of that number: a mask of 5 writes the
    // lines for purposes 0 and 2.
    for (int p = 0; p < 32; ++p)
        if ((purposes >> p) & 1u)
            text += std::string("#define ENABLE_") + KivTextureMapPurposeName(p) + "\n";
    if (alphaForOpacity) text += "#define USE_ALPHA_FOR_OPACITY_MAP\n";
    // The diffuse-only variant leaves out roughness, image-based highlights and advanced
    // refraction, even when purpose 1 is set or there is no volume noise.
    if (forceDiffuse) {
        text += "#define FORCE_DIFFUSE_NO_SHADOWS 1\n";
    } else {
        text += "#define ENABLE_ROUGHNESS\n";
        if ((purposes >> 1) & 1u) text += "#define ENABLE_IBL_SPECULAR_HIGHLIGHTS\n";
        if (!volumeNoise) text += "#define ENABLE_ADVANCED_REFRACTION_REFLECTION 1\n";
    }
    if (volumeNoise) text += "#define HAS_VOLUME_BUMP_NOISE\n";
    if (secondBump) text += "#define KIV_BUMP_2\n";
    if (premultiply) text += "#define ENABLE_ALPHA_PREMULTIPLY\n";
    // GPU_SKINNING_MAXBONES is defined in both cases; a bone count of 0 or less selects the
    // variant without skinning.
    if (bones > 0)
        text +=
            "#define GPU_SKINNING 1\n#define GPU_SKINNING_MAXBONES " + std::to_string(bones) + "\n";
    else
        text += "#define NO_GPU_SKINNING\n#define GPU_SKINNING_MAXBONES 65536\n";
    return text;
}

// The object owns its GL name, and 0 means that it holds none. The deletion needs the GL context
// to be current still.
Texture::~Texture() {
    if (mName != 0) glDeleteTextures(1, &mName);
}

// The bytes are RGBA, width * height * 4 of them, with the row at t = 0 first. The texture that
// was bound to the active unit's 2D target is lost, as the target is left at 0.
Texture Texture::Make2D(int width, int height, const std::vector<uint8_t>& rgba, bool linear) {
    Texture t;
    t.mTarget = GL_TEXTURE_2D;
    glGenTextures(1, &t.mName);
    glBindTexture(GL_TEXTURE_2D, t.mName);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    // Only level 0 is uploaded. GL's default minifying filter expects mipmaps and would leave the
    // texture incomplete, so a filter without them has to be set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// Depths are clamped to 0..1 by GL and stored with 24 bits. No compare mode is set, so a plain
// sampler2D reads the stored depth itself.
Texture Texture::MakeDepth(int width, int height, const std::vector<float>& depths) {
    Texture t;
    t.mTarget = GL_TEXTURE_2D;
    glGenTextures(1, &t.mName);
    glBindTexture(GL_TEXTURE_2D, t.mName);
    // Nearest filtering keeps depths from being averaged across an edge, and the clamped borders
    // give lookups outside the map the depth of its edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, depths.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// The slices follow one another in the bytes, width * height * 4 for each.
Texture Texture::Make3D(int width, int height, int depth, const std::vector<uint8_t>& rgba) {
    Texture t;
    t.mTarget = GL_TEXTURE_3D;
    glGenTextures(1, &t.mName);
    glBindTexture(GL_TEXTURE_3D, t.mName);
    // Linear filtering also blends between slices: with 16 of them, r = (s + 0.5) / 16 reads slice
    // s alone, and r = 0.5 reads halfway between slices 7 and 8.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Repeating in r as well means that lookups within half a slice of either end blend the first
    // slice with the last.
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_3D, wrap, GL_REPEAT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, width, height, depth, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    return t;
}

}  // namespace kivglsl

void GLSLProgram::TearDown() {
    // A program in use is only marked for deletion by GL, so it is released first.
    glUseProgram(0);
    // Covers the 16 units that BindDummiesAndCheckUnits may hand out, so no binding is carried
    // into the next test.
    for (int unit = 0; unit < 16; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_3D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    DeleteGLSLProgram(mProgram);
    mBoundUnits.clear();
    // The base comes last, so that the GL calls above run while what it set up still stands.
    GLDrawing::TearDown();
}

// Returns false instead of failing the test, for callers that treat a failed build as a result. If
// a source cannot be loaded, the earlier program stays in place and in use; if compiling or
// linking fails, it is already gone and the fixture has no program.
bool GLSLProgram::TryBuild(const std::string& vertex, const std::string& fragment,
                           const std::string& prefix, std::string* log) {
    std::string vertexSource, fragmentSource;
    if (KivLoadShaderChainWithDefinePrefix(vertexSource, prefix, {vertex}) != 0 ||
        KivLoadShaderChainWithDefinePrefix(fragmentSource, prefix, {fragment}) != 0) {
        if (log != nullptr) *log = "a source could not be loaded";
        return false;
    }
    // GLSL wants the version line ahead of all other code, so it is attached once the prefix is
    // part of the text.
    AttachGLSLVersionSpecificationToShaderString(vertexSource);
    AttachGLSLVersionSpecificationToShaderString(fragmentSource);
    if (mProgram != 0) DeleteGLSLProgram(mProgram);
    mProgram = CreateGLSLProgram(vertexSource, fragmentSource);
    // The sampler uniforms of a new program start at unit 0, so the units recorded for the earlier
    // one no longer apply.
    mBoundUnits.clear();
    // The messages are handed over after a successful build too.
    if (log != nullptr) *log = gGLSLErrorMessages;
    if (mProgram == kInvalidGLName) {
        // The checks here take 0 for no program; keeping the invalid name would make the next
        // build try to delete it.
        mProgram = 0;
        return false;
    }
    // The glUniform calls of the setters reach only the program in use, so it stays in use from
    // here on.
    glUseProgram(mProgram);
    return true;
}

// On failure the test prints the prefix along with the log, since the same source compiles
// differently under other defines.
void GLSLProgram::Build(const std::string& vertex, const std::string& fragment,
                        const std::string& prefix) {
    std::string log;
    ASSERT_TRUE(TryBuild(vertex, fragment, prefix, &log)) << vertex << " + " << fragment << "\n"
                                                          << prefix << "\n"
                                                          << log;
}

GLint GLSLProgram::Location(const std::string& name, bool optional) const {
    // GL also answers -1 for a uniform that is declared but has no effect on the output, because
    // the compiler drops it. The glUniform calls ignore -1, so a missing name fails the test here
    // and the setter then does nothing.
    const GLint location = glGetUniformLocation(mProgram, name.c_str());
    if (!optional) {
        EXPECT_GE(location, 0) << "the program has no uniform " << name;
    }
    return location;
}

// The number of components must match the uniform's type in the shader. A mismatch raises a GL
// error and leaves the value unchanged; it is looked for only at the end of Draw.
void GLSLProgram::Set(const std::string& name, float x) {
    glUniform1f(Location(name), x);
}
void GLSLProgram::Set(const std::string& name, float x, float y) {
    glUniform2f(Location(name), x, y);
}
void GLSLProgram::Set(const std::string& name, float x, float y, float z) {
    glUniform3f(Location(name), x, y, z);
}
void GLSLProgram::Set(const std::string& name, float x, float y, float z, float w) {
    glUniform4f(Location(name), x, y, z, w);
}
void GLSLProgram::SetInt(const std::string& name, int x) {
    glUniform1i(Location(name), x);
}
void GLSLProgram::SetMatrix(const std::string& name, const gml::Matrix4f& m) {
    // With no transposition GL reads the 16 floats column by column.
    glUniformMatrix4fv(Location(name), 1, GL_FALSE, m.data());
}
void GLSLProgram::SetVectors(const std::string& name, const std::vector<gml::Vector4f>& v) {
    // The vector must not be empty, as front() is taken without a check, and its elements are read
    // as one run of four floats each.
    glUniform4fv(Location(name), static_cast<GLsizei>(v.size()), v.front().data());
}

void GLSLProgram::Bind(const std::string& sampler, const kivglsl::Texture& texture, int unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(texture.Target(), texture.Name());
    glUniform1i(Location(sampler), unit);
    glActiveTexture(GL_TEXTURE0);
    // Draw uses this record to leave the sampler alone and to keep dummies off the unit. Unit 0 is
    // made active again because the texture makers bind on the active unit.
    mBoundUnits[sampler] = unit;
}

// Samplers of different types may not share a unit in a draw, yet all of them start at unit 0, so
// even samplers that a test does not care about need a unit of their own. The first loop claims
// the units that are already recorded, the second spreads the remaining samplers over free ones.
void GLSLProgram::BindDummiesAndCheckUnits() {
    GLint count = 0;
    glGetProgramiv(mProgram, GL_ACTIVE_UNIFORMS, &count);
    std::set<int> taken;
    for (const auto& [name, unit] : mBoundUnits) {
        EXPECT_TRUE(taken.insert(unit).second) << name << " shares unit " << unit;
    }
    int next = 0;
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(mProgram, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type,
                           name);
        if (type != GL_SAMPLER_2D && type != GL_SAMPLER_3D) continue;
        if (mBoundUnits.count(name) != 0) continue;
        // With units 1 and 14 taken, the dummies go to 0, 2, 3 and so on. The counter never moves
        // back, as the units below it are all taken.
        while (taken.count(next) != 0)
            ++next;
        ASSERT_LT(next, 16) << "more than 16 samplers";
        const GLenum target = type == GL_SAMPLER_3D ? GL_TEXTURE_3D : GL_TEXTURE_2D;
        glActiveTexture(GL_TEXTURE0 + next);
        glBindTexture(target, TulDummySamplerTexture(target));
        glUniform1i(glGetUniformLocation(mProgram, name), next);
        taken.insert(next);
        // The dummy is recorded like a bound texture, so later draws with this program skip the
        // sampler. A texture bound after the first draw must therefore avoid the units that
        // dummies have taken, or the check above reports a shared unit.
        mBoundUnits[name] = next;
    }
    glActiveTexture(GL_TEXTURE0);
}

void GLSLProgram::Draw(const std::vector<kivglsl::AttributeStream>& streams, int vertexCount) {
    BindDummiesAndCheckUnits();
    for (const kivglsl::AttributeStream& s : streams) {
        glEnableVertexAttribArray(s.location);
        // The pointer goes straight to the vector's memory, so no array buffer may be bound, and
        // each stream must hold components * vertexCount floats that live until the draw call
        // returns.
        glVertexAttribPointer(s.location, s.components, GL_FLOAT, GL_FALSE, 0, s.values.data());
    }
    glDrawArrays(GL_TRIANGLES, 0, vertexCount);
    // An attribute left enabled would keep pointing at these values, and a later draw without that
    // stream would read freed memory.
    for (const kivglsl::AttributeStream& s : streams)
        glDisableVertexAttribArray(s.location);
    ExpectNoGLError();
}

// The extra streams need six vertices in the order of the corners. They are taken by value because
// position and texture coordinates are appended to them.
void GLSLProgram::DrawScreenSquare(float z, std::vector<kivglsl::AttributeStream> extra) {
    // Two triangles: (-1,-1) (1,-1) (1,1) and (-1,-1) (1,1) (-1,1).
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    kivglsl::AttributeStream position{kivglsl::kPosition, 3, {}};
    kivglsl::AttributeStream uv{kivglsl::kUV, 2, {}};
    for (const auto& c : corners) {
        position.values.insert(position.values.end(), {c[0], c[1], z});
        // Moves -1..1 to 0..1, so the lower left corner gets (0, 0) and the upper right one (1,
        // 1).
        uv.values.insert(uv.values.end(), {0.5f * (c[0] + 1.0f), 0.5f * (c[1] + 1.0f)});
    }
    extra.push_back(position);
    extra.push_back(uv);
    Draw(extra, 6);
}

void GLSLProgram::SetIdentityCamera() {
    const gml::Matrix4f identity = gml::Matrix4f::Identity();
    // The variants do not all have each of these matrices, so the ones that are absent are passed
    // over without failing the test.
    for (const char* name : {"modelView", "modelViewIT", "modelViewCamera", "iEyeToWorldMatrix"})
        if (Location(name, true) >= 0) SetMatrix(name, identity);
    // Orthographic: x and y as they are, eye depth 0..-2 onto clip depth -1..1.
    gml::Matrix4f projection = identity;
    // Clip depth is -z - 1, so a square at eye depth -1 lands at 0, in the middle of the range.
    // The last row stays that of the identity, so w is 1 and there is no perspective.
    projection(2, 2) = -1.0f;
    projection(2, 3) = -1.0f;
    if (Location("modelViewProj", true) >= 0) SetMatrix("modelViewProj", projection);
}

void GLSLProgram::SetIfPresent(const std::string& name, float x, float y, float z, float w) {
    const GLint location = Location(name, true);
    if (location >= 0) glUniform4f(location, x, y, z, w);
}

// Gives the uniforms neutral values: no highlight, glow, reflection or harmonics, full opacity and
// identity transformations. It overwrites whatever was set before, so a test sets its own values
// after this call.
void GLSLProgram::SetPlainSurface(float kdR, float kdG, float kdB) {
    SetIdentityCamera();
    SetIfPresent("material.Kd", kdR, kdG, kdB, 1.0f);
    SetIfPresent("material.Ks", 0.0f, 0.0f, 0.0f, 1.0f);
    SetIfPresent("material.Ke", 0.0f, 0.0f, 0.0f, 1.0f);
    SetIfPresent("material.selfillum", 0.0f, 0.0f, 0.0f, 1.0f);
    SetIfPresent("material.le_params", 1.0f, 1.0f, 1.0f, 1.0f);
    SetIfPresent("useVertexForBase", 0.0f, 1.0f, 0.0f, 0.0f);
    SetIfPresent("roughness", 0.0f, 0.0f, 0.0f, 0.0f);
    SetIfPresent("clippingPlane", 0.0f, 0.0f, 0.0f, 0.0f);
    SetIfPresent("extraReflectionClippingPlane", 0.0f, 0.0f, 0.0f, 0.0f);
    // A newly linked program has zeros in its uniforms; opacity, exponent and index of refraction
    // need 1 to be neutral.
    for (const char* name : {"material.shininess", "material.opacity", "material.ior"}) {
        const GLint location = Location(name, true);
        if (location >= 0) glUniform1f(location, 1.0f);
    }
    const GLint reflectivity = Location("material.reflectivity", true);
    if (reflectivity >= 0) glUniform1f(reflectivity, 0.0f);
    const GLint flat = Location("kiv_force_flat_shading", true);
    if (flat >= 0) glUniform2f(flat, 0.0f, 1.0f);
    const GLint multiplier = Location("normalMultiplier", true);
    if (multiplier >= 0) glUniform3f(multiplier, 1.0f, 1.0f, 1.0f);
    // Zero matrices add no irradiance, so only a test that sets its own harmonics sees any.
    const gml::Matrix4f zero{};
    for (const char* name : {"sphericalHarmonicMatrixRed", "sphericalHarmonicMatrixGreen",
                             "sphericalHarmonicMatrixBlue"})
        if (Location(name, true) >= 0) SetMatrix(name, zero);
    for (const char* name : {"sphericalHarmonicsTransformationMatrix",
                             "reflectionTransformationMatrix", "refractionTransformationMatrix"})
        if (Location(name, true) >= 0) SetMatrix(name, gml::Matrix4f::Identity());
}

// Undoes the orthographic camera for the centre of a pixel. With a kSize of 64, pixel 32 lies at
// 32.5 / 32 - 1 = 0.0156, just right of the middle.
gml::Vector4f GLSLProgram::EyePointOfPixel(int x, int y, float z) {
    const float half = kSize / 2.0f;
    return gml::Vector4f((x + 0.5f) / half - 1.0f, (y + 0.5f) / half - 1.0f, z, 1.0f);
}

void GLSLProgram::Keep(const std::string& name) {
    // Only the presence of the variable is looked at here; without it the pixels are not even read
    // back.
    if (std::getenv("MARVANE_LOOK_DIR") == nullptr) return;
    std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // glReadPixels delivers the bottom row first, which the writer has to be told to get the
    // picture upright.
    kivtest::KeepLookPNG(name, pixels.data(), kSize, kSize, kivtest::LookRows::BottomFirst);
}

std::array<float, 4> GLSLProgram::Pixel(int x, int y) {
    const std::array<uint8_t, 4> p = kivtest::ReadPixelRGBA(x, y);
    // Bytes become 0..1, so a tolerance of 1 / 255 in the comparisons is one step of the 8-bit
    // target.
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void GLSLProgram::ExpectPixelNear(int x, int y, float r, float g, float b, float a,
                                  float tolerance) {
    const std::array<float, 4> p = Pixel(x, y);
    const float expected[4] = {r, g, b, a};
    // Each channel has an expectation of its own, so one failing pixel reports all the channels
    // that are off.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(p[c], expected[c], tolerance)
            << "pixel (" << x << ", " << y << ") channel " << c;
}
