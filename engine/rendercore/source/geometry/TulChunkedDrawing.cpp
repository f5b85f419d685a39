/*
 * Draws a run of triangles as several smaller GL calls, with an error check and OptionalGLFlush
 * after each. SplitIntoChunks produces (count, first) pairs in triangles, and the draw functions
 * turn them into index, byte or vertex units. A static level, raised and lowered in pairs by
 * StSplitAndFlushWhileForced, records nested requests.
 */
#include "engine/rendercore/source/geometry/TulChunkedDrawing.h"

#include <cstdint>

#include "opengl_core/KivGLErrors.h"

int CForceSplitAndFlush::fForceSplitAndFlush = 0;

int CForceSplitAndFlush::Level() {
    return fForceSplitAndFlush;
}

void CForceSplitAndFlush::Raise() {
    ++fForceSplitAndFlush;
}

void CForceSplitAndFlush::Lower() {
    --fForceSplitAndFlush;
}

void CForceSplitAndFlush::SetLevel(int level) {
    fForceSplitAndFlush = level;
}

// Remembers the answer, so the destructor lowers the level only if this object raised it, even if
// KivForceGLFlush changes meanwhile.
StSplitAndFlushWhileForced::StSplitAndFlushWhileForced() : fRaised(KivForceGLFlush()) {
    if (fRaised) CForceSplitAndFlush::Raise();
}

StSplitAndFlushWhileForced::~StSplitAndFlushWhileForced() {
    if (fRaised) CForceSplitAndFlush::Lower();
}

namespace {

constexpr std::uintptr_t kIndexTripleBytes = 3 * sizeof(GLuint);

// With an element buffer bound, GL reads this pointer as a byte offset: triangle 10 starts at 10 *
// 3 * 4 = 120.
const void* TriangleOffset(int first) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * kIndexTripleBytes);
}

}  // namespace

// first 5, count 10, chunk 4 gives (4, 5), (4, 9), (2, 13). A count or chunk below 1 gives no
// chunks, so nothing is drawn.
TulTriangleChunks SplitIntoChunks(int first, int count, int chunk) {
    TulTriangleChunks chunks;
    if (count < 1 || chunk < 1) return chunks;
    const int full = count / chunk;
    const int rest = count % chunk;
    chunks.reserve(static_cast<std::size_t>(full + 1));
    for (int i = 0; i < full; ++i)
        chunks.emplace_back(chunk, first + i * chunk);
    if (rest > 0) chunks.emplace_back(rest, first + full * chunk);
    return chunks;
}

void DrawAndFlushTriangleElements(GLenum mode, const TulTriangleChunks& chunks) {
    for (const auto& [count, first] : chunks) {
        glDrawElements(mode, 3 * count, GL_UNSIGNED_INT, TriangleOffset(first));
        KIV_CHECK_GL();
        OptionalGLFlush();
    }
}

void DrawAndFlushVertexArrays(GLenum mode, const TulTriangleChunks& chunks) {
    for (const auto& [count, first] : chunks) {
        glDrawArrays(mode, 3 * first, 3 * count);
        KIV_CHECK_GL();
        OptionalGLFlush();
    }
}

void SplitDrawFlushTriangleElements(GLenum mode, int first, int count, int chunk) {
    DrawAndFlushTriangleElements(mode, SplitIntoChunks(first, count, chunk));
}

void SplitDrawFlushVertexArrays(GLenum mode, int first, int count, int chunk) {
    DrawAndFlushVertexArrays(mode, SplitIntoChunks(first, count, chunk));
}

// Returns the first differing position, or -1 when all n bytes match or n is below 1.
int MemoryCompareDebug(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    return -1;
}
