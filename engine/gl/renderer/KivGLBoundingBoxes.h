#pragma once
// Boxes drawn by the GL scene renderer: the bounding-box style draws each mesh as its box,
// and the volume renderer, the face-ID pass of volumes and the overlay layer draw boxes too.
// One primitive per kind of pass (outline for edges, corner points for vertices, solid sides
// for faces) and two emitters that only stream geometry with the current program.
//
// A box is x0..x1, y0..y1, z0..z1 (KivBoundingBox's minima and maxima) in the space of the
// current emulated model-view; a mesh's untransformed box is drawn under its node's matrix.
// Each primitive group goes through a temporary vertex streamer: filled, pushed, drawn,
// released. Host thread, with the renderer's context current.

#include <cstdint>

#include "base/math/KivValueTypes.h"

class KivGLRenderer;
struct KivDisplayListNode;
struct KivMesh;

// The face-ID colour of a base: red bits 16 to 23, green 8 to 15, blue 0 to 7, each / 255,
// alpha 1; the top byte is dropped.
void KivFaceIDBaseColor(int faceIdBase, float (&rgba)[4]);

class KivGLBoundingBoxes {
  public:
    explicit KivGLBoundingBoxes(KivGLRenderer& renderer) : fRenderer(renderer) {}

    // The twelve edges as two line loops and four lines; with the renderer's clip plane
    // enabled also the loop where the plane's avatar cuts the box.
    void EmitBoundingBoxOutline(const KivBoundingBox* box) const;
    // The six sides as quads with outward normals, with the default program.
    void EmitBoundingBoxSides(const KivBoundingBox* box) const;
    // Edge-pass state (bound line width, bound colour with alpha 1, document blending),
    // then the outline.
    void RenderBoundingBoxOutline(const KivBoundingBox* box) const;
    // Vertex-pass state, then the eight corners as points, x slowest and z fastest.
    void RenderBoundingBoxCornerVertices(const KivBoundingBox* box) const;
    // Face-pass state: the sides in white without depth test, which is on again afterwards.
    void RenderBoundingBoxFaces(const KivBoundingBox* box) const;
    // The primitive of the bound kind for the mesh's untransformed box (true) or its box
    // under the mesh transform (false); nothing while GL is not usable.
    void RenderBoundingBox(const KivMesh* mesh, bool untransformed) const;
    // The sides of the mesh's untransformed box in the face-ID colour of faceIdBase; nothing
    // for a hidden node or the ground plane.
    void IterateFaceIDsBBOX(const KivMesh* mesh, int faceIdBase,
                            const KivDisplayListNode* node) const;

  private:
    void ApplyWireState() const;
    void EmitClipPlaneCut(const KivBoundingBox& box) const;

    KivGLRenderer& fRenderer;
};
