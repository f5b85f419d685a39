/*
 * Hashes the eight corners of the unit cell around a point through the permutation, then blends
 * their gradient contributions along x, y and z in turn.
 */
#include "engine/quor/src/shaders/QuorImprovedNoise.h"

#include <array>
#include <cmath>

#include "base/math/KivNoisePermutation.h"

namespace Quor {

namespace {

// The mask wraps the index, so corner sums above 255 need no doubled table.
int P(int i) {
    return kKivNoisePermutation[static_cast<std::size_t>(i & 255)];
}

double Fade(double t) {
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

double Lerp(double t, double a, double b) {
    return a + t * (b - a);
}

// The low four hash bits pick the gradient: 0 gives x + y, 5 gives z - x.
double Grad(int hash, double x, double y, double z) {
    const int h = hash & 15;
    const double u = h < 8 ? x : y;
    const double v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

}  // namespace

int ImprovedNoisePermutation(int i) {
    return P(i);
}

double ImprovedNoise(double x, double y, double z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return 0.0;
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    // Reducing before the cast keeps huge coordinates within int range. The mask then makes
    // negatives positive: a floor of -1 becomes cell 255.
    const int X = static_cast<int>(std::fmod(fx, 256.0)) & 255;
    const int Y = static_cast<int>(std::fmod(fy, 256.0)) & 255;
    const int Z = static_cast<int>(std::fmod(fz, 256.0)) & 255;
    x -= fx;
    y -= fy;
    z -= fz;
    const double u = Fade(x), v = Fade(y), w = Fade(z);
    const int A = P(X) + Y, AA = P(A) + Z, AB = P(A + 1) + Z;
    const int B = P(X + 1) + Y, BA = P(B) + Z, BB = P(B + 1) + Z;
    return Lerp(
        w,
        Lerp(v, Lerp(u, Grad(P(AA), x, y, z), Grad(P(BA), x - 1, y, z)),
             Lerp(u, Grad(P(AB), x, y - 1, z), Grad(P(BB), x - 1, y - 1, z))),
        Lerp(v, Lerp(u, Grad(P(AA + 1), x, y, z - 1), Grad(P(BA + 1), x - 1, y, z - 1)),
             Lerp(u, Grad(P(AB + 1), x, y - 1, z - 1), Grad(P(BB + 1), x - 1, y - 1, z - 1))));
}

}  // namespace Quor
