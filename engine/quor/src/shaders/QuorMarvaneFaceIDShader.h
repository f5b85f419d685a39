#pragma once
// "MarvaneFaceIDShader": for face picking, every hit answers, instead of a colour, the face's
// identifier from face stream 4 with its top byte forced to 255, as the bit pattern of the
// first colour component (the other components and the alpha 0). Such patterns are often NaN
// or infinity as floats, so they are copied, never computed with; the application reads the
// first channel's bits back. A mesh without the stream gives identifier 0. Reads no vertex
// attributes. Read-only while rendering.

#include <cstdint>

#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/shaders/QuorShader.h"

namespace Quor {

class MarvaneFaceIDShader : public Shader {
  public:
    struct type_t : ConcreteAssetType<MarvaneFaceIDShader, Shader, "MarvaneFaceIDShader"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    // Forced into every identifier, so that a picked pixel never reads as empty.
    static constexpr uint32_t kFaceIDTopByte = 0xFF000000u;

    MarvaneFaceIDShader() = default;
    ~MarvaneFaceIDShader() override = default;

    ColorPCA shade(const RayQueryContext& ray, const SurfaceContext& surface,
                   RenderContext& context) const override;
    uint32_t getRequiredVertexAttributes() const override { return 0; }

    // The face's stream word, or 0 without the stream.
    static uint32_t FaceIdentifier(const SurfaceContext& surface);
};

}  // namespace Quor
