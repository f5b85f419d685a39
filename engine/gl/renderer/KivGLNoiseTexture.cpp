/*
 * Makes the 3D noise texture when it is first asked for and keeps its name until it is released.
 */
#include "engine/gl/renderer/KivGLNoiseTexture.h"

#include <GL/glew.h>

#include "engine/gl/cache/KivNoiseVolumeTexture.h"
#include "opengl_core/KivGLErrors.h"

uint32_t KivGLNoiseTexture::MadeName() {
    if (fNoiseTexture == kKivRendererNoTexture)
        fNoiseTexture = CreatePerlin3DNoise3DTexture(kKivRendererNoiseVolumeEdge);
    return fNoiseTexture;
}

void KivGLNoiseTexture::Release() {
    if (fNoiseTexture != kKivRendererNoTexture) {
        const GLuint name = fNoiseTexture;
        glDeleteTextures(1, &name);
        KIV_CHECK_GL();
    }
    // With the name cleared, a second Release deletes nothing.
    fNoiseTexture = kKivRendererNoTexture;
}
