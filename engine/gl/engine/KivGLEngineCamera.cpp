/*
 * Fits the frame's cameras and viewport to what is to be drawn, and converts points between the
 * screen and the scene for the host. The engine's methods here work on fFrame: its state carries
 * the question, and the same state's arrays take the answer, so a projected point replaces the
 * input in its own slot. The main camera is fitted either to the ground plane's box or, for a
 * print preview, to a build volume centred on the scene. Axis widget and material preview borrow
 * shared camera or settings state and put it back when they finish. The barycentric function at
 * the end needs no engine, only a camera and a mesh.
 */
#include "engine/gl/engine/KivGLEngine.h"

#include <GL/glew.h>

#include <algorithm>
#include <boost/pointer_cast.hpp>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/math/KivSSEMatrix.h"
#include "base/math/KivScalarFunctions.h"
#include "engine/gl/engine/KivBarycentricCoordinates.h"
#include "engine/gl/engine/KivGLRayTracerViewServices.h"
#include "engine/print/KivPrintVolume.h"
#include "engine/rendercore/source/datasources/TulISceneDataSource.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLStateSaving.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListFaceIDs.h"
#include "scene/source/KivDisplayListLookups.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivEngineScenes.h"
#include "scene/source/KivFace.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightPlacement.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshRayIntersection.h"
#include "scene/source/KivMeshUVQueries.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "scene/source/KivTransformTrackerOps.h"
#include "state/source/KivDrawBufferGeometry.h"
#include "state/source/KivMeshConstraintsData.h"
#include "state/source/KivRenderSettings.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"

namespace {

// The axis widget's face ids start here, above the document's.
inline constexpr int kAxisWidgetFaceIDBase = 20000;
// A ground plane more transparent than this does not count for the near and far planes.
inline constexpr float kOpaqueGroundTransparency = 0.9999f;
// The print volume is divided by the unit length, so a length below this leaves the print camera
// unfitted instead of blowing up the box.
inline constexpr double kMinimumPrintUnitScale = 1e-12;
// Fills a ground query's point, and its direction if asked for, when the ray cannot be built or
// misses the ground.
inline constexpr float kUnanswerable = -1e25f;
// Fills the slot of a light that is neither a spot nor a point light.
inline constexpr float kNoLightWidget = -1e32f;
// Fills the point of an inactive constraint, which still takes up its slot in the output.
inline constexpr float kInactiveConstraint = -1000000.0f;
// Fills the whole direction of an inactive constraint. An active one has its index, 0 or more, in
// the first component and this value in the other two, so the first component tells them apart.
inline constexpr float kConstraintDirectionMarker = -1000.0f;
// An unprojected point with a smaller w lies practically at infinity, and dividing by that w could
// overflow a float.
inline constexpr float kMinimumUnprojectW = 1e-30f;
// Compared with a squared length: 1e-6 stands for a normal 0.001 long.
inline constexpr float kMinimumNormalLengthSquared = 1e-6f;
// Offscreen frames beyond this size were once outside the offscreen buffer, and still warn.
inline constexpr int kLargestWarnedViewport = 2048;

// OpenGL computes a vertex's clip depth and its w each in float from its world
// coordinates, each with an error of a few float steps of the largest coordinate, while a
// perspective view's clip depth stays within twice the near plane of w (w - z is 2n at the
// near plane and shrinks towards the far one). A near plane of fewer float steps of the scene's
// farthest coordinate than this lets surfaces fight and pass the far plane. Measured with a 10-unit
// cube framed from 30 units over a floor (near plane 0.004), off the origin along each
// axis: every mode draws it as at the origin 1e3 out (a near plane of 33 steps), the
// multi-pass modes drift from 3e3 (11 steps) and the lit modes go wrong from 1e4 (3 steps).
inline constexpr float kNearPlaneFloatSteps = 32.0f;

// Used in the log only. It goes up after a preview that reached its ray tracing pass, so one that
// bails out earlier leaves its number to the next.
int gMaterialPreviewCounter = 0;

// The largest magnitude of a finite box's coordinates; 0 for one that holds nothing.
float FarthestCoordinate(const KivBoundingBox& box) {
    // Written as a negated "in order" test so that a NaN bound, which fails every comparison, also
    // counts as an empty box.
    if (!(box.xMin <= box.xMax && box.yMin <= box.yMax && box.zMin <= box.zMax)) return 0.0f;
    const float farthest =
        std::max({std::fabs(box.xMin), std::fabs(box.xMax), std::fabs(box.yMin),
                  std::fabs(box.yMax), std::fabs(box.zMin), std::fabs(box.zMax)});
    // An infinite bound counts as 0, so the caller's maximum then rests on its other operands.
    return std::isfinite(farthest) ? farthest : 0.0f;
}

// Gives the render settings a face style for a scope and puts the host's own back after it.
class TemporaryFaceStyle {
  public:
    // The host's style is copied in the initialiser list, before the body overwrites it. The
    // settings are held by reference and must outlive this object.
    TemporaryFaceStyle(KivRenderSettings& settings, uint64_t style)
        : fSettings(settings), fHostStyle(settings.faceStyle) {
        settings.faceStyle = style;
    }
    // Runs on early returns and on exceptions as well, so no way out of the scope leaves the
    // borrowed style behind.
    ~TemporaryFaceStyle() { fSettings.faceStyle = fHostStyle; }
    // A copy would write the host's style back a second time, at the end of its own life.
    TemporaryFaceStyle(const TemporaryFaceStyle&) = delete;
    TemporaryFaceStyle& operator=(const TemporaryFaceStyle&) = delete;

