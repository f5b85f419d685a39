#pragma once
// An environment's radiance projected onto the nine real spherical harmonics of orders 0
// to 2, one vector lane per colour channel (lanes 0-2 red, green, blue; lane 3 whatever the
// colours carry there), with the 4×4 irradiance matrix of Ramamoorthi and Hanrahan from
// which the unoccluded diffuse light for any normal is read. The sphere-map background
// clears it, adds one sample per image pixel (colour, unit direction, solid angle) and then
// computes the matrix once; shading only reads.
//
// Coefficients are kept in the order (0,0), (1,−1), (1,0), (1,1), (2,−2), (2,−1), (2,0),
// (2,1), (2,2); the matrix row-major (entry (i, j) at 4i + j). Counted, held by Ref, and
// placed through the application's allocator. Writes take no lock: fill before sharing.

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorRefCountedObject.h"

namespace Quor {

class SphericalHarmonics9 : public RefCountedObject, public GlobalAlignedObject<> {
  public:
    static constexpr int kCoefficientCount = 9;
    static constexpr int kMatrixEntryCount = 16;

    SphericalHarmonics9();
    ~SphericalHarmonics9() override = default;

    // Zeroes the coefficients; the matrix keeps the last computed or set light.
    virtual void clearSphericalHarmonics();
    // Adds weight · color times each basis function at direction (used as given, unit
    // length expected).
    virtual void incrementSphericalHarmonics(const float4& color, const float4& direction,
                                             float weight);
    virtual void computeDiffuseSphericalHarmonicMatrix();
    // The irradiance straight from the coefficients; all four lanes come from the sum.
    virtual float4 getUnoccludedDiffuseWeightedColor(const float4& normal) const;

    // nᵀ·M·n with n = (x, y, z, 1); lane 3 of the result is 1.
    float4 getUnoccludedDiffuseWeightedColorWithMatrix(const float4& normal) const;
    // One row-major 4×4 matrix of 16 floats per channel, into lanes 0-2 of the matrix.
    void setSphericalHarmonicsMatrices(const float* red, const float* green, const float* blue);

    const float4& getCoefficient(int i) const { return mvCoefficients[i]; }
    const float4& getMatrixEntry(int row, int column) const {
        return mvDiffuseMatrix[4 * row + column];
    }

  private:
    float4 mvCoefficients[kCoefficientCount];
    float4 mvDiffuseMatrix[kMatrixEntryCount];
};

}  // namespace Quor
