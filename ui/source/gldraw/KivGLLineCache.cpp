/*
 * Turns widget shapes into pairs of coloured vertices, keeps them in memory and draws them as GL
 * lines. The shape adders here go through AppendSegment, which makes room and then writes
 * position, colour and tag side by side at the same index. Matrices are applied while adding, so a
 * shape whose matrix changes has to be added again. The usual order is add, PushOntoGPU once, then
 * DrawLines each frame; vertices added after a push stay undrawn until the next one.
 * ReleaseGPUResources also empties the cache, so it must be refilled before it can draw again.
 */
#include "ui/source/gldraw/KivGLLineCache.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>

#include "base/math/KivMatrixConstruction.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "ui/source/gldraw/KivGLCacheUploads.h"

namespace {

// Two rings closer than this (squared, over four components) count as one.
constexpr float kSameRingDistanceSquared = 1e-15f;
// Eighteen steps of 1/9 span x from −1 to 1; the divisor 9 in the adder is half this number, so
// the two must change together.
constexpr int kParaboloidOutlineSegments = 18;
// The arc step count must fit an int.
constexpr float kMaxArcSteps = 2147483520.0f;

// Two failures can leave here: the bare int for a count whose byte size could not be represented,
// and std::bad_alloc from new. Dividing the limit by sizeof(T) keeps the test itself from
// overflowing, which count * sizeof(T) could do.
template <typename T>
std::unique_ptr<T[]> NewAlignedArray(std::size_t count) {
    if (count > std::numeric_limits<std::ptrdiff_t>::max() / sizeof(T))
        throw kKivCacheAlignedAllocationFailed;
    // Out of memory is the frame's memory failure, told apart from an impossible size.
    return std::unique_ptr<T[]>(new T[count]);
}

// A null source is legal because DeallocateVertexBuffers frees the arrays but leaves the vertex
// count standing.
template <typename T>
void CopyUsed(T* to, const T* from, std::size_t count) {
    if (from != nullptr && count > 0) std::copy_n(from, count, to);
}

// w is 1, so the translation of a matrix applied to the point takes effect.
gml::Vector4f UnitCirclePoint(float radians) {
    return gml::Vector4f(std::cos(radians), std::sin(radians), 0.0f, 1.0f);
}

}  // namespace

GLLineCache::GLLineCache() : GLLineCache(false) {}

GLLineCache::GLLineCache(bool compact) : mCompact(compact) {
    AllocateArrays(kInitialCapacity);
}

// The copy always has the normal layout. From a compact source CopyFrom takes nothing, and the
// result is an empty cache with the initial capacity.
GLLineCache::GLLineCache(const GLLineCache& other) : mCompact(false) {
    AllocateArrays(kInitialCapacity);
    CopyFrom(other);
}

// Allocates only the arrays of the chosen layout; those of the other one stay null, which is why
// the adders must test mCompact before writing. The capacity is recorded last, after each
// allocation has succeeded.
void GLLineCache::AllocateArrays(std::size_t capacity) {
    if (mCompact) {
        mCompactVertices = NewAlignedArray<gml::Vector2f>(capacity);
        mCompactColors = std::make_unique<uint8_t[]>(capacity * kCompactColorBytes);
    } else {
        mVertices = NewAlignedArray<gml::Vector4f>(capacity);
        mColors = NewAlignedArray<gml::Vector4f>(capacity);
        mTags = std::make_unique<uint8_t[]>(capacity);
    }
    mCapacity = capacity;
}

// The new arrays are complete before the old ones are freed, so an exception leaves the cache as
// it was. DeallocateVertexBuffers is virtual, so an override in a derived cache also runs during
// growth.
bool GLLineCache::ReallocateForSize(std::size_t newCapacity) {
    if (newCapacity < mCapacity) return true;
    // The count is capped by the old capacity so that the copy cannot read past the old arrays.
    const std::size_t used = std::min(mVertexCount, mCapacity);
    if (mCompact) {
        auto vertices = NewAlignedArray<gml::Vector2f>(newCapacity);
        auto colors = std::make_unique<uint8_t[]>(newCapacity * kCompactColorBytes);
        CopyUsed(vertices.get(), mCompactVertices.get(), used);
        CopyUsed(colors.get(), mCompactColors.get(), used * kCompactColorBytes);
        DeallocateVertexBuffers();
        mCompactVertices = std::move(vertices);
        mCompactColors = std::move(colors);
    } else {
        auto vertices = NewAlignedArray<gml::Vector4f>(newCapacity);
        auto colors = NewAlignedArray<gml::Vector4f>(newCapacity);
        auto tags = std::make_unique<uint8_t[]>(newCapacity);
        CopyUsed(vertices.get(), mVertices.get(), used);
        CopyUsed(colors.get(), mColors.get(), used);
        CopyUsed(tags.get(), mTags.get(), used);
        DeallocateVertexBuffers();
        mVertices = std::move(vertices);
        mColors = std::move(colors);
        mTags = std::move(tags);
    }
    mCapacity = newCapacity;
    return true;
}