  private:
    KivRenderSettings& fSettings;
    const uint64_t fHostStyle;
};

void Fill(float (&point)[3], float value) {
    point[0] = point[1] = point[2] = value;
}

void Write(float (&out)[3], const gml::Vector4f& v) {
    out[0] = v.e[0];
    out[1] = v.e[1];
    out[2] = v.e[2];
}

// Pass w as 1 for a position and 0 for a normal: a matrix then adds its translation to the first
// and not to the second.
gml::Vector4f Corner(const float (*values)[3], int index, float w) {
    return gml::Vector4f{values[index][0], values[index][1], values[index][2], w};
}

// The build volume along the world axes; with Y up the depth and the height change places.
void PrintVolumeWorldSize(const KivPrintSettings& print, KivUpDirection up, float (&size)[3]) {
    const gml::Vector4f world =
        _GetPrintVolumeWorldSizeMM(gml::Vector4f(print.buildVolumeWidth, print.buildVolumeDepth,
                                                 print.buildVolumeHeight, 0.0f),
                                   up);
    for (int i = 0; i < 3; ++i)
        size[i] = world[i];
}

// Tests w as well as x, y and z, so a quotient that overflowed in any component is caught.
bool FiniteVector(const gml::Vector4f& v) {
    return std::isfinite(v.e[0]) && std::isfinite(v.e[1]) && std::isfinite(v.e[2]) &&
           std::isfinite(v.e[3]);
}

}  // namespace

// ----- The frame's viewport ----------------------------------------------------------------------

void KivGLEngine::SetupAndClearGLViewport(const RenderDrawBuffer* buffer, int& width, int& height) {
    // These early returns leave width and height as the caller passed them.
    if (fRenderers.GL() == nullptr || fFrame.fState == nullptr || fFrame.fRecord == nullptr ||
        PureRaytracing()) {
        return;
    }
    const RenderState& state = *fFrame.fState;
    // Only the clearing depends on OpenGL; the tile size below is set with or without it.
    if (!OpenGLUnavailable()) {
        fRenderers.BindVisibilitySortMark();
        ClearFrameTarget(buffer, width, height);
    }
    if (buffer != nullptr) {
        fRenderers.GL()->SetTileDimensions(static_cast<int32_t>(KivTileWidth(*buffer)),
                                           static_cast<int32_t>(KivTileHeight(*buffer)));
    } else {
        // With no buffer the tile is the whole canvas: left 100 and right 900 give a width of 800.
        fRenderers.GL()->SetTileDimensions(state.canvasRect.right - state.canvasRect.left,
                                           state.canvasRect.bottom - state.canvasRect.top);
    }
}

// For a buffer with pixels, width and height are inputs. Otherwise they are outputs, overwritten
// with the canvas size. A mask still 0 at the end means that nothing is cleared.
void KivGLEngine::ClearFrameTarget(const RenderDrawBuffer* buffer, int& width, int& height) {
    const RenderState& state = *fFrame.fState;
    const RenderRecord& record = *fFrame.fRecord;
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    KIV_CHECK_GL();
    float alpha = 0.0f;
    if ((fFrame.fAnalysis.fRenderAnalysisFlags & KIV_POSTPROCESS_INVERT_ALPHA) != 0) {
        // The frame stores transparency in alpha; readback turns it back into opacity.
        gl.AlphaBlendStoreTransparency();
        gl.SetDefaultBlendEquation();
        // An empty pixel is wholly transparent, which is 1 when transparency is stored and becomes
        // 0 once readback inverts it.
        alpha = 1.0f;
    } else {
        gl.DisableBlending();
    }
    writelog("---------MAIN CLEAR- alpha is %f--------------\n", static_cast<double>(alpha));
    // Without a target of its own the frame leaves the current clear colour alone here, and the
    // clear at the end is skipped too.
    if (state.ownTarget != 0) gl.SetColorBufferClearValue(0.0f, 0.0f, 0.0f, alpha);

    int32_t mask = 0;
    const bool offscreen = buffer != nullptr && buffer->pixels != nullptr;
    if (offscreen) {
        // This only warns: the frame goes on with the size it was given.
        if (width > kLargestWarnedViewport || height > kLargestWarnedViewport) {
            writelog(
                "WARNING: viewport for offscreen rendering is outside of allocated offscreen "
                "buffer boundaries (junk pixels possible)\n");
        }
        // Replaces the clear colour chosen above, alpha included, so it has to come after it.
        if (record.printPreview != 0) gl.SetColorBufferClearValue(0.7f, 0.7f, 0.7f, 0.0f);
        // The engine's own context has no window to draw into: the frame goes to the frame
        // target, at its bottom left, and is read back from there.
        if (fGLContextManager == nullptr || fGLContextManager->OffScreenBufferOK())
            BindFrameTarget(width, height);
        gl.SetViewport(0, 0, width, height);
        mask = kKivClearColor | kKivClearDepth;
        const bool namedUnlitTexturePass =
            state.targetKind == KivTargetKind::TextureSpacePass &&
            state.settings.textureSpaceMode == KivTextureSpaceMode::ReverseProjection &&
            state.textureKeyName[0] != 0 && state.settings.faceStyle == KivFaceStyle::UnlitTexture;
        // Texels no face covers read as the flat normal of a normal map.
        if (namedUnlitTexturePass) gl.SetColorBufferClearValue(0.5f, 0.5f, 1.0f, 1.0f);
    } else {
        // On screen the caller's size is ignored and the canvas size is handed back through the
        // references.
        width = state.canvasRect.right - state.canvasRect.left;
        height = state.canvasRect.bottom - state.canvasRect.top;
        gl.SetViewport(state.canvasRect.left, state.canvasRect.top, width, height);
        // Depth is cleared whenever clearing is allowed, but colour only if the host asked for it,
        // so a frame can be drawn over a picture that is already there.
        if (record.noClear == 0 && state.targetKind != KivTargetKind::TextureSpacePass) {
            mask = kKivClearDepth;
            if (state.clearColor != 0) mask |= kKivClearColor;
        }
    }
    if (state.settings.faceStyle != KivFaceStyle::ProjectScreenCoords && mask != 0 &&
        state.ownTarget != 0) {
        // A frame target grown by a larger frame is cleared only where this frame lies.
        const StScissorBox frameOnly(offscreen, width, height);
        // OpenGL's clear ignores the viewport and obeys the scissor box, so the scissor above is
        // what keeps it inside the frame.
        gl.ClearCurrentRenderTarget(mask);
    }
    KIV_CHECK_GL();
}

