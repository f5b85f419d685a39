#pragma once
// The box an adaptive 3D grid covers: size and centre in world units, base cells per axis, a
// band of border cells and the depth limit of the cell trees. Grid coordinates count base
// cells: world-to-grid maps the box onto [0, resolution] per axis, grid-to-world scales by the
// base-cell size (size / resolution) and translates by the box's corner (centre − size / 2).
// Matrices act on column vectors (gml convention).

#include <cstdint>

#include "base/math/GmlMatrix.h"

struct KivGrid3DSettings {
    gml::Matrix4f gridToWorld;
    gml::Matrix4f worldToGrid;
    int32_t maxTreeDepth = 6;
    int32_t nx = 4, ny = 4, nz = 4;  // interior base cells per axis
    int32_t bx = 1, by = 1, bz = 1;  // border cells beyond the interior on each side
    float sizeX = 1.0f, sizeY = 1.0f, sizeZ = 1.0f;
    float centerX = 0.0f, centerY = 0.0f, centerZ = 0.0f;

    KivGrid3DSettings();

    void Set(float sizeX, float sizeY, float sizeZ, float centerX, float centerY, float centerZ,
             int maxTreeDepth, int resX, int resY, int resZ);
    // Both matrices from size, centre and resolution; world-to-grid is the cofactor inverse
    // with the approximate reciprocal of the determinant.
    void UpdateTransformData();
    void SetCenter(float x, float y, float z);
    // The border widths only; the matrices do not depend on them.
    void SetBoundary(int x, int y, int z);
    // The edge of the finest possible cell: the largest (size / resolution) / 2^depth over the
    // axes, the power formed from the depth's low five bits.
    float GetMaxTreeDepthCellSize() const;
};
