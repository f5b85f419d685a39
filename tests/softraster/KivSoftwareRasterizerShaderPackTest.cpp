/*
 * Calls the software shading, sampling and packing functions directly on small hand-made inputs
 * and compares the results with values worked out in the tests. A shader gets a float array filled
 * through Record and a parameter block that carries samplers and switches; texture pixels live in
 * a RasterTestBuffer, which has to outlive the call. Colours come back as four floats or as a
 * packed word with alpha in the top byte, then red, green and blue. Normals are encoded per
 * component as (n + 1) * 127 / 255.
 */
#include "softraster/KivSoftwareRasterizerShaderPack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/softraster/RasterTestBuffer.h"

namespace {

// The shaders read fixed slots: 4 to 6 hold the tangent T, 7 to 9 the second tangent B, and 10 to
// 12 the normal, or the vertex colour in the texture shader. Set() does not check its range, so
// first may be at most 12.
struct Record {
    float f[15] = {};
    void Set(int first, float a, float b, float c) {
        f[first] = a;
        f[first + 1] = b;
        f[first + 2] = c;
    }
};

struct V3 {
    double x, y, z;
};
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Needs a vector of non-zero length, since it divides by the length.
V3 Unit(V3 a) {
    const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / l, a.y / l, a.z / l};
}
// 127/255 decodes to 0, 254/255 to 1 and 0 to -1.
double Decode(float c) {
    return (c - 127.0 / 255.0) * 255.0 / 127.0;
}

// A 2 x 2 float texture of one encoded colour with alpha 1.
void FillFloat(RasterTestBuffer& t, const gml::Vector4f& c) {
    // Equal texels keep texture coordinates, filtering and row order from affecting a test. Alpha
    // is taken from c[3]; the fallback test passes 0.9 there.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 4; ++k)
                t.Float4(y, x)[k] = c[k];
}

}  // namespace

TEST(SoftwareShaders, FaceIDWordTruncates) {
    Record r;
    // 0.5 * 255 = 127.5 must become 127 (7F); rounding would give 80.
    r.Set(1, 1.0f, 0.5f, 0.0f);
    KivSimpleRasterizerShaderParameters p;
    EXPECT_EQ(ShadeFaceIDs(r.f, &p), 0xFFFF7F00u);
}

TEST(SoftwareShaders, FlatNormalEncodesAs127_127_254) {
    Record r;
    r.Set(4, 1, 0, 0);
    r.Set(7, 0, 1, 0);
    // With no texture set the shader answers the flat normal (0, 0, 1).
    KivSimpleRasterizerShaderParameters p;
    const gml::Vector4f c = ShadeNormalMapFloat4(r.f, &p);
    EXPECT_NEAR(c[0], 127.0 / 255.0, 1e-6);
    EXPECT_NEAR(c[1], 127.0 / 255.0, 1e-6);
    EXPECT_NEAR(c[2], 254.0 / 255.0, 1e-6);
    EXPECT_EQ(c[3], 1.0f);
    EXPECT_EQ(ShadeNormalMap(r.f, &p), 0xFF7F7FFEu);
}

