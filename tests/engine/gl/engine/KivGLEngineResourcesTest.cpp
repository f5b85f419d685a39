// Texture updates reaching the ray tracer bridge, the shaded-mode answer, the cross-section
// plane, the capability report and the release of GPU resources, on engines without OpenGL.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/source/KivErrorCodes.h"
#include "engine/gl/engine/KivGLRayTracerViewServices.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneRecord.h"
#include "state/source/KivCrossSection.h"
#include "state/source/KivRenderStyle.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"

namespace {

// Reads the bridge's list of textures the host has hidden, through a pointer to the base's
// member.
struct BridgeView : KivRayTracer {
    using KivRayTracer::fTextures;
};

size_t HiddenTextureCount(const KivRayTracer& bridge) {
    // The using-declaration makes the member nameable here, but the pointer's type still has
    // KivRayTracer as its class. It therefore applies directly to a plain bridge that was never
    // constructed as a BridgeView, with no cast.
    const auto textures = &BridgeView::fTextures;
    return (bridge.*textures).Hidden().size();
}

// The bitwise complement of a layer id marks the texture hidden.
KivMarvaneTextureKey HiddenKey(int32_t layer) {
    KivMarvaneTextureKey key;
    // For layer 5 the stored id is ~5 = -6. The complement, unlike a minus sign, also gives layer
    // 0 a distinct hidden form, -1.
    key.MakeDefaultMarvaneTextureKey(~layer, "albedo");
    return key;
}

// A bound engine whose record holds a blank host scene, initialised in the given tier.
struct EngineWithScene {
    // The scene slot and the tier go into the record before the engine is bound and initialised,
    // so Initialize already finds both in place.
    explicit EngineWithScene(bool rayTraceOnly) : scene(KivCreateAndInitializeScene()) {
        bound.record->sceneSlot = &scene;
        bound.record->state.rayTraceOnly = rayTraceOnly ? 1 : 0;
        bound.engine->BindRenderRecord(bound.record.get());
        int error = 0;
        // The && runs the call before error is read, so initialized becomes true only if the
        // return value and the code both report success.
        initialized = bound.engine->Initialize(error) && error == kKivNoError;
    }
    // Members are destroyed after this body has run, so the engine has to be reset by hand first;
    // otherwise it would outlive the scene that its record still points to.
    ~EngineWithScene() {
        bound.engine.reset();
        KivDeleteScene(scene);
    }
    // Owned by the fixture. The record keeps the address of this very member, so a fixture must
    // not be copied or moved once it is built.
    KivScene* scene;
    BoundEngine bound;
    bool initialized = false;
};

// A cube with the same range on all three axes, stored per axis as low, high, centre: Box(0, 2)
// gives 0, 2, 1 three times.
KivBoundingBox Box(float lo, float hi) {
    const float c = (lo + hi) / 2;
    return KivBoundingBox{lo, hi, c, lo, hi, c, lo, hi, c};
}

// Puts a point into the plane equation: zero means on the plane, and the sign tells the side. With
// the equation (-1, 0, 0, 1), x = 0.5 gives 0.5 and x = 1.5 gives -0.5.
float PlaneAt(const KivClipPlane& plane, float x, float y, float z) {
    return plane.fEquation[0] * x + plane.fEquation[1] * y + plane.fEquation[2] * z +
           plane.fEquation[3];
}

}  // namespace

TEST(KivGLEngineResources, TextureUpdatesReachTheBridgeInBothTiersWithoutOpenGL) {
    for (const bool rayTraceOnly : {true, false}) {
        EngineWithScene fixture(rayTraceOnly);
        ASSERT_TRUE(fixture.initialized);
        GLEngineProbe& engine = *fixture.bound.engine;
        // Checked before the update so that the non-null bridge found afterwards must have been
        // made by UpdateTexture itself.
        ASSERT_EQ(engine.fRaytrace.SceneBridge(), nullptr) << "the bridge is made on first need";
        // Starts at -1 so that a call which never writes the code fails the check below.
        int error = -1;
        engine.UpdateTexture(error, HiddenKey(5));
        EXPECT_EQ(error, kKivNoError);
        ASSERT_NE(engine.fRaytrace.SceneBridge(), nullptr);
        EXPECT_EQ(HiddenTextureCount(*engine.fRaytrace.SceneBridge()), 1u);
        EXPECT_EQ(engine.fOperationMode, kOperationModeIdle);

        // The address is kept because a second bridge would lose the first hidden texture. Layers
        // 5 and 6 have different ids, -6 and -7, so the count has to grow from 1 to 2.
        const KivRayTracer* bridge = engine.fRaytrace.SceneBridge();
        engine.UpdateTexture(error, HiddenKey(6));
        EXPECT_EQ(engine.fRaytrace.SceneBridge(), bridge) << "the same bridge serves every update";
        EXPECT_EQ(HiddenTextureCount(*engine.fRaytrace.SceneBridge()), 2u);
    }
    // With no record bound, the update must report an error and must not create a bridge as a side
    // effect.
    GLEngineProbe unbound;
    int error = 0;
    unbound.UpdateTexture(error, HiddenKey(1));
    EXPECT_EQ(error, kKivErrOutOfMemory);
    EXPECT_EQ(unbound.fRaytrace.SceneBridge(), nullptr);
}

