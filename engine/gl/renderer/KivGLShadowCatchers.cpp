/*
 * Draws the hidden meshes and the ground plane that serve as shadow catchers, and streams the
 * scene's triangles when a shadow buffer is filled. The catcher pass binds the catcher material,
 * draws the hidden meshes, then the ground plane, rendering a planar reflection first when the
 * ground material reflects. Each material switch runs a fixed series of steps that choose a
 * shader, activate it and hand it the ground, light, material, reflection and texture inputs. Data
 * that the shader takes by address is kept in the renderer's catcher record, so it outlives the
 * switch and is still there at the draw. Switches read the current OpenGL matrices, so the
 * modelview matrix has to be in place before them.
 */
#include "engine/gl/renderer/KivGLShadowCatchers.h"

#include <boost/make_shared.hpp>

#include <GL/glew.h>

#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "base/math/KivPlanes.h"
#include "base/math/KivSSEMatrix.h"
#include "base/source/KivLog.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/KivGLCachedMaterial.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/gl/renderer/KivGLMarvaneMaterialSwitcher.h"
#include "engine/gl/renderer/KivGLPlanarReflectionRenderer.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivIGLRendererEngine.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "engine/rendercore/source/animation/skinning/KivBoneMatricesGPUStream.h"
#include "engine/rendercore/source/camera/KivVisiblePortionOfGroundPlane.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/geometry/TulChunkedDrawing.h"
#include "engine/rendercore/source/geometry/TulGeometryCacher.h"
#include "engine/rendercore/source/geometry/TulVertexBuffer.h"
#include "engine/rendercore/source/renderer/TulSceneRenderer.h"
#include "engine/rendercore/source/renderer/TulTriMeshRenderer.h"
#include "engine/rendercore/source/signatures/KivShaderGenerationSwitches.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLStateSaving.h"
#include "opengl_core/KivTextureUnitManager.h"
#include "scene/source/KivLightingEffects.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivTexturePurpose.h"
#include "state/source/KivCrossSection.h"
#include "state/source/RenderState.h"