// ----- The axis widget alone ---------------------------------------------------------------------

void KivGLEngine::RenderAxisWidget(const boost::shared_ptr<TulCamera>& camera,
                                   RenderDrawBuffer& buffer) {
    if (camera == nullptr || fFrame.fState == nullptr || fFrame.fRecord == nullptr) return;
    const RenderState& state = *fFrame.fState;
    const KivAxisWidgetBlock& block = fFrame.fRecord->overlaySettings.axisWidget;
    if (block.axisWidgetScene == nullptr || block.axisWidgetList == nullptr) return;
    const KivBoundingBox& widgetBox = block.axisWidgetScene->boundingBox;
    // A positive result reports a bad box. The camera is fitted to this box further down, so the
    // check comes before any GL state is touched.
    if (KivValidateBoundingBox(widgetBox) > 0) {
        writelog("ERROR: Bounding box of the widget geometry doesn't check out, bailing!..\n");
        return;
    }
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    // A buffer with pixels gets a target cleared to transparent black. Without pixels the widget
    // is drawn over the host's picture, so only the depth may be reset.
    if (buffer.pixels != nullptr) {
        const int width = static_cast<int>(KivTileWidth(buffer));
        const int height = static_cast<int>(KivTileHeight(buffer));
        if (fGLContextManager == nullptr || fGLContextManager->OffScreenBufferOK())
            BindFrameTarget(width, height);
        gl.SetViewport(0, 0, width, height);
        gl.SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 0.0f);
        gl.SetDepthBufferClearValue(1.0f);
        // OpenGL's clear skips the depth buffer while depth writes are masked off, so they are
        // turned on first.
        gl.EnableDepthWriteMask();
        gl.ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
        gl.EnableDepthTest();
        gl.DisableBlending();
    } else {
        gl.SetDepthRange(0.0, 1.0);
        gl.SetViewport(state.canvasRect.left, state.canvasRect.top,
                       state.canvasRect.right - state.canvasRect.left,
                       state.canvasRect.bottom - state.canvasRect.top);
        gl.EnableDepthTest();
        ResetScreenDepthBehindTheWidget();
    }
    camera->SetViewParameters(&buffer, true, static_cast<int>(state.renderQuality), false, false,
                              nullptr);
    gml::Matrix4f objectTransform;
    // A cube from -1 to 1 around the origin stands in for the scene's box, so the document's size
    // has no part in the widget's transform.
    const KivBoundingBox unitBox{-1.0f, 1.0f, 0.0f, -1.0f, 1.0f, 0.0f, -1.0f, 1.0f, 0.0f};
    KivCalculateObjectTransformationMatrixSSEFromTracker(objectTransform, state.objectTransform,
                                                         unitBox);
    camera->SetExtraGlobalSceneTransformation(objectTransform);

    const auto adapter = boost::dynamic_pointer_cast<KivSceneDataSourceAdapterImplementation>(
        GetEngineScene(kKivAxisWidgetSceneName));
    // The adapter has to take in the widget's list and scene first, because the camera is then
    // fitted to the geometries it returns. The face id base keeps the widget's faces apart from
    // the document's.
    if (adapter != nullptr) {
        adapter->UpdateWithKivDataStructures(block.axisWidgetList, block.axisWidgetScene,
                                             kAxisWidgetFaceIDBase);
        float eyeOffset = 0.0f;
        camera->UpdateCamera(adapter->SceneGeometries(), widgetBox, state.camera,
                             state.orthographic != 0, state.orthographicScale, state.fieldOfView,
                             eyeOffset, 1.0f, false);
    }
    // The canvas angle goes in negated, so 30 becomes -30. It must be set before the camera loads
    // its matrices into OpenGL.
    KivCanvasRotationData rotation;
    rotation.angle = -state.canvasRotationAngle;
    camera->UpdateCameraForCanvasRotation(rotation);
    // The tile projection, as every frame draws with: the full view's stands the other way up
    // in the read-back rows, and the widget came out upside down.
    camera->SetOpenGLCamera(false, true);
    // Reads back the modelview that SetOpenGLCamera has just loaded. The scene transformation is
    // multiplied on the right, so vertices go through it before they reach the view.
    gml::Matrix4f modelView;
    KivGetCurrentGLMatrix(modelView, kKivModelviewMatrixMode);
    modelView = modelView * fFrame.fCameras.fCenterCamera->GetExtraGlobalSceneTransformationSSE();
    KivLoadGLfloatMatrixAsGL(kKivModelviewMatrixMode, modelView.data());
    gl.EnableDepthTest();
    DrawAxisWidgetAlone();
    // The camera belongs to the caller, so the canvas rotation is taken off again and later
    // drawing with it does not inherit the angle.
    camera->UpdateCameraForCanvasRotation(KivCanvasRotationData{});
    KIV_CHECK_GL();
}

