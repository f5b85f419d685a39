#pragma once
// The questions that the GL engine, the overlays and the ray tracer bridge ask of a render
// state instead of reading its settings: which render paths a frame needs (ray tracing, GL
// or both blended), whether it can render progressively or at 32 bits, whether it is in a
// sketch or cartoon mode, and which side of a cross section a bake shows.
//
// "Primary" is the view's settings (state.settings), "second side" those of the cross
// section (state.crossSection.secondSide), and "X" the cross section's on switch. A side
// has something on when its faces, edges or vertices are on. The functions keep no state,
// except the one save area of the second-side switch below, which belongs to the host's
// thread.

#include <cstdint>

#include "state/source/KivRenderSettings.h"
#include "state/source/RenderState.h"

// The primary faces are Smooth or Ray traced; failing that, the faces of the second side
// (with X) or of the primary (without) are.
bool KivCanDoProgressiveRendering(const RenderState& state);

// The primary faces are ray traced, or the chosen side's (second with X, else primary)
// style is; or the primary faces show the material preview.
bool KivIsRenderstateRaytracing(const RenderState& state);

// Whether the frame needs GL drawing and ray tracing; true when it needs both, blended.
// Either output may be null. The second side's faces, edges and vertices count even with
// the cross section off; the host's frames rely on this.
bool KivRenderStateNeedsGLAndRaytraceBlending(const RenderState& state, bool* needsGL,
                                              bool* needsRaytrace);
// Copies the state into both outputs; when it needs blending, turns the GL copy into the
// ray-trace overlay pass (faces only) and the ray-trace copy into ray-traced faces without
// the cross-section avatar and outline, and returns true.
bool KivSplitRenderStateForGLandRaytraceBlending(const RenderState& state, RenderState& glState,
                                                 RenderState& raytraceState);

// primaryMatch: the primary has something on with this face style. secondMatch: the same of
// the second side with X, primaryMatch without. Returns primaryMatch.
bool FaceStyleCheck(bool& primaryMatch, bool& secondMatch, const RenderState& state,
                    uint64_t style);

// Faces in Cartoon or Sketch style on the primary, or on the second side with X.
bool InNonPhotoRealisticRenderMode(const RenderState& state);
// The primary face style is Cartoon or Sketch, faces on or not.
bool IsSketchRenderingOn(const RenderState& state);
// Stereo and the cross section are off and there is no depth of field.
bool CanSketchRender(const RenderState& state);

// The face styles that no other pass combines with, ended by 0: Sketch, Cartoon, Depth map.
const uint64_t* UncombinableRenderModesArray();
// Faces in one of them on the primary, or on the second side with X.
bool UncombinableRenderMode(const RenderState& state);

// Whether the frame can be rendered at 32 bits per channel; raytrace tells whether a side
// that matters is Smooth or Ray traced.
bool Can3DRender32BitAndDetermineIfItsRaytraceOnly(const RenderState& state, bool& raytrace);

// Copies the settings of the side that a bake shows into out: true for the primary, false
// for the second side.
bool KivWhichSideIsWillBeVisibleForBakeCrossection(KivRenderSettings& out,
                                                   const RenderState& state);

// For an internal pass (picking, painting) drawn with settings: with X and the second side's
// faces on, draws the second side with settings (faces only) and either drops the cross
// section (primary faces on) or switches the settings' faces off. Returns the state's cross
// section as it was, which Restore puts back.
[[nodiscard]] KivCrossSection AlterSecondSideCrossectionRenderSettingsForInternalRenderMode(
    KivRenderSettings& settings, RenderState& state);
void RestoreSecondSideCrossectionRenderSettings(RenderState& state, const KivCrossSection& saved);
