#include "scene/source/Kiv3DTriangle.h"

#include "base/math/KivPlanes.h"

namespace {

constexpr double kOnPlaneTolerance = 1e-15;

int SideOf(const Kiv3DPoint& p, const float* plane) {
    const double distance = static_cast<double>(plane[0]) * p.x +
                            static_cast<double>(plane[1]) * p.y +
                            static_cast<double>(plane[2]) * p.z + static_cast<double>(plane[3]);
    if (distance > kOnPlaneTolerance) return 1;
    if (distance < -kOnPlaneTolerance) return -1;
    return 0;
}

// A corner of a triangle: what a piece is assembled from.
struct Corner {
    Kiv3DPoint position;
    Kiv3DPoint normal;
    float uv[2];
};

Corner CornerOf(const Kiv3DTriangle& t, int k) {
    return {t.position[k], t.normal[k], {t.uv[k][0], t.uv[k][1]}};
}

Kiv3DPoint Lerp(const Kiv3DPoint& a, const Kiv3DPoint& b, float t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// Where the edge from a to b, whose ends lie strictly on opposite sides, meets the plane.
Corner CutPoint(const Corner& a, const Corner& b, const float* plane) {
    float from[3] = {a.position.x, a.position.y, a.position.z};
    float to[3] = {b.position.x, b.position.y, b.position.z};
    float hit[3] = {0.0f, 0.0f, 0.0f};
    float t = 0.5f;
    CalculateSegmentPlaneIntersection(from, to, plane, hit, t);
    return {{hit[0], hit[1], hit[2]},
            Lerp(a.normal, b.normal, t),
            {a.uv[0] + t * (b.uv[0] - a.uv[0]), a.uv[1] + t * (b.uv[1] - a.uv[1])}};
}

void Emit(Kiv3DTriangle* pieces, int& count, const Corner& a, const Corner& b, const Corner& c) {
    Kiv3DTriangle& piece = pieces[count++];
    const Corner* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        piece.position[k] = corners[k]->position;
        piece.normal[k] = corners[k]->normal;
        piece.uv[k][0] = corners[k]->uv[0];
        piece.uv[k][1] = corners[k]->uv[1];
    }
}

}  // namespace

int Kiv3DTriangle::SplitTriangle(const float* plane, Kiv3DTriangle* negative, int& negativeCount,
                                 Kiv3DTriangle* positive, int& positiveCount) const {
    // The counts describe this split alone: each output array has room for two pieces only.
    negativeCount = 0;
    positiveCount = 0;
    int side[3];
    int positives = 0, negatives = 0;
    for (int k = 0; k < 3; ++k) {
        side[k] = SideOf(position[k], plane);
        positives += side[k] > 0;
        negatives += side[k] < 0;
    }
    if (positives == 0 && negatives > 0) {
        negative[negativeCount++] = *this;
        return 1;
    }
    if (negatives == 0) {
        positive[positiveCount++] = *this;
        return 1;
    }
    if (positives + negatives == 2) {
        // One corner on the plane: the edge between the other two is cut at C, and each
        // side receives its own corner, C and the corner on the plane.
        int onPlane = 0;
        while (side[onPlane] != 0)
            ++onPlane;
        const int next = (onPlane + 1) % 3, last = (onPlane + 2) % 3;
        const Corner z = CornerOf(*this, onPlane), n = CornerOf(*this, next),
                     p = CornerOf(*this, last);
        const Corner c = CutPoint(n, p, plane);
        // (z, n, c) holds corner `next`, (z, c, p) corner `last`.
        if (side[next] > 0) {
            Emit(positive, positiveCount, z, n, c);
            Emit(negative, negativeCount, z, c, p);
        } else {
            Emit(negative, negativeCount, z, n, c);
            Emit(positive, positiveCount, z, c, p);
        }
        return 2;
    }
    // L is the corner alone on its side, N follows it and P precedes it.
    const bool loneIsPositive = positives == 1;
    int lone = 0;
    while (side[lone] != (loneIsPositive ? 1 : -1))
        ++lone;
    const Corner l = CornerOf(*this, lone), n = CornerOf(*this, (lone + 1) % 3),
                 p = CornerOf(*this, (lone + 2) % 3);
    const Corner cn = CutPoint(l, n, plane), cp = CutPoint(l, p, plane);
    if (loneIsPositive) {
        Emit(positive, positiveCount, l, cn, cp);
        Emit(negative, negativeCount, p, cp, cn);
        Emit(negative, negativeCount, p, cn, n);
    } else {
        Emit(negative, negativeCount, l, cn, cp);
        Emit(positive, positiveCount, n, cp, cn);
        Emit(positive, positiveCount, n, p, cp);
    }
    return 3;
}
