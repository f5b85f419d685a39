// The render modes and passes derived from a settings record, the internal-side tests and the
// ground-plane data the GL scene renderer asks for.

#include "engine/gl/engine/KivGLEngine.h"

#include <gtest/gtest.h>

#include "state/source/KivRenderSettingsDefaults.h"
#include "tests/engine/gl/engine/GLEngineProbe.h"

namespace {

// The engine fills the caller's array and reports how many entries it used, so entries from count
// onwards carry no result. Tests assert count before they index the list.
struct Modes {
    KivRenderMode list[5];
    int count = 0;
};

Modes ModesOf(const KivGLEngine& engine, const KivRenderSettings& settings) {
    Modes m;
    engine.GetRenderModesFromRenderSettings(settings, m.list, m.count);
    return m;
}

KivRenderSettings Settings(uint64_t faceStyle, bool faces, bool edges, bool vertices) {
    // Fields not set below keep the record's defaults, so a test adds just the switches it is
    // about.
    KivRenderSettings s;
    s.faceStyle = faceStyle;
    s.facesOn = faces;
    s.edgesOn = edges;
    s.verticesOn = vertices;
    s.rendererChoice = KivRendererChoice::OpenGLForced;  // no fallback: the GL modes as such
    return s;
}

}  // namespace

TEST(KivGLEngineSections, ModesFollowTheSwitchesInFacesEdgesVerticesOrder) {
    BoundEngine bound;
    const KivGLEngine& engine = *bound.engine;
    {
        KivRenderSettings s = Settings(KivFaceStyle::Smooth, false, true, false);
        // Faces are off, but occluded edges can be hidden only against depth that something has
        // drawn. The list therefore gains a faces entry that writes depth without colour, in place
        // of the Smooth style that was asked for.
        s.hideOccludedEdges = 1;
        const Modes m = ModesOf(engine, s);
        ASSERT_EQ(m.count, 2);
        EXPECT_EQ(m.list[0].fKind, KivRenderModeKind::Faces);
        EXPECT_EQ(m.list[0].fStyle, KivFaceStyle::DepthNoColor);
        // The offset separates the surface's depth from edges lying exactly on it; without it the
        // two would compete in the depth test.
        EXPECT_TRUE(m.list[0].fPolygonOffset);
        EXPECT_FALSE(m.list[0].fLit);
        EXPECT_EQ(m.list[1].fKind, KivRenderModeKind::Edges);
        EXPECT_TRUE(m.list[1].fHideOccluded);
    }
    {
        KivRenderSettings s = Settings(KivFaceStyle::Smooth, true, true, false);
        // The same settings are evaluated twice with just the renderer choice changed, so the
        // differing face style can come from nothing else.
        s.rendererChoice = KivRendererChoice::Automatic;
        s.edgeColor = {0.25f, 0.5f, 0.75f};
        // Without OpenGL the Solid faces fall back to the ray tracer: depth only for the edges.
        const Modes fallback = ModesOf(engine, s);
        ASSERT_EQ(fallback.count, 2);
        EXPECT_EQ(fallback.list[0].fStyle, KivFaceStyle::DepthNoColor);
        s.rendererChoice = KivRendererChoice::OpenGLForced;
        const Modes m = ModesOf(engine, s);
        ASSERT_EQ(m.count, 2);
        EXPECT_EQ(m.list[0].fStyle, KivFaceStyle::Smooth);
        EXPECT_TRUE(m.list[0].fPolygonOffset);
        EXPECT_FALSE(m.list[0].fLit) << "OpenGL forced draws faces unlit";
        EXPECT_EQ(m.list[1].fColor[2], 0.75f);
        // The edge colour in the settings has three components; the mode's fourth must be filled
        // in as 1.
        EXPECT_EQ(m.list[1].fColor[3], 1.0f);
    }
    {
        // Edges and vertices are switched on as well, so a count of 0 shows that ray-traced faces
        // empty the whole list, not just the faces entry.
        const Modes m = ModesOf(engine, Settings(KivFaceStyle::RayTraced, true, true, true));
        EXPECT_EQ(m.count, 0) << "ray-traced faces yield no GL mode";
    }
    {
        // Volumes come ahead of faces and vertices come last. Edges are off and leave no gap:
        // vertices move up to index 2.
        KivRenderSettings s = Settings(KivFaceStyle::BoundingBox, true, false, true);
        s.volumesOn = 1;
        s.volumeStyle = KivVolumeStyle::Normal;
        const Modes m = ModesOf(engine, s);
        ASSERT_EQ(m.count, 3);
        EXPECT_EQ(m.list[0].fKind, KivRenderModeKind::Volume);
        EXPECT_EQ(m.list[1].fStyle, KivFaceStyle::BoundingBox);
        EXPECT_EQ(m.list[2].fKind, KivRenderModeKind::Vertices);
    }
}

