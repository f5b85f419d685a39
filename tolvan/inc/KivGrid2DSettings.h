#pragma once
// Where a 2D grid lies in world space. Grid coordinates count base cells scaled by the cell
// scale: grid-to-world maps grid (u, v) to world origin + (u·cellX, v·cellY) with
// cell = size / (resolution × cell scale) and origin = centre − size / 2. Both matrices are
// 3×3, column-major (element (row r, column c) at index 3c + r), acting on column vectors
// (x, y, 1).

#include <cstdint>

struct KivGrid2DSettings {
    static constexpr float kMinDeterminant = 1e-6f;

    float gridToWorld[9];
    float worldToGrid[9];
    int32_t resolutionX = 1;
    int32_t resolutionY = 1;
    int32_t boundaryX = 1;
    int32_t boundaryY = 1;
    float cellScale = 0.0f;
    int32_t maxDepth = 2;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    float centerX = 0.0f;
    float centerY = 0.0f;

    // Both matrices identity.
    KivGrid2DSettings();

    // Depth and resolution only; the matrices stay.
    void Set(int maxDepth, int resX, int resY);
    // Everything, then both matrices. World-to-grid is recomputed only when the determinant
    // is at least 1e-6 in magnitude; otherwise the previous one stays.
    void Set(float sizeX, float sizeY, float centerX, float centerY, int maxDepth, int resX,
             int resY, float cellScale);

    // World point to grid coordinates (translation included) and world vector to grid
    // (translation left out); the *ToWorld pair goes the other way.
    void WorldToGridPoint(const float (&world)[2], float (&grid)[2]) const;
    void WorldToGridVector(const float (&world)[2], float (&grid)[2]) const;
    void GridToWorldPoint(const float (&grid)[2], float (&world)[2]) const;
};
