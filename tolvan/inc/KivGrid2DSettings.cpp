/*
 * Derives the pair of matrices that place a 2D grid in the world and applies them to points and
 * vectors. Both start as identity; the eight-argument Set fills grid-to-world first and inverts it
 * from there. The conversions read only the stored matrices, so a later change to size or
 * resolution fields does not reach them.
 */
#include "tolvan/inc/KivGrid2DSettings.h"

#include <cmath>

namespace {

void SetIdentity(float (&m)[9]) {
    for (int i = 0; i < 9; ++i)
        m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

float At(const float (&m)[9], int row, int column) {
    return m[3 * column + row];
}

// The translation column counts w times. out must be a different array from in, because out[0] is
// written before in[0] is read again for the second row.
void Apply(const float (&m)[9], const float (&in)[2], float w, float (&out)[2]) {
    out[0] = At(m, 0, 0) * in[0] + At(m, 0, 1) * in[1] + At(m, 0, 2) * w;
    out[1] = At(m, 1, 0) * in[0] + At(m, 1, 1) * in[1] + At(m, 1, 2) * w;
}

}  // namespace

KivGrid2DSettings::KivGrid2DSettings() {
    SetIdentity(gridToWorld);
    SetIdentity(worldToGrid);
}

void KivGrid2DSettings::Set(int depth, int resX, int resY) {
    maxDepth = depth;
    resolutionX = resX;
    resolutionY = resY;
}

void KivGrid2DSettings::Set(float sx, float sy, float cx, float cy, int depth, int resX, int resY,
                            float scale) {
    sizeX = sx;
    sizeY = sy;
    centerX = cx;
    centerY = cy;
    maxDepth = depth;
    resolutionX = resX;
    resolutionY = resY;
    cellScale = scale;

    const float cellX = sizeX / (static_cast<float>(resolutionX) * cellScale);
    const float cellY = sizeY / (static_cast<float>(resolutionY) * cellScale);
    // Listed column by column. Size 10, resolution 5 and scale 2 give a cell of 1; with centre 0,
    // grid 0 lands on -5 and grid 10 on 5.
    const float m[9] = {
        cellX, 0.0f, 0.0f, 0.0f, cellY, 0.0f, centerX - sizeX / 2, centerY - sizeY / 2, 1.0f};
    for (int i = 0; i < 9; ++i)
        gridToWorld[i] = m[i];

    // Inverse by the adjugate: element (r, c) of the inverse is cofactor (c, r) / det.
    const auto a = [&](int r, int c) { return At(gridToWorld, r, c); };
    // The cyclic row and column indices already carry the cofactor's sign, so no (-1)^(r+c) factor
    // appears.
    const auto cofactor = [&](int r, int c) {
        const int r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (c + 1) % 3, c1 = (c + 2) % 3;
        return a(r0, c0) * a(r1, c1) - a(r0, c1) * a(r1, c0);
    };
    const float det =
        a(0, 0) * cofactor(0, 0) + a(0, 1) * cofactor(0, 1) + a(0, 2) * cofactor(0, 2);
    // Written as a negated comparison so that a NaN determinant, as from 0 / 0 cell sizes, also
    // returns here.
    if (!(std::fabs(det) >= kMinDeterminant)) return;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            worldToGrid[3 * c + r] = cofactor(c, r) / det;
}

void KivGrid2DSettings::WorldToGridPoint(const float (&world)[2], float (&grid)[2]) const {
    Apply(worldToGrid, world, 1.0f, grid);
}

void KivGrid2DSettings::WorldToGridVector(const float (&world)[2], float (&grid)[2]) const {
    Apply(worldToGrid, world, 0.0f, grid);
}

void KivGrid2DSettings::GridToWorldPoint(const float (&grid)[2], float (&world)[2]) const {
    Apply(gridToWorld, grid, 1.0f, world);
}
