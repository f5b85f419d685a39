#pragma once
// Casting one ray (a RayQueryContext) through the scene of a render context, in two halves
// that callers may also use apart:
// - castRayQuery finds the nearest hit: the context's clipper narrows the ray's range, then
//   the triangle tree and the primitive collection are searched over it. The tree walk lowers
//   the far end to the ray's exit from the tree's bounds; when the tree holds no hit the
//   primitives are still searched over the ray's own range, so primitives that lie outside
//   the meshes' bounds (edges, vertex marks, the print volume) are found.
// - shadeRayQuery resolves what was found into mResult: the background's shade on a miss
//   (all zero without a background), the unshaded result for a hit without a pre-shader, else
//   the pre-shader fills a surface record and the hit's shader shades it. A hit on a volume's
//   surface records the volume as entered (direction against the normal) or left.
// traceRayQuery is the whole cast: the near end raised to the scene's ray epsilon, then both
// halves. All three run on the worker threads, each on its own context and records; they
// read the scene and allocate only the nodes of volume sets.

namespace Quor {

class BackgroundShader;
class RenderContext;
struct RayQueryContext;
struct SurfaceContext;

// The nearest hit within the ray's range; true when something was hit (mpHit, mfTMax and the
// barycentric weights then describe it).
bool castRayQuery(RenderContext& context, RayQueryContext& query);
// Resolves the query's hit or miss into mResult; true when there was a hit.
bool shadeRayQuery(RenderContext& context, RayQueryContext& query, BackgroundShader* background);
// mfTMin = the scene's ray epsilon, then castRayQuery and shadeRayQuery; true on a hit.
bool traceRayQuery(RenderContext& context, RayQueryContext& query, BackgroundShader* background);

// For a query with a hit: completes its barycentric weights (w = 1 − (u + v)) and lets the
// hit's pre-shader fill surface at origin + mfTMax × direction. False, with surface untouched,
// when there is no hit or the hit has no pre-shader.
bool preShadeHit(RayQueryContext& query, SurfaceContext& surface);
// For a query whose kind is not 2 and whose hit geometry is a volume: the volume becomes the
// one the ray leaves (normal · direction ≥ 0) or enters.
void recordVolumeCrossing(RayQueryContext& query, const SurfaceContext& surface);

}  // namespace Quor
