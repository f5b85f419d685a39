/*
 * Derives default light placements from bounding boxes: point and spot lights for flat boxes,
 * infinite lights along a given direction, and lights between a camera and the scene. Functions
 * that place a KivLight write its position and target first and then regenerate its orientation
 * matrix, which would otherwise still describe the old placement. Boxes supply their centres as
 * well as their limits, and both are used as given.
 */
#include "scene/source/KivLightDefaultPlacement.h"

#include <algorithm>
#include <cmath>

#include "base/math/KivLegacyCameraMatrices.h"
#include "base/math/KivLegacyPosition.h"
#include "scene/source/KivLightPlacement.h"
#include "scene/source/KivLightRecord.h"

namespace {

// A point-light box is flat in an axis whose extent is below this.
constexpr double kFlatExtent = 1e-12;
// Directions with a squared length up to this do not aim an infinite light.
constexpr double kNoDirection = 1e-20;
constexpr double kHalfSqrt2 = 0.7071067811865476;
constexpr double kEighthTurn = 0.7853982;  // π/4 as the placement has always rounded it

struct Axis {
    float min, max, centre;
};

Axis X(const KivBoundingBox& b) {
    return {b.xMin, b.xMax, b.xCenter};
}
Axis Y(const KivBoundingBox& b) {
    return {b.yMin, b.yMax, b.yCenter};
}
Axis Z(const KivBoundingBox& b) {
    return {b.zMin, b.zMax, b.zCenter};
}

bool NearlyFlat(const Axis& a) {
    return std::fabs(static_cast<double>(a.max) - a.min) < kFlatExtent;
}
// Exactly flat; a not-a-number never is.
bool Flat(const Axis& a) {
    return a.min == a.max;
}

void Set(float (&to)[3], double x, double y, double z) {
    to[0] = static_cast<float>(x);
    to[1] = static_cast<float>(y);
    to[2] = static_cast<float>(z);
}

void RegenerateOrientation(KivLight& light) {
    KivGenerateCoordinateSystemForLightSource(&light, light.orientation);
}

// The spot formula's values for a flat box, and for each world axis the formula axis that
// it takes: the formula's height goes along the flat axis.
struct FlatBoxRule {
    float a, b, c, d;
    int formulaAxis[3];
};

// The rule of the first flat axis; false for a box flat in no axis.
bool RuleForFlatBox(const KivBoundingBox& box, FlatBoxRule& rule) {
    // The first flat axis wins, so a box flat in x and y takes this rule. With z from 0 to 10 and
    // its centre at 5, h is 5, which gives b = 4 and c = 2. World x then takes the formula's
    // height.
    if (Flat(X(box))) {
        const float h = box.zCenter - box.zMin;
        rule = {0.0f, 0.8f * h, 0.4f * h, 0.0f, {2, 1, 0}};
    } else if (Flat(Y(box))) {
        const float h = box.xCenter - box.xMin;
        rule = {0.0f, 0.8f * h, 0.4f * h, 0.0f, {0, 2, 1}};
    } else if (Flat(Z(box))) {
        // This rule uses the whole x width, where the two above use half an extent: a width of 8
        // gives a = b = 2, c = -1 and d = 1. The width cannot be 0 here, since a box flat in x was
        // caught first.
        const float w = box.xMax - box.xMin;
        rule = {0.25f * w, 0.25f * w, -0.125f * w, 0.125f * w, {0, 1, 2}};
    } else {
        return false;
    }
    return true;
}

// The formula divides by the length of (a, b): a box flat in x and z leaves it 0.
bool HasRadius(const FlatBoxRule& rule) {
    // Squaring in double matters for tiny boxes: 1e-30 squared would become 0 in float.
    return static_cast<double>(rule.a) * rule.a + static_cast<double>(rule.b) * rule.b != 0.0;
}

void PlaceOverFlatBox(KivLight& light, const KivBoundingBox& box, const FlatBoxRule& rule) {
    float p[3], t[3];
    KivComputeSpotLightPosAndTarget90D(p[0], p[1], p[2], t[0], t[1], t[2], rule.a, rule.b, rule.c,
                                       rule.d);
    const float centre[3] = {box.xCenter, box.yCenter, box.zCenter};
    for (int i = 0; i < 3; ++i) {
        // Position and target go through the same axis mapping. For a box flat in y, {0, 2, 1}
        // puts the formula's height p[2] on world y and p[1] on world z.
        light.position[i] = centre[i] + p[rule.formulaAxis[i]];
        light.target[i] = centre[i] + t[rule.formulaAxis[i]];
    }
    light.hotspotAngle = kKivNimboSpotHotspot;
    light.coneAngle = kKivNimboSpotCone;
}

}  // namespace

