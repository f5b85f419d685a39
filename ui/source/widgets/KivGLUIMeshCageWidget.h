#pragma once
// KivMeshCageWidget: the on-canvas box around the selected or hovered mesh's bounding box,
// with which the host moves, rotates and extrudes it. Its six faces are translucent quads
// (each opposite pair goes with one translation handle of the axis widget), its twelve edges
// lines with a pickable strip along their inside (the buffer zones, which carry a pivot and
// the edge's axis and go with a rotation handle by direction), and each face has four small
// corner squares (the corner rotators), pickable always and shown only while hovered or
// while their rotation handle is active. The local axis widget stands at the box centre along
// the mesh's axes. In extrusion-handle mode the top face (maximum z) shows nine square
// handles and four corner outlines instead, and the box only plain edges.
//
// Every part has a part number k (MeshCageWidgetColorScheme.h), drawn in the scheme's part
// colour k and, in the face-ID pass, in face-ID type 80 + k; the face-ID pass also records
// one canvas-control state per pickable part. A prepare rebuilds the caches it is given; the
// draw of the same pass shows them. The box is in the mesh's own coordinates, the mesh matrix
// takes it to world space; the caches are drawn in world space. The overlay renderer sets
// the base's renderer, projection state and engine, and mPreview, before each prepare. Host
// thread only, GL context current.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"
#include "ui/source/widgets/KivGLUIOnCanvasWidget.h"
#include "ui/source/widgets/MeshCageWidgetColorScheme.h"

struct KivOverlayProjectionState;
struct RenderState;

// One box edge and the colour its buffer zones take.
struct KivMeshCageEdgeRecord {
    gml::Vector4f a;
    gml::Vector4f b;
    gml::Vector4f colour;
};

class KivMeshCageWidget : public KivOnCanvasWidget {
  public:
    KivMeshCageWidget() = default;
    ~KivMeshCageWidget() override = default;

    // The base's GL objects, then the two edge caches'.
    virtual void ReleaseGPUResources();

    // Rebuilds the cage into lines[0], lines[1] and triangles: the visible caches
    // {mLineCache, mEdgeLineCache} and mTriangleCache, or the face-ID ones. The scheme's part
    // colours already hold the pass's colours. renderState and hoveredType are not read (the
    // hovered type comes from the projection state).
    void PrepareMeshCageWidget(GLLineCache** lines, GLTriangleCache& triangles,
                               const KivBoundingBox& box, const gml::Matrix4f& meshMatrix,
                               const MeshCageWidgetColorScheme& scheme, RenderState* renderState,
                               int hoveredType, bool visiblePass);
    // The visible caches, then (without a preview or a shown extrusion control) the local
    // axis widget.
    void DrawMeshWidget(bool skipCage);
    // The face-ID caches and the local axis widget.
    void DrawMeshWidgetFaceIDs(bool skipCage);
    void DrawLocalAxisWidget();

    GLLineCache mEdgeLineCache;
    GLLineCache mFaceIDEdgeLineCache;
    bool mExtrusionHandleMode = false;  // set by a prepare in that mode, never cleared
    bool mPreview = false;
    // The mesh's normalised axes at the box centre.
    gml::Matrix4f mLocalAxisMatrix = gml::Matrix4f::Identity();

  private:
    // mLocalAxisMatrix from the mesh's matrix; a column without length becomes its unit axis.
    void PlaceLocalAxes(const KivBoundingBox& box, const gml::Matrix4f& meshMatrix);
    void AddExtrusionHandles(GLTriangleCache& triangles, const gml::Vector4f* c,
                             const gml::Vector4f& zMaxPlane,
                             const MeshCageWidgetColorScheme& scheme);
};

// Whether the box had to grow so that, along each of the mesh's own axes, it is at least as
// long as a camera-facing block minPixels wide and high on screen and twice that square's
// diagonal deep, centred at localAxisMatrix's origin; out gets the grown or the given extent
// per axis. False, out untouched, when the block cannot be placed.
bool ConstraintCageFromBeingTooSmallOnScreen(KivBoundingBox& out, const gml::Matrix4f& meshMatrix,
                                             const gml::Matrix4f& localAxisMatrix,
                                             const gml::Vector4f& ignored,
                                             const KivBoundingBox& box,
                                             const KivOverlayProjectionState* state, int minPixels);
// The four corner squares of the quad p0..p3 with the fractions f1 (along p0 p1) and f3 (along
// p0 p3).
void AddCornerQuads(GLTriangleCache& triangles, const gml::Vector4f* corners, gml::Vector4f& colour,
                    float f1, float f3);
// The corner squares sized as the diagonal of a pixelSize billboard at the nearest corner,
// which every cage's next fill and buffer zones then use.
void AddScreenSizedCornerQuads(GLTriangleCache& triangles, const gml::Vector4f* corners,
                               const gml::Vector4f& colour, const KivOverlayProjectionState* state,
                               float pixelSize);
// A strip along the inside of each quad edge, a pixelWidth billboard diagonal wide, short of
// the corner squares, lifted 1 % of its width off the face (the other way when flip is set).
void AddEdgeBufferZones(GLTriangleCache& triangles, const gml::Vector4f* corners,
                        const gml::Vector4f* colours, const KivOverlayProjectionState* state,
                        bool flip, bool sameWidth, float pixelWidth);
// The colour of the first of the twelve records that matches each quad edge; unmatched
// entries stay.
void LookUpQuadEdgeValues(const KivMeshCageEdgeRecord* records, const gml::Vector4f* corners,
                          gml::Vector4f* colours);
// Whether p q is the record's edge either way round (within 1e-12 squared); colour becomes the
// record's, or zero.
bool MatchEdgeRecord(const KivMeshCageEdgeRecord& record, const gml::Vector4f& p,
                     const gml::Vector4f& q, gml::Vector4f& colour);
