// Mesh drawing outside the render core's walks: one scene mesh of one display-list node for
// the light widgets, vertices as points, coloured point clouds and the older cached-buffer
// path that serves them; and the face-ID list filter, by which a frame draws only a sorted
// list of face ids. Face id = the mesh's face-ID base + its face index.

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/source/KivAlloc.h"
#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/renderer/KivGLMarvaneMaterialSwitcher.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivIGLRendererEngine.h"
#include "engine/gl/renderer/KivIGLRendererPassParts.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/geometry/TulChunkedDrawing.h"
#include "engine/rendercore/source/geometry/TulColorLookupTable.h"
#include "engine/rendercore/source/renderer/TulTriMeshRenderer.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLProjection.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivGLVertexStreamer.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "state/source/KivCrossSection.h"
#include "state/source/RenderState.h"
#include "ui/source/widgets/Kiv3DScanProgress.h"

namespace {

// The largest extent of the last mesh drawn through RenderMesh, by any renderer.
float gMeshMaxDim = 0.0f;

// Vertex colours of points are drawn slightly darker than the mode's colour.
constexpr float kPointColourScale = 0.98f;
// Polygon-offset units per pixel of line width.
constexpr float kOffsetUnitsPerLineWidth = 4.0f;

// A null list or a count below one means no filter at all, so every face may be drawn. An empty
// list therefore does not hide the scene.
bool FaceIDListInForce(const RenderState* state) {
    return state != nullptr && state->faceIDCount >= 1 && state->faceIDs != nullptr;
}

// Expands along the first row of the upper-left 3x3 block, so translation plays no part. The sign
// is what RenderMesh needs: a scale of (-1, 1, 1) gives -1, a mirrored placement, while (-1, -1,
// 1) gives +1, a plain rotation.
float Determinant3(const KivLegacyMatrix& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The mesh's edges may be drawn: no edge-mesh list, or its id is listed.
bool EdgesAllowed(const RenderState* state, const KivMesh& mesh) {
    // A null list allows every mesh, but a list that exists and is empty allows none, since the
    // loop then finds no match.
    if (state == nullptr || state->edgeMeshIDs == nullptr) return true;
    for (const KivZUID& id : *state->edgeMeshIDs) {
        if (id == mesh.uniqueID) return true;
    }
    return false;
}

}  // namespace

// Stays 0 until RenderMesh has measured a mesh. The value is shared by all renderers, so it
// reflects whichever of them measured last.
float KivLastMeshMaxDim() {
    return gMeshMaxDim;
}

// Tells whether a mesh has anything to draw without moving the list cursor. Because the list is
// sorted, testing the next listed id against the end of the mesh is enough: with base 100 and 50
// faces, 149 passes and 150 does not. An id below the base also passes here; ValidateFaceID turns
// that one away.
bool KivGLRenderer::ValidateMesh(const KivMesh* mesh, int faceIdBase) const {
    if (mesh == nullptr) return false;
    // A mesh without faces still has vertices to show as points and a box to outline, so only the
    // other modes reject it.
    if (fRenderMode.fKind != KivRenderModeKind::Vertices && mesh->faceCount < 1 &&
        fRenderMode.fStyle != KivRenderStyle::BoundingBox)
        return false;
    if (!FaceIDListInForce(fView.fRenderState)) return true;
    if (fMesh.fFaceIDListCursor >= fView.fRenderState->faceIDCount) return false;
    return fView.fRenderState->faceIDs[fMesh.fFaceIDListCursor] <
           static_cast<uint32_t>(faceIdBase) + static_cast<uint32_t>(mesh->faceCount);
}

// Turns the next listed id into a face index of this mesh, e.g. id 103 with base 100 gives 3.
// Without a list, or once it is used up, the walk starts at face 0. The result is not clamped to
// the mesh; ValidateFaceID does the range check.
int KivGLRenderer::GetStartingFaceID(int faceIdBase) const {
    if (!FaceIDListInForce(fView.fRenderState) ||
        fMesh.fFaceIDListCursor >= fView.fRenderState->faceIDCount)
        return 0;
    return static_cast<int>(fView.fRenderState->faceIDs[fMesh.fFaceIDListCursor]) - faceIdBase;
}

// Returns the face to draw in place of the one asked for, -1 when there is none, or -2 when the
// material filter drops it. With base 100, 50 faces and the list {103, 120}, asking for face 0
// returns 3, asking for 4 returns 20, and asking for 21 returns -1 because the cursor has reached
// the end. Each accepted id moves the cursor on, so calls must come in drawing order and once per
// face.
int KivGLRenderer::ValidateFaceID(const KivMesh* mesh, int face, int faceIdBase) {
    if (mesh == nullptr) return -1;
    if (FaceIDListInForce(fView.fRenderState)) {
        if (fMesh.fFaceIDListCursor >= fView.fRenderState->faceIDCount) return -1;
        // Widened to 64 bits so that the subtraction below can go negative instead of wrapping as
        // unsigned.
        const int64_t listed = fView.fRenderState->faceIDs[fMesh.fFaceIDListCursor];
        if (static_cast<int64_t>(faceIdBase) + face == listed) {
            ++fMesh.fFaceIDListCursor;
        } else {
            const int64_t relative = listed - faceIdBase;
            // A listed id below the mesh's base belongs to an earlier mesh: nothing of this
            // mesh to draw, and never a negative index.
            if (relative < 0 || relative >= mesh->faceCount) return -1;
            face = static_cast<int>(relative);
            ++fMesh.fFaceIDListCursor;
        }
    }
    // Also covers the case without a list, where the caller's index has not been checked yet.
    if (face < 0 || face >= mesh->faceCount) return -1;
    // A negative filter value means no filter. The cursor has already passed this face by now, so
    // a caller that gets -2 can carry on with the next one, unlike after -1.
    if (fView.fRenderState != nullptr && fView.fRenderState->faceIDMaterialFilter >= 0 &&
        mesh->faces != nullptr &&
        mesh->faces[face].materialIndex != fView.fRenderState->faceIDMaterialFilter)
        return -2;
    return face;
}

// Runs the cheap rejections first, then picks one of four ways to draw from the render mode. The
// matrix argument is unused: the placement comes from the scene adapter, and only the node's own
// matrix is read, for mirroring.
void KivGLRenderer::RenderMesh(KivMesh* mesh, const float (&)[4][4], int faceIdBase,
                               KivDisplayListNode* node) {
    if (mesh == nullptr) return;
    const StSplitAndFlushWhileForced split;
    const auto adapter = fSceneDataSource.lock();
    if (!adapter) return;
    const boost::shared_ptr<TulITransformedMeshDataSource> placement =
        adapter->LEGACYGetAnimatedMeshDataSourceFromKiv(mesh, node);
    if (!placement) return;
    const KivBoundingBox& box = mesh->boundingBox;
    // Recorded ahead of the skip tests below, so a mesh that ends up drawing nothing still sets
    // it.
    gMeshMaxDim = std::max({box.xMax - box.xMin, box.yMax - box.yMin, box.zMax - box.zMin});
    const KivLogPrefix prefix;
    char prefixText[300];
    std::snprintf(prefixText, sizeof prefixText, "MESH '%s'>", mesh->name);
    KivLogPrefix::Append(prefixText);

    const KivRenderModeKind kind = fRenderMode.fKind;
    const uint64_t style = fRenderMode.fStyle;
    if (mesh->volume != 0) return;
    if (kind != KivRenderModeKind::Vertices && mesh->faceCount < 1 &&
        style != KivRenderStyle::BoundingBox)
        return;
    // The same test as in ValidateMesh: skip the mesh when the list is used up or its next id lies
    // at or past this mesh's last face. The cursor stays put, so the id is still waiting for a
    // later mesh.
    if (FaceIDListInForce(fView.fRenderState) &&
        (fMesh.fFaceIDListCursor >= fView.fRenderState->faceIDCount ||
         fView.fRenderState->faceIDs[fMesh.fFaceIDListCursor] >=
             static_cast<uint32_t>(faceIdBase) + static_cast<uint32_t>(mesh->faceCount)))
        return;
    if (fView.fCacher != nullptr && !fView.fCacher->IsMeshInCurrentTile(mesh)) return;
    if (kind == KivRenderModeKind::Edges && !EdgesAllowed(fView.fRenderState, *mesh)) return;

    const bool outline = fCrossSectionInputs.fCrossSection != nullptr &&
                         fCrossSectionInputs.fCrossSection->showOutline != 0;
    // Pushes filled faces back in depth so that lines drawn on the same surface are not hidden by
    // them. The push grows with line width: a width of 2 gives 8 units.
    if ((outline || fRenderMode.fPolygonOffset) && kind == KivRenderModeKind::Faces &&
        style != KivRenderStyle::NoPolygonOffset) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, kOffsetUnitsPerLineWidth * GetCurrentLineWidth());
    }

    // The flag belongs to someone else and may not be set up; a null pointer counts as no sort
    // pending.
    const bool resortPending = fVisibilitySortPending != nullptr && *fVisibilitySortPending != 0;
    // The order of the branches matters: the bounding-box style wins whatever the kind, and edges
    // with a crease threshold above 1 go to the line pass instead of the triangle renderer.
    if (style == KivRenderStyle::BoundingBox) {
        ActivateConstantColorShader(fRenderMode.fColor);
        UpdateConstantColorShaderMatricesIfNeeded();
        if (GLUsable() && fPassParts != nullptr) fPassParts->DrawBoundingBox(*this, mesh);
    } else if ((kind == KivRenderModeKind::Edges && fRenderMode.fCreaseThreshold > 1.0f) ||
               style == KivRenderStyle::IllustrativeLines) {
        // Must stay in scope until the draw below returns, as it installs the placement's skinning
        // for that draw. The triangle renderer further down takes the placement directly.
        TulSkinTransformerInstaller skin(placement, 0, true);
        if (fPassParts != nullptr)
            fPassParts->RenderIllustrativeLines(*this, mesh, faceIdBase, node, resortPending, -1);
    } else if (kind == KivRenderModeKind::Vertices) {
        TulSkinTransformerInstaller skin(placement, 0, true);
        RenderVerticesAsGLPoints(mesh, 0, 0, node);
    } else {
        // A reflection reverses the winding of triangles, so the mesh is flagged for the length of
        // this draw. The flag is cleared afterwards so that it cannot leak into the next mesh.
        fMesh.fMeshMirrored = node != nullptr && Determinant3(node->matrix) < 0.0f;
        TulTriMeshRenderer renderer(
            placement, fView.fCacher != nullptr ? fView.fCacher->GeometryCacher() : nullptr,
            MakeMaterialSwitcher());
        // Comes before the repair colour table is read and handed to the renderer.
        InitializeMeshRepairColorScheme();
        renderer.fRenderMode = style;
        // Shadow, depth-only and screen-output passes use the vertex layout as it is.
        // CacheVertexBufferIfNeededOLD makes the same exceptions before switching between flat and
        // smooth.
        renderer.fKeepLayout = style == KivRenderStyle::ShadowBuffer ||
                               style == KivRenderStyle::DepthNoColor || fRenderMode.fScreenOutput;
        if (fView.fRenderState != nullptr) {
            renderer.fShowRepairColors = fView.fRenderState->meshRepairDisplay != 0;
            renderer.fFaceIDsAsBoxes = fView.fRenderState->faceIDsByBoundingBox != 0;
        }
        renderer.fRepairColorTable = fMeshRepair.Colors();
        renderer.RenderMesh();
        fMesh.fMeshMirrored = false;
    }
}

