/*
 * Moves matrices between their storage forms and computes products, point transforms, inverses and
 * orthogonal directions from them. Conversions between float forms may copy raw bytes, while the
 * rest go through one casting loop. Both variadic products hand their open argument list to one
 * template, which gathers the pointers and passes them to the multiplying helper. Nothing is kept
 * between calls.
 */
#include "base/math/KivSSEMatrix.h"

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <span>

namespace {

constexpr int kElements = 16;

// Both pointers must address sixteen contiguous elements. Narrowing rounds to the nearest float,
// so 16777217.0 arrives as 16777216.0f.
template <typename To, typename From>
void CopyElements(To* out, const From* in) {
    for (int i = 0; i < kElements; ++i)
        out[i] = static_cast<To>(in[i]);
}

// M1·M2·…·Mn, accumulated from the right end (Mn−1·Mn first) so that the rounding is the
// same whatever the length. Works through a temporary, so result may alias an operand.
template <typename T>
void MultiplyList(gml::Matrix<4, T, gml::Simd>& result,
                  std::span<const gml::Matrix<4, T, gml::Simd>* const> operands) {
    // back() is undefined on an empty span, so this return must come first.
    if (operands.empty()) return;
    // For three operands this holds M3, then M2·M3, then M1·(M2·M3). With one operand the loop
    // does not run and the result is a plain copy.
    gml::Matrix<4, T, gml::Simd> product = *operands.back();
    for (auto it = operands.rbegin() + 1; it != operands.rend(); ++it)
        product = **it * product;
    result = product;
}

// The caller starts and ends args and has already ruled out a null result.
template <typename T>
void MultiplyVariadicList(gml::Matrix<4, T, gml::Simd>* result, va_list args) {
    using MatrixT = gml::Matrix<4, T, gml::Simd>;
    std::array<const MatrixT*, kKivMaxMatrixListLength> operands;
    std::size_t count = 0;
    // The bound is tested before va_arg, so after 32 operands no further argument is read, not
    // even the terminator.
    while (count < operands.size()) {
        // The compiler cannot check these arguments: a matrix of the other precision would be read
        // as if it were a MatrixT.
        const MatrixT* m = va_arg(args, const MatrixT*);
        if (m == nullptr) break;
        operands[count++] = m;
    }
    MultiplyList(*result, std::span<const MatrixT* const>(operands.data(), count));
}

}  // namespace

void KivConvertGLMatrixToSSEMatrix(gml::Matrix4f& out, const float* gl) {
    CopyElements(out.data(), gl);
}

void KivConvertGLMatrixToSSEMatrix(gml::Matrix4f& out, const double* gl) {
    CopyElements(out.data(), gl);
}

void KivConvertGLMatrixToDoubleSSEMatrix(gml::Matrix4d& out, const double* gl) {
    CopyElements(out.data(), gl);
}

void KivConvertGLMatrixToDoubleSSEMatrix(gml::Matrix4d& out, const float* gl) {
    CopyElements(out.data(), gl);
}

void KivConvertLegacyKivMatrixToSSEMatrix(gml::Matrix4f& out, const float (&legacy)[4][4]) {
    std::memcpy(out.data(), &legacy[0][0], sizeof(float) * kElements);
}

void KivConvertLegacyKivMatrixToDoubleSSEMatrix(gml::Matrix4d& out, const float (&legacy)[4][4]) {
    CopyElements(out.data(), &legacy[0][0]);
}

void KivConvertSSEMatrixToLegacyKivMatrix(float (&legacy)[4][4], const gml::Matrix4f& m) {
    std::memcpy(&legacy[0][0], m.data(), sizeof(float) * kElements);
}

void KivConvertSSEMatrixToGLMatrix(float* gl, const gml::Matrix4f& m) {
    CopyElements(gl, m.data());
}

void KivConvertDoubleSSEMatrixToLegacyKivMatrix(float (&legacy)[4][4], const gml::Matrix4d& m) {
    CopyElements(&legacy[0][0], m.data());
}

void KivConvertDoubleSSEMatrixToGLMatrixd(double* gl, const gml::Matrix4d& m) {
    CopyElements(gl, m.data());
}

void KivConvertSSEMatrixToGLMatrixd(double* gl, const gml::Matrix4f& m) {
    CopyElements(gl, m.data());
}

void KivSSEMatrixMultiply(gml::Matrix4f* result, ...) {
    if (result == nullptr) return;
    va_list args;
    va_start(args, result);
    MultiplyVariadicList(result, args);
    va_end(args);
}

void KivSSEMatrixDoubleStack(gml::Matrix4d* result, ...) {
    // Returning before va_start leaves no argument list open.
    if (result == nullptr) return;
    va_list args;
    va_start(args, result);
    MultiplyVariadicList(result, args);
    va_end(args);
}

void KivTransformPointWithDoubleMatrixSSE(const float (&in)[3], const gml::Matrix4d& m,
                                          float (&out)[3]) {
    for (int row = 0; row < 3; ++row) {
        // The matrix is double, so each product is formed in double and narrowed only on storing.
        // in and out must be different arrays, because out[0] is written before the second row
        // reads in[0].
        const double v = (m(row, 0) * in[0] + m(row, 1) * in[1]) + (m(row, 2) * in[2] + m(row, 3));
        out[row] = static_cast<float>(v);
    }
}

bool KivSSEMatrixInvertDoublePrecision(gml::Matrix4f& out, const gml::Matrix4f& in,
                                       double tolerance) {
    double det = 0.0;
    // The adjugate divided by the determinant is the inverse: diag(2, 2, 2, 1) has determinant 8
    // and adjugate diag(4, 4, 4, 8), giving diag(0.5, 0.5, 0.5, 1).
    gml::Matrix4d inverse = gml::Adjugate(gml::Convert<double>(in), det);
    // A zero or non-finite determinant fails whatever the tolerance: its inverse would be
    // infinite or not a number.
    if (det == 0.0 || !std::isfinite(det) || std::fabs(det) < tolerance) return false;
    const double reciprocal = 1.0 / det;
    for (auto& column : inverse.col)
        column *= reciprocal;
    out = gml::Convert<float>(inverse);
    return true;
}

void KivSSEVectorGetOrthogonals(const gml::Vector4f& n, gml::Vector4f& u, gml::Vector4f& v) {
    const float x = n.x(), y = n.y(), z = n.z();
    // n is copied before u and v are written, so either may be the same object as n.
    const gml::Vector4f direction(x, y, z, n.w());
    if (x == 0.0f && y == 0.0f && z == 0.0f) {
        u = gml::Direction(1.0f, 0.0f, 0.0f);
        v = gml::Direction(0.0f, 1.0f, 0.0f);
        return;
    }
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    // Divide by the largest component, x winning ties with y and z, then y with z.
    gml::Vector4f first;
    // Each choice makes the dot product with n cancel: (0, 3, 4) takes the last branch, giving
    // (−1, −1, 0.75) and −3 + 3 = 0. Dividing by the largest component keeps the quotient within
    // ±2.
    if (ax >= ay && ax >= az) {
        first = gml::Direction((y + z) / x, -1.0f, -1.0f);
    } else if (ay >= az) {
        first = gml::Direction(-1.0f, (x + z) / y, -1.0f);
    } else {
        first = gml::Direction(-1.0f, -1.0f, (x + y) / z);
    }
    u = gml::Normalized(first);
    // The product is as long as n, hence the second normalisation; w is cleared first so that it
    // cannot affect the length.
    gml::Vector4f second = gml::Cross(u, direction);
    second.w() = 0.0f;
    v = gml::Normalized(second);
}
