// The render-path questions asked of a render state: ray tracing, GL, blending of both,
// progressive and 32-bit rendering, sketch modes, the bake side and the internal-pass
// change of the second side.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "state/source/KivRenderStateQueries.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"

namespace {

using F = KivFaceStyle;

// What one side of the cross section draws. Everything defaults to off, so an empty pair of braces
// in a table is a side that draws nothing.
struct Side {
    uint8_t faces = 0;
    uint64_t style = 0;
    uint8_t edges = 0;
    uint8_t vertices = 0;
    uint8_t volumes = 0;
};

// These start at zero, unlike the record's constructor, which has the avatar shown at an opacity
// of 0.5. A case therefore has no avatar unless it asks for one.
struct CrossSectionSwitches {
    bool on = false;
    uint8_t showAvatar = 0;   // 0x8c
    uint8_t showOutline = 0;  // 0x8d
    float avatarOpacity = 0;  // 0x84
};

// Sets only the switches the tables vary; the other settings keep what the state's constructor
// gave them.
void Apply(const Side& side, KivRenderSettings& s) {
    s.facesOn = side.faces;
    s.faceStyle = side.style;
    s.edgesOn = side.edges;
    s.verticesOn = side.vertices;
    s.volumesOn = side.volumes;
}

// The second side is filled in even when the cross section is off, which lets the tables show
// which questions still look at it then.
std::unique_ptr<RenderState> Make(const Side& primary, const Side& second = {},
                                  const CrossSectionSwitches& x = {}) {
    auto state = std::make_unique<RenderState>();
    Apply(primary, state->settings);
    Apply(second, state->crossSection.secondSide);
    // All four switches are overwritten, so the constructor's avatar defaults never leak into a
    // case.
    state->crossSection.on = x.on;
    state->crossSection.showAvatar = x.showAvatar;
    state->crossSection.showOutline = x.showOutline;
    state->crossSection.avatarOpacity = x.avatarOpacity;
    return state;
}

// Only the faces are on; tables that need edges, vertices or volumes as well spell out the side.
constexpr Side Faces(uint64_t style) {
    return {.faces = 1, .style = style};
}
constexpr CrossSectionSwitches kOn{.on = true};

std::string Describe(const Side& p, const Side& s, const CrossSectionSwitches& x) {
    const auto side = [](const Side& d) {
        return "{f" + std::to_string(d.faces) + " 0x" + std::to_string(d.style) + " e" +
               std::to_string(d.edges) + " v" + std::to_string(d.vertices) + " vol" +
               std::to_string(d.volumes) + "}";
    };
    return side(p) + side(s) + " X" + std::to_string(x.on) + " 8c" + std::to_string(x.showAvatar) +
           " 8d" + std::to_string(x.showOutline) + " 84 " + std::to_string(x.avatarOpacity);
}

// Whole-record comparison, so any change outside the fields a test expects to differ is noticed.
bool SameBytes(const RenderState& a, const RenderState& b) {
    return std::memcmp(&a, &b, sizeof(RenderState)) == 0;
}

}  // namespace

