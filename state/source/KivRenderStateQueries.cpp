/*
 * Decides from the switches and face styles of a state's primary and second side how it has to be
 * drawn. Small style tests feed the public queries; the GL and ray-trace needs are worked out
 * separately, and a state that has both can be split into one state for each pass. The bake
 * functions choose a visible side, or alter the cross section for an internal pass and hand back
 * the saved one, which the restoring call must receive afterwards.
 */
#include "state/source/KivRenderStateQueries.h"

#include <cmath>

#include "state/source/KivRenderStyle.h"

namespace {

using F = KivFaceStyle;

constexpr float kNoDepthOfField = 1e-7f;

const KivRenderSettings& Primary(const RenderState& state) {
    return state.settings;
}
const KivRenderSettings& SecondSide(const RenderState& state) {
    return state.crossSection.secondSide;
}
bool CrossSectionOn(const RenderState& state) {
    return state.crossSection.on != 0;
}
// The side whose faces a cross-section view shows in front: the second side with X.
const KivRenderSettings& ChosenSide(const RenderState& state) {
    return CrossSectionOn(state) ? SecondSide(state) : Primary(state);
}

bool SomethingOn(const KivRenderSettings& s) {
    return s.facesOn || s.edgesOn || s.verticesOn;
}
template <class... Styles>
bool StyleIn(const KivRenderSettings& s, Styles... styles) {
    return ((s.faceStyle == styles) || ...);
}
template <class... Styles>
bool FacesIn(const KivRenderSettings& s, Styles... styles) {
    return s.facesOn && StyleIn(s, styles...);
}
// Edges or vertices alone are enough: with faces off, edges on and the style Smooth this holds,
// while FacesIn does not.
template <class... Styles>
bool SomethingOnIn(const KivRenderSettings& s, Styles... styles) {
    return SomethingOn(s) && StyleIn(s, styles...);
}

// The cross-section avatar or outline is drawn over the ray-traced image.
bool CrossSectionDecorationsShown(const RenderState& state) {
    return state.crossSection.showOutline ||
           (state.crossSection.showAvatar && state.crossSection.avatarOpacity > 0.0f);
}

bool NeedsRaytrace(const RenderState& state) {
    const KivRenderSettings& p = Primary(state);
    if (SomethingOnIn(p, F::RayTraced)) return true;
    // ProjectScreenCoords asks for ray tracing on the primary side alone.
    return (CrossSectionOn(state) && SomethingOnIn(SecondSide(state), F::RayTraced)) ||
           SomethingOnIn(p, F::ProjectScreenCoords);
}

// The second side's switches count even with the cross section off, as the host's frames
// have always been drawn that way.
bool NeedsGL(const RenderState& state) {
    const KivRenderSettings& p = Primary(state);
    const KivRenderSettings& s = SecondSide(state);
    bool gl = false;
    if (p.facesOn && !StyleIn(p, F::RayTraced, F::ProjectScreenCoords)) {
        gl = true;
    } else if (s.facesOn && s.faceStyle != F::RayTraced) {
        gl = true;
    } else if (CrossSectionOn(state)) {
        gl = CrossSectionDecorationsShown(state);
    }
    // Under a ray-traced primary style, edges and vertices do not ask for GL by themselves:
    // ray-traced faces with edges on, the second side's faces off and no cross section need no GL.
    if (p.faceStyle != F::RayTraced) {
        gl = gl || p.edgesOn || s.edgesOn || p.verticesOn || s.verticesOn;
    }
    return gl;
}

void MakeRaytraceOverlayPass(KivRenderSettings& s) {
    s.faceStyle = F::RayTraceOverlay;
    s.edgesOn = 0;
    s.verticesOn = 0;
}

// The 0 ends the list for the loop below and for callers of UncombinableRenderModesArray, so a new
// style belongs in front of it.
constexpr uint64_t kUncombinableStyles[] = {F::Sketch, F::Cartoon, F::DepthMap, 0};

bool Uncombinable(const KivRenderSettings& s) {
    if (!s.facesOn) return false;
    for (const uint64_t* style = kUncombinableStyles; *style != 0; ++style) {
        if (s.faceStyle == *style) return true;
    }
    return false;
}

// A side that a bake shows wins when its switch is on and the other's is off.
enum class Verdict { Primary, SecondSide, Undecided };
Verdict Prefer(uint8_t primaryOn, uint8_t secondOn) {
    // Compares the switches as booleans, so two different non-zero values both count as on.
    if ((primaryOn != 0) == (secondOn != 0)) return Verdict::Undecided;
    return primaryOn ? Verdict::Primary : Verdict::SecondSide;
}

}  // namespace

