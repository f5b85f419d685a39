// The engine's multi-pass entry on the real context: the tiles it cuts at both qualities,
// seen through a graph whose kernel writes each tile's place in the document, the graph kept
// per name and released when the name changes, and the codes of a graph that cannot be read.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "engine/gl/engine/KivGLFrameAnalysis.h"
#include "engine/gl/engine/KivGLLenticularRenderer.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassGraph.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/shadersources/KivShaderSourceProvider.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

namespace {

class MultiPassProbe : public GLEngineProbe {
  public:
    using KivGLEngine::fGLContextManager;
    using KivGLEngine::fMultiPass;
    using KivGLEngine::fMultiView;
};

// Served before the repository's resources. Each tile writes the document-space offset of its
// window's corner (the translation of "kiv_TileUVToDocumentUV") into every pixel it covers.
const std::map<std::string, std::string>& Resources() {
    static const std::map<std::string, std::string> texts = {
        {"mp_v.glsl",
         "attribute vec4 kiv_position;\nvoid main() { gl_Position = kiv_position; }\n"},
        {"mp_place_f.glsl",
         "uniform mat4 kiv_TileUVToDocumentUV;\n"
         "void main() { gl_FragColor = vec4(kiv_TileUVToDocumentUV[3].xy, 0.0, 1.0); }\n"},
        // Eight views stacked in eighths of the window, view v of value v / 7 in every channel,
        // mixed by the lenticular kernel into the host's pixels.
        {"mp_views_f.glsl",
         "void main() { gl_FragColor = vec4(vec3(floor(gl_FragCoord.y / 64.0) / 7.0), 1.0); }\n"},
        {"mix.xml",
         "<graph><kernel name=\"views\"><shader type=\"custom\" vertexFileName=\"mp_v.glsl\" "
         "fragmentFileName=\"mp_views_f.glsl\" api=\"glsl\"/></kernel><kernel name=\"mix\">"
         "<shader type=\"alioscopy\"/><image_input name=\"view1\" sampler2Dbind=\"views\" "
         "precision=\"FLOAT32\"/></kernel><node name=\"views\" kernel=\"views\"/><node "
         "name=\"mix\" kernel=\"mix\"/><node name=\"marvanePixels\"/><connect "
         "fromNode=\"views\" fromOutput=\"result\" toNode=\"mix\" toInput=\"view1\"/><connect "
         "fromNode=\"mix\" fromOutput=\"result\" toNode=\"marvanePixels\" "
         "toInput=\"pixels\"/></graph>"},
        {"mp_flags_f.glsl",
         "uniform vec4 kiv_PostProcessAlphaFlags;\nuniform vec4 kiv_Dims;\n"
         "void main() {\n"
         "    gl_FragColor = vec4(kiv_PostProcessAlphaFlags.xy, kiv_Dims.z,\n"
         "                        kiv_PostProcessAlphaFlags.z);\n"
         "}\n"},
        {"flags.xml",
         "<graph><kernel name=\"flags\"><shader type=\"custom\" vertexFileName=\"mp_v.glsl\" "
         "fragmentFileName=\"mp_flags_f.glsl\" api=\"glsl\"/></kernel><node name=\"n\" "
         "kernel=\"flags\"/><node name=\"marvanePixels\"/><connect fromNode=\"n\" "
         "fromOutput=\"result\" toNode=\"marvanePixels\" toInput=\"pixels\"/></graph>"},
        {"mp_late_f.glsl",
         "uniform mat4 kiv_TileUVToDocumentUV;\n"
         "void main() { gl_FragColor = vec4(kiv_TileUVToDocumentUV[3].xy, 0.0, 1.0); }\n"},
        {"late.xml",
         "<graph><kernel name=\"place\"><shader type=\"custom\" vertexFileName=\"mp_v.glsl\" "
         "fragmentFileName=\"mp_late_f.glsl\" api=\"glsl\"/></kernel><node name=\"n\" "
         "kernel=\"place\"/><node name=\"marvanePixels\"/><connect fromNode=\"n\" "
         "fromOutput=\"result\" toNode=\"marvanePixels\" toInput=\"pixels\"/></graph>"},
        {"place.xml",
         "<graph><kernel name=\"place\"><shader type=\"custom\" vertexFileName=\"mp_v.glsl\" "
         "fragmentFileName=\"mp_place_f.glsl\" api=\"glsl\"/></kernel><node name=\"n\" "
         "kernel=\"place\"/><node name=\"marvanePixels\"/><connect fromNode=\"n\" "
         "fromOutput=\"result\" toNode=\"marvanePixels\" toInput=\"pixels\"/></graph>"},
    };
    return texts;
}

// How many more requests for "mp_late_f.glsl" the host refuses; a refused text is not cached,
// so the next tile asks again.
int gLateSourceRefusals = 0;

int16_t Serve(const char* name, char* buffer, int32_t size) {
    if (name != nullptr && std::strcmp(name, "mp_late_f.glsl") == 0 && gLateSourceRefusals > 0) {
        --gLateSourceRefusals;
        return kivtest::kResourceNotFound;
    }
    const auto found = Resources().find(name != nullptr ? name : "");
    if (found == Resources().end()) return kivtest::ServeResourceFolder(name, buffer, size);
    if (static_cast<int32_t>(found->second.size()) >= size) return kivtest::kResourceNotFound;
    std::memcpy(buffer, found->second.c_str(), found->second.size() + 1);
    return 0;
}

constexpr int32_t kWidth = 1000, kHeight = 500;

// An engine in the full tier with a destination of 1000 x 500 and a float framebuffer of
// that size bound as the engine's.
class EngineMultiPass : public ::testing::Test {
  protected:
    void SetUp() override {
        record = std::make_unique<RenderRecord>();
        engine = std::make_unique<MultiPassProbe>();
        record->state.ownTarget = 1;
        record->state.renderQuality = KivRenderQuality::Final;
        record->state.sceneRect = KivVRect{1, 2, 3, 4};
        RenderDrawBuffer& d = record->destination;
        d.pixels = mPixel;
        d.imageWidth = kWidth;
        d.imageHeight = kHeight;
        d.tileRect = KivVRect{0, 0, kHeight, kWidth};
        d.documentRect = d.tileRect;
        engine->BindRenderRecord(record.get());
        int error = -1;
        ASSERT_TRUE(engine->Initialize(error));
        ASSERT_EQ(error, kKivNoError);
        ASSERT_TRUE(engine->fGLContextManager->ActivateCurrentGLContext());
        mPreviousProvider = gShaderProviderCallbackPtr;
        KivSetShaderSourceProvider(Serve);
        KivDrainGLErrors();
        glGenFramebuffers(1, &mFramebuffer);
        glGenTextures(1, &mColour);
        glBindTexture(GL_TEXTURE_2D, mColour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kWidth, kHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mColour, 0);
        RCONTEXT()->SetRenderTarget(static_cast<int32_t>(mFramebuffer));
        RCONTEXT()->SetViewport(0, 0, kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteTextures(1, &mColour);
        KivDrainGLErrors();
        engine->fGLContextManager->DeactivateCurrentGLContext();
        engine.reset();
        KivSetShaderSourceProvider(mPreviousProvider);
    }

    // Red and green of the frame's pixel (x, y), the first row read being the view's top.
    std::pair<float, float> Place(int32_t x, int32_t y) const {
        float rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, rgba);
        return {rgba[0], rgba[1]};
    }

