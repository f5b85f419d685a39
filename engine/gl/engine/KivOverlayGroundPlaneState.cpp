/*
 * Builds the ground plane's program on demand and deletes it together with the auxiliary texture,
 * with kInvalidGLName marking a slot as empty.
 */
#include "engine/gl/engine/KivOverlayGroundPlaneState.h"

#include <GL/glew.h>

#include <cstdint>

#include "opengl_core/KivGLNamedShaders.h"
#include "opengl_core/KivGLSL.h"
#include "opengl_core/KivGLTextureInitializers.h"

namespace {

constexpr const char* kGroundPlaneVertexShader = "overlay_ground_plane_vertex.glsl";
constexpr const char* kGroundPlaneFragmentShader = "overlay_ground_plane_fragment.glsl";

}  // namespace

bool KivOverlayGroundPlaneState::MakeProgram() {
    // While the name stays invalid, each call tries the build again; a valid name is kept as it
    // is.
    if (program == kInvalidGLName)
        program = KivCreateShaderWarn(kGroundPlaneVertexShader, kGroundPlaneFragmentShader);
    return program != kInvalidGLName;
}

void KivOverlayGroundPlaneState::ReleaseGPUResources() {
    // DeleteTexture gets a signed copy of the name, so the member has to be reset separately.
    int32_t auxiliary = static_cast<int32_t>(auxiliaryTexture);
    DeleteTexture(auxiliary);
    auxiliaryTexture = kInvalidGLName;
    if (program != kInvalidGLName && glIsProgram(program) == GL_TRUE) DeleteGLSLProgram(program);
    // The reset lets a later MakeProgram build the program anew.
    program = kInvalidGLName;
}
