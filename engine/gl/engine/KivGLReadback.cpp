/*
 * Copies one finished offscreen frame from the frame target into the host's pixels and turns any
 * GL failure into an error code. Read wraps ReadFrameInto, which binds the target, then takes one
 * of three paths: combine with a kept stereo eye, depth turned to grey, or plain colour with
 * post-processing. Failures leave ReadFrameInto as exceptions, are logged in one place, and keep
 * the frame out of the count that Read raises after a success.
 */
#include "engine/gl/engine/KivGLReadback.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "base/source/KivPaths.h"
#include "engine/gl/engine/KivPixelPostProcessing.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/KivGLStateSaving.h"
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
    // An empty answer from the marker file falls through to the documents folder. The zeroed array
    // still reads as an empty string if the call writes nothing.
    std::string folder = KivGetStringFromCookieFile(kDumpMarkerFile);
    if (folder.empty()) {
        char documents[kKivLogPathBytes] = {};
        KivGetCurrentUserDocFolder(documents, sizeof documents);
        folder = documents;
    }
    // The empty test comes first because back() on an empty string is undefined. A folder
    // "/tmp/dumps" becomes "/tmp/dumps/", so a file name can be appended directly.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

KivGLReadback::KivGLReadback() = default;
KivGLReadback::~KivGLReadback() = default;

// On success error is not written, so the caller's earlier value stands. Exceptions of types not
// listed here pass through to the caller.
void KivGLReadback::Read(const KivGLFrameContext& frame, RenderDrawBuffer& buffer, int width,
                         int height, const KivGLReadRequest& request, int& error) {
    try {
        ReadFrameInto(frame, buffer, width, height, request);
        // Reached only when nothing was thrown, so a failed frame is never counted as read.
        ++fFramesReadBack;
    } catch (const ExceptionOGL& e) {
        RememberReadbackFailure("OpenGL Exception", e.file, static_cast<int>(e.line), e.message,
                                error);
    } catch (const InternalException& e) {
        RememberReadbackFailure("Internal Exception", e.file, static_cast<int>(e.line), e.message,
                                error);
    } catch (int thrown) {
        // The GL checks throw a plain int. Any other int is not a GL failure and goes on to the
        // caller unchanged.
        if (thrown != kKivGLErrorThrown) throw;
        RememberReadbackFailure("OpenGL Exception", __FILE__, __LINE__, KivLastGLErrorText(),
                                error);
    }
    KIV_CHECK_GL();
}

void KivGLReadback::ReadFrameInto(const KivGLFrameContext& frame, RenderDrawBuffer& buffer,
                                  int width, int height, const KivGLReadRequest& request) {
    const KivRenderSettings& primary = frame.fState->settings;
    const int x = request.fOrigin.h;
    const int y = request.fOrigin.v;
    // Every offscreen frame draws into the frame target: whatever a pass left bound, the
    // frame's pixels are read from there.
    fTarget.BindExisting();
    // Held until the function returns, so it covers whichever glReadPixels below runs.
    // CombineStereoEyes relies on rows of exactly 4 x width bytes with no padding.
    const StPackRowsTight packedRows;
    unsigned char* pixels = buffer.pixels;
    // This test precedes the depth-map one, so a frame with a kept eye is read as colour whatever
    // its face style. The combine step does the post-processing, which is why this path returns
    // before KivPostProcessRGBABuffer.
    if (request.fKeptEye != nullptr) {
        KIV_CHECK_GL();
        writelog("<< GL-READBACK %d %d %d %d", x, y, width, height);
        glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        KIV_CHECK_GL_THROW();
        writelog(" OK >>\n");
        CombineStereoEyes(request.fKeptEye, pixels, width, height,
                          static_cast<unsigned>(primary.stereoType),
                          frame.fAnalysis.fRenderAnalysisFlags);
        return;
    }
    if (primary.faceStyle == KivFaceStyle::DepthMap) {
        writelog("<< GL-DEPTH-READBACK %d %d %d %d (%d rowbytes) ", x, y, width, height,
                 buffer.rowBytes);
        // A GL float depth takes 4 bytes, the same as a BGRA pixel, so 100 x 50 pixels need 20000
        // bytes either way. The conversion then works in place and returns the new row size, which
        // the caller must use from here on.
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
                             frame.fAnalysis.fRenderAnalysisFlags);
    if (request.fDumpUnlitFrames && primary.faceStyle == KivFaceStyle::UnlitTexture) {
        writelog("Dumping unlit UV FaceIDs");
        KivDumpRawFile(RawDumpFolder(), width, height, buffer.rowBytes, "GL", primary.faceStyle,
                       pixels);
    }
}

void KivGLReadback::RememberReadbackFailure(const char* what, const char* file, int line,
                                            const char* message, int& error) {
    writelog("XXXXXXXXXXX - Readback Try Block: %s: OpenGL error at %s:%d [%s]\n", what, file, line,
             message);
    // This frame is no success.
    error = kKivErrFailure;
}

// Writes the result into current, but also post-processes the kept pixels it uses in place, so
// kept is altered and should not be combined a second time. Null buffers or an empty size leave
// both untouched.
void KivGLReadback::CombineStereoEyes(unsigned char* kept, unsigned char* current, int width,
                                      int height, unsigned int stereoKind, uint32_t flags) {
    if (kept == nullptr || current == nullptr || width <= 0 || height <= 0) return;
    const int rowBytes = kBytesPerPixel * width;
    auto pixel = [rowBytes](unsigned char* base, int x, int y) {
        // The row offset is computed as ptrdiff_t so that a large image cannot overflow int. With
        // width 100, pixel (3, 2) lies at 2 * 400 + 12 = 812.
        return base + static_cast<std::ptrdiff_t>(y) * rowBytes + kBytesPerPixel * x;
    };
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
                    // Red comes from the kept eye, while blue and green stay those of the current
                    // one. Both pixels were processed first, so the mix is made of final colours.
                    c[kRedByte] = k[kRedByte];
                    // Three quarters of the two alphas' sum, cut to a byte. Two alphas of 128 give
                    // 3 * 64 = 192; two of 255 give 3 * 127 = 381, which is held at 255.
                    const int alpha = 3 * ((c[kAlphaByte] + k[kAlphaByte]) >> 2);
                    c[kAlphaByte] = static_cast<unsigned char>(std::min(alpha, 255));
                }
            }
            break;
        // Even rows come from the kept eye and odd rows from the current one. Row 0 is the first
        // row read, the bottom one in GL.
        case KivStereoType::HorizontalInterlaced:
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    combine(y % 2 == 0, x, y);
            }
            break;
        // Both kinds share one pattern: even columns from the kept eye, odd columns from the
        // current one.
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
