#pragma once
// The engine's 4×4 matrix: four column vectors, sixteen elements in column-major order,
// the same memory as an OpenGL array and as a legacy float[4][4] (whose row i is column i
// here). Element (row r, column c) is element 4·c + r; column 3 holds the translation.
// A matrix acts on column vectors and a product A·B applies B first.

#include <cstddef>

#include "base/math/GmlVector.h"

namespace gml {

template <int N, typename T, STRATEGY S = Simd>
struct alignas(16) Matrix {
    static_assert(N == 4 && S == Simd, "only 4×4 SIMD matrices exist");
    Vector<4, T, S> col[4]{};

    static constexpr Matrix Identity() {
        Matrix m;
        for (int i = 0; i < 4; ++i)
            m.col[i].e[i] = T(1);
        return m;
    }
    static constexpr Matrix FromColumns(const Vector<4, T, S>& c0, const Vector<4, T, S>& c1,
                                        const Vector<4, T, S>& c2, const Vector<4, T, S>& c3) {
        Matrix m;
        m.col[0] = c0;
        m.col[1] = c1;
        m.col[2] = c2;
        m.col[3] = c3;
        return m;
    }

    constexpr Vector<4, T, S>& operator[](std::size_t column) { return col[column]; }
    constexpr const Vector<4, T, S>& operator[](std::size_t column) const { return col[column]; }
    constexpr T& operator()(int row, int column) { return col[column].e[row]; }
    constexpr const T& operator()(int row, int column) const { return col[column].e[row]; }
    T* data() { return col[0].data(); }
    const T* data() const { return col[0].data(); }

    friend constexpr bool operator==(const Matrix&, const Matrix&) = default;
};

using Matrix4f = Matrix<4, float, Simd>;
using Matrix4d = Matrix<4, double, Simd>;

static_assert(sizeof(Matrix4f) == 64 && alignof(Matrix4f) == 16);
static_assert(sizeof(Matrix4d) == 128);

// M·v = column0·v.x + column1·v.y + column2·v.z + column3·v.w.
template <typename T, STRATEGY S>
constexpr Vector<4, T, S> operator*(const Matrix<4, T, S>& m, const Vector<4, T, S>& v) {
    return (m.col[0] * v.e[0] + m.col[1] * v.e[1]) + (m.col[2] * v.e[2] + m.col[3] * v.e[3]);
}

// Column j of A·B is A·(column j of B).
template <typename T, STRATEGY S>
constexpr Matrix<4, T, S> operator*(const Matrix<4, T, S>& a, const Matrix<4, T, S>& b) {
    Matrix<4, T, S> r;
    for (int j = 0; j < 4; ++j)
        r.col[j] = a * b.col[j];
    return r;
}

template <typename T, STRATEGY S>
constexpr Matrix<4, T, S> Transpose(const Matrix<4, T, S>& m) {
    Matrix<4, T, S> r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r(row, c) = m(c, row);
    return r;
}

template <typename To, typename From>
constexpr Matrix<4, To, Simd> Convert(const Matrix<4, From, Simd>& m) {
    Matrix<4, To, Simd> r;
    for (int c = 0; c < 4; ++c)
        r.col[c] = Convert<To>(m.col[c]);
    return r;
}

// The transposed cofactor matrix (the adjugate) and the determinant by the first row.
template <typename T, STRATEGY S>
constexpr Matrix<4, T, S> Adjugate(const Matrix<4, T, S>& m, T& determinant) {
    const T* a = m.data();
    T inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Row 0 of m is elements 0, 4, 8, 12; their cofactors are inv[0], inv[1], inv[2], inv[3].
    determinant = a[0] * inv[0] + a[4] * inv[1] + a[8] * inv[2] + a[12] * inv[3];
    Matrix<4, T, S> r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = inv[i];
    return r;
}

// The inline inverse: adjugate times the approximate reciprocal of the determinant.
// It reports no failure; callers that check test the reciprocal, which is not finite
// (or huge) for a singular matrix, so such tests must include finiteness.
inline Matrix4f Inverse(const Matrix4f& m, float* reciprocalDeterminant = nullptr) {
    float det = 0.0f;
    Matrix4f adj = Adjugate(m, det);
    const float r = det == 0.0f ? std::nanf("") : ApproxReciprocal(det);
    if (reciprocalDeterminant != nullptr) *reciprocalDeterminant = r;
    for (auto& c : adj.col)
        c *= r;
    return adj;
}

inline Matrix4d Inverse(const Matrix4d& m, double* reciprocalDeterminant = nullptr) {
    double det = 0.0;
    Matrix4d adj = Adjugate(m, det);
    const double r = det == 0.0 ? std::nan("") : 1.0 / det;
    if (reciprocalDeterminant != nullptr) *reciprocalDeterminant = r;
    for (auto& c : adj.col)
        c *= r;
    return adj;
}

}  // namespace gml
