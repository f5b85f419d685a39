#pragma once
// One 1 × 1 transparent-black texture per sampler target (1D, 2D, 3D, rectangle, cube
// map), bound to samplers that a draw leaves without a texture, so that every sampler of
// a program has a unit and a texture of its own type. Created lazily in the current
// context; process-wide until TulReleaseDummySamplerTextures, which whoever releases the
// GL resources of the shaders calls before the context goes. GL thread only.

#include <cstdint>

// The dummy of target; kInvalidGLName for a target without one. The binding of the active
// unit is kept.
unsigned TulDummySamplerTexture(uint32_t target);
// Deletes all dummies; they are created again on next use.
void TulReleaseDummySamplerTextures();
