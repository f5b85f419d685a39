/*
 * Compares the engine's gradient noise, and the 3D texture filled from it, with an independent
 * double-precision implementation kept in this test. The function is checked first at a known
 * value, pseudo-random points and lattice points. The texture is then read back from GL and
 * compared texel by texel with the same reference after scaling and clamping. The remaining tests
 * cover the smallest volume, sizes that cannot be made, and an upload failure forced by a marker
 * file. The texture tests need the GL context of their fixture, and those that create a volume
 * delete it themselves.
 */
#include "engine/gl/cache/KivNoiseVolumeTexture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/source/KivPaths.h"
#include "engine/gl/cache/KivGLGPUMemoryTracker.h"
#include "opengl_core/KivGLNames.h"
#include "tests/engine/rendercore/source/textures/TextureReadback.h"
#include "tests/opengl_core/GLTestContext.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

// Improved noise written out as its 2002 reference gives it: a hash through the doubled
// permutation and the gradient chosen by bit tests on the hash.
class ReferenceNoise {
  public:
    // The table is stored twice so that the chained lookups in Noise need no wrapping. An entry
    // plus a cell coordinate is at most 255 + 255 = 510, and the neighbour at + 1 is 511, the last
    // valid index.
    ReferenceNoise() {
        static const int permutation[256] = {
            151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225,
            140, 36,  103, 30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148,
            247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203, 117, 35,  11,  32,
            57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175,
            74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
            60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,
            65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169,
            200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,
            52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212,
            207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
            119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
            129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104,
            218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241,
            81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157,
            184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
            222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};
        for (int i = 0; i < 256; ++i)
            p[256 + i] = p[i] = permutation[i];
    }

    double Noise(double x, double y, double z) const {
        // Floor followed by the mask wraps negative coordinates correctly: -0.5 floors to -1, and
        // -1 & 255 is cell 255. A plain cast would truncate to cell 0 instead.
        const int X = static_cast<int>(std::floor(x)) & 255;
        const int Y = static_cast<int>(std::floor(y)) & 255;
        const int Z = static_cast<int>(std::floor(z)) & 255;
        // The cell indices above need the whole coordinates, so the reduction to the fraction
        // within the cell has to come after them.
        x -= std::floor(x);
        y -= std::floor(y);
        z -= std::floor(z);
        const double u = Fade(x), v = Fade(y), w = Fade(z);
        const int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z;
        const int B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;
        return Lerp(
            w,
            Lerp(v, Lerp(u, Grad(p[AA], x, y, z), Grad(p[BA], x - 1, y, z)),
                 Lerp(u, Grad(p[AB], x, y - 1, z), Grad(p[BB], x - 1, y - 1, z))),
            Lerp(v, Lerp(u, Grad(p[AA + 1], x, y, z - 1), Grad(p[BA + 1], x - 1, y, z - 1)),
                 Lerp(u, Grad(p[AB + 1], x, y - 1, z - 1), Grad(p[BB + 1], x - 1, y - 1, z - 1))));
    }

  private:
    // Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, which keeps the noise
    // smooth across cell borders.
    static double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
    static double Lerp(double t, double a, double b) { return a + t * (b - a); }
    // The low four bits of the hash select a sum of two signed offsets. Hash 14, for example,
    // takes u = y and v = x; bit 0 is clear and bit 1 is set, so the result is y - x.
    static double Grad(int hash, double x, double y, double z) {
        const int h = hash & 15;
        const double u = h < 8 ? x : y;
        const double v = h < 4 ? y : h == 12 || h == 14 ? x : z;
        return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
    }
    int p[512];
};

// Neighbouring texels are 10/11 of a cell apart, so texel 11 lands on lattice coordinate 10 while
// the ones between fall inside cells. The value is truncated, not rounded: noise of 0.5 gives
// 127.5 and then 127. Negative noise becomes 0, so a large part of the volume is black.
int ReferenceTexel(const ReferenceNoise& noise, int x, int y, int z) {
    const double n = noise.Noise(10.0 * x / 11.0, 10.0 * y / 11.0, 10.0 * z / 11.0);
    const double value = std::trunc(255.0 * n);
    return value < 0.0 ? 0 : value > 255.0 ? 255 : static_cast<int>(value);
}

