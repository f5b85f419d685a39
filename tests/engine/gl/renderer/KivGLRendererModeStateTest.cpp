// The GL state that each render mode leaves, read back from GL itself, the culling side under
// reversal guards, and the state a whole pass leaves behind once it is saved and restored.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLStateSaving.h"
#include "scene/source/KivMaterial.h"
#include "state/source/KivOverlayRenderSettings.h"
#include "tests/engine/gl/cache/surfaceshader/SurfaceShaderKit.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"

namespace {

using rendertest::OffscreenTarget;
using rendertest::RendererScene;

// What GL reports of the state a mode sets.
struct ModeState {
    // Set to GL_LINE or GL_FILL by Read, which takes the first of the two values GL may return for
    // the polygon mode.
    GLint fill = 0;  // front polygon mode
    bool depthTest = false;
    bool blend = false;
    bool culling = false;
    // GL keeps this side even while culling is disabled, so it says nothing about drawing unless
    // culling is true.
    GLint culledFace = 0;
    // Taken from the red channel alone, which stands for the whole mask here.
    bool colourWrites = false;

    // Queries GL directly and changes nothing, so a test sees what really reached the context
    // rather than what the renderer believes it set.
    static ModeState Read() {
        ModeState s;
        GLint modes[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        s.fill = modes[0];
        s.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
        s.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
        s.culling = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
        glGetIntegerv(GL_CULL_FACE_MODE, &s.culledFace);
        GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        s.colourWrites = mask[0] == GL_TRUE;
        return s;
    }
};

GLint CurrentProgram() {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

// One square at z = 0 with one material and a light along +z, prepared once per test. The scene is
// a member, so it is constructed before SetUp runs and its constructor must not rely on anything
// SetUp prepares.
class RendererModeState : public CacherTest {
  protected:
    void SetUp() override {
        CacherTest::SetUp();
        scene.host.AddMaterial();
        scene.AddSquare(1.0f, 0.0f, 0);
        scene.AddInfiniteLight(0.0f, 0.0f, 1.0f);
        // Comes last, once the material, mesh and light are all in the scene.
        scene.Prepare();
    }
    // The state after the material switcher's shading set-up for mode.
    ModeState After(const KivRenderMode& mode) {
        // Nothing is drawn: the mode is bound first because the two calls after it act on the
        // bound mode. The GL state stays in place afterwards, so a second call starts from what
        // the first one left.
        scene.renderer.BindRenderMode(mode);
        scene.renderer.SetFillAndDepthMode();
        scene.renderer.ActivateSingleShaderIfNeeded();
        return ModeState::Read();
    }

    RendererScene scene;
};

TEST_F(RendererModeState, EachStyleLeavesTheDocumentedFillDepthBlendAndColourState) {
    OffscreenTarget target;
    struct Case {
        const char* name;
        uint64_t style;
        bool colourWritesAfter;
        int blend;  // 1 on, 0 off, -1 unchanged from the blend set before
    };
    const Case cases[] = {
        {"constant colour", KivRenderStyle::ConstantColor, true, 1},
        {"wireframe style on faces", KivRenderStyle::Wireframe, true, 1},
        {"depth", KivRenderStyle::Depth, true, -1},
        {"depth without colour", KivRenderStyle::DepthNoColor, false, -1},
        {"normals", KivRenderStyle::Normals, true, 1},
        {"ray-trace overlay", KivRenderStyle::RaytraceOverlay, true, 0},
        {"smooth", KivRenderStyle::Smooth, true, -1},
    };
    // Both starting values are needed to prove "unchanged": a style that always switched blending
    // off would pass with false alone, and one that always switched it on would pass with true
    // alone.
    for (const bool blendBefore : {false, true}) {
        for (const Case& c : cases) {
            // The depth style without colour leaves colour writes off, so the mask is opened again
            // before each case; otherwise the next style would inherit it.
            RCONTEXT()->EnableColorWriteMask();
            if (blendBefore)
                RCONTEXT()->AlphaBlend();
            else
                RCONTEXT()->DisableBlending();
            const ModeState s = After(rendertest::SolidFacesMode(c.style));
            EXPECT_EQ(s.fill, GL_FILL) << c.name;
            EXPECT_TRUE(s.depthTest) << c.name;
            EXPECT_EQ(s.colourWrites, c.colourWritesAfter) << c.name;
            // With blending on beforehand, smooth (-1) must still report true, while the ray-trace
            // overlay (0) must report false because 0 == 1 is false.
            EXPECT_EQ(s.blend, c.blend < 0 ? blendBefore : c.blend == 1) << c.name;
            EXPECT_FALSE(s.culling) << c.name << ": a two-sided material under an uncut mode";
        }
    }
    // The smooth style leaves the default program; the depth style its own shader.
    After(rendertest::SolidFacesMode(KivRenderStyle::Smooth));
    EXPECT_EQ(CurrentProgram(), static_cast<GLint>(DefaultShader()));
    After(rendertest::SolidFacesMode(KivRenderStyle::Depth));
    EXPECT_NE(CurrentProgram(), static_cast<GLint>(DefaultShader()));
    ExpectNoGLError();
}

TEST_F(RendererModeState, EdgesDrawAsWireframeAndTextureSpaceEdgesBlendOnlyBelowFullOpacity) {
    OffscreenTarget target;
    KivOverlayRenderSettings canvas;
    scene.renderer.fCanvasState = &canvas;
    KivRenderMode edges = rendertest::SolidFacesMode(KivRenderStyle::Wireframe);
    edges.fKind = KivRenderModeKind::Edges;
    edges.fLineWidth = 2.0f;
    // The mode's own alpha stays at 1 throughout, so the blending seen further down can come only
    // from the canvas edge opacity.
    edges.fColor[3] = 1.0f;
    canvas.wireframeEdgeOpacity = 1.0f;
    ModeState s = After(edges);
    EXPECT_EQ(s.fill, GL_LINE);
    EXPECT_TRUE(s.depthTest);
    GLfloat width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 2.0f);

    // Changed after Prepare: the next After call picks the setting up without the scene being
    // prepared again.
    scene.host.record->state.settings.textureSpaceMode = KivTextureSpaceMode::TextureSpace;
    s = After(edges);
    EXPECT_FALSE(s.blend) << "full opacity: no blending in texture space";
    EXPECT_FALSE(s.depthTest);
    // The renderer holds a pointer to canvas, so writing the field is enough and the pointer need
    // not be set again.
    canvas.wireframeEdgeOpacity = 0.4f;
    s = After(edges);
    EXPECT_TRUE(s.blend) << "edge opacity 0.4 blends in texture space";
    EXPECT_FALSE(s.depthTest);
    scene.host.record->state.settings.textureSpaceMode = KivTextureSpaceMode::CameraView;
    ExpectNoGLError();
}

TEST_F(RendererModeState, AVertexPassKeepsFullAlphaAndEdgesTakeTheEdgeOpacity) {
    KivOverlayRenderSettings canvas;
    canvas.wireframeEdgeOpacity = 0.4f;
    scene.renderer.fCanvasState = &canvas;
    // Binds a mode of the given kind and reads back the colour uniform. The shading activation
    // step is not called: the colour is already in the constant colour program once the fill and
    // depth mode is set.
    const auto colourGiven = [&](KivRenderModeKind kind) {
        KivRenderMode mode = rendertest::SolidFacesMode(KivRenderStyle::Wireframe);
        mode.fKind = kind;
        const float rgba[4] = {0.2f, 0.4f, 0.6f, 0.3f};
        std::copy_n(rgba, 4, mode.fColor);
        scene.renderer.BindRenderMode(mode);
        scene.renderer.SetFillAndDepthMode();
        const auto shader = scene.cacher.ShaderCacher()->GetConstantColorShader().lock();
        return kivtest::UniformFloats<4>(shader->Program(), "constantColor");
    };
    // The mode's alpha is 0.3 and the canvas opacity 0.4, so the result names its source: 1.0 for
    // vertices is neither, 0.4 for edges is the canvas, 0.3 for faces is the mode. Blue stays 0.6,
    // so only alpha is replaced.
    const auto vertices = colourGiven(KivRenderModeKind::Vertices);
    EXPECT_FLOAT_EQ(vertices[2], 0.6f);
    EXPECT_FLOAT_EQ(vertices[3], 1.0f);
    EXPECT_FLOAT_EQ(colourGiven(KivRenderModeKind::Edges)[3], 0.4f);
    EXPECT_FLOAT_EQ(colourGiven(KivRenderModeKind::Faces)[3], 0.3f);
    // canvas is local while the renderer belongs to the fixture and outlives it, so the pointer is
    // cleared before canvas goes away.
    scene.renderer.fCanvasState = nullptr;
    RCONTEXT()->SetTriangleRasterizationToFill();
    ExpectNoGLError();
}

TEST_F(RendererModeState, CullingFollowsMaterialModeCanvasAndTheReversalCount) {
    KivMaterial oneSided;
    oneSided.twoSided = 0;
    KivMaterial twoSided;
    KivRenderMode mode = rendertest::SolidFacesMode();
    scene.renderer.BindRenderMode(mode);

    scene.renderer.SetGLFaceCulling(&twoSided);
    EXPECT_FALSE(ModeState::Read().culling);
    scene.renderer.SetGLFaceCulling(&oneSided);
    EXPECT_TRUE(ModeState::Read().culling);
    EXPECT_EQ(ModeState::Read().culledFace, GL_FRONT) << "front faces are the normal side";
    {
        // The guards count while they are in scope, and an odd count swaps the culled side: one
        // gives GL_BACK, two give GL_FRONT again, three are reversed. The side reaches GL when
        // SetGLFaceCulling runs, hence the new call after a guard is added.
        const StReverseCullingSide reversed;
        scene.renderer.SetGLFaceCulling(&oneSided);
        EXPECT_EQ(ModeState::Read().culledFace, GL_BACK);
        const StReverseCullingSide twice;
        scene.renderer.SetGLFaceCulling(&oneSided);
        EXPECT_EQ(ModeState::Read().culledFace, GL_FRONT) << "two reversals cancel";
        const StReverseCullingSide thrice;
        EXPECT_TRUE(StReverseCullingSide::CullingSideReversed());
    }
    // Leaving the block destroyed all three guards, so the count is back to zero.
    EXPECT_FALSE(StReverseCullingSide::CullingSideReversed());

    mode.fCullFaces = true;
    scene.renderer.BindRenderMode(mode);
    scene.renderer.SetGLFaceCulling(&twoSided);
    EXPECT_TRUE(ModeState::Read().culling) << "the mode culls even two-sided materials";

    KivOverlayRenderSettings canvas;
    // fCullFaces is still true and the material is one-sided, so both other reasons to cull are
    // present and the canvas switch has to override them.
    canvas.overlayLayer = 1;
    scene.renderer.fCanvasState = &canvas;
    scene.renderer.SetGLFaceCulling(&oneSided);
    EXPECT_FALSE(ModeState::Read().culling) << "the host's no-culling switch wins";
    scene.renderer.fCanvasState = nullptr;

    // The canvas is detached by now and fCullFaces is still set, so the style alone must be what
    // turns culling off.
    mode.fStyle = KivRenderStyle::ShadowBuffer;
    scene.renderer.BindRenderMode(mode);
    scene.renderer.SetGLFaceCulling(&oneSided);
    EXPECT_FALSE(ModeState::Read().culling) << "shadow buffers draw both sides";
    ExpectNoGLError();
}

TEST_F(RendererModeState, WithoutABoundModeNothingChangesAndAPassSequenceUnbindsIt) {
    // Culling on and line fill are the opposite of what a solid faces mode leaves for a two-sided
    // material, so any state that slipped through would show.
    RCONTEXT()->EnableFrontFaceCull();
    RCONTEXT()->SetTriangleRasterizationToWireframe();
    KivGLRenderer fresh;
    fresh.BindEngineInfo(scene.camera, &scene.host.record->state, &scene.flags);
    fresh.SetFillAndDepthMode();
    EXPECT_TRUE(ModeState::Read().culling);
    EXPECT_EQ(ModeState::Read().fill, GL_LINE);

    scene.renderer.BindRenderMode(rendertest::SolidFacesMode());
    // Binding a sequence drops the single mode bound just before. With none bound,
    // SetFillAndDepthMode returns without touching GL, and the line fill set at the top survives.
    const KivRenderPass faces{true, rendertest::SolidFacesMode()};
    scene.renderer.BindRenderPassSequence(&faces, nullptr, nullptr);
    EXPECT_FALSE(scene.renderer.CurrentRenderMode().fSingleMode);
    scene.renderer.SetFillAndDepthMode();
    EXPECT_EQ(ModeState::Read().fill, GL_LINE);
    // GL state belongs to the context rather than to the fixture, so the changes made at the top
    // are undone by hand.
    RCONTEXT()->SetTriangleRasterizationToFill();
    RCONTEXT()->DisableFaceCull();
}

TEST_F(RendererModeState, APassInsideASavedStateLeavesTheStateItFound) {
    OffscreenTarget target;
    RCONTEXT()->DisableBlending();
    RCONTEXT()->EnableBackFaceCull();
    glUseProgram(0);
    const ModeState before = ModeState::Read();
    KivRenderMode edges = rendertest::SolidFacesMode(KivRenderStyle::Wireframe);
    edges.fKind = KivRenderModeKind::Edges;
    {
        // The state is restored when this object is destroyed, so the closing brace must come
        // before the second reading.
        const StackSaveRestoreState saved(true);
        EXPECT_EQ(scene.Draw(edges), 0);
        // Proves that the pass did change the fill mode; without it the comparisons below could
        // pass with nothing to restore.
        EXPECT_EQ(ModeState::Read().fill, GL_LINE);
    }
    const ModeState after = ModeState::Read();
    EXPECT_EQ(after.fill, before.fill);
    EXPECT_EQ(after.blend, before.blend);
    EXPECT_EQ(after.culling, before.culling);
    EXPECT_EQ(after.culledFace, before.culledFace);
    EXPECT_EQ(after.depthTest, before.depthTest);
    EXPECT_EQ(CurrentProgram(), 0);
    ExpectNoGLError();
    RCONTEXT()->DisableFaceCull();
}

TEST_F(RendererModeState, PointSizesFollowScaleAndRangeAndAZeroSizeRaisesNoGLError) {
    struct Case {
        float lineWidth;
        float expected;  // 0: the size is left as it was
    };
    // Width 10 passes through, 40 is held to 16, and 0 must not reach glPointSize, which raises
    // GL_INVALID_VALUE for sizes that are not positive.
    const Case cases[] = {{2.0f, 2.0f}, {10.0f, 10.0f}, {40.0f, 16.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        // 7 is not among the expected sizes, so reading it back means that the call left the size
        // alone.
        glPointSize(7.0f);
        KivRenderMode mode = rendertest::SolidFacesMode();
        mode.fLineWidth = c.lineWidth;
        scene.renderer.BindRenderMode(mode);
        scene.renderer.SetPointSizeForPointRendering();
        GLfloat size = 0.0f;
        glGetFloatv(GL_POINT_SIZE, &size);
        EXPECT_FLOAT_EQ(size, c.expected > 0.0f ? c.expected : 7.0f) << c.lineWidth;
        // Checked inside the loop so that an error is reported against the width that raised it.
        ExpectNoGLError();
    }
}

}  // namespace
