// The sample shader provider serves its five sources by name, cuts a copy to the buffer
// with a terminator, and refuses every other name without touching the buffer, so that
// the process-wide source cache never takes a host source for an empty one.

#include "engine/rendercore/example/shaders/TulExampleShaderSources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Serve(const char* name, int32_t size = 4096) {
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '#');
    EXPECT_EQ(ShaderProviderFunction(name, buffer.data(), size), 0) << name;
    return std::string(buffer.data());
}

TEST(ExampleShaderSources, ServesEachSampleWithItsInterface) {
    const struct {
        const char* name;
        std::vector<const char*> mentions;
    } cases[] = {
        {"sample_vertex.glsl",
         {"kiv_position", "kiv_normal", "modelViewProj", "modelViewIT", "vertOut_vNormal",
          "gl_Position"}},
        {"sample_fragment.glsl", {"constantColor", "vertOut_vNormal", "gl_FragColor"}},
        {"sample_fragment_2.glsl", {"iColorIntensity", "FIXED_COLOR", "gl_FragColor"}},
        {"sample_vertex_textured.glsl", {"kiv_uv", "vertOut_UV", "modelViewProj"}},
        {"sample_fragment_textured.glsl", {"iDiffuseTexture", "texture2D", "vertOut_UV"}},
    };
    for (const auto& c : cases) {
        const std::string text = Serve(c.name);
        for (const char* mention : c.mentions)
            EXPECT_NE(text.find(mention), std::string::npos) << c.name << " lacks " << mention;
    }
    // The macro is the generator's: the source must not define it itself.
    EXPECT_EQ(Serve("sample_fragment_2.glsl").find("#define"), std::string::npos);
}

TEST(ExampleShaderSources, CopyIsCutToTheBufferAndTerminated) {
    const std::string whole = Serve("sample_vertex.glsl");
    ASSERT_GT(whole.size(), 99u);
    std::vector<char> buffer(120, '#');
    ASSERT_EQ(ShaderProviderFunction("sample_vertex.glsl", buffer.data(), 100), 0);
    EXPECT_EQ(std::string(buffer.data()), whole.substr(0, 99));
    EXPECT_EQ(buffer[99], '\0');
    EXPECT_EQ(buffer[100], '#');
}

TEST(ExampleShaderSources, UnknownNamesAndUnusableBuffersFailAndWriteNothing) {
    std::vector<char> buffer(64, '#');
    for (const char* name :
         {"default_vertex.glsl", "", "sample_vertex.glsl.bak", "SAMPLE_VERTEX.GLSL"}) {
        EXPECT_EQ(ShaderProviderFunction(name, buffer.data(), 64), kTulExampleShaderSourceUnknown)
            << name;
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(64, '#')) << name;
    }
    EXPECT_EQ(ShaderProviderFunction(nullptr, buffer.data(), 64), kTulExampleShaderSourceUnknown);
    EXPECT_EQ(ShaderProviderFunction("sample_vertex.glsl", nullptr, 64),
              kTulExampleShaderSourceUnknown);
    EXPECT_EQ(ShaderProviderFunction("sample_vertex.glsl", buffer.data(), 0),
              kTulExampleShaderSourceUnknown);
    EXPECT_EQ(buffer[0], '#');
}

}  // namespace
