/*
 * Sends the intensity and the two camera matrices once the base class has activated the program.
 * The matrices are held weakly, so whoever set them must keep them alive until Activate returns.
 */
#include "engine/rendercore/example/shaders/TulExampleShader.h"

TulExampleShader::TulExampleShader(const TulAbstractShaderSignature& signature, unsigned program)
    : TulIGLSLShader(signature, program) {}

void TulExampleShader::Activate() {
    TulIGLSLShader::Activate();
    PassParameter1f(GetParameter("iColorIntensity"), mColorIntensity);
    PassParameterMatrixSSE(GetParameter("modelViewProj"), mModelViewProjection.lock());
    PassParameterMatrixSSE(GetParameter("modelViewIT"), mModelViewInverseTranspose.lock());
}

void TulExampleShader::ResetInput() {
    mColorIntensity = 0.0f;
    mModelViewProjection.reset();
    mModelViewInverseTranspose.reset();
}
