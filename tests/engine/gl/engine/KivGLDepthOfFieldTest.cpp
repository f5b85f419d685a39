// Depth of field through the engine: the switch of the native blur program decides whether a
// program is made and activated at all, and a frame without it shows the view sharp, as the
// same frame without an aperture, where the program blurs it.

#include "engine/gl/engine/KivGLDepthOfField.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <vector>

#include "base/source/KivScopedValue.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivHardwareSupportFlags.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "state/source/RenderState.h"
#include "tests/engine/gl/engine/EngineFrameKit.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

namespace {

class DepthOfFieldProgram : public GLTestContext {
  protected:
    void SetUp() override {
        GLTestContext::SetUp();
        mPreviousProvider = gShaderProviderCallbackPtr;
        KivSetShaderSourceProvider(kivtest::ServeResourceFolder);
    }
    void TearDown() override {
        mStage.Release();
        glUseProgram(0);
        KivSetShaderSourceProvider(mPreviousProvider);
    }
    KivGLDepthOfField mStage;
    KivResourceProviderCallback mPreviousProvider = nullptr;
};

// The colour bytes of two frames that differ by more than one step.
int Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int differences = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        differences += std::abs(a[i] - b[i]) > 1 ? 1 : 0;
    return differences;
}

}  // namespace

TEST_F(DepthOfFieldProgram, SwitchedOffNoProgramIsMadeAndNoneIsActivated) {
    KivHardwareSupportFlags supports{};
    supports.fFramebufferObjects = true;
    ASSERT_TRUE(mStage.ActivateDOFRenderTarget(&supports));
    RenderState state{};
    state.depthOfFieldAperture = 0.1f;
    state.focalPlaneDistance = 5.0f;
    const boost::shared_ptr<TulCamera> camera = boost::make_shared<TulCamera>();
    {
        const KivScopedValue<bool> off(gUseNativeGLSLforDOF, false);
        EXPECT_FALSE(mStage.InitializeDOFShader());
        EXPECT_FALSE(mStage.ActivateDOFShadersGLSL(state, camera)) << "nothing was made";
    }
    EXPECT_TRUE(mStage.InitializeDOFShader());
    EXPECT_TRUE(mStage.ActivateDOFShaders(state, camera));
    {
        const KivScopedValue<bool> off(gUseNativeGLSLforDOF, false);
        EXPECT_FALSE(mStage.ActivateDOFShaders(state, camera));
        EXPECT_TRUE(mStage.ActivateDOFShadersGLSL(state, camera));
    }
    ExpectNoGLError();
}

// One engine draws the three frames: the sharp one, one with an aperture while the switch is
// off, which must show the same view, and one with the program, which must blur it.
TEST(KivGLDepthOfFieldFrame, WithoutTheNativeProgramTheViewIsDrawnSharp) {
    constexpr int kWidth = 64, kHeight = 48;
    // A context that an earlier test made and dropped may have left the name of its default
    // program behind; here it would name another program.
    KivGLSingletonsContainer::gDefaultShaderID = kInvalidGLName;
    EngineFrameKit::TwoQuads kit;
    EngineFrameKit::Frame frame(kit.scene, kWidth, kHeight, 8);
    ASSERT_TRUE(frame.Prepare());
    RenderState& state = frame.record->state;
    state.settings.faceStyle = KivFaceStyle::Smooth;
    state.renderQuality = KivRenderQuality::Interactive;
    state.depthOfFieldFocus = 0.0f;
    std::vector<uint8_t> frames[3];
    const auto render = [&](float aperture, std::vector<uint8_t>& out, const char* look) {
        state.depthOfFieldAperture = aperture;
        ASSERT_EQ(frame.Render(), kKivNoError);
        frame.Keep(look);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    out.push_back(frame.Channel8(x, y, c));
    };
    render(0.0f, frames[0], "dof_frame_sharp.png");
    {
        const KivScopedValue<bool> off(gUseNativeGLSLforDOF, false);
        render(0.3f, frames[1], "dof_frame_switched_off.png");
    }
    render(0.3f, frames[2], "dof_frame_blurred.png");
    EXPECT_EQ(Differences(frames[0], frames[1]), 0);
    EXPECT_GT(Differences(frames[0], frames[2]), 30) << "the program blurs";
}
