// The sketch and cartoon graphs of the resources folder on the offscreen context: outlines
// where the direct depth frame has silhouettes and jumps, hatching strokes in the sketch,
// few flat tones in the cartoon, in one tile and across tile seams. Kept as PNGs in
// MARVANE_LOOK_DIR for a developer to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/cache/KivSketchPatternTexture.h"
#include "engine/multipassgraph/KivMasterRenderer.h"
#include "engine/multipassgraph/KivMultiPassGraph.h"
#include "engine/rendercore/source/texturekeys/KivHostTextureProvider.h"
#include "host/DemoScene.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "scene/source/KivCamera.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "state/source/KivRenderStateCamera.h"
#include "tests/engine/gl/cache/CacherTestFixture.h"
#include "tests/engine/multipassgraph/MultiPassGLKit.h"

namespace {

using mptest::EngineFramebuffer;
using mptest::GraphTestEngine;
using rendertest::RendererScene;

// A matte dome in front of a grey wall, and a small blue card nearer still.
void BuildDomeScene(RendererScene& scene) {
    // The order counts: the last argument of the shapes below is an index into this list, 0 for
    // the wall, 1 for the dome and 2 for the card. The cartoon test relies on there being three
    // hues.
    const KivColor colours[] = {{0.8f, 0.8f, 0.8f}, {0.9f, 0.3f, 0.2f}, {0.2f, 0.4f, 0.9f}};
    for (const KivColor& c : colours) {
        KivMaterial* m = scene.host.AddMaterial();
        m->diffuse = c;
        // Without highlights a surface varies in brightness but keeps its hue, which keeps the
        // cartoon's number of tones predictable.
        m->specular = {0.0f, 0.0f, 0.0f};
    }
    scene.AddSquare(3.0f, -1.0f, 0);
    constexpr float kRadius = 1.6f;
    // Starts as a flat grid reaching kRadius to each side of the origin; the loop below bends it
    // into a half sphere.
    KivMesh* dome = scene.AddGrid(24, 24, kRadius, 1);
    for (int v = 0; v < dome->vertexCount; ++v) {
        float* p = dome->vertices[v];
        // The grid's corners are pulled in onto the rim.
        const float reach = std::hypot(p[0], p[1]);
        // The corner (1.6, 1.6) is 2.26 from the middle, so it is scaled by 0.71 to about (1.13,
        // 1.13), which lies on the rim at height 0.
        if (reach > kRadius) {
            p[0] *= kRadius / reach;
            p[1] *= kRadius / reach;
        }
        // Height of the sphere above the point: 1.28 at a distance of 0.96, 1.6 in the middle. The
        // max catches rim points whose rounding leaves a tiny negative number, for which sqrt
        // would give NaN.
        p[2] = std::sqrt(std::max(0.0f, kRadius * kRadius - p[0] * p[0] - p[1] * p[1]));
        // A point on a sphere around the origin, divided by the radius, is its unit normal. This
        // has to come before the shift below, which moves the centre away from the origin.
        for (int c = 0; c < 3; ++c)
            dome->normals[v][c] = p[c] / kRadius;
        p[0] -= 0.4f;
    }
    // Set by hand because the vertices were changed after the grid was made. The values run low,
    // high, middle for each axis: x from -2.0 to 1.2 around -0.4, z from 0 to 1.6 around 0.8. A
    // new radius or shift must be carried over here.
    dome->untransformedBox = {-kRadius - 0.4f, kRadius - 0.4f, -0.4f, -kRadius, kRadius, 0.0f, 0.0f,
                              kRadius,         0.5f * kRadius};
    dome->boundingBox = dome->untransformedBox;
    KivMesh* card = scene.AddSquare(0.45f, 1.9f, 2);
    for (int v = 0; v < card->vertexCount; ++v) {
        card->vertices[v][0] += 1.7f;
        card->vertices[v][1] += 1.0f;
    }
    // The light falls at a slant, so the dome passes through many brightnesses; the hatching and
    // the shade count both need that range.
    scene.AddInfiniteLight(0.6f, 0.7f, 1.0f);
}

// The fallback sketch pattern as a GL texture.
class PatternTexture {
  public:
    // Needs a current GL context, as does the destructor, so an object must not outlive the test's
    // context.
    PatternTexture() {
        std::vector<uint8_t> rgba(static_cast<size_t>(kKivSketchPatternSide) *
                                  kKivSketchPatternSide * 4);
        for (int32_t r = 0; r < kKivSketchPatternSide; ++r)
            for (int32_t c = 0; c < kKivSketchPatternSide; ++c) {
                // Four bytes per texel, row by row without padding, as the upload below expects.
                uint8_t* p = &rgba[(static_cast<size_t>(r) * kKivSketchPatternSide + c) * 4];
                p[0] = p[1] = p[2] = KivSketchPatternFallbackGrey(r, c);
                p[3] = 255;
            }
        glGenTextures(1, &mName);
        glBindTexture(GL_TEXTURE_2D, mName);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kKivSketchPatternSide, kKivSketchPatternSide, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // No mipmaps are uploaded, and the default minifying filter would need them: the texture
        // would count as incomplete and not sample properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~PatternTexture() { glDeleteTextures(1, &mName); }
    // A copy would hold the same GL name, and the second destructor would delete it again.
    PatternTexture(const PatternTexture&) = delete;
    PatternTexture& operator=(const PatternTexture&) = delete;
    GLuint Name() const { return mName; }

  private:
    GLuint mName = 0;
};

// Where the direct depth frame shows an outline: a pixel covered and one of its four
// neighbours not, or depths apart by more than 0.05.
std::vector<char> DepthOutlines(const std::vector<uint8_t>& depth, int32_t width, int32_t height) {
    std::vector<char> outline(static_cast<size_t>(width) * height, 0);
    // Reads the red byte, where 0 stands for a pixel that nothing covers.
    const auto at = [&](int32_t x, int32_t y) {
        return depth[(static_cast<size_t>(y) * width + x) * 4];
    };
    // The outermost rows and columns are left out, so that all four neighbours exist; they stay
    // unmarked.
    for (int32_t y = 1; y + 1 < height; ++y)
        for (int32_t x = 1; x + 1 < width; ++x) {
            const int centre = at(x, y);
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int other = at(x + dx, y + dy);
                // 0.05 of 255 is 12.75, so a step of 13 does not count and one of 14 does. The
                // test is symmetric, so the pixels on both sides of an edge are marked and an
                // outline is two pixels wide.
                if ((centre == 0) != (other == 0) || std::abs(centre - other) > 13)
                    outline[static_cast<size_t>(y) * width + x] = 1;
            }
        }
    return outline;
}

// Pixels at least `away` pixels from every outline.
std::vector<char> FarFrom(const std::vector<char>& outline, int32_t width, int32_t height,
                          int away) {
    // Pixels within `away` of the frame's border keep this 0 and count as not far, because their
    // window would reach outside the frame.
    std::vector<char> far(outline.size(), 0);
    for (int32_t y = away; y < height - away; ++y)
        for (int32_t x = away; x < width - away; ++x) {
            bool clear = true;
            // The window is a square of 2 * away + 1 pixels, 9 x 9 for 4, so diagonal distance
            // counts like straight distance. The loops end at the first outline pixel found.
            for (int dy = -away; dy <= away && clear; ++dy)
                for (int dx = -away; dx <= away && clear; ++dx)
                    clear = !outline[static_cast<size_t>(y + dy) * width + x + dx];
            far[static_cast<size_t>(y) * width + x] = clear;
        }
    return far;
}

// How many of the most frequent colours it takes to cover the fraction of all pixels.
int ColoursCovering(const std::map<uint32_t, int>& histogram, int pixels, double fraction) {
    std::vector<int> counts;
    for (const auto& [colour, count] : histogram)
        counts.push_back(count);
    // Sorting through reverse iterators puts the largest counts first.
    std::sort(counts.rbegin(), counts.rend());
    int taken = 0, colours = 0;
    for (const int count : counts) {
        // Checked before a colour is taken, so the one that crosses the fraction is counted. With
        // counts of 90, 8 and 2 out of 100 and a fraction of 0.97, 90 is too little, 98 is enough,
        // and the answer is 2. No pixels give 0.
        if (taken >= fraction * pixels) break;
        taken += count;
        ++colours;
    }
    return colours;
}

// The largest channel, not a weighted grey, so a saturated blue of (51, 102, 230) counts as bright
// and just near-black pixels count as dark.
int Brightness(const uint8_t* p) {
    return std::max({p[0], p[1], p[2]});
}

// Three RGBA frames of one size and one view, so the same index names the same pixel in each of
// them.
struct LookFrames {
    std::vector<uint8_t> look, depth, lit;
};

class MultiPassLooks : public CacherTest {
  protected:
    void SetUp() override {
        CacherTest::SetUp();
        // The graph documents and shaders come from the resources folder, so these tests run the
        // real files and not texts of their own.
        KivSetShaderSourceProvider(kivtest::ServeResourceFolder);
    }