// One shaded side is enough, and the second side counts only while the cross section is on. Stereo
// turns the answer to 0 even for a solid style that would otherwise give 1.
TEST(KivGLEngineResources, ShadedModeNeedsAShadedSideAndNoStereo) {
    struct Case {
        const char* what;
        uint8_t facesOn;
        uint64_t style;
        uint8_t stereoOn;
        uint8_t crossSectionOn;
        uint64_t secondStyle;
        uint8_t expected;
    };
    using S = KivFaceStyle;
    const Case cases[] = {
        {"solid", 1, S::Smooth, 0, 0, 0, 1},
        {"ray traced", 1, S::RayTraced, 0, 0, 0, 1},
        {"unlit texture", 1, S::UnlitTexture, 0, 0, 0, 1},
        {"flat", 1, S::Flat, 0, 0, 0, 0},
        {"faces off", 0, S::Smooth, 0, 0, 0, 0},
        {"solid in stereo", 1, S::Smooth, 1, 0, 0, 0},
        {"flat, solid second side", 1, S::Flat, 0, 1, S::Smooth, 1},
        {"flat, second side unused", 1, S::Flat, 0, 0, S::Smooth, 0},
    };
    for (const Case& c : cases) {
        // The ray-tracing-only tier suffices because the answer is derived from the settings. A
        // new fixture per row keeps one row's switches out of the next.
        EngineWithScene fixture(true);
        ASSERT_TRUE(fixture.initialized);
        RenderState& state = fixture.bound.record->state;
        state.settings.facesOn = c.facesOn;
        state.settings.faceStyle = c.style;
        state.settings.stereoOn = c.stereoOn;
        state.crossSection.on = c.crossSectionOn;
        // The second side's faces are on in all rows, so crossSectionOn alone decides whether its
        // style matters, as the last two rows show.
        state.crossSection.secondSide.facesOn = 1;
        state.crossSection.secondSide.faceStyle = c.secondStyle;
        // 7 is neither of the two possible answers, so a call that leaves the field alone cannot
        // pass for a 0 or a 1.
        fixture.bound.record->shadedMode = 7;
        fixture.bound.engine->UpdateRenderMode();
        EXPECT_EQ(fixture.bound.record->shadedMode, c.expected) << c.what;
    }
    BoundEngine withoutScene;
    withoutScene.record->shadedMode = 7;
    withoutScene.engine->UpdateRenderMode();
    EXPECT_EQ(withoutScene.record->shadedMode, 7) << "nothing without a scene";
}

// Rows that recompute check the new equation; the other two check that the stored plane is left
// disabled and unchanged while the call still reports success.
TEST(KivGLEngineResources, CrossSectionPlaneCutsTheBoxWhereTheHostAsks) {
    struct Case {
        const char* what;
        uint8_t flip;
        float offset;
        bool lightingEffects;
        bool recomputed;
        // Unused in the rows that do not recompute, where it is just filled with 0.
        float cutX;  // where the plane crosses the x axis through the box centre
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"through the centre", 0, 0.0f, false, true, 1.0f},
        {"flipped", 1, 0.0f, false, true, 1.0f},
        {"lighting-effects tool running", 0, 0.0f, true, false, 0.0f},
        {"unusable offset", 0, nan, false, false, 0.0f},
    };
    for (const Case& c : cases) {
        EngineWithScene fixture(true);
        ASSERT_TRUE(fixture.initialized);
        RenderState& state = fixture.bound.record->state;
        // Both boxes hold the same cube with its centre at 1, so an offset of 0 must cut at x = 1
        // whichever of them the engine reads.
        fixture.scene->boundingBox = Box(0.0f, 2.0f);
        state.groundPlaneBox = Box(0.0f, 2.0f);
        state.crossSection.axis = KivCrossSectionAxis::X;
        state.crossSection.on = 1;
        state.crossSection.flip = c.flip;
        state.crossSection.offset = c.offset;
        state.lightingEffectsToolActive = c.lightingEffects ? 1 : 0;
        int error = -1;
        fixture.bound.engine->UpdateCrossSection(error);
        EXPECT_EQ(error, kKivNoError) << c.what;
        const KivClipPlane& plane = fixture.bound.engine->fRenderers.GL()->GetClipPlane();
        if (!c.recomputed) {
            EXPECT_FALSE(plane.fEnabled) << c.what;
            // The equation (1, 0, 0, 0) is what the plane holds before any update. A NaN offset
            // that got into the arithmetic would show up here.
            EXPECT_EQ(plane.fEquation[0], 1.0f) << c.what << ": the stored plane stays";
            EXPECT_EQ(plane.fEquation[3], 0.0f) << c.what;
            continue;
        }
        EXPECT_TRUE(plane.fEnabled) << c.what;
        EXPECT_TRUE(plane.fOutlineOutOfDate) << c.what;
        // The y and z of the sample are the box centre, so the point lies on the axis line that
        // the cut is expected to cross.
        EXPECT_NEAR(PlaneAt(plane, c.cutX, 1.0f, 1.0f), 0.0f, 1e-5f) << c.what;
        // Without flip the kept side lies towards the negative end of the axis.
        const float keptLow = PlaneAt(plane, 0.5f, 1.0f, 1.0f);
        const float keptHigh = PlaneAt(plane, 1.5f, 1.0f, 1.0f);
        EXPECT_EQ(keptLow > 0.0f, c.flip == 0) << c.what;
        EXPECT_EQ(keptHigh > 0.0f, c.flip != 0) << c.what;
        // The absolute value is compared because flip reverses the normal; its length along x must
        // stay 1 either way.
        EXPECT_NEAR(std::abs(plane.fEquation[0]), 1.0f, 1e-5f) << c.what;
    }
}

