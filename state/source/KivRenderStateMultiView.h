#pragma once
// The layout of multi-view output (side-by-side stereo, lenticular prints): the horizontal
// slice of the output that each view fills, the normalised offset of each in-between view
// for image interpolation, and the mapping of a rectangle between the full output and one
// view.
//
// Rectangles are in the draw buffer's pixel coordinates, edges included; a view's slice is
// given by its left and right x.

#include "base/math/KivValueTypes.h"
#include "state/source/KivRenderSettings.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"

// out[0] and out[1]: the left and right x of view `index` of `count` in the buffer's
// document rectangle. Each view is width / count wide, less half the side-by-side gap when
// there is one, rounded half away from zero; views are a rounded gap apart, and indices of
// 0 and below start at the left edge. A count below 1 gives the empty view at the left edge.
// The flag is not used; null arguments write nothing.
void CalculateViewportForMultiView(int index, int count, bool flag, const RenderState* state,
                                   const RenderDrawBuffer* buffer, int* out);
// The same for a rectangle and the settings that hold the gap.
void CalculateViewportForMultiView(int index, int count, bool flag, const KivVRect& rect,
                                   const KivRenderSettings& stereo, int* out);

// Where view index of count lies between the two source images, 0 to 1: with s = index /
// (count − 1) and p the interpolation percentage, (p / 100 · (2s − 1) + 1) / 2. 0 when
// count < 2, index ≥ count or the state is null.
float CalculateNormalizedOffsetForImageInterpolation(const RenderState* state, int index,
                                                     int count);

// Intersects a with c; local is the intersection relative to a's top-left corner, mapped
// the intersection taken through the mapping of a onto b (unmapped when a or b has no
// extent). False when a and c do not meet.
bool KivCalculateMultiViewParameters(const KivVRect& a, const KivVRect& b, const KivVRect& c,
                                     KivVRect& local, KivVRect& mapped);
