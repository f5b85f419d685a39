// The first pass of a render: the views of the render, the (re)loading of the translated
// scene (whole, geometry only, or nothing), the per-render shader state and the lights.
// Later passes of the same render reuse all of it.
//
// Matrices here are legacy float[4][4] arrays (row vectors, translation in row 3),
// converted to gml matrices where the maths functions need them; both hold the same
// sixteen floats.

#include "engine/shared/KivRayTracer.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>
#include <memory>

#include "base/math/KivCameraOrbit.h"
#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivPlanes.h"
#include "base/math/KivSSEMatrix.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/quor/src/lights/QuorIMeshLight.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/primitive/QuorIPrimitiveCollection.h"
#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/quor/src/shaders/QuorIBackgroundShader.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightPlacement.h"
#include "scene/source/KivScene.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/KivStereoType.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"

namespace {

// Walk masks of the display-list walk.
constexpr int kWalkMeshSurfaces = 1;
constexpr int kWalkLights = 2;
// Used while faces are off, so that meshes can still be loaded to hide the edges or vertices
// behind them.
constexpr int kWalkHiddenLineMeshes = 16;

// Passed in place of the display list's materials when there is no display list, so the material
// calls receive an empty vector and need no null case.
const std::vector<KivMaterial*> kNoMaterials;

// The style document whose "mesh_repair" element holds the repair colours.

bool IsSideBySide(KivStereoType type) {
    return type == KivStereoType::SideBySideParallel ||
           type == KivStereoType::SideBySideCrossEyed ||
           type == KivStereoType::SideBySideMirrorSplit;
}

// Length of the box's space diagonal: a box of 3 by 4 by 12 gives sqrt(9 + 16 + 144) = 13. The
// differences are squared, so a box with swapped minimum and maximum still yields a positive
// length.
float BoxDiagonal(const KivBoundingBox& box) {
    const float dx = box.xMax - box.xMin;
    const float dy = box.yMax - box.yMin;
    const float dz = box.zMax - box.zMin;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Placeholder background colours of a freshly loaded scene (red, green, blue, alpha).
constexpr float kEyeBackgroundColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr float kGlobalEnvironmentColour[4] = {0.5f, 0.5f, 0.5f, 0.0f};
constexpr float kIBLBackgroundColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Does nothing for a null shader or for one without an "EnvironmentTransform" parameter, so
// callers can pass whatever background shader the scene currently holds.
void SetEnvironmentTransform(const Quor::Ref<Quor::IBackgroundShader>& shader,
                             const float (&environment)[4][4]) {
    if (!shader) return;
    const int index = shader->getParamIndex("EnvironmentTransform");
    if (index < 0) return;
    float gl[16];
    MatrixToGL(environment, gl);
    shader->setParam(index, gl, 16);
}

}  // namespace

// Fixes the view layout first, then the two environment matrices, then the rebuild flags, and only
// then touches the scene. It reads fLastRenderSettings without filling it, so those settings must
// be current before the call. Scene, display list and render state may each be null here; failed
// allocations in the loading steps are thrown as kKivErrOutOfMemory.
void KivRayTracer::SetupFirstRenderPass(
    const RenderDrawBuffer& drawBuffer, const KivBoundingBox& sceneBox,
    const KivClipPlane& clipPlane, bool cameraStereo, float eyeOffset, float focalDistance,
    bool anaglyph, const KivLenticularSettings* lenticular, KivLight* previewLights,
    const boost::weak_ptr<const TulGLCachedTexture>& iblTexture, bool groundMeshChanged,
    bool forceInterreflection, const KivColor& ambientColour) {
    RefreshWorldToUnitBox();

    // Side-by-side state.
    fViewLayout.fLenticularSettings = KivLenticularSettings{};
    // Reset on each setup, so a render without lenticular settings does not inherit the layout of
    // the one before: it gets one side-by-side view and the mode off.
    fViewLayout.fSideBySideActive = false;
    fViewLayout.fSideBySideViews = 1;
    const KivStereoType stereoType =
        fRenderStatePtr != nullptr ? fRenderStatePtr->settings.stereoType : KivStereoType::None;
    if (lenticular != nullptr) {
        fViewLayout.fLenticularSettings = *lenticular;
        // Given lenticular settings, the count stays 0 unless multi-view is on and the stereo type
        // is one of the side-by-side kinds.
        fViewLayout.fSideBySideViews = 0;
        if (lenticular->fMultiViewOn && IsSideBySide(stereoType)) {
            fViewLayout.fSideBySideActive = true;
            fViewLayout.fSideBySideViews = lenticular->fViewCount;
            // The sign of the eye offset is dropped for side-by-side output, while the lenticular
            // test further down needs a positive offset.
            fViewLayout.fSideBySideEyeOffset = std::fabs(eyeOffset);
            fViewLayout.fSideBySideFocalDistance = focalDistance;
            fViewLayout.fLenticularSettings.fSideBySide = true;
        } else {
            fViewLayout.fSideBySideActive = false;
            fViewLayout.fLenticularSettings.fSideBySide = false;
        }
    }

    // Horizontal views.
    writelog("\tQUOR: Calculating number of horizontal views...\n");
    fViewLayout.fHorizontalViews = 1;
    // Lenticular output wins over anaglyph when both apply. With an offset of 0 or less, or with
    // multi-view off, a stereo camera falls through to the anaglyph test and gets two views or
    // one.
    if (lenticular != nullptr && eyeOffset > 0.0f && lenticular->fMultiViewOn && cameraStereo) {
        fViewLayout.fHorizontalViews = lenticular->fViewCount;
        writelog("\tQUOR: Lenticular rendering - %d views.\n", fViewLayout.fHorizontalViews);
    } else if (cameraStereo && anaglyph) {
        fViewLayout.fHorizontalViews = 2;
    }
    // Overrides whatever was chosen above. With multi-view on, a view count of 8, a side-by-side
    // type and an offset of -3, the lenticular branch is skipped, yet the result is 8 views with a
    // stored offset of 3.
    if (fViewLayout.fSideBySideActive) fViewLayout.fHorizontalViews = fViewLayout.fSideBySideViews;

    // Environment matrices.
    float environment[4][4];
    {
        // Turns the scene's up axis into the environment transform; without a scene, Y is taken as
        // up.
        gml::Matrix4f fromZUp;
        KivMakeSSEMatrixTransformationFromZUp(fromZUp,
                                              fScenePtr != nullptr ? fScenePtr->up : kKivYUp);
        float upright[4][4];
        KivConvertSSEMatrixToLegacyKivMatrix(upright, fromZUp);
        ComputeReflectionMatrix(upright, environment);
    }
    float iblRotation[4][4];
    // The identity stays in force when there is no image-based light.
    KivIdentityMatrix(iblRotation);
    if (fEnvironment.fIBLLight != nullptr)
        ComputeReflectionMatrix(fEnvironment.fIBLLight->orientation, iblRotation);

    // Rebuild triggers.
    if (!fFaceIDMode && fLastRenderSettings.faceStyle == KivFaceStyle::FaceIDs) {
        // Latching the mode here means later setups that still show face IDs do not request
        // another rebuild through this test.
        fFaceIDMode = true;
        fRecreateTexturesAndShaders = true;
    }
    // In material preview, released textures do not force a full reload. fTexturesReleased stays
    // set instead, and LoadOrRefreshScene reloads the materials and background shaders into the
    // existing scene.
    if (fTexturesReleased && !IsMaterialPreview()) fRecreateTexturesAndShaders = true;
    // A material added or removed since the shaders were made: the meshes hold the old ones.
    if (MaterialShadersOutOfStep()) fRecreateTexturesAndShaders = true;

    // Loading comes first because the next two steps work on its results: the shader refresh must
    // reach shaders that a reload has just created, and LoadLights asks the scene for the mesh
    // light of its current geometry.
    LoadOrRefreshScene(environment, groundMeshChanged);
    RefreshPerRenderShaderState(drawBuffer, clipPlane, environment, iblRotation, iblTexture,
                                forceInterreflection, ambientColour);
    LoadLights(sceneBox, previewLights);
}

// Besides a whole load and a geometry-only rebuild, there is a third outcome: geometry kept, with
// materials and background shaders loaded again because fTexturesReleased is still set at the end.
void KivRayTracer::LoadOrRefreshScene(const float (&environment)[4][4], bool groundMeshChanged) {
    if (!mpScene) {
        writelog("\tQUOR: Loading Scene into RT context...\n");
        LoadSceneIntoContext(environment);
        return;
    }
    writelog("\tQUOR: Checking if we need acceleration structure rebuild...\n");
    // Evaluation stops at the first true operand, so a pending recreate skips both display-list
    // walks, and a changed mesh skips the transformation walk. Do not rely on either walk having
    // run.
    const bool rebuild = fRecreateTexturesAndShaders ||
                         WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged() ||
                         WalkDisplayListandCheckMeshTransformationsChanged() || groundMeshChanged;
    if (rebuild) {
        writelog("\tQUOR: Meshes have changed, rebuilding meshes...\n");
        writelog("\tQUOR: Clearing Meshes...\n");
        ClearMeshes();
        writelog("\tQUOR: Telling QUOR scene to clear geometry...\n");
        // Detaches the old group explicitly because the push below may not install a new one: the
        // tool-path route sets no geometry, and LoadMeshesIntoContext returns early when nothing
        // needs meshes. Without this line the old meshes would remain in the scene.
        mpScene->setGeometry(Quor::Ref<Quor::IBaseGeometryInst>());
        if (fRecreateTexturesAndShaders) {
            writelog(
                "\tQUOR: Textures and shadows also changed, clearing Textures and "
                "Shaders...\n");
            ClearTexturesAndShaders();
            writelog("\tQUOR: Releasing mpScene...\n");
            // The old scene is let go before its successor is created. If creation then throws,
            // mpScene is null and the next call starts with a whole load.
            mpScene = nullptr;
            writelog("\tQUOR: Loading Scene into RT context...\n");
            LoadSceneIntoContext(environment);
        } else {
            // Geometry alone changed, so the scene object, its materials and its background
            // shaders are kept.
            PushGeometryFromKivToQuor();
        }
    }
    // After a full reload the flag is already clear.
    if (fTexturesReleased) LoadMaterialsAndBackgroundShadersIntoContext(environment);
}

// Runs on each first pass, whether or not anything was reloaded, since these values can change
// while the geometry and materials stay the same.
void KivRayTracer::RefreshPerRenderShaderState(
    const RenderDrawBuffer& drawBuffer, const KivClipPlane& clipPlane,
    const float (&environment)[4][4], const float (&iblRotation)[4][4],
    const boost::weak_ptr<const TulGLCachedTexture>& iblTexture, bool forceInterreflection,
    const KivColor& ambientColour) {
    UpdateClipPlane(clipPlane);
    UpdateShadersWithEnvironmentTransform(environment, iblRotation, drawBuffer);
    // The environment's ambient term stays black: the global ambient colour reaches the
    // materials instead.
    UpdateEnvironmentShaderWithGlobalAmbient(KivColor{0.0f, 0.0f, 0.0f});
    fMaterials.UpdateShadersWithReflectionRefractionState(fLastRenderSettings.reflectionsOn != 0,
                                                          fLastRenderSettings.refractionsOn != 0);

    // A forced request keeps both switches on, regardless of render quality and settings.
    bool interreflection = true;
    bool fastInterreflection = true;
    if (!forceInterreflection) {
        const bool progressive =
            fRenderStatePtr != nullptr && fRenderStatePtr->renderQuality == KivRenderQuality::Final;
        // Three conditions must hold together: Final quality, the setting switched on, and no
        // material preview. A missing render state counts as not Final.
        interreflection =
            progressive && fLastRenderSettings.interreflectionOn != 0 && !IsMaterialPreview();
        const bool illuminationTwo =
            fRenderStatePtr != nullptr && fRenderStatePtr->settings.illuminationValue == 2;
        // The fast variant is chosen by illumination value 2 or by an image-based light that casts
        // no shadows. For example, value 1 with a shadow-casting light gives false, and so does
        // value 1 with no such light at all.
        fastInterreflection = illuminationTwo || (fEnvironment.fIBLLight != nullptr &&
                                                  fEnvironment.fIBLLight->castsShadows == 0);
    }
    fMaterials.UpdateShadersWithAdvancedIlluminationState(interreflection, fastInterreflection);
    UpdateShadersWithMaterialProperties(
        fDisplayListPtr != nullptr ? fDisplayListPtr->materials : kNoMaterials, ambientColour);

    // A use count of zero covers both a texture that was never supplied and one whose owner has
    // gone.
    if (iblTexture.use_count() != 0) {
        UpdateShadersWithSphericalHarmonicsMatrices(iblTexture);
    } else {
        if (!fEnvironment.fFallbackIBLTexture)
            fEnvironment.fFallbackIBLTexture = boost::make_shared<TulGLCachedTexture>();
        UpdateShadersWithSphericalHarmonicsMatrices(
            boost::weak_ptr<const TulGLCachedTexture>(fEnvironment.fFallbackIBLTexture));
    }
    if (ClippingPlaneChanged(clipPlane)) UpdateClipPlane(clipPlane);
    UpdateMeshShadowOpacities();
}

// Refills the shared light collection from scratch. The mesh light goes in first and is added in
// print preview as well; after it come either the preview lights or those of the display list, not
// both.
void KivRayTracer::LoadLights(const KivBoundingBox& sceneBox, KivLight* previewLights) {
    writelog("\tQUOR: Loading Lights...\n");
    // The collection outlives a single render, so without clearing it the same lights would be
    // added again each time.
    mpLightCollection->clear();
    if (mpScene) {
        Quor::Ref<Quor::IBaseLight> meshLight = mpScene->getMeshLight();
        if (meshLight) mpLightCollection->add(meshLight);
    }
    const float sceneSize = BoxDiagonal(sceneBox);
    if (fPrintPreview.f3DPrintPreview) {
        writelog("\tQUOR: Geometry Preview mode - adding default lights...\n");
        AddLightsFromKivLightList(previewLights, sceneSize);
    } else if (fDisplayListPtr != nullptr) {
        writelog("\tQUOR: Adding display list lights...\n");
        int counter = 0;
        // The group and the primitive collection are null because this walk gathers lights alone;
        // the mesh and primitive loaders use the same walk with other masks.
        WalkDisplayListandAdd(kWalkLights, Quor::Ref<Quor::IGeometryGroupInst>(),
                              Quor::Ref<Quor::IPrimitiveCollection>(), sceneSize, counter);
    }
}

// The scene must exist before anything else here, as the loaders below store their results in
// mpScene.
void KivRayTracer::LoadSceneIntoContext(const float (&environment)[4][4]) {
    mpScene = mpContext->createScene();
    if (!mpScene) throw kKivErrOutOfMemory;
    SynchronizeGeometryPreviewMaterialList();
    LoadMaterialsAndBackgroundShadersIntoContext(environment);
    PushGeometryFromKivToQuor();
    // Done last, on shaders fetched back from the scene, so that the transform reaches the ones
    // left in place by the install steps and not just the placeholders.
    SetEnvironmentTransform(mpScene->getEyeBackgroundShader(), environment);
    SetEnvironmentTransform(mpScene->getGlobalEnvironmentShader(), environment);
}

// Despite its name, the parameter is used: it is handed on to AddMaterials. A scene must already
// be set.
void KivRayTracer::LoadMaterialsAndBackgroundShadersIntoContext(const float (&unused)[4][4]) {
    const auto createBackground = [&]() {
        Quor::Ref<Quor::IBackgroundShader> shader =
            mpContext->createBackgroundShader("ConstantColorBackground");
        if (!shader) throw kKivErrOutOfMemory;
        return shader;
    };
    Quor::Ref<Quor::IBackgroundShader> eye = createBackground();
    // The index is looked up once and reused for the other two shaders, which works because all
    // three are created from the same shader type. Giving one of them another type would require
    // its own lookup.
    const int colourIndex = eye->getParamIndex("Background Color");
    eye->setParam(colourIndex, kEyeBackgroundColour, 4);
    mpScene->setEyeBackgroundShader(eye);
    Quor::Ref<Quor::IBackgroundShader> global = createBackground();
    global->setParam(colourIndex, kGlobalEnvironmentColour, 4);
    mpScene->setGlobalEnvironmentShader(global);
    Quor::Ref<Quor::IBackgroundShader> ibl = createBackground();
    ibl->setParam(colourIndex, kIBLBackgroundColour, 4);
    mpScene->setIBLShader(ibl);

    // By now all three background slots hold a constant colour, so the scene has a shader in each
    // before the install steps run.
    AddMaterials(fDisplayListPtr != nullptr ? fDisplayListPtr->materials : kNoMaterials, unused);
    InstallBackgroundShader();
    InstallIBLShader();
    InstallGlobalEnvironmentShader();
    // Cleared at the very end: if a step above throws, a set flag stays set and the next render
    // tries the load again.
    fTexturesReleased = false;
}

// Faces take priority over the hidden-line mask. With faces off, edges on and hideOccludedEdges
// on, the mask is 16; with hideOccludedEdges off as well, and no hidden vertices wanted, the
// method returns and leaves the scene's geometry untouched.
void KivRayTracer::LoadMeshesIntoContext() {
    const KivRenderSettings& settings = fLastRenderSettings;
    int mask = 0;
    if (settings.facesOn != 0)
        mask = kWalkMeshSurfaces;
    else if ((settings.edgesOn != 0 && settings.hideOccludedEdges != 0) ||
             (settings.verticesOn != 0 && settings.hideOccludedVertices != 0))
        mask = kWalkHiddenLineMeshes;
    else
        return;

    Quor::Ref<Quor::IGeometryGroupInst> group = mpContext->createGeometryGroupInst();
    if (!group) throw kKivErrOutOfMemory;
    // Without a display list, or once the scene's geometry list has expired, the walk is skipped
    // and an empty group is installed.
    if (fDisplayListPtr != nullptr && !fSceneGeometryList.expired()) {
        // Created on first need and reused by later geometry rebuilds for as long as the member
        // holds it. It is also appended to fShaders, the list handed to the primitive translator.
        if (!fMaterials.fGroundPlaneShader) {
            fMaterials.fGroundPlaneShader = mpContext->createShader("MarvaneUberShader");
            if (!fMaterials.fGroundPlaneShader) throw kKivErrOutOfMemory;
            fMaterials.fShaders.push_back(fMaterials.fGroundPlaneShader);
        }
        int counter = 0;
        WalkDisplayListandAdd(mask, group, Quor::Ref<Quor::IPrimitiveCollection>(), 1.0f, counter);
        // The host's flag is optional and is raised only after a walk has run, not when an empty
        // group is installed.
        if (fRenderStatePtr != nullptr && fRenderStatePtr->meshesLoadedFlag != nullptr)
            *fRenderStatePtr->meshesLoadedFlag = 1;
    }
    mpScene->setGeometry(group);
}

void KivRayTracer::PushGeometryFromKivToQuor() {
    // The printer tool path replaces the meshes, their edges and their vertices.
    if (fPrintPreview.fToolPathPreview) {
        LoadToolPath();
        return;
    }
    LoadPrimitivesIntoContext();
    LoadMeshesIntoContext();
}

// Assembled afresh for each load, so the translator sees the current settings and host pointers.
// mpContext is dereferenced and must exist; render state, display list and scene are passed on as
// they are, null included.
KivRayTracerPrimitiveInputs KivRayTracer::PrimitiveInputs() const {
    return {.context = *mpContext.get(),
            .materialShaders = fMaterials.fShaders,
            .settings = fLastRenderSettings,
            .renderState = fRenderStatePtr,
            .displayList = fDisplayListPtr,
            .scene = fScenePtr,
            .lights = mpLightCollection,
            .projection = fOverlayProjectionStateForTransformationMatrices,
            .measure = {fViewServices, fOverlayProjectionStateForTransformationMatrices}};
}

// The translator opens the collection, the display-list walk adds to it, and the translator closes
// it before the scene receives it. With a mask of 0 the walk is skipped, but the collection is
// still closed and installed, replacing the previous primitives.
void KivRayTracer::LoadPrimitivesIntoContext() {
    const KivRayTracerPrimitiveInputs inputs = PrimitiveInputs();
    Quor::Ref<Quor::IPrimitiveCollection> collection = fPrimitives.BeginEdgesAndVertices(inputs);
    const int mask = KivRayTracerPrimitiveTranslator::MeshWalkMask(fLastRenderSettings);
    if (mask != 0) {
        int counter = 0;
        WalkDisplayListandAdd(mask, Quor::Ref<Quor::IGeometryGroupInst>(), collection, 1.0f,
                              counter);
    }
    fPrimitives.EndEdgesAndVertices(inputs, collection);
    mpScene->setPrimitiveCollection(collection);
}

void KivRayTracer::LoadToolPath() {
    Quor::Ref<Quor::IPrimitiveCollection> collection =
        fPrimitives.LoadToolPath(PrimitiveInputs(), fPrintPreview);
    // A null result leaves the scene's current primitive collection in place.
    if (collection) mpScene->setPrimitiveCollection(collection);
}

// Passes null for the box or the print units when the scene or render state is missing, leaving
// those cases to the matrix calculation.
void KivRayTracer::RefreshWorldToUnitBox() {
    gml::Matrix4f unitBox;
    CalculateWorldToNormalizedUnitBBOXMatrix(
        unitBox, fScenePtr != nullptr ? &fScenePtr->boundingBox : nullptr,
        fRenderStatePtr != nullptr ? &fRenderStatePtr->printUnits : nullptr);
    float legacy[4][4];
    KivConvertSSEMatrixToLegacyKivMatrix(legacy, unitBox);
    std::array<float, 16> elements;
    // Copies the sixteen floats row by row, so the translation in row 3 ends up in elements 12 to
    // 14.
    std::copy(&legacy[0][0], &legacy[0][0] + 16, elements.begin());
    fWorldToUnitBoxMatrix = elements;
}

// Installs a collection that is opened and closed with nothing added, replacing the scene's
// current primitives; it shares mpLightCollection.
void KivRayTracer::LoadVerticesIntoContext() {
    Quor::Ref<Quor::IPrimitiveCollection> primitives = mpContext->createPrimitiveCollection();
    if (!primitives) throw kKivErrOutOfMemory;
    primitives->beginCollectionConstruction();
    primitives->endCollectionConstruction();
    primitives->setLightCollection(mpLightCollection);
    mpScene->setPrimitiveCollection(primitives);
}

// Colours that have been loaded are kept, and later calls return at once. Loading goes into a
// local that is stored only on success, so a half-filled set never reaches the member.
void KivRayTracer::InitializeMeshRepairColorScheme() {
    if (fMeshRepairColorScheme) return;
    // A failure leaves the colours absent for this render; the next render tries again.
    KivRayTracerRepairColours colours;
    if (fViewServices.LoadMeshRepairColours(
            colours, fRenderStatePtr != nullptr ? fRenderStatePtr->resourceProvider : nullptr))
        fMeshRepairColorScheme = colours;
}

void KivRayTracer::ComputeReflectionMatrix(const float (&in)[4][4], float (&out)[4][4]) {
    gml::Matrix4f view;
    KivConvertLegacyKivMatrixToSSEMatrix(view, in);
    gml::Matrix4f reflection;
    KivCalculateSSEReflectionMatrix(reflection, view, gml::Matrix4f::Identity());
    KivConvertSSEMatrixToLegacyKivMatrix(out, reflection);
    // An environment is looked up by direction, so the offset is removed and the rest of the
    // matrix kept: a last row of 5, 0, 2, 1 becomes 0, 0, 0, 1.
    out[3][0] = 0.0f;
    out[3][1] = 0.0f;
    out[3][2] = 0.0f;
}
