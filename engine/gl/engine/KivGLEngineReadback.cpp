#include "engine/gl/engine/KivGLEngine.h"

#include <GL/glew.h>

#include <algorithm>

#include "base/source/KivLog.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
#include "engine/gl/engine/KivPixelPostProcessing.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLStateSaving.h"
#include "softraster/KivSimpleRasterizer.h"
#include "state/source/KivDrawBufferGeometry.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/KivStereoType.h"
#include "state/source/RenderRecord.h"

void KivGLEngine::FillDrawBuffer(RenderDrawBuffer* buffer) {
    if (fFrame.fRecord == nullptr) return;
    RenderDrawBuffer* target = buffer != nullptr ? buffer : &fFrame.fRecord->destination;
    if (target->pixels != nullptr)
        target->rowBytes = KivPackedRowBytes(static_cast<int>(KivTileWidth(*target)));
}

void KivGLEngine::DoGLReadback(int& error, RenderDrawBuffer* buffer) {
    error = kKivNoError;
    if (fFrame.fRecord != nullptr)
        KivSetChannelOrder(fFrame.fRecord->destination, kKivChannelOrderRGBA);
    if (buffer == nullptr || fRenderers.GL() == nullptr || buffer->pixels == nullptr) return;
    if (fFrame.fState == nullptr || fFrame.fRecord == nullptr) return;
    const KivRenderSettings& primary = fFrame.fState->settings;
    // Painting by reverse projection: the paint rasterizer has written the pixels itself.
    if (primary.textureSpaceMode == KivTextureSpaceMode::ReverseProjection &&
        fRenderers.PaintRasterizer() != nullptr) {
        KivSetChannelOrder(fFrame.fRecord->destination, kKivChannelOrderBGRA);
        buffer->rowBytes = fRenderers.PaintRasterizer()->GetDestRowBytes();
        return;
    }
    // A texture-space pass of 32 bits is read by the UV renderer.
    if (primary.textureSpaceMode == KivTextureSpaceMode::TextureSpace &&
        buffer->bitsPerChannel == 32) {
        return;
    }
    if (PureRaytracing()) {
        writelog(" >> NO READBACK, PASS RAYTRACED (%d rowbytes) << \n", buffer->rowBytes);
        // The pixels are the ray tracer's, in the order its last pass wrote them.
        fRaytrace.ReportChannelOrder(fFrame, fFrame.fRecord->destination);
        return;
    }
    if (!OffscreenBufferOK()) return;
    int width = static_cast<int>(KivTileWidth(*buffer));
    int height = static_cast<int>(KivTileHeight(*buffer));
    KivSetChannelOrder(fFrame.fRecord->destination, kKivChannelOrderBGRA);
    KivLenticularSettings lenticular;
    CalculateLenticularSettings(buffer, &lenticular, width, height);
    width = static_cast<int>(KivTileWidth(*buffer));
    height = static_cast<int>(KivTileHeight(*buffer));
    buffer->rowBytes = KivPackedRowBytes(width);
    const bool alioscopy = primary.stereoType == KivStereoType::Alioscopy;
    // The multi-view assembly has filled the buffer itself; only the eight-view screen's
    // image is read back here. An overlay layer has no assembly: its views lie side by side
    // in the frame target, read back as any frame.
    const bool overlayLayer = fFrame.fRecord->overlaySettings.overlayLayer != 0;
    if (lenticular.fMultiViewOn && primary.singleStereoView == 0 && !alioscopy && !overlayLayer)
        return;
    if (width <= 0 || height <= 0) return;
    // The face-ID pass of the overlay layer reads its own pixels into the host's face-ID
    // image. The colour layer drawn offscreen is read back like any frame: skipped, a host
    // that gave pixels would get an untouched buffer and a success.
    if (overlayLayer && primary.faceStyle == KivFaceStyle::FaceIDs) return;
    OptionalGLFlush();
    fReadback.Read(fFrame, *buffer, width, height, ReadRequestForFrame(primary), error);
    // A read that GL refused releases nothing, so the engine cannot vouch for the GL objects
    // it keeps: later frames are refused until the host prepares the layer again, as after
    // an OpenGL failure of the scene render.
    if (error != kKivNoError) fLedger.fExceptionThrownPreviously = true;
}

KivGLReadRequest KivGLEngine::ReadRequestForFrame(const KivRenderSettings& primary) {
    KivGLReadRequest request;
    request.fOrigin = FrameReadOrigin();
    const bool stereoEyes = primary.stereoOn != 0 && primary.stereoSeparation > 0.0f &&
                            primary.singleStereoView == 0 &&
                            primary.stereoType != KivStereoType::Alioscopy;
    // The eyes are combined only when this frame kept a left eye (not a texture-space pass,
    // the axis widget alone or a bracketed sketch frame); the mark is taken once a frame.
    if (stereoEyes && fMultiView.TakeKeptEye()) request.fKeptEye = KeptStereoEye();
    request.fDumpUnlitFrames = fSwitches.fDumpGLResults;
    return request;
}

KivVPoint KivGLEngine::FrameReadOrigin() const {
    // Depth of field draws the tile inside a border of the frame target.
    if (fDepthOfField.Active() && fFrame.fState->settings.singleStereoView == 0)
        return fDepthOfField.ReadOrigin();
    return KivVPoint{0, 0};
}

unsigned char* KivGLEngine::KeptStereoEye() {
    return fMultiView.KeptEye();
}

void KivGLEngine::CombineStereoBuffers(unsigned char* kept, unsigned char* current, int width,
                                       int height, unsigned int stereoKind) {
    KivGLReadback::CombineStereoEyes(kept, current, width, height, stereoKind,
                                     fFrame.fAnalysis.fRenderAnalysisFlags);
}
