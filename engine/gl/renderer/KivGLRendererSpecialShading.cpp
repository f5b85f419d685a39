// The fixed shaders of the scene renderer: constant colour, face IDs, 3D-scan vertex
// colours, normals and the geometry preview's surface shader; the material-overlay colours
// of material previews, the mesh-repair colour table and the ground-plane material.

#include <GL/glew.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>
#include <exception>

#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/gl/cache/KivGLCachedMaterial.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/gl/cache/surfaceshader/KivCgSurfaceShader.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivMaterialOverlayColors.h"
#include "engine/rendercore/source/animation/skinning/KivBoneMatricesGPUStream.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/geometry/TulColorLookupTable.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivTextureUnitManager.h"
#include "scene/source/KivMaterial.h"
#include "state/source/RenderState.h"
#include "ui/source/widgets/KivXMLDocProvider.h"
#include "ui/source/widgets/MeshRepairTypeColorScheme.h"

namespace {

// Index of the bump slot in a material's maps, also used as the purpose given to LiveTexture and
// ActivateMaterialTexture, so the three uses must change together.
constexpr int kPurposeBump = 2;
constexpr float kPreviewAmbient[3] = {0.2f, 0.2f, 0.2f};
constexpr float kNoPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Folds a missing cacher and a cacher without a shader cacher into one null, so callers need a
// single test before they ask for a shader.
KivGLShaderCacher* ShaderCacherOf(const KivGLCacher* cacher) {
    return cacher != nullptr ? cacher->ShaderCacher() : nullptr;
}

// Length of the box's space diagonal: extents of 3, 4 and 12 give sqrt(9 + 16 + 144) = 13.
float BoxDiagonal(const KivBoundingBox& box) {
    const float dx = box.xMax - box.xMin, dy = box.yMax - box.yMin, dz = box.zMax - box.zMin;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Both branches pass a plane. The shader object comes from the shared cacher, so with the section
// off, or when drawing in texture space, the zero plane has to replace whatever an earlier draw
// passed. The reflection plane is optional and goes along only with an enabled section plane.
void KivGLRenderer::PassSpecialShaderClipPlane(KivCgSurfaceShader& shader) {
    if (fCrossSectionInputs.fClipPlane.fEnabled && !InTextureSpace())
        shader.PassClippingPlane(fCrossSectionInputs.fClipPlane.fEyeSpaceEquation,
                                 fReflection.fReflectionClipPlane != nullptr
                                     ? fReflection.fReflectionClipPlane->data()
                                     : nullptr);
    else
        shader.PassClippingPlane(kNoPlane, nullptr);
}

// Reads the matrices from the current OpenGL state, so the caller must have loaded projection and
// model-view beforehand. With clipPlane false the clipping plane is not passed at all, which
// differs from passing the zero plane.
void KivGLRenderer::PassSpecialShaderMatrices(KivCgSurfaceShader& shader, bool clipPlane) {
    shader.PassCurrentOpenGLMatrices();
    shader.PassCameraSpecificMatrices(fView.fCamera, fReflection.fExtraCameraMatrix, nullptr,
                                      nullptr);
    shader.PassBoneMatricesForAnimatedModels(gCurrentGPUMatrixBoneStream);
    if (clipPlane) PassSpecialShaderClipPlane(shader);
}

// Without a shader cacher, or when the weak pointer has expired, this returns silently and
// whichever shader was active stays active. The locked pointer keeps the shader alive until the
// call ends. The array reference makes the compiler reject a colour that does not have exactly
// four floats.
void KivGLRenderer::ActivateConstantColorShader(const float (&rgba)[4]) {
    KivGLShaderCacher* shaders = ShaderCacherOf(fView.fCacher);
    if (shaders == nullptr) return;
    const auto shader = shaders->GetConstantColorShader().lock();
    if (!shader) return;
    shader->Activate();
    PassSpecialShaderMatrices(*shader, true);
    shader->PassParameter4fv(shader->GetParameter("constantColor"), rgba);
    KIV_CHECK_GL();
}

// Passes new matrices to the shader set up by ActivateConstantColorShader; the colour and the
// clipping plane are not passed again, so that method must have run first for the current draw.
void KivGLRenderer::UpdateConstantColorShaderMatricesIfNeeded() {
    KivGLShaderCacher* shaders = ShaderCacherOf(fView.fCacher);
    if (shaders == nullptr) return;
    const uint64_t style = fRenderMode.fStyle;
    // Any other style returns before Activate, since activating this shader would replace the one
    // that style is drawing with.
    if (style != KivRenderStyle::ConstantColor && style != KivRenderStyle::BoundingBox &&
        style != KivRenderStyle::Wireframe && style != KivRenderStyle::RaytraceOverlay)
        return;
    const auto shader = shaders->GetConstantColorShader().lock();
    if (!shader) return;
    shader->Activate();
    PassSpecialShaderMatrices(*shader, false);
}

void KivGLRenderer::ActivateMainFaceIDShader() {
    KivGLShaderCacher* shaders = ShaderCacherOf(fView.fCacher);
    if (shaders == nullptr) return;
    const auto shader = shaders->GetMainFaceIDShader().lock();
    if (!shader) return;
    shader->Activate();
    PassSpecialShaderMatrices(*shader, true);
    KIV_CHECK_GL();
}

void KivGLRenderer::UpdateMainFaceIDShaderMatricesIfNeeded() {
    KivGLShaderCacher* shaders = ShaderCacherOf(fView.fCacher);
    // The style test comes before the lookup and Activate, so a matrix change during another style
    // leaves that style's shader in place.
    if (shaders == nullptr || fRenderMode.fStyle != KivRenderStyle::FaceIDs) return;
    const auto shader = shaders->GetMainFaceIDShader().lock();
    if (!shader) return;
    shader->Activate();
    PassSpecialShaderMatrices(*shader, false);
}

void KivGLRenderer::Activate3DScanPreviewShader() {
    KivGLShaderCacher* shaders = ShaderCacherOf(fView.fCacher);
    if (shaders == nullptr) return;
    const auto shader = shaders->GetAndActivate3DScanPreviewShader().lock();
    if (!shader) return;
    shader->Activate();
    PassSpecialShaderMatrices(*shader, true);
    KIV_CHECK_GL();
}

// Face culling is turned off and the texture units are cleared before the shader lookup, so both
// changes remain even when no shader is found and the method returns early. No clipping plane is
// passed here.
void KivGLRenderer::SwitchMaterialForRenderNormals(int materialIndex) {
    RCONTEXT()->DisableFaceCull();
    gTextureUnitManager.DeactivateAllGLSLTextures();
    const KivMaterial* material = GetMaterial(materialIndex);
    const KivGLCachedMaterial* cached = CachedMaterialRecord(materialIndex);
    KivGLShaderCacher* shaders = ShaderCacherOf(fView.fCacher);
    if (shaders == nullptr) return;
    const auto shader = shaders->GetRenderNormalsShader().lock();
    if (!shader) return;
    shader->ResetInput();
    shader->Activate();
    shader->CacheCgParameterHandlers();
    PassSpecialShaderMatrices(*shader, false);
    // A missing material or cached material shades with a flat bump, as a material
    // without a bump map does.
    const auto bump = cached != nullptr ? cached->LiveTexture(kPurposeBump) : nullptr;
    // The cached texture alone is not enough: the material must exist, its bump path must be
    // non-empty and the texture must be enabled. If one of these fails, the flat branch runs.
    const bool hasBump = material != nullptr && bump &&
                         material->maps[kPurposeBump].path[0] != '\0' && bump->IsEnabled();
    if (hasBump) {
        shader->PassExtraBumpParameters(bump->CachedWidth(), bump->CachedHeight(),
                                        material->maps[kPurposeBump].strength);
        shader->ActivateMaterialTexture(bump->GetGLID(), kPurposeBump);
        shader->PassTextureTransformationMatrices(*material, *cached, {});
    } else {
        // The flat case still sets every bump input the shader was given by an earlier material: a
        // dummy texture replaces the old one, and strength 0 with a 1 by 1 size replaces the old
        // parameters.
        shader->ActivateMaterialTexture(DummyGLTextureID(), kPurposeBump);
        shader->PassExtraBumpParameters(1, 1, 0.0f);
    }
    shader->Activate();
    KIV_CHECK_GL();
}

// Picks one colour per material, with selection ranking above hovering. With materials 3 and 5
// selected and 3 hovered, 3 gets the selected colour and 7 the unselected one. With nothing
// selected and 7 hovered, 7 gets the hovered colour and 3 keeps the initial zeros, that is, black
// with alpha 0.
void KivGLRenderer::SwitchMaterialForMaterialPreviewOverlay(int materialIndex) {
    const KivMaterialOverlayColors* scheme = KivMaterialOverlayColorScheme();
    if (scheme == nullptr) return;
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const auto use = [&colour](const float(&from)[4]) { std::copy_n(from, 4, colour); };
    const int32_t* ids = KivSelectedMaterialIDs();
    const int32_t count = KivSelectedMaterialIDCount();
    bool selected = false;
    if (count > 0) {
        // A positive count without a list cannot be searched, so the method leaves the active
        // shader as it is.
        if (ids == nullptr) return;
        selected = std::find(ids, ids + count, materialIndex) != ids + count;
    }
    if (selected)
        use(scheme->selected);
    else if (materialIndex == KivHoveredMaterialID())
        use(scheme->hovered);
    else if (count != 0)
        use(scheme->unselected);
    ActivateConstantColorShader(colour);
}

// Fills the shader's input record first, then makes the calls that set lighting, bump preview and
// material, and activates the shader last. A new input belongs before SetCgLightingDL, so that it
// is in place for those calls.
void KivGLRenderer::PassGeometryPreviewMaterialParameters(
    const boost::shared_ptr<KivCgSurfaceShader>& shader, const KivMaterial* material,
    bool monochrome, bool geometryPreview) {
    if (!shader || fView.fCacher == nullptr) return;
    KivCgSurfaceShaderInputs& in = shader->Inputs();
    const auto& lights = fView.fCacher->ActiveLightCacher();
    // Without a light cacher the light list and image-based light keep the values already in the
    // input record; the scene diagonal below does the same when there is no render state.
    if (lights) {
        in.lightList = lights->CachedLightListPtr();
        in.imageBasedLight = lights->GetCachedIBL();
    }
    if (fView.fRenderState != nullptr)
        in.sceneDiagonal = BoxDiagonal(fView.fRenderState->groundPlaneBox);
    in.flipNormals = fMesh.fMeshMirrored;
    in.worldToUV = nullptr;
    in.shadowInput = fMesh.fMeshMaskWeight;
    in.monochrome = monochrome;
    in.geometryPreview = geometryPreview;
    in.selfIlluminationMode = false;
    in.lightTransform = fReflection.fReflectionMatrix;
    // A missing camera counts as a perspective one.
    in.orthographicCamera = fView.fCamera && fView.fCamera->IsOrtho();
    in.sceneBoundingBox = fCrossSectionInputs.fSceneBoundingBox;
    in.material = material;
    in.ambientLightColor = kPreviewAmbient;
    shader->SetCgLightingDL();
    shader->SetShaderBumpNormalPreview(
        fView.fRenderState != nullptr ? fView.fRenderState->printPreviewSurfaceDetail : nullptr);
    shader->SetCgMaterial();
    shader->PassCurrentOpenGLMatrices();
    // Unlike PassSpecialShaderMatrices, this passes null for the reflection's extra camera matrix.
    shader->PassCameraSpecificMatrices(fView.fCamera, nullptr, nullptr, nullptr);
    shader->PassBoneMatricesForAnimatedModels(gCurrentGPUMatrixBoneStream);
    shader->PassSphericalHarmonicsParameters({});
    shader->Activate();
}

void KivGLRenderer::InitializeMeshRepairColorScheme() {
    fMeshRepair.Load(fView.fRenderState);
}

// Returns -1 when the cacher, its active light cacher, its shader cacher or the material list is
// missing, so callers must test the result before using it as an index. The light cacher is
// required although the index itself is read from the shader cacher's list.
int KivGLRenderer::GetGroundPlaneMaterialIndex() const {
    if (fView.fCacher == nullptr || !fView.fCacher->ActiveLightCacher()) return -1;
    KivGLShaderCacher* shaders = fView.fCacher->ShaderCacher();
    if (shaders == nullptr) return -1;
    const auto list = shaders->GetMaterialList().lock();
    return list ? list->GetGroundPlaneMaterialIndex() : -1;
}
