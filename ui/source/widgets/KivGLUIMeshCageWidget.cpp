/*
 * Builds and draws a box-shaped cage around a mesh, with faces, edges and corner squares that can
 * be hovered and dragged. PrepareMeshCageWidget turns the box into eight world corners, widens
 * them if the cage is too small on screen, fills the line and triangle caches, and records a
 * control state for each part it offers. It runs for a visible pass or a picking pass; in the
 * latter a part's colour is its identity, so geometry and control states take colours from the
 * same table. The draw methods then render the prepared caches and hand mLocalAxisMatrix, set
 * during preparation, to the axis widget.
 */
#include "ui/source/widgets/KivGLUIMeshCageWidget.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "base/math/KivPlanes.h"
#include "base/source/KivLog.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLStateSaving.h"
#include "state/source/KivExtrusionControlRecord.h"
#include "ui/source/widgets/KivCanvasControlState.h"
#include "ui/source/widgets/KivIOverlayRenderer.h"
#include "ui/source/widgets/KivOverlayProjectionState.h"
#include "ui/source/widgets/KivUnitSquareBillboard.h"

namespace {

// The world size of the last corner squares that AddScreenSizedCornerQuads built, 0 at start.
// Every cage shares it: a face drawn without corner squares insets its fill by the size left
// by an earlier face, pass or frame. Overlay thread only.
float _gLastCornerSquareWorldSize = 0.0f;

// The order carries meaning: value k indexes the plane, face and log tables alike, and k / 2 gives
// the min/max pair, so kYMin (2) and kYMax (3) both fall in pair 1. Reordering it means reordering
// those tables and the ranges in HighlightsFor.
enum Plane { kZMin, kZMax, kYMin, kYMax, kXMin, kXMax, kPlaneCount };
enum Axis { kAxisX, kAxisY, kAxisZ };

// A corner's index is three bits: 4 for xMax, 2 for yMax, 1 for zMax. Corner 5 is therefore (xMax,
// yMin, zMax), and flipping one bit gives the neighbour along that axis.
constexpr int kCornerCount = 8;
constexpr int kFaceCount = 6;
constexpr int kEdgeCount = 12;

// The three corners of each plane, in the order that fixes its normal's sign.
constexpr int kPlaneCorners[kPlaneCount][3] = {{0, 2, 6}, {1, 3, 7}, {0, 1, 5},
                                               {2, 3, 7}, {0, 1, 3}, {4, 5, 7}};
const char* const kPlaneLogLines[kPlaneCount] = {"Z MIN : %f %f %f %f\n", "Z MAX : %f %f %f %f\n",
                                                 "Y MIN : %f %f %f %f\n", "Y MAX : %f %f %f %f\n",
                                                 "X MIN : %f %f %f %f\n", "X MAX : %f %f %f %f\n"};
constexpr int kPlaneLogOrder[kPlaneCount] = {kXMin, kXMax, kYMin, kYMax, kZMin, kZMax};

// The corners run around the face, so neighbours in the list, and the last with the first, differ
// in one index bit and each side is a cage edge. LookUpQuadEdgeValues depends on this.
struct Face {
    int corners[4];
    // Set where the cross product in AddEdgeBufferZones points into the cage. For corners 0, 2, 6,
    // 4 it gives x cross y, which is +z, while the zMin face looks towards -z, so the lift must be
    // negated.
    bool flip;
    int pushBit;       // the corner index bit of the face's normal axis
    Axis rotatorAxis;  // the pivot axis of its corner rotators
};
// Face k lies in plane k.
constexpr Face kFaces[kFaceCount] = {
    {{0, 2, 6, 4}, true, 1, kAxisZ},  {{1, 3, 7, 5}, false, 1, kAxisZ},
    {{0, 1, 5, 4}, false, 2, kAxisY}, {{2, 3, 7, 6}, true, 2, kAxisY},
    {{0, 1, 3, 2}, true, 4, kAxisX},  {{4, 5, 7, 6}, false, 4, kAxisX}};

// An edge runs along its own pivotAxis and lies in its plane. The anchorPlane is the min plane
// across that axis, so its normal runs along the edge: edge 0-1 goes along z and takes kZMin.
struct Edge {
    int a, b;
    Plane plane;        // recorded with both of the edge's states
    Axis pivotAxis;     // of its buffer zone
    Plane anchorPlane;  // whose normal anchors the edge state
};
// Grouped in fours by direction: 0 to 3 along z, 4 to 7 along x, 8 to 11 along y. The position in
// this table is also the offset into the zone and edge part colours, so the order must agree with
// HighlightsFor.
constexpr Edge kEdges[kEdgeCount] = {
    {0, 1, kXMin, kAxisZ, kZMin}, {2, 3, kXMin, kAxisZ, kZMin}, {4, 5, kXMax, kAxisZ, kZMin},
    {6, 7, kXMax, kAxisZ, kZMin}, {0, 4, kYMin, kAxisX, kXMin}, {1, 5, kYMin, kAxisX, kXMin},
    {2, 6, kYMax, kAxisX, kXMin}, {3, 7, kYMax, kAxisX, kXMin}, {0, 2, kZMin, kAxisY, kYMin},
    {1, 3, kZMax, kAxisY, kYMin}, {4, 6, kZMin, kAxisY, kYMin}, {5, 7, kZMax, kAxisY, kYMin}};

// Axis-widget handles that the cage's parts go with.
constexpr uint32_t kXTranslate = 2, kYTranslate = 5, kZTranslate = 8;
constexpr uint32_t kXRotate = 3, kYRotate = 6, kZRotate = 9;

// The three pixel sizes are multiplied by the device scale before use, which keeps the parts
// equally large to the eye on dense displays.
constexpr float kMinimumCagePixels = 25.0f;
constexpr float kCornerSquarePixels = 20.0f;
constexpr float kBufferZonePixels = 14.0f;
// The two pushes are fractions of the cage's extent across the face, not world lengths. On a cage
// 10 units deep, corner squares move out by 0.01 and buffer zones by 0.005, which keeps both in
// front of the fill at 0.
constexpr float kCornerSquarePush = 0.001f;
constexpr float kBufferZonePush = 0.0005f;
// Start value for a minimum, larger than a usable world size, so the first billboard that can be
// formed replaces it.
constexpr float kNoCornerSquareYet = 1e24f;
constexpr float kSmallestCornerFraction = 0.001f;
// Below one half, so the two corner squares on a side cannot meet: at most 0.66 of the side is
// covered.
constexpr float kLargestCornerFraction = 0.33f;
constexpr float kBufferZoneLift = 0.01f;
// This limit and the next two are compared with squared lengths: 1e-12 here means points closer
// than 1e-6 count as the same.
constexpr float kSameEdgePoint = 1e-12f;
constexpr float kNormaliseLimit = 1e-6f;
constexpr float kAxisColumnLimit = 1e-20f;
const gml::Vector4f kClear(0, 0, 0, 0);

// A vector whose squared length is under the limit becomes zero instead of being blown up by the
// division. With the default limit that means lengths below 0.001, and offsets built from such a
// direction vanish.
gml::Vector4f Normalised(const gml::Vector4f& v, float limit = kNormaliseLimit) {
    const float squared = gml::LengthSquared(v);
    if (squared < limit) return gml::Vector4f(0, 0, 0, 0);
    return v / std::sqrt(squared);
}

float Length(const gml::Vector4f& v) {
    return std::sqrt(gml::LengthSquared(v));
}

// Perspective divide. Billboard matrices can leave w other than 1, so points have to be divided
// before they are subtracted or measured; w must not be 0.
gml::Vector4f Divided(const gml::Vector4f& v) {
    return v / v[3];
}

// Fills c in the bit order of the corner index, which the plane, face and edge tables rely on.
void BoxCorners(gml::Vector4f (&c)[kCornerCount], const KivBoundingBox& box,
                const gml::Matrix4f& m) {
    for (int i = 0; i < kCornerCount; ++i)
        c[i] = m * gml::Point((i & 4) ? box.xMax : box.xMin, (i & 2) ? box.yMax : box.yMin,
                              (i & 1) ? box.zMax : box.zMin);
}

// The world distance between the corners (1, 1) and (-1, -1) of a pixels billboard at point:
// the diagonal of that square. False when the billboard cannot be formed.
bool BillboardDiagonal(const KivOverlayProjectionState* state, const gml::Vector4f& point,
                       float pixels, float& size) {
    // On failure size keeps the caller's value, which is why callers preset it or ignore it.
    gml::Matrix4f b;
    if (state == nullptr || !CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
                                b, point, state->fProjectionViewMatrix,
                                state->fInverseProjectionViewMatrix, state->fViewport, pixels))
        return false;
    size = Length(Divided(b * gml::Point(1, 1, 0)) - Divided(b * gml::Point(-1, -1, 0)));
    return true;
}