// Sets up point state and then draws through the cached-buffer path, either with the mesh's own
// vertex colours or with one constant colour. The two integer arguments are ignored.
void KivGLRenderer::RenderVerticesAsGLPoints(const KivMesh* mesh, int, int,
                                             const KivDisplayListNode* node) {
    if (mesh == nullptr || !GLUsable() || !IsNodeVisibleInGL(node)) return;
    SetPointSizeForPointRendering();
    glLineWidth(1.0f);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glDisable(GL_LINE_SMOOTH);
    RCONTEXT()->EnableDepthTest();
    KivActivateDefaultShader();
    if (fEngine != nullptr) fEngine->ZeroGLState();
    SetDefaultBlendModeForMarvaneDocumentRendering();
    KIV_CHECK_GL();
    // Per-vertex colours are used only when there is exactly one for each vertex and the mesh has
    // no faces; anything else falls back to the mode's colour.
    const bool colouredCloud = mesh->faceCount == 0 &&
                               mesh->displayMode == KivMeshDisplayMode::Default &&
                               mesh->colorCount == mesh->vertexCount && mesh->colors != nullptr;
    if (colouredCloud) {
        IterateMeshVertexBufferOLD(mesh, 0, node);
        return;
    }
    KivActivateDefaultShader();
    KivSetConstantColor4f(fRenderMode.fColor[0] * kPointColourScale,
                          fRenderMode.fColor[1] * kPointColourScale,
                          fRenderMode.fColor[2] * kPointColourScale, 1.0f);
    // Lasts until the function returns, so it covers the draw below. The coloured cloud returns
    // before this and relies on its lack of triangles to be drawn as points.
    const CScopeForcePointRendering points(true);
    IterateMeshVertexBufferOLD(mesh, 0, node);
}

