// Multi-pass graphs evaluated on the offscreen context with the GL scene renderer: a scene
// copied through a custom shader against the direct frame, a tiled blur against a CPU blur,
// branch arithmetic and float targets against closed forms, and the errors and the state a
// pass leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassGraph.h"
#include "scene/source/KivMaterial.h"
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
                               const std::string& input) {
        return "<connect fromNode=\"" + from + "\" fromOutput=\"result\" toNode=\"" + to +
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
    RendererScene scene;
    BuildAsymmetricScene(scene);
    scene.Prepare(true, 4.0f);
    GraphTestEngine engine(scene, kWidth, kHeight);
    engine.AimCamera();

    EngineFramebuffer frame(kWidth, kHeight);
    ASSERT_EQ(engine.DrawDirectFrame(), 0);
    const std::vector<uint8_t> direct = frame.Pixels();
    frame.Clear();

    KivMasterRenderer master(&engine, mptest::ServeTextsThenResources);
    KivMultiPassGraph graph(&master);
    ASSERT_TRUE(graph.InitializeFromXMLfile("copy.xml"));
    EXPECT_EQ(engine.DrawGraphFrame(graph, master), 0);
    const std::vector<uint8_t> graphed = frame.Pixels();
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

}  // namespace