// The first row has compiled shaders but no programmable ones: both fields must keep their 9, so
// the report is skipped altogether and not written as 0.
TEST(KivGLEngineResources, CapabilityReportNeedsProgrammableShaders) {
    struct Case {
        bool programmable;
        bool compiled;
        uint8_t gpuUsable;
        uint8_t shadersCompiled;
    };
    const Case cases[] = {{false, true, 9, 9}, {true, true, 1, 1}, {true, false, 1, 0}};
    for (const Case& c : cases) {
        BoundEngine bound;
        // A new manager is installed by hand and its capability flags are written directly, so the
        // test chooses the hardware answer without activating a context.
        bound.engine->fGLContextManager = CreateGLContextManager();
        bound.engine->fGLContextManager->Supports().fProgrammableShaders = c.programmable;
        bound.engine->fGLContextManager->SetShadersCompiled(c.compiled);
        bound.record->gpuUsable = 9;
        bound.record->shadersCompiled = 9;
        bound.engine->UpdateHardwareCapabilityFlag();
        EXPECT_EQ(bound.record->gpuUsable, c.gpuUsable);
        EXPECT_EQ(bound.record->shadersCompiled, c.shadersCompiled);
    }
}

// The scene's bridge goes only in the full release of an engine that is not limited to ray
// tracing. The preview's bridge, the camera and the GL renderer must survive in all three rows.
TEST(KivGLEngineResources, ReleaseKeepsTheBridgeOnlyWhenRayTracingOnlyOrPartial) {
    struct Case {
        const char* what;
        bool rayTraceOnly;
        uint64_t partialRequest;
        bool bridgeKept;
    };
    const Case cases[] = {
        {"ray tracing only", true, 0, true},
        {"no OpenGL, full release", false, 0, false},
        {"no OpenGL, partial release", false, 1, true},
    };
    for (const Case& c : cases) {
        EngineWithScene fixture(c.rayTraceOnly);
        ASSERT_TRUE(fixture.initialized);
        GLEngineProbe& engine = *fixture.bound.engine;
        int error = 0;
        // Used here to bring the scene's bridge into being; without it a null bridge after the
        // release would prove nothing.
        engine.UpdateTexture(error, HiddenKey(3));
        ASSERT_NE(engine.fRaytrace.SceneBridge(), nullptr) << c.what;
        // Made in advance for the same reason: its survival can be checked only if it exists
        // before the release.
        engine.fRaytrace.PreviewBridgeMadeIfAbsent();
        fixture.bound.record->state.partialReleaseRequest = c.partialRequest;
        engine.ReleaseGPUResources();
        EXPECT_EQ(engine.fRaytrace.SceneBridge() != nullptr, c.bridgeKept) << c.what;
        EXPECT_NE(engine.fRaytrace.PreviewBridge(), nullptr) << c.what;
        EXPECT_EQ(engine.fOperationMode, kOperationModeIdle) << c.what;
        EXPECT_NE(engine.GetCenterCamera(), nullptr) << "components stay: " << c.what;
        EXPECT_NE(engine.fRenderers.GL(), nullptr) << c.what;
    }
}
