#pragma once
// The small value records of the host's scene records and the render state. Their layouts
// are part of the host contract: every size and offset below is fixed.
// Angles of KivPosition are in degrees. The legacy matrix treats points as row vectors,
// rows 0 to 2 being the images of the axes and row 3 the translation; its sixteen floats
// are exactly those of an OpenGL array and of a gml::Matrix4f.

#include <cstddef>
#include <cstdint>

// A placement: translation, then rotation angles about x, y and z in degrees. The scale
// operations reuse it and read the first three floats as scale factors.
struct KivPosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float rotX = 0.0f;
    float rotY = 0.0f;
    float rotZ = 0.0f;
};
static_assert(sizeof(KivPosition) == 24);
static_assert(offsetof(KivPosition, rotX) == 12 && offsetof(KivPosition, rotZ) == 20);

// Red, green and blue, nominally 0 to 1; no alpha.
struct KivColor {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};
static_assert(sizeof(KivColor) == 12);

inline constexpr double kKivColorTolerance = 1e-15;
bool operator==(const KivColor& a, const KivColor& b);

// An axis-aligned box; all nine floats at kKivUnsetBoxValue mean "not yet computed".
struct KivBoundingBox {
    float xMin, xMax, xCenter;
    float yMin, yMax, yCenter;
    float zMin, zMax, zCenter;
};
static_assert(sizeof(KivBoundingBox) == 36);
static_assert(offsetof(KivBoundingBox, yMin) == 12 && offsetof(KivBoundingBox, zCenter) == 32);

inline constexpr float kKivUnsetBoxValue = 32767.0f;
void KivSetBoxUnset(KivBoundingBox& box);
bool KivIsBoxSet(const KivBoundingBox& box);

// An integer rectangle, edges included: width is right − left, height bottom − top.
struct KivVRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
};
static_assert(sizeof(KivVRect) == 16);

// An integer point or size: vertical (rows) first, then horizontal (columns).
struct KivVPoint {
    int32_t v = 0;
    int32_t h = 0;
};
static_assert(sizeof(KivVPoint) == 8);

// Scalar first: a rotation by θ about the unit axis n is (cos θ/2, n·sin θ/2).
struct KivQuat {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
static_assert(sizeof(KivQuat) == 16);

// The axis, then the angle; the unit of the angle is fixed by each operation.
struct KivAngleAxis {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float angle = 0.0f;
};
static_assert(sizeof(KivAngleAxis) == 16);

// One bone influence on a vertex.
struct KivVertexWeight {
    int32_t bone = 0;
    float weight = 0.0f;
};
static_assert(sizeof(KivVertexWeight) == 8);

enum KivUpDirection : int32_t { kKivYUp = 0, kKivZUp = 1 };
static_assert(sizeof(KivUpDirection) == 4);

// The host's transformation: float[row][column], element [r][c] at float index 4r + c.
using KivLegacyMatrix = float[4][4];
