// Environment lookups of the surface and background programs: the reflected direction's
// latitude-longitude texel, the blurred levels picked by the exponent, the image-based
// light's irradiance from spherical harmonics (against the closed form of a linear sky),
// refraction of the background, and the flat and spherical background programs.

#include <cmath>
#include <optional>
#include <vector>

#include "tests/resources/GLSLProgramFixture.h"
#include "tests/resources/ShadingOracle.h"

namespace {

using kivglsl::AttributeStream;
using kivglsl::DefinePrefix;
using kivglsl::Texture;
using kivglsl::V3;

constexpr double kPi = 3.14159265358979;
// The image is kept this small so that one texel covers many pixels: the flat test expects texels
// of 8 by 16 pixels.
constexpr int kColumns = 8;
constexpr int kRows = 4;

// Texel (column, row) of the 8 x 4 test image: a colour of its own for each.
std::array<uint8_t, 4> ImageTexel(int column, int row) {
    // The largest values, 230 red at column 7, 210 green at row 3 and 157 blue at both, fit a
    // byte. Red alone names the column and green alone the row, in steps of 30 and 60, so a wrong
    // texel misses by far more than the tolerance of one or three byte steps.
    return {static_cast<uint8_t>(30 * column + 20), static_cast<uint8_t>(60 * row + 30),
            static_cast<uint8_t>(column * row * 7 + 10), 255};
}

Texture LatitudeLongitudeImage() {
    std::vector<uint8_t> bytes;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            // Rows go in from 0 upwards, so row 0 lies at texture coordinate t = 0; TexelSeen
            // counts its rows from the same end.
            const auto t = ImageTexel(column, row);
            bytes.insert(bytes.end(), t.begin(), t.end());
        }
    return Texture::Make2D(kColumns, kRows, bytes);
}

// The texel a direction sees in the image's frame: the first row looks up (+y), u = 0.5
// along +z; nothing when the direction lies within a fifth of a texel of a texel border.
std::optional<std::array<uint8_t, 4>> TexelSeen(V3 d) {
    d = kivglsl::Unit(d);
    // The angle from +z towards +x runs from -pi to pi and is moved to 0..8 columns; the angle
    // from +y runs from 0 to pi and becomes 0..4 rows. The direction (0.29, 0.19, 0.94) gives u =
    // 4.38 and v = 1.75, hence texel (4, 1).
    const double u = (std::atan2(d.x, d.z) + kPi) / (2 * kPi) * kColumns;
    const double v = std::acos(d.y) / kPi * kRows;
    // Borders lie at whole numbers. Close to one, a small difference between the shader's
    // arithmetic and this one could pick the neighbouring texel, so such directions are left out
    // instead of being given a wider tolerance.
    auto nearBorder = [](double t) { return std::abs(t - std::round(t)) < 0.2; };
    if (nearBorder(u) || nearBorder(v)) return std::nullopt;
    // Past the border test u lies between 0.2 and 7.8 and v between 0.2 and 3.8, so cutting off
    // the fraction gives a column of 0 to 7 and a row of 0 to 3.
    return ImageTexel(static_cast<int>(u) % kColumns, static_cast<int>(v));
}

// Rotation by a quarter turn about y: (x, y, z) -> (z, y, -x).
gml::Matrix4f QuarterTurnAboutY() {
    // The shader gets this matrix while the expected values come from ApplyQuarterTurn, so the two
    // must stay in step. The turn is not its own inverse: +z goes to +x, but a transposed matrix
    // would send it to -x and pick other texels.
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = 0;
    m(0, 2) = 1;
    m(2, 0) = -1;
    m(2, 2) = 0;
    return m;
}
V3 ApplyQuarterTurn(V3 d) {
    return {d.z, d.y, -d.x};
}

// One copy of the normal for each of the six vertices that DrawScreenSquare draws, so that
// interpolation leaves it constant over the square. With fewer copies GL would read past the end
// of the values.
AttributeStream Normals(V3 n) {
    AttributeStream s{kivglsl::kNormal, 3, {}};
    for (int v = 0; v < 6; ++v)
        s.values.insert(s.values.end(), {float(n.x), float(n.y), float(n.z)});
    return s;
}