namespace {

constexpr const char* kNoGroundMaterial =
    "ERROR: Ground plane exists but no material attached to it?! Badness.\n";
// Transparency of the ground plane while the host shows only some meshes' edges.
constexpr float kEdgeMeshListGroundTransparency = 0.5f;
constexpr float kCatcherShadowCasterValue = 1.0f;
constexpr float kNoReflectionColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// A map counts as present when its path is not empty. The purpose indexes the array unchecked, so
// callers pass a valid slot or test the range first.
bool HasMap(const KivMaterial& material, int purpose) {
    return material.maps[purpose].path[0] != '\0';
}

// Each d is the box's minimum minus its maximum on that axis.
float SceneDiagonal(const KivBoundingBox& box) {
    // The negative differences do no harm because they are squared: a box from (0, 0, 0) to (3, 4,
    // 12) gives -3, -4 and -12, and a diagonal of 13.
    const float dx = box.xMin - box.xMax, dy = box.yMin - box.yMax, dz = box.zMin - box.zMax;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Returns null for a null source and leaves the copy alone; otherwise the result points into the
// caller's copy and holds until that copy is next written. An empty transparency keeps the
// source's own value.
const KivMaterial* CopyWithoutReflection(const KivMaterial* source,
                                         std::optional<float> transparency, KivMaterial& copy) {
    if (source == nullptr) return nullptr;
    // The source may already be the copy, in which case only the fields below change.
    if (source != &copy) copy = *source;
    if (transparency) copy.transparency = *transparency;
    copy.reflectivity = 0.0f;
    // The map goes along with the factor, so that HasMap also reports no reflectivity for the
    // copy.
    copy.maps[KivTexturePurpose::Reflectivity].path[0] = '\0';
    return &copy;
}

// The second side of a cross section casts with the plane flipped; flipped back on every
// way out, and the saved eye-space equation put back.
class SavedClipPlane {
  public:
    // Takes the equation before the caller changes the plane, so this object must be created ahead
    // of any update, zeroing or flip.
    explicit SavedClipPlane(KivClipPlane& plane) : fPlane(plane) {
        fPlane.GetSSEEyeSpaceClipPlaneEquation(fSaved);
    }
    // The flip is undone first and the saved equation is written last, so the saved value is what
    // remains whatever undoing the flip does to the equation. A disabled plane is not written
    // back; the streaming code below changes the plane only while it is enabled.
    ~SavedClipPlane() {
        fFlipped.reset();
        if (fPlane.fEnabled) fPlane.SetSSEEyeSpaceClipPlaneEquation(fSaved);
    }
    SavedClipPlane(const SavedClipPlane&) = delete;
    SavedClipPlane& operator=(const SavedClipPlane&) = delete;

    void Flip() { fFlipped.emplace(fPlane, true); }

  private:
    KivClipPlane& fPlane;
    gml::Vector4f fSaved;
    std::optional<StFlippedClipPlane> fFlipped;
};

}  // namespace

// Looked up by index at each call; the result can be null, and callers test for it.
const KivMaterial* KivGroundPlaneMaterial(const KivGLRenderer& renderer) {
    return renderer.GetMaterial(renderer.GetGroundPlaneMaterialIndex());
}

// Catchers are worth drawing only if they can show something: a reflection or a shadow. A ground
// reflectivity of 0.2 with no shadow lights still draws them; a reflectivity of 0 with a glShadows
// count of 0 skips them. A missing ground material is logged and counts as not reflecting, so
// shadows alone can still keep the catchers.
bool KivNeedToSkipInvisibleShadowCatchers(const KivGLRenderer& renderer) {
    if (!renderer.fIncludeInvisibleCatchers) return true;
    const KivMaterial* ground = KivGroundPlaneMaterial(renderer);
    if (ground == nullptr) writelog(kNoGroundMaterial);
    const bool reflects = ground != nullptr && ground->reflectivity > 0.0f;
    KivLightTally tally;
    if (renderer.fView.fCacher != nullptr && renderer.fView.fCacher->ActiveLightCacher())
        tally = renderer.fView.fCacher->ActiveLightCacher()->GetLightTally();
    return !reflects && tally.glShadows == 0;
}

const KivMaterial* KivGLShadowCatchers::GetGroundPlaneMaterial() const {
    return KivGroundPlaneMaterial(fRenderer);
}

bool KivGLShadowCatchers::NeedToSkipInvisibleShadowCatchers() const {
    return KivNeedToSkipInvisibleShadowCatchers(fRenderer);
}

// Does nothing when the mode leaves catchers out or the stream walk has already drawn them, which
// would otherwise darken the same surfaces twice.
void KivGLShadowCatchers::RenderInvisibleShadowCatchingObjects() {
    if (!fRenderer.fRenderMode.fDrawInvisibleShadowCatchers ||
        fRenderer.fCatchers.fCatchersStreamed)
        return;
    RCONTEXT()->EnableColorWriteMask();
    RCONTEXT()->DisableFaceCull();
    RCONTEXT()->SetTriangleRasterizationToFill();
    // This first switch also serves as a test: if no catcher shader can be bound, the pass ends
    // before any matrix or style is changed.
    if (!SwitchMaterialForShadowCatcher(-1)) return;

    const CScopeGLMatrixSave modelview(kKivModelviewMatrixMode);
    KIV_CHECK_GL();
    // The modelview matrix now holds the camera alone, so each mesh can multiply its own
    // transformation onto it. The scope object above brings the former matrix back.
    if (fRenderer.fView.fCamera) fRenderer.fView.fCamera->SetOpenGLCameraOnlyModelviewMatrix();
    KIV_CHECK_GL();
    {
        // The style is overridden for both draws, yet DrawGroundPlane has to know the pass's real
        // style to leave out the raytrace overlay, so it is read before the override and passed
        // along. DrawGroundPlane may itself change the style to Smooth; the scoped value ends that
        // change too.
        const uint64_t savedStyle = fRenderer.fRenderMode.fStyle;
        const KivScopedValue<uint64_t> depthOnly(fRenderer.fRenderMode.fStyle,
                                                 KivRenderStyle::DepthNoColor);
        DrawInvisibleCatcherMeshes();
        DrawGroundPlane(savedStyle);
    }
    RCONTEXT()->EnableColorWriteMask();
}

void KivGLShadowCatchers::DrawInvisibleCatcherMeshes() {
    if (fRenderer.fView.fCacher == nullptr || fRenderer.fView.fCacher->GeometryCacher() == nullptr)
        return;
    const boost::shared_ptr<TulGeometryCacher>& cacher = fRenderer.fView.fCacher->GeometryCacher();
    const auto switcher = boost::make_shared<KivGLMarvaneMaterialSwitcher>(&fRenderer);
    for (const auto& node : cacher->GetEnumeratedCachedNodeList()) {
        // Nodes hold their mesh weakly. Locking keeps it alive for the whole iteration, and a mesh
        // that is already gone is skipped.
        const KivConstMeshSource mesh = node != nullptr ? node->fMesh.lock() : nullptr;
        if (mesh == nullptr || mesh->mGeometry == nullptr) continue;
        // The ground plane is passed over even if it carries the hidden-catcher bit, because
        // DrawGroundPlane draws it separately.
        if ((mesh->mGeometry->GetNodeVisibilityMask() & TulNodeVisibility::HiddenShadowCatcher) ==
                0 ||
            mesh->mGeometry->IsGroundPlane())
            continue;
        // Saved anew for each mesh, inside the loop; otherwise the second mesh would be placed by
        // the first one's transformation as well as its own.
        const CScopeGLMatrixSave meshMatrix(kKivModelviewMatrixMode);
        if (mesh->mTransformation != nullptr)
            KivMultiplySSEMatrixAsGL(kKivModelviewMatrixMode,
                                     mesh->mTransformation->GetMeshMatrix());
        // Has to follow the matrix multiplication, since the switch passes the current OpenGL
        // matrices to the shader. One mesh whose switch fails is skipped and the others are still
        // drawn.
        const bool ok = SwitchMaterialForShadowCatcher(-1);
        KIV_CHECK_GL();
        if (!ok) continue;
        // Raised only around the draw and lowered at the end of each iteration, so depth-only
        // drawing elsewhere keeps its usual material handling.
        const KivScopedValue<bool> catcherPass(fRenderer.fCatchers.fShadowCatcherPass, true);
        TulTriMeshRenderer renderer(mesh, cacher, switcher);
        renderer.fRenderMode = KivRenderStyle::DepthNoColor;
        renderer.RenderMesh();
    }
}

void KivGLShadowCatchers::DrawGroundPlane(uint64_t savedStyle) {
    if (fRenderer.fView.fCacher == nullptr || fRenderer.fView.fCacher->GeometryCacher() == nullptr)
        return;
    const KivConstMeshSource ground = fRenderer.fView.fCacher->GeometryCacher()->GetGroundPlane();
    if (ground == nullptr || savedStyle == KivRenderStyle::RaytraceOverlay) return;

    const KivMaterial* material = GetGroundPlaneMaterial();
    if (material == nullptr) writelog(kNoGroundMaterial);
    const RenderState* state = fRenderer.fView.fRenderState;
    const KivVisiblePortionOfGroundPlane* visible = nullptr;
    // These are the same conditions under which ChooseCatcherMaterial keeps the ground material's
    // reflection: no multi-pass rendering, no print preview and no edge mesh list. A change to one
    // place needs the same change in the other. A null render state does not prevent reflection.
    const bool reflecting = material != nullptr && !StRenderingMultiPass::RenderingMultiPass() &&
                            (state == nullptr || (state->printPreviewSurfaceDetail == nullptr &&
                                                  state->edgeMeshIDs == nullptr)) &&
                            material->reflectivity > 0.0f;
    if (reflecting) {
        // The mirrored scene needs a shaded style, not the depth-only one set by the caller. It
        // stays Smooth for the ground draw below as well, until the caller's scoped value ends.
        fRenderer.fRenderMode.fStyle = KivRenderStyle::Smooth;
        KivVisiblePortionOfGroundPlane* portion = nullptr;
        // The portion stays null if no reflection was rendered, and the ground is then drawn from
        // its full mesh.
        RenderPlanarReflections(fRenderer.fView.fCamera, &portion);
        visible = portion;
        // Rendering the reflection draws with shaders and textures of its own, so the state is
        // reset and the catcher material bound again. The new switch also picks up the
        // reflection's current textures, sizes and matrix.
        KivActivateDefaultShader();
        gTextureUnitManager.DeactivateAllGLSLTextures();
        if (!SwitchMaterialForShadowCatcher(-1)) return;
        RCONTEXT()->DisableFaceCull();
    }
    {
        // A non-null object makes RenderShadowCatcherMesh emit the visible polygon instead of the
        // mesh. It is borrowed from the reflection renderer and set only for this draw.
        const KivScopedValue<const void*> object(fRenderer.fCatchers.fShadowCatcherObject, visible);
        KIV_CHECK_GL();
        RenderInvisibleShadowCatchingGroundPlane(ground);
    }
    KIV_CHECK_GL();
}

// Leaves the out pointer untouched when it returns early, so the caller must initialize it. The
// portion handed back still belongs to the reflection renderer.
void KivGLShadowCatchers::RenderPlanarReflections(const boost::shared_ptr<TulCamera>& camera,
                                                  KivVisiblePortionOfGroundPlane** out) {
    KivGLPlanarReflectionRenderer* reflection = fRenderer.fReflectionRenderer;
    if (fRenderer.fRenderMode.fScreenOutput || reflection == nullptr) return;
    reflection->SetCamera(camera);
    reflection->DoRender();
    if (out != nullptr) *out = reflection->fVisibleGroundPlane.get();
}

void KivGLShadowCatchers::RenderInvisibleShadowCatchingGroundPlane(const KivConstMeshSource& mesh) {
    if (mesh == nullptr) return;
    KIV_CHECK_GL();
    if (SwitchMaterialForShadowCatcher(-1)) {
        // The catcher is tested against depth but does not write it, so this invisible surface
        // cannot hide what is drawn after it. Depth writes are off only until the end of this
        // block.
        const StDepthWritesOff catching;
        RenderShadowCatcherMesh(mesh);
    }
    KIV_CHECK_GL();
}

void KivGLShadowCatchers::RenderShadowCatcherMesh(const KivConstMeshSource& mesh) {
    KIV_CHECK_GL();
    glDisable(GL_POLYGON_OFFSET_FILL);
    RCONTEXT()->SetTriangleRasterizationToFill();
    RCONTEXT()->EnableDepthTest();
    RCONTEXT()->DisableFaceCull();
    const KivRenderMode& mode = fRenderer.fRenderMode;
    fRenderer.SetDefaultBlendModeForMarvaneDocumentRendering();
    // Only the lowest bit counts: flags of 3 take this branch, flags of 2 do not. It comes after
    // the default blend mode, which would otherwise replace it.
    if ((mode.fStylizedPassFlags & 1u) != 0) RCONTEXT()->AlphaBlendStoreTransparency();
    RCONTEXT()->EnableColorWriteMask();

    if (fRenderer.fCatchers.fShadowCatcherObject != nullptr) {
        // The visible polygon stands in for the ground-plane mesh.
        static_cast<const KivVisiblePortionOfGroundPlane*>(fRenderer.fCatchers.fShadowCatcherObject)
            ->EmitGLTriangles();
        return;
    }
    if (mesh == nullptr || fRenderer.fView.fCacher == nullptr ||
        fRenderer.fView.fCacher->GeometryCacher() == nullptr)
        return;
    const boost::shared_ptr<TulGeometryCacher>& cacher = fRenderer.fView.fCacher->GeometryCacher();
    // A mesh without a cached vertex buffer is drawn from a temporary one, using the material that
    // the caller has already bound.
    if (cacher->GetCachedVertexBuffer(mesh->mGeometry) == nullptr) {
        RenderUncachedMeshVertexBufferNoMaterialSwitch(mesh);
        return;
    }
    const auto switcher = boost::make_shared<KivGLMarvaneMaterialSwitcher>(&fRenderer);
    TulTriMeshRenderer renderer(mesh, cacher, switcher);
    renderer.fRenderMode = mode.fStyle;
    // The two depth-only styles keep the layout in every case; other styles, such as the Smooth
    // set for a reflecting ground, follow fScreenOutput.
    renderer.fKeepLayout =
        mode.fStyle == KivRenderStyle::ShadowBuffer || mode.fStyle == KivRenderStyle::DepthNoColor
            ? true
            : mode.fScreenOutput;
    // The color scheme is set up before its table is handed to the mesh renderer on the next line.
    fRenderer.InitializeMeshRepairColorScheme();
    renderer.fRepairColorTable = fRenderer.MeshRepairColors();
    const RenderState* state = fRenderer.fView.fRenderState;
    renderer.fShowRepairColors = state != nullptr && state->meshRepairDisplay != 0;
    renderer.fFaceIDsAsBoxes = state != nullptr && state->faceIDsByBoundingBox != 0;
    renderer.RenderMesh();
}

// Builds, draws and releases a buffer within one call, so nothing remains cached and the cost
// returns with every draw of such a mesh.
void KivGLShadowCatchers::RenderUncachedMeshVertexBufferNoMaterialSwitch(
    const KivConstMeshSource& mesh) {
    if (mesh == nullptr || mesh->mGeometry == nullptr) return;
    TulVertexBuffer buffer;
    buffer.AssignDataSource(mesh->mGeometry);
    buffer.CacheVertexBuffers(false);
    buffer.RenderCachedMesh();
    buffer.ReleaseGPUResources();
}

// A negative index means the ground plane. The result is either the scene's own ground material or
// the copy in the catcher record, which the next call may overwrite. Multi-pass and print preview
// are tested first, so the edge mesh list changes transparency only outside them: a ground with
// reflectivity 0.3 and transparency 0 then becomes a copy with 0 and 0.5, and the original stays
// as it was.
const KivMaterial* KivGLShadowCatchers::ChooseCatcherMaterial(int materialIndex) const {
    KivMaterial& copy = fRenderer.fCatchers.fShadowCatcherInputs.material;
    if (materialIndex >= 0)
        return CopyWithoutReflection(fRenderer.GetMaterial(materialIndex), {}, copy);
    const KivMaterial* ground = GetGroundPlaneMaterial();
    const RenderState* state = fRenderer.fView.fRenderState;
    const bool printPreview = state != nullptr && state->printPreviewSurfaceDetail != nullptr;
    if (StRenderingMultiPass::RenderingMultiPass() || printPreview)
        return CopyWithoutReflection(ground, {}, copy);
    if (state != nullptr && state->edgeMeshIDs != nullptr)
        return CopyWithoutReflection(ground, kEdgeMeshListGroundTransparency, copy);
    return ground;
}

// Apart from running out of memory, every exception becomes a false result, and callers then skip
// the draw. State set by the steps before the failure is not rolled back here.
bool KivGLShadowCatchers::SwitchMaterialForShadowCatcher(int materialIndex) {
    try {
        return SwitchMaterialSteps(materialIndex);
    } catch (const std::bad_alloc&) {
        // The catcher's shader is built on its first use, mid-frame: a frame without its
        // catchers is no success.
        throw;
    } catch (...) {
        writelog(
            "!!!ERROR while switching material - statements above should contain more "
            "information.\n");
        writelog("!!!Setting default material (RED COLOR) and shutting down Cg\n");
        return false;
    }
}

// Returns false without a cacher, a valid shader or a cached material. The order matters: the
// shader is active before inputs are passed, and the ground inputs yield the plane that the
// reflection step needs.
bool KivGLShadowCatchers::SwitchMaterialSteps(int materialIndex) {
    gTextureUnitManager.DeactivateAllGLSLTextures();
    KivActivateDefaultShader();
    KIV_CHECK_GL();
    KivGLCacher* cacher = fRenderer.fView.fCacher;
    if (cacher == nullptr || cacher->ShaderCacher() == nullptr) return false;

    const KivMaterial* ground = GetGroundPlaneMaterial();
    const KivMaterial* material = ChooseCatcherMaterial(materialIndex);
    // Only an explicit index must have a material. A ground plane without one goes on, gets its
    // lighting, and BindCatcherMaps accepts it without maps.
    if (materialIndex >= 0 && material == nullptr) return false;

    KivGLLightCacher* lights = cacher->ActiveLightCacher().get();
    const boost::shared_ptr<KivCgSurfaceShader> shader = ChooseCatcherShader(*cacher, lights);
    if (!shader || !shader->IsValid()) return false;
    ActivateCatcherShader(*shader);
    const gml::Vector4f groundPlane = PassCatcherGroundInputs(*shader, lights);
    const boost::shared_ptr<KivGLCachedImageBasedLight> imageBased =
        PassCatcherLighting(*shader, lights, material);
    if (material != nullptr) PassCatcherMaterial(*shader, *material);
    PassCatcherReflection(*shader, groundPlane);
    // An image-based light can only have come from the light cacher, so lights is not null here.
    if (imageBased) PassCatcherEnvironment(*shader, *imageBased, *lights);
    return BindCatcherMaps(*shader, materialIndex, ground, material);
}

// Asks for the variant with soft shadows first and falls back to the hard-shadow one if the first
// is gone or no light casts soft shadows. The shared pointer keeps the shader alive through the
// switch; it is null if the fallback is gone too.
boost::shared_ptr<KivCgSurfaceShader> KivGLShadowCatchers::ChooseCatcherShader(
    KivGLCacher& cacher, const KivGLLightCacher* lights) const {
    KivLightTally tally;
    if (lights != nullptr) tally = lights->GetLightTally();
    boost::shared_ptr<KivCgSurfaceShader> shader =
        cacher.ShaderCacher()->GetShadowCatcherShader(false).lock();
    if (!shader || tally.softShadows == 0) {
        writelog("Getting shadow catcher default (HARD SHADOWS ONLY) high-quality shader!...\n");
        shader = cacher.ShaderCacher()->GetShadowCatcherShader(true).lock();
    }
    return shader;
}

void KivGLShadowCatchers::ActivateCatcherShader(KivCgSurfaceShader& shader) {
    KivActivateDefaultShader();
    writelog("Activating Shader!");
    shader.Activate();
    // Parameter handles are fetched once the shader is active and before the later steps pass
    // values through them.
    shader.CacheCgParameterHandlers();
    KIV_CHECK_GL();
}

gml::Vector4f KivGLShadowCatchers::PassCatcherGroundInputs(KivCgSurfaceShader& shader,
                                                           const KivGLLightCacher* lights) {
    KivCgSurfaceShaderInputs& in = shader.Inputs();
    if (lights != nullptr) in.lightList = lights->CachedLightListPtr();
    const RenderState* state = fRenderer.fView.fRenderState;
    if (state != nullptr) in.sceneDiagonal = SceneDiagonal(state->groundPlaneBox);
    KIV_CHECK_GL();

    const KivRenderMode& mode = fRenderer.fRenderMode;
    // The shader input below stores this matrix's address, so it lives in the catcher record; a
    // local would be gone by the time of the draw.
    gml::Matrix4f& groundMatrix = fRenderer.fCatchers.fShadowCatcherInputs.groundMatrix;
    groundMatrix = gml::Matrix4f::Identity();
    KivConvertLegacyKivMatrixToSSEMatrix(groundMatrix, mode.fGroundMatrix);
    gml::Vector4f groundPlane;
    KivPlanePointAndNormalToABCD(
        groundPlane, gml::Point(mode.fGroundPoint[0], mode.fGroundPoint[1], mode.fGroundPoint[2]),
        gml::Direction(mode.fGroundNormal[0], mode.fGroundNormal[1], mode.fGroundNormal[2]));

    in.flipNormals = fRenderer.fMesh.fMeshMirrored;
    in.worldToUV = &groundMatrix;
    // Takes whatever matrices OpenGL holds now, which is why callers position the mesh before they
    // switch the material.
    shader.PassCurrentOpenGLMatrices();
    KIV_CHECK_GL();
    shader.PassCameraSpecificMatrices(fRenderer.fView.fCamera, nullptr, nullptr, nullptr);
    KIV_CHECK_GL();
    shader.PassBoneMatricesForAnimatedModels(gCurrentGPUMatrixBoneStream);
    KIV_CHECK_GL();
    return groundPlane;
}

// Returns the image-based light as a shared pointer, so it stays alive until the environment step
// has used it; null if there is none. With a null material the ambient factor keeps its earlier
// value.
boost::shared_ptr<KivGLCachedImageBasedLight> KivGLShadowCatchers::PassCatcherLighting(
    KivCgSurfaceShader& shader, const KivGLLightCacher* lights, const KivMaterial* material) {
    KivCgSurfaceShaderInputs& in = shader.Inputs();
    if (material != nullptr) {
        in.ambientFactor[0] = material->ambient.red;
        in.ambientFactor[1] = material->ambient.green;
        in.ambientFactor[2] = material->ambient.blue;
    }
    in.lightTransform = fRenderer.fReflection.fReflectionMatrix;
    boost::shared_ptr<KivGLCachedImageBasedLight> imageBased;
    if (lights != nullptr) imageBased = lights->GetCachedIBL().lock();
    // Light list, transform and image-based light are all filled in before SetCgLightingDL, which
    // passes the lighting on.
    in.imageBasedLight = imageBased;
    shader.SetCgLightingDL();
    KIV_CHECK_GL();
    shader.SetShaderBumpNormalPreview(nullptr);
    shader.PassClippingPlane(fRenderer.fCrossSectionInputs.fClipPlane.fEyeSpaceEquation, nullptr);
    shader.PassShadowCasterMeshParameters(kCatcherShadowCasterValue);
    return imageBased;
}

void KivGLShadowCatchers::PassCatcherMaterial(KivCgSurfaceShader& shader,
                                              const KivMaterial& material) {
    const RenderState* state = fRenderer.fView.fRenderState;
    KivSetLightingEffectsToolRunning(state != nullptr && state->lightingEffectsToolActive != 0);
    KivCgSurfaceShaderInputs& in = shader.Inputs();
    in.sceneBoundingBox = fRenderer.fCrossSectionInputs.fSceneBoundingBox;
    // Stores an address, so the material must last until the draw. It is either the scene's own
    // material or the copy in the catcher record, never a local.
    in.material = &material;
    in.ambientLightColor = fRenderer.fRenderMode.fAmbientColor;
    in.monochrome = false;
    in.geometryPreview = false;
    in.selfIlluminationMode = false;
    shader.SetCgMaterial();
}

void KivGLShadowCatchers::PassCatcherReflection(KivCgSurfaceShader& shader,
                                                const gml::Vector4f& groundPlane) {
    KivGLPlanarReflectionRenderer* reflection = fRenderer.fReflectionRenderer;
    if (reflection == nullptr) return;
    // Like the ground matrix, this is a copy in the catcher record, not a local variable. Without
    // a reflection renderer the shader's reflection parameters are left as they are.
    gml::Matrix4f& reflectionMatrix = fRenderer.fCatchers.fShadowCatcherInputs.reflectionMatrix;
    reflectionMatrix = reflection->fViewProjection;
    shader.PassReflectionParameters(
        kNoReflectionColor, reflectionMatrix, reflection->GetReflectionTextureID(),
        reflection->GetReflectionDepthTextureID(), groundPlane.data(),
        static_cast<unsigned>(reflection->GetReflectionTextureWidth()),
        static_cast<unsigned>(reflection->GetReflectionTextureHeight()));
}

void KivGLShadowCatchers::PassCatcherEnvironment(KivCgSurfaceShader& shader,
                                                 const KivGLCachedImageBasedLight& imageBased,
                                                 const KivGLLightCacher& lights) {
    shader.PassSphericalHarmonicsParameters(imageBased.GetCachedIBLTexture());
    const RenderState* state = fRenderer.fView.fRenderState;
    KivEnvironmentMappingInputs env;
    env.camera = fRenderer.fView.fCamera;
    env.imageBasedLight = imageBased.GetImageBasedLight();
    env.imageBasedLightTexture = imageBased.GetCachedIBLTexture();
    env.backgroundImageType = state != nullptr ? state->backgroundImageType : 0;
    env.imageBasedLightOff = lights.ImageBasedLightOff();
    env.keepReflectivity = true;
    env.lightingEffectsMode = false;
    shader.PassEnvironmentMappingParameters(env);
}

bool KivGLShadowCatchers::BindCatcherMaps(KivCgSurfaceShader& shader, int materialIndex,
                                          const KivMaterial* ground, const KivMaterial* material) {
    // The maps of the ground material decide for the ground plane, also through its copy.
    const KivMaterial* maps = materialIndex < 0 ? ground : material;
    const int cachedIndex =
        materialIndex < 0 ? fRenderer.GetGroundPlaneMaterialIndex() : materialIndex;
    // No ground material is not a failure: the catcher is drawn with its lighting inputs and no
    // textures.
    if (materialIndex < 0 && ground == nullptr) {
        shader.Activate();
        KIV_CHECK_GL();
        return true;
    }
    const boost::shared_ptr<const KivGLCachedMaterial> cached =
        fRenderer.GetCachedMaterial(cachedIndex);
    // A material that is not in the cache makes the whole switch fail, and the caller then draws
    // nothing for it.
    if (!cached) return false;
    shader.PassTextureTransformationMatrices(*maps, *cached, {});
    // A cached texture is bound only if it is still alive and the material still names a map for
    // that purpose. The range test comes before HasMap, which would otherwise index outside the
    // array.
    for (const auto& [purpose, weak] : cached->fTexturesByPurpose.Map()) {
        const auto texture = weak.lock();
        if (texture && purpose >= 0 && purpose < KivTexturePurpose::SlotCount &&
            HasMap(*maps, purpose))
            shader.ActivateMaterialTexture(texture->GetGLID(), purpose);
    }
    // A live 512 by 256 bump texture of strength 0.8 passes exactly those values. If the texture
    // is gone, a size of 1 by 1 with strength 0 turns the bump off without handing the shader a
    // zero size.
    if (HasMap(*maps, KivTexturePurpose::Bump)) {
        KIV_CHECK_GL();
        const auto bump = cached->LiveTexture(KivTexturePurpose::Bump);
        if (bump)
            shader.PassExtraBumpParameters(bump->CachedWidth(), bump->CachedHeight(),
                                           maps->maps[KivTexturePurpose::Bump].strength);
        else
            shader.PassExtraBumpParameters(1, 1, 0.0f);
        KIV_CHECK_GL();
    }
    shader.Activate();
    KIV_CHECK_GL();
    return true;
}

// Style and lighting are overridden only for this call. The clip plane is adjusted so that exactly
// the sides of the cross section that show faces cast shadows, and every return restores it.
void KivGLShadowCatchers::StreamTrianglesForShadowBufferRendering(const gml::Matrix4f* lightView) {
    const StSplitAndFlushWhileForced split;
    KivRenderMode& mode = fRenderer.fRenderMode;
    const KivScopedValue<uint64_t> style(mode.fStyle, KivRenderStyle::ShadowBuffer);
    const KivScopedValue<bool> lit(mode.fLit, true);

    const RenderState* state = fRenderer.fView.fRenderState;
    const bool firstFaces = state != nullptr && state->settings.facesOn != 0;
    const KivCrossSection* section = fRenderer.fCrossSectionInputs.fCrossSection;
    const bool secondFaces =
        section != nullptr && section->on != 0 && section->secondSide.facesOn != 0;

    KivClipPlane& plane = fRenderer.fCrossSectionInputs.fClipPlane;
    SavedClipPlane saved(plane);
    if (plane.fEnabled) {
        // The eye-space equation depends on the view, and here the view is the light's. With a
        // null light view the current equation is kept.
        if (lightView != nullptr) {
            float legacy[4][4];
            KivConvertSSEMatrixToLegacyKivMatrix(legacy, *lightView);
            plane.glUpdateEyeSpaceEquation(&legacy);
        }
        // With an equation of all zeros, every point has a clip distance of 0, so nothing is cut
        // and both sides cast. Second side alone uses the flipped plane; first side alone keeps it
        // as it is. This has to follow the light-view update, which would overwrite the zeros.
        if (firstFaces && secondFaces)
            plane.SetSSEEyeSpaceClipPlaneEquation(gml::Vector4f(0, 0, 0, 0));
        else if (secondFaces)
            saved.Flip();
    }

    if (fRenderer.fView.fCacher == nullptr || fRenderer.fView.fCacher->GeometryCacher() == nullptr)
        return;
    const auto switcher = boost::make_shared<KivGLMarvaneMaterialSwitcher>(&fRenderer);
    TulSceneRenderer scene(fRenderer.fView.fCacher->GeometryCacher(), switcher);
    scene.StreamTrianglesForShadowBufferRendering();
}

const RenderState* KivGLShadowCatchers::ShadowPassRenderState() const {
    return fRenderer.fView.fRenderState;
}

// Passed on to the engine; without an engine it does nothing.
void KivGLShadowCatchers::ZeroGLState() {
    if (fRenderer.fEngine != nullptr) fRenderer.fEngine->ZeroGLState();
}
