/*
 * Turns simple shapes such as quads, circles, arcs, arrows and fans into a flat list of triangles
 * and draws that list through GL or the software rasterizer. Shape methods reduce to AddTriangle,
 * which hands the corners to AppendTriangle. Those that take a matrix apply it while adding, so
 * the stored vertices are already transformed and a changed matrix means adding the shape again. A
 * compact cache keeps only x, y and byte colours, and has its own AddTriangle. The GL path draws
 * from the position and colour streams, the software path from the arrays.
 */
#include "ui/source/gldraw/KivGLTriangleCache.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivProjections.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "softraster/KivSimpleRasterizer.h"
#include "softraster/KivSoftwareRasterizerShaderPack.h"
#include "ui/source/gldraw/KivGLCacheUploads.h"

namespace {

constexpr float kNoInset = 1e-12f;
// An edge shorter than this (squared) gives its corner no direction to move in.
constexpr float kShortEdgeSquared = 1e-6f;
// Eight strips of width 0.25 cover x from -1 to 1 exactly, so this count and the step must change
// together.
constexpr int kParaboloidFillTriangles = 8;
constexpr float kParaboloidFillStep = 0.25f;
// The largest float below 2 to the power 31. A step count up to this value converts to int without
// overflow.
constexpr float kMaxArcSteps = 2147483520.0f;
constexpr float kByteToUnit = 1.0f / 255.0f;

// The result has w = 1, so corners from a perspective matrix can be stored as plain positions;
// p.w() must not be zero.
gml::Vector4f DividedByW(const gml::Vector4f& p) {
    return p / p.w();
}

gml::Vector4f UnitCirclePoint(float radians) {
    return gml::Vector4f(std::cos(radians), std::sin(radians), 0.0f, 1.0f);
}

// Takes its angle in degrees, whereas UnitCirclePoint takes radians.
gml::Matrix4f TurnAboutZ(float degrees) {
    gml::Matrix4f r;
    KivMakeSSEMatrixRotationAroundAxis(r, degrees, gml::Direction(0.0f, 0.0f, 1.0f));
    return r;
}

// p moved inset along both edges towards its neighbours q and r.
gml::Vector4f InsetCorner(const gml::Vector4f& p, const gml::Vector4f& q, const gml::Vector4f& r,
                          float inset) {
    const gml::Vector4f toNext = r - p, toPrevious = q - p;
    // Normalizing an edge of almost no length would divide by nearly zero, so a corner with such
    // an edge stays where it is.
    if (gml::LengthSquared(toNext) < kShortEdgeSquared ||
        gml::LengthSquared(toPrevious) < kShortEdgeSquared)
        return p;
    // At a right angle both edges move in by exactly inset: corner (0, 0) with neighbours (0, 1)
    // and (1, 0) and inset 0.1 goes to (0.1, 0.1). At other angles the edges move by inset times
    // the sine of the angle, which is less.
    return p + gml::Normalized(toNext) * inset + gml::Normalized(toPrevious) * inset;
}

}  // namespace

void GLTriangleCache::AddTriangle(const gml::Vector4f corners[3], const gml::Vector4f& colour,
                                  uint8_t tag) {
    if (corners == nullptr) return;
    AppendTriangle(corners[0], corners[1], corners[2], colour, colour, colour, tag);
}

void GLTriangleCache::AddTriangle(const gml::Vector4f& a, const gml::Vector4f& b,
                                  const gml::Vector4f& c, const gml::Vector4f& colour,
                                  uint8_t tag) {
    AppendTriangle(a, b, c, colour, colour, colour, tag);
}

void GLTriangleCache::AddTriangle(const gml::Vector4f& a, const gml::Vector4f& b,
                                  const gml::Vector4f& c, const uint8_t rgb[3]) {
    // Works on a compact cache only. Room is secured once, before the loop, so the three vertices
    // are stored together or not at all.
    if (!mCompact || rgb == nullptr || !ReallocateMemoryIfNeeded()) return;
    for (const gml::Vector4f* corner : {&a, &b, &c}) {
        // z and w are dropped, so compact triangles are flat; software drawing puts them back at z
        // = 0.
        mCompactVertices[mVertexCount] = gml::Vector2f(corner->x(), corner->y());
        std::copy_n(rgb, kCompactColorBytes, &mCompactColors[mVertexCount * kCompactColorBytes]);
        ++mVertexCount;
    }
}

void GLTriangleCache::AddColoredTriangle(const gml::Vector4f corners[3],
                                         const gml::Vector4f colours[3], uint8_t tag) {
    if (corners == nullptr || colours == nullptr) return;
    AppendTriangle(corners[0], corners[1], corners[2], colours[0], colours[1], colours[2], tag);
}