void KivGLEngine::ResetScreenDepthBehindTheWidget() {
    // A quad over the whole viewport at depth -0.999999 (float bits BF7FFFEF), written
    // whatever the depth there, with colour writes off: the host's picture stays.
    GlobalRendererContextStateSingleton& gl = *RCONTEXT();
    // Both matrices are replaced for the quad and loaded again at the end, because the widget is
    // drawn with the caller's camera afterwards.
    gml::Matrix4f projection;
    gml::Matrix4f modelView;
    KivGetCurrentGLMatrix(projection, kKivProjectionMatrixMode);
    KivGetCurrentGLMatrix(modelView, kKivModelviewMatrixMode);
    const gml::Matrix4f identity = gml::Matrix4f::Identity();
    // The unit square mapped onto the viewport, depth -1..1 unchanged.
    gml::Matrix4f unitSquare = identity;
    // Each axis becomes 2 * x - 1: 0 lands on -1 and 1 lands on 1, the edges of clip space,
    // whatever the viewport's size.
    unitSquare(0, 0) = 2.0f;
    unitSquare(1, 1) = 2.0f;
    unitSquare(0, 3) = -1.0f;
    unitSquare(1, 3) = -1.0f;
    KivLoadGLfloatMatrixAsGL(kKivProjectionMatrixMode, unitSquare.data());
    KivLoadGLfloatMatrixAsGL(kKivModelviewMatrixMode, identity.data());
    KivActivateDefaultShader();
    // OpenGL writes no depth while the depth test is disabled, so the test stays on and is told to
    // pass always.
    gl.SetDepthTestFunction(GL_ALWAYS);
    gl.EnableDepthWriteMask();
    gl.DisableColorWriteMask();
    constexpr float kNearlyNear = -0.999999f;
    glBegin(GL_QUADS);
    glVertex3f(0.0f, 0.0f, kNearlyNear);
    glVertex3f(1.0f, 0.0f, kNearlyNear);
    glVertex3f(1.0f, 1.0f, kNearlyNear);
    glVertex3f(0.0f, 1.0f, kNearlyNear);
    glEnd();
    // These are fixed values, not the ones found on entry: a caller that uses another depth
    // function or masks colour must set that again.
    gl.SetDepthTestFunction(GL_LESS);
    gl.EnableColorWriteMask();
    KivLoadGLfloatMatrixAsGL(kKivProjectionMatrixMode, projection.data());
    KivLoadGLfloatMatrixAsGL(kKivModelviewMatrixMode, modelView.data());
}

// ----- The main camera -------------------------------------------------------------------------

void KivGLEngine::SetupMainCamera(int& error, const RenderDrawBuffer* buffer,
                                  const KivLenticularSettings* lenticular) {
    // Cleared before the checks, so a frame with no camera, state or record returns without an
    // error and without a fitted camera.
    error = kKivNoError;
    if (fFrame.fCameras.fCenterCamera == nullptr || fFrame.fState == nullptr ||
        fFrame.fRecord == nullptr)
        return;
    RenderState& state = *fFrame.fState;
    TulCamera& camera = *fFrame.fCameras.fCenterCamera;
    // The padding is handed over only when the lenticular settings say they have one; otherwise
    // the camera gets a null pointer.
    const bool padded = lenticular != nullptr && lenticular->fHasPadding;
    camera.SetViewParameters(buffer, true, static_cast<int>(state.renderQuality), false, padded,
                             padded ? &lenticular->fPadding : nullptr);

    // The engine holds the data source weakly. Locking it keeps the scene alive through this call,
    // and a scene that has gone away reaches the camera as a null mesh list.
    const boost::shared_ptr<const TulISceneDataSource> scene = fSceneDataSource.lock();
    const boost::shared_ptr<const TulITransformedMeshDataSourceList> meshes =
        scene != nullptr ? scene->SceneGeometries() : nullptr;
    // One lambda serves the ray-traced, normal and print cases, so they differ only in the box
    // framed and in whether the ground counts.
    float eyeOffset = 0.0f;
    auto update = [&](const KivBoundingBox& box, bool includeGround) {
        return camera.UpdateCamera(meshes, box, state.camera, state.orthographic != 0,
                                   state.orthographicScale, state.fieldOfView, eyeOffset,
                                   state.pixelAspectRatio, includeGround);
    };
    // Pure ray tracing needs neither the shadow frustums nor the ground in the depth range, and it
    // leaves the transparency flag untouched.
    if (PureRaytracing()) {
        update(state.groundPlaneBox, false);
        return;
    }

    // The record can demand the ground outright. Otherwise a ground plane in the display list
    // counts unless it is practically invisible: no material or a transparency of 0.5 includes it,
    // 1.0 does not.
    bool includeGround = fFrame.fRecord->groundInView != 0;
    if (!includeGround && KivGetGroundPlaneFromDisplayList(fFrame.fDisplayList) != nullptr) {
        const KivMaterial* material = KivGetGroundPlaneMaterialFromDisplayList(fFrame.fDisplayList);
        includeGround = material == nullptr || material->transparency <= kOpaqueGroundTransparency;
    }
    // With the lighting effects tool active the frustums are not updated, so this error cannot
    // arise. When it does arise, the camera is still updated below.
    if (!state.lightingEffectsToolActive &&
        !camera.UpdateShadowFrustums(meshes, state.groundPlaneBox, state.camera,
                                     state.orthographic != 0, state.orthographicScale,
                                     state.fieldOfView, eyeOffset, state.pixelAspectRatio)) {
        // No allocation failed: the camera itself cannot frame a view.
        writelog("ERROR: the main camera's view volume cannot be built\n");
        error = kKivErrInvalidCamera;
    }
    if (!fFrame.fRecord->printPreview) {
        // In the depth map style the ground stays out, so it does not stretch the range between
        // the near and far planes.
        const bool ground = includeGround && state.settings.faceStyle != KivFaceStyle::DepthMap;
        // The flag is only raised here, never lowered, so a change noted earlier survives an
        // update that reports none.
        if (update(state.groundPlaneBox, ground)) fRenderers.TransparencyStateChanged() = true;
        return;
    }

    // Returning here leaves the camera without a fit to the print volume, since the size in scene
    // units cannot be worked out.
    const double scale = state.printUnits.length;
    if (scale < kMinimumPrintUnitScale) return;
    float size[3];
    PrintVolumeWorldSize(fFrame.fRecord->printSettings,
                         fFrame.fScene != nullptr ? fFrame.fScene->up : kKivYUp, size);
    // With no meshes the box is all zeros, which centres the print volume on the origin.
    const KivBoundingBox sceneBox =
        meshes != nullptr ? meshes->mSceneBoundingBox : KivBoundingBox{};
    const float centre[3] = {0.5f * (sceneBox.xMin + sceneBox.xMax),
                             0.5f * (sceneBox.yMin + sceneBox.yMax),
                             0.5f * (sceneBox.zMin + sceneBox.zMax)};
    float half[3];
    // Half the volume, converted to scene units: a size of 200 with a unit length of 10 gives 0.5
    // * 200 / 10 = 10, so the box runs from centre - 10 to centre + 10.
    for (int i = 0; i < 3; ++i)
        half[i] = 0.5f * size[i] / static_cast<float>(scale);
    KivBoundingBox printBox{};
    printBox.xMin = centre[0] - half[0];
    printBox.xMax = centre[0] + half[0];
    printBox.xCenter = centre[0];
    printBox.yMin = centre[1] - half[1];
    printBox.yMax = centre[1] + half[1];
    printBox.yCenter = centre[1];
    printBox.zMin = centre[2] - half[2];
    printBox.zMax = centre[2] + half[2];
    printBox.zCenter = centre[2];
    // A print preview counts the ground whatever was decided above.
    if (update(printBox, true)) fRenderers.TransparencyStateChanged() = true;
}

