// Drawing a cached vertex buffer: binding its streams, material group by material group
// through the switcher, the smooth (indexed) and flat (non-indexed) draw calls with their
// optional chunking, face ids, point clouds, one-off index lists and the published bone
// matrices of GPU skinning. Every draw leaves attributes 0 to 7 disabled, no buffer bound
// and vertex array 0 bound, for later draws and for the host.
#include <GL/glew.h>

#include <algorithm>
#include <cstdint>

#include "engine/rendercore/source/animation/skinning/KivBoneMatricesGPUStream.h"
#include "engine/rendercore/source/geometry/TulChunkedDrawing.h"
#include "engine/rendercore/source/geometry/TulVertexBuffer.h"
#include "log/TulLog.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"
#include "opengl_core/KivGLStateSaving.h"

namespace {

int64_t gTotalTrianglesRenderedFromGPUIndices = 0;
int64_t gTotalTrianglesRenderedFromMemoryIndices = 0;

constexpr GLuint kGenericAttributeCount = 8;
// Bytes of one triangle in an index buffer, three 4-byte indices, so triangle 10 starts at byte
// 120.
constexpr std::uintptr_t kIndexTripleBytes = 3 * sizeof(GLuint);

// Forced point rendering changes only the primitive. The callers keep their ranges of 3 * count
// elements, so each triangle corner comes out as a point.
GLenum TriangleMode() {
    return CScopeForcePointRendering::IsPointRenderingForced() ? GL_POINTS : GL_TRIANGLES;
}

// Resets the count together with all the pointers, so that a reader of the global stream cannot
// pair a bone count with arrays of an earlier mesh. Nothing is freed here.
void ClearBoneStream() {
    KivBoneMatricesGPUStream& stream = gCurrentGPUMatrixBoneStream;
    stream.boneCount = 0;
    stream.boneMatrices = stream.boneNormalMatrices = nullptr;
    stream.firstRows = stream.secondRows = stream.thirdRows = stream.quaternions = nullptr;
}

}  // namespace

int64_t KivTotalTrianglesRenderedFromGPUIndices() {
    return gTotalTrianglesRenderedFromGPUIndices;
}

int64_t KivTotalTrianglesRenderedFromMemoryIndices() {
    return gTotalTrianglesRenderedFromMemoryIndices;
}

void KivAddTrianglesRenderedFromGPUIndices(int64_t triangles) {
    gTotalTrianglesRenderedFromGPUIndices += triangles;
}

void KivAddTrianglesRenderedFromMemoryIndices(int64_t triangles) {
    gTotalTrianglesRenderedFromMemoryIndices += triangles;
}

void KivResetTotalTrianglesRendered() {
    gTotalTrianglesRenderedFromGPUIndices = 0;
    gTotalTrianglesRenderedFromMemoryIndices = 0;
}

// Stops at the first stream that fails to bind and returns false, with the earlier streams still
// bound. Callers therefore run UnbindAllVertexBuffers after either result, and draw only after
// true.
bool TulVertexBuffer::BindAllVertexBuffers() {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    KIV_CHECK_GL();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    KIV_CHECK_GL();
    // The vertex array has to be bound before the streams, because GL records attribute settings
    // and the element buffer binding in whichever vertex array is current.
    if (fVAOSupported && fVAO != kInvalidGLName) {
        glBindVertexArray(fVAO);
        KIV_CHECK_GL();
    }
    for (const AttributeStreamState& stream : fStreams)
        if (!stream.BindStreamGLBuffer()) return false;
    glActiveTexture(GL_TEXTURE0);
    KIV_CHECK_GL();
    return true;
}

// The attributes are disabled and the element buffer is unbound while the mesh's vertex array is
// still current, so these changes are recorded in it too. It cannot be relied on to restore a
// complete setup by itself, which is why BindAllVertexBuffers goes through the streams again for
// the next draw.
void TulVertexBuffer::UnbindAllVertexBuffers() {
    for (GLuint location = 0; location < kGenericAttributeCount; ++location)
        glDisableVertexAttribArray(location);
    KIV_CHECK_GL();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    KIV_CHECK_GL();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    KIV_CHECK_GL();
    if (fVAOSupported || fVAO != kInvalidGLName) {
        glBindVertexArray(0);
        KIV_CHECK_GL();
    }
}

