#include "engine/gl/engine/KivOverlayGroundPlaneState.h"

#include <GL/glew.h>

#include <cstdint>

#include "opengl_core/KivGLSL.h"
#include "opengl_core/KivGLTextureInitializers.h"

void KivOverlayGroundPlaneState::ReleaseGPUResources() {
    int32_t auxiliary = static_cast<int32_t>(auxiliaryTexture);
    DeleteTexture(auxiliary);
    auxiliaryTexture = kInvalidGLName;
    if (program != kInvalidGLName && glIsProgram(program) == GL_TRUE) DeleteGLSLProgram(program);
    program = kInvalidGLName;
}
