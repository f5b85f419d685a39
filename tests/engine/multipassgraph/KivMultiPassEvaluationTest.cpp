// Multi-pass graphs evaluated on the offscreen context with the GL scene renderer: a scene
// copied through a custom shader against the direct frame, a tiled blur against a CPU blur,
// branch arithmetic and float targets against closed forms, and the errors and the state a
// pass leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/multipassgraph/KivIMultiPassEngine.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassGraph.h"
#include "scene/source/KivMaterial.h"
#include "tests/engine/gl/cache/CacherTestFixture.h"
#include "tests/engine/multipassgraph/MultiPassGLKit.h"

namespace {

using mptest::EngineFramebuffer;
using mptest::GraphTestEngine;
using rendertest::RendererScene;

class MultiPassEvaluation : public CacherTest {
  protected:
    void SetUp() override {
        CacherTest::SetUp();
        KivSetShaderSourceProvider(mptest::ServeTextsThenResources);
        mptest::ServedTexts()["mp_quad_v.glsl"] = mptest::kQuadVertex;
        mptest::ServedTexts()["mp_copy_f.glsl"] = R"(
uniform sampler2D image;
varying vec2 uv;
void main() { gl_FragColor = texture2D(image, uv); }
)";
    }
    void TearDown() override {
        mptest::ServedTexts().clear();
        CacherTest::TearDown();
    }

    // A custom kernel of the two named stages with image inputs "<name>:<sampler>[:slot]".
    static std::string CustomKernel(const std::string& name, const std::string& fragment,
                                    const std::vector<std::string>& inputs,
                                    const std::string& precision = "") {
        std::string text =
            "<kernel name=\"" + name +
            "\"><shader type=\"custom\" api=\"glsl\" vertexFileName=\"mp_quad_v.glsl\" "
            "fragmentFileName=\"" +
            fragment + "\"/>";
        for (const std::string& input : inputs) {
            const size_t colon = input.find(':');
            const size_t second = input.find(':', colon + 1);
            text += "<image_input name=\"" + input.substr(0, colon) + "\" sampler2Dbind=\"" +
                    input.substr(colon + 1, second - colon - 1) + "\"";
            if (second != std::string::npos)
                text += " sampler2Dslot=\"" + input.substr(second + 1) + "\"";
            if (!precision.empty()) text += " precision=\"" + precision + "\"";
            text += "/>";
        }
        return text + "</kernel>";
    }
    static std::string Connect(const std::string& from, const std::string& to,
                               const std::string& input, const std::string& output = "result") {
        return "<connect fromNode=\"" + from + "\" fromOutput=\"" + output + "\" toNode=\"" + to +
               "\" toInput=\"" + input + "\"/>";
    }
    static std::string SceneAndCopyGraph() {
        return "<graph><kernel name=\"scene\"><shader type=\"standard\"/></kernel>" +
               CustomKernel("copy", "mp_copy_f.glsl", {"image:image"}) +
               "<node name=\"sceneNode\" kernel=\"scene\"/><node name=\"copyNode\" "
               "kernel=\"copy\"/><node name=\"marvanePixels\"/>" +
               Connect("sceneNode", "copyNode", "image") +
               Connect("copyNode", "marvanePixels", "pixels") + "</graph>";
    }

    // A grey square across the middle and a smaller red one up and to the left, nearer.
    static void BuildAsymmetricScene(RendererScene& scene) {
        scene.host.AddMaterial();
        KivMaterial* red = scene.host.AddMaterial();
        red->diffuse = {1.0f, 0.0f, 0.0f};
        scene.AddSquare(1.4f, 0.0f, 0);
        KivMesh* mark = scene.AddSquare(0.5f, 0.5f, 1);
        for (int v = 0; v < mark->vertexCount; ++v) {
            mark->vertices[v][0] -= 1.6f;
            mark->vertices[v][1] += 1.2f;
        }
        scene.AddInfiniteLight(0.3f, 0.4f, 1.0f);
    }

    // The asymmetric scene, prepared with its floor, an engine aimed at it and a frame of the
    // engine's size to draw into.
    struct AimedScene {
        AimedScene(int32_t width, int32_t height, GLint format = GL_RGBA8)
            : engine(Prepared(scene), width, height), frame(width, height, format) {
            engine.AimCamera();
        }

        // Draws the frame straight through the camera, keeps its pixels in direct and clears
        // the frame for the graph's; the engine's code.
        int DrawDirect(std::vector<uint8_t>& direct) {
            const int code = engine.DrawDirectFrame();
            direct = frame.Pixels();
            frame.Clear();
            return code;
        }

        static RendererScene& Prepared(RendererScene& scene) {
            BuildAsymmetricScene(scene);
            scene.Prepare(true, 4.0f);
            return scene;
        }

        RendererScene scene;
        GraphTestEngine engine;
        EngineFramebuffer frame;
    };
};

struct Difference {
    int largest = 0;
    int over = 0;  // channels more than the tolerance apart
};
Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    Difference d;
    for (size_t i = 0; i < a.size(); ++i) {
        const int diff = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
        d.largest = std::max(d.largest, diff);
        if (diff > tolerance) ++d.over;
    }
    return d;
}

