// The scene pass and its walks. A bound single mode gives a short pass (one stream walk); a
// bound pass sequence gives a full pass, each pass drawn through the section geometry and
// ended with the invisible shadow catchers. The stream, simple and non-triangle walks go
// over the geometry cacher's enumerated nodes; the volume and light-widget walks go over the
// display-list tree itself, breadth first.

#include <GL/glew.h>

#include <boost/make_shared.hpp>
#include <cstring>

#include "base/source/KivLog.h"
#include "base/source/KivStack.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/renderer/KivGLMarvaneMaterialSwitcher.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivIGLRendererPassParts.h"
#include "engine/gl/renderer/KivITextureSpaceRenderer.h"
#include "engine/gl/renderer/KivIVolumeMeshRenderer.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/geometry/TulColorLookupTable.h"
#include "engine/rendercore/source/renderer/TulSceneRenderer.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshDataSource.h"
#include "state/source/RenderState.h"

namespace {

constexpr unsigned kModelViewStack = 1;
constexpr const char* kRule =
    "===================================================================================\n";
// Light-widget meshes at or below this transparency are opaque, above it transparent.
constexpr float kWidgetTransparencySplit = 0.1f;
// Light-widget meshes drawn by the widget itself.
constexpr const char* kWidgetOwnMeshes[] = {"Balance", "Ground_Plane", "outer_sphere"};

bool IsGroundPlane(const KivMesh* mesh) {
    return mesh != nullptr && mesh->kind == KivMeshKind::GroundPlane;
}

// Breadth first from root: each node taken queues its children, first child first.
template <class Visit>
void WalkBreadthFirst(KivDisplayListNode* root, Visit visit) {
    KivStack queue(true);
    if (root != nullptr) queue.Push(root);
    while (KivDisplayListNode* node = queue.Pop()) {
        for (KivDisplayListNode* child = node->firstChild; child != nullptr;
             child = child->nextSibling)
            queue.Push(child);
        visit(*node);
    }
}

bool IsInternalPrimaryStyle(const KivRenderSettings& settings) {
    return settings.faceStyle == KivRenderStyle::FaceIDs ||
           (settings.faceStyle == KivRenderStyle::UnlitTexture &&
            settings.unlitTextureVisible == 0);
}

}  // namespace

boost::shared_ptr<KivGLMarvaneMaterialSwitcher> KivGLRenderer::MakeMaterialSwitcher() {
    return boost::make_shared<KivGLMarvaneMaterialSwitcher>(this);
}

void KivGLRenderer::UpdateEyeSpaceClipPlane() {
    if (!GLUsable() || fBound.fSectionRenderFlag) return;
    fCrossSectionInputs.fClipPlane.glUpdateEyeSpaceEquation(nullptr);
}

int KivGLRenderer::RenderScene(int& err) {
    err = 0;
    fBound.fInternalMode =
        fView.fRenderState != nullptr && IsInternalPrimaryStyle(fView.fRenderState->settings);
    fMesh.fFaceIDListCursor = 0;
    if (GLUsable()) {
        RCONTEXT()->SetDepthTestFunction(GL_LESS);
        KivActivateDefaultShader();
        KivSetConstantColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glDisable(GL_LINE_SMOOTH);
        glLineWidth(1.0f);
        glPointSize(1.0f);
        KIV_CHECK_GL();
        LoadCameraMatrices();
    } else if (fView.fCamera) {
        fView.fCamera->CalculateSoftwareMatrices(InTextureSpace());
    }
    if (InTextureSpace()) SetUVProjection(err);
    if (err == 0 && !RenderSceneInUVModeIfNeeded(err)) IterateMeshes();
    fBound.fInternalMode = false;
    return 0;
}

void KivGLRenderer::IterateMeshes() {
    const bool minimal = fView.fHardwareSupportFlags != nullptr &&
                         fView.fHardwareSupportFlags->InMinimalOpenGLMode();
    const bool reverseProjection =
        fView.fRenderState != nullptr &&
        fView.fRenderState->settings.textureSpaceMode == KivTextureSpaceMode::ReverseProjection;
    if ((!GLUsable() || minimal) && reverseProjection) {
        WalkDisplayListTreeSimpleRender();
        return;
    }
    if (fRenderMode.fSingleMode) {
        writelog("-Rendering: SHORT Pass ");
        UpdateEyeSpaceClipPlane();
        WalkDisplayListTreeStreamGeometry();
    } else {
        writelog("-Rendering: FULL Pass ");
        RCONTEXT()->EnableDepthTest();
        UpdateEyeSpaceClipPlane();
        for (const KivRenderPass* pass : fBound.fRenderPasses) {
            if (pass != nullptr && pass->fEnabled) DrawSectionGeometry(true, pass->fRenderMode);
        }
        if (!fBound.fInternalMode && KivIncludeShadowCatchers() &&
            fBound.fRenderPasses[0] != nullptr) {
            BindRenderMode(fBound.fRenderPasses[0]->fRenderMode);
            UpdateEyeSpaceClipPlane();
            glDisable(GL_POLYGON_OFFSET_FILL);
            RCONTEXT()->SetDepthRange(0.0, 1.0);
            writelog(kRule);
            writelog("\t\t\t\tRendering  INVISIBLE SHADOW CATCHERS\t\t\t\t\t\t\t\t \n");
            writelog(kRule);
            RenderInvisibleShadowCatchingObjects();
        }
    }
    RCONTEXT()->EnableColorWriteMask();
    KIV_CHECK_GL();
}

