#pragma once
// Where a printer's build volume stands in the world. Printer coordinates are millimetres
// with x and y centred on the build plate and z up from the plate (z vertical); the world's
// up axis is y (KivUpDirection 0) or z (1), and one world unit is units.length millimetres.
// The volume stands on the floor of the reference box (the scene's box when given),
// centred on it across the floor.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivUnits.h"
#include "base/math/KivValueTypes.h"

// The build volume's size (x, y, z along the printer) reordered to world axes: (x, z, y, 0)
// with y up, (x, y, z, 0) otherwise. Also read by the main camera's set-up, the print
// volume's box and the ground-plane widget.
gml::Vector4f _GetPrintVolumeWorldSizeMM(const gml::Vector4f& sizeMM, KivUpDirection up);

// The transformation from plate-centred millimetres to world space into out, and the
// volume's world box into volumeBox (when not null). The reference box is sceneBox when
// given, else fallbackBox. The world's y axis is scaled by a / b afterwards (the road
// cross-section's aspect, paired with the primitive collection's line properties). out
// stays the identity, and volumeBox untouched, when the volume is below 0.1 mm on an axis
// or the units are below 1e-12 mm; a or b of 0 leaves the y scale out.
void CalculateMatrixFromPlateCenteredMillimeterGCODEToWorldSpace(
    gml::Matrix4f& out, KivBoundingBox* volumeBox, const KivBoundingBox& fallbackBox,
    const KivBoundingBox* sceneBox, KivUpDirection up, const KivUnitProperties& units,
    const gml::Vector4f& volumeSizeMM, double a, double b);
