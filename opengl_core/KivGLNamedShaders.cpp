/*
 * Turns two resource names into a linked GL program. The three public forms all go through
 * KivCreateShaderFromFiles, which loads both texts, puts the version line in front of each and
 * hands them to CreateGLSLProgram. The GL context must be current on the calling thread.
 */
#include "opengl_core/KivGLNamedShaders.h"

#include <GL/glew.h>

#include <string>

#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/shadersources/KivShaderLoading.h"

namespace {

// A shader that failed to build, thrown by the throwing form.
constexpr int kShaderBuildFailure = 3;

}  // namespace

unsigned KivCreateShaderFromFiles(const char* vertexResourceName,
                                  const char* fragmentResourceName) {
    std::string vertexSource;
    // Both sources are loaded before GL is asked for anything, so a missing resource returns with
    // no shader object to release.
    if (KivLoadShader(vertexSource, vertexResourceName) != 0) return kInvalidGLName;
    std::string fragmentSource;
    if (KivLoadShader(fragmentSource, fragmentResourceName) != 0) return kInvalidGLName;
    // GLSL wants #version ahead of all other code, so the line goes in only after loading, in
    // front of any included text.
    AttachGLSLVersionSpecificationToShaderString(vertexSource);
    AttachGLSLVersionSpecificationToShaderString(fragmentSource);
    const unsigned program = CreateGLSLProgram(vertexSource, fragmentSource);
    if (program == kInvalidGLName) return kInvalidGLName;
    return glIsProgram(program) == GL_TRUE ? program : kInvalidGLName;
}

unsigned KivCreateShaderSilent(const char* vertexResourceName, const char* fragmentResourceName) {
    return KivCreateShaderFromFiles(vertexResourceName, fragmentResourceName);
}

unsigned KivCreateShaderWarn(const char* vertexResourceName, const char* fragmentResourceName) {
    return KivCreateShaderFromFiles(vertexResourceName, fragmentResourceName);
}

unsigned KivCreateShaderThrow(const char* vertexResourceName, const char* fragmentResourceName) {
    const unsigned program = KivCreateShaderFromFiles(vertexResourceName, fragmentResourceName);
    // Thrown as an int, so only a handler for int or a catch-all takes it.
    if (program == kInvalidGLName) throw kShaderBuildFailure;
    return program;
}
