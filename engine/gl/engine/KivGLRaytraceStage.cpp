/*
 * Supplies what a ray-traced pass needs, namely a bridge, a stereo eye and lights, and afterwards
 * labels the traced pixels and blends them into the GL frame. The scene and the material preview
 * have separate bridges; these and the light lists are made on demand and kept until
 * DeleteBridgesAndLights. The pixel format a bridge reports for its pass decides both the channel
 * order written to the buffer and the one used for the blend. The image size remembered on the
 * first pass of a final render is what its later passes are checked against.
 */
#include "engine/gl/engine/KivGLRaytraceStage.h"

#include <boost/make_shared.hpp>

#include <cmath>

#include "base/source/KivAlloc.h"
#include "base/source/KivLog.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
#include "engine/gl/engine/KivGLRayTracerViewServices.h"
#include "engine/quor/src/framebuffer/QuorIFramebuffer.h"
#include "engine/shared/KivMultiViewRecords.h"
#include "scene/source/KivLightRecord.h"
#include "scene/source/KivSceneLists.h"
#include "state/source/KivFaceStyleNames.h"
#include "state/source/KivStereoType.h"
#include "state/source/RenderRecord.h"

namespace {

struct DefaultLight {
    float direction[3];
    float intensity;
    bool castsShadows;
};

inline constexpr DefaultLight kDefaultLights[] = {
    {{0.3613f, 0.1987f, -0.45071f}, 1.0f, true},
    {{-0.1457f, -0.0003f, 0.58929f}, 0.75f, true},
};

// Only the first light of the 3D-print preview may cast shadows.
inline constexpr DefaultLight kDefault3DPrintLights[] = {
    {{-0.07353f, -0.30836f, -0.94842f}, 0.85f, true},
    {{0.06004f, -0.83888f, 0.54102f}, 0.45f, false},
    {{0.8629f, 0.50432f, 0.03272f}, 0.3f, false},
    {{-0.8629f, 0.47354f, 0.17654f}, 0.3f, false},
};

// White infinite lights whose shadow switch (the creation flag) is off and whose softness
// is 0, built once into list.
template <size_t N>
KivLight* BuildLightList(KivOwnedLightList& list, const DefaultLight (&lights)[N]) {
    // A list that exists is returned as it is, so the table is read only while the list is empty.
    // The owner keeps the lights; callers get a borrowed pointer.
    if (list == nullptr) {
        KivLight* head = nullptr;
        for (const DefaultLight& d : lights) {
            KivLight* light =
                KivAddInfiniteLight(&head, d.direction[0], d.direction[1], d.direction[2], 1.0f,
                                    1.0f, 1.0f, false, d.intensity, 0.0f);
            if (light == nullptr) {
                // A list short of a light would light every later frame wrongly: none is
                // kept, and the next frame builds it again.
                auto* partial = reinterpret_cast<KivList*>(head);
                KivListDelete(&partial);
                return nullptr;
            }
            // Set on the light after creation, because the creation call above passes false for
            // every row.
            light->castsShadows = d.castsShadows ? 1 : 0;
        }
        list.reset(reinterpret_cast<KivList*>(head));
    }
    return reinterpret_cast<KivLight*>(list.get());
}

template <class Owner>
void DeleteAndLog(Owner& owned, const char* message) {
    // Logged even when there is nothing to delete. The message goes through %s, so a percent sign
    // in it would not be read as a format.
    writelog("%s", message);
    owned.reset();
}

}  // namespace

void KivLightListDelete::operator()(KivList* list) const {
    // KivListDelete takes the address of a head pointer; the parameter is a local copy that can
    // provide one.
    KivListDelete(&list);
}

void KivGLTracedPixels::Release() {
    if (fTemporaryRaytraceDrawBuffer.pixels != nullptr)
        KivMemoryFree(fTemporaryRaytraceDrawBuffer.pixels);
    // Clearing the pointer and the size together makes a second Release harmless and keeps the
    // size from describing freed memory. The buffer's other fields keep their values.
    fTemporaryRaytraceDrawBuffer.pixels = nullptr;
    fTemporaryRaytraceBufferBytes = 0;
}

KivGLRaytraceStage::KivGLRaytraceStage() = default;
KivGLRaytraceStage::~KivGLRaytraceStage() = default;

// The bridge is made on the first request and kept, so later passes get the same one.
KivRayTracer& KivGLRaytraceStage::SceneBridgeMadeIfAbsent() {
    if (fRayTracer == nullptr)
        fRayTracer = std::make_unique<KivRayTracer>(KivRayTracerViewServices());
    return *fRayTracer;
}

