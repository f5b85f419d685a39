/*
 * Projects coloured light samples onto nine harmonic coefficients and evaluates the diffuse light
 * they give for a surface normal. Samples add up until cleared. The normal can be evaluated
 * straight from the coefficients or through a 4 × 4 matrix, which follows the coefficients only
 * when computeDiffuseSphericalHarmonicMatrix is run after the last sample. The matrix can also be
 * set directly, leaving the coefficients untouched.
 */
#include "engine/quor/src/Math/QuorSphericalHarmonics9.h"

namespace Quor {

namespace {

enum Coefficient { L00, L1m1, L10, L11, L2m2, L2m1, L20, L21, L22 };

// The real harmonics' normalisation factors: 1/(2√π), √(3/(4π)), √(15/(4π)), √(5/(16π)),
// √(15/(16π)).
constexpr float kY00 = 0.282095f;
constexpr float kY1 = 0.488603f;
constexpr float kY2Mixed = 1.092548f;
constexpr float kY20 = 0.315392f;
constexpr float kY22 = 0.546274f;

// The irradiance constants of Ramamoorthi and Hanrahan.
constexpr float kC1 = 0.429043f;
constexpr float kC2 = 0.511664f;
constexpr float kC3 = 0.743125f;
constexpr float kC4 = 0.886227f;
constexpr float kC5 = 0.247708f;

}  // namespace

SphericalHarmonics9::SphericalHarmonics9() : mvCoefficients{}, mvDiffuseMatrix{} {}

// The matrix keeps its old values until it is computed or set again.
void SphericalHarmonics9::clearSphericalHarmonics() {
    for (float4& coefficient : mvCoefficients)
        coefficient = float4{};
}

// The direction must have unit length, as the polynomials rely on x² + y² + z² = 1. A sample along
// +z with weight 1 adds 0.282095, 0.488603 and 0.630784 times the colour to L00, L10 and L20, and
// nothing to the rest.
void SphericalHarmonics9::incrementSphericalHarmonics(const float4& color, const float4& direction,
                                                      float weight) {
    const float x = direction.x(), y = direction.y(), z = direction.z();
    const float4 c = color * weight;
    mvCoefficients[L00] += c * kY00;
    mvCoefficients[L1m1] += c * (kY1 * y);
    mvCoefficients[L10] += c * (kY1 * z);
    mvCoefficients[L11] += c * (kY1 * x);
    mvCoefficients[L2m2] += c * (kY2Mixed * x * y);
    mvCoefficients[L2m1] += c * (kY2Mixed * y * z);
    mvCoefficients[L20] += c * (kY20 * (3.0f * z * z - 1.0f));
    mvCoefficients[L21] += c * (kY2Mixed * x * z);
    mvCoefficients[L22] += c * (kY22 * (x * x - y * y));
}

void SphericalHarmonics9::computeDiffuseSphericalHarmonicMatrix() {
    const float4* L = mvCoefficients;
    // A symmetric matrix M for which nᵀMn with n = (x, y, z, 1) equals the direct polynomial.
    // Mixed terms appear in two mirrored entries, which makes up the factor 2 written out there;
    // constant terms share the last entry.
    const float4 rows[kMatrixEntryCount] = {
        L[L22] * kC1,  L[L2m2] * kC1, L[L21] * kC1,  L[L11] * kC2,
        L[L2m2] * kC1, L[L22] * -kC1, L[L2m1] * kC1, L[L1m1] * kC2,
        L[L21] * kC1,  L[L2m1] * kC1, L[L20] * kC3,  L[L10] * kC2,
        L[L11] * kC2,  L[L1m1] * kC2, L[L10] * kC2,  L[L00] * kC4 - L[L20] * kC5,
    };
    for (int i = 0; i < kMatrixEntryCount; ++i)
        mvDiffuseMatrix[i] = rows[i];
}

// For the single +z sample above, a normal along +z gives 0.5 + 0.25 + 0.3125 = 1.0625 times the
// colour, and the opposite normal 0.0625: nine terms only approximate the clamped cosine.
float4 SphericalHarmonics9::getUnoccludedDiffuseWeightedColor(const float4& normal) const {
    const float x = normal.x(), y = normal.y(), z = normal.z();
    const float4* L = mvCoefficients;
    return (L[L11] * x + L[L1m1] * y + L[L10] * z) * (2.0f * kC2) +
           (L[L2m2] * (x * y) + L[L21] * (x * z) + L[L2m1] * (y * z)) * (2.0f * kC1) +
           L[L00] * kC4 + L[L20] * (kC3 * z * z) + L[L22] * (kC1 * (x * x - y * y)) - L[L20] * kC5;
}

float4 SphericalHarmonics9::getUnoccludedDiffuseWeightedColorWithMatrix(
    const float4& normal) const {
    const float n[4] = {normal.x(), normal.y(), normal.z(), 1.0f};
    float4 sum{};
    for (int i = 0; i < 4; ++i) {
        const float4* row = mvDiffuseMatrix + 4 * i;
        sum += (row[0] * n[0] + row[1] * n[1] + row[2] * n[2] + row[3]) * n[i];
    }
    // Replaces whatever the fourth lanes summed to, so their content in the matrix never reaches
    // the result.
    sum.w() = 1.0f;
    return sum;
}

// Each array holds one channel's 16 entries in the row order used above. The w lanes keep their
// values, and a later computeDiffuseSphericalHarmonicMatrix overwrites everything set here.
void SphericalHarmonics9::setSphericalHarmonicsMatrices(const float* red, const float* green,
                                                        const float* blue) {
    for (int i = 0; i < kMatrixEntryCount; ++i) {
        mvDiffuseMatrix[i].x() = red[i];
        mvDiffuseMatrix[i].y() = green[i];
        mvDiffuseMatrix[i].z() = blue[i];
    }
}

}  // namespace Quor