// Keeps the plane's normal and drops its distance term.
gml::Vector4f AsDirection(const gml::Vector4f& plane) {
    return gml::Direction(plane.x(), plane.y(), plane.z());
}

}  // namespace

void KivMeshCageWidget::ReleaseGPUResources() {
    KivOnCanvasWidget::ReleaseGPUResources();
    mEdgeLineCache.ReleaseGPUResources();
    mFaceIDEdgeLineCache.ReleaseGPUResources();
}

// Accepts the end points in either order, because the faces walk some edges backwards: face 0 goes
// from corner 6 to 4, while the table holds 4-6. The colour is set to clear when nothing matches.
bool MatchEdgeRecord(const KivMeshCageEdgeRecord& record, const gml::Vector4f& p,
                     const gml::Vector4f& q, gml::Vector4f& colour) {
    colour = kClear;
    const auto near = [](const gml::Vector4f& u, const gml::Vector4f& v) {
        return gml::LengthSquared(u - v) < kSameEdgePoint;
    };
    if ((near(p, record.a) && near(q, record.b)) || (near(p, record.b) && near(q, record.a))) {
        colour = record.colour;
        return true;
    }
    return false;
}

// Side i runs from corner i to corner i + 1, wrapping after 3. A side without a record leaves
// colours[i] as it was, so the caller must fill the array first. If edges coincide in a collapsed
// cage, the first record wins.
void LookUpQuadEdgeValues(const KivMeshCageEdgeRecord* records, const gml::Vector4f* corners,
                          gml::Vector4f* colours) {
    for (int i = 0; i < 4; ++i) {
        const gml::Vector4f& p = corners[i];
        const gml::Vector4f& q = corners[(i + 1) % 4];
        for (int r = 0; r < kEdgeCount; ++r) {
            gml::Vector4f colour;
            if (MatchEdgeRecord(records[r], p, q, colour)) {
                colours[i] = colour;
                break;
            }
        }
    }
}

