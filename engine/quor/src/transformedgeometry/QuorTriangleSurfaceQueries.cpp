#include "engine/quor/src/transformedgeometry/QuorTriangleSurfaceQueries.h"

#include <algorithm>
#include <cmath>

namespace Quor {

namespace {

// Flatness tolerance per normal component for the surface offset.
constexpr float kFlatNormalTolerance = 1e-6f;

float4 Xyz(const float4& v) {
    return float4(v[0], v[1], v[2], 0.0f);
}

float Dot(const float4& a, const float4& b) {
    return gml::Dot3(a, b);
}

float4 Cross(const float4& a, const float4& b) {
    return Xyz(gml::Cross(a, b));
}

float Length(const float4& v) {
    return std::sqrt(Dot(v, v));
}

// v scaled by the refined reciprocal square root estimate of v·v. A vector whose length has no
// usable reciprocal (zero, or too small for the estimate) becomes the zero vector, so that a
// tangent parallel to its edge drops out of the curve instead of spreading NaN.
float4 NormalizeEstimate(const float4& v) {
    const float s = Dot(v, v);
    if (!(s > 0.0f)) return float4{};
    const float r = gml::ApproxReciprocalSqrt(s);
    if (!std::isfinite(r)) return float4{};
    return Xyz(v) * r;
}

// The point of segment U→V nearest to P.
float4 NearestOnSegment(const float4& U, const float4& V, const float4& P) {
    const float4 e = Xyz(V - U);
    const float L = Dot(e, e);
    const float t = Dot(Xyz(P - U), e);
    if (L == 0.0f || t < 0.0f) return U;
    if (t > L) return V;
    return U + e * (t / L);
}

float DistanceToSegment(const float4& U, const float4& V, const float4& P) {
    return Length(Xyz(P - NearestOnSegment(U, V, P)));
}

// The unit normal of the plane through the triangle. The cross product is scaled by its
// largest component before it is normalised, so that small triangles keep their own plane;
// only an exactly degenerate triangle falls back to (0, 0, 1).
float4 PlaneNormal(const float4& A, const float4& B, const float4& C) {
    const float4 n = Cross(Xyz(B - A), Xyz(C - B));
    const float largest = std::max({std::fabs(n[0]), std::fabs(n[1]), std::fabs(n[2])});
    if (!(largest > 0.0f) || !std::isfinite(largest)) return float4(0.0f, 0.0f, 1.0f, 0.0f);
    return NormalizeEstimate(n * (1.0f / largest));
}

bool IsFlatShaded(const float4& N0, const float4& N1, const float4& N2, const float4& N) {
    for (const float4* Ni : {&N0, &N1, &N2})
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs((*Ni)[c] - N[c]) < kFlatNormalTolerance)) return false;
    return true;
}

// The part of edge e perpendicular to the vertex normal n: n × (e × n).
float4 TangentAlong(const float4& n, const float4& e) {
    return Cross(n, Cross(e, n));
}

}  // namespace

float TriangleSolidAngle(const float4& A, const float4& B, const float4& C, const float4& P) {
    const float4 a = Xyz(A - P);
    const float4 b = Xyz(B - P);
    const float4 c = Xyz(C - P);
    const float numerator = std::fabs(Dot(a, Cross(b, c)));
    const float la = Length(a);
    const float lb = Length(b);
    const float lc = Length(c);
    const float denominator = la * lb * lc + Dot(a, b) * lc + Dot(a, c) * lb + Dot(b, c) * la;
    return 2.0f * std::atan2(numerator, denominator);
}

float DistanceToTriangle(const float4& A, const float4& B, const float4& C, const float4& P) {
    const float4 n = PlaneNormal(A, B, C);
    const float d = Dot(Xyz(A - P), n);
    const float4 projected = Xyz(P) + n * d;
    const bool inside = Dot(Xyz(projected - A), Cross(n, Xyz(B - A))) >= 0.0f &&
                        Dot(Xyz(projected - C), Cross(n, Xyz(A - C))) >= 0.0f &&
                        Dot(Xyz(projected - B), Cross(n, Xyz(C - B))) >= 0.0f;
    if (inside) return std::fabs(d);
    return std::min(
        {DistanceToSegment(A, B, P), DistanceToSegment(B, C, P), DistanceToSegment(C, A, P)});
}

float TriangleSurfaceOffset(const float4& A, const float4& B, const float4& C, const float4& N0,
                            const float4& N1, const float4& N2, const float4& b, const float4& N,
                            bool flip) {
    const float s = flip ? -1.0f : 1.0f;
    if (IsFlatShaded(N0, N1, N2, N)) return 0.0f;

    // First curve, A to B: the start tangent may only bend along sN, the end tangent only
    // against it; an inward bend falls back to the straight edge.
    const float4 e = Xyz(B - A);
    const float L = Length(e);
    const float4 t0 = TangentAlong(N0, e);
    const float4 t1 = TangentAlong(N1, e);
    const float4 d0 = NormalizeEstimate(s * Dot(t0, N) >= 0.0f ? t0 : e);
    const float4 d1 = NormalizeEstimate(s * Dot(t1, N) <= 0.0f ? t1 : e);

    const float b0 = b[0];
    const float b1 = b[1];
    const float wA = b0 > 0.0f ? b0 / (b0 + b1) : 0.0f;
    const float wB = b1 > 0.0f ? b1 / (b0 + b1) : 0.0f;
    const float4 Q = Xyz(A) * ((1.0f + 2.0f * wB) * wA * wA) + d0 * (wA * wA * wB * L) -
                     d1 * (wA * wB * wB * L) + Xyz(B) * ((1.0f + 2.0f * wA) * wB * wB);
    const float4 nQ = NormalizeEstimate(N1 * wB + N0 * wA);

    // Second curve, Q to C. Its end tangent takes the same test as its start, >= at both ends.
    const float4 E = Xyz(C) - Q;
    const float L2 = Length(E);
    const float4 tq = TangentAlong(nQ, E);
    const float4 t2 = TangentAlong(N2, E);
    const float4 dq = NormalizeEstimate(s * Dot(tq, N) >= 0.0f ? tq : E);
    const float4 d2 = NormalizeEstimate(s * Dot(t2, N) >= 0.0f ? t2 : E);

    const float w = b[2];
    const float v = 1.0f - w;
    const float4 S = Q * ((1.0f + 2.0f * w) * v * v) + dq * (v * v * w * L2) -
                     d2 * (w * w * v * L2) + Xyz(C) * ((3.0f - 2.0f * w) * w * w);
    return std::max(0.0f, s * Dot(S - Xyz(A), NormalizeEstimate(N)));
}

bool TriangleReflectionNormal(const float4& N0, const float4& N1, const float4& N2, const float4& b,
                              bool flip, const float4& D, float4& normal) {
    const float s = flip ? -1.0f : 1.0f;
    float4 n[3] = {Xyz(N0) * s, Xyz(N1) * s, Xyz(N2) * s};
    const float4 d = Xyz(D);
    bool bent = false;
    for (float4& ni : n) {
        if (Dot(ni, d) < 0.0f) {
            ni = NormalizeEstimate(Cross(d, Cross(ni, d)));
            bent = true;
        }
    }
    if (!bent) return false;
    normal = NormalizeEstimate(n[0] * b[0] + n[1] * b[1] + n[2] * b[2]);
    return true;
}

}  // namespace Quor
