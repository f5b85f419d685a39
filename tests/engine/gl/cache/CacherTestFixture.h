#pragma once
// The fixture of the GPU resource cacher's tests: the offscreen context with the
// repository's GLSL sources served through the shader source provider.

#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "tests/engine/gl/cache/CacherTestKit.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

class CacherTest : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        mPreviousProvider = gShaderProviderCallbackPtr;
        KivSetShaderSourceProvider(kivtest::ServeResourceFolder);
    }
    void TearDown() override {
        glUseProgram(0);
        KivSetShaderSourceProvider(mPreviousProvider);
    }

    KivResourceProviderCallback mPreviousProvider = nullptr;
};
