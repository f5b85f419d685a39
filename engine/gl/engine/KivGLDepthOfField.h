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
struct RenderDrawBuffer;
struct RenderState;

// Whether the blur is drawn through its GLSL program; true. While false no program is made,
// activation fails and the view is drawn sharp through the target. Host thread only.
extern bool gUseNativeGLSLforDOF;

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
    bool Active() const { return fDOFActive; }
    void ClearActive() { fDOFActive = false; }
    KivVPoint ReadOrigin() const { return KivVPoint{fDOFBorder.top, fDOFBorder.left}; }

    // The target, made once in the current context; whether it is complete. Throws
    // ExceptionOGL "No support for offscreen rendering" without framebuffer objects.
    bool ActivateDOFRenderTarget(const KivHardwareSupportFlags* supports);
    // The blur program made again from its two sources; whether it exists.
    bool InitializeDOFShaderGLSL();
    // As InitializeDOFShaderGLSL while gUseNativeGLSLforDOF is set; else false, nothing made.
    bool InitializeDOFShader();
    // The program current with its inputs from state and camera, the textures bound;
    // false without a program.
    bool ActivateDOFShadersGLSL(const RenderState& state,
                                const boost::shared_ptr<TulCamera>& camera);
    // As ActivateDOFShadersGLSL while gUseNativeGLSLforDOF is set; else false.
    bool ActivateDOFShaders(const RenderState& state, const boost::shared_ptr<TulCamera>& camera);
    // The quad over the view of buffer inside the widened render, drawn once.
    void DrawDOFGL(const RenderDrawBuffer& buffer) const;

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
    // The target made in the current context; the bound target is put back.
    bool MakeRenderTarget();
    void MakeDepthTextureIfAbsent();

    // The size of the offscreen target.
    int32_t fDOFBufferWidth = 1024;
    int32_t fDOFBufferHeight = 1024;
    int32_t fDOFFramebuffer = static_cast<int32_t>(kInvalidGLName);
    int32_t fDOFColorTexture = static_cast<int32_t>(kInvalidGLName);
    int32_t fDOFDepthTexture = static_cast<int32_t>(kInvalidGLName);
    uint32_t fDOFProgram = kInvalidGLName;
    bool fDOFShaderReady = false;
    bool fDOFActive = false;
    // Lenticular left and right margins while they are in use, else zero.
    KivVRect fDOFLenticularMargins{};
    // By how much the view is widened while it renders into the target; zero otherwise.
    KivVRect fDOFBorder{};
};