    // The destination with its pixels, or without them: the frame goes to the host's view.
    void SetDestinationPixels(bool on) { record->destination.pixels = on ? mPixel : nullptr; }

    std::unique_ptr<RenderRecord> record;
    std::unique_ptr<MultiPassProbe> engine;

  private:
    KivResourceProviderCallback mPreviousProvider = nullptr;
    uint8_t mPixel[4] = {};
    GLuint mFramebuffer = 0, mColour = 0;
};

TEST_F(EngineMultiPass, FinalQualityCutsTilesOf488FromTheTopLeftCorner) {
    int err = -1;
    engine->RenderXMLMultiPass(err, "place.xml");
    EXPECT_EQ(err, kKivNoError);
    // 3 x 2 tiles; each window starts 12 pixels before its tile.
    for (const int32_t x : {5, 487, 488, 975, 976, 999})
        for (const int32_t y : {3, 487, 488, 499}) {
            const auto [u, v] = Place(x, y);
            EXPECT_FLOAT_EQ(u, static_cast<float>(x / 488 * 488 - 12) / kWidth) << x << ", " << y;
            EXPECT_FLOAT_EQ(v, static_cast<float>(y / 488 * 488 - 12) / kHeight) << x << ", " << y;
        }
    EXPECT_EQ(record->state.sceneRect.bottom, 3);
}

// Every tile's code overwrites the frame's: a kernel whose source the host refuses once fails
// the first tile only, and the five tiles after it draw, so the frame ends with the last
// tile's success.
TEST_F(EngineMultiPass, LastTilesCodeIsTheFrames) {
    gLateSourceRefusals = 1;
    int err = -1;
    engine->RenderXMLMultiPass(err, "late.xml");
    EXPECT_EQ(gLateSourceRefusals, 0) << "the first tile asked for the source";
    EXPECT_EQ(err, kKivNoError);
    const auto [u, v] = Place(999, 499);
    EXPECT_FLOAT_EQ(u, static_cast<float>(976 - 12) / kWidth) << "the last tile drew";
    EXPECT_FLOAT_EQ(v, static_cast<float>(488 - 12) / kHeight);
    EXPECT_NE(Place(5, 3).first, -12.0f / kWidth) << "the first tile drew nothing";
}

TEST_F(EngineMultiPass, InteractiveQualityDrawsOneTileScaledTo488AndPutsTheBackgroundBack) {
    record->state.renderQuality = KivRenderQuality::InteractiveLow;
    int err = -1;
    engine->RenderXMLMultiPass(err, "place.xml");
    EXPECT_EQ(err, kKivNoError);
    // The view at 488 x 244: its window starts 12 columns and (512 - 244) / 2 rows before it.
    const auto [u, v] = Place(700, 300);
    EXPECT_FLOAT_EQ(u, -12.0f / 488.0f);
    EXPECT_FLOAT_EQ(v, -134.0f / 244.0f);
    const KivMasterRenderer* master = engine->fMultiPass.ExistingRenderer();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->Tile().right, 488);
    EXPECT_EQ(master->Tile().bottom, 244);
    EXPECT_EQ(record->state.sceneRect.left, 2);
    EXPECT_EQ(record->state.sceneRect.right, 4);
}

