/*
 * Runs the virtual preShade into a local record, then hands that record to the shader for its
 * emission.
 */
#include "engine/quor/src/preshaders/QuorPreShader.h"

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/shaders/QuorShader.h"

namespace Quor {

float4 PreShader::evaluateEmission(int index, const float4& barycentric, const float4& point,
                                   RenderContext& context, float footprint) const {
    // Zeroed because preShade may leave fields unwritten, or the whole record when the face is
    // missing.
    SurfaceContext surface{};
    preShade(index, barycentric, point, &surface);
    if (mpShader == nullptr) {
        QUOR_KIV_REPORT("[ false ]", "Shader is missing (NULL)");
        return float4{};
    }
    return mpShader->getEmission(surface.mTexCoord[0], footprint, surface, context);
}

}  // namespace Quor