// Spans a parallelogram at each corner from the two sides that leave p[0], so the quad is taken to
// be a parallelogram too. f1 and f3 are fractions of those sides: 0.2 on a side of 10 gives
// squares 2 long.
void AddCornerQuads(GLTriangleCache& triangles, const gml::Vector4f* p, gml::Vector4f& colour,
                    float f1, float f3) {
    const gml::Vector4f d1 = f1 * (p[1] - p[0]);
    const gml::Vector4f d3 = f3 * (p[3] - p[0]);
    triangles.AddQuad(p[0], p[0] + d1, p[0] + d1 + d3, p[0] + d3, colour, 0, 0.0f);
    triangles.AddQuad(p[1] - d1, p[1], p[1] + d3, p[1] - d1 + d3, colour, 0, 0.0f);
    triangles.AddQuad(p[2] - d1 - d3, p[2] - d3, p[2], p[2] - d1, colour, 0, 0.0f);
    triangles.AddQuad(p[3] - d3, p[3] - d3 + d1, p[3] + d1, p[3], colour, 0, 0.0f);
}

void AddScreenSizedCornerQuads(GLTriangleCache& triangles, const gml::Vector4f* corners,
                               const gml::Vector4f& colour, const KivOverlayProjectionState* state,
                               float pixelSize) {
    // The smallest of the four corner sizes serves all four squares, so in perspective the far
    // corners' larger world size does not swell the near ones. Corners without a billboard are
    // passed over.
    float g = kNoCornerSquareYet;
    for (int j = 0; j < 4; ++j) {
        float size = 0.0f;
        if (BillboardDiagonal(state, corners[j], pixelSize, size)) g = std::min(g, size);
    }
    _gLastCornerSquareWorldSize = g;
    // Turns the world size into a fraction of a side. With g = 2, a side of 10 gives 0.2; a side
    // of 4 would give 0.5 and is held at 0.33. Each direction has its own fraction, so the squares
    // stay square until a limit applies.
    const auto fraction = [g](float length) {
        return std::clamp(g / length, kSmallestCornerFraction, kLargestCornerFraction);
    };
    // AddCornerQuads takes its colour by non-const reference, hence the local copy.
    gml::Vector4f c = colour;
    AddCornerQuads(triangles, corners, c, fraction(Length(corners[1] - corners[0])),
                   fraction(Length(corners[3] - corners[0])));
}

// Lays a strip along the inside of each side of the face. The strip starts and stops one
// corner-square size from the ends, leaving the corners to the squares: with a side of 10 and a
// size of 2 it runs from 2 to 8. Call it after AddScreenSizedCornerQuads when the size should come
// from the same face.
void AddEdgeBufferZones(GLTriangleCache& triangles, const gml::Vector4f* corners,
                        const gml::Vector4f* colours, const KivOverlayProjectionState* state,
                        bool flip, bool sameWidth, float pixelWidth) {
    for (int i = 0; i < 4; ++i) {
        const gml::Vector4f& a = corners[i];
        const gml::Vector4f& b = corners[(i + 1) % 4];
        const gml::Vector4f& c = corners[(i + 3) % 4];
        float sa = 0.0f, sb = 0.0f;
        // A width of 0 collapses that end of the strip to a point, so a failed billboard gives a
        // thinner shape instead of a wild one.
        if (!BillboardDiagonal(state, a, pixelWidth, sa)) sa = 0.0f;
        if (!BillboardDiagonal(state, b, pixelWidth, sb)) sb = 0.0f;
        const gml::Vector4f e = Normalised(b - a);
        // Points from a towards the previous corner, that is, into the face. It is used at both
        // ends because the opposite sides are parallel.
        const gml::Vector4f u = Normalised(c - a);
        const gml::Vector4f n = Normalised(gml::Cross(u, e));
        // Raises the strip off the face in proportion to its width at b, in addition to the push
        // already in the corners. The width used is the one before sameWidth evens out the two
        // ends.
        gml::Vector4f lift = (kBufferZoneLift * sb) * n;
        if (flip) lift = -lift;
        // With equal widths the strip is a rectangle. Without this each end keeps its own width,
        // so the strip holds its pixel width in perspective and becomes a trapezoid in the world.
        if (sameWidth) sa = sb = std::min(sa, sb);
        const float g = _gLastCornerSquareWorldSize;
        const gml::Vector4f q0 = a + g * e + lift;
        const gml::Vector4f q1 = b - g * e + lift;
        const gml::Vector4f q2 = q1 + sb * u;
        const gml::Vector4f q3 = q0 + sa * u;
        triangles.AddQuad(q0, q1, q2, q3, colours[i], 0, 0.0f);
    }
}

