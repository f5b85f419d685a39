#pragma once
// The fixture of the GLSL resource tests: the drawing fixture's 64 x 64 offscreen viewport
// with the resources/ folder as the resource provider, plus what a test needs to build one
// program the way the engine does (define prefix, include expansion, version line), to set
// its uniforms by name, to bind textures, to draw a quad or triangles from client arrays and
// to read the pixels back. Uniforms are set straight through GL, so each test checks the
// GLSL against its own closed form, not against the engine's binder.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/opengl_core/GLDrawingFixture.h"

namespace kivglsl {

// The define prefix of a generated surface shader, written line by line in the order the
// shader generator fixes; the tally lines come from KivLightTally itself.
struct DefinePrefix {
    int infiniteLights = 0;
    int spotLights = 0;
    int pointLights = 0;
    bool castsShadows = false;
    bool softShadows = false;
    bool attenuation = false;
    uint32_t purposes = 0;  // bit p: texture purpose p contributes
    bool alphaForOpacity = false;
    bool forceDiffuse = false;
    bool volumeNoise = false;
    bool secondBump = false;
    bool premultiply = false;
    int bones = 0;  // GPU skinning with this many bones; 0 = off

    DefinePrefix& WithPurpose(int purpose) {
        purposes |= 1u << purpose;
        return *this;
    }
    std::string Text() const;
};

// One attribute stream of a draw: location, components per vertex, the values.
struct AttributeStream {
    GLuint location;
    int components;
    std::vector<float> values;
};

inline constexpr GLuint kPosition = 0;
inline constexpr GLuint kColor = 1;
inline constexpr GLuint kNormal = 2;
inline constexpr GLuint kUV = 3;
inline constexpr GLuint kTangent = 4;
inline constexpr GLuint kBinormal = 5;
inline constexpr GLuint kBoneIndices = 6;
inline constexpr GLuint kBoneWeights = 7;

// An owned GL texture.
class Texture {
  public:
    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();
    // An RGBA8 2D texture of width x height texels from bytes, row 0 first, linear or
    // nearest filtering without mipmaps, repeating.
    static Texture Make2D(int width, int height, const std::vector<uint8_t>& rgba,
                          bool linear = false);
    // A 24-bit depth texture from depths in 0..1, nearest, clamped.
    static Texture MakeDepth(int width, int height, const std::vector<float>& depths);
    // An RGBA8 3D texture, linear, repeating.
    static Texture Make3D(int width, int height, int depth, const std::vector<uint8_t>& rgba);
    Texture(Texture&& other) noexcept : mName(other.mName), mTarget(other.mTarget) {
        other.mName = 0;
    }
    GLuint Name() const { return mName; }
    GLenum Target() const { return mTarget; }

  private:
    GLuint mName = 0;
    GLenum mTarget = GL_TEXTURE_2D;
};

}  // namespace kivglsl

class GLSLProgram : public GLDrawing {
  protected:
    void TearDown() override;

    // Builds vertex + fragment behind the prefix; the program is current afterwards. Fails
    // the test with the compile and link logs when it does not link.
    void Build(const std::string& vertex, const std::string& fragment,
               const std::string& prefix = "");
    // Builds without failing the test: true when the program linked.
    bool TryBuild(const std::string& vertex, const std::string& fragment, const std::string& prefix,
                  std::string* log);

    // Uniform setters by name. A name the program lacks fails the test unless optional.
    GLint Location(const std::string& name, bool optional = false) const;
    void Set(const std::string& name, float x);
    void Set(const std::string& name, float x, float y);
    void Set(const std::string& name, float x, float y, float z);
    void Set(const std::string& name, float x, float y, float z, float w);
    void SetInt(const std::string& name, int x);
    void SetMatrix(const std::string& name, const gml::Matrix4f& m);
    void SetVectors(const std::string& name, const std::vector<gml::Vector4f>& v);
    // Binds texture to sampler on unit.
    void Bind(const std::string& sampler, const kivglsl::Texture& texture, int unit);
    // The units of every active sampler: the bound ones and a dummy of the right type on a
    // unit of its own for the rest. Fails the test when two samplers share a unit.
    void BindDummiesAndCheckUnits();

    // Draws triangles (three vertices each) from the streams; checks no GL error.
    void Draw(const std::vector<kivglsl::AttributeStream>& streams, int vertexCount);
    // A square covering the viewport at eye depth z (position in eye space, given to the
    // program with modelView = identity and an orthographic modelViewProj), facing +z, with
    // texture coordinates 0..1 across it and the given extra streams per corner.
    void DrawScreenSquare(float z = -1.0f, std::vector<kivglsl::AttributeStream> extra = {});
    // Sets modelView, modelViewIT, modelViewCamera, iEyeToWorldMatrix = identity and
    // modelViewProj = the orthographic map of the square [-1, 1]^2 (depth -z) to the view.
    void SetIdentityCamera();

    // Sets a uniform only when the program has it (a value the defines may switch off).
    void SetIfPresent(const std::string& name, float x, float y, float z, float w);
    // A plain opaque material (diffuse kd, no specular, ambient, emission or reflection,
    // exponent 1, index of refraction 1), lighting-effects scales 1, an orthographic camera,
    // no clipping, no roughness, no vertex colours, and zero spherical harmonics.
    void SetPlainSurface(float kdR, float kdG, float kdB);
    // The eye-space point of the pixel centre (x, y) on the screen square at depth z.
    static gml::Vector4f EyePointOfPixel(int x, int y, float z = -1.0f);

    // Writes the viewport as a PNG named name into the folder MARVANE_LOOK_DIR, when set,
    // for a developer to look at.
    static void Keep(const std::string& name);

    // The pixel at viewport coordinate (x, y), 0..1 floats.
    static std::array<float, 4> Pixel(int x, int y);
    static void ExpectPixelNear(int x, int y, float r, float g, float b, float a,
                                float tolerance = 2.5f / 255.0f);

    GLuint mProgram = 0;
    std::map<std::string, int> mBoundUnits;
};
