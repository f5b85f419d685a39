#pragma once
// GLLineCache: a growable store of coloured vertices that the on-canvas widgets fill with
// line segments (circles, arcs, ticks, quads, edges) in their own coordinates, upload once
// and draw every frame as GL_LINES. It is also the storage of the triangle caches, which
// add their own adders and drawing but keep their vertices here.
//
// Two layouts, chosen at construction, exactly one of them allocated:
//   normal:  4-float positions (x, y, z, w) and RGBA float colours, 16-byte aligned, plus
//            one tag byte per vertex, so that a widget can read back what it tagged;
//   compact: 2-float positions and RGB byte colours (8 + 3 bytes a vertex) for the very
//            many face-ID triangles of texture-space rendering; no tags.
// Every adder writes the normal layout (on a compact cache it adds nothing) except the
// triangle cache's compact adder. Before each segment or triangle an adder makes room: once
// fewer than six vertices are free the capacity becomes twice the vertex count; when that
// fails the primitive is skipped. Byte colours reach the shaders as 0 to 255.
//
// A cache bound to a software rasterizer is never uploaded (the triangle caches then draw
// through the rasterizer; lines are always drawn by GL). Owners release the GPU buffers
// (ReleaseGPUResources) before destroying a cache: the destructor frees only memory.
// Matrices act on column vectors. GL thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivAngles.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLVertexAttributeStreamState.h"

class KivSimpleRasterizer;

// Thrown as a bare int when the 16-byte-aligned vertex arrays cannot be allocated.
inline constexpr int kKivCacheAlignedAllocationFailed = 2;

class GLLineCache {
  public:
    static constexpr std::size_t kInitialCapacity = 16;
    // Room is made once fewer than kGrowthMargin + 1 vertices are free, which leaves
    // space for the largest primitive an adder writes after one check (six vertices).
    static constexpr std::size_t kGrowthMargin = 5;
    static constexpr std::size_t kCompactColorBytes = 3;

    GLLineCache();
    explicit GLLineCache(bool compact);
    // Copies a cache of the normal layout (see CopyFrom).
    GLLineCache(const GLLineCache& other);
    GLLineCache& operator=(const GLLineCache&) = delete;
    virtual ~GLLineCache() = default;

    // Grows the arrays of the layout to newCapacity vertices, keeping the used ones; a
    // smaller capacity changes nothing. Throws kKivCacheAlignedAllocationFailed or
    // std::bad_alloc when memory runs out; nothing has changed then.
    virtual bool ReallocateForSize(std::size_t newCapacity);
    // Frees the arrays; count and capacity stay.
    virtual void DeallocateVertexBuffers();

    // Only between caches of the normal layout (otherwise nothing happens): this cache's
    // buffers are deleted, then it takes the other's arrays (whole capacity), count,
    // program and rasterizer, and uploads them when it holds vertices and has no
    // rasterizer.
    void CopyFrom(const GLLineCache& other);
    // Makes room as described above; the answer of the growth.
    bool ReallocateMemoryIfNeeded();

    void BindSoftwareRasterizer(KivSimpleRasterizer* rasterizer) {
        mSoftwareRasterizer = rasterizer;
    }
    void PushIntoSoftwareRasterizer() {}
    bool IsCompact() const { return mCompact; }