// Forms a square of minPixels at the cage's centre, thickens it along its normal into a block, and
// takes that block's bounds in mesh space. Axes on which the box is smaller than the block take
// the block's range. It returns true if an axis grew; out is also written when none did, but stays
// untouched on the early failures.
bool ConstraintCageFromBeingTooSmallOnScreen(KivBoundingBox& out, const gml::Matrix4f& meshMatrix,
                                             const gml::Matrix4f& localAxisMatrix,
                                             const gml::Vector4f&, const KivBoundingBox& box,
                                             const KivOverlayProjectionState* state,
                                             int minPixels) {
    if (state == nullptr) return false;
    // The centre comes from the matrix that PlaceLocalAxes fills, so that call has to come first.
    const gml::Vector4f centre = localAxisMatrix.col[3];
    gml::Matrix4f b;
    if (!CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
            b, centre, state->fProjectionViewMatrix, state->fInverseProjectionViewMatrix,
            state->fViewport, static_cast<float>(minPixels)))
        return false;
    const gml::Vector4f q[4] = {Divided(b * gml::Point(-1, -1, 0)),
                                Divided(b * gml::Point(-1, 1, 0)), Divided(b * gml::Point(1, 1, 0)),
                                Divided(b * gml::Point(1, -1, 0))};
    // The divide by w can give infinities or NaN, which would otherwise spread into the bounds and
    // from there into every corner.
    for (const gml::Vector4f& corner : q)
        for (int k = 0; k < 4; ++k)
            if (!std::isfinite(corner[k])) return false;
    // A diagonal crossed with a side of the square gives its normal. The squared length test
    // rejects a square too thin to have one.
    const gml::Vector4f n = gml::Cross(q[2] - q[0], q[1] - q[0]);
    if (gml::LengthSquared(gml::Direction(n.x(), n.y(), n.z())) < 1e-16f) return false;
    // A limit of 0 is needed because the normal of a tiny square is legitimately short; the
    // default limit would turn it into zero and flatten the block.
    const gml::Vector4f normal = Normalised(gml::Direction(n.x(), n.y(), n.z()), 0.0f);
    const float depth = Length(q[2] - q[0]);
    const gml::Matrix4f toMesh = gml::Inverse(meshMatrix);
    gml::Vector4f low = gml::Vector4f::Splat(1e30f), high = gml::Vector4f::Splat(-1e30f);
    // Eight points: the four corners moved by one diagonal to either side. The bounds are taken
    // after the move to mesh space, since the box is measured there and the mesh may be rotated or
    // scaled.
    for (const gml::Vector4f& corner : q)
        for (float side : {depth, -depth}) {
            const gml::Vector4f p = toMesh * (corner + side * normal);
            low = gml::Min(low, p);
            high = gml::Max(high, p);
        }
    bool grown = false;
    const auto axis = [&](int k, float boxMin, float boxMax, float boxCentre, float& outMin,
                          float& outMax, float& outCentre) {
        // Compares extents, not positions. If the block spans -1 to 1 on z and the box 0 to 0.1,
        // the box takes -1 to 1 with centre 0; a box from -5 to 5 on x stays as it is.
        if (high[k] - low[k] > boxMax - boxMin) {
            outMin = low[k];
            outMax = high[k];
            outCentre = 0.5f * (low[k] + high[k]);
            grown = true;
        } else {
            outMin = boxMin;
            outMax = boxMax;
            outCentre = boxCentre;
        }
    };
    KivBoundingBox result;
    axis(0, box.xMin, box.xMax, box.xCenter, result.xMin, result.xMax, result.xCenter);
    axis(1, box.yMin, box.yMax, box.yCenter, result.yMin, result.yMax, result.yCenter);
    axis(2, box.zMin, box.zMax, box.zCenter, result.zMin, result.zMax, result.zCenter);
    out = result;
    return grown;
}

