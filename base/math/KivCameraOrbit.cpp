/*
 * Measures how far a camera stands from the point it should orbit, and places the ground plane and
 * unit-box transform for the same scene boxes. The orbit distance of one box comes from the view
 * ray's hits on its faces; the multi-box form filters boxes with that method, unites the rest and
 * applies it again to the union. The panorama form instead measures against a plane through the
 * box centre. The ground plane functions share one box selection, so drawing position and camera
 * test agree when given the same arguments.
 */
#include "base/math/KivCameraOrbit.h"

#include <cmath>

#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivPlanes.h"
#include "base/math/KivSSEMatrix.h"

namespace {

constexpr float kMinDirectionLengthSquared = 1e-6f;
constexpr float kMinPlaneNormalLength = 1e-12f;
constexpr float kGroundPlaneDrop = 0.002f;  // of the box's diagonal
constexpr float kMinUnitBoxExtent = 1e-16f;
constexpr double kMinUnitLength = 1e-12;
constexpr float kMillimetresPerCentimetre = 10.0f;
// A small fixed tilt of the unit box, in degrees.
constexpr KivPosition kUnitBoxTilt{0.0f, 0.0f, 0.0f, 3.6f, -3.6f, -3.6f};

// One face as a plane: a point on it, the outward normal and the axis (0 to 2) that the normal
// follows.
struct BoxFace {
    gml::Vector4f point, normal;
    int axis;
};

// Within the face's rectangle on the two axes other than its own, bounds included.
bool OnFace(const KivSSEBoundingBox& box, const gml::Vector4f& p, int axis) {
    for (int other = 0; other < 3; ++other) {
        // The face's own axis is skipped because rounding can put the hit slightly off the plane,
        // which would reject a valid hit.
        if (other == axis) continue;
        if (!(p[other] >= box.minimum[other] && p[other] <= box.maximum[other])) return false;
    }
    return true;
}

KivBoundingBox WithMidpoints(const KivBoundingBox& b) {
    return {b.xMin, b.xMax, 0.5f * (b.xMin + b.xMax), b.yMin, b.yMax, 0.5f * (b.yMin + b.yMax),
            b.zMin, b.zMax, 0.5f * (b.zMin + b.zMax)};
}

double Diagonal(const KivBoundingBox& b) {
    // Widening before the subtraction keeps the extent exact enough for large coordinates.
    const double dx = static_cast<double>(b.xMax) - b.xMin;
    const double dy = static_cast<double>(b.yMax) - b.yMin;
    const double dz = static_cast<double>(b.zMax) - b.zMin;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

gml::Matrix4f Diagonal4(float x, float y, float z) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    return m;
}

}  // namespace

