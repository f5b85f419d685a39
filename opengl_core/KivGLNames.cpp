/*
 * Asks GL for object names and asks again when it offers the value the engine reserves for "no
 * object". The glGen* kinds go through KivGenGLNames, which works on whole arrays; shaders and
 * programs, which GL creates one at a time, go through CreateSkippingInvalid.
 */
#include "opengl_core/KivGLNames.h"

#include <GL/glew.h>

#include "opengl_core/KivGLErrors.h"

namespace {

void GenRaw(KivGLNameKind kind, GLsizei count, GLuint* names) {
    switch (kind) {
        case KivGLNameKind::Texture:
            glGenTextures(count, names);
            break;
        case KivGLNameKind::Buffer:
            glGenBuffers(count, names);
            break;
        case KivGLNameKind::Framebuffer:
            glGenFramebuffers(count, names);
            break;
        case KivGLNameKind::Renderbuffer:
            glGenRenderbuffers(count, names);
            break;
        case KivGLNameKind::VertexArray:
            glGenVertexArrays(count, names);
            break;
    }
    KIV_CHECK_GL();
}

// 47789 is left reserved: handing it back with glDelete* would let GL offer it again.
template <typename Create>
unsigned CreateSkippingInvalid(Create create) {
    // One retry is enough because names rise. A failed creation gives 0, which is not 47789 and so
    // is returned at once.
    unsigned name = create();
    if (name == kInvalidGLName) name = create();
    return name;
}

}  // namespace

void KivGenGLNames(KivGLNameKind kind, int32_t count, unsigned* names) {
    if (count < 1 || names == nullptr) return;
    // glGen* leaves the array alone on an error, so this value is what marks an unwritten slot
    // afterwards.
    for (int32_t i = 0; i < count; ++i)
        names[i] = kInvalidGLName;
    GenRaw(kind, count, names);
    // If GL gives 47788, 47789, 47790 for a count of 3, only slot 1 is asked for again and becomes
    // 47791. A slot left unwritten gets the same second try.
    for (int32_t i = 0; i < count; ++i) {
        if (names[i] != kInvalidGLName) continue;
        GLuint replacement = kInvalidGLName;
        GenRaw(kind, 1, &replacement);
        names[i] = replacement;  // names rise, so a replacement is never 47789 again
    }
}

unsigned KivGenGLName(KivGLNameKind kind) {
    unsigned name = kInvalidGLName;
    KivGenGLNames(kind, 1, &name);
    return name;
}

unsigned KivCreateGLShader(unsigned shaderType) {
    return CreateSkippingInvalid([&] {
        const GLuint name = glCreateShader(shaderType);
        KIV_CHECK_GL();
        return name;
    });
}

unsigned KivCreateGLProgram() {
    return CreateSkippingInvalid([] {
        const GLuint name = glCreateProgram();
        KIV_CHECK_GL();
        return name;
    });
}
