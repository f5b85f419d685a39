#pragma once
// Screen-sized geometry for the on-canvas widgets' caches: control points (filled discs),
// textured handles, circles, arc bands, sphere cages and object axes, each of a fixed size
// in pixels wherever it stands, through the billboard of KivUnitSquareBillboard.h.
//
// Arguments: viewProjection takes world points to clip space and inverseViewProjection back;
// local takes world coordinates into the frame the cache is drawn in (the identity for
// caches drawn in world space); viewport is x, y, width, height in pixels, or null (then a
// billboard spans a tenth of the view); sizes are pixels, angles degrees. Points are
// 4-component with w = 1. Helpers never report errors: what cannot be placed on screen (a
// point at or behind the eye, a degenerate scale, coordinates that are not finite) is left
// out or drawn with the identity billboard, as each one says. Reentrant; GL thread only for
// the textured handles.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"

class GLDrawableCollection;
class GLLineCache;
class GLTriangleCache;
class KivIWidgetImageSource;
struct KivPelagoOffscreenBuffer;

// A filled disc of diameter pixelSize (18 wedges of 20 degrees, tag 0); nothing when the
// billboard cannot be formed.
void AddControlPoint(GLTriangleCache& triangles, const gml::Vector4f& point,
                     const gml::Vector4f& colour, const gml::Matrix4f& viewProjection,
                     const gml::Matrix4f& inverseViewProjection, const gml::Matrix4f& local,
                     const int* viewport, float pixelSize);

// The element of that name (created on first use, its depth-test flag left alone) shows the
// named image's quad under local × billboard, pixelSize wide and high, or at the image's own
// size in pixels when pixelSize ≤ 0. The billboard is the identity when it cannot be formed
// and the product the identity when not finite. Nothing without an image.
void AddTexturedControlPoint(GLDrawableCollection& drawables, const char* elementName,
                             const char* imageName, const gml::Vector4f& point,
                             const gml::Matrix4f& viewProjection,
                             const gml::Matrix4f& inverseViewProjection, const gml::Matrix4f& local,
                             const int* viewport, float pixelSize, KivIWidgetImageSource* images,
                             float deviceScale);

// A circle outline of diameter pixelSize in 10-degree steps, tag 0 (identity billboard when
// it cannot be formed).
void AddCircle(GLLineCache& lines, const gml::Vector4f& point, const gml::Vector4f& colour,
               const gml::Matrix4f& viewProjection, const gml::Matrix4f& inverseViewProjection,
               const gml::Matrix4f& local, const int* viewport, float pixelSize);

// The band between circles of outerPixelSize and innerPixelSize from startDegrees over
// sweepDegrees (backwards when negative) in steps of stepDegrees (at least 1), tag 0; each
// billboard the identity when it cannot be formed.
void AddSolidArc(GLTriangleCache& triangles, const gml::Vector4f& point,
                 const gml::Vector4f& colour, const gml::Matrix4f& viewProjection,
                 const gml::Matrix4f& inverseViewProjection, const gml::Matrix4f& local,
                 const int* viewport, float outerPixelSize, float innerPixelSize,
                 float startDegrees, float sweepDegrees, float stepDegrees);

// Three orthogonal circles about matrix's origin along its axes (the XY, XZ and YZ planes of
// matrix in colours 0, 1, 2), of the world radius that pixelSize pixels span there, 10-degree
// steps. The origin must lie in front of the eye.
void AddSphereCage(GLLineCache& lines, const gml::Matrix4f& matrix, const gml::Vector4f colours[3],
                   const gml::Matrix4f& viewProjection, const gml::Matrix4f& inverseViewProjection,
                   const gml::Matrix4f& local, const int* viewport, float pixelSize);
// The same three circles of a world radius, without projection.
void AddSphereCageWorldSize(GLLineCache& lines, const gml::Matrix4f& matrix,
                            const gml::Vector4f colours[3], const gml::Matrix4f& local,
                            float radius, int stepDegrees);

// Three lines from origin along world x, y and z in colours 0, 1, 2, of the world length
// that pixelLength pixels span at the origin. viewport is required.
void AddObjectAxes(GLLineCache& lines, const gml::Vector4f& origin, const gml::Vector4f colours[3],
                   const gml::Matrix4f& viewProjection, const gml::Matrix4f& inverseViewProjection,
                   const gml::Matrix4f& local, const int* viewport, float pixelLength);

// The world length of half of pixels pixels measured horizontally at point: the point moved
// by pixels / viewport width in normalised x and brought back (all four components).
float KivWorldSizeAtPointForPixels(const gml::Vector4f& point, const gml::Matrix4f& viewProjection,
                                   const gml::Matrix4f& inverseViewProjection, const int* viewport,
                                   float pixels);

// A checking hook for the offscreen buffer the axis widget renders into; it checks nothing.
void DebugCheckBoundPelagoOffscreenBuffer(const KivPelagoOffscreenBuffer* buffer);
