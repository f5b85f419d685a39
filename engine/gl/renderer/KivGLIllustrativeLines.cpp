/*
 * Chooses the edges of a mesh that the current view shows and draws them as GL_LINES by one of two
 * routes. The entry looks up the geometry cached for the mesh and node, and takes the cheaper
 * route, an index list over the cached vertices, if the style is unlit and the buffer shares the
 * mesh's vertex numbering. Otherwise segments go through a vertex streamer, flushed at material
 * changes. Both routes read the emulated matrix stacks, so the node's matrix has to be loaded
 * before the call, and both ask the same edge test which lines to draw.
 */
#include "engine/gl/renderer/KivGLIllustrativeLines.h"

#include <GL/glew.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "base/source/KivAlloc.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"
#include "engine/rendercore/source/geometry/TulGeometryCacher.h"
#include "engine/rendercore/source/geometry/TulVertexBuffer.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLVertexStreamer.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivEdge.h"
#include "scene/source/KivEdgeVisibility.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshEdgeLists.h"

namespace {

// No material is current before the first segment of the streamed path.
constexpr int kNoCurrentMaterial = -3;
// The streamed lines' constant colour is the bound colour scaled by this.
constexpr float kStreamedColorScale = 0.99f;
// A line is two 32-bit indices, 8 bytes, so a mesh of 300 edges gets a block of 2400 bytes.
constexpr uint64_t kBytesPerLine = 2 * sizeof(uint32_t);

// In these two styles the streamed lines carry normals and texture coordinates and follow the face
// materials; in the others they take one constant colour.
bool LitStyle(uint64_t style) {
    return style == KivRenderStyle::Flat || style == KivRenderStyle::Smooth;
}

// The mesh's vertex, through the installed skin transformer when there is one.
gml::Vector4f SkinnedPosition(const KivMesh& mesh, int vertex, const TulSkinTransformer* skin) {
    // There is no range check here: the caller tests the vertex with VertexInMesh first.
    const float* v = mesh.vertices[vertex];
    const gml::Vector4f rest = gml::Point(v[0], v[1], v[2]);
    return skin != nullptr ? skin->TransformPosition(rest, vertex) : rest;
}

gml::Vector4f SkinnedNormal(const KivMesh& mesh, int vertex, const TulSkinTransformer* skin) {
    if (vertex >= mesh.normalCount || mesh.normals == nullptr) return gml::Direction(0, 0, 1);
    const float* n = mesh.normals[vertex];
    const gml::Vector4f rest = gml::Direction(n[0], n[1], n[2]);
    return skin != nullptr ? skin->TransformVector(rest, vertex) : rest;
}

// Two indices a line, from client memory, over the bound vertex buffer.
void DrawLineIndices(const uint32_t* indices, uint32_t lines) {
    // GL counts indices, not lines, so 3 lines pass 6. The pointer is read as client memory while
    // no element array buffer is bound; with one bound, GL would take it as a byte offset into
    // that buffer.
    glDrawElements(GL_LINES, static_cast<GLsizei>(2 * lines), GL_UNSIGNED_INT, indices);
}

// Guards the unchecked reads of the vertex array in SkinnedPosition; it also rejects a mesh whose
// vertex array is null.
bool VertexInMesh(const KivMesh& mesh, int vertex) {
    return vertex >= 0 && vertex < mesh.vertexCount && mesh.vertices != nullptr;
}

// A streamer of segments drawn and released together; materials change between them.
class SegmentBatch {
  public:
    // The attribute flags given here must match those in Flush, or the vertices after the first
    // flush would have another layout.
    explicit SegmentBatch(bool lit)
        : fStreamer(std::make_unique<KivGLVertexStreamer>(
              kKivStreamerLines, lit ? kKivStreamNormals | kKivStreamUVWs : 0)),
          fLit(lit) {}