// Call this once the main camera has been fitted, since it judges the near plane that fit
// produced. An orthographic view or a missing camera passes.
bool KivGLEngine::MainCameraDepthHoldsTheScene() const {
    const TulCamera* camera = fFrame.fCameras.fCenterCamera.get();
    if (camera == nullptr || fFrame.fState == nullptr || camera->IsOrtho()) return true;
    const RenderState& state = *fFrame.fState;
    // What is drawn: the meshes (the ground plane's among them) seen from the eye.
    float reach =
        std::max({std::fabs(state.camera.x), std::fabs(state.camera.y), std::fabs(state.camera.z)});
    const boost::shared_ptr<const TulISceneDataSource> scene = fSceneDataSource.lock();
    const boost::shared_ptr<const TulITransformedMeshDataSourceList> meshes =
        scene != nullptr ? scene->SceneGeometries() : nullptr;
    // The eye counts as well as the box, because a small scene seen from far away still brings
    // large coordinates into the view transform.
    if (meshes != nullptr) reach = std::max(reach, FarthestCoordinate(meshes->mSceneBoundingBox));
    // At a reach of 1000 the limit is 32 * 1.19e-7 * 1000, about 0.0038, so a near plane of 0.004
    // passes. At a reach of 3000 the limit is about 0.0114 and the same plane fails.
    return camera->GetNearPlane() >= kNearPlaneFloatSteps * FLT_EPSILON * reach;
}

// ----- The material preview --------------------------------------------------------------------

void KivGLEngine::RenderMaterialPreview(int& err) {
    err = kKivNoError;
    if (fFrame.fState == nullptr || fFrame.fRecord == nullptr) return;
    writelog("Rendering material preview #%d... **************************************\n",
             gMaterialPreviewCounter);
    // Assigned rather than added, so no analysis flag from before carries over into the preview.
    fFrame.fAnalysis.fRenderAnalysisFlags = KIV_RENDER_NEEDS_RAYTRACE;
    // The bridge renders the preview in the ray-traced style, but the host's record keeps
    // asking for a preview: its next tile and its next pass must come back here, not go to
    // the document's bridge, which has no scene of the preview.
    const TemporaryFaceStyle rayTraced(fFrame.fState->settings, KivFaceStyle::RayTraced);
    try {
        fRaytrace.PreviewBridgeMadeIfAbsent();
    } catch (...) {
        return;
    }
    const KivMaterial* preview = nullptr;
    if (fFrame.fDisplayList != nullptr) {
        // The first match in list order wins, and null entries are skipped. The comparison takes
        // in the terminating zero, so a longer name such as "sphere2" does not match.
        for (const KivMaterial* material : fFrame.fDisplayList->materials) {
            if (material != nullptr && (std::strncmp(material->name, "sphere", 256) == 0 ||
                                        std::strncmp(material->name, "sphere_recache", 256) == 0)) {
                preview = material;
                break;
            }
        }
    }
    if (preview == nullptr) {
        writelog(
            "!!!!ERROR: material to preview is not found in material list, material preview "
            "bailing!!!\n");
        return;
    }
    fRaytrace.PreviewBridge()->CompareMaterialToLastRendered(*preview);
    // The pass reports into its own variable, so only running out of memory is passed on to the
    // host.
    int error = kKivNoError;
    Raytrace(error, fFrame.fCameras.fCenterCamera, &fFrame.fState->settings,
             fFrame.fRecord->destination, nullptr, true, false, false);
    // A failed pass must not reach the host as a finished preview; a cancel is no failure.
    if (error == kKivErrOutOfMemory) err = kKivErrOutOfMemory;
    writelog("Material preview done **************************************\n");
    ++gMaterialPreviewCounter;
}

// ----- Screen-point projection -----------------------------------------------------------------

void KivGLEngine::ProjectScreenPointsInto3D(const boost::shared_ptr<TulCamera>& camera) {
    if (camera == nullptr || fFrame.fState == nullptr) return;
    RenderState& state = *fFrame.fState;
    // A request for matrices needs no points: each target that is set gets its matrix and a null
    // one is skipped. It has to be answered before the checks on the point arrays.
    if (state.projectionKind == KivProjectionKind::CameraMatrices) {
        gml::Matrix4f m;
        if (state.projectionMatrixTarget != nullptr) {
            camera->GetCameraProjectionMatrix(m);
            KivConvertSSEMatrixToLegacyKivMatrix(*state.projectionMatrixTarget, m);
        }
        if (state.modelviewMatrixTarget != nullptr) {
            camera->GetCameraModelViewMatrix(m);
            KivConvertSSEMatrixToLegacyKivMatrix(*state.modelviewMatrixTarget, m);
        }
        return;
    }
    gml::Matrix4f unproject;
    // Without an unprojection matrix the points stay as the host sent them.
    if (!camera->GetNormalizedUnprojectionMatrix(unproject, kKivWorldSpace, false)) return;
    if (state.projectionPoints == nullptr || state.faceIDs == nullptr) return;
    // The points run parallel to the face ids, as do the directions if there are any, so each
    // array must hold faceIDCount entries.
    for (int64_t i = 0; i < state.faceIDCount; ++i) {
        const uint32_t faceID = state.faceIDs[i];
        // A point over a face is answered from that face's own triangle. One with no face under it
        // is sent as a ray to the ground.
        if (faceID != kKivNoFaceID) {
            ProjectPointOnFace(*camera, static_cast<int>(faceID), i);
        } else {
            ProjectPointOnGround(unproject, i);
        }
    }
}

