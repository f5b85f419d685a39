/*
 * Draws the scene's faces, mirrored in the ground plane, into a texture that the main pass
 * samples. DoRender prepares the target and deals with failures, RenderReflection clears it and
 * works out the mirrored view, and StreamMirroredGeometry walks the display list with the mirror
 * set on the renderer. Scope guards put back the target, viewport, matrices, render state and
 * mirror pointers, also when the walk throws. The view lives on RenderReflection's stack, so the
 * renderer's pointers to it must not outlast the walk.
 */
#include "engine/gl/renderer/KivGLPlanarReflectionRenderer.h"

#include <GL/glew.h>

#include <cmath>
#include <exception>
#include <memory>
#include <new>

#include "base/math/KivPlanes.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "base/source/KivScopedValue.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "engine/gl/renderer/KivIGLRendererEngine.h"
#include "engine/gl/renderer/KivRendererScopeGuards.h"
#include "engine/rendercore/source/camera/KivVisiblePortionOfGroundPlane.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLGlobalState.h"
#include "opengl_core/KivGLMatrixContext.h"
#include "opengl_core/KivGLStateSaving.h"
#include "state/source/RenderState.h"

namespace {

// The eye counts as lying in the ground plane below this distance.
constexpr float kEyeInPlane = 1e-8f;
// A modelview whose inverse determinant is this small (or not finite) is not inverted.
constexpr float kSmallestReciprocalDeterminant = 1e-16f;
// The internal failure code of a reflection target that cannot be drawn into.
constexpr int kReflectionTargetFailure = 6;

// Puts a render state back as it was when the guard was made.
class RenderStateRestore {
  public:
    explicit RenderStateRestore(RenderState& state)
        : mState(state), mSaved(std::make_unique<RenderState>(state)) {}
    // Assigns through the reference, so the guarded state has to outlive the guard.
    ~RenderStateRestore() { mState = *mSaved; }
    RenderStateRestore(const RenderStateRestore&) = delete;
    RenderStateRestore& operator=(const RenderStateRestore&) = delete;

  private:
    RenderState& mState;
    std::unique_ptr<RenderState> mSaved;
};

}  // namespace

bool KivComputePlanarReflectionView(KivPlanarReflectionView& out, const gml::Vector4f& eye,
                                    const gml::Matrix4f& modelview, const gml::Matrix4f& projection,
                                    const gml::Vector4f& point, const gml::Vector4f& normal) {
    gml::Vector4f plane;
    KivPlanePointAndNormalToABCD(plane, point, normal);
    // The weight is set to 1 whatever the caller passed, so that the dot product below includes
    // the plane's offset.
    const gml::Vector4f eyePoint(eye.x(), eye.y(), eye.z(), 1.0f);
    const float side = gml::Dot4(plane, eyePoint);
    // The negated comparison refuses a NaN distance as well as an eye in the plane. Neither false
    // return in this function writes to out.
    if (!(std::fabs(side) >= kEyeInPlane)) return false;
    // The plane is turned until the eye is on its negative side. For the ground z = 0 and an eye
    // at height 5 the plane's value becomes -z: -5 at the eye and +2 at a point 2 below the
    // ground.
    if (side > 0.0f) plane = -plane;

    float reciprocal = 0.0f;
    const gml::Matrix4f inverse = gml::Inverse(modelview, &reciprocal);
    // Dividing by a zero determinant gives a reciprocal that is not finite, so a singular
    // modelview is refused here.
    if (!std::isfinite(reciprocal) || !(std::fabs(reciprocal) > kSmallestReciprocalDeterminant))
        return false;

    // A plane is a row vector: E·MV⁻¹ keeps its value at every point carried by MV.
    out.worldPlane = plane;
    // The plane is held as a column, so the row product is written transposed: (E·MV⁻¹)ᵀ =
    // MV⁻ᵀ·Eᵀ. If MV lowers z by 5, the plane (0, 0, -1, 0) becomes (0, 0, -1, -5), which still
    // gives -5 at the eye, now the origin.
    out.eyeSpaceMirrorPlane = gml::Transpose(inverse) * plane;
    KivCalculateWorldToReflectedWorldMatrix(out.reflection, point, normal);
    // Points are mirrored in world space first and then carried into eye space; the other order
    // would mirror them about the wrong plane.
    out.mirroredModelview = modelview * out.reflection;
    out.viewProjection = projection * modelview;
    return true;
}