bool KivCanDoProgressiveRendering(const RenderState& state) {
    return FacesIn(Primary(state), F::Smooth, F::RayTraced) ||
           FacesIn(ChosenSide(state), F::Smooth, F::RayTraced);
}

bool KivIsRenderstateRaytracing(const RenderState& state) {
    const KivRenderSettings& p = Primary(state);
    const KivRenderSettings& chosen = ChosenSide(state);
    if (FacesIn(p, F::RayTraced)) return true;
    if (chosen.facesOn && chosen.faceStyle == F::RayTraced) return true;
    // MaterialPreview counts on the primary side alone; a second side in that style does not make
    // the state ray-traced.
    return FacesIn(p, F::MaterialPreview);
}

bool KivRenderStateNeedsGLAndRaytraceBlending(const RenderState& state, bool* needsGL,
                                              bool* needsRaytrace) {
    const bool raytrace = NeedsRaytrace(state);
    const bool gl = NeedsGL(state);
    if (needsGL != nullptr) *needsGL = gl;
    if (needsRaytrace != nullptr) *needsRaytrace = raytrace;
    return gl && raytrace;
}

bool KivSplitRenderStateForGLandRaytraceBlending(const RenderState& state, RenderState& glState,
                                                 RenderState& raytraceState) {
    // Decided before anything is written, since either output may be state itself. The two outputs
    // must be different objects, or the ray-trace changes below would overwrite the GL ones.
    // Without blending both are left equal to state.
    const bool blended = KivRenderStateNeedsGLAndRaytraceBlending(state, nullptr, nullptr);
    if (&glState != &state) glState = state;
    if (&raytraceState != &state) raytraceState = state;
    if (!blended) return false;

    MakeRaytraceOverlayPass(glState.settings);
    MakeRaytraceOverlayPass(glState.crossSection.secondSide);

    raytraceState.settings.faceStyle = F::RayTraced;
    raytraceState.crossSection.secondSide.faceStyle = F::RayTraced;
    // The decorations stay with glState. With them gone and both face styles RayTraced,
    // raytraceState no longer needs GL, so splitting it again returns false.
    raytraceState.crossSection.showOutline = 0;
    raytraceState.crossSection.showAvatar = 0;
    raytraceState.crossSection.avatarOpacity = 0.0f;
    return true;
}

bool FaceStyleCheck(bool& primaryMatch, bool& secondMatch, const RenderState& state,
                    uint64_t style) {
    primaryMatch = SomethingOnIn(Primary(state), style);
    secondMatch = CrossSectionOn(state) ? SomethingOnIn(SecondSide(state), style) : primaryMatch;
    return primaryMatch;
}

bool InNonPhotoRealisticRenderMode(const RenderState& state) {
    return FacesIn(Primary(state), F::Cartoon, F::Sketch) ||
           (CrossSectionOn(state) && FacesIn(SecondSide(state), F::Cartoon, F::Sketch));
}

bool IsSketchRenderingOn(const RenderState& state) {
    // Looks at the style alone, so it can hold with faces off, unlike
    // InNonPhotoRealisticRenderMode.
    return StyleIn(Primary(state), F::Cartoon, F::Sketch);
}

bool CanSketchRender(const RenderState& state) {
    return !Primary(state).stereoOn && !CrossSectionOn(state) &&
           std::fabs(state.depthOfFieldAperture) <= kNoDepthOfField;
}