TEST(KivRenderStateQueries, GLAndRaytraceNeedsFollowTheHostRules) {
    // The two needs treat the second side differently while the cross section is off: smooth faces
    // there still ask for GL, but ray-traced faces there do not ask for ray tracing, as the row
    // with an empty primary shows. The outline asks for GL only with the cross section on, and the
    // avatar also needs an opacity above zero.
    const struct {
        Side p, s;
        CrossSectionSwitches x;
        bool gl, raytrace;
    } cases[] = {
        {Faces(F::Smooth), {}, {}, true, false},
        {Faces(F::RayTraced), {}, {}, false, true},
        {Faces(F::ProjectScreenCoords), {}, {}, false, true},
        {Faces(F::MaterialPreview), {}, {}, true, false},
        // The second side counts with the cross section off; frames rely on it.
        {Faces(F::RayTraced), Faces(F::Smooth), {}, true, true},
        {Faces(F::RayTraced), Faces(F::RayTraced), {}, false, true},
        {Faces(F::RayTraced), {.edges = 1}, {}, false, true},  // style 16: no edge rule
        {Faces(F::Smooth), {.edges = 1}, {}, true, false},
        {{.style = F::Smooth}, {.vertices = 1}, {}, true, false},
        {{.style = F::RayTraced, .edges = 1}, {}, {}, false, true},
        {{.style = F::Smooth, .edges = 1}, {}, {}, true, false},
        // With the cross section on.
        {Faces(F::Smooth), Faces(F::RayTraced), kOn, true, true},
        {{}, Faces(F::RayTraced), kOn, false, true},
        {{}, Faces(F::RayTraced), {}, false, false},
        {Faces(F::RayTraced), {}, {.on = true, .showOutline = 1}, true, true},
        {Faces(F::RayTraced), {}, {.on = true, .showAvatar = 1, .avatarOpacity = 0.5f}, true, true},
        {Faces(F::RayTraced), {}, {.on = true, .showAvatar = 1}, false, true},
        {Faces(F::RayTraced), {}, {.showOutline = 1}, false, true},  // switches need X
    };
    for (const auto& c : cases) {
        const auto state = Make(c.p, c.s, c.x);
        // Preset to the opposite of the expected answers, so an output the function leaves
        // unwritten fails the check.
        bool gl = !c.gl, raytrace = !c.raytrace;
        const bool blended = KivRenderStateNeedsGLAndRaytraceBlending(*state, &gl, &raytrace);
        EXPECT_EQ(gl, c.gl) << Describe(c.p, c.s, c.x);
        EXPECT_EQ(raytrace, c.raytrace) << Describe(c.p, c.s, c.x);
        // Blending is needed only when both kinds of rendering are; either one alone is a single
        // pass.
        EXPECT_EQ(blended, c.gl && c.raytrace) << Describe(c.p, c.s, c.x);
        // A caller that wants only the verdict may pass null for both outputs and must get the
        // same answer.
        EXPECT_EQ(KivRenderStateNeedsGLAndRaytraceBlending(*state, nullptr, nullptr), blended);
    }
}

TEST(KivRenderStateQueries, SplitMakesAnOverlayPassAndARaytracePass) {
    // The primary's smooth style asks for GL. The second side asks for ray tracing through its
    // edges alone, with its faces off, so the split also has to cope with a side that has no
    // faces.
    const auto state = Make({.faces = 1, .style = F::Smooth, .edges = 1, .vertices = 1},
                            {.faces = 0, .style = F::RayTraced, .edges = 1},
                            {.on = true, .showAvatar = 1, .showOutline = 1, .avatarOpacity = 0.5f});
    state->settings.edgeWidth = 3.0f;  // an unrelated value that both copies keep
    auto gl = std::make_unique<RenderState>(kKivBlankRecord);
    auto raytrace = std::make_unique<RenderState>(kKivBlankRecord);
    // Asserted rather than expected, because the comparisons below mean nothing if no split took
    // place.
    ASSERT_TRUE(KivSplitRenderStateForGLandRaytraceBlending(*state, *gl, *raytrace));

    auto expectedGL = std::make_unique<RenderState>(*state);
    // In the overlay pass both sides take the overlay style and lose their edges and vertices,
    // while the face switches, the avatar and the outline stay as they were.
    for (KivRenderSettings* s : {&expectedGL->settings, &expectedGL->crossSection.secondSide}) {
        s->faceStyle = F::RayTraceOverlay;
        s->edgesOn = 0;
        s->verticesOn = 0;
    }
    EXPECT_TRUE(SameBytes(*gl, *expectedGL));
    // The face switches are checked by name too: the split must not turn on faces that a side had
    // off.
    EXPECT_EQ(gl->settings.facesOn, 1);
    EXPECT_EQ(gl->crossSection.secondSide.facesOn, 0);

    // The ray-trace pass is the counterpart: it keeps the edges and vertices and drops the avatar
    // and outline, so neither pass repeats what the other draws. The smooth primary is switched to
    // the ray-traced style as well.
    auto expectedRaytrace = std::make_unique<RenderState>(*state);
    expectedRaytrace->settings.faceStyle = F::RayTraced;
    expectedRaytrace->crossSection.secondSide.faceStyle = F::RayTraced;
    expectedRaytrace->crossSection.showAvatar = 0;
    expectedRaytrace->crossSection.showOutline = 0;
    expectedRaytrace->crossSection.avatarOpacity = 0.0f;
    EXPECT_TRUE(SameBytes(*raytrace, *expectedRaytrace));
}