TEST_F(EngineMultiPass, GraphIsKeptPerNameAndReleasedWhenTheNameChanges) {
    int err = -1;
    engine->RenderXMLMultiPass(err, "place.xml");
    ASSERT_EQ(err, kKivNoError);
    KivMultiPassGraph* first = engine->fMultiPass.Graph();
    const GLuint program = first->Kernels()[0].program;
    const GLuint framebuffer =
        static_cast<GLuint>(engine->fMultiPass.ExistingRenderer()->Framebuffer());
    ASSERT_EQ(glIsProgram(program), GL_TRUE);
    engine->RenderXMLMultiPass(err, "place.xml");
    EXPECT_EQ(engine->fMultiPass.Graph(), first);

    // A graph that cannot be read: code 2, and no graph is kept, so that the next frame of
    // that name reads it again (and answers 2 again). The old graph's GL objects are gone.
    engine->RenderXMLMultiPass(err, "absent.xml");
    EXPECT_EQ(err, kKivErrBadInput);
    EXPECT_EQ(glIsProgram(program), GL_FALSE);
    EXPECT_EQ(glIsFramebuffer(framebuffer), GL_FALSE);
    EXPECT_EQ(engine->fMultiPass.Graph(), nullptr);
    engine->RenderXMLMultiPass(err, "absent.xml");
    EXPECT_EQ(err, kKivErrBadInput);
}

