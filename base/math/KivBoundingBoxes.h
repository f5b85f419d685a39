#pragma once
// Axis-aligned boxes. KivBoundingBox (KivValueTypes.h) is the scene's nine-float box that
// the host stores in its records. KivSSEBoundingBox is the working box of the geometry
// code: extremes, centre and the eight corners as SIMD vectors, plus the fixed edge table,
// so that boxes are transformed, merged, clipped and tested without rebuilding corners.
//
// Corner i takes x from the maximum when bit 0 of i is set, else from the minimum; y by
// bit 1 and z by bit 2; its w is 1. The corners and the centre are derived data: only
// the constructors, FromKivBoundingBox, RecalcPointsAndSegments and ZeroOut refresh them.
// Value types; no shared state.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"

struct alignas(16) KivSSEBoundingBox {
    // The empty state's fourth lanes are ±1e6, not ±1e7: growing by a point with w = 1
    // gives w = 1 in both extremes.
    static constexpr gml::Vector4f kEmptyMinimum{1e7f, 1e7f, 1e7f, 1e6f};
    static constexpr gml::Vector4f kEmptyMaximum{-1e7f, -1e7f, -1e7f, -1e6f};
    static constexpr int kCornerCount = 8;
    static constexpr int kEdgeCount = 12;

    gml::Vector4f minimum = kEmptyMinimum;
    gml::Vector4f maximum = kEmptyMaximum;
    gml::Vector4f center{};
    gml::Vector4f corners[kCornerCount]{};
    // The bottom loop (z minimum), the four vertical edges, the top loop; never changes.
    int32_t edges[kEdgeCount][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {1, 5}, {3, 7},
                                    {2, 6}, {0, 4}, {4, 5}, {5, 7}, {7, 6}, {6, 4}};

    KivSSEBoundingBox() = default;
    // Reads the scene box's extremes; its stored centres are ignored.
    explicit KivSSEBoundingBox(const KivBoundingBox& box);
    ~KivSSEBoundingBox() = default;

    void FromKivBoundingBox(const KivBoundingBox& box);
    // Corners (w = 1) and centre from minimum and maximum.
    void RecalcPointsAndSegments();
    void ResetBoundingBox();
    // Minimum, maximum, centre and every corner become (0, 0, 0, 1).
    void ZeroOut();
    // minimum ≤ p ≤ maximum in x, y and z, bounds included; w is not compared.
    bool ContainsPoint(const gml::Vector4f& p) const;
    // Grows the extremes by m·c for each corner c of other; corners and centre of this box
    // stay as they are (callers finish with RecalcPointsAndSegments).
    void AddTransformedBoundingBoxToBoundingBox(const gml::Matrix4f& m,
                                                const KivSSEBoundingBox& other);
    // Keeps the part of the box where plane·p ≥ 0 and sets the extremes to those of what
    // remains; the centre is (0, 0, 0, 0) afterwards and the corners are stale.
    void CullWithAPlane(const gml::Vector4f& plane);
    // The distance from viewPoint to the middle of where the view ray meets the box's
    // faces; hitCount, when not null, receives the number of face hits. Defined with the
    // other camera orbit distances (KivCameraOrbit.h).
    float CalculateCameraOrbitDistance(const gml::Vector4f& viewPoint,
                                       const gml::Vector4f& direction, int* hitCount) const;
};

// False only when all nine floats hold the unset marker 32767.
bool BoundingBoxInitialized(const KivBoundingBox& box);
// Every one of the nine floats within 1e-6 of its partner.
bool Compare3DBoundingBoxes(const KivBoundingBox& a, const KivBoundingBox& b);
// The three centres within 1e-6; the extremes are not compared.
bool Did3DBoundingBoxStayInSamePlace(const KivBoundingBox& a, const KivBoundingBox& b);