KivMaterialPreviewRayTracer& KivGLRaytraceStage::PreviewBridgeMadeIfAbsent() {
    if (fMaterialPreviewRayTracer == nullptr) {
        fMaterialPreviewRayTracer =
            std::make_unique<KivMaterialPreviewRayTracer>(KivRayTracerViewServices());
    }
    return *fMaterialPreviewRayTracer;
}

// Never creates the bridge: without an earlier PreviewBridgeMadeIfAbsent the result is null and
// eye is untouched. Otherwise the textures are dropped only if the bridge asks for a new render,
// and of the eye only fPair is set.
KivRayTracer* KivGLRaytraceStage::PreviewBridgeForPass(KivRaytraceStereoEye& eye) {
    if (fMaterialPreviewRayTracer == nullptr) return nullptr;
    if (fMaterialPreviewRayTracer->ReRenderNeeded()) {
        fMaterialPreviewRayTracer->ReleaseTextures();
        writelog("Material Preview Caching: Material will be recached!\n");
    } else {
        writelog(
            "No Material Preview Caching: Material stays (no or minor material "
            "changes).\n");
    }
    eye.fPair = true;
    return fMaterialPreviewRayTracer.get();
}

KivRayTracer* KivGLRaytraceStage::SceneBridgeForPass(
    KivGLFrameContext& frame, const boost::shared_ptr<const TulCamera>& camera,
    const KivLenticularSettings* lenticular, KivRaytraceStereoEye& eye) {
    KivRayTracer& bridge = SceneBridgeMadeIfAbsent();
    // Needs a render state in the frame. With stereo off, eye keeps the values the caller put in.
    if (frame.fState->settings.stereoOn != 0) eye = StereoEyeForPass(frame, camera, lenticular);
    return &bridge;
}

KivRaytraceStereoEye KivGLRaytraceStage::StereoEyeForPass(
    KivGLFrameContext& frame, const boost::shared_ptr<const TulCamera>& camera,
    const KivLenticularSettings* lenticular) const {
    const KivRenderSettings& primary = frame.fState->settings;
    const bool multiView = lenticular != nullptr && lenticular->fMultiViewOn;
    const KivStereoType kind = primary.stereoType;
    const bool singleView = primary.singleStereoView >= 1;
    KivRaytraceStereoEye eye;
    // Side-by-side kinds never form a pair. Red-blue does while singleStereoView is 0, but not
    // from 1 upwards, where one eye is wanted alone; the same holds for any other kind while
    // multi-view is on.
    eye.fPair = !KivIsSideBySideStereo(kind) &&
                !((multiView || kind == KivStereoType::RedBlue) && singleView);
    // Such a camera already stands at one eye, so its own offset and convergence are read
    // directly. Any other camera first has an eye camera derived from it.
    if (camera != nullptr && camera->IsStereoEyeCamera()) {
        eye.fShift = camera->GetStereoEyeOffset();
        eye.fConvergence = camera->GetStereoConvergenceDistance();
    } else if (camera != nullptr) {
        // A reference to the frame's own pointer, so a camera made here stays with the frame and
        // is filled again by the next call instead of being allocated anew.
        boost::shared_ptr<TulCamera>& left = frame.fCameras.fRaytraceCamera;
        if (left == nullptr) left = boost::make_shared<TulCamera>();
        camera->CreateEyeCameraForStereo(left, -1.0f, primary.stereoConvergence,
                                         primary.stereoSeparation, kind == KivStereoType::RedBlue,
                                         1.0f);
        eye.fShift = left->GetStereoEyeOffset();
        eye.fConvergence = left->GetStereoConvergenceDistance();
    }
    // A pair carries only the size of the shift: -0.5 becomes 0.5. A single eye keeps the sign,
    // which tells its side. Without a camera this works on the default shift.
    if (eye.fPair) eye.fShift = std::fabs(eye.fShift);
    eye.fAnaglyph = kind == KivStereoType::RedBlue;
    return eye;
}

void KivGLRaytraceStage::ReportChannelOrder(const KivGLFrameContext& frame,
                                            RenderDrawBuffer& buffer) const {
    // A material preview is the preview bridge's pass, every other ray-traced frame the main
    // bridge's.
    const bool preview = frame.fState != nullptr &&
                         frame.fState->settings.faceStyle == KivFaceStyle::MaterialPreview;
    const KivRayTracer* bridge = preview ? fMaterialPreviewRayTracer.get() : fRayTracer.get();
    // Without a bridge the buffer keeps its channel order, even for face ids.
    if (bridge == nullptr) return;
    // Face ids arrive as 32-bit words 0xFF000000 | id, whose bytes lie blue, green, red,
    // alpha in memory whatever format the bridge rendered them in.
    if (frame.fState != nullptr && frame.fState->settings.facesOn &&
        frame.fState->settings.faceStyle == KivFaceStyle::FaceIDs) {
        // Face id 5 is the word 0xFF000005, stored as the bytes 05 00 00 FF, so the id's low byte
        // lies in the blue place. The bridge's reported format must not override this.
        KivSetChannelOrder(buffer, kKivChannelOrderBGRA);
        return;
    }
    switch (bridge->GetPassStateWord()) {
        case Quor::PIXEL_FORMAT_RGBA:
            KivSetChannelOrder(buffer, kKivChannelOrderRGBA);
            break;
        case Quor::PIXEL_FORMAT_BGRA:
            KivSetChannelOrder(buffer, kKivChannelOrderBGRA);
            break;
        // Any other format leaves the order already recorded in the buffer.
        default:
            break;
    }
}