void GLTriangleCache::AddQuad(const gml::Vector4f& a, const gml::Vector4f& b,
                              const gml::Vector4f& c, const gml::Vector4f& d,
                              const gml::Vector4f& colour, uint8_t tag, float inset) {
    // A quad too transparent to be seen is not stored at all and costs no vertices.
    if (colour.w() < kMinimumVisibleAlpha) return;
    // Negative insets also end here, so a quad is never enlarged.
    if (inset < kNoInset) {
        AddTriangle(a, b, c, colour, tag);
        AddTriangle(a, c, d, colour, tag);
        return;
    }
    // Each corner is given its previous and its next neighbour, in that order. All four are
    // computed from the original corners, so moving one does not affect the next.
    const gml::Vector4f a1 = InsetCorner(a, d, b, inset), b1 = InsetCorner(b, a, c, inset),
                        c1 = InsetCorner(c, b, d, inset), d1 = InsetCorner(d, c, a, inset);
    AddTriangle(a1, b1, c1, colour, tag);
    AddTriangle(a1, c1, d1, colour, tag);
}

void GLTriangleCache::AddQuadWithMatrix(const gml::Matrix4f& m, const gml::Vector4f& a,
                                        const gml::Vector4f& b, const gml::Vector4f& c,
                                        const gml::Vector4f& d, const gml::Vector4f& colour,
                                        uint8_t tag) {
    // Each corner is transformed once and the two triangles share the results, so they meet
    // exactly along the diagonal from a to c.
    const gml::Vector4f ma = DividedByW(m * a), mb = DividedByW(m * b), mc = DividedByW(m * c),
                        md = DividedByW(m * d);
    AddTriangle(ma, mb, mc, colour, tag);
    AddTriangle(ma, mc, md, colour, tag);
}

void GLTriangleCache::AddTriangleWithMatrix(const gml::Matrix4f& m, const gml::Vector4f& a,
                                            const gml::Vector4f& b, const gml::Vector4f& c,
                                            const gml::Vector4f& colour, uint8_t tag) {
    AddTriangle(DividedByW(m * a), DividedByW(m * b), DividedByW(m * c), colour, tag);
}

void GLTriangleCache::AddSolidUnitCircleWithMatrix(const gml::Matrix4f& m, int stepDegrees,
                                                   const gml::Vector4f& colour, uint8_t tag) {
    // A step of 0 would never advance the angle and the loop below would not end.
    if (mCompact || stepDegrees < 1) return;
    const gml::Vector4f centre = DividedByW(m * gml::Point(0.0f, 0.0f, 0.0f));
    const float step = static_cast<float>(stepDegrees) * kKivDegreesToRadians;
    for (float a = 0.0f;;) {
        const float next = step + a;
        // Only whole steps are drawn: a step of 100 degrees gives three triangles, up to 300
        // degrees, and the rest of the disc stays open.
        if (next > kKivFullTurnRadians) break;
        AddTriangle(centre, DividedByW(m * UnitCirclePoint(a)),
                    DividedByW(m * UnitCirclePoint(next)), colour, tag);
        a = next;
        if (next >= kKivFullTurnRadians) break;
    }
}

// Fills the band between two curves, the unit arc as placed by m1 and by m2, with two triangles
// per step. The corners are stored as the matrices give them, without the division by w that the
// circle does.
void GLTriangleCache::AddSolidArcWithMatrix(const gml::Matrix4f& m1, const gml::Matrix4f& m2,
                                            float startDegrees, float sweepDegrees, int stepDegrees,
                                            const gml::Vector4f& colour, uint8_t tag) {
    if (mCompact || stepDegrees < 1 || colour.w() < kMinimumVisibleAlpha) return;
    const float steps = std::ceil(std::fabs(sweepDegrees) / static_cast<float>(stepDegrees));
    // Written as a negated range test so that NaN, which fails every comparison, is turned away
    // too. A sweep of 0 gives 0 steps and adds nothing.
    if (!(steps >= 1.0f && steps <= kMaxArcSteps)) return;
    const int n = static_cast<int>(steps);
    // The step is shortened so that whole steps fill the sweep exactly: 100 degrees at a step of
    // 30 gives 4 steps of 25. The sign stays in delta, so a negative sweep runs the other way.
    const float delta = sweepDegrees / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        // Computed from i and not by adding delta again and again, so rounding errors do not build
        // up along the arc.
        const float a0 = startDegrees + static_cast<float>(i) * delta;
        const float a1 = a0 + delta;
        const gml::Vector4f c0 = UnitCirclePoint(a0 * kKivDegreesToRadians);
        const gml::Vector4f c1 = UnitCirclePoint(a1 * kKivDegreesToRadians);
        const gml::Vector4f p0 = m1 * c0, p1 = m1 * c1, q0 = m2 * c0, q1 = m2 * c1;
        AddTriangle(p0, q0, q1, colour, tag);
        AddTriangle(p0, q1, p1, colour, tag);
    }
}

