/*
 * Keeps the grid-to-world matrix and its inverse in step with the box's size, centre and
 * resolution. The constructor, Set and SetCenter all finish in UpdateTransformData; code that
 * writes those fields directly has to call it itself.
 */
#include "tolvan/inc/KivGrid3DSettings.h"

#include <algorithm>

KivGrid3DSettings::KivGrid3DSettings() {
    UpdateTransformData();
}

void KivGrid3DSettings::Set(float sx, float sy, float sz, float cx, float cy, float cz, int depth,
                            int resX, int resY, int resZ) {
    sizeX = sx;
    sizeY = sy;
    sizeZ = sz;
    centerX = cx;
    centerY = cy;
    centerZ = cz;
    maxTreeDepth = depth;
    nx = resX;
    ny = resY;
    nz = resZ;
    UpdateTransformData();
}

void KivGrid3DSettings::UpdateTransformData() {
    const float cellX = sizeX / static_cast<float>(nx);
    const float cellY = sizeY / static_cast<float>(ny);
    const float cellZ = sizeZ / static_cast<float>(nz);
    // With the defaults, a cell is 0.25 and the corner -0.5, so grid coordinate 4 maps to 0.5.
    gridToWorld = gml::Matrix4f::FromColumns(
        gml::Vector4f(cellX, 0.0f, 0.0f, 0.0f), gml::Vector4f(0.0f, cellY, 0.0f, 0.0f),
        gml::Vector4f(0.0f, 0.0f, cellZ, 0.0f),
        gml::Vector4f(centerX - sizeX / 2, centerY - sizeY / 2, centerZ - sizeZ / 2, 1.0f));
    worldToGrid = gml::Inverse(gridToWorld);
}

void KivGrid3DSettings::SetCenter(float x, float y, float z) {
    centerX = x;
    centerY = y;
    centerZ = z;
    UpdateTransformData();
}

void KivGrid3DSettings::SetBoundary(int x, int y, int z) {
    bx = x;
    by = y;
    bz = z;
}

float KivGrid3DSettings::GetMaxTreeDepthCellSize() const {
    // The mask keeps the shift count within 0 to 31, where the shift is defined. Depth 6 gives 64,
    // and the default cell of 0.25 becomes 0.00390625.
    const float finest = static_cast<float>(1u << (static_cast<uint32_t>(maxTreeDepth) & 31u));
    const float cell = std::max({sizeX / static_cast<float>(nx), sizeY / static_cast<float>(ny),
                                 sizeZ / static_cast<float>(nz)});
    return cell / finest;
}