namespace {

// Which parts show the highlight, for the hovered part h (-1 for none) or the active handle.
struct CageHighlights {
    bool edgeGroup[3];  // the buffer zones, per pivot axis
    bool corners[3];    // per face pair (0 and 1, 2 and 3, 4 and 5)
    bool fill[3];
};

// h is a part index. The zone ranges follow the groups in kEdges: 6 to 9 are edges 0 to 3, 10 to
// 13 edges 4 to 7, 14 to 17 edges 8 to 11. Hovering part 12 thus lights the four zones that pivot
// about x. With h at -1 the active handle alone decides.
CageHighlights HighlightsFor(int h, uint32_t active) {
    const auto within = [h](int low, int high) { return h >= low && h <= high; };
    return {{within(10, 13) || active == kZRotate, within(14, 17) || active == kXRotate,
             within(6, 9) || active == kYRotate},
            {within(30, 31) || active == kYRotate, within(32, 33) || active == kXRotate,
             within(34, 35) || active == kZRotate},
            {within(0, 1) || active == kZTranslate, within(2, 3) || active == kYTranslate,
             within(4, 5) || active == kXTranslate}};
}

void CagePlanes(gml::Vector4f (&planes)[kPlaneCount], const gml::Vector4f* c,
                const gml::Vector4f& imageNormal) {
    for (int p = 0; p < kPlaneCount; ++p)
        KivPlaneThreePointsToABCD(planes[p], c[kPlaneCorners[p][0]], c[kPlaneCorners[p][1]],
                                  c[kPlaneCorners[p][2]]);
    writelog("MESH CAGE PLANES:\n");
    for (int p : kPlaneLogOrder)
        writelog(kPlaneLogLines[p], planes[p].x(), planes[p].y(), planes[p].z(), planes[p].w());
    writelog("IMAGE PLANE NORMAL (in WORLD SPACE): %f %f %f %f\n", imageNormal.x(), imageNormal.y(),
             imageNormal.z(), imageNormal.w());
}

// The buffer zones' colours: their part colours for picking, the highlight or clear to see.
void FillEdgeRecords(KivMeshCageEdgeRecord (&records)[kEdgeCount], const gml::Vector4f* c,
                     const CageHighlights& lit, const MeshCageWidgetColorScheme& scheme,
                     bool visiblePass) {
    // The end points are exact copies of the cage corners, so the later match by position
    // succeeds. One record serves both faces that meet at the edge, which gives the two strips one
    // colour.
    for (int i = 0; i < kEdgeCount; ++i) {
        records[i].a = c[kEdges[i].a];
        records[i].b = c[kEdges[i].b];
        if (!visiblePass)
            records[i].colour = scheme.mPartColors[kKivMeshCageFirstBufferZonePart + i];
        else
            records[i].colour =
                lit.edgeGroup[kEdges[i].pivotAxis] ? scheme.mFilledColorOpacityHighlighted : kClear;
    }
}

// Each face's fill, corner squares and edge buffer zones. The corner squares set the world
// size that the fill and the zones of the same face then use.
void AddCageFaces(GLTriangleCache& triangles, const gml::Vector4f* c,
                  const KivMeshCageEdgeRecord* records, const CageHighlights& lit,
                  const MeshCageWidgetColorScheme& scheme, const KivOverlayProjectionState* state,
                  float scale, bool visiblePass) {
    const gml::Vector4f& highlight = scheme.mFilledColorOpacityHighlighted;
    const auto& part = scheme.mPartColors;
    for (int k = 0; k < kFaceCount; ++k) {
        const Face& face = kFaces[k];
        gml::Vector4f p[4], cornerPush[4], zonePush[4];
        for (int j = 0; j < 4; ++j) {
            const int i = face.corners[j];
            p[j] = c[i];
            // Subtracting the corner on the opposite face gives an outward vector whatever the
            // matrix does, even when it mirrors the cage.
            const gml::Vector4f out = c[i] - c[i ^ face.pushBit];
            cornerPush[j] = c[i] + kCornerSquarePush * out;
            zonePush[j] = c[i] + kBufferZonePush * out;
        }
        gml::Vector4f zoneColours[4] = {kClear, kClear, kClear, kClear};
        // Looks up with the unpushed corners; the pushed ones would be too far from the recorded
        // end points to match.
        LookUpQuadEdgeValues(records, p, zoneColours);
        if (visiblePass) {
            // The squares are drawn before the fill and the zones because they update the shared
            // size that both read.
            if (lit.corners[k / 2])
                AddScreenSizedCornerQuads(triangles, cornerPush, highlight, state,
                                          kCornerSquarePixels * scale);
            if (lit.fill[k / 2])
                triangles.AddQuad(p[0], p[1], p[2], p[3], highlight, 0,
                                  _gLastCornerSquareWorldSize);
            else
                triangles.AddQuad(p[0], p[1], p[2], p[3], part[k], 0, 0.0f);
            AddEdgeBufferZones(triangles, zonePush, zoneColours, state, face.flip, true,
                               kBufferZonePixels * scale);
        } else {
            // For picking, the whole face is filled without an inset and its squares are present
            // whether lit or not, so each can be hit before it is highlighted.
            triangles.AddQuad(p[0], p[1], p[2], p[3], part[k], 0, 0.0f);
            AddScreenSizedCornerQuads(triangles, cornerPush, part[kKivMeshCageFirstRotatorPart + k],
                                      state, kCornerSquarePixels * scale);
            AddEdgeBufferZones(triangles, zonePush, zoneColours, state, face.flip, false,
                               kBufferZonePixels * scale);
        }
    }
}

// The canvas control states of the faces, the edge rotators, the edges and the corner
// rotators, in that order. Pivot and rotator data go only into an entry that was recorded,
// never into the one before it.
void RecordCageControls(KivOverlayProjectionState& state, const MeshCageWidgetColorScheme& scheme,
                        const gml::Vector4f* c, const gml::Vector4f (&planes)[kPlaneCount],
                        const gml::Vector4f& imageNormal, const KivBoundingBox& box) {
    const auto& part = scheme.mPartColors;
    // World directions of the cage's sides, in the order of Axis. A side that has collapsed gives
    // a zero vector.
    const gml::Vector4f axes[3] = {Normalised(c[4] - c[0]), Normalised(c[2] - c[0]),
                                   Normalised(c[1] - c[0])};
    const gml::Vector4f pivot = gml::Point(box.xCenter, box.yCenter, box.zCenter);
    for (int k = 0; k < kFaceCount; ++k)
        state.AddCanvasControlState(KivCanvasControlType::MeshCageFace, part[k], planes[k],
                                    &imageNormal, nullptr, nullptr);
    for (int i = 0; i < kEdgeCount; ++i)
        if (state.AddCanvasControlState(
                KivCanvasControlType::MeshCageRotator, part[kKivMeshCageFirstBufferZonePart + i],
                planes[kEdges[i].plane], &imageNormal, nullptr, nullptr) != nullptr)
            state.SetPivotDataForLastCCS(pivot, axes[kEdges[i].pivotAxis]);
    for (int i = 0; i < kEdgeCount; ++i) {
        // The anchor replaces the image normal that the other control states receive, and so gives
        // an edge's state a direction along the edge.
        const gml::Vector4f anchor = AsDirection(planes[kEdges[i].anchorPlane]);
        state.AddCanvasControlState(KivCanvasControlType::MeshCageEdge,
                                    part[kKivMeshCageFirstEdgePart + i], planes[kEdges[i].plane],
                                    &anchor, nullptr, nullptr);
    }
    for (int k = 0; k < kFaceCount; ++k) {
        if (state.AddCanvasControlState(KivCanvasControlType::MeshCageRotator,
                                        part[kKivMeshCageFirstRotatorPart + k], planes[k],
                                        &imageNormal, nullptr, nullptr) == nullptr)
            continue;
        state.SetPivotDataForLastCCS(pivot, axes[kFaces[k].rotatorAxis]);
        gml::Vector4f centre(0, 0, 0, 0);
        for (int j : kFaces[k].corners)
            centre += c[j];
        // The mean of the four corners is the middle of the face.
        state.SetClockRotatorDataForLastCCS(centre * 0.25f);
    }
}

// With oneColour set, firstPart is ignored and all edges look alike; otherwise edge i takes the
// part colour at firstPart + i.
void AddCageEdges(GLLineCache& cache, const gml::Vector4f* c,
                  const MeshCageWidgetColorScheme& scheme, int firstPart,
                  const gml::Vector4f* oneColour) {
    for (int i = 0; i < kEdgeCount; ++i) {
        const gml::Vector4f& colour =
            oneColour != nullptr ? *oneColour : scheme.mPartColors[firstPart + i];
        cache.AddEdge(c[kEdges[i].a], colour, c[kEdges[i].b], colour, 0);
    }
}

}  // namespace