void GLTriangleCache::AddUnitCircleRotatorTriangle(const gml::Matrix4f& m, float scale,
                                                   float angleDegrees, const gml::Vector4f& colour,
                                                   uint8_t tag, float expand) {
    // An equilateral triangle of side 1 with its tip at the origin, opening along +x by 30 degrees
    // to each side.
    const gml::Vector4f wedge[3] = {gml::Point(0.0f, 0.0f, 0.0f),
                                    gml::Point(0.8660254f, -0.5f, 0.0f),
                                    gml::Point(0.8660254f, 0.5f, 0.0f)};
    // Corners the widening cannot move keep their place.
    gml::Vector4f widened[3] = {wedge[0], wedge[1], wedge[2]};
    KivExpandTriangleByValue(widened, wedge, expand);
    gml::Matrix4f s = gml::Matrix4f::Identity();
    s(0, 0) = s(1, 1) = s(2, 2) = scale;
    gml::Matrix4f t = gml::Matrix4f::Identity();
    // Only the image of the point (1, 0, 0) is taken from m; a rotation or scale in m moves the
    // triangle but neither turns nor resizes it.
    t.col[3] = m * gml::Point(1.0f, 0.0f, 0.0f);
    // Applied from right to left: scale about the tip, move the tip to the rim, then turn about
    // the origin. With m the identity, scale 0.1, angle 90 and no widening, the tip lands at (0,
    // 1) and the wide side lies farther out, at y of about 1.087.
    const gml::Matrix4f x = TurnAboutZ(angleDegrees) * t * s;
    AddTriangle(DividedByW(x * widened[0]), DividedByW(x * widened[1]), DividedByW(x * widened[2]),
                colour, tag);
}

void GLTriangleCache::AddUnitArrowWithMatrix(const gml::Matrix4f& m, float shaftWidth,
                                             float headHalfWidth, float headLength,
                                             const gml::Vector4f& colour, uint8_t tag) {
    auto at = [&m](float x, float y) { return DividedByW(m * gml::Point(x, y, 0.0f)); };
    // The arrow runs along x from 0 to 1. shaftWidth is a full width and is halved here, while
    // headHalfWidth is used as given. A headLength of 0.25 puts the neck at x = 0.75.
    const float half = shaftWidth / 2.0f, neck = 1.0f - headLength;
    AddTriangle(at(0.0f, half), at(neck, half), at(neck, -half), colour, tag);
    AddTriangle(at(0.0f, half), at(neck, -half), at(0.0f, -half), colour, tag);
    AddTriangle(at(neck, headHalfWidth), at(1.0f, 0.0f), at(neck, -headHalfWidth), colour, tag);
}

void GLTriangleCache::AddRotatedUnitArrowWithMatrix(const gml::Matrix4f& m, float angleDegrees,
                                                    float shaftWidth, float headHalfWidth,
                                                    float headLength, const gml::Vector4f& colour,
                                                    uint8_t tag) {
    // The turn is applied before m, so the arrow rotates about its tail in its own plane and m
    // then places the result.
    AddUnitArrowWithMatrix(m * TurnAboutZ(angleDegrees), shaftWidth, headHalfWidth, headLength,
                           colour, tag);
}

