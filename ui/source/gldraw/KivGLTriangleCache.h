#pragma once
// GLTriangleCache: coloured triangles, every three consecutive vertices of the line cache's
// storage forming one: the filled parts of the on-canvas widgets (discs, arc bands,
// rotation pointers, arrows, inset quads, fans) and, in the compact layout, the face-ID
// triangles that texture-space rendering rasterises in software.
//
// Adders marked "÷w" divide each transformed corner by its own w (all four components);
// the others use the transformed corner as it is. Angles are degrees, summed in single
// precision as the line cache does. The adders of the normal layout add nothing to a
// compact cache, and the compact adder nothing to a normal one.
//
// Drawing goes through the bound software rasterizer when there is one (face-ID shading,
// the vertex colour as the pixel's value), else through GL with the default program or
// the caller's. GL thread only; the rasterizer is borrowed.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "ui/source/gldraw/KivGLLineCache.h"

class GLTriangleCache : public GLLineCache {
  public:
    // Triangles whose colour is more transparent than this are not added by the quad and
    // arc adders.
    static constexpr float kMinimumVisibleAlpha = 0.001f;

    GLTriangleCache() = default;
    explicit GLTriangleCache(bool compact) : GLLineCache(compact) {}

    void AddTriangle(const gml::Vector4f corners[3], const gml::Vector4f& colour, uint8_t tag);
    void AddTriangle(const gml::Vector4f& a, const gml::Vector4f& b, const gml::Vector4f& c,
                     const gml::Vector4f& colour, uint8_t tag);
    // The compact adder: x and y of each corner, the colour bytes for all three.
    void AddTriangle(const gml::Vector4f& a, const gml::Vector4f& b, const gml::Vector4f& c,
                     const uint8_t rgb[3]);
    // A colour per corner; nothing when either array is null.
    void AddColoredTriangle(const gml::Vector4f corners[3], const gml::Vector4f colours[3],
                            uint8_t tag);
    // (a, b, c) and (a, c, d); with an inset each corner first moves inset along both of
    // its edges (a corner with a nearly zero edge stays).
    void AddQuad(const gml::Vector4f& a, const gml::Vector4f& b, const gml::Vector4f& c,
                 const gml::Vector4f& d, const gml::Vector4f& colour, uint8_t tag, float inset);
    // (Ma, Mb, Mc) and (Ma, Mc, Md), ÷w.
    void AddQuadWithMatrix(const gml::Matrix4f& m, const gml::Vector4f& a, const gml::Vector4f& b,
                           const gml::Vector4f& c, const gml::Vector4f& d,
                           const gml::Vector4f& colour, uint8_t tag);
    // (Ma, Mb, Mc), ÷w.
    void AddTriangleWithMatrix(const gml::Matrix4f& m, const gml::Vector4f& a,
                               const gml::Vector4f& b, const gml::Vector4f& c,
                               const gml::Vector4f& colour, uint8_t tag);
    // Wedges around M·(0, 0, 0, 1) over the unit circle in z = 0 while the wedge's end
    // angle stays within the full turn, ÷w: 12 at 30°, 51 at 7° (3° stay open), 4 at 90°.
    // A step below 1 adds nothing.
    void AddSolidUnitCircleWithMatrix(const gml::Matrix4f& m, int stepDegrees,
                                      const gml::Vector4f& colour, uint8_t tag);
    // The band between the arc under m1 and under m2 in n = ceil(|sweep| / step) steps,
    // clockwise for a negative sweep; not divided by w. A step below 1 adds nothing.
    void AddSolidArcWithMatrix(const gml::Matrix4f& m1, const gml::Matrix4f& m2, float startDegrees,
                               float sweepDegrees, int stepDegrees, const gml::Vector4f& colour,
                               uint8_t tag);
    // A 60° wedge pointing along +x, widened by expand, scaled by scale, moved to
    // M·(1, 0, 0, 1) and turned by angleDegrees about z; ÷w.
    void AddUnitCircleRotatorTriangle(const gml::Matrix4f& m, float scale, float angleDegrees,
                                      const gml::Vector4f& colour, uint8_t tag, float expand);
    // An arrow of unit length along +x in z = 0: a shaft of shaftWidth up to 1 − headLength
    // and a head of half width headHalfWidth; ÷w.
    void AddUnitArrowWithMatrix(const gml::Matrix4f& m, float shaftWidth, float headHalfWidth,
                                float headLength, const gml::Vector4f& colour, uint8_t tag);
    // The arrow under M·R, R the turn by angleDegrees about z.
    void AddRotatedUnitArrowWithMatrix(const gml::Matrix4f& m, float angleDegrees, float shaftWidth,
                                       float headHalfWidth, float headLength,
                                       const gml::Vector4f& colour, uint8_t tag);
    // 8 triangles between y = x² − 1 (x from −1 to 1) and the origin, under m once (as
    // the outline of the line cache) and ÷w; the segment count and tag are not used
    // (tag 0).
    void AddInvertedUnitHalfParaboloidWithMatrix(const gml::Matrix4f& m, int segments,
                                                 const gml::Vector4f& colour, uint8_t tag);
    // For i from 1 to count, j = i mod count: when rim i − 1 and rim j are both visible,
    // (M·centre, M·rim[j], M·rim[i − 1]), not divided by w, tag 0.
    void AddTriangleFan(const gml::Matrix4f& m, const gml::Vector4f& centre,
                        const gml::Vector4f rim[], const bool visible[], int count,
                        const gml::Vector4f& colour);

    void DrawTriangles(bool perVertexColors);
    void DrawTrianglesViaGPURendering(bool perVertexColors);
    // The triangles with their vertex colours as face IDs into the bound rasterizer; only
    // for a whole number of triangles.
    void DrawTrianglesViaSoftwareRendering(bool perVertexColors);
};
