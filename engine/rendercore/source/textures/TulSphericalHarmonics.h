#pragma once
// Diffuse lighting from an environment image by irradiance matrices: the image's radiance
// is projected onto the nine real spherical harmonics of orders 0 to 2, per colour
// channel, and each channel's nine coefficients are folded into a symmetric 4 × 4 matrix M
// so that a shader gets the irradiance for a unit normal n as (n, 1)ᵀ M (n, 1).
//
// The image is a latitude-longitude map: its first row in memory looks straight up (+Y),
// column j faces the direction of azimuth 2πj / columns, with X = −sin θ sin φ,
// Y = cos θ, Z = −sin θ cos φ. Every sample is weighted by its solid angle divided by π,
// so the matrices give irradiance / π: a uniform environment of radiance 1 gives about 1
// for every normal, ready to multiply a diffuse colour.
//
// Reentrant; no shared state.

#include "base/math/KivValueTypes.h"

struct RenderDrawBuffer;

// The red, green and blue matrices, in this order, each stored row by row.
using TulIrradianceMatrices = float[3][16];

// Samples the image when it holds pixels of four channels of 8, 16 or 32 bits (blue,
// green, red, alpha; rows contiguous from the pixel pointer); any other image, an empty
// one included, gives the light colour sampled on a 32 × 32 grid. A pixel's alpha below 1
// blends the light colour in. A null light colour counts as black.
void TulComputeSphericalHarmonicMatrices(const RenderDrawBuffer& image, const KivColor* lightColour,
                                         TulIrradianceMatrices& matrices);
