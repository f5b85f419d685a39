/*
 * Places small shapes in the triangle, line and drawable caches that a caller passes in. The
 * discs, circles, arcs and textured handles are unit shapes: a billboard matrix at a world point
 * carries position, facing and pixel size, and local is multiplied in front of it. The cage and
 * the axes instead turn a pixel size into a world length with KivWorldSizeAtPointForPixels,
 * because their parts follow fixed axes rather than face the view. No state is kept between calls.
 */
#include "ui/source/widgets/KivOnCanvasWidgetHelpers.h"

#include <cmath>

#include "base/math/KivMatrixConstruction.h"
#include "ui/source/gldraw/KivGLDrawableCollection.h"
#include "ui/source/gldraw/KivGLLineCache.h"
#include "ui/source/gldraw/KivGLTriangleCache.h"
#include "ui/source/widgets/KivIWidgetImageSource.h"
#include "ui/source/widgets/KivUnitSquareBillboard.h"

namespace {

constexpr int kControlPointStepDegrees = 20;
constexpr int kCircleStepDegrees = 10;

// The square billboard, or the identity when it cannot be formed.
gml::Matrix4f BillboardOrIdentity(const gml::Vector4f& point, const gml::Matrix4f& viewProjection,
                                  const gml::Matrix4f& inverseViewProjection, const int* viewport,
                                  float pixels) {
    // The result of the call below is ignored, so this starting value is what remains when the
    // calculation writes nothing.
    gml::Matrix4f billboard = gml::Matrix4f::Identity();
    CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
        billboard, point, viewProjection, inverseViewProjection, viewport, pixels);
    return billboard;
}

bool AllFinite(const gml::Matrix4f& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.data()[i])) return false;
    return true;
}

// Leaves m(3, 3) at 1, so a point with w = 1 is scaled about the origin and keeps its w.
gml::Matrix4f UniformScale(float s) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = s;
    m(1, 1) = s;
    m(2, 2) = s;
    return m;
}

}  // namespace

float KivWorldSizeAtPointForPixels(const gml::Vector4f& point, const gml::Matrix4f& viewProjection,
                                   const gml::Matrix4f& inverseViewProjection, const int* viewport,
                                   float pixels) {
    // Dividing by w before the shift makes it a screen offset that does not depend on depth.
    // Normalised x runs over 2 units across the viewport, so with a width of 800, 40 pixels add
    // 0.05, which is 20 pixels on screen. A diameter passed in therefore yields a radius. The
    // viewport must be non-null with a non-zero width.
    gml::Vector4f clip = viewProjection * point;
    clip = clip / clip[3];
    clip[0] += pixels / static_cast<float>(viewport[2]);
    gml::Vector4f back = inverseViewProjection * clip;
    // The inverse projection gives some other w. Dividing brings it back to 1, so the fourth
    // component of the difference is 0 for a point with w = 1 and adds nothing to the length.
    back = back / back[3];
    return std::sqrt(gml::LengthSquared(back - point));
}

void AddControlPoint(GLTriangleCache& triangles, const gml::Vector4f& point,
                     const gml::Vector4f& colour, const gml::Matrix4f& viewProjection,
                     const gml::Matrix4f& inverseViewProjection, const gml::Matrix4f& local,
                     const int* viewport, float pixelSize) {
    gml::Matrix4f billboard;
    // Here the result does decide: a disc that cannot be placed is dropped, while AddCircle and
    // AddSolidArc go on with the identity.
    if (!CalculateWorldTransformationMatrixForUnitSquareBillboardAtPoint(
            billboard, point, viewProjection, inverseViewProjection, viewport, pixelSize))
        return;
    triangles.AddSolidUnitCircleWithMatrix(local * billboard, kControlPointStepDegrees, colour, 0);
}

void AddTexturedControlPoint(GLDrawableCollection& drawables, const char* elementName,
                             const char* imageName, const gml::Vector4f& point,
                             const gml::Matrix4f& viewProjection,
                             const gml::Matrix4f& inverseViewProjection, const gml::Matrix4f& local,
                             const int* viewport, float pixelSize, KivIWidgetImageSource* images,
                             float deviceScale) {
    // Both early returns come before the element is looked up, so a missing image creates no
    // element, and one already made under this name keeps its previous image and matrix.
    if (images == nullptr) return;
    KivWidgetImage image;
    if (!images->GetWidgetImage(imageName, deviceScale, image) || image.quad == nullptr ||
        image.texture == kInvalidGLName)
        return;
    // Handles drawn at the image's native size pass 0.
    const float width = pixelSize > 0.0f ? pixelSize : static_cast<float>(image.width);
    // With pixelSize 0 a 24 by 16 image is drawn 24 by 16; with 12 it becomes 12 by 12, whatever
    // its proportions.
    const float height = pixelSize > 0.0f ? pixelSize : static_cast<float>(image.height);
    gml::Matrix4f billboard = gml::Matrix4f::Identity();
    CalculateWorldTransformationMatrixForUnitNonSquareBillboardAtPoint(
        billboard, point, viewProjection, inverseViewProjection, viewport, width, height, nullptr);
    gml::Matrix4f placement = local * billboard;
    // The product is tested rather than the billboard alone, so a non-finite local is caught too.
    // The replacement drops local as well.
    if (!AllFinite(placement)) placement = gml::Matrix4f::Identity();

    // The name is the key: a second call with the same elementName overwrites image and matrix, so
    // handles shown together need different names.
    GLInstancedTexturedElement* element =
        drawables.GetOrCreateInstancedTexturedGeometryElement(elementName);
    element->mTexturedCache = image.quad;
    element->mMatrix = placement;
}