TEST_F(MultiPassEvaluation, SceneCopiedThroughACustomShaderMatchesTheDirectFrameRightWayUp) {
    constexpr int32_t kWidth = 96, kHeight = 64;
    mptest::ServedTexts()["copy.xml"] = SceneAndCopyGraph();
    AimedScene aimed(kWidth, kHeight);
    GraphTestEngine& engine = aimed.engine;
    std::vector<uint8_t> direct;
    ASSERT_EQ(aimed.DrawDirect(direct), 0);

    KivMasterRenderer master(&engine, mptest::ServeTextsThenResources);
    KivMultiPassGraph graph(&master);
    ASSERT_TRUE(graph.InitializeFromXMLfile("copy.xml"));
    EXPECT_EQ(engine.DrawGraphFrame(graph, master), 0);
    const std::vector<uint8_t> graphed = aimed.frame.Pixels();
    mptest::KeepPNG("mp_copy_direct.png", direct, kWidth, kHeight);
    mptest::KeepPNG("mp_copy_graph.png", graphed, kWidth, kHeight);
    ExpectNoGLError();

    const Difference d = Compare(direct, graphed, 1);
    EXPECT_EQ(d.over, 0) << "largest " << d.largest;
    // The red mark sits up and to the left in the view: in the engine's frames the first
    // row read back is the view's top row.
    double rows = 0.0, columns = 0.0;
    int red = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint8_t* p = &graphed[(static_cast<size_t>(y) * kWidth + x) * 4];
            if (p[0] > p[1] + 80 && p[3] == 255) {
                rows += y;
                columns += x;
                ++red;
            }
        }
    ASSERT_GT(red, 50);
    // Centre (-1.6, 1.2) of a 6 x 4 unit view: column (3 - 1.6) / 6 x 96, row (2 - 1.2) / 4 x 64.
    EXPECT_NEAR(columns / red, 1.4 / 6.0 * kWidth, 2.0);
    EXPECT_NEAR(rows / red, 0.8 / 4.0 * kHeight, 2.0);
    EXPECT_EQ(engine.views, 2);  // the direct frame and one scene image
    EXPECT_EQ(engine.scopeDepth, 0);
    master.ReleaseGPUResources();
    graph.ReleaseGPUResources();
}

// Every box of the blur is 2 r + 1 texels wide; the window's 12-pixel margin holds r = 12.
constexpr int kBlurRadius = 12;

std::string BlurFragment(bool horizontal, const std::string& sampler) {
    const std::string step = horizontal ? "vec2(1.0 / 512.0, 0.0)" : "vec2(0.0, 1.0 / 512.0)";
    return "uniform sampler2D " + sampler +
           ";\nvarying vec2 uv;\nvoid main() {\n    vec4 sum = vec4(0.0);\n"
           "    for (int i = -" +
           std::to_string(kBlurRadius) + "; i <= " + std::to_string(kBlurRadius) +
           "; ++i) sum += texture2D(" + sampler + ", uv + float(i) * " + step +
           ");\n    gl_FragColor = sum / " + std::to_string(2 * kBlurRadius + 1) + ".0;\n}\n";
}

// The separable box blur of RGBA8 rows, in doubles, rounded; pixels whose box leaves the
// image are not computed.
std::vector<double> CPUBlur(const std::vector<uint8_t>& in, int32_t width, int32_t height) {
    const int r = kBlurRadius;
    std::vector<double> across(in.size(), 0.0), out(in.size(), 0.0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = r; x < width - r; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0.0;
                for (int i = -r; i <= r; ++i)
                    sum += in[(static_cast<size_t>(y) * width + x + i) * 4 + c];
                across[(static_cast<size_t>(y) * width + x) * 4 + c] =
                    std::round(sum / (2 * r + 1));
            }
    for (int32_t y = r; y < height - r; ++y)
        for (int32_t x = r; x < width - r; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0.0;
                for (int i = -r; i <= r; ++i)
                    sum += across[(static_cast<size_t>(y + i) * width + x) * 4 + c];
                out[(static_cast<size_t>(y) * width + x) * 4 + c] = sum / (2 * r + 1);
            }
    return out;
}

