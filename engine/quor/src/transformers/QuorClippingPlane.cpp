/*
 * Clips rays against the half-space where a·x + b·y + c·z + d·w is positive. The four coefficients
 * are registered as one parameter, and a parameter change renews the time stamp. Single rays and
 * packets solve for the same crossing distance, by exact division and by a reciprocal estimate
 * respectively, so their results can differ slightly.
 */
#include "engine/quor/src/transformers/QuorClippingPlane.h"

#include "engine/quor/src/renderers/defaultraytracer/QuorRayPacketQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace Quor {

constinit const ClippingPlane::type_t ClippingPlane::mType;

ClippingPlane::ClippingPlane() {
    updateTimeStamp();
    registerParam("Plane Equation", mvPlane.data(), 4, INTERP_VALUES);
}

ClippingPlane::~ClippingPlane() = default;

void ClippingPlane::onParamChange(int /*index*/) {
    updateTimeStamp();
}

void ClippingPlane::clip(RayQueryContext& query) {
    const float a = mvPlane[0], b = mvPlane[1], c = mvPlane[2], d = mvPlane[3];
    const float4& O = query.mvOrigin;
    const float4& D = query.mvDirection;
    const float denom = a * D[0] + b * D[1] + c * D[2];
    const float t = (-a * O[0] - b * O[1] - c * O[2] - d) / denom;
    // A positive denominator means the ray heads into the kept side, so the crossing can only
    // raise the near end; a negative one can only lower the far end. With plane (0, 0, 1, -2), a
    // ray from z = 0 along +z gets t = 2 as its minimum, and one from z = 5 along -z gets t = 3 as
    // its maximum.
    if (denom > 0.0f) {
        if (t > query.mfTMin) query.mfTMin = t;
    } else if (query.mfTMax > t) {
        query.mfTMax = t;
    }
}

void ClippingPlane::clip4(RayPacketQueryContext& packet) {
    const float a = mvPlane[0], b = mvPlane[1], c = mvPlane[2], d = mvPlane[3];
    const float4* O = packet.mvStart;
    const float4* D = packet.mvDirection;
    for (int k = 0; k < RayPacketQueryContext::kLanes; ++k) {
        const float denom = a * D[0][k] + b * D[1][k] + c * D[2][k];
        // The refined estimate; NaN for denom = 0, which fails both tests below.
        const float r = gml::ApproxReciprocal(denom);
        const float t = (-a * O[0][k] - b * O[1][k] - c * O[2][k] - d) * r;
        if (r > 0.0f) {
            if (t > packet.mvTMin[k]) packet.mvTMin[k] = t;
        } else if (t < packet.mvTMax[k]) {
            packet.mvTMax[k] = t;
        }
    }
}

bool ClippingPlane::side(const float4& point) const {
    return mvPlane[0] * point[0] + mvPlane[1] * point[1] + mvPlane[2] * point[2] +
               mvPlane[3] * point[3] >
           0.0f;
}

int ClippingPlane::classify(const float4& p0, const float4& p1, const float4& p2) const {
    // With p0 and p2 kept and p1 not, the result is 1 | 4 = 5.
    return (side(p0) ? 1 : 0) | (side(p1) ? 2 : 0) | (side(p2) ? 4 : 0);
}

}  // namespace Quor
