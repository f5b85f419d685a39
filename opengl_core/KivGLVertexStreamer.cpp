/*
 * Collects vertices with their current normal, texture coordinate and colour, and turns them into
 * GPU buffers that can be drawn repeatedly. Adding vertices touches only the collected arrays; a
 * push checks them, stages a copy with quads split into triangles, and uploads one stream per
 * enabled kind of data. Drawing depends on the uploaded vertex count and the mode, and needs the
 * shader program to be current already. Clearing drops both the buffers and the collected
 * vertices, while releasing drops the buffers alone, so the same vertices can be pushed again.
 */
#include "opengl_core/KivGLVertexStreamer.h"

#include <GL/glew.h>

#include <new>

#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLNames.h"

namespace {

// Indexed by KivStreamerMode, so the order must match that enum. Quads map to GL_TRIANGLES because
// they are split before upload.
constexpr GLenum kPrimitiveOfMode[] = {GL_TRIANGLES, GL_TRIANGLES, GL_LINES,
                                       GL_LINE_LOOP, GL_POINTS,    GL_TRIANGLE_FAN};

// The corners of quad q, as two triangles, are vertices 4q + these.
constexpr int kQuadCornerOrder[6] = {0, 1, 2, 0, 2, 3};

bool ValidMode(int mode) {
    return mode >= kKivStreamerQuads && mode <= kKivStreamerTriangleFan;
}

// Applied to the collected count before a push and to the uploaded count before a draw. Quads,
// points and fans accept any count; 5 vertices fail as lines, since 5 % 2 is 1.
bool CountFitsMode(int mode, int count) {
    switch (mode) {
        case kKivStreamerTriangles:
            return count % 3 == 0;
        case kKivStreamerLines:
            return count % 2 == 0;
        case kKivStreamerLineLoop:
            return count >= 2;
        default:
            return true;
    }
}

// Copies source to staged; in quad mode each quad becomes its two triangles. The slots
// that a trailing partial quad adds all repeat its first vertex: defined data that draws
// nothing.
template <typename T>
void Stage(std::vector<T>& staged, const std::vector<T>& source, int mode, int uploadCount) {
    if (mode != kKivStreamerQuads) {
        staged.assign(source.begin(), source.end());
        return;
    }
    staged.resize(static_cast<std::size_t>(uploadCount));
    const std::size_t quads = source.size() / 4;
    std::size_t slot = 0;
    for (std::size_t q = 0; q < quads; ++q)
        for (int corner : kQuadCornerOrder)
            staged[slot++] = source[4 * q + static_cast<std::size_t>(corner)];
    // With 6 source vertices uploadCount is 9: slots 0 to 5 hold the one full quad, and slots 6 to
    // 8 repeat source[4]. When the source is a multiple of 4, no slots are left and source[4 *
    // quads], which would lie past the end, is not read.
    for (; slot < staged.size(); ++slot)
        staged[slot] = source[4 * quads];
}

template <typename T>
void Upload(AttributeStreamState& stream, int type, int components, const std::vector<T>& data) {
    stream.AssignAttributeStream(type, data.data(), components, static_cast<int>(data.size()),
                                 nullptr);
    // Both flags must be set before GenerateGLBuffer, which tests them.
    stream.mEnabled = true;
    stream.mUseGPUBuffer = true;
    stream.GenerateGLBuffer();
    stream.LoadVertexAttributeStream(false);
}

void UnbindVertexBuffers() {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

}  // namespace

// Clear keeps the current alpha, so the colour needs a value before Clear runs.
KivGLVertexStreamer::KivGLVertexStreamer(int mode, int streamFlags)
    : mCurrentColor(0.0f, 0.0f, 1.0f, 0.0f) {
    Clear(mode, streamFlags);
}

KivGLVertexStreamer::~KivGLVertexStreamer() {
    KillGPUBuffers();
}

void KivGLVertexStreamer::Clear(int mode, int streamFlags) {
    KillGPUBuffers();
    mVertices.clear();
    mUVWs.clear();
    mNormals.clear();
    mColors.clear();
    // The mode is tested before it is stored, because Draw uses mMode as an array index without
    // testing it again.
    if (!ValidMode(mode)) throw kKivBadStreamerMode;
    mMode = mode;
    mStreamFlags = streamFlags;
    mCurrentNormal = gml::Vector3f(0.0f, 0.0f, 1.0f);
    mCurrentUVW = gml::Vector3f(0.0f, 0.0f, 0.0f);
    mCurrentColor = gml::Vector4f(0.0f, 0.0f, 1.0f, mCurrentColor.w());
    mVertexCount = 0;
}

// Set the normal, UVW and colour before the vertex they belong to; they stay in force for the
// vertices after it. The flags change only in Clear, which also empties the arrays, so the enabled
// arrays grow in step with the positions.
void KivGLVertexStreamer::AddVertex(float x, float y, float z) {
    mVertices.emplace_back(x, y, z);
    if (NormalsEnabled()) mNormals.push_back(mCurrentNormal);
    if (UVWsEnabled()) mUVWs.push_back(mCurrentUVW);
    if (ColorsEnabled()) mColors.push_back(mCurrentColor);
}

void KivGLVertexStreamer::AddVertex(const float* xyz) {
    if (xyz != nullptr) AddVertex(xyz[0], xyz[1], xyz[2]);
}

bool KivGLVertexStreamer::CheckVertexCounts(int count) const {
    return count != 0 && CountFitsMode(mMode, count);
}

bool KivGLVertexStreamer::ArraysMatchPositions() const {
    const std::size_t n = mVertices.size();
    return (!NormalsEnabled() || mNormals.size() == n) && (!UVWsEnabled() || mUVWs.size() == n) &&
           (!ColorsEnabled() || mColors.size() == n);
}

bool KivGLVertexStreamer::CheckStreamConsistency() const {
    return CheckVertexCounts(static_cast<int>(mVertices.size())) && ArraysMatchPositions();
}

void KivGLVertexStreamer::StageUpload(int uploadCount) {
    Stage(mStagedVertices, mVertices, mMode, uploadCount);
    if (NormalsEnabled()) Stage(mStagedNormals, mNormals, mMode, uploadCount);
    if (UVWsEnabled()) Stage(mStagedUVWs, mUVWs, mMode, uploadCount);
    if (ColorsEnabled()) Stage(mStagedColors, mColors, mMode, uploadCount);
}

void KivGLVertexStreamer::PushOntoGPU() {
    const int n = static_cast<int>(mVertices.size());
    if (!CheckStreamConsistency()) return;
    // Four quad vertices become six: n = 8 gives 8 + 4 = 12.
    const int uploadCount = mMode == kKivStreamerQuads ? n + n / 2 : n;
    // Staging comes before the count changes and before the first upload, so if memory runs out
    // here, mVertexCount still describes the buffers already on the GPU.
    StageUpload(uploadCount);
    mVertexCount = uploadCount;
    Upload(mPositionStream, kKivStreamPosition, 3, mStagedVertices);
    if (UVWsEnabled()) Upload(mUVWStream, kKivStreamTexCoord3, 3, mStagedUVWs);
    if (NormalsEnabled()) Upload(mNormalStream, kKivStreamNormal, 3, mStagedNormals);
    if (ColorsEnabled()) Upload(mColorStream, kKivStreamColor4, 4, mStagedColors);
}

// Skips staging, so quads are not split: in quad mode the positions are drawn as ready triangles,
// and 6 of them give two. The other three streams are left as they are.
void KivGLVertexStreamer::PushCustomVertexBufferOntoGPU(const float* xyz, int count) {
    mPositionStream.AssignAttributeStream(kKivStreamPosition, xyz, 3, count, nullptr);
    mPositionStream.mEnabled = true;
    mPositionStream.mUseGPUBuffer = true;
    mPositionStream.GenerateGLBuffer();
    mPositionStream.LoadVertexAttributeStream(false);
    mVertexCount = count;
}

void KivGLVertexStreamer::Draw() const {
    if (mVertexCount < 1 || !CountFitsMode(mMode, mVertexCount)) return;
    KIV_CHECK_GL();
    UnbindVertexBuffers();
    PassGLModelviewProjectionMatrixIntoCurrentGLSLShader();
    BindAllStreams();
    glDrawArrays(kPrimitiveOfMode[mMode], 0, mVertexCount);
    KIV_CHECK_GL();
    UnbindAllStreams();
    // Leaves no buffer bound, so that client pointers set by later code are not taken as buffer
    // offsets.
    UnbindVertexBuffers();
}

// Releasing the buffers leaves mVertexCount unchanged, so the byte size of the position stream is
// what reveals that a new push is needed.
bool KivGLVertexStreamer::NothingToDraw() const {
    return mVertexCount == 0 || mPositionStream.GPUMemoryUsed() == 0;
}

// Streams that were not uploaded since the last release are disabled and skip themselves.
void KivGLVertexStreamer::BindAllStreams() const {
    mPositionStream.BindStreamGLBuffer();
    mNormalStream.BindStreamGLBuffer();
    mUVWStream.BindStreamGLBuffer();
    mColorStream.BindStreamGLBuffer();
}

void KivGLVertexStreamer::UnbindAllStreams() const {
    mPositionStream.UnbindStreamGLBuffer();
    mNormalStream.UnbindStreamGLBuffer();
    mUVWStream.UnbindStreamGLBuffer();
    mColorStream.UnbindStreamGLBuffer();
}

void KivGLVertexStreamer::KillGPUBuffers() {
    mPositionStream.KillGLBuffer();
    mUVWStream.KillGLBuffer();
    mNormalStream.KillGLBuffer();
    mColorStream.KillGLBuffer();
}

void KivGLVertexStreamer::ReleaseGPUResources() {
    KillGPUBuffers();
}

void KivGLVertexStreamer::AssertGPUResourcesAreReleased() {
    KillGPUBuffers();
}

// Adds four vertices, which keeps a line streamer's count even. With outerLength 1 and gap 0.1 the
// lines run from 0.1 to 1 and from -0.1 to -0.75 along the normal. A normal that is not of unit
// length scales these distances, and the colours are kept only if the streamer has colours
// enabled.
void AddNormalGlyph(KivGLVertexStreamer& streamer, const float point[3], const float normal[3],
                    float outerLength, float gap, float r1, float g1, float b1, float r2, float g2,
                    float b2) {
    const auto along = [&](float distance) {
        streamer.AddVertex(point[0] + distance * normal[0], point[1] + distance * normal[1],
                           point[2] + distance * normal[2]);
    };
    streamer.SetColor(r1, g1, b1, 1.0f);
    along(gap);
    along(outerLength);
    streamer.SetColor(r2, g2, b2, 1.0f);
    along(-gap);
    along(-0.75f * outerLength);
}