KivGLPlanarReflectionRenderer::KivGLPlanarReflectionRenderer(KivIGLRendererEngine* services,
                                                             KivGLRenderer* renderer)
    : KivGLSupplementalRenderer(nullptr, renderer), mServices(services) {}

KivGLPlanarReflectionRenderer::~KivGLPlanarReflectionRenderer() = default;

void KivGLPlanarReflectionRenderer::ReleaseGPUResources() {
    RCONTEXT()->DeleteRenderTarget(fReflectionFBO);
}

uint32_t KivGLPlanarReflectionRenderer::GetReflectionTextureID() const {
    const KivGLExtraBuffer* buffer = mServices ? mServices->GetReusableExtraBuffer() : nullptr;
    return buffer != nullptr ? buffer->texture : kKivReflectionNoGLName;
}

uint32_t KivGLPlanarReflectionRenderer::GetReflectionDepthTextureID() const {
    return mServices != nullptr ? mServices->PersistentDepthTexture() : kKivReflectionNoGLName;
}

// With no buffer the size is -1, which a real width cannot be.
int KivGLPlanarReflectionRenderer::GetReflectionTextureWidth() const {
    const KivGLExtraBuffer* buffer = mServices ? mServices->GetReusableExtraBuffer() : nullptr;
    return buffer != nullptr ? buffer->width : -1;
}

int KivGLPlanarReflectionRenderer::GetReflectionTextureHeight() const {
    const KivGLExtraBuffer* buffer = mServices ? mServices->GetReusableExtraBuffer() : nullptr;
    return buffer != nullptr ? buffer->height : -1;
}