void KivMeshCageWidget::PlaceLocalAxes(const KivBoundingBox& box, const gml::Matrix4f& meshMatrix) {
    const gml::Vector4f unitAxes[3] = {gml::Direction(1, 0, 0), gml::Direction(0, 1, 0),
                                       gml::Direction(0, 0, 1)};
    for (int k = 0; k < 3; ++k) {
        // The length is divided out, so the axis widget gets the mesh's rotation without its
        // scale. A collapsed column falls back to the world axis. The limit is far below that of
        // Normalised, so a mesh scaled by 0.0001 still keeps its own axes.
        const gml::Vector4f column = meshMatrix.col[k];
        mLocalAxisMatrix.col[k] = gml::LengthSquared(column) < kAxisColumnLimit
                                      ? unitAxes[k]
                                      : column / std::sqrt(gml::LengthSquared(column));
    }
    mLocalAxisMatrix.col[3] = meshMatrix * gml::Point(box.xCenter, box.yCenter, box.zCenter);
}

void KivMeshCageWidget::PrepareMeshCageWidget(GLLineCache** lines, GLTriangleCache& triangles,
                                              const KivBoundingBox& box,
                                              const gml::Matrix4f& meshMatrix,
                                              const MeshCageWidgetColorScheme& scheme, RenderState*,
                                              int, bool visiblePass) {
    KivOverlayProjectionState* state = mProjectionState;
    // On this early return the caches keep whatever they held before.
    if (state == nullptr || lines == nullptr) return;
    const KivOverlayRenderSettings& settings = state->fOverlaySettings;
    const float scale = settings.deviceScale;

    gml::Vector4f c[kCornerCount];
    BoxCorners(c, box, meshMatrix);
    // Uses the original box, so enlarging the cage on screen does not move the axis widget.
    PlaceLocalAxes(box, meshMatrix);
    // Each call rebuilds from nothing; without the resets the new geometry would be appended to
    // the old.
    lines[0]->mVertexCount = 0;
    lines[1]->mVertexCount = 0;
    triangles.mVertexCount = 0;

    // Adding 0.5 rounds to the nearest pixel: a scale of 1.5 gives 37.5, hence 38.
    const int minPixels = static_cast<int>(scale * kMinimumCagePixels + 0.5f);
    KivBoundingBox grown;
    if (ConstraintCageFromBeingTooSmallOnScreen(grown, meshMatrix, mLocalAxisMatrix,
                                                gml::Vector4f(), box, state, minPixels))
        BoxCorners(c, grown, meshMatrix);

    // Taken after the possible enlargement, so the planes given to the control states match the
    // cage that is drawn.
    gml::Vector4f planes[kPlaneCount];
    // The camera's z axis in world space. As a direction it is unaffected by the camera's
    // position.
    const gml::Vector4f imageNormal = state->fInverseViewMatrix * gml::Direction(0, 0, 1);
    CagePlanes(planes, c, imageNormal);

    const auto push = [&] {
        lines[0]->PushOntoGPU();
        lines[1]->PushOntoGPU();
        triangles.PushOntoGPU();
    };
    // Both modes show a single-coloured outline and stop here, so no face, edge or rotator states
    // are recorded. A preview has no handles either.
    if (mPreview || settings.meshCageExtrusionQuads != 0) {
        if (!mPreview) {
            mExtrusionHandleMode = true;
            AddExtrusionHandles(triangles, c, planes[kZMax], scheme);
        }
        AddCageEdges(*lines[1], c, scheme, 0, &scheme.mEmbovaInactiveMeshBBoxColorOpacity);
        push();
        return;
    }

    const uint32_t active = settings.axisWidget.activeHandle;
    // While a handle is active, hovering is ignored, so the highlight stays with the part being
    // dragged.
    const int h = active == 0 ? state->fHoveredFaceIDType - kKivMeshCageFirstFaceIDType : -1;
    const CageHighlights lit = HighlightsFor(h, active);
    KivMeshCageEdgeRecord records[kEdgeCount];
    FillEdgeRecords(records, c, lit, scheme, visiblePass);
    AddCageFaces(triangles, c, records, lit, scheme, state, scale, visiblePass);
    // The picking pass leaves this cache empty, as the zone quads already carry the zone colours
    // there.
    if (visiblePass) AddCageEdges(*lines[0], c, scheme, kKivMeshCageFirstBufferZonePart, nullptr);
    AddCageEdges(*lines[1], c, scheme, kKivMeshCageFirstEdgePart, nullptr);
    RecordCageControls(*state, scheme, c, planes, imageNormal, box);
    push();
}