TEST(KivRenderStateQueries, SplitWithoutBlendingCopiesTheState) {
    // Nothing here asks for ray tracing, and the avatar has zero opacity, so one pass is enough.
    const auto state = Make(Faces(F::Smooth), {}, {.on = true, .showAvatar = 1});
    auto gl = std::make_unique<RenderState>(kKivBlankRecord);
    auto raytrace = std::make_unique<RenderState>(kKivBlankRecord);
    EXPECT_FALSE(KivSplitRenderStateForGLandRaytraceBlending(*state, *gl, *raytrace));
    // Both outputs are filled in even when the answer is false, so a caller never sees the blank
    // records it passed.
    EXPECT_TRUE(SameBytes(*gl, *state));
    EXPECT_TRUE(SameBytes(*raytrace, *state));
}

TEST(KivRenderStateQueries, ProgressiveAndRaytracingQuestions) {
    // The questions overlap but are not the same. Material preview counts as ray tracing here yet
    // cannot be progressive, although the blending question above treats it as GL only. With the
    // cross section on, one qualifying side is enough: flat with ray-traced gives true for both.
    const struct {
        Side p, s;
        bool x, progressive, raytracing;
    } cases[] = {
        {Faces(F::Smooth), {}, false, true, false},
        {Faces(F::RayTraced), {}, false, true, true},
        {Faces(F::Flat), {}, false, false, false},
        {{.style = F::RayTraced}, {}, false, false, false},  // faces off
        {Faces(F::MaterialPreview), {}, false, false, true},
        {Faces(F::MaterialPreview), Faces(F::Flat), true, false, true},
        {Faces(F::Flat), Faces(F::RayTraced), true, true, true},
        {Faces(F::Flat), Faces(F::RayTraced), false, false, false},  // X off: the primary
        {Faces(F::Flat), Faces(F::Smooth), true, true, false},
        {Faces(F::RayTraced), Faces(F::Flat), true, true, true},
    };
    for (const auto& c : cases) {
        const CrossSectionSwitches x{.on = c.x};
        const auto state = Make(c.p, c.s, x);
        EXPECT_EQ(KivCanDoProgressiveRendering(*state), c.progressive) << Describe(c.p, c.s, x);
        EXPECT_EQ(KivIsRenderstateRaytracing(*state), c.raytracing) << Describe(c.p, c.s, x);
    }
}

TEST(KivRenderStateQueries, FaceStyleCheckUsesThePrimaryWithoutCrossSection) {
    // With the cross section off the second answer repeats the primary's, whatever style the
    // second side holds: flat over smooth gives true and true, smooth over flat gives false and
    // false. A matching style counts only if the side draws something, and edges or vertices alone
    // are enough for that.
    const struct {
        Side p, s;
        bool x, primary, second;
    } cases[] = {
        {Faces(F::Flat), Faces(F::Smooth), false, true, true},
        {Faces(F::Flat), Faces(F::Smooth), true, true, false},
        {{.style = F::Flat, .edges = 1}, {.style = F::Flat, .vertices = 1}, true, true, true},
        {{.style = F::Flat}, Faces(F::Flat), true, false, true},  // nothing on
        {Faces(F::Smooth), Faces(F::Flat), false, false, false},
    };
    for (const auto& c : cases) {
        const CrossSectionSwitches x{.on = c.x};
        const auto state = Make(c.p, c.s, x);
        // Both start wrong on purpose, so each has to be written by the call.
        bool primary = !c.primary, second = !c.second;
        // The return value is the primary's answer, not a combination of the two: in the row where
        // the primary draws nothing and the second side matches, it is false.
        EXPECT_EQ(FaceStyleCheck(primary, second, *state, F::Flat), c.primary);
        EXPECT_EQ(primary, c.primary) << Describe(c.p, c.s, x);
        EXPECT_EQ(second, c.second) << Describe(c.p, c.s, x);
    }
}