    // The look of the named graph, and the direct depth and lit frames of the same view.
    LookFrames Draw(const char* graph, uint64_t style, int32_t width, int32_t height,
                    const std::string& png) {
        RendererScene scene;
        BuildDomeScene(scene);
        scene.Prepare(false);
        GraphTestEngine engine(scene, width, height);
        engine.AimCamera();
        PatternTexture pattern;
        // The engine gets just the GL name, so the pattern object has to live until the graph has
        // been drawn.
        engine.sketchPattern = pattern.Name();
        EngineFramebuffer frame(width, height);
        LookFrames frames;
        // The direct frames come first. They share one framebuffer with the graph frame, so each
        // is read back before the next Clear wipes it.
        engine.Primary().faceStyle = KivFaceStyle::DepthMap;
        EXPECT_EQ(engine.DrawDirectFrame(), 0);
        frames.depth = frame.Pixels();
        frame.Clear();
        engine.Primary().faceStyle = KivFaceStyle::Smooth;
        EXPECT_EQ(engine.DrawDirectFrame(), 0);
        frames.lit = frame.Pixels();
        frame.Clear();
        // Set before the graph is drawn, since the style is part of the state the frame starts
        // from.
        engine.Primary().faceStyle = style;
        // Declared before the graph that points to it, and so destroyed after it.
        KivMasterRenderer master(&engine, kivtest::ServeResourceFolder);
        KivMultiPassGraph multiPass(&master);
        EXPECT_TRUE(multiPass.InitializeFromXMLfile(graph));
        EXPECT_EQ(engine.DrawGraphFrame(multiPass, master), 0);
        frames.look = frame.Pixels();
        mptest::KeepPNG(png, frames.look, width, height);
        mptest::KeepPNG("depth_" + png, frames.depth, width, height);
        mptest::KeepPNG("lit_" + png, frames.lit, width, height);
        // Drawing the graph must leave the engine's face style as it was given.
        EXPECT_EQ(engine.Primary().faceStyle, style);
        // Released while the context is still there and before the error check, so that a GL error
        // raised by the release is reported too.
        master.ReleaseGPUResources();
        multiPass.ReleaseGPUResources();
        ExpectNoGLError();
        return frames;
    }