void GLLineCache::DeallocateVertexBuffers() {
    mVertices.reset();
    mColors.reset();
    mTags.reset();
    mCompactVertices.reset();
    mCompactColors.reset();
}

// With 16 slots and 10 vertices, 10 + 5 is below 16 and the six free slots suffice. At 11 vertices
// the test fails and the capacity becomes 22, leaving 11 free.
bool GLLineCache::ReallocateMemoryIfNeeded() {
    if (mVertexCount + kGrowthMargin < mCapacity) return true;
    return ReallocateForSize(2 * mVertexCount);
}

void GLLineCache::CopyFrom(const GLLineCache& other) {
    // Copying a cache onto itself must stop here, since the next step frees the arrays it would
    // read from.
    if (mCompact || other.mCompact || &other == this) return;
    DeallocateVertexBuffers();
    mPositionStream.KillGLBuffer();
    mColorStream.KillGLBuffer();
    mVertexCount = 0;
    AllocateArrays(other.mCapacity);
    CopyUsed(mVertices.get(), other.mVertices.get(), other.mCapacity);
    CopyUsed(mColors.get(), other.mColors.get(), other.mCapacity);
    CopyUsed(mTags.get(), other.mTags.get(), other.mCapacity);
    mVertexCount = other.mVertexCount;
    // Only the program's name is copied, so both caches then refer to the same GL program.
    mShaderID = other.mShaderID;
    mSoftwareRasterizer = other.mSoftwareRasterizer;
    // The copy gets GL buffers of its own by uploading again; the source's buffers are not shared.
    if (mVertexCount > 0 && mSoftwareRasterizer == nullptr) PushOntoGPU();
}

// Does no bounds check and writes the normal arrays only. Callers must have made room and ruled
// out the compact layout first.
void GLLineCache::AppendVertex(const gml::Vector4f& p, const gml::Vector4f& c, uint8_t tag) {
    mVertices[mVertexCount] = p;
    mColors[mVertexCount] = c;
    mTags[mVertexCount] = tag;
    ++mVertexCount;
}

bool GLLineCache::AppendSegment(const gml::Vector4f& p0, const gml::Vector4f& c0,
                                const gml::Vector4f& p1, const gml::Vector4f& c1, uint8_t tag) {
    // One check covers both vertices, because a successful one leaves at least six free slots.
    if (mCompact || !ReallocateMemoryIfNeeded()) return false;
    AppendVertex(p0, c0, tag);
    AppendVertex(p1, c1, tag);
    return true;
}

bool GLLineCache::AppendTriangle(const gml::Vector4f& p0, const gml::Vector4f& p1,
                                 const gml::Vector4f& p2, const gml::Vector4f& c0,
                                 const gml::Vector4f& c1, const gml::Vector4f& c2, uint8_t tag) {
    if (mCompact || !ReallocateMemoryIfNeeded()) return false;
    AppendVertex(p0, c0, tag);
    AppendVertex(p1, c1, tag);
    AppendVertex(p2, c2, tag);
    return true;
}

void GLLineCache::AddEdge(const gml::Vector4f& p0, const gml::Vector4f& c0, const gml::Vector4f& p1,
                          const gml::Vector4f& c1, uint8_t tag) {
    AppendSegment(p0, c0, p1, c1, tag);
}

// The matrix moves the positions only; colours and tag pass through unchanged.
void GLLineCache::AddEdgeWithMatrix(const gml::Matrix4f& m, const gml::Vector4f& p0,
                                    const gml::Vector4f& c0, const gml::Vector4f& p1,
                                    const gml::Vector4f& c1, uint8_t tag) {
    AppendSegment(m * p0, c0, m * p1, c1, tag);
}

void GLLineCache::AddQuadLines(const gml::Vector4f& a, const gml::Vector4f& b,
                               const gml::Vector4f& c, const gml::Vector4f& d,
                               const gml::Vector4f& colour, uint8_t tag) {
    AppendSegment(a, colour, b, colour, tag);
    AppendSegment(b, colour, c, colour, tag);
    AppendSegment(c, colour, d, colour, tag);
    AppendSegment(d, colour, a, colour, tag);
}

