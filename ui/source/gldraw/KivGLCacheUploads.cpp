/*
 * Loads caller arrays into stream buffers and clears the buffer bindings; while a buffer is bound,
 * OpenGL reads the pointers given to attribute and index calls as offsets into it.
 */
#include "ui/source/gldraw/KivGLCacheUploads.h"

#include <GL/glew.h>

#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLVertexAttributeStreamState.h"

void KivUploadCacheStream(AttributeStreamState& stream, int type, const void* data, int components,
                          int count) {
    stream.AssignAttributeStream(type, data, components, count, nullptr);
    stream.mEnabled = true;
    stream.mUseGPUBuffer = true;
    stream.GenerateGLBuffer();
    stream.LoadVertexAttributeStream(false);
}

void KivUnbindCacheArrayBuffers() {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    KIV_CHECK_GL();
}
