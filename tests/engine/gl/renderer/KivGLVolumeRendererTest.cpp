// The volume renderer against what the layers and the emission-absorption model predict:
// the 3D texture read back holds the host's layers and follows a changed or hidden layer
// slice by slice; maximum intensity projection along each axis (the node turned each time)
// equals the CPU maximum per column; a uniform cube lets through the analytic transparency;
// the nearer of two slabs wins from either side; a transfer curve recolours as a CPU lookup
// says; a cross section draws each half in its own style; a second frame uploads nothing and
// a release is recovered from. The size rule, the slice counts and the program prefixes are
// checked against their closed forms.

#include "engine/gl/renderer/KivGLVolumeRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/source/KivErrorCodes.h"
#include "engine/gl/renderer/KivCgVolumeShader.h"
#include "engine/gl/renderer/KivVolumeSignature.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "tests/engine/gl/renderer/RendererSceneKit.h"
#include "tests/engine/gl/renderer/VolumeSceneKit.h"
#include "tests/opengl_core/GLDrawingFixture.h"

namespace {

using voltest::kFirstLayer;
using voltest::VolumeScene;

constexpr int kView = 48;

// ----- Program names and sizes ---------------------------------------------------------------

TEST(VolumeSignature, PrefixHoldsOneLinePerSwitchInTableOrder) {
    struct Case {
        int color, transfer, shading;
        const char* prefix;
    };
    const Case cases[] = {
        {0, 0, 0, "#define USE_VOLUME_COLOR\n\r"},
        {1, 0, 0, ""},
        {1, 1, 0, "#define USE_VOLUME_1D_TRANSFER_FUNCTION\n\r"},
        {2, 1, 1,
         "#define USE_VOLUME_GRADIENT_SOLID_RENDERING\n\r#define "
         "USE_VOLUME_1D_TRANSFER_FUNCTION\n\r"
         "#define USE_VOLUME_SHADING_GRADIENT\n\r"},
    };
    for (const Case& c : cases) {
        KivVolumeSignature signature;
        signature.colorMode = c.color;
        signature.transferFunction = c.transfer;
        signature.shadingGradient = c.shading;
        EXPECT_EQ(GenerateKivVolumeShaderPrefixString(signature), c.prefix);
    }
}

TEST(VolumeSignature, HashCoversNamesAndSwitches) {
    KivVolumeSignature main;
    KivVolumeSignature clip = main;
    clip.fragmentFile = kKivVolumeClipPlaneFragmentSource;
    KivVolumeSignature shaded = main;
    shaded.shadingGradient = 1;
    const std::string hash = ComputeShaderSignatureHash(main);
    ASSERT_EQ(hash.size(), 32u);
    EXPECT_TRUE(std::all_of(hash.begin(), hash.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    }));
    EXPECT_EQ(hash, ComputeShaderSignatureHash(KivVolumeSignature{}));
    EXPECT_NE(hash, ComputeShaderSignatureHash(clip));
    EXPECT_NE(hash, ComputeShaderSignatureHash(shaded));
    EXPECT_FALSE(TulAbstractShaderSignature(main).IsEqual(TulAbstractShaderSignature(clip)));
}

// The size rule: powers of two, the GPU's edge, and ((video memory) - 64 MiB) * 0.8 bytes at
// four bytes a texel, halving the largest axis first.
TEST(VolumeBricks, SizeRuleMeetsEdgeLimitAndVideoMemoryBudget) {
    struct Case {
        int width, height, depth;
        uint32_t video;
        int32_t edge;
        std::array<int32_t, 3> size;
        bool zScaled;
    };
    const uint32_t mib = 1024u * 1024u;
    const Case cases[] = {
        {100, 60, 20, 128 * mib, 1024, {128, 64, 32}, false},
        {300, 300, 300, 512 * mib, 1024, {512, 512, 256}, true},
        {600, 8, 8, 128 * mib, 512, {512, 8, 8}, false},
        {1, 1, 1, 128 * mib, 1024, {2, 2, 2}, false},
        // The engine's fixed 128 MiB leave 53,687,091 bytes: 256^3 always loses depth.
        {256, 256, 256, 128 * mib, 1024, {256, 256, 128}, true},
        // Below 64 MiB no size fits; the rule still ends.
        {64, 64, 64, 32 * mib, 1024, {2, 2, 2}, true},
    };
    for (const Case& c : cases) {
        KivHardwareSupportFlags flags;
        flags.fVideoMemoryBytes = c.video;
        KivGLVolumeRenderer renderer;
        renderer.BindEngineInfo(nullptr, nullptr, nullptr, &flags, nullptr, nullptr);
        renderer.SetMaximum3DTextureSize(c.edge);
        KivGLVolumeBrick brick;
        renderer.CalculateBrick3DTextureSize(brick, c.width, c.height, c.depth);
        EXPECT_EQ(brick.textureSize[0], c.size[0]) << c.width << "x" << c.height << "x" << c.depth;
        EXPECT_EQ(brick.textureSize[1], c.size[1]) << c.width << "x" << c.height << "x" << c.depth;
        EXPECT_EQ(brick.textureSize[2], c.size[2]) << c.width << "x" << c.height << "x" << c.depth;
        EXPECT_EQ(brick.zScaled, c.zScaled);
        if (c.zScaled) {
            EXPECT_EQ(brick.sourceDepth, c.depth);
        }
    }
    EXPECT_EQ(KivGLVolumeRenderer::CapMaximum3DTextureSize(2048), 1024);
    EXPECT_EQ(KivGLVolumeRenderer::CapMaximum3DTextureSize(512), 512);
    EXPECT_TRUE(KivGLVolumeRenderer::RendererStringIsRefused("NVIDIA GeForce 7300 GT OpenGL"));
    EXPECT_TRUE(KivGLVolumeRenderer::RendererStringIsRefused("GeForce 7300 GT by NVIDIA"));
    EXPECT_FALSE(KivGLVolumeRenderer::RendererStringIsRefused("NVIDIA GeForce 7300 GS"));
}