KivLight* KivGLRaytraceStage::DefaultLights() {
    return BuildLightList(fDefaultLightList, kDefaultLights);
}

KivLight* KivGLRaytraceStage::Default3DPrintLights() {
    return BuildLightList(fDefault3DPrintLightList, kDefault3DPrintLights);
}

// The default lights serve ordinary frames, the 3D-print lights a print preview. The frame needs a
// render state, and a record too when previewing. noise is written only for a preview with printer
// materials, so the caller must initialise it. The result is null if the chosen list could not be
// built.
KivLight* KivGLRaytraceStage::LightsForPass(const KivGLFrameContext& frame,
                                            const KivVolumeNoiseParameters*& noise) {
    KivLight* lights = DefaultLights();
    if (frame.fState->printPreviewSurfaceDetail == nullptr) return lights;
    const KivPrintSettings& print = frame.fRecord->printSettings;
    if (print.printerMaterials != nullptr && print.printerMaterialCount > 0) {
        // An index outside the table falls back to the first material: with 3 materials, 2 is
        // kept, while -1 and 3 both become 0.
        const int index = print.currentPrinterMaterial >= 0 &&
                                  print.currentPrinterMaterial < print.printerMaterialCount
                              ? print.currentPrinterMaterial
                              : 0;
        noise = &print.printerMaterials[index].volumeNoise;
    }
    return Default3DPrintLights();
}

void KivGLRaytraceStage::BlendIntoFrame(const KivGLFrameContext& frame,
                                        const RenderDrawBuffer& buffer) {
    // Only the scene bridge is asked. If there is none, or it reports another format, rgba is
    // false and the pixels are uploaded as BGRA.
    const bool rgba =
        fRayTracer != nullptr && fRayTracer->GetPassStateWord() == Quor::PIXEL_FORMAT_RGBA;
    fBlend.Draw(frame, buffer, rgba);
}

bool KivGLRaytraceStage::PassKeepsFirstPassImageSize(const RenderState& state,
                                                     const RenderDrawBuffer& b) const {
    const bool progressive = state.renderQuality == KivRenderQuality::Final;
    // KivVPoint takes the vertical value first, so height comes before width here and in
    // RememberFirstPassImageSize.
    const KivVPoint imageSize{b.imageHeight, b.imageWidth};
    // A remembered width of 0 means there is no first pass to compare with. After a first pass of
    // 800 x 600, a pass 1 of 640 x 600 is refused; pass 0 and renders of other qualities are
    // always accepted.
    if (progressive && state.progressivePass > 0 && fProgressiveImageSize.h != 0 &&
        (imageSize.v != fProgressiveImageSize.v || imageSize.h != fProgressiveImageSize.h)) {
        writelog("ERROR: Pass %d renders a %d x %d scene, its first pass a %d x %d one!\n",
                 state.progressivePass, b.imageWidth, b.imageHeight, fProgressiveImageSize.h,
                 fProgressiveImageSize.v);
        return false;
    }
    return true;
}

void KivGLRaytraceStage::RememberFirstPassImageSize(const RenderState& state,
                                                    const RenderDrawBuffer& b) {
    // Later passes must not overwrite the size, or each would be compared with the one before it
    // instead of with the first.
    if (state.renderQuality == KivRenderQuality::Final && state.progressivePass == 0)
        fProgressiveImageSize = KivVPoint{b.imageHeight, b.imageWidth};
}

// Can run repeatedly, since resetting an empty owner does nothing. Whatever is needed again is
// rebuilt on its next request.
void KivGLRaytraceStage::DeleteBridgesAndLights() {
    DeleteAndLog(fMaterialPreviewRayTracer, "Deleting Material Preview Ray Tracer...\n");
    // Still here after a ray-trace-only or partial release.
    fRayTracer.reset();
    DeleteAndLog(fDefaultLightList, "Deleting Default Light List...\n");
    DeleteAndLog(fDefault3DPrintLightList, "Deleting Default 3D Print Light List...\n");
}