bool AttemptToCalculateDefaultPointLightPositionForNimbo(float* out, const KivBoundingBox* box) {
    if (box == nullptr || out == nullptr) return false;
    const KivBoundingBox& b = *box;
    const double xExtent = static_cast<double>(b.xMax) - b.xMin;
    const double zExtent = static_cast<double>(b.zMax) - b.zMin;
    double p[3];
    if (NearlyFlat(X(b))) {
        // The light is lifted off the flat axis by a quarter of another side: a floor at y = 0
        // with x from 0 to 8 puts it at y = 2. A box with no nearly flat axis returns false and
        // leaves out untouched.
        p[0] = b.xMin + 0.25 * zExtent, p[1] = b.yCenter, p[2] = b.zCenter;
    } else if (NearlyFlat(Y(b))) {
        p[0] = b.xCenter, p[1] = b.yMin + 0.25 * xExtent, p[2] = b.zCenter;
    } else if (NearlyFlat(Z(b))) {
        p[0] = 0.5 * b.xCenter, p[1] = 0.5 * b.yCenter, p[2] = b.zMin + 0.25 * xExtent;
    } else {
        return false;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>(p[i]);
    return true;
}

void KivModifySpotLightToCreateDefaultNimboSpotlight(KivLight* light, const KivBoundingBox* box) {
    if (light == nullptr || box == nullptr || light->kind != KivLightKind::Spot) return;
    FlatBoxRule rule;
    if (RuleForFlatBox(*box, rule) && HasRadius(rule)) {
        PlaceOverFlatBox(*light, *box, rule);
    } else {
        // Boxes with volume, and flat ones without a radius, get this fixed placement. The hotspot
        // and cone angles then keep their former values.
        Set(light->position, 1.0, 1.0, 1.0);
        Set(light->target, 0.0, 0.0, 0.0);
    }
    // Needs the final position and target, so it follows both branches.
    RegenerateOrientation(*light);
    light->falloffPowerOn = 1;
    light->falloffPower = kKivSpotFalloffPower;
}

void KivComputeSpotLightPosAndTarget90D(float& px, float& py, float& pz, float& tx, float& ty,
                                        float& tz, float a, float b, float c, float d) {
    const double da = a, db = b, dc = c, dd = d;
    // The sign of b is turned here and turned back by the minus in p[1], so the light lies in the
    // direction of (a, b) seen from the centre.
    const double theta = std::atan2(-db, da);
    const double r = std::sqrt(da * da + db * db);
    // a and b must not both be 0, because r divides; the spot caller checks this with HasRadius.
    // The ratio is at least 1, so s starts at about 0.7071, where the height is about 0. The clamp
    // keeps asin in range: once the length reaches √2 times r, s is 1 and the light stands
    // straight above the centre at height r.
    const double s =
        std::clamp(std::sqrt(da * da + db * db + dc * dc + dd * dd) / r * kHalfSqrt2, 0.0, 1.0);
    const double psi = std::asin(s);
    const double phi = psi - kEighthTurn;
    // For a = 0, b = 4, c = 2, d = 0, r is 4 and s about 0.79, so the height is about 1 and the
    // radius about 3.87.
    const double height = r * std::sin(2.0 * phi);
    const double radius = r * std::cos(2.0 * phi);
    const double p[3] = {radius * std::cos(theta), -radius * std::sin(theta), height};
    px = static_cast<float>(p[0]);
    py = static_cast<float>(p[1]);
    pz = static_cast<float>(p[2]);
    const double sinPsi = std::sin(psi);
    if (sinPsi == 0.0) {
        tx = px, ty = py, tz = pz;
        return;
    }
    const double dx = std::cos(theta) * std::cos(psi);
    const double dy = std::sin(theta) * std::cos(psi);
    const double dz = -sinPsi;
    // The distance along the aim direction that uses up the whole height, so the target lands at
    // height 0. In the example above k is about 1.26 and the target lies at about (0, 3.10, 0),
    // nearer the centre than the light.
    const double k = height / sinPsi;
    tx = static_cast<float>(p[0] - dx * k);
    ty = static_cast<float>(p[1] + dy * k);
    tz = static_cast<float>(p[2] + dz * k);
}

void KivSetTargetAndPositionOfInfiniteLight(KivLight* light, float dx, float dy, float dz,
                                            const float* scale, const KivBoundingBox& box) {
    if (light == nullptr) return;
    const double d[3] = {dx, dy, dz};
    const double squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Returning before any write leaves the light's former placement intact.
    if (squared <= kNoDirection) return;
    const float unit[3] = {1.0f, 1.0f, 1.0f};
    const float* s = scale != nullptr ? scale : unit;
    const double extent[3] = {(static_cast<double>(box.xMax) - box.xMin) * s[0],
                              (static_cast<double>(box.yMax) - box.yMin) * s[1],
                              (static_cast<double>(box.zMax) - box.zMin) * s[2]};
    const double m =
        std::sqrt(extent[0] * extent[0] + extent[1] * extent[1] + extent[2] * extent[2]);
    // Combines normalising the direction with half the scaled diagonal. Direction (0, 0, 2) and a
    // diagonal of 10 give 2.5, and d times that puts the light 5 units from the centre.
    const double reach = 1.0 / std::sqrt(squared) * m * 0.5;
    const double centre[3] = {box.xCenter, box.yCenter, box.zCenter};
    Set(light->target, centre[0], centre[1], centre[2]);
    Set(light->position, centre[0] + d[0] * reach, centre[1] + d[1] * reach,
        centre[2] + d[2] * reach);
    RegenerateOrientation(*light);
}

void KivSetDefaultPositionAndOrientationOfLight(KivLight* light, const KivPosition& camera,
                                                const KivBoundingBox& first,
                                                const KivBoundingBox& second) {
    if (light == nullptr || light->kind == KivLightKind::ImageBased) return;
    // A box flat in any axis leaves the light as it is.
    if (Flat(X(second)) || Flat(Y(second)) || Flat(Z(second))) return;
    const double toScene[3] = {
        static_cast<double>(second.xCenter) - camera.x - first.xCenter,
        static_cast<double>(second.yCenter) - camera.y - first.yCenter,
        static_cast<double>(second.zCenter) - camera.z - first.zCenter,
    };
    const double distance =
        std::sqrt(toScene[0] * toScene[0] + toScene[1] * toScene[1] + toScene[2] * toScene[2]);
    const double dx = static_cast<double>(second.xMax) - second.xMin;
    const double dy = static_cast<double>(second.yMax) - second.yMin;
    const double dz = static_cast<double>(second.zMax) - second.zMin;
    const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);

    KivLegacyMatrix view;
    KivPositionToMatrix(&camera, view);
    float eye[3], unused[3];
    // Only the eye point is wanted; the call writes a target as well, which is dropped.
    KivMatrixToPositionAndTarget(view, eye, unused);

    double f = 0.5;
    if (light->kind == KivLightKind::Infinite) {
        // An infinite light moves to 0.9 of the way when the diagonal is at least as long as the
        // distance.
        f = 0.5 * diagonal >= 0.5 * distance ? 0.9 : 0.5;
    } else {
        // Places the light halfway between the camera and a sphere around the box: distance 10 and
        // diagonal 4 give (10 - 2) / 10 * 0.5 = 0.4. A camera inside that sphere makes f negative
        // and falls back to 0.5; a distance of 0 gives minus infinity and takes the same fallback.
        f = (distance - 0.5 * diagonal) / distance * 0.5;
        if (f < 0.0) f = 0.5;
    }
    Set(light->position, eye[0] + toScene[0] * f, eye[1] + toScene[1] * f, eye[2] + toScene[2] * f);
    // The target is the second box's centre relative to the first one's, the same offset that
    // toScene contains.
    Set(light->target, static_cast<double>(second.xCenter) - first.xCenter,
        static_cast<double>(second.yCenter) - first.yCenter,
        static_cast<double>(second.zCenter) - first.zCenter);
    RegenerateOrientation(*light);
}