void KivGLPlanarReflectionRenderer::DoRender() {
    if (mServices == nullptr || mRenderer == nullptr) return;
    // The reflection borrows this texture as its depth attachment; without one the pass is skipped
    // before any state changes.
    const uint32_t depthTexture = mServices->PersistentDepthTexture();
    if (depthTexture == kKivReflectionNoGLName) return;

    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    glFlush();
    const KivGLExtraBuffer* buffer = nullptr;
    // Memory that runs out while mirroring fails the frame, once the targets are back: a frame
    // without the reflection, or without the ground it lies on, is no success.
    std::exception_ptr outOfMemory;
    {
        // Declared outside the try block, so the previous target comes back on the early return,
        // after a caught failure, and before the mipmaps are built.
        const StRestoreRenderTarget previousTarget;
        writelog(">>>>> Binding On Canvas Control FaceID FBO, current FBO is %d\n",
                 previousTarget.Previous());
        // The framebuffer is made once and kept for later frames; the colour and depth textures
        // are attached anew on each pass.
        if (fReflectionFBO == static_cast<int32_t>(kKivReflectionNoGLName)) {
            writelog(">>>>> Creating On Canvas Control FaceID FBO...\n");
            fReflectionFBO = gl->GenerateNewRenderTargetID();
            writelog(">>>>> NEW On Canvas Control FaceID FBO is %d\n", fReflectionFBO);
        }
        KIV_CHECK_GL();
        buffer = mServices->AcquireReusableExtraBuffer();
        if (buffer == nullptr) {
            writelog("ERROR: Cannot acquire extra rendering buffer.\n");
            return;
        }
        const StRestoreViewport viewport;
        try {
            // Saving the matrices takes memory too: inside, so that the targets come back.
            const StSavedMatrices matrices;
            gl->SetRenderTarget(fReflectionFBO);
            KIV_CHECK_GL();
            KivRTextureUnitState* unit = gl->TextureUnit();
            // GL turns a texture name into a texture object when it is first bound, and attaching
            // needs such an object. It is unbound again so that the unit does not hold the texture
            // about to be drawn into.
            unit->Bind2DTexture(static_cast<int32_t>(buffer->texture));
            unit->Bind2DTexture(0);
            gl->Attach2DTextureToCurrentRenderTargetAsColor(static_cast<int32_t>(buffer->texture));
            gl->Attach2DTextureToCurrentRenderTargetAsDepth(static_cast<int32_t>(depthTexture));
            if (gl->CheckGLErrorWarn() || !gl->IsCurrentRenderTargetOK()) {
                writelog(">>>>> ERROR! !!!!!!!!!!!!ALERT: fReflectionFBO:  color buffer error\n");
                // The throw leaves the drawing but not the function: a handler below logs it, and
                // the extra buffer is still released.
                throw kReflectionTargetFailure;
            }
            RenderReflection(buffer->width, buffer->height);
        } catch (const std::bad_alloc&) {
            // The exception is stored and not rethrown on the spot, because the buffer has yet to
            // be handed back.
            outOfMemory = std::current_exception();
        } catch (KivErrorCode code) {
            // The matrix stacks throw the engine's memory code.
            if (code == kKivErrOutOfMemory) outOfMemory = std::make_exception_ptr(std::bad_alloc());
            writelog("ERROR!: Reflection rendering threw %d!!!!!!!!!!!!!!\n",
                     static_cast<int>(code));
        } catch (...) {
            writelog("ERROR!: Reflection rendering threw!!!!!!!!!!!!!!\n");
        }
        writelog(">>>>> Restoring FBO %d...\n", previousTarget.Previous());
    }
    // The name is copied out before the release, after which the buffer record is no longer ours
    // to read.
    const int32_t texture = static_cast<int32_t>(buffer->texture);
    mServices->ReleaseReusableExtraBuffer();
    // Failures other than lack of memory were just logged, so the frame goes on to the mipmaps
    // with whatever the texture holds.
    if (outOfMemory) std::rethrow_exception(outOfMemory);
    KIV_CHECK_GL();

    // The main pass samples the reflection at the catchers' screen size.
    writelog("Generating MipMaps!...\n");
    KivRTextureUnitState* unit0 = gl->TextureUnit(0);
    unit0->Bind2DTexture(texture);
    // Drawing into the texture changes its base level alone, so the smaller levels have to be
    // rebuilt from it on each pass.
    unit0->GenerateMipMap();
    unit0->Bind2DTexture(0);
    KIV_CHECK_GL();
    writelog("MipMap setup complete! \n");
    KIV_CHECK_GL();
}

void KivGLPlanarReflectionRenderer::RenderReflection(int32_t width, int32_t height) {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    // GL clears obey the write masks: with one switched off, the clear below would leave old
    // colour or depth in place.
    gl->EnableColorWriteMask();
    gl->EnableDepthWriteMask();
    // Alpha starts at 0, so pixels that no mirrored face covers stay fully transparent.
    gl->SetColorBufferClearValue(0.0f, 0.0f, 0.0f, 0.0f);
    gl->SetDepthBufferClearValue(1.0f);
    // The clear comes before the tests for a camera and a ground plane, so a frame without either
    // gets an empty reflection and not the last one.
    gl->ClearCurrentRenderTarget(kKivClearColor | kKivClearDepth);
    writelog(">>>>> Rendering GPU Reflection...\n");

    // Locking holds a share of the camera until the walk is over; an expired pointer counts as no
    // camera.
    const boost::shared_ptr<TulCamera> camera = fCamera.lock();
    float point[3] = {}, normal[3] = {}, matrix[4][4] = {};
    if (camera && mServices->GetCurrentGroundPlaneData(point, normal, matrix)) {
        KivPlanarReflectionView view;
        if (KivComputePlanarReflectionView(
                view, camera->GetCameraPosition(), camera->GetModelViewMatrixSSE(),
                camera->GetTileProjectionMatrixSSE(), gml::Point(point[0], point[1], point[2]),
                gml::Direction(normal[0], normal[1], normal[2]))) {
            fViewProjection = view.viewProjection;
            const StSavedMatrices matrices;
            // The modelview alone is mirrored. The projection stays the camera's own, so a
            // mirrored point lands on the screen where the ground shows it.
            KivLoadSSEMatrixAsGL(kKivModelviewMatrixMode, view.mirroredModelview);
            KivLoadSSEMatrixAsGL(kKivProjectionMatrixMode, camera->GetTileProjectionMatrixSSE());
            StreamMirroredGeometry(view, width, height);
        }
    }
    KIV_CHECK_GL();
    writelog(">>>>> Finished!\n");
    KIV_CHECK_GL();
}

