/*
 * Keeps what later scene passes read: camera, render state, capability record, cacher, mode or
 * pass sequence, tile size and cross-section inputs. The binding calls only store values and
 * borrowed pointers, so nothing is computed or drawn until a later call reads them.
 * UpdateClipPlane turns the bound cross section into a plane, and SetGLMatrices loads the bound
 * camera into the emulated matrix stacks. The line-width, point-size and blend setters push the
 * bound mode and flags into GL, clamped to the bound capability ranges. Teardown runs from the
 * destructor through Shutdown to ReleaseGPUResources.
 */
#include "engine/gl/renderer/KivGLRenderer.h"

#include <GL/glew.h>

#include <algorithm>

#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCachedMaterial.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/renderer/KivITextureSpaceRenderer.h"
#include "engine/imageinterpolator/KivIISourceImage.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/geometry/TulColorLookupTable.h"
#include "engine/rendercore/source/renderer/TulSortedTransparencyHandler.h"
#include "engine/shared/KivGeometryPreviewMaterials.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "state/source/KivCrossSection.h"
#include "state/source/RenderState.h"
#include "ui/source/widgets/MeshRepairTypeColorScheme.h"

namespace {

// The emulated matrix stacks.
constexpr unsigned kProjectionStack = 0;
constexpr unsigned kModelViewStack = 1;

}  // namespace

KivGLRenderer::KivGLRenderer() {
    // No mode bound: kind 0, style 0, every flag clear.
    fRenderMode.fKind = KivRenderModeKind::Vertices;
    fRenderMode.fStyle = 0;
    fRenderMode.fSingleMode = false;
    fRenderMode.fLit = false;
    std::fill(std::begin(fRenderMode.fColor), std::end(fRenderMode.fColor), 0.0f);
    // GetCurrentLineWidth raises this zero to the floor of the line-width range, which is 1 when
    // no capability record is bound.
    fRenderMode.fLineWidth = 0.0f;
}

// Shutdown may already have run by now; a second run only resets members that are already empty.
KivGLRenderer::~KivGLRenderer() {
    Shutdown();
}

void KivGLRenderer::Shutdown() {
    ReleaseGPUResources();
    // The matrix is borrowed, so the pointer is cleared and nothing is deleted.
    fReflection.fReflectionMatrix = nullptr;
    fMeshRepair.DropScheme();
    fReverseProjection.meshToPaintImage.reset();
}

void KivGLRenderer::ReleaseGPUResources() {
    fBackground.fInterpolatedBackground.reset();
    // The texture-space renderer is held weakly; once it has expired there is nothing left to
    // release here.
    if (const auto uv = fUVRenderer.lock()) uv->ReleaseGPUResources();
    fNoise.Release();
    fTransparency.fTransparencyHandler.reset();
}

// The camera is shared, but the render state and capability record are raw borrows that must
// outlive their use here. The cacher is bound separately and stays as it was.
void KivGLRenderer::BindEngineInfo(const boost::shared_ptr<TulCamera>& camera,
                                   RenderState* renderState,
                                   const KivHardwareSupportFlags* supports) {
    fView.fCamera = camera;
    fView.fRenderState = renderState;
    fView.fHardwareSupportFlags = supports;
}

void KivGLRenderer::BindRenderMode(const KivRenderMode& mode) {
    fRenderMode = mode;
    // Set after the copy, so the flag the caller passed in mode does not matter.
    fRenderMode.fSingleMode = true;
}

void KivGLRenderer::BindRenderPassSequence(const KivRenderPass* faces, const KivRenderPass* edges,
                                           const KivRenderPass* vertices) {
    fBound.fRenderPasses = {faces, edges, vertices, nullptr};
    // Only the flag changes; kind, style, colour and line width keep their last values until a
    // pass binds its own mode.
    fRenderMode.fSingleMode = false;
}

void KivGLRenderer::SetTileDimensions(int32_t width, int32_t height) {
    fBound.fTileWidth = width;
    fBound.fTileHeight = height;
}

void KivGLRenderer::BindCrossSectionInputs(KivCrossSection* crossSection,
                                           const KivBoundingBox* renderStateBox,
                                           const KivBoundingBox* sceneBox) {
    fCrossSectionInputs.fCrossSection = crossSection;
    fCrossSectionInputs.fRenderStateBoundingBox = renderStateBox;
    fCrossSectionInputs.fSceneBoundingBox = sceneBox;
}

// Every early return leaves the last computed plane and its enabled flag untouched, so an unusable
// record does not switch clipping off.
void KivGLRenderer::UpdateClipPlane(int& error) {
    error = 0;
    if (fView.fRenderState == nullptr || fView.fRenderState->lightingEffectsToolActive != 0) return;
    if (fCrossSectionInputs.fCrossSection == nullptr ||
        fCrossSectionInputs.fRenderStateBoundingBox == nullptr ||
        fCrossSectionInputs.fSceneBoundingBox == nullptr ||
        KivBadCrossectionData(*fCrossSectionInputs.fCrossSection))
        return;
    fCrossSectionInputs.fClipPlane.CalculateClippingPlaneEquation(
        fCrossSectionInputs.fCrossSection, fCrossSectionInputs.fRenderStateBoundingBox,
        fCrossSectionInputs.fSceneBoundingBox);
    // The plane may have moved, so the outline is marked stale on each recomputation, even when
    // the section is switched off.
    fCrossSectionInputs.fClipPlane.fOutlineOutOfDate = true;
    // A switched cross section also refreshes the GPU cache: the shaders clip or not.
    const bool on = fCrossSectionInputs.fCrossSection->on != 0;
    // Compares with the previous state, so fEnabled may only be overwritten afterwards; storing it
    // first would hide every switch and no recompile would be requested.
    if (on != fCrossSectionInputs.fClipPlane.fEnabled && fView.fCacher != nullptr)
        fView.fCacher->fRecompileAllShaders = true;
    fCrossSectionInputs.fClipPlane.fEnabled = on;
}

