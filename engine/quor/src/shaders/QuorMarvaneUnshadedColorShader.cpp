/*
 * Returns either the parameter colour or the interpolated vertex colour as the finished result,
 * without using the ray or the render context.
 */
#include "engine/quor/src/shaders/QuorMarvaneUnshadedColorShader.h"

#include "engine/quor/src/preshaders/QuorSurfaceContext.h"

namespace Quor {

constinit const MarvaneUnshadedColorShader::type_t MarvaneUnshadedColorShader::mType;

MarvaneUnshadedColorShader::MarvaneUnshadedColorShader() {
    registerParam("ConstantColor", mvConstantColor.data(), 4, INTERP_COLOR);
    registerParam("UseVertexColor", &mbUseVertexColor, 1, INTERP_VALUES);
}

ColorPCA MarvaneUnshadedColorShader::shade(const RayQueryContext&, const SurfaceContext& surface,
                                           RenderContext&) const {
    const float4& c = mbUseVertexColor ? surface.mColor : mvConstantColor;
    ColorPCA result;
    // Colour is not multiplied by alpha: red at alpha 0.5 stays (1, 0, 0), with 0.5 in the three
    // alpha channels.
    result.color = float4(c[0], c[1], c[2], 0.0f);
    result.alpha = float4(c[3], c[3], c[3], 0.0f);
    result.dispersed = false;
    return result;
}

}  // namespace Quor