// Adds to the program fixture a surface that is black but for its reflection, so that a pixel
// shows the environment lookup by itself.
class Environment : public GLSLProgram {
  protected:
    // The main program with the surface showing only what it reflects.
    void BuildMirror(DefinePrefix prefix) {
        Build("main_vertex.glsl", "main_smooth_fragment.glsl", prefix.Text());
        // A failed assertion in Build leaves only Build, so it has to be asked for here; otherwise
        // the uniforms would be set with no program.
        if (HasFatalFailure()) return;
        // SetPlainSurface sets the reflectivity to 0, so the value of 1 has to come after it.
        SetPlainSurface(0.0f, 0.0f, 0.0f);
        Set("material.reflectivity", 1.0f);
    }
};

TEST_F(Environment, ReflectionReadsTheTexelOfTheReflectedDirection) {
    BuildMirror(DefinePrefix{});
    const Texture image = LatitudeLongitudeImage();
    Bind("environment_texture", image, 1);
    Set("environmentColor", 1.0f, 1.0f, 1.0f, 0.0f);
    SetMatrix("reflectionTransformationMatrix", QuarterTurnAboutY());
    int checked = 0;
    // Slopes up to 2.4 tilt the normal well past 45 degrees, where 2 N.z N.z - 1 turns negative,
    // so the reflected directions also reach behind the surface. The untilted normal reflects +z,
    // which the quarter turn sends to +x; there u is 6, a border, and the direction is skipped.
    for (double a = -2.4; a <= 2.4; a += 0.4)
        for (double b = -2.4; b <= 2.4; b += 0.4) {
            const V3 N = kivglsl::Unit({a, b, 1.0});
            const V3 R = 2.0 * N.z * N - V3{0, 0, 1};  // reflect the view (0, 0, 1)
            const auto texel = TexelSeen(ApplyQuarterTurn(R));
            if (!texel) continue;
            SCOPED_TRACE(testing::Message() << "normal " << N.x << " " << N.y << " " << N.z);
            DrawScreenSquare(-1.0f, {Normals(N)});
            ExpectPixelNear(32, 32, (*texel)[0] / 255.0f, (*texel)[1] / 255.0f,
                            (*texel)[2] / 255.0f, 1.0f, 1.0f / 255.0f);
            ++checked;
        }
    // Guards against a loop that passes because the border rule skipped nearly every direction.
    EXPECT_GE(checked, 30);
}

TEST_F(Environment, ImageBasedLightScalesTheReflectionButAMaterialMapDoesNot) {
    const Texture image = LatitudeLongitudeImage();
    const V3 N = kivglsl::Unit({0.15, 0.1, 1.0});  // reflects about (0.3, 0.2, 0.93)
    // R is about (0.29, 0.19, 0.94), which sees texel (4, 1) with bytes 140, 90 and 38. The scaled
    // reflection below is then 70, 22.5 and 38, the material's own map 140, 90 and 38.
    const auto texel = TexelSeen(2.0 * N.z * N - V3{0, 0, 1});
    ASSERT_TRUE(texel.has_value());

    BuildMirror(DefinePrefix{});
    Bind("environment_texture", image, 1);
    Set("environmentColor", 0.5f, 0.25f, 1.0f, 0.0f);
    DrawScreenSquare(-1.0f, {Normals(N)});
    ExpectPixelNear(32, 32, 0.5f * (*texel)[0] / 255.0f, 0.25f * (*texel)[1] / 255.0f,
                    (*texel)[2] / 255.0f, 1.0f);

    // A material's own environment map: shown as it is, from the blurred levels; with the
    // sharpest exponent that is slice 3, which holds the image here.
    BuildMirror(DefinePrefix().WithPurpose(1));
    // Slices other than 3 are black, so a wrong level or a blend of two levels darkens the pixel.
    std::vector<uint8_t> slices;
    for (int slice = 0; slice < 16; ++slice)
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                const auto t =
                    slice == 3 ? ImageTexel(column, row) : std::array<uint8_t, 4>{0, 0, 0, 255};
                slices.insert(slices.end(), t.begin(), t.end());
            }
    const Texture levels = Texture::Make3D(kColumns, kRows, 16, slices);
    // Make3D filters linearly, which would mix neighbouring texels and slices; the expected value
    // is that of a single texel. The parameters belong to the texture, so they still hold when
    // Bind attaches it to its unit.
    glBindTexture(GL_TEXTURE_3D, levels.Name());
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_3D, 0);
    Bind("discreteShininess3DTex", levels, 14);
    // The colour is set only where the program has such a uniform, and the same tint as above must
    // leave no trace in the expected pixel.
    SetIfPresent("environmentColor", 0.5f, 0.25f, 1.0f, 0.0f);
    Set("material.shininess", 512.0f);
    Set("useVertexForBase", 0.0f, 1.0f, 1.0f, 0.0f);
    DrawScreenSquare(-1.0f, {Normals(N)});
    ExpectPixelNear(32, 32, (*texel)[0] / 255.0f, (*texel)[1] / 255.0f, (*texel)[2] / 255.0f, 1.0f);
}

