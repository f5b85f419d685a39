#include "engine/gl/engine/KivGLEngine.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>

#include "base/source/KivLog.h"
#include "base/source/KivPaths.h"
#include "engine/gl/engine/KivGLEngineQueries.h"
#include "engine/gl/engine/KivPixelPostProcessing.h"
#include "engine/quor/src/framebuffer/QuorIFramebuffer.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLStateSaving.h"
#include "softraster/KivSimpleRasterizer.h"
#include "state/source/KivDrawBufferGeometry.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/KivStereoType.h"
#include "state/source/RenderRecord.h"

namespace {

inline constexpr int kBytesPerPixel = 4;

inline constexpr int kRedByte = 2;  // red in BGRA
inline constexpr int kAlphaByte = 3;
inline constexpr const char* kDumpMarkerFile = "dump_gl.txt";

// Where the debug dumps go: the folder named on the first line of the marker file that asks
// for them, else the user's documents folder.
std::string RawDumpFolder() {
    std::string folder = KivGetStringFromCookieFile(kDumpMarkerFile);
    if (folder.empty()) {
        char documents[kKivLogPathBytes] = {};
        KivGetCurrentUserDocFolder(documents, sizeof documents);
        folder = documents;
    }
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

void KivGLEngine::FillDrawBuffer(RenderDrawBuffer* buffer) {
    if (fFrame.fRecord == nullptr) return;
    RenderDrawBuffer* target = buffer != nullptr ? buffer : &fFrame.fRecord->destination;
    if (target->pixels != nullptr)
        target->rowBytes = KivPackedRowBytes(static_cast<int>(KivTileWidth(*target)));
}

void KivGLEngine::ReportRaytracedChannelOrder(RenderDrawBuffer& buffer) const {
    // A material preview is the preview bridge's pass, every other ray-traced frame the main
    // bridge's.
    const bool preview = fFrame.fState != nullptr &&
                         fFrame.fState->settings.faceStyle == KivFaceStyle::MaterialPreview;
    const KivRayTracer* bridge = preview ? fMaterialPreviewRayTracer.get() : fRayTracer.get();
    if (bridge == nullptr) return;
    // Face ids arrive as 32-bit words 0xFF000000 | id, whose bytes lie blue, green, red,
    // alpha in memory whatever format the bridge rendered them in.
    if (fFrame.fState != nullptr && fFrame.fState->settings.facesOn &&
        fFrame.fState->settings.faceStyle == KivFaceStyle::FaceIDs) {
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
    if (fFrame.fRecord != nullptr)
        KivSetChannelOrder(fFrame.fRecord->destination, kKivChannelOrderRGBA);
    if (buffer == nullptr || fOpenGLRenderer == nullptr || buffer->pixels == nullptr) return;
    if (fFrame.fState == nullptr || fFrame.fRecord == nullptr) return;
    const KivRenderSettings& primary = fFrame.fState->settings;
    // Painting by reverse projection: the paint rasterizer has written the pixels itself.
    if (primary.textureSpaceMode == KivTextureSpaceMode::ReverseProjection &&
        fPaintRasterizer != nullptr) {
        KivSetChannelOrder(fFrame.fRecord->destination, kKivChannelOrderBGRA);
        buffer->rowBytes = fPaintRasterizer->GetDestRowBytes();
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
        ReportRaytracedChannelOrder(fFrame.fRecord->destination);
        return;
    }
    if (fFrame.fRecord->destination.pixels == nullptr || fGLContextManager == nullptr ||
        !fGLContextManager->OffScreenBufferOK()) {
        return;
    }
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
    try {
        ReadFrameInto(*buffer, width, height);
        ++fFramesReadBack;
    } catch (const ExceptionOGL& e) {
        RememberReadbackFailure("OpenGL Exception", e.file, static_cast<int>(e.line), e.message,
                                error);
    } catch (const InternalException& e) {
        RememberReadbackFailure("Internal Exception", e.file, static_cast<int>(e.line), e.message,
                                error);
    } catch (int thrown) {
        if (thrown != kKivGLErrorThrown) throw;
        RememberReadbackFailure("OpenGL Exception", __FILE__, __LINE__, KivLastGLErrorText(),
                                error);
    }
    KIV_CHECK_GL();
}

void KivGLEngine::ReadFrameInto(RenderDrawBuffer& buffer, int width, int height) {
    const KivRenderSettings& primary = fFrame.fState->settings;
    // The frame lies at the bottom left of the frame target, unless a pass drew a wider view
    // around it.
    const KivVPoint origin = FrameReadOrigin();
    const int x = origin.h;
    const int y = origin.v;
    // Every offscreen frame draws into the frame target: whatever a pass left bound, the
    // frame's pixels are read from there.
    fFrameTarget.BindExisting();
    const StPackRowsTight packedRows;
    unsigned char* pixels = buffer.pixels;
    const bool stereoEyes = primary.stereoOn != 0 && primary.stereoSeparation > 0.0f &&
                            primary.singleStereoView == 0 &&
                            primary.stereoType != KivStereoType::Alioscopy;
    // The eyes are combined only when this frame kept a left eye (not a texture-space pass,
    // the axis widget alone or a bracketed sketch frame); the mark is taken once a frame.
    if (stereoEyes && TakeKeptStereoEye() && KeptStereoEye() != nullptr) {
        KIV_CHECK_GL();
        writelog("<< GL-READBACK %d %d %d %d", x, y, width, height);
        glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        KIV_CHECK_GL_THROW();
        writelog(" OK >>\n");
        CombineStereoBuffers(KeptStereoEye(), pixels, width, height,
                             static_cast<unsigned>(primary.stereoType));
        return;
    }
    if (primary.faceStyle == KivFaceStyle::DepthMap) {
        writelog("<< GL-DEPTH-READBACK %d %d %d %d (%d rowbytes) ", x, y, width, height,
                 buffer.rowBytes);
        glReadPixels(x, y, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, pixels);
        KIV_CHECK_GL_THROW();
        writelog(" OK >>\n");
        buffer.rowBytes = KivConvertDepthToGrey(pixels, width, height, buffer.bitsPerChannel);
        return;
    }
    KIV_CHECK_GL();
    writelog("<< GL-READBACK %d %d %d %d (%d rowbytes) ", x, y, width, height, buffer.rowBytes);
    glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    KIV_CHECK_GL_THROW();
    writelog(" OK >>\n");
    KivPostProcessRGBABuffer(x, y, width, height, buffer.rowBytes, pixels,
                             fFrame.fAnalysis.fRenderAnalysisFlags);
    if (fSwitches.fDumpGLResults && primary.faceStyle == KivFaceStyle::UnlitTexture) {
        writelog("Dumping unlit UV FaceIDs");
        KivDumpRawFile(RawDumpFolder(), width, height, buffer.rowBytes, "GL", primary.faceStyle,
                       pixels);
    }
}

KivVPoint KivGLEngine::FrameReadOrigin() const {
    // Depth of field draws the tile inside a border of the frame target.
    if (fDepthOfField.Active() && fFrame.fState->settings.singleStereoView == 0)
        return fDepthOfField.ReadOrigin();
    return KivVPoint{0, 0};
}

unsigned char* KivGLEngine::KeptStereoEye() {
    return fPixelBuffers.fStereoTempBuffer.get();
}

void KivGLEngine::RememberReadbackFailure(const char* what, const char* file, int line,
                                          const char* message, int& error) {
    writelog("XXXXXXXXXXX - Readback Try Block: %s: OpenGL error at %s:%d [%s]\n", what, file, line,
             message);
    // This frame is no success; the next one reads again.
    error = kKivErrFailure;
}

void KivGLEngine::CombineStereoBuffers(unsigned char* kept, unsigned char* current, int width,
                                       int height, unsigned int stereoKind) {
    if (kept == nullptr || current == nullptr || width <= 0 || height <= 0) return;
    const int rowBytes = kBytesPerPixel * width;
    auto pixel = [rowBytes](unsigned char* base, int x, int y) {
        return base + static_cast<std::ptrdiff_t>(y) * rowBytes + kBytesPerPixel * x;
    };
    const uint32_t flags = fFrame.fAnalysis.fRenderAnalysisFlags;
    // Every pixel of the result is post-processed once: a pixel the kept eye gives is
    // processed there before it is copied, one the current eye keeps in place.
    auto combine = [&](bool fromKept, int x, int y) {
        unsigned char* c = pixel(current, x, y);
        if (!fromKept) {
            KivPostProcessRGBAUnsignedByteQuad(c, flags);
            return;
        }
        unsigned char* k = pixel(kept, x, y);
        KivPostProcessRGBAUnsignedByteQuad(k, flags);
        std::copy(k, k + kBytesPerPixel, c);
    };
    switch (static_cast<KivStereoType>(stereoKind)) {
        case KivStereoType::RedBlue:
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    unsigned char* k = pixel(kept, x, y);
                    unsigned char* c = pixel(current, x, y);
                    KivPostProcessRGBAUnsignedByteQuad(k, flags);
                    KivPostProcessRGBAUnsignedByteQuad(c, flags);
                    c[kRedByte] = k[kRedByte];
                    const int alpha = 3 * ((c[kAlphaByte] + k[kAlphaByte]) >> 2);
                    c[kAlphaByte] = static_cast<unsigned char>(std::min(alpha, 255));
                }
            }
            break;
        case KivStereoType::HorizontalInterlaced:
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    combine(y % 2 == 0, x, y);
            }
            break;
        case KivStereoType::VerticalInterlaced:
        case KivStereoType::Alioscopy:
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    combine(x % 2 == 0, x, y);
            }
            break;
        default:
            break;
    }
}