TEST(VolumeDrawing, SliceCountFollowsStyleShadingAndQuality) {
    struct Case {
        int base;
        uint64_t style;
        uint8_t shading;
        KivRenderQuality quality;
        int slices;
    };
    const Case cases[] = {
        {256, KivVolumeStyle::AlphaBlended, 1, KivRenderQuality::InteractiveLow, 170},
        {256, KivVolumeStyle::SolidShaded, 1, KivRenderQuality::InteractiveLow, 512},
        {256, KivVolumeStyle::MaximumIntensity, 1, KivRenderQuality::InteractiveLow, 85},
        {256, KivVolumeStyle::TransferFunction, 1, KivRenderQuality::Interactive, 512},
        {256, KivVolumeStyle::AlphaBlended, 0, KivRenderQuality::Interactive, 256},
        // Two slices a third of the time would be none.
        {2, KivVolumeStyle::AlphaBlended, 0, KivRenderQuality::InteractiveLow, 1},
    };
    RenderState state;
    KivGLVolumeRenderer renderer;
    renderer.BindEngineInfo(nullptr, nullptr, &state, nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        state.renderQuality = c.quality;
        KivRenderSettings settings{kKivBlankRecord};
        settings.volumeStyle = c.style;
        settings.volumeShading = c.shading;
        renderer.SetBaseSliceCount(c.base);
        EXPECT_EQ(renderer.FrameSliceCount(settings), c.slices) << std::hex << c.style;
    }
}

TEST(VolumeBricks, LayersThatCannotMakeAVolumeAreRefused) {
    struct Case {
        int32_t width, height, channels, bits;
        const char* why;
    };
    const Case cases[] = {
        {16, 16, 3, 8, "three channels have no volume format"},
        {16, 16, 1, 4, "below 8 bits the channel count divides by zero"},
        {70000, 4, 1, 8, "a side over 65,535 does not fit the host's sizes"},
    };
    for (const Case& c : cases) {
        VolumeScene scene(4);
        auto& layer = scene.host.Set(kFirstLayer, c.width, c.height, c.channels);
        layer.bits = c.bits;
        EXPECT_FALSE(scene.volume.Calculate3DTextureParameters(scene.mesh)) << c.why;
        EXPECT_TRUE(scene.volume.WholeVolumeBrick().memoryCache.empty()) << c.why;
    }
}

// ----- On the GL context ---------------------------------------------------------------------

class VolumeRendering : public GLDrawing {
  protected:
    void SetUp() override {
        GLDrawing::SetUp();
        if (HasFatalFailure()) return;
        glViewport(0, 0, kView, kView);
    }

