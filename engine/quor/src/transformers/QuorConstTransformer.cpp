/*
 * Keeps one matrix that edits change in place and that queries return unaltered, whatever time
 * they ask for. The edits that leave the inverse unknown end in matrixChanged, which drops the
 * cached inverse and stamps the object; setIdentity and invert already know the inverse and store
 * it. getInverseMatrixAt fills the cache on demand, so a const query may write to the object.
 */
#include "engine/quor/src/transformers/QuorConstTransformer.h"

#include <cmath>
#include <numbers>

namespace Quor {

constinit const ConstTransformer::type_t ConstTransformer::mType;

ConstTransformer::ConstTransformer() {
    setIdentity();
    updateTimeStamp();
}

ConstTransformer::~ConstTransformer() = default;

gml::Matrix4f ConstTransformer::InverseOf(const gml::Matrix4f& m) {
    return gml::Inverse(m);
}

void ConstTransformer::matrixChanged() {
    mbInverseValid = false;
    updateTimeStamp();
}

// The new factor stands on the right and so acts on a point before the existing matrix. It has to
// be finished before matrixChanged, which marks the cached inverse as belonging to the old value.
void ConstTransformer::composeLocal(const gml::Matrix4f& m) {
    mMatrix = mMatrix * m;
    matrixChanged();
}

void ConstTransformer::setMatrix(const float* m, bool transpose) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            mMatrix.col[i][j] = transpose ? m[4 * j + i] : m[4 * i + j];
    matrixChanged();
}

void ConstTransformer::getMatrix(float* m, bool transpose) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            (transpose ? m[4 * i + j] : m[4 * j + i]) = mMatrix.col[i][j];
}

gml::Matrix4f ConstTransformer::getMatrixAt(float /*time*/) const {
    return mMatrix;
}

gml::Matrix4f ConstTransformer::getInverseMatrixAt(float /*time*/) const {
    if (!mbInverseValid) {
        mInverseMatrix = InverseOf(mMatrix);
        mbInverseValid = true;
    }
    return mInverseMatrix;
}

BBox ConstTransformer::getBoundingBoxAt(const BBox& in, float /*time*/) const {
    return TransformedBox(mMatrix, in);
}

void ConstTransformer::setIdentity() {
    mMatrix = gml::Matrix4f::Identity();
    mInverseMatrix = gml::Matrix4f::Identity();
    mbInverseValid = true;
    updateTimeStamp();
}

void ConstTransformer::invert() {
    // The copy is needed because mMatrix is overwritten before its old value becomes the inverse;
    // a second invert therefore computes from the inverted matrix and does not simply swap the
    // two.
    const gml::Matrix4f old = mMatrix;
    mMatrix = InverseOf(old);
    mInverseMatrix = old;
    mbInverseValid = true;
    updateTimeStamp();
}

void ConstTransformer::scale(float x, float y, float z) {
    // Scaling the columns equals M·diag(x, y, z, 1) without a full product. Column 3 stays, so the
    // local origin keeps its place.
    mMatrix.col[0] *= x;
    mMatrix.col[1] *= y;
    mMatrix.col[2] *= z;
    matrixChanged();
}

void ConstTransformer::translate(float x, float y, float z) {
    const gml::Vector4f* c = mMatrix.col;
    // Offsets are measured along the current columns: after scale(2, 1, 1) on the identity,
    // translate(3, 0, 0) moves the origin by 6.
    mMatrix.col[3] = c[0] * x + c[1] * y + c[2] * z + c[3];
    matrixChanged();
}

void ConstTransformer::rotate(float angle, float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    const float ax = x / length, ay = y / length, az = z / length;
    const float theta = angle * std::numbers::pi_v<float> / 180.0f;
    // Worked case: 90 degrees about (0, 0, 5) gives az = 1, s = 1, c = 0, t = 1, so column 0 is
    // (0, 1, 0) and local x turns to y.
    const float s = std::sin(theta), c = std::cos(theta), t = 1.0f - c;
    // Each column is the image of one local axis.
    composeLocal(gml::Matrix4f::FromColumns(
        gml::Vector4f(ax * ax * t + c, ax * ay * t + az * s, ax * az * t - ay * s, 0.0f),
        gml::Vector4f(ax * ay * t - az * s, ay * ay * t + c, ay * az * t + ax * s, 0.0f),
        gml::Vector4f(ax * az * t + ay * s, ay * az * t - ax * s, az * az * t + c, 0.0f),
        gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f)));
}

void ConstTransformer::quaternionRotate(float x, float y, float z, float w) {
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    x /= length;
    y /= length;
    z /= length;
    w /= length;
    // The factor 2 is folded in here. For (0, 0, 1, 1), normalising gives z = w ≈ 0.707, so zz =
    // zw = 1 and column 0 is (0, 1, 0), a quarter turn about z.
    const float xx = 2 * x * x, yy = 2 * y * y, zz = 2 * z * z;
    const float xy = 2 * x * y, xz = 2 * x * z, yz = 2 * y * z;
    const float xw = 2 * x * w, yw = 2 * y * w, zw = 2 * z * w;
    composeLocal(gml::Matrix4f::FromColumns(gml::Vector4f(1 - yy - zz, xy + zw, xz - yw, 0.0f),
                                            gml::Vector4f(xy - zw, 1 - xx - zz, yz + xw, 0.0f),
                                            gml::Vector4f(xz + yw, yz - xw, 1 - xx - yy, 0.0f),
                                            gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f)));
}

void ConstTransformer::assignMatrix(const gml::Matrix4f& m) {
    mMatrix = m;
    mbInverseValid = false;
}

}  // namespace Quor
