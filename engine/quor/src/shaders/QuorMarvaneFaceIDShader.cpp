/*
 * Copies the hit face's 32-bit word into the first colour component without any float arithmetic.
 * FaceIdentifier answers 0 when the geometry, the stream or valid data is absent, and shade then
 * still sets the top byte.
 */
#include "engine/quor/src/shaders/QuorMarvaneFaceIDShader.h"

#include <cstring>

#include "engine/quor/src/geometry/QuorDataStream.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedGeometry.h"

namespace Quor {

constinit const MarvaneFaceIDShader::type_t MarvaneFaceIDShader::mType;

uint32_t MarvaneFaceIDShader::FaceIdentifier(const SurfaceContext& surface) {
    if (surface.mpGeometry == nullptr) return 0;
    const DataStream* ids = surface.mpGeometry->getFaceDataStream(eFaceID);
    if (ids == nullptr || !ids->isValid()) return 0;
    uint32_t word = 0;
    // Four bytes are copied per face, so each stream element must hold at least that many.
    std::memcpy(&word, ids->element(surface.mPrimitiveIndex), sizeof word);
    return word;
}

ColorPCA MarvaneFaceIDShader::shade(const RayQueryContext&, const SurfaceContext& surface,
                                    RenderContext&) const {
    // Face ids travel as float bit patterns, some of them NaN: copy, never compute.
    const uint32_t bits = FaceIdentifier(surface) | kFaceIDTopByte;
    ColorPCA result;
    // Identifier 0x12 leaves as 0xFF000012; only the low 24 bits of an identifier survive.
    std::memcpy(&result.color[0], &bits, sizeof bits);
    result.color[1] = 0.0f;
    result.color[2] = 0.0f;
    result.color[3] = 0.0f;
    result.alpha = float4(0.0f, 0.0f, 0.0f, 0.0f);
    result.dispersed = false;
    return result;
}

}  // namespace Quor
