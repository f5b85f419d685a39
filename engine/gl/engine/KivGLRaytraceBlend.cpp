/*
 * Uploads a ray-traced image into one kept texture and draws the filled part of it as a quad over
 * the viewport. Draw rejects images that cannot be shown, Upload brings the pixels into the
 * texture, and DrawQuad sets up the state for a flat textured quad. The texture is larger than
 * most images need to be, so width and height travel with its name through both steps to select
 * the part that belongs to the current image.
 */
#include "engine/gl/engine/KivGLRaytraceBlend.h"

#include <GL/glew.h>

#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLGPUMemoryTracker.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLQuad.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLTextureInitializers.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"
#include "state/source/KivDrawBufferGeometry.h"
#include "state/source/KivRecordLog.h"
#include "state/source/RenderRecord.h"

namespace {

// The pixel-store state of both directions back to packed rows, alignment 1.
void ResetPixelStore() {
    // Pixel-store values belong to the context and outlive the transfer that set them. A skip or
    // row length left by other code would make the upload read from the wrong place in the buffer.
    for (const GLenum pack :
         {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PACK_IMAGE_HEIGHT,
          GL_PACK_SKIP_IMAGES, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
          GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES}) {
        glPixelStorei(pack, 0);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares Texture2D,
// and deleting it through unique_ptr needs the complete type.
KivGLRaytraceBlend::KivGLRaytraceBlend() = default;
KivGLRaytraceBlend::~KivGLRaytraceBlend() = default;

void KivGLRaytraceBlend::Release() {
    // The empty pointer makes the next Upload allocate again, so drawing after a release works.
    fRaytraceResultTextureRectangle.reset();
}

void KivGLRaytraceBlend::Draw(const KivGLFrameContext& frame, const RenderDrawBuffer& buffer,
                              bool rgba) {
    // Comes before the size checks, so colour writes are switched on even when no image is drawn.
    RCONTEXT()->EnableColorWriteMask();
    const auto width = static_cast<int32_t>(KivTileWidth(buffer));
    const auto height = static_cast<int32_t>(KivTileHeight(buffer));
    writelogDrawBuffer("GL: Displaying Raytraced Result ", buffer);
    writelog("WxH: %d x %d\n", width, height);
    // A side of exactly kLargestShown still passes.
    if (width > kLargestShown || height > kLargestShown) {
        writelog(
            "ERROR: Requesting to display tile %d x %d that is bigger than set limit %d x %d\n",
            width, height, kLargestShown, kLargestShown);
        return;
    }
    // Zero and negative sizes pass the limit check above and stop here. That check also keeps 4 *
    // width small enough not to overflow: a width of 100 needs rows of at least 400 bytes.
    if (width <= 0 || height <= 0 || buffer.rowBytes < 4 * width) return;
    const uint32_t texture = Upload(buffer, width, height, rgba);
    if (texture == 0) return;
    DrawQuad(frame, texture, width, height);
}

uint32_t KivGLRaytraceBlend::Upload(const RenderDrawBuffer& buffer, int32_t width, int32_t height,
                                    bool rgba) {
    // A 2D texture rather than a rectangle one: the default program samples 2D textures, with
    // coordinates scaled to the part the image fills.
    if (fRaytraceResultTextureRectangle == nullptr) {
        // Allocated once at the largest size, so images of changing sizes reuse it and only
        // replace a corner of its texels.
        fRaytraceResultTextureRectangle.reset(
            OGLTextureAllocate(kKivFormatRGBA8, kLargestShown, kLargestShown));
        if (fRaytraceResultTextureRectangle == nullptr) {
            writelog("ERROR: Could not allocate textureRECT object!\n");
            return 0;
        }
    }
    const GLuint texture = fRaytraceResultTextureRectangle->objectID();
    glActiveTexture(GL_TEXTURE0);
    // Tested before the bind, since in a compatibility context binding an unknown name would
    // create a new texture without storage.
    if (glIsTexture(texture) != GL_TRUE) {
        writelog("ERROR: textureRECT ID is not registering as a texture object!\n");
        return 0;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    ResetPixelStore();
    // GL counts the row length in pixels, not bytes. Rows of 512 bytes give 128, so for an image
    // 100 wide GL skips the 28 padding pixels after each row. It must follow the reset, which sets
    // this value to 0.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, buffer.rowBytes / 4);
    writelog("Setting glPixelStorei(GL_UNPACK_ROW_LENGTH, %d)\n", buffer.rowBytes / 4);
    writelog("Pushing Raytraced pixels onto the card...");
    // The bridge says in which order it wrote the channels; both reach GL as colours.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, rgba ? GL_RGBA : GL_BGRA,
                    GL_UNSIGNED_BYTE, buffer.pixels);
    // Back to 0, or later uploads in this context would step through their rows with this image's
    // length.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    KIV_CHECK_GL();
    writelog("OK\n");
    return texture;
}

void KivGLRaytraceBlend::DrawQuad(const KivGLFrameContext& frame, uint32_t texture, int32_t width,
                                  int32_t height) const {
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    writelog("Setting GL Viewport...");
    // Restores the named state when the function returns, after the two matrix guards declared
    // below it have gone.
    const CStackSavedKivGLContextState saved(kKivSaveViewport | kKivSaveDepth | kKivSaveBlending |
                                             kKivSaveProgram);
    // The record's own pixels take precedence over the canvas. With neither a record that has
    // pixels nor a render state, the viewport stays as it was.
    if (frame.fRecord != nullptr && frame.fRecord->destination.pixels != nullptr) {
        gl.SetViewport(0, 0, width, height);
    } else if (frame.fState != nullptr) {
        const KivVRect& view = frame.fState->canvasRect;
        gl.SetViewport(view.left, view.top, view.right - view.left, view.bottom - view.top);
    }
    writelog("OK\n");
    writelog("Setting Various GL flags for quad drawing...");
    gl.DisableDepthTest();
    gl.DisableDepthWriteMask();
    gl.DisableFaceCull();
    gl.SetTriangleRasterizationToFill();
    writelog("OK\n");
    writelog("Setting Projection/Modelview matrices for quad drawing...");
    const CScopeGLMatrixSave projection(kKivProjectionMatrixMode);
    const CScopeGLMatrixSave modelView(kKivModelviewMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    // Multiplies onto what the projection already holds, so the identity has to be loaded first.
    KivMultiplyCurrentProjectionMatrixByOrtho01();
    writelog("OK\n");

    KivEnableTextureForDefaultShader(texture);
    KivActivateDefaultShader();
    KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The image fills only a corner of the texture. A 1024 x 512 image gives s = 0.5 and t = 0.25;
    // texels beyond that may still hold an earlier, larger image.
    const float s = static_cast<float>(width) / kLargestShown;
    const float t = static_cast<float>(height) / kLargestShown;
    KivGLQuad quad;
    quad.SetVerticesUnitRect();
    quad.SetTextureCoordinatesRect(0.0f, 0.0f, s, t);
    quad.PushOntoGPU();
    quad.Draw();
    // The quad is local to this call, so its GPU resources are given back before it goes out of
    // scope.
    quad.ReleaseGPUResources();
    writelog("OK\n");
    KivDisableTextureForDefaultShader();
    glBindTexture(GL_TEXTURE_2D, 0);
    gl.EnableDepthTest();
    gl.EnableDepthWriteMask();
    KIV_CHECK_GL();
    writelog("Displaying raytrace result via quad drawing is done!.\n");
}