    // Nearly every outline pixel of the depth frame is drawn dark.
    static void ExpectOutlinesDark(const LookFrames& f, int32_t width, int32_t height) {
        // The outline comes from the direct depth frame and not from the look itself, so a graph
        // that draws no lines cannot pass.
        const std::vector<char> outline = DepthOutlines(f.depth, width, height);
        int count = 0, dark = 0;
        for (size_t i = 0; i < outline.size(); ++i) {
            if (!outline[i]) continue;
            ++count;
            if (Brightness(&f.look[i * 4]) < 90) ++dark;
        }
        // Keeps the ratio below from being taken over a handful of pixels. A failure here leaves
        // this helper but not the test that called it.
        ASSERT_GT(count, 100);
        // Whole-number arithmetic: for 101 outline pixels the limit is 90, so at least 91 must be
        // dark. The rest allows for lines that sit a pixel off.
        EXPECT_GT(dark, count * 9 / 10) << dark << " of " << count;
    }
};

struct Size {
    int32_t width, height;
};
// One tile, and a frame of 2 x 1 tiles with a seam at column 488.
constexpr Size kSizes[] = {{200, 150}, {600, 300}};

TEST_F(MultiPassLooks, SketchDrawsOutlinesOverHatchingStrokes) {
    for (const Size s : kSizes) {
        // The width tells the two sizes apart in a failure message.
        SCOPED_TRACE(s.width);
        const LookFrames f = Draw("ctl_render.xml", KivFaceStyle::Sketch, s.width, s.height,
                                  "sketch_" + std::to_string(s.width) + ".png");
        ExpectOutlinesDark(f, s.width, s.height);
        // Away from outlines, the surfaces in half light carry strokes: light paper and dark
        // stroke pixels side by side; the uncovered background is plain paper.
        const std::vector<char> far =
            FarFrom(DepthOutlines(f.depth, s.width, s.height), s.width, s.height, 4);
        int paper = 0, stroke = 0, background = 0, plainBackground = 0;
        for (size_t i = 0; i < far.size(); ++i) {
            if (!far[i]) continue;
            const int look = Brightness(&f.look[i * 4]);
            // Uncovered pixels are judged by themselves: the strokes must stay on the surfaces.
            if (f.depth[i * 4] == 0) {
                ++background;
                plainBackground += look > 250;
                continue;
            }
            const int lit = Brightness(&f.lit[i * 4]);
            // Very bright surfaces may be plain paper and very dark ones solid stroke, so just lit
            // values from 60 to 180 are expected to show both.
            if (lit > 180 || lit < 60) continue;
            // Values from 150 to 200 are soft stroke edges and count as neither, which keeps the
            // two groups clearly apart.
            paper += look > 200;
            stroke += look < 150;
        }
        EXPECT_GT(stroke, 200);
        EXPECT_GT(paper, 200);
        // No tolerance here: a single stroke pixel on the background away from outlines fails the
        // test.
        EXPECT_EQ(plainBackground, background);
    }
}

TEST_F(MultiPassLooks, CartoonDrawsOutlinesAroundFewFlatTones) {
    for (const Size s : kSizes) {
        SCOPED_TRACE(s.width);
        const LookFrames f = Draw("ctl_toon.xml", KivFaceStyle::Cartoon, s.width, s.height,
                                  "cartoon_" + std::to_string(s.width) + ".png");
        ExpectOutlinesDark(f, s.width, s.height);
        // Four levels of three hues make nearly all of the surfaces, against the many shades
        // of the lit dome.
        const std::vector<char> far =
            FarFrom(DepthOutlines(f.depth, s.width, s.height), s.width, s.height, 3);
        std::map<uint32_t, int> tones, shades;
        int covered = 0;
        for (size_t i = 0; i < far.size(); ++i) {
            // The background is left out, as its single flat colour would take up a large share
            // and lower both counts.
            if (!far[i] || f.depth[i * 4] == 0) continue;
            const uint8_t* p = &f.look[i * 4];
            const uint8_t* q = &f.lit[i * 4];
            // Packs the colour as red, green, blue from the high byte down, so (255, 128, 0)
            // becomes 0xFF8000. Alpha is left out and cannot split a tone in two.
            ++tones[static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2])];
            ++shades[static_cast<uint32_t>(q[0] << 16 | q[1] << 8 | q[2])];
            ++covered;
        }
        // Three hues at four levels give 12. The 3 percent outside the fraction leave room for
        // blended pixels where two tones meet.
        EXPECT_LE(ColoursCovering(tones, covered, 0.97), 3 * 4);
        // Shows that the scene itself has many shades, so the low count above is the work of the
        // graph.
        EXPECT_GT(ColoursCovering(shades, covered, 0.97), 40);
    }
}