// Gets the point's weights in the triangle on screen, then blends the corners' texture
// coordinates, or their positions and normals, with those weights. Any failure before that leaves
// the point as it came, with no marker written.
void KivGLEngine::ProjectPointOnFace(const TulCamera& camera, int faceID, int64_t index) {
    RenderState& state = *fFrame.fState;
    float(&point)[3] = state.projectionPoints[index];
    if (fFrame.fDisplayList == nullptr) return;
    int triangle = 0;
    float nodeMatrix[4][4];
    // Turns a face id of the whole display list into a mesh, a triangle index within that mesh and
    // the matrix of its node.
    KivMesh* mesh =
        KivGetMeshPointerFromFaceIDDL(fFrame.fDisplayList, faceID, &triangle, &nodeMatrix, nullptr);
    if (mesh == nullptr || triangle < 0 || triangle >= mesh->faceCount) return;
    const KivFace& face = mesh->faces[triangle];
    // Only the first three corners are used, so fewer cannot be answered.
    if (face.cornerCount < 3 || face.vertexIndices == nullptr) return;

    gml::Matrix4f node;
    KivConvertLegacyKivMatrixToSSEMatrix(node, nodeMatrix);
    gml::Matrix4f projection;
    gml::Matrix4f modelView;
    camera.GetCameraProjectionMatrix(projection);
    camera.GetCameraModelViewMatrix(modelView);
    // Takes mesh coordinates to the space asked for: the node matrix for world, the view on top of
    // it for eye space, and identity for anything else, which leaves the answer in the mesh's own
    // coordinates.
    gml::Matrix4f result = node;
    if (state.projectionResultSpace == KivProjectionResultSpace::Eye) {
        result = modelView * node;
    } else if (state.projectionResultSpace != KivProjectionResultSpace::World &&
               state.projectionResultSpace != KivProjectionResultSpace::WorldAlso) {
        result = gml::Matrix4f::Identity();
    }
    gml::Vector4f weights;
    if (!KivGetBarycentricCoordinatesSSE(weights, projection, modelView * node, mesh, triangle,
                                         gml::Vector4f{point[0], point[1], 0.0f, 1.0f})) {
        return;
    }
    // Scaled to add up to 1: weights 1, 1 and 2 become 0.25, 0.25 and 0.5. A zero or non-finite
    // sum has no such scaling.
    const float sum = weights.e[0] + weights.e[1] + weights.e[2];
    if (!(sum != 0.0f) || !std::isfinite(sum)) return;
    for (int c = 0; c < 3; ++c)
        weights.e[c] /= sum;

    if (state.projectionKind == KivProjectionKind::TextureCoordinates) {
        if (face.uvIndices == nullptr || mesh->uvs == nullptr) return;
        float u = 0.0f;
        float v = 0.0f;
        for (int c = 0; c < 3; ++c) {
            u += weights.e[c] * mesh->uvs[face.uvIndices[c]][0];
            v += weights.e[c] * mesh->uvs[face.uvIndices[c]][1];
        }
        // The coordinates are clamped, not wrapped, so a u of 1.3 gives 1. The v axis is turned
        // over, so 0.25 gives 0.75. The third component keeps its input value.
        point[0] = std::clamp(u, 0.0f, 1.0f);
        point[1] = std::clamp(1.0f - v, 0.0f, 1.0f);
        return;
    }
    gml::Vector4f position = gml::Vector4f{0.0f, 0.0f, 0.0f, 0.0f};
    for (int c = 0; c < 3; ++c) {
        // Each corner has w = 1 and the weights add up to 1, so the blended w is 1 too and the
        // matrix applies its translation in full.
        position = position + Corner(mesh->vertices, face.vertexIndices[c], 1.0f) * weights.e[c];
    }
    Write(point, result * position);
    if (state.projectionDirections == nullptr) return;
    float(&direction)[3] = state.projectionDirections[index];
    // A face without normal indices of its own uses its vertex indices, one normal per vertex.
    const int32_t* normalIndices =
        face.normalIndices != nullptr ? face.normalIndices : face.vertexIndices;
    if (mesh->normals == nullptr) return;
    gml::Vector4f normal = gml::Vector4f{0.0f, 0.0f, 0.0f, 0.0f};
    for (int c = 0; c < 3; ++c) {
        normal = normal + Corner(mesh->normals, normalIndices[c], 0.0f) * weights.e[c];
    }
    normal = result * normal;
    // Leaves w out of the squared length computed next.
    normal.e[3] = 0.0f;
    const float lengthSquared = gml::LengthSquared(normal);
    // Corner normals that nearly cancel out have no useful direction, so the result is a zero
    // vector rather than magnified rounding noise.
    if (lengthSquared < kMinimumNormalLengthSquared) {
        normal = gml::Vector4f{0.0f, 0.0f, 0.0f, 0.0f};
    } else {
        normal = normal * (1.0f / std::sqrt(lengthSquared));
    }
    Write(direction, normal);
}