// Object space from tangent space through a frame, and back: the normal-map shaders are
// inverse to each other on an orthonormal frame.
TEST(SoftwareShaders, NormalMapShadersUndoEachOtherOnAnOrthonormalFrame) {
    std::mt19937 gen(77u);
    std::normal_distribution<double> g;
    RasterTestBuffer tangentMap(2, 2, 32), objectMap(2, 2, 32);
    for (int trial = 0; trial < 50; ++trial) {
        const V3 t = Unit({g(gen), g(gen), g(gen)});
        // The cross product makes n perpendicular to t; b then needs no Unit(), being the product
        // of two perpendicular unit vectors.
        const V3 n = Unit(Cross(t, Unit({g(gen), g(gen), g(gen)})));
        const V3 b = Cross(n, t);
        V3 tangentNormal = Unit({g(gen), g(gen), g(gen)});
        if (tangentNormal.z < 0) tangentNormal.z = -tangentNormal.z;
        Record r;
        r.Set(1, 0.3f, 0.6f, 1.0f);
        r.Set(4, float(t.x), float(t.y), float(t.z));
        r.Set(7, float(b.x), float(b.y), float(b.z));
        r.Set(10, float(n.x), float(n.y), float(n.z));
        const float k = 127.0f / 255.0f;
        FillFloat(tangentMap,
                  gml::Vector4f(float(tangentNormal.x + 1) * k, float(tangentNormal.y + 1) * k,
                                float(tangentNormal.z + 1) * k, 1.0f));

        KivSimpleRasterizerShaderParameters toObject;
        toObject.fTextureSamplers[1].SetTexture(&tangentMap.buffer);
        toObject.fBumpParameters = gml::Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        toObject.fUseTangentFrame = true;
        gml::Vector4f object = ShadeNormalMapFloat4(r.f, &toObject);
        const V3 o{Decode(object[0]), Decode(object[1]), Decode(object[2])};
        // A tangent-space normal (x, y, z) stands for x * T + y * B + z * N.
        const V3 expected{tangentNormal.x * t.x + tangentNormal.y * b.x + tangentNormal.z * n.x,
                          tangentNormal.x * t.y + tangentNormal.y * b.y + tangentNormal.z * n.y,
                          tangentNormal.x * t.z + tangentNormal.y * b.z + tangentNormal.z * n.z};
        // One 8-bit step is 1/127, about 0.008, so a tolerance of 1e-4 holds only while the
        // colours stay unquantised floats.
        EXPECT_NEAR(o.x, expected.x, 1e-4);
        EXPECT_NEAR(o.y, expected.y, 1e-4);
        EXPECT_NEAR(o.z, expected.z, 1e-4);

        FillFloat(objectMap, object);
        KivSimpleRasterizerShaderParameters toTangent;
        toTangent.fTextureSamplers[0].SetTexture(&objectMap.buffer);
        const gml::Vector4f back = ShadeTangentNormalMapFloat4(r.f, &toTangent);
        EXPECT_NEAR(Decode(back[0]), tangentNormal.x, 1e-4);
        EXPECT_NEAR(Decode(back[1]), tangentNormal.y, 1e-4);
        EXPECT_NEAR(Decode(back[2]), tangentNormal.z, 1e-4);
        // Alpha 0 would mean a frame that cannot be inverted.
        EXPECT_EQ(back[3], 1.0f);
    }
}

TEST(SoftwareShaders, TangentShaderFallbacks) {
    RasterTestBuffer map(2, 2, 32);
    KivSimpleRasterizerShaderParameters p;
    p.fTextureSamplers[0].SetTexture(&map.buffer);
    Record r;
    r.Set(4, 1, 0, 0);
    r.Set(7, 0, 1, 0);
    r.Set(10, 0, 0, 1);
    FillFloat(map, gml::Vector4f(1.0f, 0.0f, 0.0f, 0.9f));  // not opaque enough: flat
    gml::Vector4f c = ShadeTangentNormalMapFloat4(r.f, &p);
    // The stored red would decode to 128/127 along T; 127/255 in c[0] shows that the texel was
    // ignored.
    EXPECT_NEAR(c[2], 254.0 / 255.0, 1e-6);
    EXPECT_NEAR(c[0], 127.0 / 255.0, 1e-6);
    FillFloat(map, gml::Vector4f(1.0f, 0.5f, 0.5f, 1.0f));
    r.Set(7, 1, 0, 0);  // B parallel to T: no frame to invert
    c = ShadeTangentNormalMapFloat4(r.f, &p);
    EXPECT_EQ(c[3], 0.0f);
    r.Set(10, 0, 0, 0);  // no normal
    c = ShadeTangentNormalMapFloat4(r.f, &p);
    EXPECT_EQ(c[3], 0.0f);
}

