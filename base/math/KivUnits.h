#pragma once
// Units of measure for lengths shown on the canvas: print sizes, the print volume and
// on-canvas measurements. Every conversion goes through one table of millimetres per unit,
// formed anew for each call from the relative-unit data that the call supplies (only the
// pixel depends on it, through the document resolution). All arithmetic is in double.
//
// KivUnitProperties is a host record (it sits in the render state); its layout is fixed.
// KivUnitManagementTransformations holds the current display unit and the scale matrices
// derived from it; it belongs to one text renderer and is used on the render thread.

#include <cstddef>
#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"

enum KivUnits : int32_t {
    kKivUnitPixels = 0,
    kKivUnitInches = 1,
    kKivUnitCentimetres = 2,
    kKivUnitMillimetres = 3,
    kKivUnitPoints = 4,
    kKivUnitPicas = 5,
    kKivUnitPattern = 6,  // one millimetre
};
static_assert(sizeof(KivUnits) == 4);

// The host's relative-unit record; only its first field is read.
struct KivRelativeUnitData {
    double pixelsPerMillimetre = 0.0;  // the document resolution
};

struct KivUnitProperties {
    int32_t hostValue0;  // the host's; 0 in a fresh render state
    uint8_t hostReserved4[4];
    double length;        // the size of one world unit in millimetres
    KivUnits unit;        // the display unit
    int32_t hostValue20;  // the host's; 1 in a fresh render state
    int32_t hostValue24;  // the host's; 0 in a fresh render state
    uint8_t hostReserved28[4];
};
static_assert(sizeof(KivUnitProperties) == 32);
static_assert(offsetof(KivUnitProperties, hostValue0) == 0);
static_assert(offsetof(KivUnitProperties, length) == 8);
static_assert(offsetof(KivUnitProperties, unit) == 16);
static_assert(offsetof(KivUnitProperties, hostValue20) == 20);
static_assert(offsetof(KivUnitProperties, hostValue24) == 24);

// Below this resolution (or without relative data) a pixel counts as one millimetre.
inline constexpr double kKivMinPixelsPerMillimetre = 0.0001;

// Millimetres per unit. A code outside the table counts as a millimetre.
double KivMillimetresPerUnit(KivUnits unit, const KivRelativeUnitData* relative);

// mm(b) / mm(a): the factor that turns a length in unit b into unit a.
double GetScalingCoefficientForAbsoluteLengthUnitConversion(KivUnits a, KivUnits b,
                                                            const KivRelativeUnitData* relative);
// value, given in unit b, expressed in unit a.
float KivAbsoluteUnitConversion(KivUnits a, float value, KivUnits b,
                                const KivRelativeUnitData* relative);
double KivAbsoluteUnitConversionDouble(KivUnits a, double value, KivUnits b,
                                       const KivRelativeUnitData* relative);
// All four lanes, w included, scaled by mm(b) / mm(a).
gml::Vector4f KivAbsoluteUnitConversionFloat4(KivUnits a, const gml::Vector4f& vector, KivUnits b,
                                              const KivRelativeUnitData* relative);

class KivUnitManagementTransformations {
  public:
    // With scalingFollowsUnits the scaling display matrices are the unit display matrices
    // scaled per axis; without, they are fixed factors of 100 and 1/100.
    explicit KivUnitManagementTransformations(bool scalingFollowsUnits = true);
    ~KivUnitManagementTransformations() = default;

    // Stores the properties; the unit display matrix A scales by f, the world unit's length
    // expressed in the display unit, and B by 1/f. C and D become the identity.
    void SetUnitDisplayPropertiesAndUpdateUnitDisplayMatrices(const KivUnitProperties& properties,
                                                              const KivRelativeUnitData* relative);
    // C = diag(s)·A and D = B·diag(1/s), a component of magnitude 1e-8 or less giving 0 in
    // the inverse; or the fixed factors (see the constructor).
    void UpdateScalingDisplayMatrices(const gml::Vector4f& scale);

    const KivUnitProperties& Properties() const { return properties_; }
    const gml::Matrix4f& UnitDisplayMatrix() const { return unitDisplay_; }
    const gml::Matrix4f& InverseUnitDisplayMatrix() const { return inverseUnitDisplay_; }
    const gml::Matrix4f& ScalingDisplayMatrix() const { return scalingDisplay_; }
    const gml::Matrix4f& InverseScalingDisplayMatrix() const { return inverseScalingDisplay_; }

  private:
    bool scalingFollowsUnits_;
    KivUnitProperties properties_{};
    gml::Matrix4f unitDisplay_ = gml::Matrix4f::Identity();
    gml::Matrix4f inverseUnitDisplay_ = gml::Matrix4f::Identity();
    gml::Matrix4f scalingDisplay_ = gml::Matrix4f::Identity();
    gml::Matrix4f inverseScalingDisplay_ = gml::Matrix4f::Identity();
};
