#pragma once
// Immediate-mode style drawing on top of vertex buffers: pick a primitive and the
// per-vertex data wanted, set a current normal, texture coordinate and colour, add
// vertices one by one, push everything to GPU buffers once and draw as often as needed
// with the current program and the emulated projection × modelview.
//
// Bounding boxes, volume slices, clip-plane avatars, the axis widget, bones, cones and
// coils are drawn this way. Callers that rebuild every frame push, draw and release;
// callers that cache geometry Clear and refill. The streamer owns its collected arrays and
// its four GPU buffers. GL thread only.

#include <cstdint>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "opengl_core/KivGLVertexAttributeStreamState.h"

// Primitive modes.
enum KivStreamerMode : int {
    kKivStreamerQuads = 0,      // four vertices each, drawn as two triangles
    kKivStreamerTriangles = 1,  // a multiple of 3 vertices
    kKivStreamerLines = 2,      // an even number of vertices
    kKivStreamerLineLoop = 3,   // at least 2 vertices
    kKivStreamerPoints = 4,
    kKivStreamerTriangleFan = 5,
};

// Stream flags; positions are always streamed.
enum KivStreamerFlags : int {
    kKivStreamNormals = 1,
    kKivStreamUVWs = 2,  // three components
    kKivStreamColors = 4,
};

// The bare int thrown for a mode outside 0 to 5.
inline constexpr int kKivBadStreamerMode = 4;

class KivGLVertexStreamer {
  public:
    // Throws kKivBadStreamerMode for a bad mode.
    KivGLVertexStreamer(int mode, int streamFlags);
    virtual void BindAllStreams() const;
    virtual void UnbindAllStreams() const;
    virtual ~KivGLVertexStreamer();
    KivGLVertexStreamer(const KivGLVertexStreamer&) = delete;
    KivGLVertexStreamer& operator=(const KivGLVertexStreamer&) = delete;

    // Deletes the GPU buffers, empties the arrays (keeping their memory) and starts anew:
    // normal (0, 0, 1), UVW (0, 0, 0), colour red 0, green 0, blue 1 with alpha as it was.
    // A bad mode throws kKivBadStreamerMode after the arrays were emptied.
    void Clear(int mode, int streamFlags);

    void SetNormal(float x, float y, float z) { mCurrentNormal = gml::Vector3f(x, y, z); }
    void SetUVW(float u, float v, float w) { mCurrentUVW = gml::Vector3f(u, v, w); }
    void SetUVW(const float* uvw) { SetUVW(uvw[0], uvw[1], uvw[2]); }
    void SetColor(float r, float g, float b, float a) { mCurrentColor = gml::Vector4f(r, g, b, a); }
    void SetColor(float r, float g, float b) { SetColor(r, g, b, 1.0f); }
    // The position, with the current normal, UVW and colour as the flags ask.
    void AddVertex(float x, float y, float z);
    // Null adds nothing.
    void AddVertex(const float* xyz);

    bool NormalsEnabled() const { return (mStreamFlags & kKivStreamNormals) != 0; }
    bool UVWsEnabled() const { return (mStreamFlags & kKivStreamUVWs) != 0; }
    bool ColorsEnabled() const { return (mStreamFlags & kKivStreamColors) != 0; }
    // False for 0, else the mode's count rule.
    bool CheckVertexCounts(int count) const;
    // Some vertices, the count rule holds, and every enabled array matches the positions.
    bool CheckStreamConsistency() const;

    // Uploads the collected vertices (quads split into triangles); inconsistent input
    // uploads nothing and keeps the previous upload. An upload that fails throws
    // kKivVertexBufferOutOfMemory; staging memory that runs out throws std::bad_alloc, and
    // the previous upload stays, for the frame to fail rather than draw without it.
    void PushOntoGPU();
    // Uploads count positions of three floats straight from xyz into the position buffer.
    void PushCustomVertexBufferOntoGPU(const float* xyz, int count);
    void Draw() const;
    bool NothingToDraw() const;
    void ReleaseGPUResources();
    void AssertGPUResourcesAreReleased();

    int Mode() const { return mMode; }
    int UploadedVertexCount() const { return mVertexCount; }
    const std::vector<gml::Vector3f>& Vertices() const { return mVertices; }
    const std::vector<gml::Vector4f>& Colors() const { return mColors; }
    // The position and colour streams, for diagnostics of their GPU buffers.
    const AttributeStreamState& PositionStream() const { return mPositionStream; }
    const AttributeStreamState& ColorStream() const { return mColorStream; }

  private:
    void KillGPUBuffers();
    bool ArraysMatchPositions() const;
    void StageUpload(int uploadCount);

    int mMode = kKivStreamerQuads;
    AttributeStreamState mPositionStream;
    AttributeStreamState mUVWStream;
    AttributeStreamState mNormalStream;
    AttributeStreamState mColorStream;
    gml::Vector3f mCurrentNormal;
    gml::Vector3f mCurrentUVW;
    gml::Vector4f mCurrentColor;  // a new streamer starts with alpha 0
    std::vector<gml::Vector3f> mVertices;
    std::vector<gml::Vector3f> mUVWs;
    std::vector<gml::Vector3f> mNormals;
    std::vector<gml::Vector4f> mColors;
    // What the last push uploaded, kept so that the streams never point at freed memory.
    std::vector<gml::Vector3f> mStagedVertices;
    std::vector<gml::Vector3f> mStagedUVWs;
    std::vector<gml::Vector3f> mStagedNormals;
    std::vector<gml::Vector4f> mStagedColors;
    int mVertexCount = 0;
    int mStreamFlags = 0;
};

// A streamer its owner caches: room for the node matrix, animation time stamp and change
// counter it was filled from, compared before reuse. The streamer never reads them.
class KivGLTimestampedVertexStreamer : public KivGLVertexStreamer {
  public:
    using KivGLVertexStreamer::KivGLVertexStreamer;
    ~KivGLTimestampedVertexStreamer() override = default;

    gml::Matrix4f mMatrix = gml::Matrix4f::Identity();
    uint64_t mTimeStamp = 0;
    uint64_t mChangeCount = 0;
    uint64_t mSpareStamp = 0;
};

// For a line streamer: in colour 1, point + gap·normal to point + outerLength·normal; in
// colour 2, point − gap·normal to point − 0.75·outerLength·normal.
void AddNormalGlyph(KivGLVertexStreamer& streamer, const float point[3], const float normal[3],
                    float outerLength, float gap, float r1, float g1, float b1, float r2, float g2,
                    float b2);
