#pragma once
// The camera of a render state: the default view of a bounding box, its orthographic
// scale, the conversion to and from a scene camera, and the validity test of the camera
// position.
//
// The state's camera is a KivPosition in the engine's Euler convention (degrees), placing
// a camera that looks down its own −Z axis with +Y up. A box's centre is read from its
// centre fields.

#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "state/source/RenderState.h"

struct KivCamera;

// The default camera distance, in lengths of the box diagonal, and its field of view.
inline constexpr float kKivDefaultCameraDistanceFactor = 1.9f;
inline constexpr float kKivDefaultCameraFieldOfView = 30.0f;
// The largest camera coordinate or angle that the engine accepts: the float nearest 1e12.
inline constexpr float kKivLargestCameraValue = 999999995904.0f;

// A perspective camera at the box centre moved back by 1.9 diagonals along +Z (or, for the
// top view, along −Y and turned by −90 degrees about X), without other rotation, with a
// field of view of 30 degrees and the orthographic scale that shows the same height.
void KivCalculateDefaultCamera(const KivBoundingBox& box, RenderState& state, bool topView);
// The same distance rule with the given factor and field of view; changes only the
// distance coordinate (and, for the top view, the X angle), the field of view and the
// orthographic scale.
void KivAdjustDefaultCameraDistanceAndFOV(const KivBoundingBox& box, RenderState& state,
                                          bool topView, float factor, float fieldOfView);
// The height of the perspective view at the box centre: −2·tan(fov / 2)·z of the centre in
// camera space, or the box diagonal when the centre is not in front of the camera; 1.0
// when the camera matrix cannot be inverted or the scale is below 1e-6.
float KivCalculateDefaultOrthoScaleFromPerspectiveProjection(const KivBoundingBox& box,
                                                             const RenderState& state);

// The state's camera looks from the scene camera's eye at its target, with up turned about
// the view direction by the camera's roll; the field of view is the camera's divided by
// scale, and the projection perspective. An up vector along the view (a camera looking
// straight down) is first turned by a quarter about x, towards the view (about z when it lies
// along x). A NaN or infinite eye or target makes the position NaN, which no frame accepts.
// A null camera changes nothing.
void KivCameraToRenderState(RenderState& state, const KivCamera* camera, float scale,
                            const gml::Vector4f& up);
// A new scene camera for the state's camera, converted to the older host convention: its
// eye the converted translation, its target one unit along the converted rotation's +Z,
// its field of view scale × the state's, its scale factor scale. Name and id are copied
// when given, cut to their fields. out is null when memory runs out.
void KivCameraFromRenderState(KivCamera*& out, const RenderState& state, float scale,
                              const char* name, const char* id);

// Each of the six camera floats (translation and rotation) is finite and of magnitude at
// most kKivLargestCameraValue; the field of view is not tested.
bool IsCameraPositionValidFloat(const RenderState& state);

// Whether the state's lens makes a view: a perspective field of view above 0 and below 180
// degrees, or a finite orthographic scale above 0; a finite pixel aspect, depth-of-field
// aperture and focus. NaN or infinity in any of them would send NaN rays.
bool IsCameraLensUsable(const RenderState& state);