    void AddEdge(const gml::Vector4f& p0, const gml::Vector4f& c0, const gml::Vector4f& p1,
                 const gml::Vector4f& c1, uint8_t tag);
    // M·p0 – M·p1, without division by w.
    void AddEdgeWithMatrix(const gml::Matrix4f& m, const gml::Vector4f& p0, const gml::Vector4f& c0,
                           const gml::Vector4f& p1, const gml::Vector4f& c1, uint8_t tag);
    // a–b, b–c, c–d, d–a.
    void AddQuadLines(const gml::Vector4f& a, const gml::Vector4f& b, const gml::Vector4f& c,
                      const gml::Vector4f& d, const gml::Vector4f& colour, uint8_t tag);
    void AddQuadLinesWithMatrix(const gml::Matrix4f& m, const gml::Vector4f& a,
                                const gml::Vector4f& b, const gml::Vector4f& c,
                                const gml::Vector4f& d, const gml::Vector4f& colour, uint8_t tag);
    // The unit circle in z = 0 in segments of stepDegrees, the angle summed in single
    // precision until it reaches 2π (so the last segment may pass 360°). A step below 1
    // adds nothing.
    void AddUnitCircleWithMatrix(const gml::Matrix4f& m, int stepDegrees,
                                 const gml::Vector4f& colour, uint8_t tag);
    // The outline of the band between the arc under m1 and under m2: n = ceil(sweep /
    // step) arc segments on each ring (one ring when both coincide) and, below a full
    // turn, the two closing sides. A non-positive sweep or step adds nothing.
    void AddArcOutlineWithMatrix(const gml::Matrix4f& m1, const gml::Matrix4f& m2,
                                 float startDegrees, float sweepDegrees, int stepDegrees,
                                 const gml::Vector4f& colour, uint8_t tag);
    // R·(m1·(1, 0, 0, 1)) – R·(m2·(1, 0, 0, 1)), R the turn by angleDegrees about z.
    void AddUnitCircleTickWithMatrix(const gml::Matrix4f& m1, const gml::Matrix4f& m2,
                                     float angleDegrees, const gml::Vector4f& colour, uint8_t tag);
    // 18 segments along y = x² − 1, z = 0, x from −1 to 1 in steps of 1/9, under m; the
    // segment count and tag are not used (tag 0).
    void AddInvertedUnitHalfParaboloidWithMatrix(const gml::Matrix4f& m, int segments,
                                                 const gml::Vector4f& colour, uint8_t tag);

    // Tag 0: segment index. Another tag: the index-th segment whose two vertices both carry
    // it. False, outputs untouched, when there is no such segment.
    bool GetEdge(gml::Vector4f& p0, gml::Vector4f& p1, int index, uint8_t tag) const;

    // Uploads positions and colours of the layout; nothing when empty or when a software
    // rasterizer is bound. Throws kKivVertexBufferOutOfMemory when the upload fails.
    void PushOntoGPU();
    // Deletes both buffers, forgets the program and empties the cache (arrays and
    // capacity stay).
    void ReleaseGPUResources();
    void DrawLines(bool perVertexColors);

    // How many vertices a draw may read: the count, but never more than were uploaded.
    int DrawableVertexCount() const;

    // The cache's own program; only the textured triangle cache draws with it.
    unsigned mShaderID = kInvalidGLName;
    AttributeStreamState mPositionStream;
    AttributeStreamState mColorStream;
    KivSimpleRasterizer* mSoftwareRasterizer = nullptr;  // borrowed
    std::unique_ptr<gml::Vector4f[]> mVertices;
    std::unique_ptr<gml::Vector4f[]> mColors;
    std::size_t mVertexCount = 0;
    std::size_t mCapacity = kInitialCapacity;
    std::unique_ptr<uint8_t[]> mTags;
    const bool mCompact;
    std::unique_ptr<gml::Vector2f[]> mCompactVertices;
    std::unique_ptr<uint8_t[]> mCompactColors;  // r, g, b per vertex
    // Drawing first makes the default program current; when false the caller's program
    // draws.
    bool mUseDefaultShader = true;

  protected:
    // One segment or triangle of the normal layout after making room; false, adding
    // nothing, on a compact cache or when growth failed.
    bool AppendSegment(const gml::Vector4f& p0, const gml::Vector4f& c0, const gml::Vector4f& p1,
                       const gml::Vector4f& c1, uint8_t tag);
    bool AppendTriangle(const gml::Vector4f& p0, const gml::Vector4f& p1, const gml::Vector4f& p2,
                        const gml::Vector4f& c0, const gml::Vector4f& c1, const gml::Vector4f& c2,
                        uint8_t tag);

  private:
    void AppendVertex(const gml::Vector4f& p, const gml::Vector4f& c, uint8_t tag);
    void AllocateArrays(std::size_t capacity);
};

// Around the GL draws of the triangle caches: unit 0 active before, and afterwards no
// array or element buffer bound, attribute 0 (and with colours attribute 1) disabled.
void PreGLDrawArrays();
void PostGLDrawArrays(bool perVertexColors);

// The full turn of the widget geometry, in single precision as the adders sum their angles.
inline constexpr float kKivFullTurnRadians = kKivTwoPi;