    // Draws what has been collected with the material current at this moment, then leaves the
    // streamer empty and in the same format for more segments. Flushing an empty batch draws
    // nothing, so the flush before the first material is harmless.
    void Flush() {
        fStreamer->PushOntoGPU();
        if (!fStreamer->NothingToDraw()) fStreamer->Draw();
        fStreamer->ReleaseGPUResources();
        fStreamer->Clear(kKivStreamerLines, fLit ? kKivStreamNormals | kKivStreamUVWs : 0);
    }
    KivGLVertexStreamer& Streamer() { return *fStreamer; }

  private:
    std::unique_ptr<KivGLVertexStreamer> fStreamer;
    bool fLit;
};

}  // namespace

bool KivIllustrativeLineMatrices(gml::Matrix4f& clip, gml::Matrix4f& inverseClip) {
    gml::Matrix4f modelview, projection;
    KivGetCurrentGLMatrix(modelview, kKivModelviewMatrixMode);
    KivGetCurrentGLMatrix(projection, kKivProjectionMatrixMode);
    clip = projection * modelview;
    double determinant = 0.0;
    // The cofactors are sums of products of matrix entries, which lose too many digits in float
    // when near and far are far apart, so the inversion runs in double and is narrowed at the end.
    const gml::Matrix4d adjugate = gml::Adjugate(gml::Convert<double>(clip), determinant);
    // Written as a negated comparison so that a NaN determinant is refused too. On this return
    // clip has been set but inverseClip has not.
    if (!(std::fabs(determinant) > kKivLineViewMinimumDeterminant)) return false;
    gml::Matrix4d inverse = adjugate;
    for (auto& column : inverse.col)
        column *= 1.0 / determinant;
    inverseClip = gml::Convert<float>(inverse);
    return true;
}

void KivGLIllustrativeLines::RenderIllustrativeLines(KivMesh* mesh, int faceIdBase,
                                                     const KivDisplayListNode* node,
                                                     int materialFilter) {
    if (mesh == nullptr) return;
    // A count of 0 is taken as a list not built yet. This comes before the visibility test, so the
    // mesh of a hidden node gets its list as well.
    if (mesh->edgeCount == 0) {
        int ignored = 0;
        KivBuildEdgeLists(ignored, mesh);
    }
    if (!fRenderer.GLUsable() || !IsNodeVisibleInGL(node)) return;

    boost::shared_ptr<TulCachedGeometryNode> cached;
    if (fRenderer.fView.fCacher != nullptr && fRenderer.fView.fCacher->GeometryCacher() != nullptr)
        cached = fRenderer.fView.fCacher->GeometryCacher()->FindCachedGeometryNode(
            GetNodeUniqueIDFromKivIDs(mesh, node));
    // A per-corner stream (flat shading, face IDs) has vertices of its own, not the mesh's.
    const bool ownCornerStream =
        cached != nullptr && cached->fVertexBuffer != nullptr && cached->fVertexBuffer->IsFlat();
    // Edge lists name vertices by their number in the mesh. In a per-corner buffer the same number
    // is a different corner, so an index list would join the wrong points; such meshes are
    // streamed.
    if (cached == nullptr || LitStyle(fRenderer.fRenderMode.fStyle) || ownCornerStream) {
        RenderIllustrativeLinesWithMaterials(mesh, faceIdBase, node, materialFilter);
        return;
    }
    RenderCachedPath(mesh, faceIdBase, node, materialFilter, *cached);
}

