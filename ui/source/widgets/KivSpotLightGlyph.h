#pragma once
// The small glyph of an unselected spot light and the coils of a spot light's cones: the cone
// opens along −z from the origin of the current model-view, angles are full cone angles in
// degrees, and a coil is a ring across the cone at a distance along it. GL thread only.

#include "base/math/GmlVector.h"

inline constexpr int kKivMaxSpotlightCoils = 8;
inline constexpr float kKivMaxSpotlightConeAngle = 180.0f;

struct SpotlightCoil {
    float distance = 0.0f;  // along the cone
    gml::Vector4f colour;
    bool filled = false;  // a disc in the triangle cache instead of an outline
};

// Both angles within 0 to 180 and 1 to 8 coils: what the cone drawings accept.
inline bool KivSpotlightGlyphDrawable(float angleX, float angleY, int count) {
    return angleX >= 0.0f && angleX <= kKivMaxSpotlightConeAngle && angleY >= 0.0f &&
           angleY <= kKivMaxSpotlightConeAngle && count >= 1 && count <= kKivMaxSpotlightCoils;
}

// Drawn at once with the current model-view and program: four side lines to the first coil
// and each coil as a circle of 5-degree steps in its colour. Nothing unless drawable.
void EmitCone(float angleX, float angleY, const SpotlightCoil* coils, int count);