TEST_F(MultiPassEvaluation, TiledBlurOfAWideFrameShowsNoSeamsAndMatchesACPUBlur) {
    constexpr int32_t kWidth = 1000, kHeight = 500;
    mptest::ServedTexts()["mp_blur_h_f.glsl"] = BlurFragment(true, "sceneImage");
    mptest::ServedTexts()["mp_blur_v_f.glsl"] = BlurFragment(false, "acrossImage");
    mptest::ServedTexts()["blur.xml"] =
        "<graph><kernel name=\"scene\"><shader type=\"standard\"/></kernel>" +
        CustomKernel("across", "mp_blur_h_f.glsl", {"image:sceneImage"}) +
        CustomKernel("down", "mp_blur_v_f.glsl", {"image:acrossImage"}) +
        "<node name=\"s\" kernel=\"scene\"/><node name=\"h\" kernel=\"across\"/>"
        "<node name=\"v\" kernel=\"down\"/><node name=\"marvanePixels\"/>" +
        Connect("s", "h", "image") + Connect("h", "v", "image") +
        Connect("v", "marvanePixels", "pixels") + "</graph>";
    // Squares in five colours across the tile seams at columns 488 and 976 and row 488.
    RendererScene scene;
    const KivColor colours[] = {{1.0f, 0.2f, 0.1f},
                                {0.1f, 0.9f, 0.3f},
                                {0.2f, 0.3f, 1.0f},
                                {0.9f, 0.9f, 0.1f},
                                {0.8f, 0.2f, 0.9f}};
    for (const KivColor& c : colours)
        scene.host.AddMaterial()->diffuse = c;
    struct Square {
        float h, x, y;
    };
    const Square squares[] = {{0.9f, -0.1f, 0.0f},
                              {0.5f, 3.8f, -1.2f},
                              {0.4f, -0.3f, -1.9f},
                              {0.7f, -2.8f, 0.9f},
                              {0.3f, 2.0f, 1.5f}};
    for (int i = 0; i < 5; ++i) {
        KivMesh* mesh = scene.AddSquare(squares[i].h, 0.1f * i, i);
        for (int v = 0; v < mesh->vertexCount; ++v) {
            mesh->vertices[v][0] += squares[i].x;
            mesh->vertices[v][1] += squares[i].y;
        }
    }
    scene.AddInfiniteLight(0.2f, 0.3f, 1.0f);
    scene.Prepare(true, 4.0f);
    GraphTestEngine engine(scene, kWidth, kHeight);
    engine.AimCamera();

    EngineFramebuffer frame(kWidth, kHeight);
    ASSERT_EQ(engine.DrawDirectFrame(), 0);
    const std::vector<double> expected = CPUBlur(frame.Pixels(), kWidth, kHeight);
    frame.Clear();
    KivMasterRenderer master(&engine, mptest::ServeTextsThenResources);
    KivMultiPassGraph graph(&master);
    ASSERT_TRUE(graph.InitializeFromXMLfile("blur.xml"));
    EXPECT_EQ(engine.DrawGraphFrame(graph, master), 0);
    const std::vector<uint8_t> blurred = frame.Pixels();
    mptest::KeepPNG("mp_blur.png", blurred, kWidth, kHeight);
    EXPECT_EQ(engine.views, 1 + 6);  // the direct frame, then one scene image per tile

    double largest = 0.0;
    int over = 0;
    for (int32_t y = kBlurRadius; y < kHeight - kBlurRadius; ++y)
        for (int32_t x = kBlurRadius; x < kWidth - kBlurRadius; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4 + c;
                const double d = std::abs(blurred[i] - expected[i]);
                largest = std::max(largest, d);
                if (d > 2.0) ++over;
            }
    EXPECT_EQ(over, 0) << "largest difference " << largest;
    // The frame holds colour on both sides of every seam.
    for (const int32_t seam : {488, 976}) {
        const size_t i = (static_cast<size_t>(250) * kWidth + seam) * 4;
        EXPECT_GT(expected[i + 3] + expected[i + 3 + 4 * kWidth * 200], 0.0) << seam;
    }
    master.ReleaseGPUResources();
    graph.ReleaseGPUResources();
    ExpectNoGLError();
}

// The scene feeds two branches (x 3, + 1) in float targets, which a third node adds: 4 s + 1
// at every pixel of scene value s, above 1 everywhere, in a float engine framebuffer.
TEST_F(MultiPassEvaluation, DiamondGraphAddsItsBranchesAndFloatTargetsKeepValuesAboveOne) {
    constexpr int32_t kWidth = 64, kHeight = 48;
    mptest::ServedTexts()["mp_times3_f.glsl"] =
        "uniform sampler2D forA;\nvarying vec2 uv;\n"
        "void main() { gl_FragColor = 3.0 * texture2D(forA, uv); }\n";
    mptest::ServedTexts()["mp_plus1_f.glsl"] =
        "uniform sampler2D forB;\nvarying vec2 uv;\n"
        "void main() { gl_FragColor = texture2D(forB, uv) + 1.0; }\n";
    mptest::ServedTexts()["mp_add_f.glsl"] =
        "uniform sampler2D aImage;\nuniform sampler2D bImage;\nvarying vec2 uv;\n"
        "void main() { gl_FragColor = texture2D(aImage, uv) + texture2D(bImage, uv); }\n";
    mptest::ServedTexts()["diamond.xml"] =
        "<graph><kernel name=\"scene\"><shader type=\"standard\"/></kernel>" +
        CustomKernel("times3", "mp_times3_f.glsl", {"image:forA"}) +
        CustomKernel("plus1", "mp_plus1_f.glsl", {"image:forB"}) +
        CustomKernel("add", "mp_add_f.glsl", {"a:aImage", "b:bImage"}, "FLOAT32") +
        "<node name=\"s\" kernel=\"scene\"/><node name=\"a\" kernel=\"times3\"/>"
        "<node name=\"b\" kernel=\"plus1\"/><node name=\"c\" kernel=\"add\"/>"
        "<node name=\"marvanePixels\"/>" +
        Connect("s", "a", "image") + Connect("s", "b", "image") + Connect("a", "c", "a") +
        Connect("b", "c", "b") + Connect("c", "marvanePixels", "pixels") + "</graph>";
    AimedScene aimed(kWidth, kHeight, GL_RGBA32F);
    GraphTestEngine& engine = aimed.engine;
    EngineFramebuffer& frame = aimed.frame;
    ASSERT_EQ(engine.DrawDirectFrame(), 0);
    const std::vector<float> direct = frame.FloatPixels();
    frame.Clear();
    KivMasterRenderer master(&engine, mptest::ServeTextsThenResources);
    KivMultiPassGraph graph(&master);
    ASSERT_TRUE(graph.InitializeFromXMLfile("diamond.xml"));
    engine.views = 0;
    EXPECT_EQ(engine.DrawGraphFrame(graph, master), 0);
    // Once per output connection; the second branch finds its input already rendered.
    EXPECT_EQ(engine.views, 2);
    const std::vector<float> sum = frame.FloatPixels();
    float highest = 0.0f;
    int over = 0;
    for (size_t i = 0; i < sum.size(); ++i) {
        highest = std::max(highest, sum[i]);
        // The scene image is 8-bit: s is clamped to 1 and off by up to half a step there.
        const float s = std::min(direct[i], 1.0f);
        if (std::abs(sum[i] - (4.0f * s + 1.0f)) > 2.1f / 255.0f) ++over;
    }
    EXPECT_EQ(over, 0);
    EXPECT_GT(highest, 4.0f);
    master.ReleaseGPUResources();
    graph.ReleaseGPUResources();
    ExpectNoGLError();
}

