// Triangle selection down the tree, uniform sampling of a triangle's spherical triangle, the
// emission ray, and the exact ray-triangle test of the light-selection samples.

#include "engine/quor/src/lights/QuorMeshLight.h"

#include <cmath>

#include "engine/quor/src/lights/QuorMeshLightCommon.h"
#include "engine/quor/src/preshaders/QuorPreShader.h"
#include "engine/quor/src/primitive/QuorPrimitive.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayCasting.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"

namespace Quor {

using namespace meshlight;

namespace {

// The single-precision π, as the spherical excess subtracts it.
constexpr double kPiSingle = 3.1415927410125732;
// The single-precision 1e-22, the threshold of the double-precision normalisations.
constexpr double kTinySquared = static_cast<double>(1e-22f);
constexpr double kTinyDeterminant = 1e-12;
// The texture footprint growth of emission rays, and of the light-selection hit's lookup.
constexpr float kEmissionRaySpread = 1e-4f;
constexpr float kSampleFootprint = 1e-4f;

// Three doubles and the few operations the exact sampling needs.
struct D3 {
    double x, y, z;
};

D3 Widen(const float4& v) {
    return {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
}
D3 operator-(const D3& a, const D3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3 operator+(const D3& a, const D3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
D3 operator*(double s, const D3& a) {
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(const D3& a, const D3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 Cross(const D3& a, const D3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const D3& a) {
    return std::sqrt(Dot(a, a));
}
// Unit length, or zero below the tiny threshold.
D3 Unit(const D3& a) {
    const double s = Dot(a, a);
    if (s < kTinySquared) return {0.0, 0.0, 0.0};
    return (1.0 / std::sqrt(s)) * a;
}
// acos of a cosine that rounding may have pushed just outside [−1, 1].
double SafeAcos(double c) {
    // The negated test also catches NaN, which then gives π, as a cosine at or below −1 does.
    if (!(c > -1.0)) return M_PI;
    return c < 1.0 ? std::acos(c) : 0.0;
}

// Half the solid angle of the triangle a, b, c (relative to the eye), in double precision.
double HalfSolidAngleD(const D3& a, const D3& b, const D3& c) {
    const double la = Length(a), lb = Length(b), lc = Length(c);
    const double numerator = std::fabs(Dot(a, Cross(b, c)));
    const double denominator = la * lb * lc + Dot(a, b) * lc + Dot(a, c) * lb + Dot(b, c) * la;
    return std::atan2(numerator, denominator);
}

// Möller and Trumbore in double precision: the ray parameter and the weights of T1 and T2
// where the ray from P along d meets the triangle; false when it misses or runs parallel.
bool IntersectTriangle(const MeshLightPrimitive& t, const float4& P, const float4& d, double* tau,
                       double* b1, double* b2) {
    const D3 T0 = Widen(t.T0);
    const D3 e1 = Widen(t.T1) - T0, e2 = Widen(t.T2) - T0;
    const D3 dir = Widen(d);
    const D3 pv = Cross(dir, e2);
    const double det = Dot(e1, pv);
    if (det > -kTinyDeterminant && det < kTinyDeterminant) return false;
    const D3 tv = Widen(P) - T0;
    *b1 = Dot(tv, pv) / det;
    if (*b1 < 0.0 || *b1 > 1.0) return false;
    const D3 qv = Cross(tv, e1);
    *b2 = Dot(dir, qv) / det;
    if (*b2 < 0.0 || *b1 + *b2 > 1.0) return false;
    *tau = Dot(e2, qv) / det;
    // The sign of tau is not tested, so a triangle behind P returns true with a negative tau. It
    // counts in lengths of d and is a distance only when d has unit length.
    return true;
}

}  // namespace

float MeshLight::HalfSolidAngle(const float4& T0, const float4& T1, const float4& T2,
                                const float4& P) {
    float4 a = T0 - P, b = T1 - P, c = T2 - P;
    a[3] = b[3] = c[3] = 0.0f;
    const float la = std::sqrt(Dot3(a, a)), lb = std::sqrt(Dot3(b, b)), lc = std::sqrt(Dot3(c, c));
    const float numerator = std::fabs(Dot3(a, gml::Cross(b, c)));
    const float denominator = la * lb * lc + Dot3(a, b) * lc + Dot3(a, c) * lb + Dot3(b, c) * la;
    return std::atan2(numerator, denominator);
}

// With stopWhereBlack off, the walk goes on below nodes whose children both have zero energy,
// taking the right child, instead of giving up there. The second argument plays no part in the
// choice.
void MeshLight::selectLightDiffuse(const float4& P, const float4&, int* triangle,
                                   float* inverseProbability, float4& colour,
                                   RenderContext& context) const {
    selectLight(P, false, triangle, inverseProbability, colour, context);
}

// Black subtrees end the walk early here, so an inverse probability of 0 has to be expected; it
// means that no triangle was chosen, whatever the index says.
void MeshLight::selectLightPhong(const float4& P, const float4&, const float4&, float,
                                 int* triangle, float* inverseProbability, float4& colour,
                                 RenderContext& context) const {
    selectLight(P, true, triangle, inverseProbability, colour, context);
}

// Descends from the root, with the children of node i at 2i + 1 and 2i + 2, and draws one random
// number for each step down. The energies and the leaf's probability are both read for slot s, the
// cell of P; reading them from different slots would give a reciprocal that does not fit the
// choice.
void MeshLight::selectLight(const float4& P, bool stopWhereBlack, int* triangle,
                            float* inverseProbability, float4& colour,
                            RenderContext& context) const {
    const int s = getCellIndexBuildTree(P, context);
    int i = 0;
    for (;;) {
        const BVH<MeshLightPrimitive>::Node* node = mBVH.getTreeNode(i);
        if (node == nullptr) {
            QUOR_KIV_REPORT("[ false ]", "Bad index into tree node array from getTreeNode");
            *triangle = 0;
            *inverseProbability = 0.0f;
            colour = kNoLight;
            return;
        }
        if (node->isLeaf()) {
            const int k = node->mPrimitiveIndex;
            *triangle = k;
            const MeshLightPrimitive* record = getTriangle(k);
            colour = record != nullptr ? record->mEmittedColor : kNoLight;
            // A probability below kMinProbability takes kMaxInverseProbability in place of its
            // reciprocal, which bounds the weight of triangles that are hardly ever chosen.
            const float p = getProbability(i, s);
            *inverseProbability = p < kMinProbability ? kMaxInverseProbability : 1.0f / p;
            return;
        }
        const float eL = getEnergy(2 * i + 1, s);
        const float eR = getEnergy(2 * i + 2, s);
        if (stopWhereBlack && eL == 0.0f && eR == 0.0f) {
            *triangle = 0;
            *inverseProbability = 0.0f;
            colour = kNoLight;
            return;
        }
        // The left child is taken with probability eL / (eL + eR): energies 3 and 1 go left while
        // r is below 0.75. The comparison is strict, so a left child with zero energy is not
        // entered even at r = 0.
        const float r = context.nextRandomFloat();
        i = eL > (eL + eR) * r ? 2 * i + 1 : 2 * i + 2;
    }
}

// Turns (u, v) into a unit direction, uniform in solid angle. First u moves a point Cp along the
// arc from A to C until the triangle A, B, Cp holds the share u of the area; then v places the
// result on the arc from B to Cp. The corners are relative to the eye and need not have unit
// length.
void MeshLight::sampleSphericalTriangle(const double a[3], const double b[3], const double c[3],
                                        float u, float v, double out[4]) {
    const D3 A = Unit({a[0], a[1], a[2]});
    const D3 B = Unit({b[0], b[1], b[2]});
    const D3 C = Unit({c[0], c[1], c[2]});
    // Normals of the planes through the eye and the edges. The operand order matters: each dot
    // product below gives the interior angle at one corner, and swapping a single pair would give
    // π minus that angle.
    const D3 nAB = Unit(Cross(A, B)), nAC = Unit(Cross(A, C));
    const D3 nCB = Unit(Cross(C, B)), nBC = Unit(Cross(B, C));
    const double alpha = SafeAcos(Dot(nAB, nAC));
    const double beta = SafeAcos(Dot(nCB, nAB));
    const double gamma = SafeAcos(Dot(nAC, nBC));
    // The area on the unit sphere is the excess of the angles over π: an octant has three angles
    // of π/2 and so an area of π/2.
    const double area = alpha + beta + gamma - kPiSingle;
    const double areaHat = static_cast<double>(u) * area;
    const double s = std::sin(areaHat - alpha), t = std::cos(areaHat - alpha);
    const double cosAlpha = std::cos(alpha), sinAlpha = std::sin(alpha);
    const double uu = t - cosAlpha;
    const double vv = s + sinAlpha * Dot(A, B);
    // q is the cosine of the arc from A to Cp. In the octant, u = 0 gives q = 1 (Cp = A), u = 0.5
    // gives 0.707 (halfway) and u = 1 gives 0 (Cp = C).
    double q = ((vv * t - uu * s) * cosAlpha - vv) / ((vv * s + uu * t) * sinAlpha);
    // Degenerate triangles divide by zero: NaN takes the lower bound like any other stray value.
    q = q > 1.0 ? 1.0 : (q >= -1.0 ? q : -1.0);
    const D3 Cp = q * A + std::sqrt(1.0 - q * q) * Unit(C - Dot(C, A) * A);
    // Area around B grows with 1 − cosine, so v is spread evenly over the cosine and not over the
    // angle: v = 0 gives B and v = 1 gives Cp. The clamp after it keeps the square root real when
    // rounding pushes z past 1.
    double z = 1.0 - static_cast<double>(v) * (1.0 - Dot(Cp, B));
    z = z > 1.0 ? 1.0 : (z >= -1.0 ? z : -1.0);
    const D3 D = z * B + std::sqrt(1.0 - z * z) * Unit(Cp - Dot(Cp, B) * B);
    out[0] = D.x;
    out[1] = D.y;
    out[2] = D.z;
    out[3] = 0.0;
}

void MeshLight::radianceSamplefromUVForATriangluarLight(
    const float4& T0, const float4& T1, const float4& T2, const float4& colour, float u, float v,
    const float4& P, const float4& N, float4* direction, float* distance, float4* radiance,
    float* valid, float* solidAngleFraction) const {
    *radiance = kBlackOpaque;
    const D3 a = Widen(T0 - P), b = Widen(T1 - P), c = Widen(T2 - P);
    // Half the solid angle over π is the share of the hemisphere's 2π: an octant gives 0.25. A
    // triangle seen edge-on from outside gives 0 and, like NaN, returns with *valid at 0 and
    // *solidAngleFraction not written.
    const double f = HalfSolidAngleD(a, b, c) / M_PI;
    if (!(f > 0.0)) {
        *direction = float4(0.0f, 0.0f, 1.0f, 0.0f);
        *distance = 1e-12f;
        *valid = 0.0f;
        return;
    }
    *solidAngleFraction = static_cast<float>(f);
    const double ad[3] = {a.x, a.y, a.z}, bd[3] = {b.x, b.y, b.z}, cd[3] = {c.x, c.y, c.z};
    double sampled[4];
    sampleSphericalTriangle(ad, bd, cd, u, v, sampled);
    float4 d(static_cast<float>(sampled[0]), static_cast<float>(sampled[1]),
             static_cast<float>(sampled[2]), 0.0f);
    const float lengthSquared = gml::LengthSquared(d);
    d = lengthSquared < 1e-11f ? kNoLight : d * (1.0f / std::sqrt(lengthSquared));
    *direction = d;
    *distance = kFarDistance;
    *valid = 0.0f;
    if (Dot3(N, d) >= 0.0f) {
        const D3 nd = Cross(b - a, c - a);
        const float4 n(static_cast<float>(nd.x), static_cast<float>(nd.y), static_cast<float>(nd.z),
                       0.0f);
        // The distance to the triangle's plane is n·a / n·d, in which the length of n cancels. A
        // plane at z = 2 seen from the origin along (0, 0.6, 0.8) gives 2 / 0.8 = 2.5, before the
        // factor kDistanceShortening.
        const float den = Dot3(n, d);
        if (std::fabs(den) > 1e-12f) {
            const double na = Dot(Widen(n), a);
            *distance = static_cast<float>(static_cast<double>(kDistanceShortening) * na /
                                           static_cast<double>(den));
            *valid = 1.0f;
            *radiance = float4(colour[0], colour[1], colour[2], 1.0f);
            return;
        }
    }
    *distance = 1e-12f;
}

void MeshLight::radiance(const float4& P, const float4& direction, float4* radiance,
                         float* distance, const RayQueryContext& query, RenderContext& context,
                         Primitive** hit) const {
    RayQueryContext child;
    child.initChildRay(query, P, direction);
    // The kind and the spread are set after initChildRay so that it cannot overwrite them; the
    // mask swaps the ray kind and keeps the other bits.
    child.mnKindBits = (child.mnKindBits & ~kRayKindMask) | kEmissionRayKind;
    child.mfFootprintSpread = kEmissionRaySpread;
    *hit = nullptr;
    if (traceRayQuery(context, child, nullptr)) {
        *radiance = child.mResult.color;
        *hit = child.mpHit;
        *distance = child.mfTMax * kDistanceShortening;
        return;
    }
    *radiance = kNoLight;
    *distance = kFarDistance;
}

float MeshLight::leafProbability(int t, int slot) const {
    const MeshLightPrimitive* record = getTriangle(t);
    if (record == nullptr) return 0.0f;
    return getProbability(record->mLeafNode, slot);
}

bool MeshLight::emissionAlong(int t, const float4& P, const float4& d, RenderContext& context,
                              float4* emission, double* distanceAlong) const {
    // t must be a valid index, since the array is read directly and not through getTriangle with
    // its null result. On a miss neither output is written.
    const MeshLightPrimitive& record = mMeshLightPrimitives[t];
    double tau = 0.0, b1 = 0.0, b2 = 0.0;
    if (!IntersectTriangle(record, P, d, &tau, &b1, &b2)) return false;
    const float w1 = static_cast<float>(b1), w2 = static_cast<float>(b2);
    // b1 and b2 weigh T1 and T2, so T0 gets the rest: 0.25 and 0.25 leave it 0.5.
    const float w0 = 1.0f - w1 - w2;
    const float4 X = w0 * record.T0 + w1 * record.T1 + w2 * record.T2;
    *emission = record.mpPreShader != nullptr
                    ? record.mpPreShader->evaluateEmission(record.mFaceIndex,
                                                           float4(w0, w1, 1.0f - (w1 + w0), 0.0f),
                                                           X, context, kSampleFootprint)
                    : kNoLight;
    *distanceAlong = tau;
    return true;
}

}  // namespace Quor