// Every slice is one flat grey, so the grey of the pixel tells which level was read, whatever the
// direction.
TEST_F(Environment, ExponentPicksTheBlurredLevel) {
    BuildMirror(DefinePrefix().WithPurpose(1));
    // Slice s holds grey 15 s.
    std::vector<uint8_t> slices;
    for (int slice = 0; slice < 16; ++slice)
        slices.insert(slices.end(),
                      {static_cast<uint8_t>(15 * slice), static_cast<uint8_t>(15 * slice),
                       static_cast<uint8_t>(15 * slice), 255});
    const Texture levels = Texture::Make3D(1, 1, 16, slices);
    Bind("discreteShininess3DTex", levels, 14);
    struct Case {
        // The expected slice may be a fraction: 7.5 stands for an even blend of slices 7 and 8,
        // which needs the linear filter that Make3D sets.
        float exponent, interactive, expectedSlice;
    };
    // Level = 10 - 9 (log2 e - 1) / 8 in slice level + 2; interactive frames round it.
    for (const Case c :
         {Case{512, 1, 3}, Case{2, 1, 12}, Case{32, 1, 8}, Case{32, 0, 7.5f}, Case{1.0f, 0, 12}}) {
        // Exponent 32 has log2 = 5 and level 5.5: slice 7.5 as it is, slice 8 once rounded.
        // Exponent 512 gives level 1, slice 3. Exponent 1 would give level 11.125, but the
        // expected slice 12 holds it at level 10, the same as for exponent 2.
        SCOPED_TRACE(testing::Message()
                     << "exponent " << c.exponent << " interactive " << c.interactive);
        Set("material.shininess", c.exponent);
        Set("useVertexForBase", 0.0f, 1.0f, c.interactive, 0.0f);
        DrawScreenSquare();
        const float grey = 15.0f * c.expectedSlice / 255.0f;
        ExpectPixelNear(32, 32, grey, grey, grey, 1.0f);
    }
}

