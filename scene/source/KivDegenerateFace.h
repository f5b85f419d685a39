#pragma once
// The degenerate-face test that tessellation and the texture-space renderer apply before
// they work on a polygon. It also repairs what it finds: a corner whose position has a
// coordinate that is not finite is moved to the origin, in the mesh's own position array, so
// that later steps see finite data.

struct KivFace;

// True for a degenerate face, for the positions array of its mesh (indexed by the face's
// vertex indices, which must lie inside it):
// - some corner has a non-finite coordinate (that position becomes (0, 0, 0) and the scan
//   stops there);
// - or the face's extent is below tolerance on all three axes (a face without corners
//   counts, its extents being negative);
// - or the squared distance between its first and last corner is below tolerance (the
//   tolerance itself, not its square): a polygon that repeats its first corner at the end.
// Tessellation passes 1e-12.
bool KivIsDegenerateFace(KivFace& face, float (*positions)[3], float tolerance);