void KivGLRenderer::FullRenderPass() {
    fMesh.fFaceIDListCursor = 0;
    if (GLUsable()) LoadCameraMatrices();
    IterateMeshes();
    RCONTEXT()->EnableColorWriteMask();
}

void KivGLRenderer::WalkDisplayListTreeStreamGeometry() {
    if (fView.fCacher == nullptr) return;
    if (fView.fRenderState != nullptr && fView.fRenderState->faceVisibilityChanged != 0 &&
        fView.fRenderState->lightingEffectsToolActive == 0) {
        if (const auto& geometry = fView.fCacher->GeometryCacher())
            geometry->TagAllCachedVertexBuffersWithFaceVisibilityUpdate();
        fView.fRenderState->faceVisibilityChanged = 0;
    }
    fCatchers.fCatchersStreamed = false;
    const bool skip = NeedToSkipInvisibleShadowCatchers();
    // The scene renderer holds the switcher weakly: it lives here for the walk.
    const auto switcher = MakeMaterialSwitcher();
    TulSceneRenderer scene(fView.fCacher->GeometryCacher(), switcher);
    boost::shared_ptr<const TulColorLookupTable> colours;
    if (fView.fRenderState != nullptr && fView.fRenderState->meshRepairDisplay != 0) {
        InitializeMeshRepairColorScheme();
        colours = fMeshRepair.Colors();
    }
    scene.WalkDisplayListTreeStreamGeometry(skip, fRenderMode.fStyle, colours);
    fCatchers.fCatchersStreamed = !skip;
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    KIV_CHECK_GL();
}

void KivGLRenderer::WalkDisplayListTreeSimpleRender() {
    if (fView.fCacher == nullptr) return;
    const auto switcher = MakeMaterialSwitcher();
    TulSceneRenderer scene(fView.fCacher->GeometryCacher(), switcher);
    scene.WalkDisplayListTreeSimpleRender();
}

void KivGLRenderer::WalkDisplayListTreeNonTriangleStreamingRender(bool lines, bool boundingBoxes,
                                                                  bool points) {
    if (fView.fCacher == nullptr || !fView.fCacher->GeometryCacher()) return;
    const bool resortPending = fVisibilitySortPending != nullptr && *fVisibilitySortPending != 0;
    for (const auto& entry : fView.fCacher->GeometryCacher()->GetEnumeratedCachedNodeList()) {
        if (!entry) continue;
        const auto placement = entry->fMesh.lock();
        if (!placement || !placement->mGeometry) continue;
        const TulIGeometryDataSource& geometry = *placement->mGeometry;
        if ((geometry.GetNodeVisibilityMask() & TulNodeVisibility::HiddenShadowCatcher) != 0 ||
            geometry.IsGroundPlane())
            continue;
        const auto* source = dynamic_cast<const KivMeshDataSourceImplementation*>(&geometry);
        if (source == nullptr) return;
        CScopeGLMatrixSave saved(kModelViewStack);
        if (placement->mTransformation)
            KivMultiplySSEMatrixAsGL(kModelViewStack, placement->mTransformation->GetMeshMatrix());
        const int faceIdBase = geometry.GetFirstTriangleFaceID();
        if (boundingBoxes) {
            ActivateConstantColorShader(fRenderMode.fColor);
            UpdateConstantColorShaderMatricesIfNeeded();
            if (GLUsable() && fPassParts != nullptr)
                fPassParts->DrawBoundingBox(*this, source->GetKivMesh());
        } else if (lines) {
            TulSkinTransformerInstaller skin(placement, 0, true);
            if (fPassParts != nullptr)
                fPassParts->RenderIllustrativeLines(*this, source->GetKivMesh(), faceIdBase,
                                                    source->GetKivNode(), resortPending, -1);
        } else if (points) {
            RenderVerticesAsGLPoints(source->GetKivMesh(), 0, 0, source->GetKivNode());
        }
    }
}

