/*
 * Serves placeholder textures from a small table with one entry per sampler target, filled the
 * first time a target is asked for. A lookup returns the stored name while GL still knows it as a
 * texture; otherwise it generates a name, uploads one texel and stores the name. Release deletes
 * the live textures and resets the entries, so a later lookup starts afresh. The table is shared
 * and unlocked.
 */
#include "engine/rendercore/source/shaders/TulDummySamplerTextures.h"

#include <GL/glew.h>

#include <array>

#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLStateSaving.h"

namespace {

struct Dummy {
    GLenum target;
    unsigned name;
};

std::array<Dummy, 5> gDummies = {{
    {GL_TEXTURE_1D, kInvalidGLName},
    {GL_TEXTURE_2D, kInvalidGLName},
    {GL_TEXTURE_3D, kInvalidGLName},
    {GL_TEXTURE_RECTANGLE, kInvalidGLName},
    {GL_TEXTURE_CUBE_MAP, kInvalidGLName},
}};

// The texture must already be bound to target on the active unit, because the uploads and
// parameters below go to whatever is bound there.
void DefineBlackTexel(GLenum target) {
    const unsigned char black[4] = {0, 0, 0, 0};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    switch (target) {
        case GL_TEXTURE_1D:
            glTexImage1D(target, 0, GL_RGBA8, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
            break;
        case GL_TEXTURE_3D:
            glTexImage3D(target, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
            break;
        case GL_TEXTURE_CUBE_MAP:
            // A cube map is complete only when its six faces match in size and format; the face
            // constants are consecutive, so counting up reaches each one.
            for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X;
                 face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
                glTexImage2D(face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
            break;
        default:
            glTexImage2D(target, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
            break;
    }
    KIV_CHECK_GL();
    // Without mipmaps the default minification filter would leave the texture incomplete.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    KIV_CHECK_GL();
}

}  // namespace

unsigned TulDummySamplerTexture(uint32_t target) {
    for (Dummy& dummy : gDummies) {
        if (dummy.target != target) continue;
        // A stored name that GL no longer knows as a texture is replaced, not returned.
        if (dummy.name != kInvalidGLName && glIsTexture(dummy.name) == GL_TRUE) return dummy.name;
        const unsigned name = KivGenGLName(KivGLNameKind::Texture);
        if (name == kInvalidGLName) return kInvalidGLName;
        {
            // The inner block ends the guard's life before the name is stored, so the caller's own
            // binding is back by then.
            const StRestoreTextureBinding previous(dummy.target);
            glBindTexture(dummy.target, name);
            DefineBlackTexel(dummy.target);
        }
        KIV_CHECK_GL();
        dummy.name = name;
        return name;
    }
    return kInvalidGLName;
}

void TulReleaseDummySamplerTextures() {
    for (Dummy& dummy : gDummies) {
        if (dummy.name != kInvalidGLName && glIsTexture(dummy.name) == GL_TRUE)
            glDeleteTextures(1, &dummy.name);
        KIV_CHECK_GL();
        dummy.name = kInvalidGLName;
    }
}
