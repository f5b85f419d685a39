// The readback: combining two stereo eyes, the error-drawing row bytes, and GL frames read
// from the frame target on the real context (colour, depth map, a failed read).

#include "engine/gl/engine/KivGLEngine.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "state/source/KivRenderStyle.h"
#include "tests/engine/gl/engine/EngineFrameKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

#include "state/source/KivStereoType.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"

namespace {

// Images of width x height BGRA pixels whose bytes name their eye, pixel and channel.
struct Eyes {
    Eyes(int w, int h) : width(w), height(h), kept(4 * w * h), current(4 * w * h) {
        for (int i = 0; i < w * h; ++i) {
            for (int c = 0; c < 3; ++c) {
                kept[4 * i + c] = static_cast<uint8_t>(100 + c);
                current[4 * i + c] = static_cast<uint8_t>(10 + c);
            }
            kept[4 * i + 3] = current[4 * i + 3] = 255;
        }
    }
    const uint8_t* At(int x, int y) const { return &current[4 * (y * width + x)]; }
    int width, height;
    std::vector<uint8_t> kept, current;
};

}  // namespace

TEST(KivGLEngineReadback, StereoKindsTakeTheKeptEyeWhereTheyShould) {
    BoundEngine bound;
    KivGLEngine& engine = *bound.engine;
    {
        Eyes eyes(3, 2);
        eyes.kept[3] = eyes.current[3] = 100;
        engine.CombineStereoBuffers(eyes.kept.data(), eyes.current.data(), 3, 2,
                                    static_cast<unsigned>(KivStereoType::RedBlue));
        EXPECT_EQ(eyes.At(0, 0)[2], 102) << "red from the kept eye";
        EXPECT_EQ(eyes.At(0, 0)[0], 10);
        EXPECT_EQ(eyes.At(0, 0)[1], 11);
        EXPECT_EQ(eyes.At(0, 0)[3], 150) << "3 x ((100 + 100) >> 2)";
        EXPECT_EQ(eyes.At(1, 0)[3], 255) << "3 x 127 = 381, capped";
    }
    {
        Eyes eyes(2, 1);
        engine.CombineStereoBuffers(eyes.kept.data(), eyes.current.data(), 2, 1,
                                    static_cast<unsigned>(KivStereoType::HorizontalInterlaced));
        EXPECT_EQ(eyes.At(0, 0)[0], 100) << "a one-row image is all kept eye";
        EXPECT_EQ(eyes.At(1, 0)[0], 100);
    }
    {
        Eyes eyes(3, 3);
        engine.CombineStereoBuffers(eyes.kept.data(), eyes.current.data(), 3, 3,
                                    static_cast<unsigned>(KivStereoType::HorizontalInterlaced));
        EXPECT_EQ(eyes.At(1, 0)[0], 100);
        EXPECT_EQ(eyes.At(1, 1)[0], 10);
        EXPECT_EQ(eyes.At(1, 2)[0], 100);
    }
    for (const KivStereoType kind : {KivStereoType::VerticalInterlaced, KivStereoType::Alioscopy}) {
        Eyes eyes(3, 2);
        engine.CombineStereoBuffers(eyes.kept.data(), eyes.current.data(), 3, 2,
                                    static_cast<unsigned>(kind));
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(eyes.At(0, y)[1], 101);
            EXPECT_EQ(eyes.At(1, y)[1], 11);
            EXPECT_EQ(eyes.At(2, y)[1], 101);
        }
    }
    {
        Eyes eyes(2, 2);
        const std::vector<uint8_t> before = eyes.current;
        engine.CombineStereoBuffers(eyes.kept.data(), eyes.current.data(), 2, 2,
                                    static_cast<unsigned>(KivStereoType::SideBySideParallel));
        EXPECT_EQ(eyes.current, before) << "other kinds combine nothing";
    }
}