// A sky whose radiance is a + b y (y up) has the irradiance a + 2 b n.y / 3 (over pi): the
// second-order harmonics hold it exactly. The matrices are projected here from the sky
// sampled on a latitude-longitude grid, as the engine projects an image.
TEST_F(Environment, SphericalHarmonicsGiveTheIrradianceOfALinearSky) {
    // Blue falls towards the top while red and green rise. The expected values stay between 0.13
    // and 0.7, so the 8-bit target clips none of them.
    const double a[3] = {0.5, 0.3, 0.2}, b[3] = {0.3, 0.15, -0.1};
    std::array<gml::Matrix4f, 3> matrices{};
    for (int channel = 0; channel < 3; ++channel) {
        double L[9] = {};
        const int R = 256, C = 512;
        for (int i = 0; i < R; ++i) {
            const double theta = kPi * (i + 0.5) / R;
            // The weight is the solid angle of a grid cell, sin(theta) times pi / R times 2 pi /
            // C; over the whole grid the weights add up to about 4 pi.
            const double w = std::sin(theta) * 2 * kPi / (R * C) * kPi;
            for (int j = 0; j < C; ++j) {
                const double phi = 2 * kPi * j / C;
                // Column angle 0 is -z and grows towards -x, the same layout that TexelSeen uses
                // for its columns.
                const double X = -std::sin(theta) * std::sin(phi), Y = std::cos(theta),
                             Z = -std::sin(theta) * std::cos(phi);
                const double value = (a[channel] + b[channel] * Y) * w;
                const double basis[9] = {0.282095,
                                         0.488603 * Y,
                                         0.488603 * Z,
                                         0.488603 * X,
                                         1.092548 * X * Y,
                                         1.092548 * Y * Z,
                                         0.315392 * (3 * Z * Z - 1),
                                         1.092548 * X * Z,
                                         0.546274 * (X * X - Y * Y)};
                for (int k = 0; k < 9; ++k)
                    L[k] += value * basis[k];
            }
        }
        // L00, L1-1, L10, L11, L2-2, L2-1, L20, L21, L22, divided by pi once more.
        for (double& l : L)
            l /= kPi;
        // For the constant part, L00 is a * 0.282095 * 4 pi = 3.545 a, and c4 times that is pi a,
        // so the division by pi leaves a. For the slope, L1-1 is 2.0467 b, and 2 c2 times that
        // over pi is 2 b / 3.
        const double c1 = 0.429043, c2 = 0.511664, c3 = 0.743125, c4 = 0.886227, c5 = 0.247708;
        // The irradiance is the product n M n with n = (x, y, z, 1). Entries off the diagonal
        // count twice in it, which gives the factor 2 c2 for the linear terms. The matrix is
        // symmetric, so row or column storage makes no difference.
        const double rows[4][4] = {{c1 * L[8], c1 * L[4], c1 * L[7], c2 * L[3]},
                                   {c1 * L[4], -c1 * L[8], c1 * L[5], c2 * L[1]},
                                   {c1 * L[7], c1 * L[5], c3 * L[6], c2 * L[2]},
                                   {c2 * L[3], c2 * L[1], c2 * L[2], c4 * L[0] - c5 * L[6]}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                matrices[channel](r, c) = static_cast<float>(rows[r][c]);
    }
    Build("main_vertex.glsl", "main_smooth_fragment.glsl", DefinePrefix{}.Text());
    // White diffuse makes the pixel the irradiance itself. This call also clears the harmonic
    // matrices, so they can only be set after it.
    SetPlainSurface(1.0f, 1.0f, 1.0f);
    SetMatrix("sphericalHarmonicMatrixRed", matrices[0]);
    SetMatrix("sphericalHarmonicMatrixGreen", matrices[1]);
    SetMatrix("sphericalHarmonicMatrixBlue", matrices[2]);
    // A turn about y leaves y as it is, so both frames expect the same colours from a sky that
    // varies only with y.
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned frame" : "eye frame");
        SetMatrix("sphericalHarmonicsTransformationMatrix",
                  turned ? QuarterTurnAboutY() : gml::Matrix4f::Identity());
        for (const V3 n : {V3{0, 0, 1}, V3{0.5, 0.7, 0.5}, V3{-0.3, -0.8, 0.5}, V3{0.9, 0, 0.4}}) {
            const V3 N = kivglsl::Unit(n);
            DrawScreenSquare(-1.0f, {Normals(N)});
            const double y = (turned ? ApplyQuarterTurn(N) : N).y;
            ExpectPixelNear(32, 32, float(a[0] + 2 * b[0] * y / 3), float(a[1] + 2 * b[1] * y / 3),
                            float(a[2] + 2 * b[2] * y / 3), 1.0f, 3.0f / 255.0f);
        }
    }
}

