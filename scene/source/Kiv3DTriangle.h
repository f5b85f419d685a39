#pragma once
// One triangle with its corner normals and texture coordinates, as a value, and its split
// by a plane: the piece of mesh cutting that works on a single triangle.
//
// A plane is four floats (a, b, c, d). A point p lies on its positive side when
// a·p.x + b·p.y + c·p.z + d > 1e-15, on its negative side when that is below −1e-15, and on
// the plane otherwise; the sums are formed in double. Corners are in winding order, and
// every piece of a split keeps the winding of the triangle it came from.

#include <type_traits>

struct Kiv3DPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
static_assert(sizeof(Kiv3DPoint) == 12);

inline Kiv3DPoint operator-(const Kiv3DPoint& a, const Kiv3DPoint& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Kiv3DPoint operator+(const Kiv3DPoint& a, const Kiv3DPoint& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

struct Kiv3DTriangle {
    // Splits this triangle by the plane into at most two triangles on each side, written
    // to negative and positive (room for two each) and counted in negativeCount and
    // positiveCount, which are set by the call. Returns the number of pieces, 1 to 3.
    //
    // A triangle with no corner on the positive side goes whole to the negative side; one
    // with no corner on the negative side, also one lying in the plane, to the positive
    // side. An edge running from one side to the other is cut where it meets the plane,
    // its normal and texture coordinate interpolated linearly there (the normal is not
    // renormalised).
    int SplitTriangle(const float* plane, Kiv3DTriangle* negative, int& negativeCount,
                      Kiv3DTriangle* positive, int& positiveCount) const;

    Kiv3DPoint position[3];
    Kiv3DPoint normal[3];
    float uv[3][2] = {};
};
static_assert(sizeof(Kiv3DTriangle) == 24 * sizeof(float));
static_assert(std::is_trivially_copyable_v<Kiv3DTriangle>);
