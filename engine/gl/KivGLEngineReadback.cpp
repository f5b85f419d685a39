#include "engine/gl/KivGLEngine.h"

#include <algorithm>

#include "engine/gl/KivGLEngineQueries.h"
#include "engine/gl/KivPixelPostProcessing.h"
#include "engine/quor/src/framebuffer/QuorIFramebuffer.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/KivStereoType.h"
#include "state/source/RenderRecord.h"

namespace {

inline constexpr int kBytesPerPixel = 4;
inline constexpr int kRedByte = 2;  // red in BGRA
inline constexpr int kAlphaByte = 3;

}  // namespace

void KivGLEngine::FillDrawBuffer(RenderDrawBuffer* buffer) {
    if (fRenderRecordPtr == nullptr) return;
    RenderDrawBuffer* target = buffer != nullptr ? buffer : &fRenderRecordPtr->destination;
    if (target->pixels != nullptr)
        target->rowBytes = 4 * (target->tileRect.right - target->tileRect.left);
}

void KivGLEngine::ReportRaytracedChannelOrder(RenderDrawBuffer& buffer) const {
    // A material preview is the preview bridge's pass, every other ray-traced frame the main
    // bridge's.
    const bool preview = fRenderState != nullptr &&
                         fRenderState->settings.faceStyle == KivFaceStyle::MaterialPreview;
    const KivRayTracer* bridge = preview ? fMaterialPreviewRayTracer.get() : fRayTracer.get();
    if (bridge == nullptr) return;
    // Face ids arrive as 32-bit words 0xFF000000 | id, whose bytes lie blue, green, red,
    // alpha in memory whatever format the bridge rendered them in.
    if (fRenderState != nullptr && fRenderState->settings.facesOn &&
        fRenderState->settings.faceStyle == KivFaceStyle::FaceIDs) {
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
        default:
            break;
    }
}

void KivGLEngine::DoGLReadback(int& error, RenderDrawBuffer* buffer) {
    error = kKivNoError;
    if (fRenderRecordPtr != nullptr)
        KivSetChannelOrder(fRenderRecordPtr->destination, kKivChannelOrderRGBA);
    if (buffer == nullptr || fOpenGLRenderer == nullptr || buffer->pixels == nullptr) return;
    if (fRenderState != nullptr) {
        const KivTextureSpaceMode uvMode = fRenderState->settings.textureSpaceMode;
        // Painting by reverse projection writes through the paint rasterizer of the GL paths,
        // which stays null here.
        if (uvMode == KivTextureSpaceMode::TextureSpace && buffer->bitsPerChannel == 32) return;
    }
    if (PureRaytracing()) {
        writelog(" >> NO READBACK, PASS RAYTRACED (%d rowbytes) << \n", buffer->rowBytes);
        // The pixels are the ray tracer's, in the order its last pass wrote them.
        if (fRenderRecordPtr != nullptr) ReportRaytracedChannelOrder(fRenderRecordPtr->destination);
        return;
    }
    // Reading a GL frame back (colour, depth map, stereo eyes) is not part of this engine
    // yet: the GL scene renderer draws nothing, every section is ray traced into the buffer
    // and the frame counts as purely ray traced by now.
}

void KivGLEngine::CombineStereoBuffers(unsigned char* kept, unsigned char* current, int width,
                                       int height, unsigned int stereoKind) {
    if (kept == nullptr || current == nullptr || width <= 0 || height <= 0) return;
    const int rowBytes = kBytesPerPixel * width;
    auto pixel = [rowBytes](unsigned char* base, int x, int y) {
        return base + static_cast<std::ptrdiff_t>(y) * rowBytes + kBytesPerPixel * x;
    };
    // Both eyes' pixels are post-processed before they are combined.
    auto takeKept = [&](int x, int y) {
        unsigned char* k = pixel(kept, x, y);
        unsigned char* c = pixel(current, x, y);
        KivPostProcessRGBAUnsignedByteQuad(k, fFrameAnalysis.fRenderAnalysisFlags);
        KivPostProcessRGBAUnsignedByteQuad(c, fFrameAnalysis.fRenderAnalysisFlags);
        std::copy(k, k + kBytesPerPixel, c);
    };
    switch (static_cast<KivStereoType>(stereoKind)) {
        case KivStereoType::RedBlue:
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    unsigned char* k = pixel(kept, x, y);
                    unsigned char* c = pixel(current, x, y);
                    KivPostProcessRGBAUnsignedByteQuad(k, fFrameAnalysis.fRenderAnalysisFlags);
                    KivPostProcessRGBAUnsignedByteQuad(c, fFrameAnalysis.fRenderAnalysisFlags);
                    c[kRedByte] = k[kRedByte];
                    const int alpha = 3 * ((c[kAlphaByte] + k[kAlphaByte]) >> 2);
                    c[kAlphaByte] = static_cast<unsigned char>(std::min(alpha, 255));
                }
            }
            break;
        case KivStereoType::HorizontalInterlaced:
            for (int y = 0; y < height; y += 2) {
                for (int x = 0; x < width; ++x)
                    takeKept(x, y);
            }
            break;
        case KivStereoType::VerticalInterlaced:
        case KivStereoType::Alioscopy:
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; x += 2)
                    takeKept(x, y);
            }
            break;
        default:
            break;
    }
}