// Pixel column k of the frame shows the k-th four values: kiv_Dims, the alpha flags, the
// line colour, the line width, then the four columns of each of the seven matrices.
constexpr char kBuiltInsFragment[] = R"(
uniform vec4 kiv_Dims;
uniform vec4 kiv_PostProcessAlphaFlags;
uniform vec4 kiv_LineColorOpacity;
uniform float kiv_LineWidth;
uniform mat4 kiv_CameraMVPMatrix;
uniform mat4 kiv_CameraMVPMatrixInverted;
uniform mat4 kiv_CameraModelViewMatrix;
uniform mat4 kiv_CameraModelViewMatrixInverted;
uniform mat4 kiv_CameraProjectionMatrix;
uniform mat4 kiv_CameraProjectionMatrixInverted;
uniform mat4 kiv_TileUVToDocumentUV;
vec4 column(mat4 m, int c) {
    if (c == 0) return m[0];
    if (c == 1) return m[1];
    if (c == 2) return m[2];
    return m[3];
}
void main() {
    int k = int(gl_FragCoord.x);
    vec4 v = vec4(0.0);
    if (k == 0) v = kiv_Dims;
    else if (k == 1) v = kiv_PostProcessAlphaFlags;
    else if (k == 2) v = kiv_LineColorOpacity;
    else if (k == 3) v = vec4(kiv_LineWidth);
    else {
        int m = (k - 4) / 4;
        int c = k - 4 - 4 * m;
        if (m == 0) v = column(kiv_CameraMVPMatrix, c);
        else if (m == 1) v = column(kiv_CameraMVPMatrixInverted, c);
        else if (m == 2) v = column(kiv_CameraModelViewMatrix, c);
        else if (m == 3) v = column(kiv_CameraModelViewMatrixInverted, c);
        else if (m == 4) v = column(kiv_CameraProjectionMatrix, c);
        else if (m == 5) v = column(kiv_CameraProjectionMatrixInverted, c);
        else v = column(kiv_TileUVToDocumentUV, c);
    }
    gl_FragColor = v;
}
)";

gml::Matrix4f MatrixAt(const std::vector<float>& row, int index) {
    gml::Matrix4f m;
    const float* columns = &row[static_cast<size_t>(4 + 4 * index) * 4];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m(r, c) = columns[4 * c + r];
    return m;
}

void ExpectNear(const gml::Matrix4f& a, const gml::Matrix4f& b, float tolerance, const char* what) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tolerance) << what << " (" << r << ", " << c << ")";
}