void TulVertexBuffer::RenderCachedMesh() {
    const auto geometry = fDataSource.lock();
    const auto switcher = fMaterialSwitcher.lock();
    if (geometry == nullptr) {
        tulLogEmpty("ERROR: Geometry data source is no more (ceased to be)\n");
        return;
    }
    // This only logs. Control goes on to the bind, and the range checks of the draw calls decide
    // what reaches GL.
    if (!geometry->HasTriangles())
        tulLogEmpty(
            "Cannot render mesh without triangles, use RenderCachedMeshAsPointCloud() for point "
            "cloud!\n");
    if (BindAllVertexBuffers()) {
        if (switcher == nullptr || !switcher->IsMaterialSwitchNeeded())
            StreamAllMeshTrianglesAtOnce();
        else
            IterateMaterialGroups();
    }
    UnbindAllVertexBuffers();
}

// The bone stream is filled before the switcher is first called and cleared after the last group,
// so it is valid through each material switch and draw in between. A group whose SwitchMaterial
// answers false is skipped, and one with count -1 is turned away by the draw call.
void TulVertexBuffer::IterateMaterialGroups() {
    const auto switcher = fMaterialSwitcher.lock();
    if (fMaterialGroups.empty() || switcher == nullptr) return;
    UpdateGPUMatrixBoneStreamSingletonIfNeeded();
    if (fSkinTransformer != nullptr && fGPUSkinning) switcher->InitializeShadingState();
    for (const MaterialGroup& group : fMaterialGroups)
        if (switcher->SwitchMaterial(group.material))
            RenderTrianglesFromVertexBuffer(group.first, group.count);
    ZeroOutGPUMatrixBoneStreamSingleton();
}

// Draws the mesh as one range with one material. Unlike the group loop, it works without a
// switcher and ignores the answer of SwitchMaterial, so the triangles are drawn either way.
void TulVertexBuffer::StreamAllMeshTrianglesAtOnce() {
    UpdateGPUMatrixBoneStreamSingletonIfNeeded();
    if (const auto switcher = fMaterialSwitcher.lock(); switcher != nullptr) {
        if (fSkinTransformer != nullptr && fGPUSkinning) switcher->InitializeShadingState();
        switcher->SwitchMaterial(fAllTrianglesGroup.material);
    }
    RenderTrianglesFromVertexBuffer(fAllTrianglesGroup.first, fAllTrianglesGroup.count);
    ZeroOutGPUMatrixBoneStreamSingleton();
}

void TulVertexBuffer::RenderTrianglesFromVertexBuffer(int first, int count) const {
    if (fFlat.fEnabled)
        RenderTrianglesFromFlatModeVertexBuffer(first, count);
    else
        RenderTrianglesFromSmoothModeVertexBuffer(first, count);
}

// Counts triangles, not indices, and gives 0 while the index stream has no data, which makes the
// smooth draw refuse any range that is not empty.
int TulVertexBuffer::UploadedTriangleCount() const {
    const AttributeStreamState& indices = fStreams[kTriangleIndexStream];
    return indices.mData != nullptr ? indices.mElementCount : 0;
}

// A range is drawn whole or not at all. With 100 triangles in the index stream, first 90 and count
// 10 pass, while count 11 draws nothing. The sum is taken in 64 bits so that large arguments
// cannot wrap around and slip past the check.
void TulVertexBuffer::RenderTrianglesFromSmoothModeVertexBuffer(int first, int count) const {
    if (first < 0 || count < 0) return;
    const auto geometry = fDataSource.lock();
    if (geometry == nullptr || geometry->GetTriangleIndicesPtr() == nullptr) return;
    // Only what the streams were built for: a source that grew since is drawn as it was.
    if (static_cast<int64_t>(first) + count > UploadedTriangleCount() ||
        fStreams[kPositionStream].mElementCount < 1)
        return;
    const GLenum mode = TriangleMode();
    const AttributeStreamState& indices = fStreams[kTriangleIndexStream];
    if (!indices.StreamGPUCached()) {
        // Without a GPU index buffer the indices are read from client memory, and the filtered
        // list, when in use, takes the place of the source's array. The offset is in indices:
        // first 4 starts at index 12.
        const int32_t* base =
            UsesFilteredList() ? fFilteredTriangles.data() : geometry->GetTriangleIndicesPtr();
        glDrawElements(mode, 3 * count, GL_UNSIGNED_INT,
                       base + 3 * static_cast<std::ptrdiff_t>(first));
        KIV_CHECK_GL();
        KivAddTrianglesRenderedFromMemoryIndices(count);
        return;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.mBufferID);
    KIV_CHECK_GL();
    if (CForceSplitAndFlush::IsOn()) {
        SplitDrawFlushTriangleElements(mode, first, count, kTulFlushChunkTriangles);
    } else {
        // With an element buffer bound, GL takes the pointer argument as a byte offset into it, so
        // first 4 becomes offset 48.
        glDrawElements(
            mode, 3 * count, GL_UNSIGNED_INT,
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * kIndexTripleBytes));
        KIV_CHECK_GL();
    }
    // Counts triangles even when they were drawn as points or split into chunks.
    KivAddTrianglesRenderedFromGPUIndices(count);
}

