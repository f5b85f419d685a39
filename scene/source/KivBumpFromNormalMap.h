#pragma once
// Integration of a bump (height) map from a normal map in texture space. The integration
// is switched off: the entry point only reports success, and the filter and solver steps
// return at once. Kept because the host links against these names.
//
// Pixels of the buffers are four 32-bit words each, rows imageWidth pixels long.

#include <cstddef>
#include <cstdint>

#include "state/source/RenderDrawBuffer.h"

// The caller's record of one integration run.
struct KivUVBumpMapProcessingState {
    int32_t reserved[3] = {};  // not read
    int32_t result = 0;        // 0: the run succeeded
};
static_assert(offsetof(KivUVBumpMapProcessingState, result) == 12);  // the fourth word

// With bump, normals and state all given, sets the state's result to 0; writes no pixels.
void KivIntegrateBumpMapFromNormalMap(RenderDrawBuffer* bump, const RenderDrawBuffer* normals,
                                      const RenderDrawBuffer* mask,
                                      KivUVBumpMapProcessingState* state);
// Both return at once.
void low_pass_filter_fft(double* data, unsigned int width, unsigned int height);
void solve_poisson_2d_precise(double* solution, double* divergence, unsigned int width,
                              unsigned int height, double* scratch);
// Sets the first word of every pixel of the row (or column) to 0; nothing for a null
// buffer, a buffer without pixels or an index outside the image.
void ZeroRow(int row, RenderDrawBuffer* buffer);
void ZeroColumn(int column, RenderDrawBuffer* buffer);
