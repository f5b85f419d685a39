/*
 * Draws one mesh, choosing between a buffer kept by the geometry cacher and a temporary one built
 * for a single draw. With a cached buffer, visibility is tested, the buffer is brought up to date
 * with the current settings and then drawn. A mesh without one, or a face ID pass, takes the
 * temporary route. The cached buffers outlive this renderer's draw, so what one pass changes in
 * them is what the next pass finds.
 */
#include "engine/rendercore/source/renderer/TulTriMeshRenderer.h"

#include <boost/make_shared.hpp>

#include <cstring>

#include "base/source/KivAlloc.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"
#include "log/TulLog.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLVertexStreamer.h"

namespace {

constexpr float kChannelMax = 255.0f;

}  // namespace

TulTriMeshRenderer::TulTriMeshRenderer(
    const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh,
    const boost::shared_ptr<TulGeometryCacher>& cacher,
    const boost::shared_ptr<TulIMaterialSwitcher>& switcher)
    : fMesh(mesh), fCacher(cacher), fMaterialSwitcher(switcher) {}

boost::shared_ptr<const TulIGeometryDataSource> TulTriMeshRenderer::Geometry() const {
    return fMesh != nullptr ? fMesh->mGeometry : nullptr;
}

// The matrix is passed after the shading state is initialised because it goes into whichever
// shader is current at that moment.
void TulTriMeshRenderer::RenderMesh() {
    if (fMaterialSwitcher != nullptr) fMaterialSwitcher->InitializeShadingState();
    PassGLModelviewProjectionMatrixIntoCurrentGLSLShader();
    if (!AreVertexBuffersDisabled()) {
        IterateMeshVertexBuffer();
        OptionalGLFlush();
    }
    // Tested again instead of using else: if the cacher no longer has the buffer after the first
    // branch, the mesh is drawn uncached.
    if (AreVertexBuffersDisabled()) {
        // Returns a buffer only in face ID mode; in the other cases that lead here the cacher has
        // none to give, and no skin transformer is installed.
        const boost::shared_ptr<TulVertexBuffer> cached = CacheVertexBufferIfNeeded();
        const boost::shared_ptr<TulSkinTransformer> skin =
            cached != nullptr ? cached->GetVertexBufferSkinningTransformer() : nullptr;
        const TulSkinTransformerInstaller installed(skin,
                                                    skin != nullptr && skin->TransformerActive());
        if (fRenderMode != kTulRenderModeFaceIDs)
            RenderUncachedMeshVertexBuffer();
        else
            RenderMeshFaceIDs(cached);
    }
}

// Face ID mode counts as disabled even when a buffer is cached, since the IDs are drawn from a
// buffer of their own.
bool TulTriMeshRenderer::AreVertexBuffersDisabled() const {
    return fCacher == nullptr || fCacher->GetCachedVertexBuffer(Geometry()) == nullptr ||
           fRenderMode == kTulRenderModeFaceIDs;
}

void TulTriMeshRenderer::IterateMeshVertexBuffer() {
    const auto geometry = Geometry();
    if (geometry == nullptr) return;
    // A non-zero filter replaces the normal visibility test, which is how a pass can draw hidden
    // meshes. Any shared bit is enough: filter 4 accepts mask 6 and rejects mask 3.
    if (fVisibilityFilter != 0) {
        if ((geometry->GetNodeVisibilityMask() & fVisibilityFilter) == 0) return;
    } else if (!geometry->IsVisible()) {
        return;
    }
    if (const auto buffer = CacheVertexBufferIfNeeded(); buffer != nullptr)
        buffer->RenderCachedMesh();
}

// Brings the cached buffer in line with the mesh and this renderer's settings, and returns null if
// there is no buffer or no memory for the tags. The order matters: stale tags go first, then
// visibility and repair colours are updated, then the layout, and skinning last because it depends
// on the layout.
boost::shared_ptr<TulVertexBuffer> TulTriMeshRenderer::CacheVertexBufferIfNeeded() {
    if (fCacher == nullptr) return nullptr;
    const auto geometry = Geometry();
    boost::shared_ptr<TulVertexBuffer> buffer = fCacher->GetCachedVertexBuffer(geometry);
    if (buffer == nullptr) return nullptr;
    buffer->WeakBindMaterialSwitcher(fMaterialSwitcher);
    const int vertices = geometry->GetVertexCount();

    bool tagsRebuilt = false;
    if (buffer->fStreamsDirty || !buffer->MatchesMeshTopology()) {
        buffer->FreeTags();
        buffer->FreeFilteredTriangles();
        buffer->fTagsActive = false;
        // The geometry changed: its repair colours are rebuilt with it.
        buffer->DiscardRepairColors();
        tagsRebuilt = true;
    }
    if (buffer->fTags == nullptr) {
        buffer->fTagsActive = false;
        // One zeroed byte per vertex. At least one byte is requested, so a mesh without vertices
        // still gets a non-null pointer and does not count as untagged on the next call.
        const uint64_t bytes = static_cast<uint64_t>(vertices > 0 ? vertices : 0);
        auto* tags = static_cast<unsigned char*>(
            KivMemoryAllocLog(bytes > 0 ? bytes : 1, __FILE__, __LINE__, false));
        if (tags == nullptr) return nullptr;
        std::memset(tags, 0, bytes > 0 ? bytes : 1);
        buffer->fTags = tags;
        buffer->fTagCount = vertices > 0 ? vertices : 0;
        tagsRebuilt = true;
    }
    // Fresh tags know nothing of hidden faces yet.
    if (tagsRebuilt) buffer->fPerFaceVisibilityDirty = true;

    // Each update is called on its own line and its result stored. Put directly into the ||
    // expressions below, a true result would short-circuit the later updates.
    const bool visibilityChanged = buffer->UpdatePerFaceVisibilityData();
    const bool repairChanged =
        buffer->UpdatePerFaceRepairColorData(fShowRepairColors, fRepairColorTable.lock());

    const bool wantFlat = fRenderMode == kTulRenderModeFlat;
    bool layoutChanged = false;
    // With fKeepLayout set, the buffer stays flat or smooth as it was, whatever the render mode
    // asks for.
    if (buffer->IsFlat() != wantFlat && !fKeepLayout) {
        buffer->SetFlat(wantFlat);
        layoutChanged = true;
    }
    // Read after SetFlat, because a flat buffer is not skinned on the GPU: switching from smooth
    // to flat turns the flag off in the same call.
    const bool gpu = fCacher->GPUVertexSkinningEnabled() && !buffer->IsFlat();
    const bool gpuChanged = buffer->UpdateGPUSkinningFlag(gpu);
    const bool skinChanged = buffer->UpdateSkinningData(
        fMesh, layoutChanged || tagsRebuilt || repairChanged || visibilityChanged || gpuChanged);
    buffer->CacheVertexBuffers(gpuChanged || visibilityChanged || tagsRebuilt || repairChanged ||
                               skinChanged || layoutChanged);
    return buffer;
}