TEST(KivRenderStateQueries, SketchCartoonAndUncombinableModes) {
    // The sketch question differs from its neighbours in that the primary's style alone satisfies
    // it, even with the faces off. The other two need faces, as the last row shows for a second
    // side that only draws edges. A depth map is uncombinable without being non-photorealistic.
    const struct {
        Side p, s;
        bool x, nonPhotoRealistic, sketchOn, uncombinable;
    } cases[] = {
        {Faces(F::Sketch), {}, false, true, true, true},
        {Faces(F::Cartoon), {}, false, true, true, true},
        {Faces(F::DepthMap), {}, false, false, false, true},
        {{.style = F::Sketch}, {}, false, false, true, false},  // faces off
        {Faces(F::Smooth), Faces(F::Cartoon), true, true, false, true},
        {Faces(F::Smooth), Faces(F::Cartoon), false, false, false, false},
        {Faces(F::Smooth), Faces(F::DepthMap), true, false, false, true},
        {Faces(F::Smooth), {.style = F::Sketch, .edges = 1}, true, false, false, false},
    };
    for (const auto& c : cases) {
        const CrossSectionSwitches x{.on = c.x};
        const auto state = Make(c.p, c.s, x);
        EXPECT_EQ(InNonPhotoRealisticRenderMode(*state), c.nonPhotoRealistic)
            << Describe(c.p, c.s, x);
        EXPECT_EQ(IsSketchRenderingOn(*state), c.sketchOn) << Describe(c.p, c.s, x);
        EXPECT_EQ(UncombinableRenderMode(*state), c.uncombinable) << Describe(c.p, c.s, x);
    }
    // The list ends with a zero entry, so it can be walked without a separate count; the test
    // fixes the order as well as the values.
    const uint64_t* styles = UncombinableRenderModesArray();
    EXPECT_EQ(styles[0], 0x100000000u);
    EXPECT_EQ(styles[1], 0x2000u);
    EXPECT_EQ(styles[2], 0x80u);
    EXPECT_EQ(styles[3], 0u);
}

TEST(KivRenderStateQueries, SketchNeedsNoStereoCrossSectionOrDepthOfField) {
    // The aperture is compared with a small tolerance: 1e-7 of either sign still counts as no
    // depth of field, while 2e-7 already rules sketching out. Each refused row has just one
    // obstacle, so each is shown to be enough by itself.
    const struct {
        uint8_t stereo;
        bool x;
        float aperture;
        bool can;
    } cases[] = {
        {0, false, 0.0f, true},   {0, false, 1e-7f, true}, {0, false, -1e-7f, true},
        {0, false, 2e-7f, false}, {1, false, 0.0f, false}, {0, true, 0.0f, false},
    };
    for (const auto& c : cases) {
        // The primary is a sketch with its faces on in every row, leaving only stereo, cross
        // section and aperture to decide.
        const auto state = Make(Faces(F::Sketch), {}, {.on = c.x});
        state->settings.stereoOn = c.stereo;
        state->depthOfFieldAperture = c.aperture;
        EXPECT_EQ(CanSketchRender(*state), c.can)
            << int{c.stereo} << " " << c.x << " " << c.aperture;
    }
}