TEST_F(MultiPassEvaluation, ShadersThatShowEachBuiltInInputReadBackTheComputedValues) {
    constexpr int32_t kWidth = 32, kHeight = 2;
    mptest::ServedTexts()["mp_builtins_f.glsl"] = kBuiltInsFragment;
    mptest::ServedTexts()["builtins.xml"] =
        "<graph>" + CustomKernel("show", "mp_builtins_f.glsl", {}) +
        "<node name=\"n\" kernel=\"show\"/><node name=\"marvanePixels\"/>" +
        Connect("n", "marvanePixels", "pixels") + "</graph>";
    RendererScene scene;
    BuildAsymmetricScene(scene);
    scene.Prepare(false);
    GraphTestEngine engine(scene, kWidth, kHeight);
    engine.AimCamera();
    scene.camera->CalculateSoftwareMatrices(false);
    engine.renderPassFlags = kKivRenderPassNeedsAlphaCorrection;
    engine.alphaFlags = kKivMultiPassInvertAlpha | kKivMultiPassDivideAlpha;
    KivRenderSettings& settings = engine.Primary();
    settings.edgesOn = 1;
    settings.edgeColor = {0.25f, 0.5f, 0.75f};
    settings.edgeWidth = 3.5f;
    EngineFramebuffer frame(kWidth, kHeight, GL_RGBA32F);
    KivMasterRenderer master(&engine, mptest::ServeTextsThenResources);
    KivMultiPassGraph graph(&master);
    ASSERT_TRUE(graph.InitializeFromXMLfile("builtins.xml"));
    ASSERT_EQ(engine.DrawGraphFrame(graph, master), 0);
    const std::vector<float> row = frame.FloatPixels();
    const auto four = [&row](int k) {
        return std::vector<float>(row.begin() + 4 * k, row.begin() + 4 * k + 4);
    };
    EXPECT_EQ(four(0), (std::vector<float>{32.0f, 2.0f, 1.0f, 0.0f}));
    EXPECT_EQ(four(1), (std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(four(2), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(four(3)[0], 3.5f);

    gml::Matrix4f mvp, modelview, projection;
    scene.camera->GetCameraMVPMatrix(mvp);
    scene.camera->GetCameraModelViewMatrix(modelview);
    scene.camera->GetCameraProjectionMatrix(projection);
    ExpectNear(MatrixAt(row, 0), mvp, 1e-5f, "MVP");
    ExpectNear(MatrixAt(row, 2), modelview, 1e-5f, "modelview");
    ExpectNear(MatrixAt(row, 4), projection, 1e-5f, "projection");
    const gml::Matrix4f identity = gml::Matrix4f::Identity();
    ExpectNear(MatrixAt(row, 1) * mvp, identity, 1e-4f, "MVP inverted");
    ExpectNear(MatrixAt(row, 3) * modelview, identity, 1e-4f, "modelview inverted");
    ExpectNear(MatrixAt(row, 5) * projection, identity, 1e-4f, "projection inverted");
    // The 488-pixel tile's window (-12, -12) to (500, 500) over a 32 x 2 canvas.
    gml::Matrix4f tileToDocument = identity;
    tileToDocument(0, 0) = 512.0f / 32.0f;
    tileToDocument(1, 1) = 512.0f / 2.0f;
    tileToDocument(0, 3) = -12.0f / 32.0f;
    tileToDocument(1, 3) = -12.0f / 2.0f;
    ExpectNear(MatrixAt(row, 6), tileToDocument, 1e-6f, "tile UV to document UV");

    // Without destination pixels the dimensions are those of a full-screen view.
    engine.Destination().pixels = nullptr;
    frame.Clear();
    ASSERT_EQ(engine.DrawGraphFrame(graph, master), 0);
    const std::vector<float> screen = frame.FloatPixels();
    EXPECT_EQ(std::vector<float>(screen.begin(), screen.begin() + 4),
              (std::vector<float>{1920.0f, 1200.0f, 0.0f, 0.0f}));
    master.ReleaseGPUResources();
    graph.ReleaseGPUResources();
    ExpectNoGLError();
}

// A kernel that fails, a scene view that throws, a target that cannot be prepared and a
// graph that could not be read: each pass reports its code, draws what it
// can and leaves the engine's framebuffer, viewport and settings as they were.
TEST_F(MultiPassEvaluation, FailuresReportTheirCodeAndLeaveTheEngineStateAsItWas) {
    constexpr int32_t kWidth = 40, kHeight = 30;
    mptest::ServedTexts()["mp_broken_f.glsl"] = "void main() { gl_FragColor = missing; }\n";
    mptest::ServedTexts()["broken.xml"] =
        "<graph><kernel name=\"scene\"><shader type=\"standard\"/></kernel>" +
        CustomKernel("broken", "mp_broken_f.glsl", {"image:image"}) +
        CustomKernel("copy", "mp_copy_f.glsl", {"image:image"}) +
        "<node name=\"s\" kernel=\"scene\"/><node name=\"b\" kernel=\"broken\"/>"
        "<node name=\"c\" kernel=\"copy\"/><node name=\"marvanePixels\"/>" +
        Connect("s", "b", "image") + Connect("b", "c", "image") +
        Connect("c", "marvanePixels", "pixels") + "</graph>";
    AimedScene aimed(kWidth, kHeight);
    GraphTestEngine& engine = aimed.engine;
    EngineFramebuffer& frame = aimed.frame;
    engine.Primary().faceStyle = KivFaceStyle::Sketch;
    RCONTEXT()->SetViewport(3, 4, 20, 10);
    const auto expectEngineState = [&](const char* when) {
        GLint bound = 0, viewport[4] = {};
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(bound, static_cast<GLint>(frame.Name())) << when;
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{3, 4, 20, 10}))
            << when;
        EXPECT_EQ(engine.Primary().faceStyle, KivFaceStyle::Sketch) << when;
        EXPECT_EQ(engine.scopeDepth, 0) << when;
        ExpectNoGLError();
    };

    KivMasterRenderer master(&engine, mptest::ServeTextsThenResources);
    KivMultiPassGraph graph(&master);
    ASSERT_TRUE(graph.InitializeFromXMLfile("broken.xml"));
    int err = -1;
    master.SetTileForRendering(engine.Destination(), KivVRect{0, 0, 488, 488});
    graph.Engage(err);
    EXPECT_EQ(err, 3);  // the broken kernel's, although the copy after it drew
    EXPECT_EQ(engine.views, 1);
    // Inside a graph a graph style is drawn as the plain scene, or it would enter the graph
    // again.
    EXPECT_EQ(engine.stylesSeen, (std::vector<uint64_t>{KivFaceStyle::Smooth}));
    expectEngineState("after a failed kernel");

    // A scene view that throws with the shadow-catcher switch on leaves it off again.
    engine.needCatchers = true;
    engine.throwInView = true;
    graph.Engage(err);
    EXPECT_EQ(err, 3);
    EXPECT_TRUE(engine.switchDuringView);
    EXPECT_FALSE(engine.catcherSwitch);
    engine.throwInView = false;
    expectEngineState("after a scene view that threw");

    // A render target whose texture was lost cannot be cleared: the tile fails, undrawn.
    const int viewsBefore = engine.views;
    GLuint lost = master.RenderTargets()[0].colorTexture;
    glDeleteTextures(1, &lost);
    graph.Engage(err);
    EXPECT_EQ(err, 3);
    EXPECT_EQ(engine.views, viewsBefore);
    expectEngineState("after a lost target texture");

    // A graph that could not be read has no output node.
    KivMultiPassGraph unread(&master);
    EXPECT_FALSE(unread.InitializeFromXMLfile("absent.xml"));
    unread.Engage(err);
    EXPECT_EQ(err, 3);
    expectEngineState("after an unread graph");

    // Releasing deletes every GL object the graph made.
    std::vector<GLuint> textures;
    for (const KivGLRenderTarget& target : master.RenderTargets()) {
        textures.push_back(target.colorTexture);
        textures.push_back(target.depthTexture);
    }
    const GLuint program = graph.Kernels()[2].program;
    const GLuint framebuffer = static_cast<GLuint>(master.Framebuffer());
    ASSERT_EQ(glIsProgram(program), GL_TRUE);
    master.ReleaseGPUResources();
    graph.ReleaseGPUResources();
    for (const GLuint texture : textures)
        EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    EXPECT_EQ(glIsProgram(program), GL_FALSE);
    EXPECT_EQ(glIsFramebuffer(framebuffer), GL_FALSE);
    EXPECT_EQ(graph.Kernels()[2].program, kKivMPNoGLName);
    EXPECT_EQ(master.Framebuffer(), static_cast<int32_t>(kKivMPNoGLName));
}

// A scene image with its own settings draws in them, then gives the engine its own back.
TEST_F(MultiPassEvaluation, SceneImageWithItsOwnSettingsDrawsInThemAndPutsTheEngineSettingsBack) {
    mptest::ServedTexts()["own.xml"] =
        "<graph><kernel name=\"scene\"><shader type=\"standard\"/></kernel>" +
        CustomKernel("copy", "mp_copy_f.glsl", {"image:image"}) +
        "<node name=\"s\" kernel=\"scene\"><evaluateParameters><parameter "
        "key=\"marvane_render_settings\" type=\"render_settings\"><faces><face_style>"
        "k3DStyleNormals</face_style></faces></parameter></evaluateParameters></node>"
        "<node name=\"c\" kernel=\"copy\"/><node name=\"marvanePixels\"/>" +
        Connect("s", "c", "image") + Connect("c", "marvanePixels", "pixels") + "</graph>";
    AimedScene aimed(40, 30);
    GraphTestEngine& engine = aimed.engine;
    engine.Primary().faceStyle = KivFaceStyle::Cartoon;
    engine.Primary().stereoSeparation = 7.0f;
    KivMasterRenderer master(&engine, mptest::ServeTextsThenResources);
    KivMultiPassGraph graph(&master);
    ASSERT_TRUE(graph.InitializeFromXMLfile("own.xml"));
    EXPECT_EQ(engine.DrawGraphFrame(graph, master), 0);
    EXPECT_EQ(engine.stylesSeen, (std::vector<uint64_t>{KivFaceStyle::Normals}));
    EXPECT_EQ(engine.Primary().faceStyle, KivFaceStyle::Cartoon);
    EXPECT_EQ(engine.Primary().stereoSeparation, 7.0f);
    master.ReleaseGPUResources();
    graph.ReleaseGPUResources();
    ExpectNoGLError();
}

TEST(MultiPassWindow, TilesSitInA512WindowWithTheOddPixelRightAndBelow) {
    struct Case {
        KivVRect tile, window;
    };
    const Case cases[] = {
        {{0, 0, 488, 488}, {-12, -12, 500, 500}},
        {{10, 20, 310, 507}, {-96, 8, 416, 520}},  // 487 wide, 300 high
        {{0, 0, 512, 512}, {0, 0, 512, 512}},
    };
    for (const Case& c : cases) {
        const KivVRect w = KivMultiPassWindowAroundTile(c.tile);
        EXPECT_EQ(w.top, c.window.top);
        EXPECT_EQ(w.left, c.window.left);
        EXPECT_EQ(w.bottom, c.window.bottom);
        EXPECT_EQ(w.right, c.window.right);
    }
}

// Slot k of a target is rows 512 k to 512 (k + 1) of one texture; a slot past the target's
// count is refused. The sketch pattern kernel draws the pattern, or opaque blue without one.
TEST_F(MultiPassEvaluation, SlotsAreStripsOfOneTargetAndThePatternKernelDrawsBlueWithoutOne) {
    mptest::ServedTexts()["mp_slot_f.glsl"] =
        "uniform sampler2D strips;\nvarying vec2 uv;\n"
        "void main() { gl_FragColor = texture2D(strips, vec2(uv.x, (2.0 + uv.y) / 3.0)); }\n";
    mptest::ServedTexts()["slots.xml"] =
        "<graph><kernel name=\"pattern\"><shader type=\"image\"/></kernel>" +
        CustomKernel("show", "mp_slot_f.glsl", {"first:strips:0", "third:strips:2"}) +
        "<node name=\"p\" kernel=\"pattern\"/><node name=\"q\" kernel=\"pattern\"/>"
        "<node name=\"s\" kernel=\"show\"/><node name=\"marvanePixels\"/>" +
        Connect("p", "s", "first") + Connect("q", "s", "third") +
        Connect("s", "marvanePixels", "pixels") + "</graph>";
    AimedScene aimed(32, 16);
    GraphTestEngine& engine = aimed.engine;
    EngineFramebuffer& frame = aimed.frame;
    KivMasterRenderer master(&engine, mptest::ServeTextsThenResources);
    KivMultiPassGraph graph(&master);
    ASSERT_TRUE(graph.InitializeFromXMLfile("slots.xml"));
    ASSERT_EQ(master.RenderTargets().size(), 1u);
    EXPECT_EQ(master.RenderTargets()[0].slots, 3);
    EXPECT_EQ(engine.DrawGraphFrame(graph, master), 0);
    // The third slot, shown whole, holds the pattern kernel's blue.
    const std::vector<uint8_t> pixels = frame.Pixels();
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ((std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]}),
                  (std::vector<int>{0, 0, 255, 255}))
            << i / 4;
    GLint height = 0;
    glBindTexture(GL_TEXTURE_2D, master.RenderTargets()[0].colorTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(height, 3 * 512);

    KivKernelImageInput input;
    std::snprintf(input.sampler, sizeof input.sampler, "strips");
    input.slot = 2;
    KivGLKernelResult record;
    {
        const KivMultiPassTargetScope saved(master);
        ASSERT_TRUE(master.SetRenderTarget(&input, &record));
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4),
                  (std::vector<GLint>{0, 1024, 512, 512}));
        EXPECT_EQ(record.area.top, 1024);
        EXPECT_EQ(record.area.bottom, 1536);
        EXPECT_EQ(record.area.right, 512);
        EXPECT_EQ(record.texture, master.RenderTargets()[0].colorTexture);
    }
    input.slot = 3;
    {
        const KivMultiPassTargetScope saved(master);
        EXPECT_FALSE(master.SetRenderTarget(&input, &record));
    }
    master.ReleaseGPUResources();
    graph.ReleaseGPUResources();
    ExpectNoGLError();
}

