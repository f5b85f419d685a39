/*
 * Implements what the concrete cameras share: pass and view logic, placement, the iris sampler and
 * plane sets. The tile loop's generateRays turns pass and view into an eye offset, then calls the
 * virtual overload that a concrete camera supplies. Anaglyph stereo takes precedence over multiple
 * views throughout.
 */
#include "engine/quor/src/cameras/QuorCamera.h"

#include <cmath>

namespace Quor {

constinit const Camera::type_t Camera::mType;

namespace {

// The iris tables of every camera with a lens.
constexpr int kIrisTableSide = 512;
constexpr int kIrisSampleTableLog2 = 16;

}  // namespace

Camera::Camera() {
    updateTimeStamp();
}

Camera::~Camera() = default;

int Camera::getNumberOfPasses() const {
    return mbRenderAnaglyph ? 2 : 1;
}

int Camera::getPassChannelMask(int pass) const {
    if (!mbRenderAnaglyph) return kChannelsAll;
    if (mnAnaglyphScheme == kAnaglyphSchemeRedGreenBlue) {
        if (pass == 0) return kChannelsRedGreen;
        if (pass == 1) return kChannelsBlue;
        return kChannelsAll;
    }
    if (pass == 0) return kChannelsRed;
    if (pass == 1) return kChannelsGreenBlue;
    return kChannelsAll;
}

bool Camera::getEyeOffset(int /*x*/, int /*y*/, int pass, int view, float& offset) const {
    if (mbRenderAnaglyph) {
        // Pass 0 gives -1 and pass 1 gives +1.
        offset = static_cast<float>(2 * pass) - 1.0f;
    } else if (getNumberOfViews() > 1) {
        // With three views the offsets are 1, 0 and -1. The base getNumberOfViews exceeds 1 only
        // when getHorizontalViews does, which keeps the divisor above zero.
        offset =
            -((static_cast<float>(view) / static_cast<float>(getHorizontalViews() - 1)) * 2.0f -
              1.0f);
    } else {
        offset = 0.0f;
    }
    return true;
}

void Camera::getTileFrustum(const float4* /*rectangle*/, float4* /*planes*/) const {}

void Camera::getBoundedTileFrustum(const float4* /*rectangle*/, Frustum& /*frustum*/,
                                   const float4* /*box*/) const {}

bool Camera::generateRays(RayPacketQueryContext& packet, RenderContext& context, int x, int y,
                          int pass, int view) const {
    float offset = 0.0f;
    if (!getEyeOffset(x, y, pass, view, offset)) return false;
    generateRays(packet, context, offset);
    return true;
}

int Camera::getNumberOfViews() const {
    if (!mbHorizontalInterleaving || mbRenderAnaglyph) return 1;
    return getHorizontalViews();
}

void Camera::setTransformer(Ref<ITransformer> transformer) {
    // An ITransformer that is not a Transformer casts to null, so the camera falls back to the
    // identity placement.
    mpTransformer = DynamicRefCast<Transformer>(transformer);
    updateTimeStamp();
}

Ref<ITransformer> Camera::getTransformer() const {
    return Ref<ITransformer>(mpTransformer.get());
}

gml::Matrix4f Camera::placementMatrix() const {
    // Copying the Ref changes a count that is not atomic, so call this while preparing a frame and
    // not from render workers.
    const Ref<Transformer> transformer = mpTransformer;
    return transformer ? transformer->getMatrixAt(0.0f) : gml::Matrix4f::Identity();
}

gml::Matrix4f Camera::inversePlacementMatrix() const {
    const Ref<Transformer> transformer = mpTransformer;
    return transformer ? transformer->getInverseMatrixAt(0.0f) : gml::Matrix4f::Identity();
}

void Camera::createIrisSampler(bool fill) {
    mpIrisSampler = new ProceduralIrisSampler;
    if (!mpIrisSampler) return;
    mpIrisSampler->createIntegralTable(kIrisTableSide, kIrisTableSide);
    if (fill) {
        mpIrisSampler->initializeValuesFromDensity();
        mpIrisSampler->computeIntegralTable();
    }
    mpIrisSampler->createSampleTable(kIrisSampleTableLog2);
}

void Camera::generateFrustumFromPlaneArray(const float4* points, const float4* normals, bool flip,
                                           float4* planes, float margin) const {
    // Flipping works on a copy, leaving the caller's normals untouched.
    float4 n[4];
    for (int k = 0; k < 4; ++k)
        n[k] = flip ? -normals[k] : normals[k];
    for (int k = 0; k < 4; ++k) {
        const float planeMargin =
            margin != 0.0f ? std::sqrt(gml::LengthSquared(n[k])) * margin : 0.0f;
        // Plane k fills lane k of every row. A normal of (2, -3, 0) puts 2 in row 0, -3 in row 3
        // and 0 in the other normal rows, so each pair of rows adds up to the original component.
        planes[kPlaneOffset][k] = -(gml::Dot3(points[k], n[k]) + planeMargin);
        for (int axis = 0; axis < 3; ++axis) {
            const float c = n[k][axis];
            planes[2 * axis][k] = c >= 0.0f ? c : 0.0f;
            planes[2 * axis + 1][k] = c < 0.0f ? c : 0.0f;
        }
    }
}

float4 CameraNormalize(const float4& v) {
    const float s = gml::LengthSquared(v);
    // Rejects lengths without a usable reciprocal root: zero would give infinity, and NaN would
    // spread into the rays. Squaring can also overflow to infinity for very long finite vectors,
    // which then return zero too.
    if (std::isnan(s) || !(s > 0.0f) || std::isinf(s)) return float4{};
    return v * gml::ApproxReciprocalSqrt(s);
}

}  // namespace Quor