    // Orthographic view of [-1.25, 1.25]^2 looking down -z, the node turned by the rotation.
    static void LoadView(float angle, float x, float y, float z) {
        KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
        KivMultiplyCurrentProjectionMatrixByOrtho(-1.25, 1.25, -1.25, 1.25, -10.0, 10.0);
        KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
        if (angle != 0.0f) KivMultiplyCurrentModelviewMatrixByRotationAroundAxis(angle, x, y, z);
    }
    // The object-space point under the centre of pixel (px, py) in the plane through the
    // origin facing the viewer.
    static gml::Vector4f ObjectPointAt(int px, int py) {
        gml::Matrix4f modelview, projection;
        KivGetCurrentGLMatrix(modelview, kKivModelviewMatrixMode);
        KivGetCurrentGLMatrix(projection, kKivProjectionMatrixMode);
        const gml::Matrix4f inverse = gml::Inverse(projection * modelview);
        const float nx = (px + 0.5f) / kView * 2.0f - 1.0f;
        const float ny = (py + 0.5f) / kView * 2.0f - 1.0f;
        const float originDepth = (projection * gml::Vector4f(0.0f, 0.0f, 0.0f, 1.0f))[2];
        const gml::Vector4f clip(nx, ny, originDepth, 1.0f);
        return inverse * clip;
    }
    static std::array<float, 4> At(const std::vector<float>& pixels, int x, int y) {
        const size_t i = (static_cast<size_t>(y) * kView + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
    static void Render(VolumeScene& scene) {
        scene.volume.UpdateRenderBufferDimensions(kView, kView);
        scene.volume.RenderVolumeMesh(scene.mesh);
    }
};

// A view of 1500 x 800 over a buffer of 1024 x 1024 draws into 1024 x 800 and composites
// with scales (1024 / 1500, 1); the same proportions on a smaller buffer here.
TEST_F(VolumeRendering, ViewLargerThanTheBufferScalesTheComposite) {
    VolumeScene scene(2);
    ASSERT_TRUE(scene.Initialize(32));
    struct Case {
        int width, height;
        float scaleX, scaleY;
    };
    const Case cases[] = {
        {47, 25, 32.0f / 47.0f, 1.0f}, {20, 64, 1.0f, 0.5f}, {32, 32, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        scene.volume.UpdateRenderBufferDimensions(c.width, c.height);
        EXPECT_FLOAT_EQ(scene.volume.CompositeScales()[0], c.scaleX) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(scene.volume.CompositeScales()[1], c.scaleY) << c.width << "x" << c.height;
    }
    EXPECT_EQ(scene.volume.BufferSize(), (std::array<int32_t, 2>{32, 32}));
}

// A flat box (zero thickness) is neither uploaded nor drawn, and divides nothing by zero.
TEST_F(VolumeRendering, FlatVolumeIsNotDrawn) {
    VolumeScene scene(4);
    for (int z = 0; z < 4; ++z)
        scene.SetGreyLayer(z, 4, 4, [](int, int) { return uint8_t{200}; });
    scene.mesh->untransformedBox.zMin = scene.mesh->untransformedBox.zMax = 0.0f;
    ASSERT_TRUE(scene.Initialize(kView));
    LoadView(30.0f, 1, 0, 0);
    Render(scene);
    EXPECT_EQ(scene.volume.TextureUploads(), 0);
    const auto pixels = scene.BufferPixels();
    EXPECT_FLOAT_EQ(At(pixels, kView / 2, kView / 2)[3], 1.0f);
}

// A surface shown as a volume is, for now, a solid red block of 256^3 (z-scaled to 128
// layers under the engine's 128 MiB), drawn at ten times the opacity.
TEST_F(VolumeRendering, SurfaceAsVolumeIsASolidRedBlock) {
    VolumeScene scene(1);
    scene.volume.SetVolumeFromSurface(true);
    ASSERT_TRUE(scene.Initialize(kView));
    LoadView(20.0f, 0, 1, 0);
    Render(scene);
    const KivGLVolumeBrick& brick = scene.volume.WholeVolumeBrick();
    EXPECT_EQ(brick.textureSize[2], 128);
    EXPECT_TRUE(brick.zScaled);
    const auto centre = At(scene.BufferPixels(), kView / 2, kView / 2);
    EXPECT_GT(centre[0], 0.95f);
    EXPECT_LT(centre[1], 0.02f);
    EXPECT_LT(centre[2], 0.02f);
    EXPECT_LT(centre[3], 0.05f);
}

// Reads texture layer by layer as one byte per texel (luminance volumes).
std::vector<uint8_t> ReadBack3D(uint32_t texture, const std::array<int32_t, 3>& size, GLenum format,
                                int bytes) {
    std::vector<uint8_t> texels(static_cast<size_t>(size[0]) * size[1] * size[2] * bytes);
    glBindTexture(GL_TEXTURE_3D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, 0, format, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    return texels;
}

uint8_t LayerValue(int z, int x, int y) {
    return static_cast<uint8_t>(10 + 40 * z + 3 * x + 7 * y);
}

TEST_F(VolumeRendering, TextureHoldsTheLayersAndFollowsAChangedOrHiddenLayer) {
    constexpr int kSlices = 5, kWidth = 8, kHeight = 4;
    VolumeScene scene(kSlices);
    for (int z = 0; z < kSlices; ++z)
        scene.SetGreyLayer(z, kWidth, kHeight, [z](int x, int y) { return LayerValue(z, x, y); });
    // A layer of another size must not be read past its end: its slice stays empty.
    scene.SetGreyLayer(3, kWidth / 2, kHeight, [](int, int) { return uint8_t{200}; });
    ASSERT_TRUE(scene.Initialize(kView));
    LoadView(0.0f, 0, 0, 0);
    Render(scene);

    const KivGLVolumeBrick& brick = scene.volume.WholeVolumeBrick();
    const std::array<int32_t, 3> size{brick.textureSize[0], brick.textureSize[1],
                                      brick.textureSize[2]};
    ASSERT_EQ(size, (std::array<int32_t, 3>{kWidth, kHeight, 8}));
    // Texel (x, y, z): y counts from the bottom, the layer's rows from the top.
    auto expected = [&](int z, int x, int y) -> uint8_t {
        if (z >= kSlices || z == 3) return 0;
        return LayerValue(z, x, kHeight - 1 - y);
    };
    auto check = [&](const char* when, int changed, uint8_t (*changedValue)(int, int, int)) {
        const auto texels = ReadBack3D(brick.textureID, size, GL_LUMINANCE, 1);
        int wrong = 0;
        for (int z = 0; z < size[2]; ++z)
            for (int y = 0; y < size[1]; ++y)
                for (int x = 0; x < size[0]; ++x) {
                    const uint8_t want = z == changed ? changedValue(z, x, y) : expected(z, x, y);
                    wrong += texels[(static_cast<size_t>(z) * size[1] + y) * size[0] + x] != want;
                }
        EXPECT_EQ(wrong, 0) << when;
    };
    check("after the first frame", -1, nullptr);

    // The host changes layer 1: only slice 1 changes.
    scene.SetGreyLayer(1, kWidth, kHeight,
                       [](int x, int) { return static_cast<uint8_t>(250 - x); });
    KivMarvaneTextureKey key;
    key.MakeDefaultMarvaneTextureKey(kFirstLayer + 1, "slice 1");
    scene.volume.HandleMarvaneTextureUpdate(key);
    check("after layer 1 changed", 1,
          [](int, int x, int) { return static_cast<uint8_t>(250 - x); });

    // The host hides layer 1 (layer id -n - 1, name empty): slice 1 becomes empty.
    key.MakeDefaultMarvaneTextureKey(~(kFirstLayer + 1), "");
    scene.volume.HandleMarvaneTextureUpdate(key);
    check("after layer 1 was hidden", 1, [](int, int, int) { return uint8_t{0}; });
}

// A layer that the host cannot deliver leaves its slice empty and the volume is drawn without
// it: the frame succeeds, and the next frame neither uploads the texture again nor asks the
// host for any layer.
TEST_F(VolumeRendering, LayerTheHostCannotDeliverIsAnEmptySlice) {
    constexpr int kSlices = 4, kWidth = 8, kHeight = 4, kMissing = 2;
    VolumeScene scene(kSlices);
    for (int z = 0; z < kSlices; ++z)
        scene.SetGreyLayer(z, kWidth, kHeight, [z](int x, int y) { return LayerValue(z, x, y); });
    scene.host.layers.erase(kFirstLayer + kMissing);
    ASSERT_TRUE(scene.Initialize(kView));
    LoadView(0.0f, 0, 0, 0);
    Render(scene);
    EXPECT_EQ(scene.volume.TakeFrameError(), kKivNoError);
    const int requests = scene.host.pixelRequests;
    Render(scene);
    EXPECT_EQ(scene.volume.TakeFrameError(), kKivNoError);
    EXPECT_EQ(scene.volume.TextureUploads(), 1);
    EXPECT_EQ(scene.host.pixelRequests, requests);

    const KivGLVolumeBrick& brick = scene.volume.WholeVolumeBrick();
    const std::array<int32_t, 3> size{brick.textureSize[0], brick.textureSize[1],
                                      brick.textureSize[2]};
    const auto texels = ReadBack3D(brick.textureID, size, GL_LUMINANCE, 1);
    int wrong = 0;
    for (int z = 0; z < kSlices; ++z)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t want = z == kMissing ? 0 : LayerValue(z, x, kHeight - 1 - y);
                wrong += texels[(static_cast<size_t>(z) * size[1] + y) * size[0] + x] != want;
            }
    EXPECT_EQ(wrong, 0);
}

TEST_F(VolumeRendering, LongLayerNamesStillMatchTheirUpdates) {
    VolumeScene scene(2);
    const std::string longName(100, 'n');
    for (auto* material : scene.list.List().materials)
        std::snprintf(material->maps[KivTexturePurpose::Diffuse].textureName,
                      sizeof material->maps[0].textureName, "%s", longName.c_str());
    for (int z = 0; z < 2; ++z)
        scene.SetGreyLayer(z, 4, 4, [](int, int) { return uint8_t{50}; });
    ASSERT_TRUE(scene.Initialize(kView));
    LoadView(0.0f, 0, 0, 0);
    Render(scene);
    ASSERT_EQ(scene.volume.SliceRecords().size(), 2u);
    EXPECT_EQ(std::string(scene.volume.SliceRecords()[1].name), longName.substr(0, 63));
    EXPECT_EQ(scene.volume.FindVolumeSlice(kFirstLayer + 1, longName.c_str()), 1);
    EXPECT_EQ(scene.volume.FindVolumeSlice(kFirstLayer + 1, "other"), -1);
    EXPECT_EQ(scene.volume.FindVolumeSlice(kFirstLayer + 1, nullptr), 1);
}

// A 16^3 volume of 4^3 blocks of one value each, seeded: along any column the samples of the
// linear filter meet every block's plateau, so the projection's maximum is the blocks'.
TEST_F(VolumeRendering, MaximumIntensityAlongEachAxisMatchesTheColumnMaximum) {
    constexpr int kEdge = 16, kBlock = 4, kBlocks = kEdge / kBlock;
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> values(0, 255);
    uint8_t block[kBlocks][kBlocks][kBlocks];
    for (auto& plane : block)
        for (auto& row : plane)
            for (auto& value : row)
                value = static_cast<uint8_t>(values(random));
    VolumeScene scene(kEdge);
    for (int z = 0; z < kEdge; ++z)
        scene.SetGreyLayer(z, kEdge, kEdge, [&](int x, int y) {
            return block[z / kBlock][(kEdge - 1 - y) / kBlock][x / kBlock];  // rows from the top
        });
    scene.state->settings.volumeStyle = KivVolumeStyle::MaximumIntensity;
    ASSERT_TRUE(scene.Initialize(kView));
    const KivBoundingBox tbox = [&] {
        LoadView(0.0f, 0, 0, 0);
        Render(scene);
        return scene.volume.WholeVolumeBrick().textureBox;
    }();

    // Texture coordinate of object coordinate p on an axis, and its block when p lies well
    // inside a block's plateau (-1 otherwise).
    const float tmin[3] = {tbox.xMin, tbox.yMin, tbox.zMin};
    const float tmax[3] = {tbox.xMax, tbox.yMax, tbox.zMax};
    auto blockOf = [&](int axis, float p) {
        const float t = tmin[axis] + (p + 1.0f) / 2.0f * (tmax[axis] - tmin[axis]);
        const float texel = t * kEdge;
        const int index = static_cast<int>(std::floor(texel / kBlock));
        const float inside = texel - index * kBlock;
        return inside > 0.75f && inside < kBlock - 0.75f && index >= 0 && index < kBlocks ? index
                                                                                          : -1;
    };
    struct View {
        float angle, x, y, z;
        int axis;  // the object axis along the view
    };
    const View views[] = {{0.0f, 0, 0, 0, 2}, {90.0f, 0, 1, 0, 0}, {-90.0f, 1, 0, 0, 1}};
    for (const View& view : views) {
        LoadView(view.angle, view.x, view.y, view.z);
        Render(scene);
        const auto pixels = scene.BufferPixels();
        int compared = 0;
        for (int py = 0; py < kView; ++py)
            for (int px = 0; px < kView; ++px) {
                const gml::Vector4f p = ObjectPointAt(px, py);
                const float q[3] = {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
                int cell[3] = {0, 0, 0};
                bool plateau = true;
                for (int axis = 0; axis < 3; ++axis) {
                    if (axis == view.axis) continue;
                    if (std::fabs(q[axis]) >= 1.0f) plateau = false;
                    cell[axis] = plateau ? blockOf(axis, q[axis]) : -1;
                    plateau = plateau && cell[axis] >= 0;
                }
                if (!plateau) continue;
                int maximum = 0;
                for (int k = 0; k < kBlocks; ++k) {
                    cell[view.axis] = k;
                    maximum = std::max<int>(maximum, block[cell[2]][cell[1]][cell[0]]);
                }
                const auto rgba = At(pixels, px, py);
                EXPECT_NEAR(rgba[0], maximum / 255.0f, 0.01f)
                    << "axis " << view.axis << " pixel " << px << "," << py;
                EXPECT_NEAR(rgba[3], 1.0f - maximum / 255.0f, 0.01f);
                ++compared;
            }
        EXPECT_GT(compared, 100) << "axis " << view.axis;
        // The maximum equation never outlives the volume pass: the composite adds.
        GLint equation = 0;
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
        EXPECT_EQ(equation, GL_FUNC_ADD);
    }
    scene.Keep("maximum_intensity.png");
}

// Slices k = 0 .. n - 1 lie at C - 0.65 d V + k (1.3 d / n) V; each one inside the cube takes
// away the share density x (step / edge) of what is left.
TEST_F(VolumeRendering, UniformCubeLetsThroughTheAnalyticTransparency) {
    constexpr int kEdge = 8;
    constexpr uint8_t kGrey = 128;
    VolumeScene scene(kEdge);
    for (int z = 0; z < kEdge; ++z)
        scene.SetGreyLayer(z, kEdge, kEdge, [](int, int) { return kGrey; });
    ASSERT_TRUE(scene.Initialize(kView));
    LoadView(0.0f, 0, 0, 0);
    Render(scene);

    const int n = kEdge;  // base count, shading off, final-looking quality
    const float diagonal = 2.0f * std::sqrt(3.0f);
    const float step = 1.3f * diagonal / n;
    int inside = 0;
    for (int k = 0; k < n; ++k) {
        const float z = -0.65f * diagonal + k * step;
        inside += z > -1.0f && z <= 1.0f;
    }
    const float density = kGrey / 255.0f;
    const float alpha = density * (step / 2.0f);
    const float transparency = std::pow(1.0f - alpha, static_cast<float>(inside));
    const auto pixels = scene.BufferPixels();
    const auto centre = At(pixels, kView / 2, kView / 2);
    EXPECT_NEAR(centre[3], transparency, 0.01f);
    EXPECT_NEAR(centre[0], density * (1.0f - transparency), 0.01f);
    // Outside the cube nothing is drawn.
    const auto corner = At(pixels, 0, 0);
    EXPECT_FLOAT_EQ(corner[3], 1.0f);
    EXPECT_FLOAT_EQ(corner[0], 0.0f);
}

// The composite onto an 8-bit target: straight colour and opacity for the host's pixel
// buffer; premultiplied colour over what the view held, and its transparency, when the engine
// draws straight into the host's view.
TEST_F(VolumeRendering, CompositeTurnsTransparencyIntoOpacity) {
    constexpr int kEdge = 8;
    constexpr uint8_t kGrey = 128;
    VolumeScene scene(kEdge);
    for (int z = 0; z < kEdge; ++z)
        scene.SetGreyLayer(z, kEdge, kEdge, [](int, int) { return kGrey; });
    ASSERT_TRUE(scene.Initialize(kView));
    rendertest::OffscreenTarget target(kView);
    const float density = kGrey / 255.0f;
    for (const bool premultiplied : {false, true}) {
        scene.volume.SetPremultipliedOutput(premultiplied);
        LoadView(0.0f, 0, 0, 0);
        Render(scene);
        const float transparency = At(scene.BufferPixels(), kView / 2, kView / 2)[3];
        ASSERT_LT(transparency, 0.9f);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        scene.volume.DisplayVolumeRenderingResult();
        const auto pixel = target.At(kView / 2, kView / 2);
        const float colour = premultiplied ? density * (1.0f - transparency) : density;
        const float alpha = premultiplied ? transparency : 1.0f - transparency;
        ExpectColor(pixel, colour, colour, colour, alpha, 3);
        ExpectColor(target.At(1, 1), 0.0f, 0.0f, 0.0f, premultiplied ? 1.0f : 0.0f, 1);
    }
}

TEST_F(VolumeRendering, NearerOfTwoSlabsWinsFromEitherSide) {
    constexpr int kEdge = 8;
    const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    VolumeScene scene(kEdge);
    for (int z = 0; z < kEdge; ++z)
        scene.SetColourLayer(z, kEdge, kEdge, z < kEdge / 2 ? red : blue);  // blue towards +z
    scene.state->settings.volumeOpacity = 4.0f;
    ASSERT_TRUE(scene.Initialize(kView));
    struct Side {
        float angle;
        bool blueNear;
    };
    for (const Side side : {Side{0.0f, true}, Side{180.0f, false}}) {
        LoadView(side.angle, 0, 1, 0);
        Render(scene);
        const auto centre = At(scene.BufferPixels(), kView / 2, kView / 2);
        const float nearColour = side.blueNear ? centre[2] : centre[0];
        const float farColour = side.blueNear ? centre[0] : centre[2];
        EXPECT_GT(nearColour, 0.6f) << "seen from angle " << side.angle;
        EXPECT_LT(farColour, 0.25f * nearColour) << "seen from angle " << side.angle;
    }
}

// Colour curves of their own per channel, the opacity curve full: the slices are opaque, so
// the image is the lookup of the texel's density, linear between the 4096 texels.
TEST_F(VolumeRendering, TransferCurveRecoloursAsACPULookupPredicts) {
    constexpr int kEdge = 8;
    constexpr uint8_t kGrey = 90;
    VolumeScene scene(kEdge);
    for (int z = 0; z < kEdge; ++z)
        scene.SetGreyLayer(z, kEdge, kEdge, [](int, int) { return kGrey; });
    KivRenderSettings& settings = scene.state->settings;
    settings.volumeStyle = KivVolumeStyle::TransferFunction;
    settings.volumeOpacity = 10.0f;
    for (int i = 0; i < kKivVolumeTransferEntries; ++i) {
        settings.transferCurves[0][i] = static_cast<uint16_t>(32767 - i * 8);  // falling red
        settings.transferCurves[1][i] = static_cast<uint16_t>(i * 4);          // rising green
        settings.transferCurves[2][i] = 40000;  // doubled past the range: saturates
        settings.transferCurves[3][i] = 32767;  // full opacity, taken as it is
    }
    ASSERT_TRUE(scene.Initialize(kView));
    LoadView(0.0f, 0, 0, 0);
    Render(scene);

    const KivVolumeTransferStaging* staging = scene.volume.TransferStaging(0);
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ((*staging)[4 * 0 + 0], 65534);
    EXPECT_EQ((*staging)[4 * 10 + 1], 80);
    EXPECT_EQ((*staging)[4 * 10 + 2], 65535);
    EXPECT_EQ((*staging)[4 * 10 + 3], 32767);

    auto lookup = [&](int curve, float density) {
        const float position = density * kKivVolumeTransferTexels - 0.5f;
        const int i =
            std::clamp(static_cast<int>(std::floor(position)), 0, kKivVolumeTransferTexels - 2);
        const float f = std::clamp(position - i, 0.0f, 1.0f);
        const float a = (*staging)[4 * i + curve] / 65535.0f;
        const float b = (*staging)[4 * (i + 1) + curve] / 65535.0f;
        return a + (b - a) * f;
    };
    const float density = kGrey / 255.0f;
    const auto centre = At(scene.BufferPixels(), kView / 2, kView / 2);
    EXPECT_NEAR(centre[0], lookup(0, density), 0.02f);
    EXPECT_NEAR(centre[1], lookup(1, density), 0.02f);
    EXPECT_NEAR(centre[2], 1.0f, 0.02f);
    EXPECT_NEAR(centre[3], 0.0f, 0.01f);
    scene.Keep("transfer_function.png");
}

// The plane x = 0 with the cross section on: the kept half in the primary style (a red
// transfer curve), the other half in the second side's (a green one).
TEST_F(VolumeRendering, CrossSectionDrawsEachHalfInItsOwnStyle) {
    constexpr int kEdge = 8;
    VolumeScene scene(kEdge);
    for (int z = 0; z < kEdge; ++z)
        scene.SetGreyLayer(z, kEdge, kEdge, [](int, int) { return uint8_t{160}; });
    auto paint = [](KivRenderSettings& settings, int channel) {
        settings.volumesOn = 1;
        settings.volumeStyle = KivVolumeStyle::TransferFunction;
        settings.volumeOpacity = 10.0f;
        for (int i = 0; i < kKivVolumeTransferEntries; ++i) {
            for (int c = 0; c < 3; ++c)
                settings.transferCurves[c][i] = c == channel ? 32767 : 0;
            settings.transferCurves[3][i] = 32767;
        }
    };
    KivCrossSection& section = scene.state->crossSection;
    paint(scene.state->settings, 0);
    paint(section.secondSide, 1);
    section.on = 1;
    section.axis = KivCrossSectionAxis::X;
    section.showAvatar = 0;
    section.showOutline = 0;
    KivClipPlane& plane = scene.glRenderer.GetClipPlane();
    ASSERT_TRUE(plane.CalculateClippingPlaneEquation(&section, &scene.mesh->untransformedBox,
                                                     &scene.mesh->untransformedBox));
    plane.fEnabled = true;
    ASSERT_TRUE(scene.Initialize(kView));
    LoadView(0.0f, 0, 0, 0);
    plane.glUpdateEyeSpaceEquation(nullptr);
    Render(scene);

    const auto pixels = scene.BufferPixels();
    const float* e = plane.fEquation;
    for (const int px : {kView / 2 - 8, kView / 2 + 8}) {
        const gml::Vector4f p = ObjectPointAt(px, kView / 2);
        const bool kept = e[0] * p[0] + e[1] * p[1] + e[2] * p[2] + e[3] >= 0.0f;
        const auto rgba = At(pixels, px, kView / 2);
        EXPECT_NEAR(rgba[kept ? 0 : 1], 1.0f, 0.02f) << "pixel " << px;
        EXPECT_NEAR(rgba[kept ? 1 : 0], 0.0f, 0.02f) << "pixel " << px;
    }
    scene.Keep("cross_section.png");
}

// The cut, shown, is one more layer between the halves with the sample's own opacity: it
// multiplies the transparency behind the pixel by 1 - density.
TEST_F(VolumeRendering, CutShowsTheVolumeAtItsOwnOpacity) {
    constexpr int kEdge = 8;
    constexpr uint8_t kGrey = 128;
    VolumeScene scene(kEdge);
    for (int z = 0; z < kEdge; ++z)
        scene.SetGreyLayer(z, kEdge, kEdge, [](int, int) { return kGrey; });
    KivCrossSection& section = scene.state->crossSection;
    section.on = 1;
    section.axis = KivCrossSectionAxis::X;
    section.showAvatar = 0;
    section.secondSide.volumesOn = 0;  // only the kept half
    KivClipPlane& plane = scene.glRenderer.GetClipPlane();
    ASSERT_TRUE(plane.CalculateClippingPlaneEquation(&section, &scene.mesh->untransformedBox,
                                                     &scene.mesh->untransformedBox));
    plane.fEnabled = true;
    ASSERT_TRUE(scene.Initialize(kView));
    auto transparencyAtCentre = [&](bool cut) {
        section.showOutline = cut ? 1 : 0;
        LoadView(60.0f, 0, 1, 0);
        plane.glUpdateEyeSpaceEquation(nullptr);
        Render(scene);
        return At(scene.BufferPixels(), kView / 2, kView / 2)[3];
    };
    const float without = transparencyAtCentre(false);
    const float with = transparencyAtCentre(true);
    ASSERT_GT(without, 0.05f);
    EXPECT_NEAR(with / without, 1.0f - kGrey / 255.0f, 0.02f);
}

TEST_F(VolumeRendering, SecondFrameUploadsNothingAndReleaseIsRecovered) {
    constexpr int kEdge = 8;
    VolumeScene scene(kEdge);
    for (int z = 0; z < kEdge; ++z)
        scene.SetGreyLayer(z, kEdge, kEdge,
                           [z](int x, int) { return static_cast<uint8_t>(20 * z + x); });
    ASSERT_TRUE(scene.Initialize(kView));
    LoadView(30.0f, 1, 1, 0);
    Render(scene);
    const auto first = scene.BufferPixels();
    const int requests = scene.host.pixelRequests;
    Render(scene);
    EXPECT_EQ(scene.volume.TextureUploads(), 1);
    EXPECT_EQ(scene.host.pixelRequests, requests);

    scene.volume.ReleaseGPUResources();
    EXPECT_FALSE(scene.volume.RenderBuffersReady());
    EXPECT_EQ(scene.volume.WholeVolumeBrick().textureID, kKivVolumeNoTexture);
    ASSERT_TRUE(scene.Initialize(kView));
    Render(scene);
    EXPECT_EQ(scene.volume.TextureUploads(), 2);
    const auto again = scene.BufferPixels();
    ASSERT_EQ(first.size(), again.size());
    float worst = 0.0f;
    for (size_t i = 0; i < first.size(); ++i)
        worst = std::max(worst, std::fabs(first[i] - again[i]));
    EXPECT_LT(worst, 1e-3f);
    // The maximum blend equation of another style never outlives its frame.
    GLint equation = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    EXPECT_EQ(equation, GL_FUNC_ADD);
}

// Every style draws the cube and leaves the corners clear; the images are for looking at.
TEST_F(VolumeRendering, EveryStyleDrawsTheVolume) {
    constexpr int kEdge = 16;
    VolumeScene scene(kEdge);
    for (int z = 0; z < kEdge; ++z)
        scene.SetGreyLayer(z, kEdge, kEdge, [z](int x, int y) {
            const float dx = x - 7.5f, dy = y - 7.5f, dz = z - 7.5f;
            const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
            return static_cast<uint8_t>(r < 7.0f ? 255.0f * (1.0f - r / 7.0f) : 0.0f);
        });
    for (int i = 0; i < kKivVolumeTransferEntries; ++i) {
        scene.state->settings.transferCurves[0][i] = static_cast<uint16_t>(i * 8);
        scene.state->settings.transferCurves[1][i] = static_cast<uint16_t>(32767 - i * 8);
        scene.state->settings.transferCurves[2][i] = 16000;
        scene.state->settings.transferCurves[3][i] = static_cast<uint16_t>(i * 8);
    }
    ASSERT_TRUE(scene.Initialize(kView));
    struct Style {
        uint64_t style;
        const char* name;
    };
    const Style styles[] = {{KivVolumeStyle::Normal, "normal"},
                            {KivVolumeStyle::MaximumIntensity, "maximum_intensity"},
                            {KivVolumeStyle::AlphaBlended, "alpha_blended"},
                            {KivVolumeStyle::TransferFunction, "transfer_function"},
                            {KivVolumeStyle::SolidShaded, "solid_shaded"}};
    for (const Style& style : styles) {
        scene.state->settings.volumeStyle = style.style;
        scene.state->settings.volumeShading = 1;
        scene.state->settings.volumeOpacity = 3.0f;  // brighter pictures
        LoadView(25.0f, 1, 1, 0);
        Render(scene);
        const auto pixels = scene.BufferPixels();
        EXPECT_LT(At(pixels, kView / 2, kView / 2)[3], 0.95f) << style.name;
        EXPECT_FLOAT_EQ(At(pixels, 0, 0)[3], 1.0f) << style.name;
        scene.Keep(std::string("style_") + style.name + ".png");
    }
}

}  // namespace