TEST(KivRenderStateQueries, ThirtyTwoBitRenderingAndItsRaytracePart) {
    // Flat faces qualify only in texture space, and edges or volumes rule a side out. The
    // ray-trace output is a separate answer and can be true when the result is false, as in the
    // smooth row with volumes. With the cross section off, volumes on the second side do not
    // matter; with it on they do, and so does an avatar with an opacity above zero.
    const struct {
        Side p, s;
        CrossSectionSwitches x;
        KivTextureSpaceMode mode;
        bool can, raytrace;
    } cases[] = {
        {Faces(F::Smooth), {}, {}, KivTextureSpaceMode::CameraView, true, true},
        {Faces(F::DepthMap), {}, {}, KivTextureSpaceMode::CameraView, true, false},
        {Faces(F::RayTraced), {}, {}, KivTextureSpaceMode::CameraView, true, true},
        {Faces(F::Flat), {}, {}, KivTextureSpaceMode::CameraView, false, false},
        {Faces(F::Flat), {}, {}, KivTextureSpaceMode::TextureSpace, true, false},
        {{.faces = 1, .style = F::Flat, .edges = 1},
         {},
         {},
         KivTextureSpaceMode::TextureSpace,
         false,
         false},
        {{.faces = 1, .style = F::Smooth, .volumes = 1},
         {},
         {},
         KivTextureSpaceMode::CameraView,
         false,
         true},
        // With X the second side decides, and the primary must be off or deep too.
        {{}, Faces(F::Smooth), kOn, KivTextureSpaceMode::CameraView, true, true},
        {Faces(F::Flat), Faces(F::Smooth), kOn, KivTextureSpaceMode::CameraView, false, true},
        {Faces(F::DepthMap), Faces(F::RayTraced), kOn, KivTextureSpaceMode::CameraView, true, true},
        {Faces(F::Smooth), Faces(F::Flat), kOn, KivTextureSpaceMode::CameraView, false, true},
        {Faces(F::Smooth),
         {.faces = 1, .style = F::Smooth, .volumes = 1},
         kOn,
         KivTextureSpaceMode::CameraView,
         false,
         true},
        {Faces(F::Smooth), {.volumes = 1}, {}, KivTextureSpaceMode::CameraView, true, true},
        {Faces(F::Smooth),
         Faces(F::Smooth),
         {.on = true, .showAvatar = 1, .avatarOpacity = 0.5f},
         KivTextureSpaceMode::CameraView,
         false,
         true},
        {Faces(F::Smooth),
         Faces(F::Smooth),
         {.on = true, .showAvatar = 1},
         KivTextureSpaceMode::CameraView,
         true,
         true},
    };
    for (const auto& c : cases) {
        const auto state = Make(c.p, c.s, c.x);
        // The mode is read from the primary settings; the second side keeps its constructed mode
        // in every row, including those where its faces decide.
        state->settings.textureSpaceMode = c.mode;
        // Starts as the wrong answer, since the output must be written even in the rows where the
        // function returns false.
        bool raytrace = !c.raytrace;
        EXPECT_EQ(Can3DRender32BitAndDetermineIfItsRaytraceOnly(*state, raytrace), c.can)
            << Describe(c.p, c.s, c.x) << " mode " << static_cast<int>(c.mode);
        EXPECT_EQ(raytrace, c.raytrace) << Describe(c.p, c.s, c.x);
    }
}