// Builds a ray through the screen point from the near plane to the far plane and meets it with the
// ground mesh. Unlike the face query, a failure is marked in the output.
void KivGLEngine::ProjectPointOnGround(const gml::Matrix4f& unproject, int64_t index) {
    RenderState& state = *fFrame.fState;
    float(&point)[3] = state.projectionPoints[index];
    float(*direction)[3] =
        state.projectionDirections != nullptr ? &state.projectionDirections[index] : nullptr;
    auto fail = [&]() {
        Fill(point, kUnanswerable);
        if (direction != nullptr) Fill(*direction, kUnanswerable);
    };
    const float x = point[0];
    // The incoming y runs opposite to the unprojection's, so 0.25 becomes 0.75.
    const float y = 1.0f - point[1];
    if (!std::isfinite(x) || !std::isfinite(y)) return fail();
    gml::Vector4f nearPoint = unproject * gml::Vector4f{x, y, 0.0f, 1.0f};
    gml::Vector4f farPoint = unproject * gml::Vector4f{x, y, 1.0f, 1.0f};
    // The negated comparison also rejects a NaN w, which a plain "less than" would let through.
    if (!(std::fabs(nearPoint.e[3]) >= kMinimumUnprojectW) ||
        !(std::fabs(farPoint.e[3]) >= kMinimumUnprojectW)) {
        return fail();
    }
    // The perspective divide: (2, 4, 6, 2) becomes (1, 2, 3, 1). A small w can still overflow the
    // quotient, hence the check for finite values after it.
    nearPoint = nearPoint * (1.0f / nearPoint.e[3]);
    farPoint = farPoint * (1.0f / farPoint.e[3]);
    if (!FiniteVector(nearPoint) || !FiniteVector(farPoint)) return fail();

    // Not normalised: the near point plus the ray is the far point. Both have w = 1, so the ray's
    // w is 0, as a direction needs.
    const gml::Vector4f ray = farPoint - nearPoint;
    // View rays are answered before the ground is looked at, so they work in a scene without a
    // ground plane.
    if (state.projectionKind == KivProjectionKind::ViewRays) {
        Write(point, nearPoint);
        if (direction != nullptr) Write(*direction, ray);
        return;
    }
    gml::Vector4f hit;
    if (fRenderers.GroundPlaneMesh() == nullptr ||
        !KivIntersectRayWithMesh(fRenderers.GroundPlaneMesh(), gml::Matrix4f::Identity(), nearPoint,
                                 ray, hit)) {
        return fail();
    }
    if (state.projectionKind == KivProjectionKind::GroundPlanePoints) {
        // This kind is measured from the centre of the ground's box: with a box from 0 to 10 along
        // x, a hit at 7 is returned as 2.
        const KivBoundingBox& b = fRenderers.GroundPlaneMesh()->boundingBox;
        hit = hit - gml::Point(0.5f * (b.xMin + b.xMax), 0.5f * (b.yMin + b.yMax),
                               0.5f * (b.zMin + b.zMax));
    }
    Write(point, hit);
    // The mesh's first normal stands for the whole plane. Without normals the direction keeps what
    // the host had in it.
    if (direction != nullptr && fRenderers.GroundPlaneMesh()->normals != nullptr) {
        Write(*direction, Corner(fRenderers.GroundPlaneMesh()->normals, 0, 0.0f));
    }
}

void KivGLEngine::ProjectEmbovaConstraints(const boost::shared_ptr<TulCamera>& camera,
                                           KivDisplayListNode* node) {
    if (node == nullptr || camera == nullptr || fFrame.fState == nullptr ||
        fFrame.fRecord == nullptr) {
        return;
    }
    RenderState& state = *fFrame.fState;
    if (state.projectionPoints == nullptr) return;
    const KivOverlayRenderSettings& overlay = fFrame.fRecord->overlaySettings;
    if (overlay.constraintData == nullptr) return;
    gml::Matrix4f nodeMatrix;
    KivConvertLegacyKivMatrixToSSEMatrix(nodeMatrix, node->matrix);
    // A single running index across entries, constraints and points. The host's arrays need one
    // slot for every point of the constraints walked.
    int64_t out = 0;
    for (int32_t entry = 0; entry < overlay.constraintDataCount; ++entry) {
        const KivMeshConstraintsData* data = overlay.constraintData[entry];
        // A null entry ends the list, even if the count goes further.
        if (data == nullptr) break;
        for (uint64_t k = 0; k < data->constraintCount; ++k) {
            const KivMeshConstraint& constraint = data->constraints[k];
            // The index advances in the loop header, so an inactive point that is skipped with
            // continue still uses its slot. After a constraint of 2 points, the next one starts at
            // slot 2.
            for (uint64_t p = 0; p < constraint.pointCount; ++p, ++out) {
                float(&point)[3] = state.projectionPoints[out];
                float(*direction)[3] = state.projectionDirections != nullptr
                                           ? &state.projectionDirections[out]
                                           : nullptr;
                if (!constraint.active) {
                    Fill(point, kInactiveConstraint);
                    if (direction != nullptr) Fill(*direction, kConstraintDirectionMarker);
                    continue;
                }
                // Constraint points are stored in the node's space and must go through its matrix
                // before the camera projects them.
                const gml::Vector4f world = nodeMatrix * Corner(constraint.points, p, 1.0f);
                const float in[3] = {world.e[0], world.e[1], world.e[2]};
                float projected[4];
                camera->ProjectVertex(in, projected);
                point[0] = projected[0];
                point[1] = projected[1];
                point[2] = projected[2];
                // The index k starts again at 0 for each entry of constraint data, so it
                // identifies a constraint only within its entry.
                if (direction != nullptr) {
                    (*direction)[0] = static_cast<float>(k);
                    (*direction)[1] = kConstraintDirectionMarker;
                    (*direction)[2] = kConstraintDirectionMarker;
                }
            }
        }
    }
}