// Leaves point size, shader and blending as the caller set them, unlike RenderVerticesAsGLPoints.
// The null and visibility checks happen in the callee.
void KivGLRenderer::RenderColoredPointCloud(const KivMesh* mesh, const KivDisplayListNode* node) {
    IterateMeshVertexBufferOLD(mesh, 0, node);
}

// Brings the cached buffer up to date, then draws it as triangles or as points. A missing buffer
// means nothing is drawn, with no fallback here.
void KivGLRenderer::IterateMeshVertexBufferOLD(const KivMesh* mesh, int faceIdBase,
                                               const KivDisplayListNode* node) {
    if (mesh == nullptr || !IsNodeVisibleInGL(node)) return;
    const boost::shared_ptr<TulVertexBuffer> buffer =
        CacheVertexBufferIfNeededOLD(mesh, faceIdBase, node);
    KIV_CHECK_GL();
    if (!buffer) return;
    // Kept in a local so that it lives until every draw below has finished.
    const auto switcher = MakeMaterialSwitcher();
    buffer->WeakBindMaterialSwitcher(switcher);
    const RenderState* state = fView.fRenderState;
    if (state != nullptr && state->printPreviewSurfaceDetail == nullptr &&
        state->settings.facesOn != 0 &&
        state->settings.faceStyle == KivRenderStyle::GeometryPreview) {
        // Geometry preview can be limited to one mesh; an empty id lets every mesh through.
        if (state->geometryPreviewMeshID[0] != '\0' &&
            std::strncmp(state->geometryPreviewMeshID, mesh->uniqueID, 37) != 0)
            return;
        if (fView.fCacher != nullptr) fView.fCacher->CacheDefaultLightListForGeometryPreview(false);
        buffer->RenderCachedMesh();
    } else if (mesh->triangleCount > 0) {
        buffer->RenderCachedMesh();
    } else if (GlobalScanProgressData() != nullptr) {
        // A scan in progress shows its points in their scanned colours.
        Activate3DScanPreviewShader();
        buffer->RenderCachedMeshAsPointCloud();
        KivActivateDefaultShader();
    } else {
        buffer->RenderCachedMeshAsPointCloud();
    }
}

