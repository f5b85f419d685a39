/*
 * Places a printer's build volume on a reference box and derives the matrix from plate-centred
 * millimetres to world space. The size is first put in world axis order and divided by the unit
 * length, then the world box is built around the reference, and the matrix is composed from that
 * box. Checks on size and unit come before the divisions that depend on them.
 */
#include "engine/print/KivPrintVolume.h"

#include <cmath>
#include <utility>

namespace {

constexpr float kMinimumVolumeMM = 0.1f;
constexpr float kMinimumUnitMM = 1e-12f;

gml::Matrix4f Scale(float x, float y, float z) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    return m;
}

// The offsets sit in the last column, so matrices here act on column vectors and a product applies
// its rightmost factor first.
gml::Matrix4f Translation(float x, float y, float z) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

void SetRange(float& min, float& max, float& centre, float from, float to) {
    min = from;
    max = to;
    centre = (from + to) / 2.0f;
}

void SetCentred(float& min, float& max, float& centre, float around, float width) {
    SetRange(min, max, centre, around - width / 2.0f, around + width / 2.0f);
}

}  // namespace

// With y up, a printer size of (200, 180, 150) becomes (200, 150, 180, 0): the printer's height
// moves to the y axis.
gml::Vector4f _GetPrintVolumeWorldSizeMM(const gml::Vector4f& sizeMM, KivUpDirection up) {
    if (up == kKivYUp) return gml::Vector4f(sizeMM[0], sizeMM[2], sizeMM[1], 0.0f);
    return gml::Vector4f(sizeMM[0], sizeMM[1], sizeMM[2], 0.0f);
}

void CalculateMatrixFromPlateCenteredMillimeterGCODEToWorldSpace(
    gml::Matrix4f& out, KivBoundingBox* volumeBox, const KivBoundingBox& fallbackBox,
    const KivBoundingBox* sceneBox, KivUpDirection up, const KivUnitProperties& units,
    const gml::Vector4f& volumeSizeMM, double a, double b) {
    out = gml::Matrix4f::Identity();
    KivBoundingBox reference = fallbackBox;
    // The centres are recomputed from the scene box's limits; its own centre fields are not read.
    if (sceneBox != nullptr) {
        SetRange(reference.xMin, reference.xMax, reference.xCenter, sceneBox->xMin, sceneBox->xMax);
        SetRange(reference.yMin, reference.yMax, reference.yCenter, sceneBox->yMin, sceneBox->yMax);
        SetRange(reference.zMin, reference.zMax, reference.zCenter, sceneBox->zMin, sceneBox->zMax);
    }
    gml::Vector4f volume = volumeSizeMM;
    if (up == kKivYUp) std::swap(volume[1], volume[2]);
    // Written so that a NaN size also counts as too small.
    if (!(volume[0] >= kMinimumVolumeMM && volume[1] >= kMinimumVolumeMM &&
          volume[2] >= kMinimumVolumeMM))
        return;
    const float unit = static_cast<float>(units.length);
    // The negated comparison also refuses a NaN unit, which would otherwise spread into the box
    // and the matrix.
    if (!(unit >= kMinimumUnitMM)) return;
    const float worldX = volume[0] / unit;
    const float worldY = volume[1] / unit;
    const float worldZ = volume[2] / unit;

    KivBoundingBox box{};
    SetCentred(box.xMin, box.xMax, box.xCenter, reference.xCenter, worldX);
    // The up axis starts at the reference's minimum, the floor, while the other two are centred. A
    // 200 mm height with 10 mm units reaches from zMin to zMin + 20.
    if (up == kKivZUp) {
        SetCentred(box.yMin, box.yMax, box.yCenter, reference.yCenter, worldY);
        SetRange(box.zMin, box.zMax, box.zCenter, reference.zMin, reference.zMin + worldZ);
    } else if (up == kKivYUp) {
        SetRange(box.yMin, box.yMax, box.yCenter, reference.yMin, reference.yMin + worldY);
        SetCentred(box.zMin, box.zMax, box.zCenter, reference.zCenter, worldZ);
    }
    // The box is handed out before the a / b scale, which goes into the matrix only.
    if (volumeBox != nullptr) *volumeBox = box;

    const float ex = box.xMax - box.xMin;
    const float ey = box.yMax - box.yMin;
    const float ez = box.zMax - box.zMin;
    const gml::Matrix4f toUnit = Scale(1.0f / volume[0], 1.0f / volume[1], 1.0f / volume[2]);
    const gml::Matrix4f toBox = Translation(box.xMin, box.yMin, box.zMin) * Scale(ex, ey, ez);
    // Moves the origin from the box's corner to the middle of the plate. With 200 mm and 10 mm
    // units, x = -100 becomes -0.5, then xMin - 10, and the added 10 brings it to xMin; x = 0
    // lands on xCenter.
    const gml::Matrix4f plateCentre = up == kKivZUp ? Translation(ex / 2.0f, ey / 2.0f, 0.0f)
                                                    : Translation(ex / 2.0f, 0.0f, ez / 2.0f);
    const float aspect = static_cast<float>(a) / static_cast<float>(b);
    // A zero b gives an infinite or NaN quotient and a zero a would flatten y, so both fall back
    // to no scaling.
    const gml::Matrix4f roadAspect =
        std::isfinite(aspect) && aspect != 0.0f ? Scale(1.0f, aspect, 1.0f) : Scale(1, 1, 1);
    // The aspect is applied last, so it scales y about the world origin, the box's position
    // included.
    out = roadAspect * plateCentre * toBox * toUnit;
}
