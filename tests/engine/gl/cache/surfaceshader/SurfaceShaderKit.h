#pragma once
// Fixtures of the surface-shader and shader-cacher tests:
//   - a resource provider that serves the repository's resources/ folder and, under names of
//     their own, the sources a test registers (the text cache is process-wide, so a test
//     source never takes the name of a real resource);
//   - SurfaceShaderTest: the offscreen context with that provider installed and the
//     generator of the shader cache in place;
//   - readers of a linked program's uniforms by name, as GL reports them.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "engine/gl/cache/shaders/KivGeneratedShaderSource.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

namespace kivtest {

inline std::map<std::string, std::string>& RegisteredSources() {
    static std::map<std::string, std::string> sources;
    return sources;
}

inline int16_t ServeResourcesAndRegisteredSources(const char* name, char* buffer, int32_t size) {
    if (name != nullptr) {
        const auto found = RegisteredSources().find(name);
        if (found != RegisteredSources().end()) {
            const std::string& text = found->second;
            std::memcpy(buffer, text.data(), std::min(text.size(), static_cast<std::size_t>(size)));
            return 0;
        }
    }
    return ServeResourceFolder(name, buffer, size);
}

// The value of a float uniform (1 to 16 components) of program.
template <std::size_t N>
std::array<float, N> UniformFloats(unsigned program, const char* name) {
    std::array<float, 16> all{};
    const GLint location = glGetUniformLocation(program, name);
    EXPECT_GE(location, 0) << name;
    if (location >= 0) glGetUniformfv(program, location, all.data());
    std::array<float, N> values{};
    std::copy(all.begin(), all.begin() + N, values.begin());
    return values;
}

inline int UniformInt(unsigned program, const char* name) {
    GLint value = -1;
    const GLint location = glGetUniformLocation(program, name);
    EXPECT_GE(location, 0) << name;
    if (location >= 0) glGetUniformiv(program, location, &value);
    return value;
}

inline gml::Matrix4f UniformMatrix(unsigned program, const char* name) {
    gml::Matrix4f m;
    const auto values = UniformFloats<16>(program, name);
    std::copy(values.begin(), values.end(), m.data());
    return m;
}

}  // namespace kivtest

class SurfaceShaderTest : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        mPreviousProvider = gShaderProviderCallbackPtr;
        KivSetShaderSourceProvider(kivtest::ServeResourcesAndRegisteredSources);
        KivInstallSurfaceShaderGenerator();
    }
    void TearDown() override {
        glUseProgram(0);
        KivSetShaderSourceProvider(mPreviousProvider);
    }

    // Serves text under name for the rest of the program (names are never reused).
    static void RegisterSource(const std::string& name, const std::string& text) {
        kivtest::RegisteredSources()[name] = text;
    }

    KivResourceProviderCallback mPreviousProvider = nullptr;
};