// Places nine squares in a 3 by 3 grid over the zMax face and four larger ones behind its corner
// squares. The caller has already checked that mProjectionState is not null.
void KivMeshCageWidget::AddExtrusionHandles(GLTriangleCache& triangles, const gml::Vector4f* c,
                                            const gml::Vector4f& zMaxPlane,
                                            const MeshCageWidgetColorScheme& scheme) {
    const gml::Vector4f origin = c[0];
    const gml::Vector4f u = c[4] - c[0], v = c[2] - c[0], w = c[1] - c[0];
    // Maps fractions of the cage to the world: s along x, t along y, d along z, with d = 1 on the
    // zMax face.
    const auto at = [&](float s, float t, float d) { return origin + s * u + t * v + d * w; };
    // The world size of 16 pixels at the middle of the zMax face, since corners 1 and 7 are
    // opposite there.
    const float m = mProjectionState->CalculateWorldSizeAtPointFromHorizontalPixelSize(
        (c[1] + c[7]) * 0.5f, 16.0f);
    // A tenth of the shorter side, held between m and 2m. With m = 1, a side of 5 gives 1, a side
    // of 15 gives 1.5 and a side of 40 gives 2.
    float size = std::max(m, 0.1f * std::min(Length(u), Length(v)));
    if (0.5f * size > m) size = 2.0f * m;
    // Separate fractions per side make the handles square on an oblong face.
    const float fx = size / Length(u), fy = size / Length(v);

    struct Square {
        float s0, t0;
    };
    // Start positions that centre a handle or end it flush with the far side: fx = 0.2 gives 0.4
    // and 0.8.
    const float midS = 0.5f - fx / 2, endS = 1.0f - fx;
    const float midT = 0.5f - fy / 2, endT = 1.0f - fy;
    const Square handles[9] = {{0, 0},       {midS, 0}, {endS, 0},    {0, midT},   {midS, midT},
                               {endS, midT}, {0, endT}, {midS, endT}, {endS, endT}};
    constexpr float kHandleDepth = 1.01f;
    constexpr float kOutlineScale = 1.4f;
    constexpr float kOutlineReach = 0.4f;
    constexpr float kOutlineDrop = 0.005f;
    constexpr int kOutlinedHandles[4] = {0, 2, 6, 8};

    // Draws a quad and records its control state in the same colour, with index kept as the
    // sub-control number. Grid handles use 0 to 8 and the larger squares 9 to 12, so the part
    // colours must reach that far.
    const auto addQuad = [&](int index, const gml::Vector4f(&q)[4]) {
        const gml::Vector4f& colour = scheme.mPartColors[kKivMeshCageFirstRotatorPart + index];
        triangles.AddQuad(q[0], q[1], q[2], q[3], colour, 0, 0.0f);
        KivCanvasControlState* entry = mProjectionState->AddCanvasControlState(
            KivCanvasControlType::ExtrusionControl, colour, zMaxPlane, nullptr, nullptr, nullptr);
        if (entry != nullptr) entry->subControlIndex = index;
    };
    for (int i = 0; i < 9; ++i) {
        const float s0 = handles[i].s0, t0 = handles[i].t0, d = kHandleDepth;
        const gml::Vector4f q[4] = {at(s0, t0, d), at(s0, t0 + fy, d), at(s0 + fx, t0 + fy, d),
                                    at(s0 + fx, t0, d)};
        addQuad(i, q);
    }
    for (int o = 0; o < 4; ++o) {
        const Square& hs = handles[kOutlinedHandles[o]];
        // Shifts the larger square so that its extra 40 percent lies outside the face. With fx =
        // 0.2, the one at s0 = 0 covers -0.08 to 0.2, and the one at 0.8 covers 0.8 to 1.08
        // without a shift.
        const float ds = hs.s0 == 0.0f ? -kOutlineReach * fx : 0.0f;
        const float dt = hs.t0 == 0.0f ? -kOutlineReach * fy : 0.0f;
        // A depth of 1.005 lies between the face at 1 and the handles at 1.01, so the handle
        // covers its part of the larger square.
        const float s0 = hs.s0 + ds, t0 = hs.t0 + dt, d = kHandleDepth - kOutlineDrop;
        const float sx = kOutlineScale * fx, sy = kOutlineScale * fy;
        const gml::Vector4f q[4] = {at(s0, t0, d), at(s0, t0 + sy, d), at(s0 + sx, t0 + sy, d),
                                    at(s0 + sx, t0, d)};
        addQuad(9 + o, q);
    }
}

