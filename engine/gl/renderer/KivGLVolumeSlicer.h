#pragma once
// The view-aligned slices of one volume section: square polygons across a brick's box,
// spaced evenly from 0.65 diagonals behind its centre to as far in front, each clipped to
// the box (and to the cut, with a cross section) and given texture coordinates from the
// brick's texture box; and the two densities (box depth, thinnest box side, each in slice
// steps) that the volume colour's opacity is scaled by.
//
// Owns its polygon array, grown to the largest slice count asked for and kept. Host thread
// only; Emit draws with the current program in the engine's context. Nothing throws but
// std::bad_alloc.

#include <cstdint>
#include <vector>

#include "engine/shared/KivVolumeSlice.h"

class KivClipPlane;
struct KivGLVolumeBrick;

class KivGLVolumeSlicer {
  public:
    // Up to sliceCount slices through brick seen along eye (towards the viewer); those of
    // fewer than three points after clipping are dropped.
    void GenerateClippedSlices(const float (&eye)[3], int sliceCount, const KivGLVolumeBrick& brick,
                               bool useClipPlane, const KivClipPlane* plane);
    // The generated slices' triangles streamed with their texture coordinates and drawn.
    void Emit(int mode) const;
    void Free();

    int32_t Count() const { return fSliceCount; }
    const std::vector<KivVolumeSlice>& Slices() const { return fSlices; }
    float DepthDensity() const { return fDepthDensity; }
    float ThinnestDensity() const { return fThinnestDensity; }

  private:
    std::vector<KivVolumeSlice> fSlices;
    int32_t fSliceCount = 0;
    float fDepthDensity = 0.0f;
    float fThinnestDensity = 0.0f;
};