// With a box from −1 to 1 on each axis, a viewer at (0, 0, 5) and direction (0, 0, −1), the hits
// lie at z = 1 and z = −1. Their mean is the origin, so the distance is 5. When no face is hit,
// the orbit centre is where the ray meets the plane through the box centre square to the
// direction, so the centre must be current.
float KivSSEBoundingBox::CalculateCameraOrbitDistance(const gml::Vector4f& viewPoint,
                                                      const gml::Vector4f& direction,
                                                      int* hitCount) const {
    const gml::Vector4f& lo = minimum;
    const gml::Vector4f& hi = maximum;
    const gml::Vector4f low = gml::Point(lo.x(), lo.y(), lo.z());
    const BoxFace faces[6] = {
        {low, gml::Direction(-1, 0, 0), 0},
        {gml::Point(hi.x(), lo.y(), lo.z()), gml::Direction(1, 0, 0), 0},
        {low, gml::Direction(0, -1, 0), 1},
        {gml::Point(lo.x(), hi.y(), lo.z()), gml::Direction(0, 1, 0), 1},
        {low, gml::Direction(0, 0, -1), 2},
        {gml::Point(lo.x(), lo.y(), hi.z()), gml::Direction(0, 0, 1), 2},
    };
    // A ray through an edge or a corner counts that point once per face.
    gml::Vector4f sum{};
    int hits = 0;
    for (const BoxFace& face : faces) {
        gml::Vector4f hit;
        float t = 0.0f;
        if (!KivTestPlaneRayIntersection(face.point, face.normal, viewPoint, direction, hit, true,
                                         &t) ||
            t < 0.0f || !OnFace(*this, hit, face.axis)) {
            continue;
        }
        sum += hit;
        ++hits;
    }
    gml::Vector4f orbitCentre;
    if (hits > 0) {
        orbitCentre = sum * (1.0f / static_cast<float>(hits));
        // The squared length below sums four lanes, so w is set to exactly 1 to cancel against a
        // view point with w = 1.
        orbitCentre.w() = 1.0f;
    } else if (!KivTestPlaneRayIntersection(center, direction, viewPoint, direction, orbitCentre,
                                            true, nullptr)) {
        // This exit leaves hitCount unwritten, so a caller must initialise it.
        return 0.0f;
    }
    if (hitCount != nullptr) *hitCount = hits;
    return std::sqrt(gml::LengthSquared(viewPoint - orbitCentre));
}

bool CalculateMultiMeshCameraOrbitDistance(float& distance,
                                           const std::vector<KivBoundingBox>& boxes,
                                           const gml::Vector4f& viewPoint,
                                           const gml::Vector4f& direction) {
    distance = 0.0f;
    if (boxes.empty()) return false;
    KivSSEBoundingBox united;
    bool added = false;
    for (const KivBoundingBox& sceneBox : boxes) {
        const KivSSEBoundingBox box(sceneBox);
        // Starting at −1 keeps a call that writes no count from looking like a single hit. Boxes
        // the ray misses are still united; only a count of exactly 1 excludes one.
        int hits = -1;
        box.CalculateCameraOrbitDistance(viewPoint, direction, &hits);
        if (hits == 1) continue;  // the camera is inside this box
        united.AddTransformedBoundingBoxToBoundingBox(gml::Matrix4f::Identity(), box);
        added = true;
    }
    if (!added) return false;
    // The merge moved only the extremes. Without this step the centre would still be zero, and the
    // distance would be wrong whenever the ray misses the united box.
    united.RecalcPointsAndSegments();
    distance = united.CalculateCameraOrbitDistance(viewPoint, direction, nullptr);
    return true;
}

bool CalculateSphericalPanoramaCameraOrbitDistance(float& distance, const KivBoundingBox& box,
                                                   const gml::Vector4f& viewPoint,
                                                   const gml::Vector4f& direction) {
    const gml::Vector4f centre = gml::Point(
        0.5f * (box.xMin + box.xMax), 0.5f * (box.yMin + box.yMax), 0.5f * (box.zMin + box.zMax));
    const gml::Vector4f towardsViewer = gml::NormalizedOrTiny(-direction);
    // A direction too short to normalise comes back as 1e-12 in every lane, a squared length of
    // 4e-24, and is caught here. The distance is left unwritten on failure.
    if (gml::LengthSquared(towardsViewer) < kMinDirectionLengthSquared) return false;
    gml::Vector4f plane;
    KivPlanePointAndNormalToABCD(plane, centre, towardsViewer);
    const float length = std::sqrt(gml::Dot3(plane, plane));
    if (length < kMinPlaneNormalLength) return false;
    // No absolute value is taken, so the distance changes sign when the viewer passes through the
    // plane.
    distance = gml::Dot4(plane, viewPoint) / length;
    return true;
}