void AddCircle(GLLineCache& lines, const gml::Vector4f& point, const gml::Vector4f& colour,
               const gml::Matrix4f& viewProjection, const gml::Matrix4f& inverseViewProjection,
               const gml::Matrix4f& local, const int* viewport, float pixelSize) {
    const gml::Matrix4f billboard =
        BillboardOrIdentity(point, viewProjection, inverseViewProjection, viewport, pixelSize);
    lines.AddUnitCircleWithMatrix(local * billboard, kCircleStepDegrees, colour, 0);
}

void AddSolidArc(GLTriangleCache& triangles, const gml::Vector4f& point,
                 const gml::Vector4f& colour, const gml::Matrix4f& viewProjection,
                 const gml::Matrix4f& inverseViewProjection, const gml::Matrix4f& local,
                 const int* viewport, float outerPixelSize, float innerPixelSize,
                 float startDegrees, float sweepDegrees, float stepDegrees) {
    // Both billboards share the point and the view and differ only in size, which keeps the two
    // edges of the band concentric.
    const gml::Matrix4f outer =
        BillboardOrIdentity(point, viewProjection, inverseViewProjection, viewport, outerPixelSize);
    const gml::Matrix4f inner =
        BillboardOrIdentity(point, viewProjection, inverseViewProjection, viewport, innerPixelSize);
    // The step is truncated, so 7.9 becomes 7 and anything below 1 would become 0.
    triangles.AddSolidArcWithMatrix(local * outer, local * inner, startDegrees, sweepDegrees,
                                    static_cast<int>(stepDegrees), colour, 0);
}

void AddSphereCageWorldSize(GLLineCache& lines, const gml::Matrix4f& matrix,
                            const gml::Vector4f colours[3], const gml::Matrix4f& local,
                            float radius, int stepDegrees) {
    gml::Matrix4f aboutX, aboutY;
    // A quarter turn about x carries the XY circle into the XZ plane, and one about y carries it
    // into the YZ plane.
    KivMakeSSEMatrixRotationAroundAxis(aboutX, 90.0f, gml::Direction(1.0f, 0.0f, 0.0f));
    KivMakeSSEMatrixRotationAroundAxis(aboutY, 90.0f, gml::Direction(0.0f, 1.0f, 0.0f));
    const gml::Matrix4f base = local * matrix;
    const gml::Matrix4f scale = UniformScale(radius);
    // The scale stands rightmost, so the unit circle gets its radius first and is then turned and
    // placed. Any scale inside matrix or local multiplies that radius.
    lines.AddUnitCircleWithMatrix(base * scale, stepDegrees, colours[0], 0);
    lines.AddUnitCircleWithMatrix(base * aboutX * scale, stepDegrees, colours[1], 0);
    lines.AddUnitCircleWithMatrix(base * aboutY * scale, stepDegrees, colours[2], 0);
}

void AddSphereCage(GLLineCache& lines, const gml::Matrix4f& matrix, const gml::Vector4f colours[3],
                   const gml::Matrix4f& viewProjection, const gml::Matrix4f& inverseViewProjection,
                   const gml::Matrix4f& local, const int* viewport, float pixelSize) {
    // The centre stays in world coordinates, without local, because viewProjection expects world
    // points.
    const gml::Vector4f centre = matrix * gml::Point(0.0f, 0.0f, 0.0f);
    // The helper measures half the pixels given, so pixelSize acts as a diameter: 120 gives the
    // world length of 60 pixels as radius.
    const float radius = KivWorldSizeAtPointForPixels(centre, viewProjection, inverseViewProjection,
                                                      viewport, pixelSize);
    AddSphereCageWorldSize(lines, matrix, colours, local, radius, kCircleStepDegrees);
}

void AddObjectAxes(GLLineCache& lines, const gml::Vector4f& origin, const gml::Vector4f colours[3],
                   const gml::Matrix4f& viewProjection, const gml::Matrix4f& inverseViewProjection,
                   const gml::Matrix4f& local, const int* viewport, float pixelLength) {
    if (viewport == nullptr) return;
    const float length = KivWorldSizeAtPointForPixels(origin, viewProjection, inverseViewProjection,
                                                      viewport, pixelLength);
    // Only the start goes through local. The offsets are added afterwards, so a rotation or scale
    // in local moves the origin but neither turns nor stretches the lines.
    const gml::Vector4f start = local * origin;
    const gml::Vector4f ends[3] = {start + gml::Direction(length, 0.0f, 0.0f),
                                   start + gml::Direction(0.0f, length, 0.0f),
                                   start + gml::Direction(0.0f, 0.0f, length)};
    for (int axis = 0; axis < 3; ++axis)
        lines.AddEdge(start, colours[axis], ends[axis], colours[axis], 0);
}

// The parameter is never read, so null is as good as any pointer.
void DebugCheckBoundPelagoOffscreenBuffer(const KivPelagoOffscreenBuffer*) {}