void GLLineCache::AddQuadLinesWithMatrix(const gml::Matrix4f& m, const gml::Vector4f& a,
                                         const gml::Vector4f& b, const gml::Vector4f& c,
                                         const gml::Vector4f& d, const gml::Vector4f& colour,
                                         uint8_t tag) {
    AddQuadLines(m * a, m * b, m * c, m * d, colour, tag);
}

void GLLineCache::AddUnitCircleWithMatrix(const gml::Matrix4f& m, int stepDegrees,
                                          const gml::Vector4f& colour, uint8_t tag) {
    // A step of 0 would never reach the full turn, a negative one would walk away from it.
    if (mCompact || stepDegrees < 1) return;
    const float step = static_cast<float>(stepDegrees) * kKivDegreesToRadians;
    float a = 0.0f;
    do {
        // Each segment starts at exactly the angle where the previous one ended, so the outline
        // has no gaps. A step of 100 degrees gives four segments, the last running from 300 to 400
        // degrees.
        const float next = a + step;
        AppendSegment(m * UnitCirclePoint(a), colour, m * UnitCirclePoint(next), colour, tag);
        a = next;
    } while (a < kKivFullTurnRadians);
}

void GLLineCache::AddArcOutlineWithMatrix(const gml::Matrix4f& m1, const gml::Matrix4f& m2,
                                          float startDegrees, float sweepDegrees, int stepDegrees,
                                          const gml::Vector4f& colour, uint8_t tag) {
    if (mCompact || stepDegrees < 1) return;
    // The step is an upper limit: the count is rounded up and the sweep divided evenly. A sweep of
    // 100 with a step of 30 gives 4 segments of 25 degrees, so the arc ends exactly at its sweep.
    const float steps = std::ceil(sweepDegrees / static_cast<float>(stepDegrees));
    // Written as a negated range so that NaN is rejected too, and tested before the cast because
    // converting an out-of-range float to int is undefined.
    if (!(steps >= 1.0f && steps <= kMaxArcSteps)) return;
    const int n = static_cast<int>(steps);
    const float delta = sweepDegrees / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        // Angles come from the index, not from a running sum, so rounding errors do not build up
        // over a long arc.
        const float a0 = (startDegrees + static_cast<float>(i) * delta) * kKivDegreesToRadians;
        const float a1 = (startDegrees + static_cast<float>(i + 1) * delta) * kKivDegreesToRadians;
        const gml::Vector4f c0 = UnitCirclePoint(a0), c1 = UnitCirclePoint(a1);
        const gml::Vector4f p0 = m1 * c0, p1 = m1 * c1, q0 = m2 * c0, q1 = m2 * c1;
        AppendSegment(p0, colour, p1, colour, tag);
        const bool ringsDiffer = gml::LengthSquared(p0 - q0) >= kSameRingDistanceSquared ||
                                 gml::LengthSquared(p1 - q1) >= kSameRingDistanceSquared;
        if (!ringsDiffer) continue;
        AppendSegment(q0, colour, q1, colour, tag);
        // A partial band is closed at its first and last step; with n = 1 both sides come from the
        // same step. Four steps with distinct rings give 4 + 4 + 2 = 10 segments, while a full
        // turn has no sides to close.
        if (sweepDegrees < 360.0f) {
            if (i == 0) AppendSegment(p0, colour, q0, colour, tag);
            if (i == n - 1) AppendSegment(q1, colour, p1, colour, tag);
        }
    }
}

// The rotation is applied after m1 and m2, so it also swings any translation they contain around
// the z axis. If they scale by 1 and 1.2, the tick runs from radius 1 to radius 1.2 at the given
// angle.
void GLLineCache::AddUnitCircleTickWithMatrix(const gml::Matrix4f& m1, const gml::Matrix4f& m2,
                                              float angleDegrees, const gml::Vector4f& colour,
                                              uint8_t tag) {
    gml::Matrix4f r;
    KivMakeSSEMatrixRotationAroundAxis(r, angleDegrees, gml::Direction(0.0f, 0.0f, 1.0f));
    const gml::Vector4f onCircle = gml::Point(1.0f, 0.0f, 0.0f);
    AppendSegment(r * (m1 * onCircle), colour, r * (m2 * onCircle), colour, tag);
}