const KivBoundingBox* DrawGroundPlaneGetBoundingBoxPtr(const KivBoundingBox& box,
                                                       const KivBoundingBox* sceneBox,
                                                       bool useSceneBox) {
    // One static box serves every call that selects the scene box, so the returned pointer shows
    // new contents after the next such call. In the other case the pointer refers to the caller's
    // own box and lives as long as that does.
    static KivBoundingBox sharedSceneBox{};
    if (!useSceneBox || sceneBox == nullptr) return &box;
    // The scene box's stored centres are replaced by midpoints of its extremes, whereas the
    // caller's own box is used with the centres it carries.
    sharedSceneBox = WithMidpoints(*sceneBox);
    return &sharedSceneBox;
}

void CalculateGroundPlaneOriginAndNormal(gml::Vector4f& origin, gml::Vector4f& normal,
                                         const KivBoundingBox& box, const KivBoundingBox* sceneBox,
                                         KivUpDirection up, bool useSceneBox) {
    const KivBoundingBox& b = *DrawGroundPlaneGetBoundingBoxPtr(box, sceneBox, useSceneBox);
    const int upAxis = up == kKivZUp ? 2 : 1;
    if (upAxis == 2) {
        origin = gml::Point(b.xCenter, b.yCenter, b.zMin);
        normal = gml::Direction(0, 0, 1);
    } else {
        origin = gml::Point(b.xCenter, b.yMin, b.zCenter);
        normal = gml::Direction(0, 1, 0);
    }
    // A scene box of 300 × 400 × 1200 has a diagonal of 1300, so the plane drops by 2.6 below its
    // bottom. The test is on the flag alone, so the drop also applies when the flag is set but no
    // scene box is given.
    if (useSceneBox) {
        origin[upAxis] -= static_cast<float>(static_cast<double>(kGroundPlaneDrop) * Diagonal(b));
    }
}

bool IsCameraBelowTheGroundPlane(const gml::Vector4f& camera, const KivBoundingBox& box,
                                 const KivBoundingBox* sceneBox, KivUpDirection up,
                                 bool useSceneBox) {
    gml::Vector4f origin, normal, plane;
    CalculateGroundPlaneOriginAndNormal(origin, normal, box, sceneBox, up, useSceneBox);
    KivPlanePointAndNormalToABCD(plane, origin, normal);
    // A camera exactly on the plane counts as below it.
    return gml::Dot4(plane, camera) <= 0.0f;
}

void CalculateWorldToNormalizedUnitBBOXMatrix(gml::Matrix4f& out, const KivBoundingBox* box,
                                              const KivUnitProperties* units) {
    gml::Matrix4f normalize = gml::Matrix4f::Identity();
    gml::Matrix4f scale = gml::Matrix4f::Identity();
    if (box != nullptr) {
        const float minimum[3] = {box->xMin, box->yMin, box->zMin};
        const float extent[3] = {box->xMax - box->xMin, box->yMax - box->yMin,
                                 box->zMax - box->zMin};
        for (int axis = 0; axis < 3; ++axis) {
            // The negated test also treats a NaN extent as flat. A flat axis maps everything to
            // 0.5 instead of dividing by zero; a minimum of 2 and an extent of 4 give x/4 − 0.5,
            // taking 2 to 0 and 6 to 1.
            const bool flat = !(extent[axis] > kMinUnitBoxExtent);
            normalize(axis, axis) = flat ? 0.0f : 1.0f / extent[axis];
            normalize(axis, 3) = flat ? 0.5f : -minimum[axis] / extent[axis];
        }
        if (units != nullptr && units->length > kMinUnitLength) {
            // A unit length of 25.4 gives k = 2.54, so an extent of 10 scales to 25.4. Without
            // usable units the scale stays the identity and the box keeps its unit size.
            const float k = static_cast<float>(units->length) / kMillimetresPerCentimetre;
            scale = Diagonal4(k * extent[0], k * extent[1], k * extent[2]);
        }
    }
    gml::Matrix4f tilt;
    KivPositionToSSEMatrix(tilt, kUnitBoxTilt);
    KivSSEMatrixMultiply(&out, &tilt, &scale, &normalize, nullptr);
}