// An output whose render target cannot be bound (its consumer asks for a slot the target does
// not hold) is skipped: its kernel draws nothing, neither into that target nor into whatever
// was bound. The rest of the graph is drawn (the scene on the right half of the frame, as the
// direct frame shows it), and the pass reports the skipped output.
TEST_F(MultiPassEvaluation, OutputWhoseTargetCannotBeBoundIsSkippedAndTheRestIsDrawn) {
    constexpr int32_t kWidth = 64, kHeight = 32;
    mptest::ServedTexts()["mp_halves_f.glsl"] =
        "uniform sampler2D leftImage;\nuniform sampler2D rightImage;\nvarying vec2 uv;\n"
        "void main() { gl_FragColor = uv.x < 0.5 ? texture2D(leftImage, uv) : "
        "texture2D(rightImage, uv); }\n";
    mptest::ServedTexts()["halves.xml"] =
        "<graph><kernel name=\"pattern\"><shader type=\"image\"/></kernel>"
        "<kernel name=\"scene\"><shader type=\"standard\"/></kernel>" +
        CustomKernel("halves", "mp_halves_f.glsl", {"left:leftImage", "right:rightImage"}) +
        "<node name=\"p\" kernel=\"pattern\"/><node name=\"s\" kernel=\"scene\"/>"
        "<node name=\"h\" kernel=\"halves\"/><node name=\"marvanePixels\"/>" +
        Connect("p", "h", "left") + Connect("s", "h", "right") +
        Connect("h", "marvanePixels", "pixels") + "</graph>";
    AimedScene aimed(kWidth, kHeight);
    GraphTestEngine& engine = aimed.engine;
    std::vector<uint8_t> direct;
    ASSERT_EQ(aimed.DrawDirect(direct), 0);

    KivMasterRenderer master(&engine, mptest::ServeTextsThenResources);
    KivMultiPassGraph graph(&master);
    ASSERT_TRUE(graph.InitializeFromXMLfile("halves.xml"));
    KivKernel& halves = graph.Kernels()[2];
    ASSERT_STREQ(halves.name, "halves");
    ASSERT_STREQ(halves.imageInputs[0].name, "left");
    halves.imageInputs[0].slot = 4;
    EXPECT_EQ(engine.DrawGraphFrame(graph, master), 3);
    const std::vector<uint8_t> graphed = aimed.frame.Pixels();
    mptest::KeepPNG("mp_halves_graph.png", graphed, kWidth, kHeight);
    EXPECT_EQ(engine.views, 2) << "the scene node is drawn";

    int compared = 0, over = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = kWidth / 2 + 1; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4 + c;
                over += std::abs(static_cast<int>(direct[i]) - static_cast<int>(graphed[i])) > 1;
                ++compared;
            }
    EXPECT_EQ(over, 0) << "of " << compared;

    // The pattern's blue reached no target: the left image's target holds its clear value.
    const KivGLRenderTarget* left = nullptr;
    for (const KivGLRenderTarget& target : master.RenderTargets())
        if (std::string(target.name) == "leftImage") left = &target;
    ASSERT_NE(left, nullptr);
    std::vector<uint8_t> texels(static_cast<size_t>(left->width) * left->height * left->slots * 4);
    glBindTexture(GL_TEXTURE_2D, left->colorTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](uint8_t v) { return v == 0; }));
    master.ReleaseGPUResources();
    graph.ReleaseGPUResources();
    ExpectNoGLError();
}

