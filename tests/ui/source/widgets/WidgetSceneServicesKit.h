#pragma once
// Scene services for the widget tests that stand in for the engine: a real 128 × 128 colour
// buffer of their own lent as the reusable extra buffer, and a "scene" that paints the lower
// left quarter of the widget's viewport, so that a test can see where the widget lays the
// buffer over the view. They count what they are asked.

#include <GL/glew.h>

#include <cstdint>
#include <memory>

#include "opengl_core/KivGLNames.h"
#include "state/source/RenderState.h"
#include "tests/opengl_core/TargetLoanState.h"
#include "ui/source/widgets/KivIWidgetSceneServices.h"

namespace kivtest {

class LendingSceneServices : public KivIWidgetSceneServices {
  public:
    static constexpr int32_t kPixels = 128;

    LendingSceneServices() {
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPixels, kPixels, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        mState->canvasRect = {0, 0, 64, 96};
    }
    ~LendingSceneServices() override {
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteTextures(1, &mTexture);
    }

    uint32_t ActivateTheReusableExtraBuffer(int32_t& framebuffer) override {
        ++activations;
        framebuffer = static_cast<int32_t>(mFramebuffer);
        mLoanState.SaveAndBind(framebuffer);
        return mTexture;
    }
    void DeactivateTheReusableExtraBuffer() override {
        mLoanState.Restore();
        ++deactivations;
    }
    bool ReusableExtraBufferSize(int32_t& width, int32_t& height) const override {
        width = height = kPixels;
        return true;
    }
    uint32_t CachedIBLTextureID() const override { return environment; }
    const RenderState* EngineRenderState() const override { return mState.get(); }
    void DrawInfiniteLightWidgetScene(std::unique_ptr<KivIWidgetSceneRenderer>&,
                                      const boost::shared_ptr<TulCamera>&, RenderState&,
                                      KivDisplayList*,
                                      const boost::shared_ptr<TulISceneDataSource>&) override {
        PaintLowerLeftQuarter();
    }
    void DrawImageBasedLightWidgetScene(std::unique_ptr<KivIWidgetSceneRenderer>&,
                                        const boost::shared_ptr<TulCamera>&, const gml::Matrix4f&,
                                        KivDisplayList*,
                                        const boost::shared_ptr<TulISceneDataSource>&) override {
        PaintLowerLeftQuarter();
    }

    uint32_t environment = 1;  // any name but 47789
    int activations = 0;
    int deactivations = 0;
    int scenes = 0;

  private:
    void PaintLowerLeftQuarter() {
        ++scenes;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, viewport[2] / 2, viewport[3] / 2);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }

    unsigned mTexture = 0;
    unsigned mFramebuffer = 0;
    TargetLoanState mLoanState;
    std::unique_ptr<RenderState> mState = std::make_unique<RenderState>();
};

}  // namespace kivtest
