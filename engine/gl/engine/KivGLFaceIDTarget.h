#pragma once
// The offscreen target of the face-ID pass: the engine's reusable extra colour buffer with a
// depth renderbuffer of its own, cleared to the background code, drawn into by the overlay's
// face-ID order and read back as BGRA bytes into the host's face-ID image (so that a
// little-endian 32-bit read masked with 0xFFFFFF gives a pixel's code). With the
// lighting-effects tool on, the background reports a click on empty canvas as the selected
// spot light's skirt (32) or point light's centre (52).
//
// The target owns its framebuffer and depth renderbuffer (made on first use, deleted by
// ReleaseGPUResources) and borrows the extra buffer while a binding lives. Host
// thread only, GL context current.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "base/math/GmlVector.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLStateSaving.h"

class KivIGLRendererEngine;
class Renderbuffer;
struct KivDisplayList;
struct KivOverlayRenderSettings;
struct RenderDrawBuffer;

// Thrown (as a plain value) when the face-ID target cannot be completed.
inline constexpr int kKivFaceIDTargetIncomplete = 6;
// Background codes of the lighting-effects tool.
inline constexpr uint32_t kKivSpotSkirtBackgroundCode = 32;
inline constexpr uint32_t kKivPointCentreBackgroundCode = 52;

class KivGLFaceIDTarget;

// The face-ID pass's binding: while it lives the face-ID target is bound over the borrowed
// extra buffer (or, without one, the pass draws into the current target); its end rebinds
// the target bound before and gives the buffer back. The one moved from does nothing.
class KivFaceIDBinding {
  public:
    KivFaceIDBinding(KivFaceIDBinding&& other) noexcept
        : fTarget(std::exchange(other.fTarget, nullptr)),
          fPrevious(std::move(other.fPrevious)),
          fBound(other.fBound) {}
    ~KivFaceIDBinding();
    KivFaceIDBinding(const KivFaceIDBinding&) = delete;
    KivFaceIDBinding& operator=(const KivFaceIDBinding&) = delete;
    KivFaceIDBinding& operator=(KivFaceIDBinding&&) = delete;

    // The face-ID target is bound (false: no extra buffer was lent).
    bool Bound() const { return fBound; }

  private:
    friend class KivGLFaceIDTarget;
    KivFaceIDBinding(KivGLFaceIDTarget& target, StRestoreRenderTarget previous, bool bound)
        : fTarget(&target), fPrevious(std::move(previous)), fBound(bound) {}

    KivGLFaceIDTarget* fTarget;
    std::optional<StRestoreRenderTarget> fPrevious;
    bool fBound;
};

class KivGLFaceIDTarget {
  public:
    KivGLFaceIDTarget();
    ~KivGLFaceIDTarget();
    KivGLFaceIDTarget(const KivGLFaceIDTarget&) = delete;
    KivGLFaceIDTarget& operator=(const KivGLFaceIDTarget&) = delete;

    // Remembers the bound target, borrows the extra buffer and binds the face-ID target over
    // it, cleared to background (colour and depth 1), depth writes off, until the returned
    // binding ends. Without an extra buffer the pass draws into the current target (the
    // binding is not Bound). An incomplete target, or a depth buffer that cannot be made,
    // rebinds the previous one and gives the buffer back: the first throws
    // kKivFaceIDTargetIncomplete, the second lets its own exception pass.
    [[nodiscard]] KivFaceIDBinding ActivateFaceIDFBO(KivIGLRendererEngine* engine,
                                                     const gml::Vector4f& background);
    // The pixels of the host record's rectangle (within limitWidth × limitHeight) as BGRA
    // into its pixels, then the target cleared; nothing for an absent or out-of-range record.
    void ReadbackFaceIDFBO(const RenderDrawBuffer* host, int32_t limitWidth, int32_t limitHeight);
    // Colour and depth (depth 1) of the bound target.
    void ClearOffscreenFaceIDBuffer();
    void ReleaseGPUResources();

    int32_t PreviousRenderTarget() const { return fPreviousRenderTarget; }
    unsigned FaceIDRenderTarget() const { return fFaceIDRenderTarget; }

  private:
    friend class KivFaceIDBinding;
    void GiveBackTheExtraBuffer();

    int32_t fFaceIDRenderTarget = static_cast<int32_t>(kInvalidGLName);
    std::unique_ptr<Renderbuffer> fFaceIDDepthBuffer;
    int32_t fPreviousRenderTarget = 0;
    KivIGLRendererEngine* fLender = nullptr;  // while the extra buffer is borrowed
};

// How many of the settings' selected lights are point, spot and infinite lights, found by
// their unique ids in a walk of the whole display list; whether any is.
bool GetSelectionLightTally(const KivDisplayList* list, const KivOverlayRenderSettings& settings,
                            int& points, int& spots, int& infinites);
// The face-ID pass's clear colour: transparent black, or with the lighting-effects tool on
// the spot skirt's or point centre's code for a selection with such a light.
gml::Vector4f KivFaceIDBackgroundColor(bool lightingEffectsTool, int spots, int points);
