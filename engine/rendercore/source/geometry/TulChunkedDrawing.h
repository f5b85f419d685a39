#pragma once
// Large triangle draws cut into chunks, each followed by OptionalGLFlush(), for drivers
// that must not be handed one long command (the engine's finish-after-draw switch).
//
// CForceSplitAndFlush::fForceSplitAndFlush is process-wide and owned here: the GL scene
// renderer raises it around mesh and shadow-map draws while the finish-after-draw switch is
// on, and lowers it again; while it is above 0 every vertex-buffer triangle draw is split
// into chunks of kTulFlushChunkTriangles. Counts and firsts are in triangles. GL thread only,
// unlocked.

#include <GL/glew.h>

#include <utility>
#include <vector>

inline constexpr int kTulFlushChunkTriangles = 1000;

class CForceSplitAndFlush {
  public:
    static int Level();
    static bool IsOn() { return Level() > 0; }
    static void Raise();
    static void Lower();
    static void SetLevel(int level);

  private:
    static int fForceSplitAndFlush;
};

// Raises CForceSplitAndFlush for its scope while the finish-after-draw switch is on when it is
// made, so that the draws inside are split and flushed; lowers it again when the scope ends,
// also by a throw. Does nothing while the switch is off.
class StSplitAndFlushWhileForced {
  public:
    StSplitAndFlushWhileForced();
    ~StSplitAndFlushWhileForced();
    StSplitAndFlushWhileForced(const StSplitAndFlushWhileForced&) = delete;
    StSplitAndFlushWhileForced& operator=(const StSplitAndFlushWhileForced&) = delete;

  private:
    bool fRaised;
};

// (triangle count, first triangle) per chunk.
using TulTriangleChunks = std::vector<std::pair<int, int>>;

// count ÷ chunk full chunks from first on, then the rest when there is one; none for a
// count below 1 or a chunk below 1.
TulTriangleChunks SplitIntoChunks(int first, int count, int chunk);
// From the bound element buffer (byte offset 12 per triangle), or from the bound arrays
// (three vertices per triangle); OptionalGLFlush() after each chunk.
void SplitDrawFlushTriangleElements(GLenum mode, int first, int count, int chunk);
void SplitDrawFlushVertexArrays(GLenum mode, int first, int count, int chunk);
void DrawAndFlushTriangleElements(GLenum mode, const TulTriangleChunks& chunks);
void DrawAndFlushVertexArrays(GLenum mode, const TulTriangleChunks& chunks);

// The index of the first byte where a and b differ; -1 when n < 1 or all n are equal.
int MemoryCompareDebug(const char* a, const char* b, int n);
