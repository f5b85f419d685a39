/*
 * Serves five built-in GLSL texts by name through a callback with the shader source provider's
 * signature. A request is matched against a constant table, and the text is then copied from a map
 * that is filled one entry at a time as names are first asked for. Unknown names never reach the
 * map, so it cannot grow beyond the table.
 */
#include "engine/rendercore/example/shaders/TulExampleShaderSources.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace {

// The normal is extended with w = 0, so a translation in the matrix cannot shift it, while the
// position uses w = 1.
constexpr const char* kSampleVertex = R"(attribute vec3 kiv_position;
attribute vec3 kiv_normal;
uniform mat4 modelViewProj;
uniform mat4 modelViewIT;
varying vec3 vertOut_vNormal;

void main() {
    gl_Position = modelViewProj * vec4(kiv_position, 1.0);
    vertOut_vNormal = normalize((modelViewIT * vec4(kiv_normal, 0.0)).xyz);
}
)";

constexpr const char* kSampleFragment = R"(uniform vec4 constantColor;
varying vec3 vertOut_vNormal;

void main() {
    gl_FragColor = constantColor;
}
)";

// FIXED_COLOR is defined by the define prefix of the example shader generator.
constexpr const char* kSampleFragment2 = R"(uniform float iColorIntensity;
varying vec3 vertOut_vNormal;

void main() {
    gl_FragColor = vec4(FIXED_COLOR * iColorIntensity, 1.0);
}
)";

// The varying names must match those in the textured fragment source, or the texture coordinates
// do not reach it.
constexpr const char* kSampleVertexTextured = R"(attribute vec3 kiv_position;
attribute vec3 kiv_normal;
attribute vec2 kiv_uv;
uniform mat4 modelViewProj;
uniform mat4 modelViewIT;
varying vec3 vertOut_vNormal;
varying vec2 vertOut_UV;

void main() {
    gl_Position = modelViewProj * vec4(kiv_position, 1.0);
    vertOut_vNormal = normalize((modelViewIT * vec4(kiv_normal, 0.0)).xyz);
    vertOut_UV = kiv_uv;
}
)";

constexpr const char* kSampleFragmentTextured = R"(uniform sampler2D iDiffuseTexture;
varying vec2 vertOut_UV;

void main() {
    gl_FragColor = vec4(texture2D(iDiffuseTexture, vertOut_UV).rgb, 1.0);
}
)";

struct SampleSource {
    std::string_view name;
    const char* text;
};

// The array size is spelled out, so adding a source means raising it as well.
constexpr std::array<SampleSource, 5> kSampleSources = {{
    {"sample_vertex.glsl", kSampleVertex},
    {"sample_fragment.glsl", kSampleFragment},
    {"sample_fragment_2.glsl", kSampleFragment2},
    {"sample_vertex_textured.glsl", kSampleVertexTextured},
    {"sample_fragment_textured.glsl", kSampleFragmentTextured},
}};

// Created on first use, destroyed at process exit.
std::map<std::string, std::string>& SourceTexts() {
    static std::map<std::string, std::string> texts;
    return texts;
}

const std::string* FindSource(const char* name) {
    // Comparing a string_view with the C string compares characters, not addresses.
    const auto sample = std::find_if(kSampleSources.begin(), kSampleSources.end(),
                                     [&](const SampleSource& s) { return s.name == name; });
    if (sample == kSampleSources.end()) return nullptr;
    auto& texts = SourceTexts();
    auto text = texts.find(std::string(sample->name));
    if (text == texts.end()) text = texts.emplace(std::string(sample->name), sample->text).first;
    // Map entries do not move when others are added, so the pointer stays valid while the map
    // exists.
    return &text->second;
}

}  // namespace

int16_t ShaderProviderFunction(const char* name, char* buffer, int32_t size) {
    if (name == nullptr || buffer == nullptr || size < 1) return kTulExampleShaderSourceUnknown;
    const std::string* text = FindSource(name);
    if (text == nullptr) return kTulExampleShaderSourceUnknown;
    // The check above guarantees size >= 1, so the subtraction cannot wrap. With size 16, at most
    // 15 characters are copied and the NUL lands at or before index 15; with size 1 the result is
    // an empty string.
    const std::size_t count = std::min(text->size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text->data(), count);
    buffer[count] = '\0';
    return 0;
}
