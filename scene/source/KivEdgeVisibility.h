#pragma once
// Which edges of a mesh's edge list are drawn in a view: the one rule shared by the GL
// renderer's illustrative lines and the ray tracer's edge primitives. An edge is drawn
// when one of its faces is shown and it is a silhouette in the view, or its faces meet at
// the crease angle or sharper; a crease angle of exactly 0 draws every edge with a shown
// face, a negative one silhouettes only. With a material filter only edges that touch a
// shown face of that material count, and the filter's borders are always drawn.
//
// Positions and face normals follow the installed skin transformer when one is installed
// (TulSkinTransformerInstaller). Pure geometry: no GL, host thread only (the slot).

#include "base/math/GmlMatrix.h"

struct KivDisplayListNode;
struct KivEdge;
struct KivMesh;

// The material filter that selects no material.
inline constexpr int kKivNoMaterialFilter = -1;

// False when the edge's first half-edge is absent; otherwise writes the edge's two vertex
// indices (those of the first half-edge) and answers whether it is drawn. clip maps the
// mesh's object space to clip space (its inverse beside it), creaseAngle is in degrees.
bool KivGetEdgeVisibilityAndVertexIndices(int* vertex0, int* vertex1, const KivMesh* mesh,
                                          const KivDisplayListNode* node, const KivEdge* edge,
                                          float creaseAngle, const gml::Matrix4f& clip,
                                          const gml::Matrix4f& inverseClip, int materialFilter);
