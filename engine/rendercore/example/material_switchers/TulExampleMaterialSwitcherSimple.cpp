/*
 * Paints with a single GL program, set up by direct uniform calls rather than through a shader
 * class. InitializeShadingState builds the program if there is none yet, and each material switch
 * makes it current again and resends the matrices and the colour. Since the uniforms are looked up
 * by name on every activation, no locations have to be kept.
 */
#include "engine/rendercore/example/material_switchers/TulExampleMaterialSwitcherSimple.h"

#include <GL/glew.h>

#include "base/math/KivSSEMatrix.h"
#include "engine/rendercore/example/shaders/TulExampleShaderSources.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNamedShaders.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"

namespace {

bool IsProgram(unsigned program) {
    return program != kInvalidGLName && program != 0;
}

void PassMatrix(unsigned program, const char* name, const gml::Matrix4f& m) {
    // The location is negative when the linker dropped an unused uniform. That can happen to
    // "modelViewIT", as the fragment source never reads the normal; the matrix is then skipped.
    const GLint location = glGetUniformLocation(program, name);
    KIV_CHECK_GL();
    if (location < 0) return;
    float columnMajor[16];
    KivConvertSSEMatrixToGLMatrix(columnMajor, m);
    // The array is already column-major, hence no transpose.
    glUniformMatrix4fv(location, 1, GL_FALSE, columnMajor);
}

}  // namespace

TulExampleMaterialSwitcherSimple::TulExampleMaterialSwitcherSimple(
    const boost::shared_ptr<const TulCamera>& camera)
    : mCamera(camera) {}

void TulExampleMaterialSwitcherSimple::InitializeShadingState() {
    if (!IsProgram(mProgram)) {
        KivSetShaderSourceProvider(ShaderProviderFunction);
        mProgram = KivCreateShaderWarn("sample_vertex.glsl", "sample_fragment.glsl");
    }
    ActivateSampleShader();
}

bool TulExampleMaterialSwitcherSimple::SwitchMaterial(int) {
    ActivateSampleShader();
    return true;
}

void TulExampleMaterialSwitcherSimple::SwitchMesh(
    const boost::shared_ptr<const TulITransformedMeshDataSource>&) {}

void TulExampleMaterialSwitcherSimple::ActivateSampleShader() {
    if (!IsProgram(mProgram)) return;
    // glUniform calls write to the current program, so this must precede them.
    KivActivateShader(mProgram);
    if (mCamera != nullptr) {
        gml::Matrix4f m;
        mCamera->GetCameraMVPMatrix(m);
        PassMatrix(mProgram, "modelViewProj", m);
        mCamera->GetCameraModelViewInverseTransposed(m);
        PassMatrix(mProgram, "modelViewIT", m);
    }
    const GLint colour = glGetUniformLocation(mProgram, "constantColor");
    KIV_CHECK_GL();
    if (colour >= 0) glUniform4f(colour, 1.0f, 0.0f, 0.0f, 1.0f);
}