namespace {

bool ExtrusionControlShown(const KivOverlayProjectionState* state) {
    const KivExtrusionControlRecord* record =
        state != nullptr ? state->fOverlaySettings.extrusionControl : nullptr;
    // A record alone is not enough; its page must be nonzero too.
    return record != nullptr && record->page != 0;
}

}  // namespace

void KivMeshCageWidget::DrawMeshWidget(bool skipCage) {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    gl->AlphaBlendAddOpacities();
    KivActivateDefaultShader();
    gl->EnableDepthWriteMask();
    if (!skipCage) {
        mTriangleCache.DrawTriangles(true);
        _CHECK_GL(__FILE__, __LINE__);
        {
            // Scoped to this block so that the changed depth range ends with it and does not reach
            // the axis widget.
            const StRestoreDepthRange range;
            glEnable(GL_LINE_SMOOTH);
            glLineWidth(9.0f);
            mLineCache.DrawLines(true);
            // Edges a hair nearer than the cage's lines, scaled in single precision.
            gl->SetDepthRange(static_cast<float>(range.Near()),
                              static_cast<float>(range.Far()) * 0.9999999f);
            glLineWidth(mExtrusionHandleMode || mPreview ? 1.0f : 3.0f);
            mEdgeLineCache.DrawLines(true);
        }
        _CHECK_GL(__FILE__, __LINE__);
    }
    // The axis widget gives way to a preview or an open extrusion control, but not to skipCage.
    if (!mPreview && !ExtrusionControlShown(mProjectionState)) DrawLocalAxisWidget();
}

void KivMeshCageWidget::DrawMeshWidgetFaceIDs(bool skipCage) {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    // Colours here identify parts, so they must reach the buffer unchanged: blending or smoothed
    // lines would mix two of them into a value that stands for neither.
    gl->DisableBlending();
    gl->EnableDepthWriteMask();
    // Lets faces be hit from behind as well, for example when the camera is inside the cage.
    gl->DisableFaceCull();
    gl->EnableColorWriteMask();
    gl->SetTriangleRasterizationToFill();
    glDisable(GL_LINE_SMOOTH);
    KivActivateDefaultShader();
    if (!skipCage) {
        mFaceIDTriangleCache.DrawTriangles(true);
        _CHECK_GL(__FILE__, __LINE__);
        {
            const StRestoreDepthRange range;
            // The factor is a double on purpose: as a float, 0.99999999 rounds to 1 and would give
            // the edges no lead over the faces.
            gl->SetDepthRange(range.Near(), range.Far() * 0.99999999);
            // Wider than the 3 pixels of the visible edges, which makes them easier to hit.
            glLineWidth(4.0f);
            mFaceIDEdgeLineCache.DrawLines(true);
        }
        _CHECK_GL(__FILE__, __LINE__);
    }
    DrawLocalAxisWidget();
}

// Needs mLocalAxisMatrix from an earlier preparation. Without an overlay renderer nothing is
// drawn, though depth writing is still turned on.
void KivMeshCageWidget::DrawLocalAxisWidget() {
    RCONTEXT()->EnableDepthWriteMask();
    if (mOverlayRenderer != nullptr)
        mOverlayRenderer->RenderAxisWidgetAsAPartOfOverlay(mLocalAxisMatrix, 0);
}