// Corners lie in triangle order, so triangle n occupies vertices 3n to 3n + 2. With 30 vertices,
// first 8 and count 2 end exactly at 30 and are drawn, while count 3 would need 33 and is refused.
// Having no indices, flat draws add to neither triangle total.
void TulVertexBuffer::RenderTrianglesFromFlatModeVertexBuffer(int first, int count) const {
    if (first < 0 || count < 0 || fFlat.fVertexCount < 1) return;
    if (3 * (static_cast<int64_t>(first) + count) > fFlat.fVertexCount) return;
    const GLenum mode = TriangleMode();
    if (!CForceSplitAndFlush::IsOn()) {
        glDrawArrays(mode, 3 * first, 3 * count);
        KIV_CHECK_GL();
    } else {
        SplitDrawFlushVertexArrays(mode, first, count, kTulFlushChunkTriangles);
    }
}

// Draws the whole flat layout in one call and never asks the switcher for a material. A mesh that
// is not in flat mode, or has no flat vertices yet, draws nothing.
void TulVertexBuffer::RenderCachedMeshFaceIDs() {
    const auto geometry = fDataSource.lock();
    if (geometry != nullptr && geometry->HasTriangles() && fFlat.fEnabled &&
        fFlat.fVertexCount > 0) {
        if (BindAllVertexBuffers())
            RenderTrianglesFromFlatModeVertexBuffer(0, fFlat.fVertexCount / 3);
        UnbindAllVertexBuffers();
    }
}

void TulVertexBuffer::RenderCachedMeshAsPointCloud() {
    const auto geometry = fDataSource.lock();
    if (geometry == nullptr) return;
    if (BindAllVertexBuffers()) {
        // The smaller count wins, so a source that grew or shrank after caching cannot make GL
        // read past the stream: 1200 source vertices over a stream of 1000 draw 1000 points.
        const int points =
            std::min(geometry->GetVertexCount(), fStreams[kPositionStream].mElementCount);
        if (points > 0) {
            glDrawArrays(GL_POINTS, 0, points);
            KIV_CHECK_GL();
        }
    }
    UnbindAllVertexBuffers();
}

void TulVertexBuffer::RenderCustomTriangleStream(const int* triangles, int count) {
    // Indices that the position stream does not hold are never handed to GL.
    const int vertices =
        fStreams[kPositionStream].mData != nullptr ? fStreams[kPositionStream].mElementCount : 0;
    bool valid = triangles != nullptr && count > 0;
    // One index out of range rejects the whole list before anything is bound or uploaded. The
    // 64-bit counter keeps 3 * count from overflowing in the loop bound.
    for (int64_t i = 0; valid && i < 3 * static_cast<int64_t>(count); ++i)
        valid = triangles[i] >= 0 && triangles[i] < vertices;
    if (valid && BindAllVertexBuffers()) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        // The index buffer lives only for this call: it is filled, drawn from offset 0, unbound
        // and deleted. These triangles are not added to the totals and ignore forced point
        // rendering.
        unsigned buffer = KivGenGLName(KivGLNameKind::Buffer);
        if (buffer != kInvalidGLName) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
            glBufferData(
                GL_ELEMENT_ARRAY_BUFFER,
                static_cast<GLsizeiptr>(kIndexTripleBytes * static_cast<std::uintptr_t>(count)),
                triangles, GL_STATIC_DRAW);
            glDrawElements(GL_TRIANGLES, 3 * count, GL_UNSIGNED_INT, nullptr);
            KIV_CHECK_GL();
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            KivGLDeleteBuffer(buffer);
        }
    }
    UnbindAllVertexBuffers();
}

// Clearing comes first, so a mesh that fails one of the conditions, such as a flat one, leaves an
// empty stream rather than the bones of the mesh drawn before it.
void TulVertexBuffer::UpdateGPUMatrixBoneStreamSingletonIfNeeded() const {
    ClearBoneStream();
    if (fSkinTransformer != nullptr && fGPUSkinning && fSkinTransformer->TransformerActive() &&
        !fFlat.fEnabled)
        fSkinTransformer->GetBonesUniformGPUDataStream(gCurrentGPUMatrixBoneStream);
}

void TulVertexBuffer::ZeroOutGPUMatrixBoneStreamSingleton() const {
    ClearBoneStream();
}