void GLLineCache::AddInvertedUnitHalfParaboloidWithMatrix(const gml::Matrix4f& m, int,
                                                          const gml::Vector4f& colour, uint8_t) {
    // Index 0 gives (−1, 0), index 9 the lowest point (0, −1) and index 18 gives (1, 0).
    auto at = [](int i) {
        const float x = -1.0f + static_cast<float>(i) / 9.0f;
        return gml::Point(x, x * x - 1.0f, 0.0f);
    };
    for (int i = 0; i < kParaboloidOutlineSegments; ++i)
        AppendSegment(m * at(i), colour, m * at(i + 1), colour, 0);
}

// Reads the arrays in memory, so it works before and after an upload. A compact cache has no
// mVertices and answers false.
bool GLLineCache::GetEdge(gml::Vector4f& p0, gml::Vector4f& p1, int index, uint8_t tag) const {
    if (index < 0 || mVertices == nullptr) return false;
    const std::size_t segments = mVertexCount / 2;
    if (tag == 0) {
        const auto s = static_cast<std::size_t>(index);
        if (s >= segments) return false;
        p0 = mVertices[2 * s];
        p1 = mVertices[2 * s + 1];
        return true;
    }
    int seen = 0;
    for (std::size_t s = 0; s < segments; ++s) {
        if (mTags[2 * s] != tag || mTags[2 * s + 1] != tag) continue;
        // Only matching segments are counted. With segment tags 7, 3, 7, index 1 of tag 7 is the
        // third segment.
        if (seen++ == index) {
            p0 = mVertices[2 * s];
            p1 = mVertices[2 * s + 1];
            return true;
        }
    }
    return false;
}

// The arrays in memory are kept, so more vertices can be added and the whole content pushed again.
void GLLineCache::PushOntoGPU() {
    if (mVertexCount == 0 || mSoftwareRasterizer != nullptr) return;
    const int count = static_cast<int>(mVertexCount);
    if (mCompact) {
        KivUploadCacheStream(mPositionStream, kKivStreamPosition2, mCompactVertices.get(), 2,
                             count);
        KivUploadCacheStream(mColorStream, kKivStreamColor3Bytes, mCompactColors.get(), 3, count);
    } else {
        KivUploadCacheStream(mPositionStream, kKivStreamPosition4, mVertices.get(), 4, count);
        KivUploadCacheStream(mColorStream, kKivStreamColor4, mColors.get(), 4, count);
    }
}

void GLLineCache::ReleaseGPUResources() {
    mPositionStream.KillGLBuffer();
    mColorStream.KillGLBuffer();
    // The program is forgotten, not deleted; after CopyFrom another cache may still name it.
    mShaderID = kInvalidGLName;
    mVertexCount = 0;
}

// If 10 vertices were uploaded and 4 added since, this gives 10, which keeps glDrawArrays from
// reading beyond the buffer.
int GLLineCache::DrawableVertexCount() const {
    const int count = static_cast<int>(mVertexCount);
    if (!mPositionStream.StreamGPUCached()) return count;
    return std::min(count, mPositionStream.mElementCount);
}

void GLLineCache::DrawLines(bool perVertexColors) {
    if (mVertexCount == 0) return;
    if (mUseDefaultShader) {
        KivActivateDefaultShader();
        KivDisableTextureForDefaultShader();
    }
    // Acts on the current program, so it has to follow the activation above.
    PassGLModelviewProjectionMatrixIntoCurrentGLSLShader();
    KivUnbindCacheArrayBuffers();
    mPositionStream.BindStreamGLBuffer();
    if (perVertexColors) {
        // Only the default program has this switch; the caller's own program stays current.
        if (mUseDefaultShader) KivEnableVertexColorsInDefaultShader();
        mColorStream.BindStreamGLBuffer();
    }
    PreGLDrawArrays();
    glDrawArrays(GL_LINES, 0, DrawableVertexCount());
    KIV_CHECK_GL();
    PostGLDrawArrays(perVertexColors);
    KivDisableVertexColorsInDefaultShader();
}

void PreGLDrawArrays() {
    KIV_CHECK_GL();
    glActiveTexture(GL_TEXTURE0);
    KIV_CHECK_GL();
}

// Attribute 1 is switched off only if this draw used colours. An array left enabled would be read
// by later draws that do not supply it.
void PostGLDrawArrays(bool perVertexColors) {
    KivUnbindCacheArrayBuffers();
    glDisableVertexAttribArray(0);
    if (perVertexColors) glDisableVertexAttribArray(1);
    KIV_CHECK_GL();
}
