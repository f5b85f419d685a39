#pragma once
// Reverse texture projection for painting: the paint that the user put on the screen is
// carried back into a mesh's texture. Every face is rasterized at its texture coordinates
// into the record's texture buffer by the software rasterizer, and each texel takes the
// paint seen at the screen point where its surface point appears. A texel is written only
// where the view's face-ID map shows the face itself or one of its neighbours; each vertex
// carries a facing weight (t² of how squarely the surface faces the eye); faces that cross
// a tile border are drawn in each tile they touch, and texture seams are drawn first as
// thick lines so that the paint reaches both sides.
//
// The pass itself is KivGLRenderer::RenderSceneReverseProjection; this header holds its
// pure steps. Matrices act on column vectors (gml). No GL call is made. Host thread only:
// the mesh-to-eye matrices of the pass are process-wide.

#include <cstdint>
#include <vector>

struct KivMesh;

// Capacity of a face's neighbour-code list.
inline constexpr int kKivReverseProjectionNeighbors = 32;
// Line widths of seam edges, in texels of the target's height; kind-1 meshes get wider ones.
inline constexpr float kKivSeamLineWidth = 3.0f;
inline constexpr float kKivExtrusionSeamLineWidth = 7.0f;
// The top byte of every face-ID-map code.
inline constexpr uint32_t kKivFaceIDMapOpaque = 0xFF000000u;

// The whole numbers n with floor(a + 1e-5) <= n <= floor(b - 1e-5); empty when the range is
// reversed or holds more than five of them.
std::vector<int> uvBoundaryCross(float a, float b);

// The face-ID codes that may be painted through for face: its own code first, then those of
// the faces on the edge rings around its corners, each once, at most capacity of them.
// Entries of list past the returned length repeat the own code. count is in: the capacity,
// out: the length.
void AccumulateNeighborFaceList(const KivMesh* mesh, int face, uint32_t meshBase, int& count,
                                uint32_t* list);

// The facing weight t² of a vertex whose normal and view direction meet at |cos| = c, with
// the upper and lower thresholds H and L (H of 1e-6 or less: weight 1).
float ReverseProjectionFacingWeight(float c, float upper, float lower);

// The tiles a face spanning [lo, hi] of one texture coordinate is drawn in: from floor(lo)
// while below min(ceil(hi), trunc(lo + 2)), so at most two.
std::vector<int> ReverseProjectionTiles(float lo, float hi);

// A hook for following one projected vertex while debugging the pass; it does nothing.
inline void DebugProjectVertex(float*, float*) {}