// Fetches the buffer for this mesh and node and refreshes whatever is stale, returning an empty
// pointer when there is no cacher, no buffer or no memory. The order is fixed: topology, tags,
// visibility, repair colours, flatness, skinning, then a single upload.
boost::shared_ptr<TulVertexBuffer> KivGLRenderer::CacheVertexBufferIfNeededOLD(
    const KivMesh* mesh, int, const KivDisplayListNode* node) {
    if (mesh == nullptr || fView.fCacher == nullptr || !fView.fCacher->GeometryCacher()) return {};
    boost::shared_ptr<TulVertexBuffer> buffer =
        fView.fCacher->GeometryCacher()->GetCachedVertexBufferByUniqueID(
            GetNodeUniqueIDFromKivIDs(mesh, node));
    if (!buffer) return buffer;
    bool changed = false;
    // Done before the tag check below, so that tags sized for the old topology can be replaced in
    // the same call.
    if (!buffer->MatchesMeshTopology()) {
        buffer->FreeTags();
        buffer->DiscardRepairColors();
        changed = true;
    }
    if (buffer->fTags == nullptr) {
        // One byte per vertex, and at least one byte even for an empty mesh, so a null result can
        // only mean that allocation failed. The recorded tag count is still 0 in that case.
        const uint64_t bytes = static_cast<uint64_t>(std::max(mesh->vertexCount, 1));
        auto* tags =
            static_cast<unsigned char*>(KivMemoryAllocLog(bytes, __FILE__, __LINE__, false));
        if (tags == nullptr) {
            // Running out of memory turns vertex buffers off for the renderer, not just for this
            // mesh.
            fUseVertexBufferObjects = false;
            return {};
        }
        std::memset(tags, 0, bytes);
        buffer->fTags = tags;
        buffer->fTagCount = std::max(mesh->vertexCount, 0);
        // New tags start zeroed, so visibility has to be worked out again; the flag is set before
        // the update call below.
        buffer->fPerFaceVisibilityDirty = true;
        changed = true;
    }
    // Each update is stored in its own variable rather than chained with ||, which would stop at
    // the first true result and leave the later updates undone.
    const bool visibilityChanged = buffer->UpdatePerFaceVisibilityData();
    InitializeMeshRepairColorScheme();
    const bool coloursChanged = buffer->UpdatePerFaceRepairColorData(
        fView.fRenderState != nullptr && fView.fRenderState->meshRepairDisplay != 0,
        fMeshRepair.Colors());
    const bool wantFlat = fRenderMode.fStyle == KivRenderStyle::Flat;
    // Switching between flat and smooth forces a rebuild, so passes that keep the existing layout
    // are left out, as are points.
    if (buffer->IsFlat() != wantFlat && fRenderMode.fStyle != KivRenderStyle::ShadowBuffer &&
        fRenderMode.fStyle != KivRenderStyle::DepthNoColor && !fRenderMode.fScreenOutput &&
        fRenderMode.fKind != KivRenderModeKind::Vertices) {
        buffer->SetFlat(wantFlat);
        changed = true;
    }
    // Must follow the flat switch above, because flat buffers are not skinned on the GPU and
    // IsFlat has to give the final answer.
    const bool skinChanged = buffer->UpdateGPUSkinningFlag(
        fView.fCacher->GeometryCacher()->GPUVertexSkinningEnabled() && !buffer->IsFlat());
    buffer->CacheVertexBuffers(changed || visibilityChanged || coloursChanged || skinChanged);
    return buffer;
}

