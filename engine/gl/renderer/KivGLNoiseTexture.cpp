#include "engine/gl/renderer/KivGLNoiseTexture.h"

#include <GL/glew.h>

#include "engine/gl/cache/KivNoiseVolumeTexture.h"
#include "opengl_core/KivGLErrors.h"

uint32_t KivGLNoiseTexture::MadeName() {
    if (fName == kKivRendererNoTexture)
        fName = CreatePerlin3DNoise3DTexture(kKivRendererNoiseVolumeEdge);
    return fName;
}

void KivGLNoiseTexture::Release() {
    if (fName != kKivRendererNoTexture) {
        const GLuint name = fName;
        glDeleteTextures(1, &name);
        KIV_CHECK_GL();
    }
    fName = kKivRendererNoTexture;
}
