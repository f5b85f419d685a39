/*
 * Binds the diffuse texture and sends the camera matrices after the base class has activated the
 * program. ResetInput drops all three inputs.
 */
#include "engine/rendercore/example/shaders/TulExampleTexturedShader.h"

TulExampleTexturedShader::TulExampleTexturedShader(const TulAbstractShaderSignature& signature,
                                                   unsigned program)
    : TulIGLSLShader(signature, program) {}

void TulExampleTexturedShader::Activate() {
    TulIGLSLShader::Activate();
    ActivateTexture(GetParameter("iDiffuseTexture"), mTexture);
    // A matrix that was never set or has expired is skipped, leaving the program's uniform at its
    // previous value.
    if (const auto m = mModelViewProjection.lock())
        PassParameterMatrixSSE(GetParameter("modelViewProj"), m);
    if (const auto m = mModelViewInverseTranspose.lock())
        PassParameterMatrixSSE(GetParameter("modelViewIT"), m);
}

void TulExampleTexturedShader::ResetInput() {
    mTexture = kInvalidGLName;
    mModelViewProjection.reset();
    mModelViewInverseTranspose.reset();
}