TEST(ImprovedGradientNoise, AgreesWithThePublishedValueAndTheReference) {
    const ReferenceNoise reference;
    // The reference implementation's published example.
    EXPECT_NEAR(reference.Noise(3.14, 42.0, 7.0), 0.13691995878400012, 1e-15);
    EXPECT_NEAR(KivImprovedGradientNoise(3.14, 42.0, 7.0), 0.13691995878400012, 1e-15);
    uint32_t state = 12345;  // seeded LCG for probe points spanning many cells
    for (int i = 0; i < 2000; ++i) {
        double c[3];
        for (double& v : c) {
            // The unsigned state wraps modulo 2^32 by definition, which makes the sequence the
            // same on every platform. Its upper 24 bits divided by 2^24 give [0, 1), hence
            // coordinates in [-300, 300): negative values and the 256-cell period are both
            // crossed.
            state = state * 1664525u + 1013904223u;
            v = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 600.0;
        }
        ASSERT_NEAR(KivImprovedGradientNoise(c[0], c[1], c[2]), reference.Noise(c[0], c[1], c[2]),
                    1e-12)
            << c[0] << ", " << c[1] << ", " << c[2];
    }
    // On a lattice point the fractions are zero, so the contributing corner has a zero offset and
    // its gradient product vanishes. The exact comparison is therefore justified.
    EXPECT_EQ(KivImprovedGradientNoise(0.0, 0.0, 0.0), 0.0);
    EXPECT_EQ(KivImprovedGradientNoise(5.0, -3.0, 17.0), 0.0);  // every lattice point
}

class NoiseVolumeTest : public GLTestContext {};

TEST_F(NoiseVolumeTest, TextureReadBackEqualsTheReferenceNoise) {
    const ReferenceNoise reference;
    const uint32_t name = CreatePerlin3DNoise3DTexture(kKivNoiseVolumeEdge);
    ASSERT_NE(name, kInvalidGLName);
    const kivtest::TextureImage image = kivtest::ReadTexture(GL_TEXTURE_3D, name);
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 16);
    ASSERT_EQ(image.depth, 16);
    int positive = 0;
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const auto texel = image.Texel(x, y, z);
                const int expected = ReferenceTexel(reference, x, y, z);
                ASSERT_EQ(texel[0], expected) << x << ", " << y << ", " << z;
                // One noise value fills all four channels, alpha included, so the channel order of
                // the readback does not matter here.
                ASSERT_TRUE(texel[1] == texel[0] && texel[2] == texel[0] && texel[3] == texel[0]);
                positive += expected > 0 ? 1 : 0;
            }
    EXPECT_EQ(image.Texel(0, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_GT(positive, 500);  // a real pattern, not an empty volume
    // Creation must not leave its texture bound to the 3D target, where later GL code would pick
    // it up.
    GLint binding = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &binding);
    EXPECT_EQ(binding, 0);
    GLint minFilter = 0;  // sampled with a filter set, or it would read as black
    glBindTexture(GL_TEXTURE_3D, name);
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glBindTexture(GL_TEXTURE_3D, 0);
    EXPECT_EQ(minFilter, GL_LINEAR);
    GLuint doomed = name;
    glDeleteTextures(1, &doomed);
    ExpectNoGLError();
}

// The only texel samples the origin, a lattice point, so its noise is exactly zero.
TEST_F(NoiseVolumeTest, SingleTexelVolumeIsZero) {
    const uint32_t name = CreatePerlin3DNoise3DTexture(1);
    ASSERT_NE(name, kInvalidGLName);
    const kivtest::TextureImage image = kivtest::ReadTexture(GL_TEXTURE_3D, name);
    ASSERT_EQ(image.bgra.size(), 4u);
    EXPECT_EQ(image.Texel(0, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    GLuint doomed = name;
    glDeleteTextures(1, &doomed);
}

TEST_F(NoiseVolumeTest, VolumesThatCannotBeMadeThrowSixAndLeaveNoError) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &largest);
    // Zero, a negative edge and one texel above the driver's own limit are refused by a thrown
    // int, unlike the failed upload below, which returns kInvalidGLName.
    for (int32_t n : {0, -4, largest + 1}) {
        try {
            CreatePerlin3DNoise3DTexture(n);
            ADD_FAILURE() << "no throw for " << n;
        } catch (int code) {
            EXPECT_EQ(code, kKivErrGPUObjectNotCreated) << n;
        }
    }
    ExpectNoGLError();
}

TEST_F(NoiseVolumeTest, FailedSliceUploadReturnsTheSentinelAndLeavesNoTexture) {
    // Generating and deleting a name shows where the driver is currently allocating. The loop
    // below then looks at eight names from there on, which assumes that new names are handed out
    // close to the freed one.
    GLuint probe = 0;
    glGenTextures(1, &probe);
    glDeleteTextures(1, &probe);
    uint32_t name = 0;
    {
        const ScopedMarkerFile marker(kKivRandom3DTextureThrowFile);
        name = CreatePerlin3DNoise3DTexture(4);
    }
    EXPECT_EQ(name, kInvalidGLName);
    for (GLuint made = probe; made < probe + 8; ++made)
        EXPECT_EQ(glIsTexture(made), GL_FALSE) << made;
    ExpectNoGLError();
}

}  // namespace