// RestoreFBOState gives back the binding and viewport that SaveFBOState found: after a
// kernel's framebuffer, with that framebuffer's textures let go; the context's own framebuffer
// when the saved one was deleted meanwhile; and, with the saved binding still in place,
// nothing at all (a viewport changed since stays). Nested scopes each restore their own.
TEST_F(MultiPassEvaluation, RestoreFBOStateGivesBackTheSavedBindingAndViewport) {
    const auto bound = []() {
        GLint name = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
        return name;
    };
    const auto viewport = []() {
        GLint v[4] = {};
        glGetIntegerv(GL_VIEWPORT, v);
        return std::vector<GLint>(v, v + 4);
    };
    KivMasterRenderer master;
    auto engineFrame = std::make_unique<EngineFramebuffer>(32, 16);
    const auto engineName = static_cast<GLint>(engineFrame->Name());
    EngineFramebuffer kernelFrame(8, 8);
    RCONTEXT()->SetRenderTarget(engineName);
    RCONTEXT()->SetViewport(1, 2, 30, 12);
    master.SaveFBOState();

    RCONTEXT()->SetViewport(5, 5, 4, 4);
    master.RestoreFBOState();
    EXPECT_EQ(bound(), engineName);
    EXPECT_EQ(viewport(), (std::vector<GLint>{5, 5, 4, 4})) << "nothing was bound in between";

    RCONTEXT()->SetRenderTarget(static_cast<int32_t>(kernelFrame.Name()));
    master.RestoreFBOState();
    EXPECT_EQ(bound(), engineName);
    EXPECT_EQ(viewport(), (std::vector<GLint>{1, 2, 30, 12}));
    GLint attached = -1;
    glBindFramebuffer(GL_FRAMEBUFFER, kernelFrame.Name());
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(attached, 0) << "the kernel's framebuffer lets its colour texture go";
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(engineName));

    {
        const KivMultiPassTargetScope outer(master);
        RCONTEXT()->SetRenderTarget(static_cast<int32_t>(kernelFrame.Name()));
        RCONTEXT()->SetViewport(0, 0, 8, 8);
        {
            const KivMultiPassTargetScope inner(master);
            RCONTEXT()->SetRenderTarget(0);
        }
        EXPECT_EQ(bound(), static_cast<GLint>(kernelFrame.Name())) << "the inner scope's";
    }
    EXPECT_EQ(bound(), engineName) << "the outer scope's";
    EXPECT_EQ(viewport(), (std::vector<GLint>{1, 2, 30, 12}));

    // The saved framebuffer goes while the kernel's is bound.
    RCONTEXT()->SetRenderTarget(static_cast<int32_t>(kernelFrame.Name()));
    engineFrame.reset();
    glBindFramebuffer(GL_FRAMEBUFFER, kernelFrame.Name());
    master.RestoreFBOState();
    EXPECT_EQ(bound(), 0) << "a deleted framebuffer gives the context's own";
    ExpectNoGLError();
}

