#pragma once
// The ray-trace fallback and blend, a stage of the engine's frame: the two ray tracer bridges
// (the document view's and the material preview's), the default light lists the bridges light
// a scene with, the pixels a ray-traced section writes before they are blended into a GL frame
// (KivGLRaytraceBlend.h), and the two facts that outlive a frame: whether the last Initialize
// took the ray-trace-only tier, and the image size of the progressive render's first pass.
// The engine decides when a frame or section is ray traced and runs the pass; the stage says
// which bridge and which lights the pass takes and which eye of a stereo pair it renders.
//
// Ownership: the stage owns both bridges (made on first use, kept until the engine drops
// them), both light lists (built on first use, freed with KivListDelete), the ray-traced
// pixels (KivMemoryAlloc, freed on Release or when they must grow) and the blend's texture.
// The frame context is borrowed for one call; a stereo pass may make the frame's ray-trace
// camera in it, which then belongs to the frame. Host thread only.
//
// Errors: making a bridge throws what its constructor throws (std::bad_alloc); a light list
// that cannot be built whole is answered null and built again next time. The blend reports
// nothing (KivGLRaytraceBlend.h).

#include <cstdint>
#include <memory>

#include <boost/shared_ptr.hpp>

#include "base/math/KivValueTypes.h"
#include "engine/gl/engine/KivGLFrameContext.h"
#include "engine/gl/engine/KivGLRaytraceBlend.h"
#include "engine/shared/KivMaterialPreviewRayTracer.h"
#include "engine/shared/KivRayTracer.h"
#include "state/source/RenderDrawBuffer.h"

struct KivLenticularSettings;
struct KivLight;
struct KivList;
struct KivVolumeNoiseParameters;
struct RenderState;
class TulCamera;

// A whole list of lights, freed with KivListDelete.
struct KivLightListDelete {
    void operator()(KivList* list) const;
};
using KivOwnedLightList = std::unique_ptr<KivList, KivLightListDelete>;

// The stereo eye that a pass renders: a pair of eyes, or one eye shifted from the camera.
struct KivRaytraceStereoEye {
    bool fPair = false;
    float fShift = 0.0f;
    float fConvergence = 0.0f;
    bool fAnaglyph = false;
};

// A host-shaped record whose pixels (rows of 4 x width bytes) the owner holds: what a
// ray-traced section or view writes before OpenGL shows it or a view is copied out of it.
struct KivGLTracedPixels {
    KivGLTracedPixels() = default;
    ~KivGLTracedPixels() { Release(); }
    KivGLTracedPixels(const KivGLTracedPixels&) = delete;
    KivGLTracedPixels& operator=(const KivGLTracedPixels&) = delete;

    // The pixels go back; the record's other fields stay as they were.
    void Release();

    RenderDrawBuffer fTemporaryRaytraceDrawBuffer{};
    // The allocated size of fTemporaryRaytraceDrawBuffer's pixels.
    uint64_t fTemporaryRaytraceBufferBytes = 0;
};

class KivGLRaytraceStage {
  public:
    KivGLRaytraceStage();
    ~KivGLRaytraceStage();
    KivGLRaytraceStage(const KivGLRaytraceStage&) = delete;
    KivGLRaytraceStage& operator=(const KivGLRaytraceStage&) = delete;

    // ----- The bridges ---------------------------------------------------------------------
    // Null until made.
    KivRayTracer* SceneBridge() const { return fRayTracer.get(); }
    KivMaterialPreviewRayTracer* PreviewBridge() const { return fMaterialPreviewRayTracer.get(); }
    // Made on first use; throws what the bridge's constructor throws.
    KivRayTracer& SceneBridgeMadeIfAbsent();
    KivMaterialPreviewRayTracer& PreviewBridgeMadeIfAbsent();
    // The scene's bridge goes (a release); the next ray trace makes it again.
    void DropSceneBridge() { fRayTracer.reset(); }
    // The bridge of a pass: the material preview's (null without one), which renders both
    // eyes and drops its textures first when its material changed; or the scene's, made on
    // first use, with the stereo eye the frame's settings ask for.
    KivRayTracer* PreviewBridgeForPass(KivRaytraceStereoEye& eye);
    KivRayTracer* SceneBridgeForPass(KivGLFrameContext& frame,
                                     const boost::shared_ptr<const TulCamera>& camera,
                                     const KivLenticularSettings* lenticular,
                                     KivRaytraceStereoEye& eye);
    // The channel order of the pixels that the frame's bridge wrote in its last pass (the
    // pass-state word is its pixel format), when it wrote any; otherwise buffer is unchanged.
    void ReportChannelOrder(const KivGLFrameContext& frame, RenderDrawBuffer& buffer) const;

    // ----- The lights ----------------------------------------------------------------------
    // Two white infinite lights, or the 3D-print preview's four; built once, null when the
    // memory for a light runs out.
    KivLight* DefaultLights();
    KivLight* Default3DPrintLights();
    // The default lights, or the 3D-print preview's with its material's volume noise.
    KivLight* LightsForPass(const KivGLFrameContext& frame, const KivVolumeNoiseParameters*& noise);

    // ----- The ray-traced pixels and their blend into a GL frame ----------------------------
    KivGLTracedPixels& TracedPixels() { return fTracedPixels; }
    const KivGLTracedPixels& TracedPixels() const { return fTracedPixels; }
    void ReleaseTracedPixels() { fTracedPixels.Release(); }
    // buffer's 8-bit pixels over the current GL frame, in the order the scene's bridge wrote
    // them.
    void BlendIntoFrame(const KivGLFrameContext& frame, const RenderDrawBuffer& buffer);
    // The blend's texture, in the context it was made in.
    void ReleaseGLObjects() { fBlend.Release(); }

    // ----- What outlives a frame -----------------------------------------------------------
    void SetPreparedForRayTracingOnly(bool on) { fPreparedForRayTracingOnly = on; }
    bool PreparedForRayTracingOnly() const { return fPreparedForRayTracingOnly; }
    // A later pass of a final-quality render must render the image size of its first pass
    // (whose pixels it refines): false, logged, when it does not. A first pass that passed
    // every check is remembered.
    bool PassKeepsFirstPassImageSize(const RenderState& state, const RenderDrawBuffer& b) const;
    void RememberFirstPassImageSize(const RenderState& state, const RenderDrawBuffer& b);

    // The engine's end: both bridges and both light lists, each logged, in that order.
    void DeleteBridgesAndLights();

  private:
    KivRaytraceStereoEye StereoEyeForPass(KivGLFrameContext& frame,
                                          const boost::shared_ptr<const TulCamera>& camera,
                                          const KivLenticularSettings* lenticular) const;

    std::unique_ptr<KivRayTracer> fRayTracer;
    std::unique_ptr<KivMaterialPreviewRayTracer> fMaterialPreviewRayTracer;
    KivGLRaytraceBlend fBlend;
    KivOwnedLightList fDefaultLightList;
    KivOwnedLightList fDefault3DPrintLightList;
    KivGLTracedPixels fTracedPixels;
    bool fPreparedForRayTracingOnly = false;
    // Zero before any first pass.
    KivVPoint fProgressiveImageSize;
};