const KivMaterial* KivGLRenderer::GetMaterial(int index) const {
    if (fView.fCacher == nullptr || !fView.fCacher->ActiveLightCacher()) return nullptr;
    KivGLShaderCacher* shaders = fView.fCacher->ShaderCacher();
    if (shaders == nullptr) return nullptr;
    const boost::shared_ptr<const TulIMaterialDataSourceList> list =
        shaders->GetMaterialList().lock();
    // The list is held weakly, and one that has expired counts as no material.
    if (!list) return nullptr;
    return GetKivMaterialFromMaterialDataSource(list, index);
}

boost::shared_ptr<const KivGLCachedMaterial> KivGLRenderer::GetCachedMaterial(int index) const {
    if (fView.fCacher == nullptr) return {};
    return fView.fCacher->GetCachedMaterial(index);
}

const KivGLCachedMaterial* KivGLRenderer::CachedMaterialRecord(int index) const {
    // With three cached materials, indices 0 to 2 pass, while -1 and 3 give null. The result
    // points into the cacher's own storage, so don't keep it beyond the switch.
    if (fView.fCacher == nullptr || index < 0 || index >= fView.fCacher->MaterialCount())
        return nullptr;
    return &fView.fCacher->fCaches.fCachedMaterials[static_cast<std::size_t>(index)];
}

void KivGLRenderer::SetDefaultBlendModeForMarvaneDocumentRendering() const {
    // Tests one bit: flags of 1 or 3 store transparency, 2 or 0 add opacities.
    if ((fRenderAnalysisFlags & kKivAnalysisKeepsTransparency) != 0)
        RCONTEXT()->AlphaBlendStoreTransparency();
    else
        RCONTEXT()->AlphaBlendAddOpacities();
    KIV_CHECK_GL();
}

// An unbound record doesn't veto: with neither capabilities nor render state bound, GL counts as
// usable.
bool KivGLRenderer::GLUsable() const {
    if (fView.fHardwareSupportFlags != nullptr && fView.fHardwareSupportFlags->fNoOpenGL)
        return false;
    // The engine sets the GL-off byte for every state it renders without OpenGL, the host's
    // ray-trace-only requests included.
    return fView.fRenderState == nullptr || fView.fRenderState->glOff == 0;
}

bool KivGLRenderer::InTextureSpace() const {
    return fView.fRenderState != nullptr &&
           fView.fRenderState->settings.textureSpaceMode != KivTextureSpaceMode::CameraView;
}

// Doesn't test GLUsable itself; SetGLMatrices does so before calling. Both stacks are reset first,
// so without a camera they stay at identity instead of keeping the previous view's matrices.
void KivGLRenderer::LoadCameraMatrices() {
    fMesh.fFaceIDListCursor = 0;
    KivLoadSSEIdentityMatrixAsGL(kProjectionStack);
    KivLoadSSEIdentityMatrixAsGL(kModelViewStack);
    if (fView.fCamera) fView.fCamera->SetOpenGLCamera(InTextureSpace(), true);
}

void KivGLRenderer::SetGLMatrices() {
    if (!GLUsable()) return;
    LoadCameraMatrices();
}

float KivGLRenderer::GetCurrentLineWidth() const {
    float low = 1.0f, high = 1.0f;
    if (fView.fHardwareSupportFlags != nullptr) {
        low = fView.fHardwareSupportFlags->fLineWidthRange[0];
        high = fView.fHardwareSupportFlags->fLineWidthRange[1];
    }
    // With a range of 1 to 10, a width of 0 gives 1 and 25 gives 10. Without a capability record
    // both limits are 1, so every width becomes 1.
    return std::min(high, std::max(low, fRenderMode.fLineWidth));
}

void KivGLRenderer::SetLineWidthForWireframeRendering() const {
    const float width = GetCurrentLineWidth();
    glLineWidth(width);
    // A zero width is a GL error for both calls; the range's floor is at least 1 on a
    // real context.
    if (width > 0.0f) glPointSize(width);
    KIV_CHECK_GL();
}

void KivGLRenderer::SetPointSizeForPointRendering() const {
    const float scale = fView.fCamera ? fView.fCamera->GetPointScale() : 1.0f;
    float low = 0.0f, high = 16.0f;
    if (fView.fHardwareSupportFlags != nullptr) {
        low = fView.fHardwareSupportFlags->fPointSizeRange[0];
        high = fView.fHardwareSupportFlags->fPointSizeRange[1];
    }
    float size = scale * fRenderMode.fLineWidth;
    if (low > size) size = scale * low;
    // The upper limit is not scaled: with the default range, a point scale of 2 and a line width
    // of 10 make 20, which is cut to 16.
    size = std::min(size, high);
    // glPointSize(0) raises GL_INVALID_VALUE: a zero size leaves the point size alone.
    if (size > 0.0f) glPointSize(size);
    KIV_CHECK_GL();
}