// Fills the area between the curve y = x * x - 1 and the x axis with triangles that meet at the
// origin. The step argument is ignored, and every triangle gets tag 0 whatever the caller passes.
void GLTriangleCache::AddInvertedUnitHalfParaboloidWithMatrix(const gml::Matrix4f& m, int,
                                                              const gml::Vector4f& colour,
                                                              uint8_t) {
    auto at = [&m](float x) { return DividedByW(m * gml::Point(x, x * x - 1.0f, 0.0f)); };
    const gml::Vector4f apex = DividedByW(m * gml::Point(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < kParaboloidFillTriangles; ++i) {
        // The first strip runs from (-1, 0) to (-0.75, -0.4375). x is computed from i, so
        // neighbouring strips share their edge points.
        const float x = -1.0f + kParaboloidFillStep * static_cast<float>(i);
        AddTriangle(at(x), at(x + kParaboloidFillStep), apex, colour, 0);
    }
}

void GLTriangleCache::AddTriangleFan(const gml::Matrix4f& m, const gml::Vector4f& centre,
                                     const gml::Vector4f rim[], const bool visible[], int count,
                                     const gml::Vector4f& colour) {
    if (rim == nullptr || visible == nullptr || count < 1) return;
    const gml::Vector4f hub = m * centre;
    for (int i = 1; i <= count; ++i) {
        // The remainder closes the fan: with 4 rim points the pairs are 0-1, 1-2, 2-3 and 3-0.
        const int j = i % count;
        // A hidden rim point removes both triangles that touch it. The corners go in as hub, later
        // point, earlier point, so the winding is the reverse of the rim's order.
        if (visible[i - 1] && visible[j]) AddTriangle(hub, m * rim[j], m * rim[i - 1], colour, 0);
    }
}

void GLTriangleCache::DrawTriangles(bool perVertexColors) {
    if (mSoftwareRasterizer != nullptr)
        DrawTrianglesViaSoftwareRendering(perVertexColors);
    else
        DrawTrianglesViaGPURendering(perVertexColors);
}

void GLTriangleCache::DrawTrianglesViaGPURendering(bool perVertexColors) {
    // When this flag is off, the caller must have activated its own program, because the matrix
    // below goes into whichever one is current.
    if (mUseDefaultShader) {
        KivActivateDefaultShader();
        KivDisableTextureForDefaultShader();
    }
    PassGLModelviewProjectionMatrixIntoCurrentGLSLShader();
    KivUnbindCacheArrayBuffers();
    // Returns before vertex colours are switched on, so there is nothing to undo for an empty
    // cache.
    if (mVertexCount == 0) return;
    mPositionStream.BindStreamGLBuffer();
    if (perVertexColors) {
        if (mUseDefaultShader) KivEnableVertexColorsInDefaultShader();
        mColorStream.BindStreamGLBuffer();
    }
    PreGLDrawArrays();
    glDrawArrays(GL_TRIANGLES, 0, DrawableVertexCount());
    KIV_CHECK_GL();
    PostGLDrawArrays(perVertexColors);
    // Called even when colours were not enabled, so the default shader is left without them for
    // the next draw.
    KivDisableVertexColorsInDefaultShader();
}

// Draws the colours as flat face IDs. The argument is ignored: stored colours are used in either
// case.
void GLTriangleCache::DrawTrianglesViaSoftwareRendering(bool) {
    KivSimpleRasterizer* rasterizer = mSoftwareRasterizer;
    // A count that is not a multiple of 3 draws nothing at all, whereas the textured cache only
    // skips the leftover vertices.
    if (rasterizer == nullptr || mVertexCount % 3 != 0) return;
    const bool arraysThere = mCompact ? (mCompactVertices != nullptr && mCompactColors != nullptr)
                                      : (mVertices != nullptr && mColors != nullptr);
    if (!arraysThere) return;
    KivSoftwareRasterizerShaderPack faceIDs;
    faceIDs.SetShaders(ShadeFaceIDs, ShadeFaceIDsFloat4);
    rasterizer->AttachShaderPack(&faceIDs);
    for (std::size_t first = 0; first < mVertexCount; first += 3) {
        rasterizer->BeginPolygon();
        for (std::size_t v = first; v < first + 3; ++v) {
            gml::Vector4f colour, position;
            if (mCompact) {
                const uint8_t* rgb = &mCompactColors[v * kCompactColorBytes];
                // Scales bytes to the range 0 to 1: a byte of 51 becomes 0.2.
                colour = gml::Vector4f(rgb[0] * kByteToUnit, rgb[1] * kByteToUnit,
                                       rgb[2] * kByteToUnit, 1.0f);
                position = gml::Point(mCompactVertices[v].x(), mCompactVertices[v].y(), 0.0f);
            } else {
                // Alpha is forced to 1 and the vertex's own z is replaced by 0, so both layouts
                // reach the rasterizer as opaque, flat triangles.
                colour = gml::Vector4f(mColors[v].x(), mColors[v].y(), mColors[v].z(), 1.0f);
                position = gml::Point(mVertices[v].x(), mVertices[v].y(), 0.0f);
            }
            // The colour is passed as the first texture coordinate and not through AddColor, so
            // the face-ID shaders must take it from there.
            rasterizer->AddUVW0(colour);
            rasterizer->AddVertex(position);
        }
        rasterizer->EndPolygon();
    }
    // The pack lives on this stack frame: the rasterizer must not keep it.
    rasterizer->RemoveShader();
}
