#pragma once
// The process-wide cache of the engine's OpenGL state, RCONTEXT(). Drawing code changes
// blending, depth, colour mask, culling, viewport, polygon fill, clearing, the 16 texture
// units and the render target through it.
//
// It is a write-through mirror, not a filter: every setter records the value and issues
// its GL calls at once, and never skips a call because the recorded value matches, since
// other code and the host change GL behind it. It reads nothing from GL when created (so
// it may be created before any context exists); only the depth setters that read first,
// GetCurrentRenderTargetID, IsDepthTestEnabled, IsBlendingEnabled and the texture-unit Read
// refresh it from GL.
//
// It also owns one texture initializer per target, which texture creation elsewhere uses.
// It owns no GL object. Threads: the engine's calling thread; only creation is guarded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/math/GmlVector.h"
#include "opengl_core/KivGLStateRecords.h"
#include "opengl_core/KivGLTextureInitializers.h"
#include "opengl_core/KivGLTextureUnitState.h"

// How many texture units the snapshots of GL state visit: every unit the cache keeps (16).
inline constexpr int32_t gTexUnits = KivRTextureUnitState::kUnits;

// Bits of ClearCurrentRenderTarget.
inline constexpr int32_t kKivClearColor = 1;
inline constexpr int32_t kKivClearDepth = 2;

class GlobalRendererContextStateSingleton {
  public:
    GlobalRendererContextStateSingleton();
    virtual ~GlobalRendererContextStateSingleton() = default;
    GlobalRendererContextStateSingleton(const GlobalRendererContextStateSingleton&) = delete;
    GlobalRendererContextStateSingleton& operator=(const GlobalRendererContextStateSingleton&) =
        delete;

    // The record of the active unit (GL is asked which); unit 0's for an answer out of
    // range.
    KivRTextureUnitState* TextureUnit();
    // Record unit (0 to 15), without asking GL.
    KivRTextureUnitState* TextureUnit(int32_t unit);

    void AlphaBlend();
    void AlphaBlendStoreTransparency();
    void AlphaBlendColorPremultipliedStoreTransparency();
    void AlphaBlendAddOpacities();
    void AlphaBlendIncomingTransparencyStoreTransparency();
    void OneOneBlendMode();
    void TintAlphaBlendMode(const gml::Vector4f& colour);
    void TintColorBlendMode(const gml::Vector4f& colour);
    void DisableBlending();
    void SetDefaultBlendEquation();
    void SetMaxMinBlendEquation();

    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    void SetTriangleRasterizationToFill();
    void SetTriangleRasterizationToWireframe();
    // Whether the test or blending is on; the record's flag is refreshed from GL first.
    bool IsDepthTestEnabled();
    bool IsBlendingEnabled();
    void EnableDepthTest();
    void DisableDepthTest();
    void EnableDepthWriteMask();
    void DisableDepthWriteMask();
    void EnableColorWriteMask();
    void DisableColorWriteMask();
    void EnableFrontFaceCull();
    void EnableBackFaceCull();
    void DisableFaceCull();
    // Used by the next clear; no GL call.
    void SetColorBufferClearValue(float r, float g, float b, float a);

    // Read the whole depth state from GL, change one field, apply the whole state.
    void SetDepthTestFunction(int32_t function);
    void SetDepthRange(double nearValue, double farValue);
    void SetDepthBufferClearValue(float value);

    // The recorded clear colour and the whole depth state go to GL, then the buffers of
    // the kKivClear... bits are cleared (nothing is cleared for no bit).
    void ClearCurrentRenderTarget(int32_t buffers);

    // 0 is the context's own framebuffer.
    void SetRenderTarget(int32_t framebuffer);
    int32_t GetCurrentRenderTargetID();
    // A fresh framebuffer name; 47789 when GL gave none.
    int32_t GenerateNewRenderTargetID();
    void Attach2DTextureToCurrentRenderTargetAsColor(int32_t texture);
    void Attach2DTextureToCurrentRenderTargetAsDepth(int32_t texture);
    void AttachRenderBufferToCurrentRenderTargetAsDepth(int32_t renderbuffer);
    // A 24-bit depth renderbuffer attached to the bound framebuffer, left bound; 47789
    // when GL gave no name.
    int32_t GenerateNewRenderBufferForCurrentRenderTargetDepthBuffer(int32_t width, int32_t height);
    // Raises GL_INVALID_ENUM on framebuffer 0 (polled like any other error).
    bool DoesCurrentRenderTargetHasDepthBufferAttached();
    bool IsCurrentRenderTargetOK();
    // Delete when the name is not 47789 and GL knows it, then set it to 47789.
    void DeleteRenderBuffer(int32_t& renderbuffer);
    void DeleteRenderTarget(int32_t& framebuffer);
    // Whether GL reported an error (the query clears it).
    bool CheckGLErrorWarn();

    KivRViewportState viewport;
    KivRBlendState blend;
    KivRTriangleFillState triangleFill;
    KivRDepthBufferState depth;
    KivRColorMaskState colorMask;
    KivRFaceCullingState faceCulling;
    std::array<std::unique_ptr<KivRTextureUnitState>, KivRTextureUnitState::kUnits> textureUnits;
    KivRRenderTargetState renderTarget;
    KivRClearingState clearing;
    KivR1DTextureInitializer texture1D;
    KivR2DTextureInitializer texture2D;
    KivR2DRECTTextureInitializer textureRect;
    KivR3DTextureInitializer texture3D;

  private:
    void ApplyBlendPreset(uint32_t sourceColor, uint32_t destinationColor, uint32_t sourceAlpha,
                          uint32_t destinationAlpha);
    void EnableFaceCull(uint32_t cullMode);
};

GlobalRendererContextStateSingleton* RCONTEXT();
