#pragma once
// Helpers shared by the light tests: lights built in place without the allocator, boxes
// from extents, and the points read back from a light's orientation matrix.

#include <cmath>
#include <cstring>
#include <new>

#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightPlacement.h"

// A light of the kind at the position, aimed at the target, with its matrix built.
inline KivLight MakeLight(KivLightKind kind, const gml::Vector4f& position,
                          const gml::Vector4f& target, float cone = 45.0f) {
    KivLight light;
    light.kind = kind;
    for (int i = 0; i < 3; ++i) {
        light.position[i] = position[i];
        light.target[i] = target[i];
    }
    light.coneAngle = cone;
    KivGenerateCoordinateSystemForLightSource(&light, light.orientation);
    return light;
}

inline KivBoundingBox Box(float x0, float x1, float y0, float y1, float z0, float z1) {
    return KivBoundingBox{x0, x1, (x0 + x1) / 2, y0, y1, (y0 + y1) / 2, z0, z1, (z0 + z1) / 2};
}

inline gml::Vector4f PositionOf(const KivLight& light) {
    return gml::Point(light.position[0], light.position[1], light.position[2]);
}
inline gml::Vector4f TargetOf(const KivLight& light) {
    return gml::Point(light.target[0], light.target[1], light.target[2]);
}

inline float Distance(const gml::Vector4f& a, const gml::Vector4f& b) {
    const gml::Vector4f d = a - b;
    return std::sqrt(gml::Dot3(d, d));
}