// The reference host's demo scene (spheres and a box on a checkered ground), untextured, drawn
// through both graphs from the demo's camera, as the sketch and cartoon modes would show it.
TEST_F(MultiPassLooks, DemoSceneShowsBothLooksWithItsOutlines) {
    constexpr int32_t kWidth = 360, kHeight = 240;
    marvane_host::HostScene host;
    marvane_host::HostTextureStore textures;
    std::string error;
    ASSERT_TRUE(marvane_host::AddDemoScene(host, textures, error)) << error;
    // The maps are reset before Finish and before the cacher sees the materials, so no texture
    // takes part in these frames.
    for (KivMaterial* material : host.Scene()->materials)
        for (KivTextureMatProp& map : material->maps)
            map = KivTextureMatProp{};
    ASSERT_TRUE(host.Finish(error)) << error;
    // Held here for the whole test, because the cacher gets a weak pointer, which does not keep
    // the adapter alive.
    auto adapter = boost::make_shared<KivSceneDataSourceAdapterImplementation>();
    adapter->UpdateWithKivDataStructures(host.DisplayList(), host.Scene(), 0);
    auto record = std::make_unique<RenderRecord>();
    // A reference into the record, so the face style set further down reaches the renderer and the
    // engine, which are given this same state and record.
    RenderState& state = record->state;
    state.settings.facesOn = 1;
    state.settings.shadowsOn = 0;
    state.settings.unlitTextureVisible = 1;
    state.textureRequestFlag = 1;
    state.groundPlaneBox = host.Box();
    const marvane_host::HostCamera view = marvane_host::DemoCamera();
    KivCamera camera;
    std::copy(view.eye.begin(), view.eye.end(), camera.eye);
    std::copy(view.target.begin(), view.target.end(), camera.target);
    camera.fieldOfView = view.fieldOfView;
    KivCameraToRenderState(state, &camera, 1.0f, gml::Direction(0.0f, 1.0f, 0.0f));
    kivtest::CacherEngine cacheEngine;
    cacheEngine.record = record.get();
    cacheEngine.displayList = host.DisplayList();
    record->displayList = host.DisplayList();
    KivGLCacher cacher;
    cacher.fHardwareFlags = &cacheEngine.flags;
    // The engine and the state are bound before the material, mesh and display list steps that
    // follow. Keep this order when adding a step.
    cacher.BindEngine(&cacheEngine);
    cacher.BindRenderState(&state);
    cacher.UpdateGeometryPreviewMaterialListIfNeeded(true);
    cacher.UpdateMeshesInTileList();
    cacher.WalkDisplayListAndCache(false);
    cacher.BindScene(host.DisplayList(), boost::weak_ptr<TulISceneDataSource>(adapter));
    // Set ahead of the synchronising call, which comes next.
    cacher.fRecompileAllShaders = true;
    cacher.MainSynchronizeTexturesAndShaders();
    cacher.AnalyzeModelMaterials();
    auto glCamera = boost::make_shared<TulCamera>();
    float stereoOffset = 0.0f;
    // The point takes the height before the width.
    glCamera->AdjustBase3DLayerSize(KivVPoint{kHeight, kWidth});
    glCamera->UpdateCamera(adapter->SceneGeometries(), host.Box(), state.camera, false, 8.0f,
                           view.fieldOfView, stereoOffset, 1.0f, false);
    KivHardwareSupportFlags flags;
    // Raises the upper end of the line width range for this renderer; these flags are separate
    // from the ones the cacher uses.
    flags.fLineWidthRange[1] = 16.0f;
    KivGLRenderer renderer;
    renderer.BindShaderTextureCacher(&cacher);
    renderer.BindEngineInfo(glCamera, &state, &flags);
    // Keeps the address of the host's box, so the host has to outlive the renderer; it is declared
    // first and destroyed last.
    renderer.fCrossSectionInputs.fSceneBoundingBox = &host.Box();
    GraphTestEngine engine(renderer, *record, glCamera, flags, kWidth, kHeight);
    engine.AimCamera();
    engine.ambient = 0.1f;
    PatternTexture pattern;
    engine.sketchPattern = pattern.Name();
    EngineFramebuffer frame(kWidth, kHeight);
    LookFrames frames;
    // Far from the camera an 8-bit depth frame holds no steps: the silhouettes are taken from
    // the lit frame's coverage instead.
    state.settings.faceStyle = KivFaceStyle::Smooth;
    ASSERT_EQ(engine.DrawDirectFrame(), 0);
    frames.lit = frame.Pixels();
    mptest::KeepPNG("demo_lit.png", frames.lit, kWidth, kHeight);
    frames.depth.assign(frames.lit.size(), 0);
    // Steps through the alpha bytes and writes the red byte of the same pixel, three places
    // before. Covered pixels become 255 and others 0, so DepthOutlines finds silhouettes against
    // the background and no edges between objects.
    for (size_t i = 3; i < frames.lit.size(); i += 4)
        frames.depth[i - 3] = frames.lit[i] == 255 ? 255 : 0;
    for (const auto& [graph, style, png] :
         {std::tuple{"ctl_render.xml", KivFaceStyle::Sketch, "demo_sketch.png"},
          std::tuple{"ctl_toon.xml", KivFaceStyle::Cartoon, "demo_cartoon.png"}}) {
        SCOPED_TRACE(graph);
        // Removes the frame before it, the lit one on the first turn and the sketch on the second,
        // since the framebuffer is shared.
        frame.Clear();
        state.settings.faceStyle = style;
        // A new master and graph for each look, so the render targets of the sketch are not
        // carried over into the cartoon.
        KivMasterRenderer master(&engine, kivtest::ServeResourceFolder);
        KivMultiPassGraph multiPass(&master);
        // Ends the test if the document cannot be read, since there would be no graph to draw.
        ASSERT_TRUE(multiPass.InitializeFromXMLfile(graph));
        EXPECT_EQ(engine.DrawGraphFrame(multiPass, master), 0);
        frames.look = frame.Pixels();
        mptest::KeepPNG(png, frames.look, kWidth, kHeight);
        ExpectOutlinesDark(frames, kWidth, kHeight);
        master.ReleaseGPUResources();
        multiPass.ReleaseGPUResources();
    }
    // Placed after both looks have been drawn and released, so it covers the errors of the whole
    // test.
    ExpectNoGLError();
}

}  // namespace
