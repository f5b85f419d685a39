// The mesh light's diffuse and Phong-lobe samples: sample 0 gathers along the reflectance
// lobe, sample 1 selects a triangle; with both strategies on each is weighted by the balance
// heuristic of the two densities.

#include "engine/quor/src/lights/QuorMeshLight.h"

#include <cmath>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/lights/QuorMeshLightCommon.h"
#include "engine/quor/src/lights/QuorUtilsSampling.h"
#include "engine/quor/src/primitive/QuorPrimitive.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"

namespace Quor {

using namespace meshlight;

namespace {

bool IsFinite(float x) {
    return std::isfinite(x);
}

// The balance weight of a virtual-light sample against the gather sample of the same lobe:
// its probability 1 / inv over the sum with the gather's, 1 − exp(−2π f / cone solid angle).
float GatherBalanceWeight(float inv, float f, float coneSolidAngle) {
    if (std::fabs(coneSolidAngle) < kTiny) QUOR_KIV_REPORT("[ false ]", "Bad coneSolidAngle math ");
    const float pi1 = 1.0f / inv;
    // f is the share of the hemisphere, so 2π f turns it back into the triangle's solid angle. The
    // exponential keeps the result below or at 1 however large the triangle is against the cone.
    const float pg = 1.0f - std::exp(-2.0f * kPi * f / coneSolidAngle);
    const float total = pg + pi1;
    if (std::fabs(total) < kTiny) QUOR_KIV_REPORT("[ false ]", "Bad totalProbability math ");
    const float w = pi1 / total;
    if (!IsFinite(w)) QUOR_KIV_REPORT("[ false ]", "Bad colorMultiplier math ");
    return w;
}

}  // namespace

// Both branches leave out the cosine at the surface, so a caller has to apply it. The gather
// branch pays for a traced ray, while the selection branch evaluates the chosen triangle directly
// and leaves occlusion to whoever uses the returned distance.
void MeshLight::radianceSamplefromUV(float, float, const float4& P, const float4& N, const float4&,
                                     const RayQueryContext& query, RenderContext& context,
                                     const MaterialBRDF&, float4* direction, float* distance,
                                     float4* radiance, int sampleIndex) const {
    // Samples that end early leave these neutral values for the reflectance model to read.
    *direction = kNeutralDirection;
    *distance = 0.0f;
    if (!mbEvaluateDiffuse) {
        *radiance = kNoLight;
        return;
    }
    *radiance = kBlackOpaque;
    // Shared by both strategies: a direction uniform in the hemisphere has density 1/2π, which
    // turns (1/π) L cos into 2 L cos. A direction uniform in a triangle's solid angle gives 2 f L
    // cos, and dividing by the selection probability adds inv.
    const float twoI = 2.0f * mfIntensity;

    if (sampleIndex == 0 && mbUseGather) {
        const float r1 = context.nextRandomFloat();
        const float r2 = context.nextRandomFloat();
        *direction = PointOnHemisphereUniform(r1, r2, N);
        Primitive* hit = nullptr;
        // The parameter named radiance hides the member function, so the call needs this->.
        this->radiance(P, *direction, radiance, distance, query, context, &hit);
        // lightIndex is an insertion index, and the tree build reorders the records, so it has to
        // go through the map before it can index the list. A hit without an index keeps −1 and is
        // refused below.
        const int k = hit != nullptr ? hit->lightIndex : -1;
        const int t = getPrimitiveIndex(k);
        if (hit == nullptr || IsBlack(*radiance) || t < 0 || t >= mMeshLightPrimitives.size()) {
            *distance = 0.0f;
            *radiance = kNoLight;
            return;
        }
        // Gathering alone has nothing to balance against, so it returns before a cell slot would
        // be looked up or computed.
        if (!mbUseVirtualLights) {
            *radiance = twoI * *radiance;
            return;
        }
        // This may compute the cell's slot, so it has to come before leafProbability reads from
        // it.
        const int s = getCellIndexBuildTree(P, context);
        const MeshLightPrimitive& record = mMeshLightPrimitives[t];
        const float omega = 2.0f * HalfSolidAngle(record.T0, record.T1, record.T2, P);
        // Anything but a positive solid angle, NaN included, becomes a share of 0 and so a weight
        // of 0.
        const float f = omega > 0.0f ? omega / kTwoPi : 0.0f;
        float q = leafProbability(t, s);
        // Written as a negated comparison so that NaN is replaced too. The floor keeps q + f above
        // 0. With q = 0.25 and f = 0.05 the weight below is 0.05 / 0.3 = 0.167, and the selection
        // branch gives the same triangle the other 0.833.
        if (!(q >= kMinProbability)) q = kMinProbability;
        *radiance = (twoI * (f / (q + f))) * *radiance;
        return;
    }

    if (sampleIndex == 1 && mbUseVirtualLights) {
        // The selection needs at least one triangle, so an empty light leaves here with the
        // neutral values.
        if (mMeshLightPrimitives.size() == 0) return;
        int t = 0;
        float inv = 0.0f;
        float4 colour;
        selectLightDiffuse(P, N, &t, &inv, colour, context);
        if (inv == 0.0f || t < 0 || t >= mMeshLightPrimitives.size()) return;
        const float r1 = context.nextRandomFloat();
        const float r2 = context.nextRandomFloat();
        const MeshLightPrimitive& record = mMeshLightPrimitives[t];
        float valid = 0.0f, f = 0.0f;
        float4 d;
        // Only d, valid and f are kept from this call. The radiance it writes comes from the
        // triangle's average colour and is replaced below by the emission at the point actually
        // met, and the distance by the one along the ray.
        radianceSamplefromUVForATriangluarLight(record.T0, record.T1, record.T2, colour, r1, r2, P,
                                                N, &d, distance, radiance, &valid, &f);
        *direction = float4(d[0], d[1], d[2], 0.0f);
        float4 emission;
        double tau = 0.0;
        // emissionAlong is called last and only for a valid direction on the front side, so
        // emission and tau are read only after it has filled them.
        if (Dot3(N, d) < 0.0f || valid <= 0.0f ||
            !emissionAlong(t, P, *direction, context, &emission, &tau)) {
            *distance = 0.0f;
            *radiance = kBlackOpaque;
            return;
        }
        *radiance = f * (inv * emission);
        *distance = static_cast<float>(tau) * kDistanceShortening;
        // With gathering off this strategy carries the whole estimate and keeps its full weight.
        if (mbUseGather) {
            const float pi1 = 1.0f / inv;
            *radiance = (pi1 / (f + pi1)) * *radiance;
        }
        // The fourth lane of direction was set to 0 above, so this is the three-lane cosine.
        // Directions within 1e-6 of grazing are dropped.
        if (gml::Dot4(N, *direction) < kMinCosine) {
            *distance = 0.0f;
            *radiance = kBlackOpaque;
            return;
        }
        *radiance = twoI * *radiance;
        (*radiance)[3] = 1.0f;
        return;
    }
}

// Checks the outputs, writes neutral values, derives the lobe's width once and passes it to the
// chosen strategy, so both balance against the same coneSolidAngle. u and v reach only the gather
// sample; the other draws its own numbers.
bool MeshLight::phongLobeWeightedRadianceSamplefromUV(float u, float v, const float4& P,
                                                      const float4& N, const float4& axis,
                                                      float exponent, const RayQueryContext& query,
                                                      RenderContext& context, const MaterialBRDF&,
                                                      float4* direction, float* distance,
                                                      float4* radiance, int sampleIndex) const {
    if (radiance == nullptr) {
        QUOR_KIV_REPORT("[ false ]", "Bad pColor pointer");
        return false;
    }
    if (direction == nullptr) {
        QUOR_KIV_REPORT("[ false ]", "Bad pDirection pointer");
        return false;
    }
    if (distance == nullptr) {
        QUOR_KIV_REPORT("[ false ]", "Bad pDistance pointer");
        return false;
    }
    if (!IsFinite(u) || !IsFinite(v)) QUOR_KIV_REPORT("[ false ]", "Bad UVs!");
    *direction = kNeutralDirection;
    *distance = 0.0f;
    *radiance = kNoLight;
    // Tested after the neutral values are written, so a refused sample still leaves its outputs
    // defined.
    if (!mbEvaluateHighlights) return false;
    if (exponent < kTiny) QUOR_KIV_REPORT("[ false ]", "Bad phongPower ");

    // The cosine at which the lobe has fallen to half its peak, since cosHalf to the power of
    // exponent is 0.5. Exponent 1 gives 0.5 and exponent 20 about 0.966.
    const float cosHalf = std::pow(0.5f, 1.0f / exponent);
    // 2 acos(0) is π, so this is π times the sine of the half-peak angle: about 2.72 for exponent
    // 1 and 0.81 for exponent 20. A sharper lobe gives a smaller value and so a larger gather
    // weight.
    const float coneSolidAngle = 2.0f * std::acos(0.0f) * std::sqrt(1.0f - cosHalf * cosHalf);
    if (!IsFinite(coneSolidAngle)) QUOR_KIV_REPORT("[ false ]", "Bad coneSolidAngle math ");

    if (sampleIndex == 0 && mbUseGather)
        return EvaluateUsingGatherLobeIndex0(u, v, P, N, axis, exponent, query, context, direction,
                                             distance, radiance, coneSolidAngle);
    // Sample 0 also ends here when gathering is off.
    if (sampleIndex != 1 || !mbUseVirtualLights) return false;

    return VirtualLightLobeSample(P, N, axis, exponent, cosHalf, coneSolidAngle, context, direction,
                                  distance, radiance);
}

bool MeshLight::VirtualLightLobeSample(const float4& P, const float4& N, const float4& axis,
                                       float exponent, float cosHalf, float coneSolidAngle,
                                       RenderContext& context, float4* direction, float* distance,
                                       float4* radiance) const {
    *radiance = kBlackOpaque;
    if (mMeshLightPrimitives.size() == 0) return false;
    int t = 0;
    float inv = 0.0f;
    float4 colour;
    selectLightPhong(P, N, axis, exponent, &t, &inv, colour, context);
    // An inverse probability of 0 is how selectLightPhong reports that it gave up. It has to be
    // caught before GatherBalanceWeight divides by inv.
    if (std::fabs(inv) < kTiny) {
        *radiance = kNoLight;
        return false;
    }
    if (t < 0 || t >= mMeshLightPrimitives.size()) {
        QUOR_KIV_REPORT("[ false ]", "Bad mMeshLightPrimitives index!");
        return false;
    }
    if (!IsFinite(cosHalf) || std::fabs(cosHalf) > 1.0f)
        QUOR_KIV_REPORT("[ false ]", "Bad cosConeHalfAngle math ");

    // Keeps both numbers off the ends of the unit interval, where the spherical map lands on the
    // triangle's corners: 0 becomes 1e-6 and 1 becomes 0.9999.
    const float r1 = LimitToOpenUnit(context.nextRandomFloat());
    const float r2 = LimitToOpenUnit(context.nextRandomFloat());
    const MeshLightPrimitive& record = mMeshLightPrimitives[t];
    float valid = 0.0f, f = 0.0f;
    radianceSamplefromUVForATriangluarLight(record.T0, record.T1, record.T2, colour, r1, r2, P, N,
                                            direction, distance, radiance, &valid, &f);
    float4 emission;
    double tau = 0.0;
    if (Dot3(N, *direction) < 0.0f || valid <= 0.0f ||
        !emissionAlong(t, P, *direction, context, &emission, &tau)) {
        *distance = 0.0f;
        *radiance = kBlackOpaque;
        return false;
    }
    if (record.mpPreShader == nullptr)
        QUOR_KIV_REPORT("[ false ]",
                        "BAD - mMeshLightPrimitives[iTriangleIndex].mpPreShader is missing");
    // The distance stays the plane distance the triangle sampling wrote.
    *radiance = f * emission;

    if (mbUseGather) *radiance = GatherBalanceWeight(inv, f, coneSolidAngle) * *radiance;

    const float cosine = gml::Dot4(*direction, axis);
    // Besides cutting the lobe off at 90 degrees from its axis, this keeps std::pow below from
    // getting a negative base, which gives NaN for a fractional exponent.
    if (cosine < kMinCosine) {
        *distance = 0.0f;
        *radiance = kBlackOpaque;
        return false;
    }
    // f is already in the radiance; the selection probability and the lobe enter here. With inv =
    // 4, exponent 2, a cosine of 0.5 and intensity 1, m = 4 · 0.5 · 4 · 0.25 = 2.
    const float m = inv * 0.5f * (exponent + 2.0f) * std::pow(cosine, exponent) * mfIntensity;
    if (!IsFinite(m)) QUOR_KIV_REPORT("[ false ]", "Bad colorMultiplier math ");
    *radiance = m * *radiance;
    (*radiance)[3] = 1.0f;
    return true;
}

// No power of the cosine is multiplied in, unlike in VirtualLightLobeSample, because the direction
// itself is drawn from the lobe.
bool MeshLight::EvaluateUsingGatherLobeIndex0(float u, float v, const float4& P, const float4& N,
                                              const float4& axis, float exponent,
                                              const RayQueryContext& query, RenderContext& context,
                                              float4* direction, float* distance, float4* radiance,
                                              float coneSolidAngle) const {
    *direction = PointOnHemispherePhongWeighted(u, v, axis, N, exponent);
    Primitive* hit = nullptr;
    this->radiance(P, *direction, radiance, distance, query, context, &hit);
    if (hit == nullptr || IsBlack(*radiance)) {
        *distance = 0.0f;
        *radiance = kNoLight;
        return false;
    }
    // This return comes before the light index is examined, because the index serves only the
    // balance weight.
    if (!mbUseVirtualLights) {
        *radiance = mfIntensity * *radiance;
        return true;
    }
    const int k = hit->lightIndex;
    // A surface without an index has no selection probability to weigh against, so it adds
    // nothing.
    if (k < 0) {
        *distance = 0.0f;
        *radiance = kNoLight;
        return false;
    }
    if (k >= mPrimitiveIndexMap.size()) {
        QUOR_KIV_REPORT("[ false ]", "Bad meshLightNodeIndex from pHitPrimitive->getMeshNodeID() ");
        return false;
    }
    const int t = mPrimitiveIndexMap[k];
    // Makes sure the slot exists before leafProbability reads it below.
    const int s = getCellIndexBuildTree(P, context);
    if (t < 0 || t >= mMeshLightPrimitives.size()) {
        QUOR_KIV_REPORT("[ false ]",
                        "Bad meshLightNodeIndex index (out of bounds for mMeshLightPrimitives "
                        "array)!");
        return false;
    }
    const MeshLightPrimitive& record = mMeshLightPrimitives[t];
    const float omega = 2.0f * HalfSolidAngle(record.T0, record.T1, record.T2, P);
    if (std::fabs(coneSolidAngle) < kTiny) {
        QUOR_KIV_REPORT("[ false ]", "Bad coneSolidAngle math ");
        return false;
    }
    // A solid angle that is not positive gives an exponent of zero, so pg is 0 and the result is
    // set to black without dividing, even where q is 0 as well.
    const float x = omega > 0.0f ? -omega : -0.0f;
    const float pg = 1.0f - std::exp(x / coneSolidAngle);
    // leafProbability looks up the value stored for the record's leaf, so the leaf has to be in
    // the tree; mLeafNode is −1 before a build.
    if (mBVH.getTreeNode(record.mLeafNode) == nullptr) {
        QUOR_KIV_REPORT("[ false ]", "Bad index into tree node array from getMutableTreeNode");
        QUOR_KIV_REPORT("[ false ]", "NULL mBVH Node!");
        return false;
    }
    const float q = leafProbability(t, s);
    if (!IsFinite(q) || !IsFinite(pg)) {
        QUOR_KIV_REPORT("[ false ]",
                        "Bad probabilityOfIrradianceHit/probabilityOfVirtualLight math ");
        return false;
    }
    *radiance = pg == 0.0f ? kNoLight : (pg / (q + pg)) * *radiance;
    *radiance = mfIntensity * *radiance;
    return true;
}

}  // namespace Quor