// Only the output "result" evaluates, in any case; another leaves its consumer without the
// image, and nothing of it is drawn.
TEST_F(MultiPassEvaluation, OnlyTheResultOutputInAnyCaseIsRendered) {
    struct Case {
        const char* output;
        int views;
    };
    for (const Case c : {Case{"RESULT", 1}, Case{"Result", 1}, Case{"depthOut", 0}}) {
        SCOPED_TRACE(c.output);
        const std::string name = std::string("output_") + c.output + ".xml";
        mptest::ServedTexts()[name] =
            "<graph><kernel name=\"scene\"><shader type=\"standard\"/></kernel>" +
            CustomKernel("copy", "mp_copy_f.glsl", {"image:image"}) +
            "<node name=\"s\" kernel=\"scene\"/><node name=\"c\" kernel=\"copy\"/>"
            "<node name=\"marvanePixels\"/>" +
            Connect("s", "c", "image", c.output) + Connect("c", "marvanePixels", "pixels") +
            "</graph>";
        AimedScene aimed(24, 16);
        GraphTestEngine& engine = aimed.engine;
        KivMasterRenderer master(&engine, mptest::ServeTextsThenResources);
        KivMultiPassGraph graph(&master);
        ASSERT_TRUE(graph.InitializeFromXMLfile(name.c_str()));
        EXPECT_EQ(engine.DrawGraphFrame(graph, master), 0);
        EXPECT_EQ(engine.views, c.views);
        master.ReleaseGPUResources();
        graph.ReleaseGPUResources();
    }
    ExpectNoGLError();
}

}  // namespace
