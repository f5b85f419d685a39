#pragma once
// One render pass of a section (one side of a cross section, or the whole view): the faces,
// edges or vertices of the scene in one style, and the back-to-front drawing of transparent
// triangles. Shaded faces of a scene with transparent materials are drawn in two steps: the
// opaque triangles through the stream walk, the material switcher holding transparent groups
// back, then the transparent triangles of the whole scene, sorted by depth into 256 buckets.
// Other faces and thin edges are streamed as solid geometry; bounding boxes, illustrative
// lines and points go through the non-triangle walk.
//
// The transparent-triangle list lives in the renderer (fTransparency.fTransparencyHandler), over
// the geometry cacher's enumerated node list. The engine rebuilds it when the scene's transparency
// changes and then sets its re-sort-pending byte, which the renderer reaches through
// fVisibilitySortPending; the list is sorted again only while that byte is set, and a null pointer
// reads as not pending. The transparency-handling mode is 0 at every return of DrawSectionGeometry.
// Host thread, with the renderer's context current.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "engine/gl/renderer/KivRenderMode.h"

class KivGLRenderer;
class TulIMaterialSwitcher;

// The renderer's transparency-handling modes.
enum KivTransparencyHandlingMode : int32_t {
    kKivNoTransparencyHandling = 0,
    kKivOpaqueWalkOfTransparencyPath = 1,  // transparent groups wait for the sort
    kKivSortedTransparentTriangles = 2,
};

// The depth buckets of the transparency sort.
inline constexpr int kKivTransparencySortBuckets = 256;

// Which walk draws a pass: the stream walk, or the non-triangle walk with its three parts.
struct KivSectionWalk {
    bool stream = false;
    bool lines = false;
    bool boundingBoxes = false;
    bool points = false;
};

// Edges above a crease angle of 1 degree are illustrative lines (bounding boxes in that
// style); vertices, bounding boxes and the illustrative-lines style take the non-triangle
// walk; everything else streams.
KivSectionWalk KivChooseSectionWalk(KivRenderModeKind kind, uint64_t style, float creaseAngle);

class KivGLSectionGeometry {
  public:
    explicit KivGLSectionGeometry(KivGLRenderer& renderer) : fRenderer(renderer) {}

    // Draws one pass with a copy of mode bound; firstSide false flips the clip plane for the
    // call (the second side of a double-sided cross section).
    void DrawSectionGeometry(bool firstSide, const KivRenderMode& mode);
    // Replaces the renderer's transparent-triangle list with one over the cached scene;
    // flatShading keeps the mesh triangles that flat drawing needs. A scene without
    // transparent triangles leaves an empty list. Nothing while OpenGL is off.
    void ConstructUnsortedTransparentTriangleList(bool flatShading);
    // Sorts the list back to front for the view when the engine marked it stale, and clears
    // the mark; true when it sorted.
    bool SortTransparentTrianglesIfPending(const gml::Matrix4f& projection,
                                           const gml::Matrix4f& modelview);
    // Draws the list once with the renderer's material switcher, as the pass does.
    void RenderSortedTransparencyTriangles();
    // The same with a given switcher: nothing without a non-empty list, usable GL and
    // vertex-buffer objects.
    void RenderSortedTransparencyTriangles(TulIMaterialSwitcher& switcher);

  private:
    bool TakesTransparencyPath(const KivRenderMode& mode) const;
    void DrawTransparencyPath();
    void DrawSolidGeometry();
    void ApplySectionPolygonOffset() const;
    bool SortPending() const;

    KivGLRenderer& fRenderer;
};