TEST(SoftwareShaders, TextureShaderBlendsOverTheBaseColour) {
    RasterTestBuffer tex(2, 2, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            tex.SetWord(y, x, 0x80FF0000u);  // red, alpha 128
    const float a = 128.0f / 255.0f;
    Record r;
    r.Set(1, 0.5f, 0.5f, 1.0f);
    r.Set(10, 0.0f, 0.0f, 1.0f);
    struct Case {
        bool texture, vertexColours, multiply, ignoreAlpha;
        gml::Vector4f expected;
    };
    // With the texture (1, 0, 0, a) over the green base, plain blending is texture * a + base * (1
    // - a) in all four channels, so alpha is a * a + 1 - a, about 0.75. Multiply scales the base
    // by the texture's alpha: (0, 1, 0, 1) * a. With ignoreAlpha the base colour comes back
    // unchanged.
    const Case cases[] = {
        {false, false, false, false, gml::Vector4f(0.0f, 1.0f, 0.0f, 1.0f)},
        {false, true, false, false, gml::Vector4f(0.0f, 0.0f, 1.0f, 1.0f)},
        {true, false, false, false, gml::Vector4f(a, 1.0f - a, 0.0f, a * a + (1.0f - a))},
        {true, false, true, false, gml::Vector4f(0.0f, a, 0.0f, a)},
        {true, false, false, true, gml::Vector4f(0.0f, 1.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        KivSimpleRasterizerShaderParameters p;
        p.fBaseColor = gml::Vector4f(0.0f, 1.0f, 0.0f, 1.0f);
        if (c.texture) p.fTextureSamplers[0].SetTexture(&tex.buffer);
        p.fUseVertexColors = c.vertexColours;
        p.fModeSwitches = gml::Vector4f(0.0f, c.multiply ? 1.0f : 0.0f, 0.0f, 0.0f);
        p.fIgnoreTextureAlpha = c.ignoreAlpha;
        const gml::Vector4f out = ShadeTextureWithBaseColorFloat4(r.f, &p);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out[k], c.expected[k], 1e-5) << k;
    }
}

TEST(SoftwareShaders, SamplersReadOppositeRowsAndStopShortOfTheLastColumn) {
    RasterTestBuffer b8(4, 2, 8), b32(4, 2, 32);
    for (int x = 0; x < 4; ++x) {
        // Row 0 varies in red and row 1 is pure blue, so the blue channel tells which row was
        // read.
        b8.SetWord(0, x, 0xFF000000u | uint32_t(x * 60) << 16);
        b8.SetWord(1, x, 0xFF000000u | 0xFFu);
        for (int y = 0; y < 2; ++y) {
            float* t = b32.Float4(y, x);
            t[0] = float(x) * 60.0f, t[1] = float(y), t[2] = 0.0f, t[3] = 1.0f;
        }
    }
    KivSimpleRasterizerTextureSampler s8, s32;
    s8.SetTexture(&b8.buffer);
    s32.SetTexture(&b32.buffer);
    // s = 1: x = width - 1.5 = 2.5, between the last two columns.
    EXPECT_NEAR(SampleTexture4UByte(&s8, 1.0f, 0.0f)[0], 150.0 / 255.0, 1e-5);
    // (120 + 180) / 2 = 150; float texels come back unscaled, whereas bytes are divided by 255.
    EXPECT_NEAR(SampleTexture4Float(&s32, 1.0f, 0.0f)[0], 150.0, 1e-4);
    // t = 0 is the first row for 8 bits, the last for floats.
    EXPECT_EQ(SampleTexture4UByte(&s8, 0.0f, 0.0f)[2], 0.0f);
    EXPECT_EQ(SampleTexture4Float(&s32, 0.0f, 0.0f)[1], 1.0f);
    // A sampler without a texture yields alpha 0, but a null sampler yields alpha 1.
    KivSimpleRasterizerTextureSampler unset;
    EXPECT_EQ(SampleTexture4UByte(&unset, 0.5f, 0.5f)[3], 0.0f);
    EXPECT_EQ(SampleTexture4UByte(nullptr, 0.5f, 0.5f)[3], 1.0f);
    EXPECT_EQ(unset.width, -1);
}

TEST(SoftwareShaders, PackTruncatesAndClamps) {
    // The input is on the 0 to 255 scale: 254.9 gives FE, -3 gives 00, 300 gives FF, and 128.7
    // gives 80 in the alpha byte.
    EXPECT_EQ(PackFloat4ToValid8Bit(gml::Vector4f(254.9f, -3.0f, 300.0f, 128.7f)), 0x80FE00FFu);
}