TEST_F(Environment, TransparentSurfacesShowTheRefractedBackground) {
    Build("main_vertex.glsl", "main_smooth_fragment.glsl", DefinePrefix{}.Text());
    SetPlainSurface(0.0f, 0.0f, 0.0f);
    Set("material.Ke", 1.0f, 1.0f, 1.0f, 1.0f);
    Set("material.Kd", 0.8f, 0.4f, 0.2f, 1.0f);
    Set("material.opacity", 0.25f);
    Set("material.ior", 1.5f);
    // With a single texel, a lookup shifted by the refraction still reads the same colour, so only
    // the blend with the opacity is tested.
    const Texture background = Texture::Make2D(1, 1, {40, 200, 120, 255});
    Bind("background_texture", background, 11);
    Set("refraction_flag", 1.0f, -1.0f, 0.0f, 0.0f);
    DrawScreenSquare();
    // Opacity 0.25 keeps a quarter of the surface and lets three quarters of the background
    // through: red is 0.2 + 0.118 = 0.318. The background is already mixed in, so alpha is 1.
    ExpectPixelNear(32, 32, 0.25f * 0.8f + 0.75f * 40 / 255.0f, 0.25f * 0.4f + 0.75f * 200 / 255.0f,
                    0.25f * 0.2f + 0.75f * 120 / 255.0f, 1.0f);
    // With the first component at 0 the colour comes out unblended and the opacity is passed on in
    // alpha.
    Set("refraction_flag", 0.0f, -1.0f, 0.0f, 0.0f);
    DrawScreenSquare();
    ExpectPixelNear(32, 32, 0.8f, 0.4f, 0.2f, 0.25f);
}

TEST_F(Environment, BackgroundProgramsShowTheFlatImageOrTheViewingDirection) {
    const Texture image = LatitudeLongitudeImage();
    Build("environment_vertex.glsl", "environment_fragment_flat.glsl");
    // The same depth mapping as in SetIdentityCamera, which does not set a matrix of this name.
    gml::Matrix4f projection = gml::Matrix4f::Identity();
    projection(2, 2) = -1.0f;
    projection(2, 3) = -1.0f;
    SetMatrix("kiv_mvp_matrix", projection);
    Bind("environment_texture", image, 0);
    // The zero colour must not darken the image; only the fourth component shows, as alpha.
    Set("environmentColor", 0.0f, 0.0f, 0.0f, 0.75f);
    DrawScreenSquare();
    for (int column = 0; column < kColumns; ++column) {
        const auto t = ImageTexel(column, 1);
        // In a frame of 64 pixels a texel covers 8 by 16, so these points lie in the middle of the
        // texels of row 1, away from their borders.
        ExpectPixelNear(8 * column + 4, 16 + 8, t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, 0.75f);
    }

    // A new program starts with its own uniforms and an empty record of units, so the matrices,
    // the texture and the colour are all set again.
    Build("environment_vertex.glsl", "environment_fragment_sphere.glsl");
    SetMatrix("kiv_mvp_matrix", projection);
    SetMatrix("modelView", gml::Matrix4f::Identity());
    SetMatrix("reflectionTransformation", QuarterTurnAboutY());
    Bind("environment_texture", image, 0);
    Set("environmentColor", 0.0f, 0.0f, 0.0f, 1.0f);
    DrawScreenSquare();
    Keep("environment_sphere.png");
    int checked = 0;
    for (int y = 2; y < kSize; y += 5)
        for (int x = 2; x < kSize; x += 5) {
            const gml::Vector4f eye = EyePointOfPixel(x, y);
            // The eye sits at the origin, so the eye-space point of the pixel is also its viewing
            // direction; TexelSeen brings it to unit length.
            const auto texel = TexelSeen(ApplyQuarterTurn({eye.x(), eye.y(), eye.z()}));
            if (!texel) continue;
            ExpectPixelNear(x, y, (*texel)[0] / 255.0f, (*texel)[1] / 255.0f, (*texel)[2] / 255.0f,
                            1.0f, 1.0f / 255.0f);
            ++checked;
        }
    EXPECT_GE(checked, 40);
}

}  // namespace
