#pragma once
// Illustrative lines: the edges of a mesh's edge list that a view shows (silhouettes,
// creases at the bound crease angle or sharper, and the borders of a chosen material), drawn
// for the edges pass of the GL scene renderer. The rule is KivGetEdgeVisibilityAndVertexIndices,
// which the ray tracer's edge primitives share.
//
// Two ways of drawing. Unlit lines are an index list over the mesh's cached vertex buffer,
// kept in the mesh's cached geometry node and refilled every call, because silhouettes follow
// the view. Lit lines (flat and smooth styles), and meshes whose vertex buffer carries a
// per-corner stream of its own, are streamed one segment at a time with the materials of
// their first faces.
//
// Matrices: the walk has multiplied the node's matrix into the emulated model-view, so the
// emulated projection × model-view maps the mesh's object space to clip space. A view whose
// matrix cannot be inverted draws nothing. The index arrays come from the engine allocator
// and belong to the node. Host thread, with the renderer's context current.

#include <cstdint>

#include "base/math/GmlMatrix.h"

class KivGLRenderer;
class TulCachedGeometryNode;
struct KivDisplayListNode;
struct KivMesh;

// Below this magnitude of determinant the view's matrix counts as not invertible.
inline constexpr double kKivLineViewMinimumDeterminant = 1e-16;

// The emulated projection × model-view and its inverse by cofactors; false when the
// determinant's magnitude is at most kKivLineViewMinimumDeterminant.
bool KivIllustrativeLineMatrices(gml::Matrix4f& clip, gml::Matrix4f& inverseClip);

class KivGLIllustrativeLines {
  public:
    explicit KivGLIllustrativeLines(KivGLRenderer& renderer) : fRenderer(renderer) {}

    // The walks' entry: builds a missing edge list, then draws by the cached or the streamed
    // path. Nothing while GL is not usable or the node is hidden.
    void RenderIllustrativeLines(KivMesh* mesh, int faceIdBase, const KivDisplayListNode* node,
                                 int materialFilter);
    // Fills indices with two vertex indices per drawn edge, in edge order, and counts the
    // lines; indices has room for two per edge. 0 lines for a view that cannot be inverted
    // or a mesh without edges.
    void CacheIllustrativeLines(KivMesh* mesh, int faceIdBase, const KivDisplayListNode* node,
                                int materialFilter, uint32_t* indices, uint32_t* lineCount) const;
    // The streamed path; nothing without a bound GPU resource cacher.
    void RenderIllustrativeLinesWithMaterials(KivMesh* mesh, int faceIdBase,
                                              const KivDisplayListNode* node, int materialFilter);
    // Draws the node's index list as it stands, with the current program.
    void RenderCachedIllustrativeLines(const TulCachedGeometryNode* node) const;

  private:
    bool RenderCachedPath(KivMesh* mesh, int faceIdBase, const KivDisplayListNode* node,
                          int materialFilter, TulCachedGeometryNode& cached);

    KivGLRenderer& fRenderer;
};