TEST(KivRenderStateQueries, BakeShowsTheSideThatDrawsMost) {
    // With the cross section off the primary wins even if it draws nothing. With it on, a side
    // with faces beats an empty one; when both have faces the edges decide, so smooth faces lose
    // to faces with edges. If everything ties, including two empty sides, the primary wins.
    const struct {
        Side p, s;
        bool x, primaryWins;
    } cases[] = {
        {{}, Faces(F::Flat), false, true},
        {{}, Faces(F::Flat), true, false},
        {Faces(F::Smooth), {}, true, true},
        {Faces(F::Smooth), Faces(F::Flat), true, true},  // both faces: edges tie too
        {{.edges = 1}, {}, true, true},
        {{}, {.edges = 1}, true, false},
        {Faces(F::Smooth), {.faces = 1, .edges = 1}, true, false},
        {{.vertices = 1}, {.vertices = 1}, true, true},
        {{}, {.vertices = 1}, true, false},
        {{}, {}, true, true},
    };
    for (const auto& c : cases) {
        const CrossSectionSwitches x{.on = c.x};
        const auto state = Make(c.p, c.s, x);
        // The two widths act as labels: 11 in the output means the primary's settings were copied
        // and 22 the second side's.
        state->settings.edgeWidth = 11.0f;
        state->crossSection.secondSide.edgeWidth = 22.0f;
        // Blank at first, so neither width can be there unless the call copied it.
        KivRenderSettings out{kKivBlankRecord};
        EXPECT_EQ(KivWhichSideIsWillBeVisibleForBakeCrossection(out, *state), c.primaryWins)
            << Describe(c.p, c.s, x);
        EXPECT_EQ(out.edgeWidth, c.primaryWins ? 11.0f : 22.0f) << Describe(c.p, c.s, x);
    }
}

TEST(KivRenderStateQueries, InternalPassDrawsTheSecondSideAndRestoresIt) {
    // The second side is replaced only if the cross section is on and that side has faces. If the
    // primary has faces too, the cross section is then switched off; if not, it stays on and the
    // faces are cleared in the internal settings instead. A second side with edges only is left
    // alone.
    const struct {
        Side p, s;
        bool x;
        bool secondReplaced, crossSectionOn, settingsFaces;
    } cases[] = {
        {Faces(F::Smooth), Faces(F::Flat), true, true, false, true},
        {{}, Faces(F::Flat), true, true, true, false},
        {Faces(F::Smooth), {.edges = 1}, true, false, true, true},
        {Faces(F::Smooth), Faces(F::Flat), false, false, false, true},
    };
    for (const auto& c : cases) {
        const CrossSectionSwitches x{.on = c.x};
        const auto state = Make(c.p, c.s, x);
        state->crossSection.offset = 12.5f;
        // Taken before the alteration, to be compared with the state after it is restored.
        const auto original = std::make_unique<RenderState>(*state);
        // New settings have their faces on, so a false settingsFaces in the table means the call
        // cleared the switch: its first argument is changed as well as read.
        auto internal = std::make_unique<KivRenderSettings>();
        internal->faceStyle = F::FaceIDs;
        internal->edgesOn = 1;
        internal->verticesOn = 1;
        // The returned block is the cross section as it was before the change. The caller has to
        // hold on to it until the pass is over, as the state itself no longer has those values.
        const auto saved = std::make_unique<KivCrossSection>(
            AlterSecondSideCrossectionRenderSettingsForInternalRenderMode(*internal, *state));

        const KivRenderSettings& second = state->crossSection.secondSide;
        EXPECT_EQ(second.faceStyle == F::FaceIDs, c.secondReplaced) << Describe(c.p, c.s, x);
        // The replacement takes the internal style but draws faces alone; the edges and vertices
        // switched on in the internal settings above must not carry over.
        if (c.secondReplaced) {
            EXPECT_EQ(second.facesOn, 1);
            EXPECT_EQ(second.edgesOn, 0);
            EXPECT_EQ(second.verticesOn, 0);
        }
        EXPECT_EQ(state->crossSection.on != 0, c.crossSectionOn) << Describe(c.p, c.s, x);
        EXPECT_EQ(internal->facesOn != 0, c.settingsFaces) << Describe(c.p, c.s, x);

        // Restoring puts back the whole cross section, so a change made to it during the pass is
        // lost and the offset returns to 12.5.
        state->crossSection.offset = -1.0f;
        state->settings.edgeWidth = 9.0f;  // outside the saved block: kept
        RestoreSecondSideCrossectionRenderSettings(*state, *saved);
        // The copy receives the same later edit, so the comparison demands that everything outside
        // the cross section was left as it stood and everything inside it was undone.
        original->settings.edgeWidth = 9.0f;
        EXPECT_TRUE(SameBytes(*state, *original)) << Describe(c.p, c.s, x);
    }
}
