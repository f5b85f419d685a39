/*
 * Both queries answer with the inherited mConstantResult and ignore their arguments, so that
 * member must be current before rendering starts.
 */
#include "engine/quor/src/shaders/QuorConstantColorBackground.h"

namespace Quor {

constinit const ConstantColorBackground::type_t ConstantColorBackground::mType;

ColorPCA ConstantColorBackground::shade(RayQueryContext&, RenderContext&) const {
    return mConstantResult;
}

ColorPCA ConstantColorBackground::evaluate(const float4&, const float4&, bool) const {
    return mConstantResult;
}

}  // namespace Quor