void KivGLRenderer::RenderVolume(bool depthOnly) {
    if (!GLUsable()) return;
    LoadCameraMatrices();
    if (!fBound.fSectionRenderFlag)
        fCrossSectionInputs.fClipPlane.glUpdateEyeSpaceEquation(nullptr);
    WalkDisplayListTreeVolumeRender(depthOnly);
    RCONTEXT()->EnableColorWriteMask();
}

void KivGLRenderer::WalkDisplayListTreeVolumeRender(bool depthOnly) {
    if (fVolumeDisplayList == nullptr || fView.fRenderState == nullptr) return;
    const bool faceIDs = fView.fRenderState->settings.faceStyle == KivRenderStyle::FaceIDs;
    WalkBreadthFirst(fVolumeDisplayList->root, [&](KivDisplayListNode& node) {
        if (node.kind != KivNodeKind::Mesh || node.mesh == nullptr || IsGroundPlane(node.mesh))
            return;
        const KivMesh* mesh = node.mesh;
        const bool volumeDraw = fVolumeRenderer != nullptr &&
                                (mesh->volume != 0 || fVolumeRenderer->VolumeFromSurface());
        if (!faceIDs && !volumeDraw) return;
        const CScopeGLMatrixSave modelview(kModelViewStack);
        KivMultiplyLegacyKivMatrixAsGL(kModelViewStack, node.matrix);
        if (faceIDs) {
            // The flag stays set after the walk: the face-ID tri-mesh renderers read it.
            fRenderMode.fStyle = KivRenderStyle::FaceIDs;
            fRenderMode.fKind = KivRenderModeKind::Faces;
            fRenderMode.fSingleMode = true;
            fView.fRenderState->faceIDsByBoundingBox = 1;
            SetFillAndDepthMode();
            RCONTEXT()->DisableBlending();
            RCONTEXT()->SetTriangleRasterizationToFill();
            if (IsNodeVisibleInGL(&node)) {
                KivActivateDefaultShader();
                KivSetConstantColor4f(0.0f, 0.0f, 0.0f, 1.0f);
                if (fPassParts != nullptr) fPassParts->DrawBoundingBox(*this, mesh);
            }
        } else {
            if (!depthOnly) {
                fVolumeRenderer->UpdateRenderBufferDimensions(fBound.fTileWidth,
                                                              fBound.fTileHeight);
                fVolumeRenderer->RenderVolumeMesh(mesh);
                fVolumeRenderer->DisplayVolumeRenderingResult();
            }
            fVolumeRenderer->UpdateDepthBuffer(mesh);
        }
    });
}

void KivGLRenderer::InfiniteLightWidgetWalkDisplayListTree(KivDisplayListNode* root,
                                                           bool transparentPass) {
    const CRenderingAWidget widget;
    int faceIdBase = 0;
    WalkBreadthFirst(root, [&](KivDisplayListNode& node) {
        if (node.kind != KivNodeKind::Mesh || node.mesh == nullptr) return;
        KivMesh* mesh = node.mesh;
        if (!IsGroundPlane(mesh)) {
            const CScopeGLMatrixSave modelview(kModelViewStack);
            bool ownMesh = false;
            for (const char* name : kWidgetOwnMeshes)
                ownMesh = ownMesh || std::strstr(mesh->name, name) != nullptr;
            if (!ownMesh) {
                KivMultiplyLegacyKivMatrixAsGL(kModelViewStack, node.matrix);
                const KivMaterial* material =
                    mesh->faceCount > 0 ? GetMaterial(mesh->faces[0].materialIndex) : nullptr;
                if (material != nullptr) {
                    const float t = material->transparency;
                    if ((transparentPass && t > kWidgetTransparencySplit) ||
                        (!transparentPass && t < kWidgetTransparencySplit))
                        RenderMesh(mesh, node.matrix, faceIdBase, &node);
                }
            }
        }
        faceIdBase += mesh->faceCount;
    });
}

void KivGLRenderer::SetUVProjection(int& err) {
    if (const auto uv = fUVRenderer.lock()) uv->SetUVProjection(*this, err);
}

bool KivGLRenderer::RenderSceneInUVModeIfNeeded(int& err) {
    const auto uv = fUVRenderer.lock();
    return uv && uv->RenderSceneInUVModeIfNeeded(*this, err);
}

bool KivGLRenderer::NeedToSkipInvisibleShadowCatchers() const {
    return fPassParts == nullptr || fPassParts->NeedToSkipInvisibleShadowCatchers(*this);
}

void KivGLRenderer::RenderInvisibleShadowCatchingObjects() {
    if (fPassParts != nullptr) fPassParts->RenderInvisibleShadowCatchingObjects(*this);
}

void KivGLRenderer::DrawSectionGeometry(bool solid, const KivRenderMode& mode) {
    if (fPassParts != nullptr) fPassParts->DrawSectionGeometry(*this, solid, mode);
}