// The IDs come from a temporary buffer, while the bone matrices come from the cached one. They
// must be set before the draw and zeroed after it, so that the next mesh does not inherit them.
// The default shader is current on return.
void TulTriMeshRenderer::RenderMeshFaceIDs(const boost::shared_ptr<const TulVertexBuffer>& cached) {
    if (fFaceIDsAsBoxes) {
        IterateFaceIDsBBOX();
        return;
    }
    if (cached != nullptr) cached->UpdateGPUMatrixBoneStreamSingletonIfNeeded();
    if (fMaterialSwitcher != nullptr) fMaterialSwitcher->InitializeShadingState();
    PassGLModelviewProjectionMatrixIntoCurrentGLSLShader();
    {
        TulVertexBuffer faceIDs;
        faceIDs.CacheFaceIDVertexBuffers(fMaterialSwitcher, Geometry());
        faceIDs.RenderCachedMeshFaceIDs();
        faceIDs.KillGLVertexBufferObjects();
    }
    if (cached != nullptr) cached->ZeroOutGPUMatrixBoneStreamSingleton();
    KivActivateDefaultShader();
}

// Nothing is kept between calls, so the vertex data is uploaded anew on each draw and its buffer
// objects are freed straight after.
void TulTriMeshRenderer::RenderUncachedMeshVertexBuffer() {
    const auto geometry = Geometry();
    if (geometry == nullptr) return;
    TulVertexBuffer temporary;
    temporary.AssignDataSource(geometry);
    temporary.WeakBindMaterialSwitcher(fMaterialSwitcher);
    temporary.CacheVertexBuffers(false);
    temporary.RenderCachedMesh();
    temporary.KillGLVertexBufferObjects();
}

void TulTriMeshRenderer::IterateFaceIDsBBOX() {
    const auto geometry = Geometry();
    if (geometry == nullptr || geometry->IsVisible()) return;
    // The ID travels as a colour, eight bits per channel with red highest: 66051 is 0x010203 and
    // gives 1/255, 2/255, 3/255. Only the low 24 bits are carried.
    const auto id = static_cast<unsigned>(geometry->GetFirstTriangleFaceID());
    KivActivateDefaultShader();
    KivSetConstantColor4f(static_cast<float>((id >> 16) & 0xFFu) / kChannelMax,
                          static_cast<float>((id >> 8) & 0xFFu) / kChannelMax,
                          static_cast<float>(id & 0xFFu) / kChannelMax, 1.0f);
    KivBoundingBox box{};
    geometry->GetUntransformedBoundingBox(box);
    EmitBoundingBoxSides(&box);
}

// Vertex colours are disabled so that the constant colour set by the caller shows.
void TulTriMeshRenderer::EmitBoundingBoxSides(const KivBoundingBox* box) {
    if (box == nullptr) return;
    KivActivateDefaultShader();
    KivDisableVertexColorsInDefaultShader();
    const float x0 = box->xMin, y0 = box->yMin, z0 = box->zMin;
    const float x1 = box->xMax, y1 = box->yMax, z1 = box->zMax;
    struct Side {
        float normal[3];
        float corners[4][3];
    };
    // Each side has its own four corners, listed around its edge, because a corner shared between
    // sides could carry only one normal. That makes 24 vertices instead of 8.
    const Side sides[6] = {
        {{0, 0, -1}, {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}},
        {{0, 0, 1}, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}},
        {{0, -1, 0}, {{x0, y0, z0}, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}}},
        {{0, 1, 0}, {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}},
        {{-1, 0, 0}, {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}},
        {{1, 0, 0}, {{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}}},
    };
    KivGLVertexStreamer streamer(kKivStreamerQuads, kKivStreamNormals);
    for (const Side& side : sides) {
        // Set once ahead of the four corners, which all take this normal.
        streamer.SetNormal(side.normal[0], side.normal[1], side.normal[2]);
        for (const auto& corner : side.corners)
            streamer.AddVertex(corner);
    }
    try {
        streamer.PushOntoGPU();
        streamer.Draw();
    } catch (const char*) {
        // No GPU memory for the box: it is not drawn this frame.
    }
    // Outside the try block, so it runs both after a draw and after a failed upload.
    streamer.ReleaseGPUResources();
}