const uint64_t* UncombinableRenderModesArray() {
    return kUncombinableStyles;
}

bool UncombinableRenderMode(const RenderState& state) {
    return Uncombinable(Primary(state)) ||
           (CrossSectionOn(state) && Uncombinable(SecondSide(state)));
}

bool Can3DRender32BitAndDetermineIfItsRaytraceOnly(const RenderState& state, bool& raytrace) {
    const KivRenderSettings& p = Primary(state);
    const KivRenderSettings& relevant = ChosenSide(state);
    raytrace = false;
    // Texture-space faces alone are accepted before volumes and cross section are examined, with
    // raytrace left false.
    if (p.textureSpaceMode == KivTextureSpaceMode::TextureSpace && p.facesOn && !p.edgesOn &&
        !p.verticesOn) {
        return true;
    }
    raytrace = SomethingOnIn(p, F::Smooth, F::RayTraced) ||
               SomethingOnIn(relevant, F::Smooth, F::RayTraced);
    // raytrace is already set here, so it carries its answer even when the function returns false.
    if (p.volumesOn || (CrossSectionOn(state) && SecondSide(state).volumesOn)) return false;
    const bool avatarOver = CrossSectionOn(state) && state.crossSection.showAvatar &&
                            state.crossSection.avatarOpacity > 0.0f;
    const bool relevantDeep = SomethingOnIn(relevant, F::Smooth, F::RayTraced, F::DepthMap);
    // A primary side that draws nothing does not stand in the way: with the primary all off, an
    // active cross section, Smooth faces on the second side and no avatar or volumes, the result
    // and raytrace are both true.
    const bool primaryDeep = !SomethingOn(p) || StyleIn(p, F::Smooth, F::RayTraced, F::DepthMap);
    return relevantDeep && primaryDeep && !avatarOver;
}

bool KivWhichSideIsWillBeVisibleForBakeCrossection(KivRenderSettings& out,
                                                   const RenderState& state) {
    const KivRenderSettings& p = Primary(state);
    const KivRenderSettings& s = SecondSide(state);
    bool primaryShown = true;
    if (CrossSectionOn(state)) {
        // Faces decide first, then edges, then vertices. With faces on for both and edges on the
        // second side alone, the second side is shown; when all three are tied, the primary is.
        Verdict verdict = Prefer(p.facesOn, s.facesOn);
        if (verdict == Verdict::Undecided) verdict = Prefer(p.edgesOn, s.edgesOn);
        primaryShown = verdict == Verdict::Undecided ? (p.verticesOn || !s.verticesOn)
                                                     : verdict == Verdict::Primary;
    }
    out = primaryShown ? p : s;
    return primaryShown;
}

KivCrossSection AlterSecondSideCrossectionRenderSettingsForInternalRenderMode(
    KivRenderSettings& settings, RenderState& state) {
    // Taken before any change and returned on each path, so the caller can pass it to
    // RestoreSecondSideCrossectionRenderSettings whether or not the state was altered.
    const KivCrossSection saved = state.crossSection;
    if (!CrossSectionOn(state) || !SecondSide(state).facesOn) return saved;

    KivRenderSettings& second = state.crossSection.secondSide;
    second = settings;
    second.facesOn = 1;
    second.edgesOn = 0;
    second.verticesOn = 0;
    // If the primary shows faces, the cross section is switched off for the pass. Otherwise it
    // stays on and faces go off in the caller's settings, after the second side has taken its
    // copy.
    if (Primary(state).facesOn) {
        state.crossSection.on = 0;
    } else {
        settings.facesOn = 0;
    }
    return saved;
}

void RestoreSecondSideCrossectionRenderSettings(RenderState& state, const KivCrossSection& saved) {
    // Replaces the whole cross section, switch and second side included, so changes made to it
    // since the save are lost. The state's primary settings are not touched.
    state.crossSection = saved;
}
