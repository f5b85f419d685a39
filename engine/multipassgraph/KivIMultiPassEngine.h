#pragma once
// What the multi-pass master renderer needs of the GL engine that drives it: the bound
// render record (destination buffer, render state), the centre camera, one camera view
// drawn into whatever framebuffer and viewport are bound, the engine's texture-state reset,
// the shadow-catcher switch of its scene renderer, the sketch pattern texture, the
// lenticular mixer, and the two flag words its render-settings analysis keeps.
//
// The GL engine implements it; the graph layer sits below the engine and never sees it
// whole. Every call is made on the host's rendering thread with the engine's GL context
// current.

#include <boost/shared_ptr.hpp>

#include <cstdint>

class TulCamera;
struct RenderDrawBuffer;
struct RenderRecord;

// Bits of MultiPassAlphaFlags.
inline constexpr uint32_t kKivMultiPassInvertAlpha = 1;
inline constexpr uint32_t kKivMultiPassDivideAlpha = 2;
// Bits of MultiPassRenderPassFlags. With destination pixels, the frame blends GL with ray
// tracing or corrects alpha. Without them, the frame goes to the host's view and stores
// transparency in alpha there, for the host to read as the frame's flags say.
inline constexpr uint32_t kKivRenderPassNeedsAlphaCorrection = 1;
inline constexpr uint32_t kKivRenderPassStoresTransparencyInView = 2;

class KivIMultiPassEngine {
  public:
    virtual ~KivIMultiPassEngine() = default;

    // Null before a record is bound.
    virtual RenderRecord* MultiPassRenderRecord() const = 0;
    virtual boost::shared_ptr<TulCamera> MultiPassCenterCamera() const = 0;
    // The scene through camera (its tile, scene size and all-tiles rectangle already set)
    // into the bound framebuffer and viewport, without multi-view settings. err receives the
    // engine's code.
    virtual void MultiPassRenderCameraView(int& err,
                                           const boost::shared_ptr<TulCamera>& camera) = 0;
    // Invisible shadow catchers and the ground plane must be drawn in this frame.
    virtual bool MultiPassNeedsInvisibleShadowCatchers() const = 0;
    // The scene renderer's invisible-shadow-catcher switch: on, it decides from the ground
    // material and the lights; off, it skips them.
    virtual void SetMultiPassShadowCatcherSwitch(bool on) = 0;
    // Every shader texture unit released, 2D and rectangle bindings cleared, the default
    // program current.
    virtual void MultiPassResetTextureState() = 0;
    // The GL name of the sketch pattern texture, or 47789 when there is none.
    virtual uint32_t MultiPassSketchPatternTexture() = 0;
    // The lenticular mixer drawn from texture for the destination buffer into the bound
    // framebuffer.
    virtual void MultiPassRenderAlioscopyMixer(uint32_t texture,
                                               const RenderDrawBuffer* destination) = 0;
    virtual uint32_t MultiPassAlphaFlags() const = 0;
    virtual uint32_t MultiPassRenderPassFlags() const = 0;
    // Entered and left around every evaluation of a graph: the engine reverses its culling
    // side and marks a multi-pass render in progress for the scene renderer.
    virtual void MultiPassEvaluationScope(bool entering) = 0;
};