bool KivGLIllustrativeLines::RenderCachedPath(KivMesh* mesh, int faceIdBase,
                                              const KivDisplayListNode* node, int materialFilter,
                                              TulCachedGeometryNode& cached) {
    const uint64_t bytes = kBytesPerLine * static_cast<uint64_t>(mesh->edgeCount);
    // The size must match exactly, so a mesh that gains or loses edges gets a new block. With 0
    // edges the old block is released and nothing replaces it.
    if (cached.fLineIndices == nullptr || cached.fLineCapacityBytes != bytes) {
        cached.ReleaseLines();
        if (bytes == 0) return false;
        void* block = KIV_ALLOC(bytes, false);
        if (block == nullptr) return false;
        std::memset(block, 0, bytes);
        cached.fLineIndices = static_cast<std::pair<uint32_t, uint32_t>*>(block);
        cached.fLineCapacityBytes = bytes;
        cached.fLineCount = 0;
    }
    // The array of pairs is filled as a flat array: line i takes entries 2i and 2i + 1.
    uint32_t* indices = &cached.fLineIndices[0].first;
    CacheIllustrativeLines(mesh, faceIdBase, node, materialFilter, indices, &cached.fLineCount);
    // Records the material filter and the crease angle the list was made with.
    cached.fLineMode = materialFilter;
    cached.fLineParameter = fRenderer.fRenderMode.fCreaseThreshold;

    const KivRenderMode& mode = fRenderer.fRenderMode;
    fRenderer.ActivateConstantColorShader(mode.fColor);
    fRenderer.SetDefaultBlendModeForMarvaneDocumentRendering();
    fRenderer.SetLineWidthForWireframeRendering();
    KIV_CHECK_GL();

    const boost::shared_ptr<TulVertexBuffer> buffer = cached.fVertexBuffer;
    if (buffer == nullptr) return true;
    buffer->UpdateGPUMatrixBoneStreamSingletonIfNeeded();
    fRenderer.UpdateConstantColorShaderMatricesIfNeeded();
    if (buffer->BindAllVertexBuffers()) {
        DrawLineIndices(indices, cached.fLineCount);
        KIV_CHECK_GL();
    }
    // Runs after a failed bind too, so buffers bound before the failure do not stay bound.
    buffer->UnbindAllVertexBuffers();
    buffer->ZeroOutGPUMatrixBoneStreamSingleton();
    return true;
}

void KivGLIllustrativeLines::CacheIllustrativeLines(KivMesh* mesh, int,
                                                    const KivDisplayListNode* node,
                                                    int materialFilter, uint32_t* indices,
                                                    uint32_t* lineCount) const {
    *lineCount = 0;
    // The count is already 0 at this point, so the early returns leave an empty list and not the
    // lines of an earlier view.
    if (mesh == nullptr || indices == nullptr) return;
    gml::Matrix4f clip, inverseClip;
    if (!KivIllustrativeLineMatrices(clip, inverseClip)) return;
    if (mesh->edgeCount == 0) {
        int ignored = 0;
        KivBuildEdgeLists(ignored, mesh);
    }
    if (mesh->edgeCount == 0 || mesh->edges == nullptr) return;
    const float crease = fRenderer.fRenderMode.fCreaseThreshold;
    for (int e = 0; e < mesh->edgeCount; ++e) {
        int v0 = 0, v1 = 0;
        if (!KivGetEdgeVisibilityAndVertexIndices(&v0, &v1, mesh, node, &mesh->edges[e], crease,
                                                  clip, inverseClip, materialFilter))
            continue;
        // Drawn edges are packed at the front. If edges 0 and 3 of 5 are drawn, they fill entries
        // 0 to 3 and the count ends at 2. The count cannot pass the number of edges visited, so
        // two entries per edge are enough.
        indices[2 * *lineCount] = static_cast<uint32_t>(v0);
        indices[2 * *lineCount + 1] = static_cast<uint32_t>(v1);
        ++*lineCount;
    }
}

