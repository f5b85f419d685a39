#pragma once
// Improved gradient noise in three dimensions (Perlin, 2002): the published reference
// permutation of 256 entries, repeated to 512, with the quintic fade and the twelve edge
// gradients. Answers lie in about [−1, 1]; integer lattice points answer 0. Double precision.
// The table is a constant: safe on every thread.

namespace Quor {

double ImprovedNoise(double x, double y, double z);

// The reference permutation, entry i for i in 0 … 255.
int ImprovedNoisePermutation(int i);

}  // namespace Quor