// With alpha to invert, every pixel of an interlaced result has its alpha inverted once:
// those the kept eye gives and those the current eye keeps.
TEST(KivGLEngineReadback, InterlacedEyesInvertEveryAlphaOnce) {
    BoundEngine bound;
    KivGLEngine& engine = *bound.engine;
    bound.engine->fFrame.fAnalysis.fRenderAnalysisFlags = KIV_POSTPROCESS_INVERT_ALPHA;
    for (const KivStereoType kind :
         {KivStereoType::HorizontalInterlaced, KivStereoType::VerticalInterlaced}) {
        Eyes eyes(3, 3);
        for (int i = 0; i < 9; ++i) {
            eyes.kept[4 * i + 3] = 40;
            eyes.current[4 * i + 3] = 60;
        }
        engine.CombineStereoBuffers(eyes.kept.data(), eyes.current.data(), 3, 3,
                                    static_cast<unsigned>(kind));
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                const bool fromKept =
                    (kind == KivStereoType::HorizontalInterlaced ? y : x) % 2 == 0;
                EXPECT_EQ(eyes.At(x, y)[3], fromKept ? 255 - 40 : 255 - 60) << x << "," << y;
                EXPECT_EQ(eyes.At(x, y)[0], fromKept ? 100 : 10);
            }
        }
    }
}

TEST(KivGLEngineReadback, FillDrawBufferSetsRowBytesAndWritesNoPixel) {
    BoundEngine bound;
    std::vector<uint8_t> pixels(64, 0x33);
    RenderDrawBuffer& b = bound.record->destination;
    b.pixels = pixels.data();
    b.tileRect = {0, 5, 1, 15};
    b.rowBytes = 7;
    bound.engine->FillDrawBuffer(nullptr);
    EXPECT_EQ(b.rowBytes, 40);
    EXPECT_EQ(pixels, std::vector<uint8_t>(64, 0x33));
    RenderDrawBuffer own;
    own.tileRect = {0, 0, 1, 3};
    own.rowBytes = 1;
    bound.engine->FillDrawBuffer(&own);
    EXPECT_EQ(own.rowBytes, 1) << "a buffer without pixels keeps its row bytes";
}

// ----- Reading a GL frame on the real context ---------------------------------------------------

namespace {

// An engine in the full tier with its own context current, a host buffer of width x height
// (rows of 4 x width + 20 bytes, or 16 x width for 32 bits) and a frame that needs OpenGL.
struct GLFrame {
    GLFrame(int w, int h, int bits = 8)
        : width(w),
          height(h),
          record(std::make_unique<RenderRecord>()),
          engine(std::make_unique<GLEngineProbe>()) {
        record->state.ownTarget = 1;
        const int rowBytes = bits == 32 ? 16 * w : 4 * w + 20;
        pixels.assign(static_cast<size_t>(rowBytes) * h, 0x5a);
        RenderDrawBuffer& b = record->destination;
        b.pixels = pixels.data();
        b.rowBytes = rowBytes;
        b.bitsPerChannel = bits;
        b.imageWidth = w;
        b.imageHeight = h;
        b.tileRect = {0, 0, h, w};
        b.documentRect = b.tileRect;
        engine->BindRenderRecord(record.get());
        int error = -1;
        usable = engine->Initialize(error) && error == kKivNoError &&
                 engine->fRenderers.GL() != nullptr &&
                 engine->fGLContextManager->ActivateCurrentGLContext();
        engine->fFrame.fAnalysis.fRenderAnalysisFlags = KIV_RENDER_NEEDS_OPENGL;
    }
    ~GLFrame() {
        engine->fGLContextManager->DeactivateCurrentGLContext();
        engine.reset();
    }
    int Readback() {
        int error = -1;
        engine->DoGLReadback(error, &record->destination);
        return error;
    }
    // Byte c of pixel x of the host buffer's row r, by the row bytes the readback left.
    uint8_t Byte(int x, int r, int c) const {
        return pixels[static_cast<size_t>(r) * record->destination.rowBytes + 4 * x + c];
    }
    float Float(int x, int r, int c) const {
        float value;
        std::memcpy(&value,
                    &pixels[static_cast<size_t>(r) * record->destination.rowBytes + 16 * x + 4 * c],
                    sizeof value);
        return value;
    }