void KivGLPlanarReflectionRenderer::StreamMirroredGeometry(const KivPlanarReflectionView& view,
                                                           int32_t width, int32_t height) {
    GlobalRendererContextStateSingleton* gl = RCONTEXT();
    gl->SetViewport(0, 0, width, height);
    KIV_CHECK_GL();
    writelog("OK\n");
    KIV_CHECK_GL();
    gl->DisableBlending();
    gl->EnableColorWriteMask();
    gl->EnableDepthWriteMask();
    gl->EnableDepthTest();
    KivActivateDefaultShader();

    RenderState* state = mRenderer->GetRenderStatePtr();
    if (state == nullptr) return;
    // Both switches are read before the render state is edited for the walk. The second side
    // counts only while the cross section is on.
    const bool firstSideFaces = state->settings.facesOn != 0;
    const bool secondSideFaces =
        state->crossSection.on != 0 && state->crossSection.secondSide.facesOn != 0;

    // Only faces are mirrored; the state goes back whole, also when the walk throws.
    const RenderStateRestore restore(*state);
    state->settings.edgesOn = 0;
    state->crossSection.secondSide.edgesOn = 0;
    state->settings.verticesOn = 0;

    // The reflection clips like the side whose faces are drawn; with both sides drawn the
    // plane is left as the sections leave it.
    KivClipPlane& clip = mRenderer->GetClipPlane();
    // With the second side alone, the flipped plane is used; with the first alone, the plane as
    // stored; with both, neither branch runs.
    if (secondSideFaces && !firstSideFaces) {
        // The second side clips with the flipped plane: keep the flipped eye-space equation
        // while the stored plane is put back.
        clip.Flip();
        mRenderer->ActivateClipPlane(nullptr, false);
        gml::Vector4f flippedEyeSpace;
        clip.GetSSEEyeSpaceClipPlaneEquation(flippedEyeSpace);
        clip.Flip();
        clip.SetSSEEyeSpaceClipPlaneEquation(flippedEyeSpace);
    } else if (!(firstSideFaces && secondSideFaces)) {
        mRenderer->ActivateClipPlane(nullptr, false);
    }
    // Without faces on either side the texture stays as it was cleared.
    if (!firstSideFaces && !secondSideFaces) return;

    const StRenderingReflection reflecting;
    // Mirroring reverses the winding.
    const StReverseCullingSide reversed;
    // The catchers show the reflection in the main pass, so they are left out of the image they
    // will sample.
    const StShadowCatchersIncluded noCatchers(false);
    // In the mirrored scene the plane's sign tells the two sides of the ground apart. A point 2
    // above it is mirrored to 2 below and gives +2; a point 1 below is mirrored to 1 above and
    // gives -1.
    const KivScopedValue<const gml::Vector4f*> mirrorPlane(
        mRenderer->fReflection.fReflectionClipPlane, &view.eyeSpaceMirrorPlane);
    const KivScopedValue<const gml::Matrix4f*> mirror(mRenderer->fReflection.fReflectionMatrix,
                                                      &view.reflection);
    // The guards above must still be alive here, since the walk reads the mirror through the
    // renderer; they unwind in reverse order when it returns or throws.
    mRenderer->WalkDisplayListTreeStreamGeometry();
}
