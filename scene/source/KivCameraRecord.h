#pragma once
// Scene cameras: creation with the defaults of the record, the conversion between a lens
// length and a vertical field of view (degrees, for a 36 mm wide frame: 18 mm half-height),
// and the conversion of positions between the two coordinate conventions that the host's
// generations use (Rv5 and Rv6: X and Z mirrored, which is a half turn about Y).

#include "base/math/KivValueTypes.h"

struct KivCamera;

// A new 704-byte camera from the engine allocator with the record's defaults (field of
// view 42, scales 1, everything else zero), or null when memory runs out.
KivCamera* KivCreateCamera();

// The vertical field of view in degrees of a lens of the given focal length; when a > b
// (a wide view), scaled by b / a.
float VerticalFOVFromLens(float lens, float a, float b);
// The inverse of VerticalFOVFromLens.
float LensFromVerticalFOV(float fov, float a, float b);

// Both conversions are the same half turn about Y, its own inverse: the position's
// transform followed by the mirroring of X and Z, decomposed back into translation and
// angles.
void TransformKivPositionFromRv6ToRv5(KivPosition& position);
void TransformKivPositionFromRv5ToRv6(KivPosition& position);