    int width, height;
    std::unique_ptr<RenderRecord> record;
    std::unique_ptr<GLEngineProbe> engine;
    std::vector<uint8_t> pixels;
    bool usable = false;
};

void ClearRegion(int x, int y, int w, int h, float r, float g, float b, float a) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// Window depth of the plane z_ndc = -0.3 + 0.6 x_ndc at the centre of column x, for the
// default depth range.
double PlaneDepth(int x, int width) {
    const double xNdc = (x + 0.5) / width * 2.0 - 1.0;
    return 0.5 * (-0.3 + 0.6 * xNdc + 1.0);
}

// Draws that plane over the lower half of the frame target, nothing above it.
void DrawTiltedPlane(int width, int height) {
    glViewport(0, 0, width, height);
    glUseProgram(0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glBegin(GL_QUADS);
    glVertex3f(-1.0f, -1.0f, -0.3f - 0.6f);
    glVertex3f(1.0f, -1.0f, -0.3f + 0.6f);
    glVertex3f(1.0f, 0.0f, -0.3f + 0.6f);
    glVertex3f(-1.0f, 0.0f, -0.3f - 0.6f);
    glEnd();
    glDepthFunc(GL_LESS);
}

}  // namespace

// The frame target is read whatever is bound at the end of the frame; its bottom row comes
// first, in BGRA, in rows of 4 x width bytes, and the analysis' alpha rule is applied.
TEST(KivGLEngineReadback, ReadsTheFrameTargetBottomRowFirstInBGRA) {
    GLFrame frame(6, 4);
    ASSERT_TRUE(frame.usable);
    frame.engine->BindFrameTarget(6, 4);
    ClearRegion(0, 0, 6, 4, 0.2f, 0.4f, 0.6f, 1.0f);
    ClearRegion(1, 0, 1, 1, 1.0f, 0.0f, 0.0f, 0.25f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    frame.engine->fFrame.fAnalysis.fRenderAnalysisFlags |= KIV_POSTPROCESS_INVERT_ALPHA;
    EXPECT_EQ(frame.Readback(), kKivNoError);
    const RenderDrawBuffer& b = frame.record->destination;
    EXPECT_EQ(b.rowBytes, 24);
    EXPECT_EQ((std::array<int16_t, 4>{b.channelPositions[0], b.channelPositions[1],
                                      b.channelPositions[2], b.channelPositions[3]}),
              (std::array<int16_t, 4>{2, 1, 0, 3}));
    EXPECT_EQ(frame.Byte(0, 0, 0), 153);
    EXPECT_EQ(frame.Byte(0, 0, 1), 102);
    EXPECT_EQ(frame.Byte(0, 0, 2), 51);
    EXPECT_EQ(frame.Byte(0, 0, 3), 0) << "opaque GL alpha stored as transparency 0";
    EXPECT_EQ(frame.Byte(1, 0, 2), 255) << "the bottom row of the GL frame comes first";
    EXPECT_EQ(frame.Byte(1, 0, 0), 0);
    EXPECT_EQ(frame.Byte(1, 0, 3), 255 - 64);
    EXPECT_EQ(frame.Byte(1, 3, 2), 51);
    EXPECT_EQ(frame.pixels[4 * 24], 0x5a) << "nothing written past the packed rows";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A Depth Map frame of a tilted plane reads as (1 - d) x 255 of the analytic depth d within
// one level, opaque; where nothing was drawn, depth 1 gives grey 0 with alpha 0. In 32 bits
// the same as floats, in rows of 16 x width bytes.
TEST(KivGLEngineReadback, DepthMapIsTheAnalyticDepthInverted) {
    constexpr int kSize = 32;
    for (const int bits : {8, 32}) {
        GLFrame frame(kSize, kSize, bits);
        ASSERT_TRUE(frame.usable);
        frame.record->state.settings.facesOn = 1;
        frame.record->state.settings.faceStyle = KivFaceStyle::DepthMap;
        frame.engine->BindFrameTarget(kSize, kSize);
        ClearRegion(0, 0, kSize, kSize, 0.0f, 0.0f, 0.0f, 0.0f);
        DrawTiltedPlane(kSize, kSize);
        EXPECT_EQ(frame.Readback(), kKivNoError);
        EXPECT_EQ(frame.record->destination.rowBytes, (bits == 32 ? 16 : 4) * kSize);
        int worst = 0;
        double worstFloat = 0.0;
        for (int r = 0; r < kSize / 2; ++r) {
            for (int x = 0; x < kSize; ++x) {
                const double d = PlaneDepth(x, kSize);
                if (bits == 32) {
                    worstFloat = std::max(worstFloat, std::abs(frame.Float(x, r, 0) - (1.0 - d)));
                    EXPECT_EQ(frame.Float(x, r, 3), 1.0f);
                } else {
                    worst = std::max(worst, std::abs(frame.Byte(x, r, 1) - int((1.0 - d) * 255)));
                    EXPECT_EQ(frame.Byte(x, r, 3), 255);
                }
            }
        }
        EXPECT_LE(worst, 1);
        EXPECT_LE(worstFloat, 1.0 / 255.0);
        const int background = kSize - 1;
        if (bits == 32) {
            EXPECT_EQ(frame.Float(3, background, 0), 0.0f);
            EXPECT_EQ(frame.Float(3, background, 3), 0.0f);
        } else {
            EXPECT_EQ(frame.Byte(3, background, 0), 0);
            EXPECT_EQ(frame.Byte(3, background, 3), 0);
        }
    }
}

// A frame that paints by reverse projection is the paint rasterizer's: the readback reads
// no GL pixel, and reports the rasterizer's rows in BGRA.
TEST(KivGLEngineReadback, PaintedFrameIsTheRasterizersOwn) {
    GLFrame frame(5, 3);
    ASSERT_TRUE(frame.usable);
    frame.record->state.settings.textureSpaceMode = KivTextureSpaceMode::ReverseProjection;
    int error = -1;
    frame.engine->DoBeginRender(error);
    ASSERT_EQ(error, kKivNoError);
    std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t{0x77});
    frame.record->destination.rowBytes = 999;
    const std::vector<uint8_t> painted = frame.pixels;
    frame.engine->BindFrameTarget(5, 3);
    ClearRegion(0, 0, 5, 3, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(frame.Readback(), kKivNoError);
    EXPECT_EQ(frame.pixels, painted);
    EXPECT_EQ(frame.record->destination.rowBytes, 5 * 4);
    EXPECT_EQ(frame.record->destination.channelPositions[0], 2);
    EXPECT_EQ(frame.record->destination.channelPositions[2], 0);
}

// A GL failure while reading is this frame's error, not a success, and refuses the following
// frames (their begin answers 3, with rows the host's error drawing can use); once the engine
// is initialised again, a good frame is read back.
TEST(KivGLEngineReadback, AFailedReadFailsItsFrameAndRefusesTheNextUntilInitialized) {
    GLFrame frame(4, 4);
    ASSERT_TRUE(frame.usable);
    GLuint incomplete = 0;
    glGenFramebuffers(1, &incomplete);
    glBindFramebuffer(GL_FRAMEBUFFER, incomplete);
    EXPECT_EQ(frame.Readback(), kKivErrFailure);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "no error left pending";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &incomplete);

    frame.record->destination.rowBytes = 999;
    int error = -1;
    frame.engine->DoBeginRender(error);
    EXPECT_EQ(error, kKivErrOutOfMemory) << "the next frame is refused";
    EXPECT_EQ(frame.record->destination.rowBytes, 4 * 4);
    error = -1;
    ASSERT_TRUE(frame.engine->Initialize(error));
    ASSERT_EQ(error, kKivNoError);
    ASSERT_TRUE(frame.engine->fGLContextManager->ActivateCurrentGLContext());
    frame.engine->DoBeginRender(error);
    EXPECT_EQ(error, kKivNoError) << "initialised again";
    frame.engine->BindFrameTarget(4, 4);
    ClearRegion(0, 0, 4, 4, 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(frame.Readback(), kKivNoError);
    EXPECT_EQ(frame.Byte(2, 2, 1), 255);
    EXPECT_EQ(frame.Byte(2, 2, 2), 0);
}

// ----- A Depth Map frame through the engine ------------------------------------------------------

// A Depth Map frame of a tilted plane drawn by the engine holds (1 - d) x 255 of the plane's
// analytic window depth d at every pixel centre, within one level: each pixel's ray (through
// the camera's own unprojection) meets the plane, and the camera projects that point.
TEST(KivGLEngineReadback, DepthMapFrameOfATiltedPlaneIsItsAnalyticDepth) {
    BridgeSceneKit::HostScene scene;
    BridgeSceneKit::MeshShape plane;
    plane.positions = {
        {-3.0f, -3.0f, -1.0f}, {3.0f, -3.0f, -3.0f}, {3.0f, 3.0f, -3.0f}, {-3.0f, 3.0f, -1.0f}};
    plane.triangles = {{0, 1, 2}, {0, 2, 3}};
    scene.AddMesh(plane, scene.AddMaterial("plane"));
    scene.Finish();
    constexpr int kWidth = 48, kHeight = 40;
    EngineFrameKit::Frame frame(scene, kWidth, kHeight, 8);
    RenderState& state = frame.record->state;
    state.resourceProvider = kivtest::ServeResourceFolder;
    state.settings.faceStyle = KivFaceStyle::DepthMap;
    state.renderQuality = KivRenderQuality::InteractiveLow;
    ASSERT_TRUE(frame.Prepare());
    ASSERT_EQ(frame.Render(), kKivNoError);
    ASSERT_EQ(frame.record->destination.rowBytes, 4 * kWidth);

    const TulCamera& camera = *frame.engine->fFrame.fCameras.fCenterCamera;
    gml::Matrix4f unproject, projection, modelView;
    ASSERT_TRUE(camera.GetNormalizedUnprojectionMatrix(unproject, kKivWorldSpace, false));
    camera.GetCameraProjectionMatrix(projection);
    camera.GetCameraModelViewMatrix(modelView);
    // The quad's plane: n . p = c with n = (1, 0, 3) and c = -6 (z = -2 - x / 3).
    const gml::Vector4f normal{1.0f, 0.0f, 3.0f, 0.0f};
    const float offset = -6.0f;
    int compared = 0, worst = 0;
    for (int row = 0; row < kHeight; ++row) {
        for (int x = 0; x < kWidth; ++x) {
            if (frame.Channel8(x, row, 3) != 255) continue;
            // Buffer row 0 is the tile's top row; screen y runs downwards.
            const float sx = (x + 0.5f) / kWidth;
            const float sy = 1.0f - (row + 0.5f) / kHeight;
            gml::Vector4f nearPoint = unproject * gml::Vector4f{sx, sy, 0.0f, 1.0f};
            gml::Vector4f farPoint = unproject * gml::Vector4f{sx, sy, 1.0f, 1.0f};
            nearPoint = nearPoint * (1.0f / nearPoint.e[3]);
            farPoint = farPoint * (1.0f / farPoint.e[3]);
            const gml::Vector4f ray = farPoint - nearPoint;
            const float t = (offset - gml::Dot3(normal, nearPoint)) / gml::Dot3(normal, ray);
            const gml::Vector4f hit = nearPoint + ray * t;
            const gml::Vector4f clip = projection * (modelView * hit);
            const double d = 0.5 * clip.e[2] / clip.e[3] + 0.5;
            const int expected = static_cast<int>((1.0 - d) * 255.0);
            worst = std::max(worst, std::abs(frame.Channel8(x, row, 0) - expected));
            ++compared;
        }
    }
    EXPECT_GT(compared, kWidth * kHeight / 4);
    EXPECT_LE(worst, 1);
}

// With the dump marker naming a folder, an Unlit Texture frame's readback writes its raw
// frame and its composited RGB image there, numbered one after the other.
TEST(KivGLEngineReadback, DumpMarkerWritesTwoNumberedFilesPerUnlitFrame) {
    ScopedTempFolder dumps;
    ScopedMarkerFile marker("dump_gl.txt", dumps.Path() + "\n");
    EngineFrameKit::TwoQuads quads;
    EngineFrameKit::Frame frame(quads.scene, 8, 6, 8);
    RenderState& state = frame.record->state;
    state.resourceProvider = kivtest::ServeResourceFolder;
    state.settings.faceStyle = KivFaceStyle::UnlitTexture;
    state.renderQuality = KivRenderQuality::InteractiveLow;
    ASSERT_TRUE(frame.Prepare());
    ASSERT_EQ(frame.Render(), kKivNoError);
    std::vector<std::string> names = EntriesOf(dumps.Path());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    const std::string raw = names[0].find("_RGB") == std::string::npos ? names[0] : names[1];
    const std::string rgb = raw == names[0] ? names[1] : names[0];
    EXPECT_NE(raw.find("_Render_GL_8_x_6_rb32_Mode_32.raw"), std::string::npos) << raw;
    EXPECT_NE(rgb.find("_Render_GL_8_x_6_rb32_Mode_32_RGB.raw"), std::string::npos) << rgb;
    EXPECT_EQ(std::stoi(rgb), std::stoi(raw) + 1);
    EXPECT_EQ(ReadWholeFile(dumps.File(raw))->size(), 8u * 6u * 4u);
    EXPECT_EQ(ReadWholeFile(dumps.File(rgb))->size(), 8u * 6u * 3u);
}
