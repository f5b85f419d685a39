/*
 * Finds where a light's sphere or cone, or a pair of lines, meets a plane. The light's position is
 * read back from its orientation matrix, not from the stored position. The sphere case builds its
 * circle about the origin in z = 0, tilts it onto the plane and moves it to the foot of the
 * perpendicular; the cone case casts one ray per degree and derives the centre and axes from the
 * hits. The line case tilts the other way, parallel to z = 0, to solve in two dimensions. A false
 * result can leave some outputs already written.
 */
#include "scene/source/KivLightOutlines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/math/GmlMatrix.h"
#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivPlanes.h"
#include "base/math/KivSSEMatrix.h"
#include "scene/source/KivLightPlacement.h"

namespace {

// Lengths, distances and parameters below this count as zero.
constexpr float kTiny = 0.001f;
// π/180 as the outlines have always rounded it when turning radians into degrees.
constexpr double kRadiansPerDegree = 0.017453292;
constexpr double kPi = std::numbers::pi;
// With one point per degree an index is an angle, so these offsets are 180 and 90.
constexpr int kHalfTurn = kKivOutlinePointCount / 2;
constexpr int kQuarterTurn = kKivOutlinePointCount / 4;

// Drops w, so that a plane's d or a point's 1 stays out of lengths, dot products and sums.
gml::Vector4f DirectionOf(const gml::Vector4f& v) {
    return gml::Direction(v.x(), v.y(), v.z());
}

float Length3(const gml::Vector4f& v) {
    return std::sqrt(gml::Dot3(v, v));
}

float Distance4(const gml::Vector4f& a, const gml::Vector4f& b) {
    return std::sqrt(gml::LengthSquared(a - b));
}

// The rotation about an axis in the z = 0 plane that turns +Z onto the unit normal n (or,
// with a negative sign, n onto +Z); the identity when n already lies along Z.
gml::Matrix4f TiltBetweenZAndNormal(const gml::Vector4f& n, float sign) {
    // This is Z × n, whose length is the sine of the tilt, so it also vanishes for n = (0, 0, −1);
    // the identity serves there too, as that plane is already parallel to z = 0. For n = (1, 0, 0)
    // the axis is (0, 1, 0) and the angle 90 degrees.
    const gml::Vector4f axis = gml::Direction(-n.y(), n.x(), 0.0f);
    gml::Matrix4f tilt = gml::Matrix4f::Identity();
    if (Length3(axis) > kTiny) {
        // Rounding can leave a unit normal's z just beyond 1, where acos would give NaN.
        const double angle = std::acos(std::clamp(static_cast<double>(n.z()), -1.0, 1.0));
        KivMakeSSEMatrixRotationAroundAxis(
            tilt, static_cast<float>(sign * angle / kRadiansPerDegree), axis);
    }
    return tilt;
}

// The foot of the perpendicular from p on the plane: p − (signed distance)·n̂.
gml::Vector4f FootOnPlane(const gml::Vector4f& p, const gml::Vector4f& plane, float normalLength) {
    // The normal's length is divided out twice, once for the distance and once to make the normal
    // a unit vector, so it must not be 0; callers test it first. For plane (0, 0, 2, −4) and p =
    // (1, 1, 5) the dot is 6, the distance 3 and the foot (1, 1, 2).
    const float distance = gml::Dot4(plane, gml::Point(p.x(), p.y(), p.z())) / normalLength;
    gml::Vector4f foot = p - DirectionOf(plane) * (distance / normalLength);
    foot.w() = 1.0f;
    return foot;
}

// Index of the point nearest to target by the four-lane distance, starting from `start`;
// a strictly nearer point replaces the candidate.
template <class Accept>
int Nearest(const gml::Vector4f* points, int start, const gml::Vector4f& target, Accept accept) {
    // The start index is not passed to accept, so the caller has to give one that qualifies. On a
    // tie the start, or the earlier index, is kept.
    int best = start;
    float bestDistance = Distance4(points[start], target);
    for (int i = 0; i < kKivOutlinePointCount; ++i) {
        if (!accept(i)) continue;
        const float d = Distance4(points[i], target);
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

struct FarAndNear {
    int far;
    int near;
};

// Points 0 and 1 seed the far and the near point (point 0 the far one on a tie); then a
// strictly farther point replaces the far one, and otherwise a strictly nearer one the near.
FarAndNear FarthestAndNearest(const gml::Vector4f* points, const gml::Vector4f& from) {
    float d0 = Distance4(points[0], from), d1 = Distance4(points[1], from);
    FarAndNear r = d1 > d0 ? FarAndNear{1, 0} : FarAndNear{0, 1};
    float far = std::max(d0, d1), near = d1 > d0 ? d0 : d1;
    for (int i = 2; i < kKivOutlinePointCount; ++i) {
        const float d = Distance4(points[i], from);
        // The far distance is never below the near one, so a point that moves the far end cannot
        // also be a new near end.
        if (d > far) {
            r.far = i, far = d;
        } else if (d < near) {
            r.near = i, near = d;
        }
    }
    return r;
}

// The axes of an ellipse: the far and near points make the major axis; the minor axis runs
// through the point most nearly perpendicular to it, seen from the centre.
void EllipseAxes(const gml::Vector4f* points, const gml::Vector4f& light, gml::Vector4f& centre,
                 gml::Vector4f* majorAxis, gml::Vector4f* minorAxis) {
    // The light is the cone's tip, and the longest and shortest lines from the tip to an ellipse
    // end on its major axis.
    const FarAndNear ends = FarthestAndNearest(points, light);
    majorAxis[0] = points[ends.far];
    majorAxis[1] = points[ends.near];
    centre = (points[ends.far] + points[ends.near]) * 0.5f;
    const gml::Vector4f u = gml::Normalized(DirectionOf(points[ends.far] - centre));
    int minor = 0;
    // The value compared is the cosine of the angle to the major axis, 1 along it and 0 square to
    // it, so the ends of the major axis do not displace the seed.
    float smallest = 1.0f;
    for (int i = 0; i < kKivOutlinePointCount; ++i) {
        const float along =
            std::fabs(gml::Dot3(gml::Normalized(DirectionOf(points[i] - centre)), u));
        if (along < smallest) minor = i, smallest = along;
    }
    minorAxis[0] = points[minor];
    // The opposite end is the mirror image through the centre, not a sampled point: centre (3, 0,
    // 0) and point (3, 2, 0) give (3, −2, 0). With w = 1 in both, w stays 2 − 1 = 1.
    minorAxis[1] = centre * 2.0f - points[minor];
}

// The axes of a circle, a quarter turn apart, starting at the point nearest to nearPoint.
void CircleAxes(const gml::Vector4f* points, const float* nearPoint, bool swapAxes,
                gml::Vector4f* majorAxis, gml::Vector4f* minorAxis) {
    int k = 0;
    if (nearPoint != nullptr) {
        const gml::Vector4f target = gml::Direction(nearPoint[0], nearPoint[1], nearPoint[2]);
        float best = Length3(DirectionOf(points[0]) - target);
        for (int i = 1; i < kKivOutlinePointCount; ++i) {
            const float d = Length3(DirectionOf(points[i]) - target);
            if (d < best) k = i, best = d;
        }
    }
    // Without swapAxes the pair through the nearest point becomes the minor axis, with it the
    // major one.
    gml::Vector4f* first = swapAxes ? majorAxis : minorAxis;
    gml::Vector4f* second = swapAxes ? minorAxis : majorAxis;
    first[0] = points[k];
    // The indices wrap past 359: from k = 300 the first pair is points 300 and 120, the second 30
    // and 210.
    first[1] = points[(k + kHalfTurn) % kKivOutlinePointCount];
    second[0] = points[(k + kQuarterTurn) % kKivOutlinePointCount];
    second[1] = points[(k + kQuarterTurn + kHalfTurn) % kKivOutlinePointCount];
}

}  // namespace

// positiveSide is written even for a degenerate plane, and centre even when the light lies on the
// plane or the sphere falls short; circle and axisPoints are written only on success and need room
// for 360 and 4 points.
bool CalculatePlaneSphereIntersection(bool& positiveSide, gml::Vector4f& centre,
                                      gml::Vector4f* axisPoints, gml::Vector4f* circle,
                                      const KivLight* light, float radius,
                                      const gml::Vector4f& plane) {
    gml::Vector4f p, target;
    KivComputeLightPositionAndTargetFromOrientationMatrix(p, target, light);
    p.w() = 1.0f;
    const float value = gml::Dot4(plane, p);
    positiveSide = value > 0.0f;
    const float normalLength = Length3(DirectionOf(plane));
    if (normalLength < kTiny) return false;
    const float distance = value / normalLength;
    centre = FootOnPlane(p, plane, normalLength);
    if (std::fabs(distance) < kTiny) return false;
    float rho;
    if (radius >= 0.0f) {
        if (std::fabs(distance) > radius) return false;
        // Pythagoras: radius 5 at distance 3 gives a circle of radius 4. A sphere that just
        // touches the plane passes the test above and yields 360 equal points.
        rho = std::sqrt(radius * radius - distance * distance);
    } else {
        rho = std::fabs(distance);
    }
    for (int i = 0; i < kKivOutlinePointCount; ++i) {
        const double a = i * kPi / 180.0;
        circle[i] = gml::Point(static_cast<float>(rho * std::cos(a)),
                               static_cast<float>(rho * std::sin(a)), 0.0f);
    }
    axisPoints[0] = gml::Point(rho, 0.0f, 0.0f);
    axisPoints[1] = gml::Point(0.0f, rho, 0.0f);
    axisPoints[2] = gml::Point(-rho, 0.0f, 0.0f);
    axisPoints[3] = gml::Point(0.0f, -rho, 0.0f);
    // The tilt turns about the origin, so it has to come before the shift to the centre.
    const gml::Matrix4f tilt = TiltBetweenZAndNormal(gml::Normalized(DirectionOf(plane)), 1.0f);
    const auto place = [&](gml::Vector4f& q) {
        q = tilt * q + DirectionOf(centre);
        q.w() = 1.0f;
    };
    std::for_each(circle, circle + kKivOutlinePointCount, place);
    std::for_each(axisPoints, axisPoints + kKivOutlineAxisPointCount, place);
    return true;
}

bool CalculatePlaneConeIntersection(bool& closed, gml::Vector4f& centre, gml::Vector4f* majorAxis,
                                    gml::Vector4f* minorAxis, bool* hits, gml::Vector4f* points,
                                    bool swapAxes, const float* nearPoint, const KivLight* light,
                                    const gml::Vector4f& plane) {
    // The centre and axes are worked out from the hits and points, so both arrays are needed even
    // when the caller wants neither.
    bool localHits[kKivOutlinePointCount];
    gml::Vector4f localPoints[kKivOutlinePointCount];
    if (hits == nullptr) hits = localHits;
    if (points == nullptr) points = localPoints;

    gml::Vector4f p, t;
    KivComputeLightPositionAndTargetFromOrientationMatrix(p, t, light);
    const gml::Vector4f n = gml::Normalized(DirectionOf(plane));
    const gml::Vector4f d = gml::Normalized(DirectionOf(p - t));
    // d points from the target back to the light, so c is the cosine between the plane's normal
    // and the reversed view direction: 1 for a light straight above z = 0 looking down, with
    // normal +Z.
    const float c = gml::Dot3(n, d);
    const double halfCone = static_cast<double>(light->coneAngle) / 2.0;
    const float sigma = static_cast<float>(std::sin(halfCone * kPi / 180.0));
    // This is the cone's radius one unit in front of the light; a cone of 90 degrees gives 1.
    const float tau = static_cast<float>(std::tan(halfCone * kRadiansPerDegree));

    gml::Matrix4f frame;
    KivConvertLegacyKivMatrixToSSEMatrix(frame, light->orientation);
    gml::Vector4f planePoint, planeNormal;
    KivPlaneABCDToPointAndNormal(planePoint, planeNormal, plane);
    const gml::Vector4f origin = frame * gml::Point(0.0f, 0.0f, 0.0f);
    int lastHit = -1;
    for (int i = 0; i < kKivOutlinePointCount; ++i) {
        const double a = i * kPi / 180.0;
        // Sine goes to x and cosine to y, so ray 0 leaves on the light's local +Y side and ray 90
        // on its +X side, whereas the sphere's circle starts at +X before its tilt.
        const gml::Vector4f end = frame * gml::Point(static_cast<float>(std::sin(a) * tau),
                                                     static_cast<float>(std::cos(a) * tau), -1.0f);
        gml::Vector4f hit;
        float distance = 0.0f;
        hits[i] = KivTestPlaneRayIntersection(planePoint, planeNormal, origin, end - origin, hit,
                                              false, &distance);
        // A miss leaves the origin as a placeholder, so a caller using points must consult hits as
        // well.
        points[i] = hits[i] ? hit : gml::Point(0.0f, 0.0f, 0.0f);
        if (hits[i]) lastHit = i;
    }
    if (lastHit < 0) return false;

    const gml::Vector4f lightPosition = frame.col[3];
    // The outline is open when the half-angle exceeds the angle between the cone's axis and the
    // plane. A cone of 90 degrees has sigma 0.707: an axis 60 degrees off the normal gives c = 0.5
    // and an open outline, 30 degrees gives 0.866 and a closed one.
    if (std::fabs(sigma) > std::fabs(c)) {
        closed = false;
        // Only real hits compete, since a placeholder at the origin might lie nearer to the light;
        // lastHit is a seed known to qualify.
        centre = points[Nearest(points, lastHit, lightPosition, [&](int i) { return hits[i]; })];
        for (int i = 0; i < 2; ++i)
            majorAxis[i] = minorAxis[i] = gml::Point(0.0f, 0.0f, 0.0f);
        return true;
    }
    closed = true;
    centre = gml::Vector4f{};
    // A c within 0.001 of 1, about 2.5 degrees of tilt, counts as a circle. On a circle no point
    // is clearly farthest or nearest, so the axes come from fixed index steps instead; nearPoint
    // and swapAxes matter only there.
    if (std::fabs(1.0f - c) >= kTiny) {
        EllipseAxes(points, lightPosition, centre, majorAxis, minorAxis);
        return true;
    }
    const float normalLength = Length3(DirectionOf(plane));
    if (normalLength < kTiny) {
        centre = gml::Point(lightPosition.x(), lightPosition.y(), lightPosition.z());
        for (int i = 0; i < 2; ++i)
            majorAxis[i] = minorAxis[i] = centre;
        return true;
    }
    centre = FootOnPlane(lightPosition, plane, normalLength);
    CircleAxes(points, nearPoint, swapAxes, majorAxis, minorAxis);
    return true;
}

bool CalculateLineLineIntersection(const gml::Vector4f& a0, const gml::Vector4f& a1,
                                   const gml::Vector4f& b0, const gml::Vector4f& b1,
                                   gml::Vector4f& point, float& s, float& t) {
    gml::Vector4f plane;
    // The second try covers b0 lying on the line through a0 and a1, where the first three points
    // span no plane. When b1 lies on that line too, the call fails.
    if (!KivPlaneThreePointsToABCD(plane, a0, a1, b0) &&
        !KivPlaneThreePointsToABCD(plane, a0, a1, b1)) {
        return false;
    }
    if (std::fabs(gml::Dot4(plane, b0)) > kTiny || std::fabs(gml::Dot4(plane, b1)) > kTiny)
        return false;
    // Turned so that the common plane lies parallel to z = 0, the lines meet where their
    // x and y do.
    const gml::Matrix4f flatten = TiltBetweenZAndNormal(gml::Normalized(DirectionOf(plane)), -1.0f);
    const gml::Vector4f e = flatten * (a1 - a0);
    const gml::Vector4f f = flatten * (b1 - b0);
    const gml::Vector4f g = flatten * (a0 - b0);
    // The cross product of e and f in x and y. It scales with both lengths as well as the sine
    // between them, so very short spans also fall under the limit.
    const float denominator = e.x() * f.y() - e.y() * f.x();
    if (std::fabs(denominator) < kTiny) return false;
    // Solves a0 + s·e = b0 + t·f. For a from (0, 0, 0) to (2, 0, 0) and b from (1, −1, 0) to (1,
    // 3, 0), e = (2, 0), f = (0, 4), g = (−1, 1) and the denominator is 8, so s = 0.5, t = 0.25
    // and the point is (1, 0, 0).
    s = (f.x() * g.y() - f.y() * g.x()) / denominator;
    t = (e.x() * g.y() - e.y() * g.x()) / denominator;
    if (std::fabs(s) < kTiny && std::fabs(t) < kTiny) return false;
    // Taken along the original line, so nothing has to be tilted back. Neither parameter is held
    // to 0..1: the lines count as endless.
    point = a0 + (a1 - a0) * s;
    return true;
}