void KivGLEngine::ProjectLightWidgets() {
    if (fFrame.fDisplayList == nullptr || fFrame.fState == nullptr) return;
    RenderState& state = *fFrame.fState;
    if (state.projectionPoints == nullptr) return;
    // Last in, first out: a node comes before its subtree, and the children of a node are
    // visited from the last to the first.
    std::vector<KivDisplayListNode*> stack;
    // The order decides the default slots: for a root with children A then B, the walk goes root,
    // B, A, and a light in B gets the lower index.
    if (fFrame.fDisplayList->root != nullptr) stack.push_back(fFrame.fDisplayList->root);
    int32_t walkIndex = 0;
    while (!stack.empty()) {
        KivDisplayListNode* node = stack.back();
        stack.pop_back();
        for (KivDisplayListNode* child = node->firstChild; child != nullptr;
             child = child->nextSibling) {
            stack.push_back(child);
        }
        if (node->kind != KivNodeKind::Light || node->light == nullptr) continue;
        KivLight* light = node->light;
        // The light takes over its node's current matrix first, because its position and target
        // are computed from that orientation. This happens for every light found, even one whose
        // slot is then skipped.
        std::memcpy(light->orientation, node->matrix, sizeof(KivLegacyMatrix));
        // The slot is the light's place in the walk unless the host gave an order of ids. With the
        // order {7, 3}, the light with id 3 goes to slot 1 whenever it is visited.
        int64_t slot = walkIndex++;
        if (state.lightIDOrder != nullptr) {
            const auto& order = *state.lightIDOrder;
            for (size_t i = 0; i < order.size(); ++i) {
                if (order[i] == light->uniqueID) {
                    slot = static_cast<int64_t>(i);
                    break;
                }
            }
        }
        // A negative count sets no limit. Otherwise a slot past the end of the host's array is
        // left out.
        if (state.faceIDCount >= 0 && slot >= state.faceIDCount) continue;
        if (light->kind == KivLightKind::Spot || light->kind == KivLightKind::Point) {
            ProjectLightWidgetPosition(light, state.projectionPoints[slot]);
        } else {
            Fill(state.projectionPoints[slot], kNoLightWidget);
        }
    }
}

// Besides filling the output, this stores the computed position and target in the light itself.
void KivGLEngine::ProjectLightWidgetPosition(KivLight* light, float (&out)[3]) {
    if (light == nullptr || fFrame.fCameras.fCenterCamera == nullptr || fFrame.fState == nullptr)
        return;
    gml::Vector4f position;
    gml::Vector4f target;
    KivComputeLightPositionAndTargetFromOrientationMatrix(position, target, light);
    light->position[0] = position.e[0];
    light->position[1] = position.e[1];
    light->position[2] = position.e[2];
    light->target[0] = target.e[0];
    light->target[1] = target.e[1];
    light->target[2] = target.e[2];
    // With the lighting effects tool active the light is projected as if it lay in the plane z =
    // 0. The position stored in the light keeps its real z.
    const double z = fFrame.fState->lightingEffectsToolActive ? 0.0 : position.e[2];
    const gml::Vector4d window = fFrame.fCameras.fCenterCamera->ProjectVertexDouble(
        gml::Vector4d{position.e[0], position.e[1], z, 1.0});
    out[0] = static_cast<float>(window.e[0]);
    out[1] = static_cast<float>(window.e[1]);
    out[2] = static_cast<float>(window.e[2]);
}

// ----- Barycentric weights of a window point -----------------------------------------------------

bool KivGetBarycentricCoordinates(const boost::shared_ptr<const TulCamera>& camera,
                                  const float* point, const KivMesh* mesh, int triangle,
                                  float* weights, float* depth) {
    // Zeroed first, so input that is turned down early leaves zeros. A failure at the final sum
    // leaves unscaled weights behind, so go by the return value.
    if (weights != nullptr) weights[0] = weights[1] = weights[2] = 0.0f;
    if (camera == nullptr || point == nullptr || weights == nullptr || mesh == nullptr ||
        triangle < 0 || triangle >= mesh->faceCount) {
        return false;
    }
    const KivFace& face = mesh->faces[triangle];
    if (face.cornerCount < 3 || face.vertexIndices == nullptr) return false;
    float corner[3][4];
    for (int c = 0; c < 3; ++c) {
        const int v = face.vertexIndices[c];
        // Each index is checked before its vertex is read, and one bad corner fails the whole
        // triangle.
        if (v < 0 || v >= mesh->vertexCount) return false;
        camera->ProjectVertex(mesh->vertices[v], corner[c]);
    }
    // The plain mean of the corners' depths, not the depth at the point. It is written before the
    // area is tested, so it is set even for a triangle seen edge-on.
    if (depth != nullptr) *depth = (corner[0][2] + corner[1][2] + corner[2][2]) / 3.0f;
    // Signed areas in the window plane: twice the area of (a, b, c), positive counter-clockwise.
    auto area = [](const float* a, const float* b, const float* c) {
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    };
    const float whole = area(corner[0], corner[1], corner[2]);
    // A triangle seen edge-on covers no area in the window, and no weights can be taken from it.
    if (whole == 0.0f || !std::isfinite(whole)) return false;
    const float p[2] = {point[0], point[1]};
    // Each corner's weight is the sub-triangle of the point and the opposite edge, negative
    // when that sub-triangle turns the other way than the whole.
    const float sub[3] = {area(p, corner[1], corner[2]), area(corner[0], p, corner[2]),
                          area(corner[0], corner[1], p)};
    float sum = 0.0f;
    for (int c = 0; c < 3; ++c) {
        // Dividing by the corner's w corrects for perspective. Halfway along an edge on screen the
        // two sub-areas are equal, say 2 each. With w of 1 and 3 they give 1 and 0.333, which
        // scale to 0.75 and 0.25, so the nearer corner counts for more.
        const float w = corner[c][3];
        const float magnitude = 0.5f * std::fabs(sub[c]) / (w != 0.0f ? w : 1.0f);
        weights[c] = (sub[c] * whole < 0.0f) ? -magnitude : magnitude;
        sum += weights[c];
    }
    // A point outside the triangle still succeeds, with at least one negative weight. Only a sum
    // that cannot be divided by fails.
    if (sum == 0.0f || !std::isfinite(sum)) return false;
    for (int c = 0; c < 3; ++c)
        weights[c] /= sum;
    return true;
}