void KivGLIllustrativeLines::RenderIllustrativeLinesWithMaterials(KivMesh* mesh, int,
                                                                  const KivDisplayListNode* node,
                                                                  int materialFilter) {
    if (mesh == nullptr || fRenderer.fView.fCacher == nullptr) return;
    if (mesh->edgeCount == 0) {
        int ignored = 0;
        KivBuildEdgeLists(ignored, mesh);
    }
    if (mesh->edgeCount == 0 || mesh->edges == nullptr) return;
    gml::Matrix4f clip, inverseClip;
    if (!KivIllustrativeLineMatrices(clip, inverseClip)) return;

    const KivRenderMode& mode = fRenderer.fRenderMode;
    fRenderer.SetLineWidthForWireframeRendering();
    KIV_CHECK_GL();
    KivActivateDefaultShader();
    KivSetConstantColor4f(mode.fColor[0] * kStreamedColorScale,
                          mode.fColor[1] * kStreamedColorScale,
                          mode.fColor[2] * kStreamedColorScale, 1.0f);
    fRenderer.SetDefaultBlendModeForMarvaneDocumentRendering();

    const bool lit = LitStyle(mode.fStyle);
    const bool smooth = mode.fStyle == KivRenderStyle::Smooth;
    // Streamed positions come from the mesh's own arrays and not from the cached buffer, so
    // skinning is applied here, vertex by vertex.
    const TulSkinTransformer* skin = InstalledSkinTransformer();
    SegmentBatch batch(lit);
    int currentMaterial = kNoCurrentMaterial;
    for (int e = 0; e < mesh->edgeCount; ++e) {
        const KivEdge& edge = mesh->edges[e];
        int v0 = 0, v1 = 0;
        const bool drawn = KivGetEdgeVisibilityAndVertexIndices(
            &v0, &v1, mesh, node, &edge, mode.fCreaseThreshold, clip, inverseClip, materialFilter);
        if (lit) {
            // The first half-edge's face decides the material. If that half is absent or its face
            // is out of range, the edge keeps the current material.
            const int face = static_cast<int>(edge.halves[0].face);
            if (edge.halves[0].present != 0 && face >= 0 && face < mesh->faceCount &&
                mesh->faces != nullptr && mesh->faces[face].materialIndex != currentMaterial) {
                // Segments collected so far belong to the previous material, so they are drawn
                // before the switch. With face materials 2, 2, 5 the first edge flushes an empty
                // batch and switches to 2, and the third draws the segments of the first two and
                // switches to 5. The drawn test comes later, so a hidden edge can switch the
                // material too.
                batch.Flush();
                currentMaterial = mesh->faces[face].materialIndex;
                fRenderer.SwitchMaterial(currentMaterial);
            }
        }
        // Both ends are tested before either is added: a single stray vertex would shift the
        // pairing of the lines after it.
        if (!drawn || !VertexInMesh(*mesh, v0) || !VertexInMesh(*mesh, v1)) continue;
        KivGLVertexStreamer& streamer = batch.Streamer();
        const int ends[2] = {v0, v1};
        for (int k = 0; k < 2; ++k) {
            if (lit) {
                // A flat segment keeps its first vertex's normal.
                const gml::Vector4f n = SkinnedNormal(*mesh, smooth ? ends[k] : v0, skin);
                streamer.SetNormal(n[0], n[1], n[2]);
                if (ends[k] < mesh->uvCount && mesh->uvs != nullptr)
                    streamer.SetUVW(mesh->uvs[ends[k]][0], mesh->uvs[ends[k]][1], 0.0f);
            }
            const gml::Vector4f p = SkinnedPosition(*mesh, ends[k], skin);
            streamer.AddVertex(p[0], p[1], p[2]);
        }
    }
    // The last material's segments, or the whole mesh in an unlit style, are still waiting in the
    // batch.
    batch.Flush();
}

void KivGLIllustrativeLines::RenderCachedIllustrativeLines(
    const TulCachedGeometryNode* node) const {
    // The list is drawn without asking whether it still suits the view; CacheIllustrativeLines
    // must have filled it before.
    if (node == nullptr || node->fVertexBuffer == nullptr || node->fLineIndices == nullptr ||
        node->fLineCount == 0)
        return;
    fRenderer.SetLineWidthForWireframeRendering();
    KIV_CHECK_GL();
    const float* colour = fRenderer.fRenderMode.fColor;
    KivSetConstantColor4f(colour[0] * kStreamedColorScale, colour[1] * kStreamedColorScale,
                          colour[2] * kStreamedColorScale, 1.0f);
    const boost::shared_ptr<TulVertexBuffer>& buffer = node->fVertexBuffer;
    if (buffer->BindAllVertexBuffers())
        DrawLineIndices(&node->fLineIndices[0].first, node->fLineCount);
    KIV_CHECK_GL();
    buffer->UnbindAllVertexBuffers();
}