// Marks a position with three crossing lines, two diagonals in the XY plane and one along Z.
void KivGLRenderer::DebugDrawPointOverlay(const KivPosition& position) {
    if (fView.fRenderState == nullptr) return;
    const KivBoundingBox& box = fView.fRenderState->groundPlaneBox;
    const float dx = box.xMax - box.xMin, dy = box.yMax - box.yMin, dz = box.zMax - box.zMin;
    // Half the length of the Z stroke, taken as 5% of the box diagonal so the mark scales with the
    // scene: a 30 x 40 x 0 box has diagonal 50, giving 2.5.
    const float s = 0.05f * std::sqrt(dx * dx + dy * dy + dz * dz);
    const float x = position.x, y = position.y, z = position.z;
    const float lines[6][3] = {{x - s, y - s, z}, {x + s, y + s, z}, {x - s, y + s, z},
                               {x + s, y - s, z}, {x, y, z - s},     {x, y, z + s}};
    // Depth writes are off while the mark is drawn, so it cannot hide geometry drawn later. They
    // are switched on again below whatever their earlier state was.
    RCONTEXT()->DisableDepthWriteMask();
    KivActivateDefaultShader();
    KivGLVertexStreamer stream(kKivStreamerLines, 0);
    for (const auto& point : lines)
        stream.AddVertex(point);
    stream.PushOntoGPU();
    stream.Draw();
    RCONTEXT()->EnableDepthWriteMask();
    KIV_CHECK_GL();
}

// Projects every vertex and logs the extent of the results. On a null argument or a mesh without
// vertices, the box is left untouched.
void KivGLRenderer::DebugCalculateProjectedBoundingBoxUsingMVPMatrix(const float* mvp,
                                                                     const KivMesh* mesh,
                                                                     KivBoundingBox& box) {
    if (mvp == nullptr || mesh == nullptr || mesh->vertexCount < 1) return;
    // The incoming matrix already includes the model-view part, so it is passed as the projection
    // and the model-view slot gets the identity.
    static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double projection[16];
    std::copy_n(mvp, 16, projection);
    // A one-by-one viewport makes the window coordinates fractions of the view: the centre lands
    // at 0.5, and vertices off screen fall outside 0 to 1.
    const int viewport[4] = {0, 0, 1, 1};
    // Starting from opposite infinities lets the first vertex set both ends; the vertex count
    // check above ensures there is one.
    float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int v = 0; v < mesh->vertexCount; ++v) {
        double window[3];
        KivGLUProject(mesh->vertices[v][0], mesh->vertices[v][1], mesh->vertices[v][2], kIdentity,
                      projection, viewport, &window[0], &window[1], &window[2]);
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], static_cast<float>(window[a]));
            high[a] = std::max(high[a], static_cast<float>(window[a]));
        }
    }
    // The box is filled axis by axis as minimum, maximum and midpoint, so the order of the values
    // matters.
    box = {low[0], high[0], 0.5f * (low[0] + high[0]), low[1], high[1], 0.5f * (low[1] + high[1]),
           low[2], high[2], 0.5f * (low[2] + high[2])};
    writelog(">>> MESH %s\n", mesh->name);
    writelog("Current GL state's bbox for mesh is\n");
    writelog("\t%f %f %f / %f %f %f\n", box.xMin, box.yMin, box.zMin, box.xMax, box.yMax, box.zMax);
}