// The lenticular kernel hands its texture to the engine's eight-view mixer, which interleaves
// the views by subpixel: red, green and blue of image pixel (x, y) show views (3x + y) mod 8
// and the next two.
TEST_F(EngineMultiPass, LenticularKernelMixesItsViewsByThePattern) {
    engine->fMultiView.AdoptLenticularRenderer(
        std::make_unique<KivGLLenticularRenderer>(engine.get(), engine->fRenderers.GL()));
    int err = -1;
    engine->RenderXMLMultiPass(err, "mix.xml");
    EXPECT_EQ(err, kKivNoError);
    EXPECT_NE(engine->fMultiView.Lenticular()->MixerProgramID(), kKivLenticularNoGLName);
    int wrong = 0;
    for (const int32_t x : {0, 1, 2, 7, 300, 487, 488, 701, 999})
        for (const int32_t y : {0, 1, 5, 250, 488, 499}) {
            float rgba[4] = {};
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, rgba);
            for (int c = 0; c < 3; ++c) {
                const float view = static_cast<float>((3 * x + y + c) % 8);
                wrong += std::fabs(rgba[c] - view / 7.0f) < 1e-3f ? 0 : 1;
            }
        }
    EXPECT_EQ(wrong, 0);
    engine->fMultiView.Lenticular()->DeleteLenticularGLObjects();
}

// A graph's alpha flags say how its scene images store alpha: transparency where the
// read-back inverts alpha and where the stylised-pass word asks for it (sketch or cartoon
// over transparent materials, whose geometry then stores transparency). Its own pixels are
// encoded by where the frame goes: for the read-back by the alpha correction, asked for only
// where the read-back inverts alpha; for the host's view, which holds transparency wherever
// the frame's flags invert alpha, by the view's flag.
TEST_F(EngineMultiPass, GraphSeesHowItsImagesStoreAlphaAndHowItsPixelsAreStored) {
    struct Case {
        uint32_t analysis, stylized;
        bool pixels;
        float invert, divide, correct, view;
    };
    const Case cases[] = {
        {0, 0, true, 0.0f, 0.0f, 0.0f, 0.0f},
        {KIV_POSTPROCESS_INVERT_ALPHA | KIV_POSTPROCESS_DIVIDE_BY_ALPHA, 0, true, 1.0f, 1.0f, 1.0f,
         0.0f},
        {KIV_POSTPROCESS_DIVIDE_BY_ALPHA, 0, true, 0.0f, 1.0f, 0.0f, 0.0f},
        {KIV_RENDER_NEEDS_OPENGL, 3, true, 1.0f, 1.0f, 0.0f, 0.0f},
        {KIV_POSTPROCESS_INVERT_ALPHA, 0, false, 1.0f, 0.0f, 0.0f, 1.0f},
        {KIV_POSTPROCESS_INVERT_ALPHA, 3, false, 1.0f, 1.0f, 0.0f, 1.0f},
        {KIV_RENDER_NEEDS_OPENGL, 3, false, 1.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        engine->fFrame.fAnalysis.fRenderAnalysisFlags = c.analysis;
        engine->fFrame.fAnalysis.fStylizedPassFlags = c.stylized;
        SetDestinationPixels(c.pixels);
        int err = -1;
        engine->RenderXMLMultiPass(err, "flags.xml");
        SetDestinationPixels(true);
        EXPECT_EQ(err, kKivNoError);
        float rgba[4] = {};
        glReadPixels(600, 300, 1, 1, GL_RGBA, GL_FLOAT, rgba);
        const auto which = [&] {
            return std::to_string(c.analysis) + " " + std::to_string(c.stylized) +
                   (c.pixels ? " pixels" : " view");
        };
        EXPECT_EQ(rgba[0], c.invert) << which();
        EXPECT_EQ(rgba[1], c.divide) << which();
        EXPECT_EQ(rgba[2], c.correct) << which();
        EXPECT_EQ(rgba[3], c.view) << which();
    }
}

// Entered again from inside a graph's evaluation (a scene image that still sees a graph
// style), the entry draws the plain scene: no graph is read for the name.
TEST_F(EngineMultiPass, InsideAGraphTheEntryDrawsThePlainScene) {
    engine->MultiPassEvaluationScope(true);
    int err = -1;
    engine->RenderXMLMultiPass(err, "place.xml");
    engine->MultiPassEvaluationScope(false);
    EXPECT_EQ(engine->fMultiPass.Graph(), nullptr);
    EXPECT_FALSE(StRenderingMultiPass::RenderingMultiPass());
    EXPECT_FALSE(StReverseCullingSide::CullingSideReversed());
}

}  // namespace
