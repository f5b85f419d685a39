#pragma once
// Depth of field, a stage of the engine's frame: the view is drawn into an offscreen target,
// widened by a border on every side so that the blur finds the scene beyond the view's edges,
// and drawn back into the current target through the circle-of-confusion program. A view that
// is wider or higher than the target after widening is drawn sharp, unwidened.
//
// Ownership: the stage owns its offscreen framebuffer, its colour and depth textures and the
// blur program, made in the current context on the first render and kept; Release deletes
// them and must run with that context current, before it goes. Absent GL names are 0 or
// kInvalidGLName: the release marks them kInvalidGLName, while the framebuffer and texture
// calls answer 0 for nothing made. The frame, the renderer and the view drawing are borrowed
// for one Render. Host thread only.
//
// Errors: a view drawing's code comes back through err; a card without framebuffer objects
// makes Render throw ExceptionOGL "No support for offscreen rendering". An incomplete
// target leaves the frame as cleared.

#include <cstdint>
#include <functional>

#include <boost/shared_ptr.hpp>

#include "base/math/KivValueTypes.h"
#include "engine/gl/engine/KivGLFrameContext.h"
#include "opengl_core/KivGLNames.h"

class KivGLRenderer;
class TulCamera;
struct KivHardwareSupportFlags;
struct KivLenticularSettings;

class KivGLDepthOfField {
  public:
    // What one render borrows. drawView draws the view as a section does (the multi-pass
    // graphs of the sketch and cartoon styles, else the scene renderer).
    struct Inputs {
        const KivGLFrameContext& frame;
        KivGLRenderer& renderer;
        const KivHardwareSupportFlags* supports;
        bool openGLUnavailable;
        const std::function<void(int&)>& drawView;
    };

    KivGLDepthOfField() = default;
    KivGLDepthOfField(const KivGLDepthOfField&) = delete;
    KivGLDepthOfField& operator=(const KivGLDepthOfField&) = delete;

    // The view of camera drawn blurred into the current target; nothing without a bound
    // state and record.
    void Render(int& err, const Inputs& in, const boost::shared_ptr<TulCamera>& camera,
                const KivLenticularSettings* lenticular);
    // Detaches and deletes the target, its textures and the program, and marks them absent.
    // The engine's full release calls it with the context current: names kept past their
    // context would later name another context's objects.
    void Release();

    // Set by a render until the next scene render clears it; while set, the readback takes
    // ReadOrigin() (top, left of the border) as its read origin.
    bool Active() const { return fActive; }
    void ClearActive() { fActive = false; }
    KivVPoint ReadOrigin() const { return KivVPoint{fBorder.top, fBorder.left}; }

  private:
    // How the offscreen drawing went.
    enum class Offscreen { Drawn, DrawnSharp, Incomplete, TooLarge };
    struct Size {
        int width;
        int height;
    };

    void ClearFrameAndSetFocus(const Inputs& in, const boost::shared_ptr<TulCamera>& camera);
    Offscreen DrawIntoOffscreenTarget(int& err, const Inputs& in,
                                      const KivLenticularSettings* lenticular);
    void BeginWidening(const KivLenticularSettings* lenticular);
    void ClearOffscreenTarget();
    Size WidenedViewSize(const Inputs& in) const;
    void DrawClipPlaneAvatarIntoTarget(const Inputs& in);
    void DrawBlurredIntoFrame(const Inputs& in, const boost::shared_ptr<TulCamera>& camera);
    void DrawThroughBlurProgram(const Inputs& in, const boost::shared_ptr<TulCamera>& camera);
    // The border back to zero and the renderer's camera unpadded again.
    void ResetBorder(const Inputs& in);
    // Throws ExceptionOGL "No support for offscreen rendering" without framebuffer objects.
    bool ActivateRenderTarget(const KivHardwareSupportFlags* supports);
    // The target made in the current context; the bound target is put back.
    bool MakeRenderTarget();
    void MakeDepthTextureIfAbsent();
    bool InitializeProgram();
    bool ActivateProgram(const RenderState& state, const boost::shared_ptr<TulCamera>& camera);
    void DrawQuad(const RenderDrawBuffer& buffer) const;

    // The size of the offscreen target.
    int32_t fBufferWidth = 1024;
    int32_t fBufferHeight = 1024;
    int32_t fFramebuffer = static_cast<int32_t>(kInvalidGLName);
    int32_t fColorTexture = static_cast<int32_t>(kInvalidGLName);
    int32_t fDepthTexture = static_cast<int32_t>(kInvalidGLName);
    uint32_t fProgram = kInvalidGLName;
    bool fShaderReady = false;
    bool fActive = false;
    // Lenticular left and right margins while they are in use, else zero.
    KivVRect fLenticularMargins{};
    // By how much the view is widened while it renders into the target; zero otherwise.
    KivVRect fBorder{};
};