TEST(KivGLEngineSections, PassesTakeEachModeByItsKind) {
    BoundEngine bound;
    KivGLEngine& engine = *bound.engine;
    // The same object under its test type, which opens the renderers' passes to the checks; engine
    // is used for the calls.
    GLEngineProbe& probe = *bound.engine;
    KivRenderSettings s = Settings(KivFaceStyle::Smooth, true, true, false);
    engine.CalculateRenderPasses(&s);
    EXPECT_TRUE(probe.fRenderers.Passes().fFilledRenderPass->fEnabled);
    EXPECT_TRUE(probe.fRenderers.Passes().fWireframeRenderPass->fEnabled);
    EXPECT_FALSE(probe.fRenderers.Passes().fPointRenderPass->fEnabled);
    EXPECT_EQ(probe.fRenderers.Passes().fWireframeRenderPass->fRenderMode.fKind,
              KivRenderModeKind::Edges);
    // Calculated again on the same engine: passes enabled by the first call must be switched off,
    // not merely left out, or a later frame would still draw them.
    const KivRenderSettings off = Settings(KivFaceStyle::Smooth, false, false, false);
    engine.CalculateRenderPasses(&off);
    EXPECT_FALSE(probe.fRenderers.Passes().fFilledRenderPass->fEnabled);
    EXPECT_FALSE(probe.fRenderers.Passes().fWireframeRenderPass->fEnabled);
}

TEST(KivGLEngineSections, InternalSidesAreThePickingAndPaintingStyles) {
    BoundEngine bound;
    RenderState& state = bound.record->state;
    // Both sides start out internal, one with face ids and the other with an unlit texture that is
    // not marked visible.
    state.settings = Settings(KivFaceStyle::FaceIDs, true, false, false);
    state.crossSection.secondSide = Settings(KivFaceStyle::UnlitTexture, true, false, false);
    EXPECT_TRUE(bound.engine->InternalRenderMode());
    EXPECT_TRUE(bound.engine->InternalRenderModeNoClip());
    // Marking the texture visible makes the second side an ordinary picture. The first side still
    // keeps InternalRenderMode true, while InternalRenderModeNoClip no longer holds with one side
    // ordinary.
    state.crossSection.secondSide.unlitTextureVisible = 1;
    EXPECT_TRUE(bound.engine->InternalRenderMode());
    EXPECT_FALSE(bound.engine->InternalRenderModeNoClip());
    // The style is still FaceIDs, but a side whose faces are off does not count as internal.
    state.settings.facesOn = 0;
    EXPECT_FALSE(bound.engine->InternalRenderMode());
}

TEST(KivGLEngineSections, GroundPointSitsOnTheBoxFloorAlongTheUpAxis) {
    BoundEngine bound;
    KivBoundingBox& box = bound.record->state.groundPlaneBox;
    // Per axis low, high, centre: x runs from -2 to 4 around 1, y from -1 to 3 around 1, z from 5
    // to 9 around 7. Centre x, lowest y and centre z give the expected point (1, -1, 7).
    box = {-2.0f, 4.0f, 1.0f, -1.0f, 3.0f, 1.0f, 5.0f, 9.0f, 7.0f};
    gml::Vector4f point, normal;
    // Set to the identity beforehand because the call leaves the matrix alone here; the last check
    // relies on this starting value.
    gml::Matrix4f matrix = gml::Matrix4f::Identity();
    bound.engine->GetCurrentGroundPlaneData(point, normal, matrix);
    EXPECT_EQ(point.e[0], 1.0f);
    EXPECT_EQ(point.e[1], -1.0f) << "Y up: the box's lowest y";
    EXPECT_EQ(point.e[2], 7.0f);
    // In homogeneous coordinates a position carries w = 1 and a direction w = 0, so a translation
    // moves the point but not the normal.
    EXPECT_EQ(point.e[3], 1.0f);
    EXPECT_EQ(normal.e[1], 1.0f);
    EXPECT_EQ(normal.e[3], 0.0f);
    EXPECT_EQ(matrix(0, 0), 1.0f) << "no ground mesh: the matrix stays the identity";
}
