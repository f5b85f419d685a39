/*
 * Builds up, reports on and tears down the GPU side of one engine. Initialize is the entry: it
 * takes either a ray-trace-only path that makes no context, or the full path that prepares
 * renderers, context, cache and shadows, then binds the renderer and writes the outcome into the
 * bound record. Loss of OpenGL is not an error here: it is recorded in the support flags and the
 * engine carries on without it. The frame's state and record must be bound before Initialize, and
 * the destructor takes the parts down in an order set by who borrows whom.
 */
#include "engine/gl/engine/KivGLEngine.h"

#include <boost/make_shared.hpp>
#include <cctype>
#include <charconv>
#include <cstring>
#include <new>

#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "base/source/KivLog.h"
#include "base/source/KivPaths.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/renderer/KivGLVolumeRenderer.h"
#include "engine/imageinterpolator/KivImageInterpolator.h"
#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLExceptions.h"
#include "opengl_core/Kiv_OpenGLObjectWrappers.h"
#include "scene/source/KivSceneKind.h"
#include "scene/source/KivSceneLists.h"
#include "state/source/RenderRecord.h"
#include "state/source/RenderState.h"

namespace {

// The video memory assumed until the host reports its own.
constexpr int32_t kDefaultVideoRAMBytes = 134217728;

// The host's BGRA order of the output buffer's channels.
constexpr int16_t kHostChannelOrder[4] = {2, 1, 0, 3};

std::unique_ptr<KivIGLEngine> MakeGLEngine() {
    return std::make_unique<KivGLEngine>();
}

// The plug-in's selector handlers create engines through the process-wide factory slot.
[[maybe_unused]] const bool kFactoryInstalled =
    (KivInstalledGLEngineFactory() = &MakeGLEngine, true);

// Logs before resetting, so if the owned object's destructor crashes, the last line in the log
// names it.
template <typename Owner>
void DeleteAndLog(Owner& owned, const char* message) {
    writelog("%s", message);
    owned.reset();
}

// A signed decimal integer at the start of the text (after blanks), or false.
bool ParseLeadingInteger(const char* text, int32_t& value) {
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
    // first. The cast to unsigned char keeps std::isspace defined for bytes above 127.
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text == '+') ++text;
    const char* end = text + std::strlen(text);
    // Parsing stops at the first character that is not a digit, so "  +512 MB" gives 512. Text
    // without a leading number, or a number too large for 32 bits, answers false and leaves value
    // as it was.
    return std::from_chars(text, end, value).ec == std::errc{};
}

}  // namespace

// Marks the engine as being in the given mode for the lifetime of this object. A null engine is
// accepted and makes both ends do nothing.
KivGLEngineOperationModeSetter::KivGLEngineOperationModeSetter(KivGLEngine* engine,
                                                               OperationMode mode)
    : fEngine(engine) {
    if (fEngine != nullptr) fEngine->fOperationMode = mode;
}

// Goes back to idle, not to the mode found at construction, so when two setters for one engine are
// nested, the end of the inner one leaves the engine idle while the outer one still lives.
KivGLEngineOperationModeSetter::~KivGLEngineOperationModeSetter() {
    if (fEngine != nullptr) fEngine->fOperationMode = kOperationModeIdle;
}

KivGLEngine::KivGLEngine() {
    KivSetNoOpenGL(false);
    fSwitches.fLogToFile = KivAskForCookieFile("save_kiv_log.txt");
    KivSetLogMode(0, "");
    if (fSwitches.fLogToFile) KivSetLogMode(2, "kivgl");
    writelog(
        "======================= KivGLEngine() Instantiation Call (DoPrepare3DRenderer() "
        "start) =======================\n");
}

KivGLEngine::~KivGLEngine() {
    writelog(">>>>>>>>>>> Engine destructor!.. <<<<<<<<<<<<<<\n");
    // Runs first, while the context manager still exists; that manager is reset only near the end,
    // after the renderers, buffers and shadows.
    ReleaseGPUResources();
    // The overlay renderer borrows the axis-widget renderer, and both the scene renderer; the
    // scene renderer lets go of the cache before the cache goes.
    fOverlayLayer.DeleteRenderers();
    fRenderers.ShutDownSceneRenderer();
    fFrame.fCameras.fRaytraceCamera.reset();
    fFrame.fCameras.fCenterCamera.reset();
    fRenderers.DeleteVolumeRenderer();
    fMultiView.DeleteLenticularRenderer();
    fMultiPass.Forget();
    fRenderers.DeletePlanarReflectionRenderer();
    fRaytrace.ReleaseGLObjects();
    ReleaseRenderModes();
    writelog("Deleting AGL Window...\n");
    // Only the pointer is cleared; the display list itself is not deleted here.
    fFrame.fDisplayList = nullptr;
    fMultiView.DeleteWorkBuffers();
    writelog("Deleting fTemporaryRaytraceDrawBuffer...\n");
    fRaytrace.ReleaseTracedPixels();
    writelog("Deleting fLeftEyeCamera...\n");
    fFrame.fCameras.fLeftEyeCamera.reset();
    writelog("Deleting fRightEyeCamera...\n");
    fFrame.fCameras.fRightEyeCamera.reset();
    fRenderers.DeleteRenderPasses();
    fRaytrace.DeleteBridgesAndLights();
    fShadows.Destroy();
    // A full release deleted the extra buffer with its context current; one that is still
    // here outlived a ray-trace-only or partial release, and its context is current now or
    // gone, in which case its name is unknown to GL and no deletion is issued.
    writelog("Deleting fReusableExtraBuffer...\n");
    fExtraBuffer.Drop();
    DeleteAndLog(fGLContextManager, "Deleting fGLContextManager...\n");
    fRenderers.DropInterpolator();
    writelog(">>>>>>> Destructor finished! <<<<<<<<<<<\n");
}

// Null until the context manager has been made. The pointer leads into that manager, so it must
// not be kept beyond the manager's life.
const KivHardwareSupportFlags* KivGLEngine::HardwareSupportFlags() const {
    return fGLContextManager != nullptr ? &fGLContextManager->Supports() : nullptr;
}

bool KivGLEngine::DoubleTextureShrinkFactors() {
    if (fGLContextManager == nullptr) return false;
    fGLContextManager->DoubleTextureShrinkFactors();
    return true;
}

void KivGLEngine::ResetImageInterpolatorSourceImages() {
    if (KivImageInterpolator* interpolator = GetImageInterpolator())
        interpolator->SourceImagesChanged();
}

// Two separate causes count: the flag raised on the context manager when initialization fails, and
// the state's glOff. Without a manager and without a state the answer is false.
bool KivGLEngine::OpenGLUnavailable() const {
    const bool noOpenGL = fGLContextManager != nullptr && fGLContextManager->Supports().fNoOpenGL;
    return noOpenGL || (fFrame.fState != nullptr && fFrame.fState->glOff != 0);
}

bool KivGLEngine::Initialize(int& error) {
    fFrame.fRenderingPictureInPicture = false;
    error = kKivNoError;
    // Nothing to prepare for without a bound record.
    if (fFrame.fRecord == nullptr || fFrame.fState == nullptr) {
        error = kKivErrOutOfMemory;
        return false;
    }
    // Taken afresh from the state on every call, so one engine can change between the two paths
    // from one initialization to the next.
    fRaytrace.SetPreparedForRayTracingOnly(fFrame.fState->rayTraceOnly != 0);
    if (fRaytrace.PreparedForRayTracingOnly()) return JustRaytraceModeInitialize(error);
    // Once a manager exists and OpenGL is out, a repeated call succeeds at once without trying
    // again. On the first call there is no manager yet, so the full preparation runs even if glOff
    // is set.
    if (fGLContextManager != nullptr && OpenGLUnavailable()) return true;

    fLedger.fExceptionThrownPreviously = false;
    std::memcpy(fFrame.fRecord->destination.channelPositions, kHostChannelOrder,
                sizeof(kHostChannelOrder));
    const StCallerGLContext callerContext;

    bool result = true;
    try {
        PrepareGLComponents(error);
    } catch (const ExceptionOGL& e) {
        writelog("XXXXXXXXXXX - OpenGL Initialize Try Block: %s: OpenGL error at %s:%d [%s]\n",
                 "OpenGL Exception", e.file, static_cast<int>(e.line), e.message);
        // The result stays true: the engine is still usable without OpenGL, and the record will
        // report the GPU as unusable.
        DeclareGLInitializationFailed();
    } catch (const InternalException& e) {
        writelog("XXXXXXXXXXX - OpenGL Initialize Try Block: %s: OpenGL error at %s:%d [%s]\n",
                 "Internal Exception", e.file, static_cast<int>(e.line), e.message);
    } catch (const kiv_exception&) {
        // Both answer false with the code as it was: the host's prepare reports the failure.
        writelog("XXXXXXXXXXX - OpenGL Initialize Try Block: kiv_exception\n");
        result = false;
    } catch (const std::bad_alloc&) {
        writelog("XXXXXXXXXXX - OpenGL Initialize Try Block: std::bad_alloc\n");
        result = false;
    }

    writelog("\n");
    // Every frame draws through the centre camera: an engine without one is not usable.
    if (result && !CreateCenterCameraIfAbsent()) {
        error = kKivErrOutOfMemory;
        result = false;
    }
    // Without a scene the binding and the clip plane are skipped, and initialization still
    // succeeds.
    if (result && fFrame.fScene != nullptr) {
        const int code = BindRendererAndUpdateClipPlane();
        if (code != kKivNoError) {
            error = code;
            result = false;
        }
    }
    if (result) {
        if (OpenGLUnavailable() && fFrame.fCameras.fCenterCamera != nullptr)
            fFrame.fCameras.fCenterCamera->DisableOpenGLFunctions();
        ReportGPUCapabilities();
        ReportRenderModes();
    }
    FinishInitializationLog();
    return result;
}

// The order matters: the context is checked before the cacher is renewed, and the cacher must
// exist before it is bound to the renderer. The manager is made once and kept, while its context
// is checked on each call. An exception from any step skips the rest, including the reading of the
// marker files, and is sorted out in Initialize.
void KivGLEngine::PrepareGLComponents(int& error) {
    fRenderers.MakeGLRendererIfAbsent();
    InitializeAxisWidgetRenderer();
    fRenderers.MakeUVRendererFor(fFrame.fRecord);
    fRenderers.MakePlanarReflectionRendererIfAbsent();
    if (fGLContextManager == nullptr) fGLContextManager = CreateGLContextManager();
    fGLContextManager->CheckAndPrepareGLContext(error);
    fRenderers.RenewCacher();
    CheckAndInitializeGLShadowSupport();
    fRenderers.BindCacherAndRenderer(*this, fFrame, fSceneDataSource,
                                     &fGLContextManager->Supports(),
                                     !KivAskForCookieFile("kiv_disable_vbo.txt"));
    ReadMarkerFileSwitches();
}

void KivGLEngine::CheckAndInitializeGLShadowSupport() {
    fShadows.Prepare(fFrame.fState,
                     fGLContextManager != nullptr && fGLContextManager->IsCardNVIDIA());
}

void KivGLEngine::CheckAndPrepareVolumeRenderer() {
    fRenderers.PrepareVolumeRenderer(fFrame, HardwareSupportFlags());
}

uint32_t KivGLEngine::GetCurrentBackroundTextureID() {
    return fRenderers.BackgroundTextureID();
}

// Each switch follows the presence of its marker file and is overwritten on every call. The forced
// flush differs: it is only ever turned on here, so removing a marker file does not turn it off
// again.
void KivGLEngine::ReadMarkerFileSwitches() {
    fSwitches.fDisableMaterialPreview = KivAskForCookieFile("kiv_disable_material_preview.txt");
    fSwitches.fDisableShadows = KivAskForCookieFile("kiv_disable_shadows.txt");
    fSwitches.fDisableGeometryPreview = KivAskForCookieFile("kiv_disable_geometry_preview.txt");
    fSwitches.fDisableOverlays = KivAskForCookieFile("kiv_disable_overlays.txt");
    fSwitches.fDisableGPUSkinning = KivAskForCookieFile("kiv_disable_gpu_skinning.txt");
    if (KivAskForCookieFile("kiv_force_gl.txt")) KivSetForceGLFlush(true);
    if (KivAskForCookieFile("rv6_shaders.txt")) {
        KivSetForceGLFlush(true);
        // Has to come after the shadow marker was read above, which would otherwise overwrite it.
        fSwitches.fDisableShadows = true;
    }
    // A hint of 0 or below forces the flush; with 1 the marker files alone decide.
    if (fFrame.fState->flushHint <= 0) KivSetForceGLFlush(true);
    fSwitches.fDumpRaytraceResults = KivAskForCookieFile("dump_rt.txt");
    fSwitches.fDumpGLResults = KivAskForCookieFile("dump_gl.txt");
}

// Raises both the global flag and this engine's own support flags, so OpenGLUnavailable answers
// true from here on. The cacher is dropped before the GPU resources are released.
void KivGLEngine::DeclareGLInitializationFailed() {
    writelog("Declaring Initialization as FAILED...\n");
    KivSetNoOpenGL(true);
    fRenderers.DropCacher();
    KivHardwareSupportFlags& supports = fGLContextManager->Supports();
    supports.fNoOpenGL = true;
    supports.fGPUUsable = false;
    supports.fProgrammableShaders = false;
    ReleaseGPUResources();
    writelog("\n");
}

// Keeps an existing camera. Any exception while making one is turned into a false answer, which
// both callers report as kKivErrOutOfMemory.
bool KivGLEngine::CreateCenterCameraIfAbsent() {
    if (fFrame.fCameras.fCenterCamera != nullptr) return true;
    try {
        fFrame.fCameras.fCenterCamera = boost::make_shared<TulCamera>();
    } catch (...) {
        fFrame.fCameras.fCenterCamera.reset();
    }
    return fFrame.fCameras.fCenterCamera != nullptr;
}

// The renderer gets camera, state and support flags before its clip plane is updated. The flags
// are null on the ray-trace-only path if no context manager was ever made. Both callers make sure
// of the centre camera first.
int KivGLEngine::BindRendererAndUpdateClipPlane() {
    const KivHardwareSupportFlags* supports =
        fGLContextManager != nullptr ? &fGLContextManager->Supports() : nullptr;
    fRenderers.GL()->BindEngineInfo(fFrame.fCameras.fCenterCamera, fFrame.fState, supports);
    int code = kKivNoError;
    fRenderers.GL()->UpdateClipPlane(code);
    return code;
}

// Needs the context manager and a bound record. One flag fills both shader fields, so the host
// sees them always equal: after a declared failure all three fields are 0.
void KivGLEngine::ReportGPUCapabilities() {
    const bool noOpenGL = fGLContextManager->Supports().fNoOpenGL;
    const uint8_t shaders = fGLContextManager->Supports().fProgrammableShaders ? 1 : 0;
    fFrame.fRecord->gpuUsable = noOpenGL ? 0 : 1;
    fFrame.fRecord->shaderSupport = shaders;
    fFrame.fRecord->shadersCompiled = shaders;
}

void KivGLEngine::FinishInitializationLog() {
    // Without the marker file logging is switched off before the closing lines below are written.
    if (!fSwitches.fLogToFile) KivSetLogMode(0, "");
    if (fFrame.fRecord->gpuUsable != 0)
        writelog("+++ GPU hardware reported as USABLE!\n");
    else
        writelog("!!! WARNING: GPU hardware reported as UNUSABLE!\n");
    writelog("+++ End of Engine Initialization.\n");
}

// Makes no context manager and touches no GL context. Setting glOff makes OpenGLUnavailable true
// for every later question asked of this state.
bool KivGLEngine::JustRaytraceModeInitialize(int& error) {
    fFrame.fState->glOff = 1;
    // Tried before the camera is checked, so both are attempted; the lack of either one fails the
    // call.
    const bool renderer = fRenderers.TryMakeGLRenderer();
    if (!CreateCenterCameraIfAbsent() || !renderer) {
        error = kKivErrOutOfMemory;
        return false;
    }
    const int code = BindRendererAndUpdateClipPlane();
    if (code != kKivNoError) {
        error = code;
        return false;
    }
    fFrame.fCameras.fCenterCamera->DisableOpenGLFunctions();
    return true;
}

// The default is stored first and replaced only by a positive number. "268435456" is taken as it
// stands, while a missing text, "0", "-5", "abc" or "4294967296", which overflows 32 bits, all
// leave 134217728.
void KivGLEngine::QueryVideoRAMFromMarvane() {
    fLedger.fVideoRAMBytes = kDefaultVideoRAMBytes;
    if (fFrame.fRecord == nullptr || fFrame.fRecord->videoMemoryText == nullptr) return;
    int32_t value = 0;
    if (ParseLeadingInteger(fFrame.fRecord->videoMemoryText, value) && value > 0)
        fLedger.fVideoRAMBytes = value;
}

void KivGLEngine::CheckVolumeRenderingSupport(int& error) {
    error = kKivNoError;
    // Support is reported without asking the card or the context.
    if (fFrame.fRecord != nullptr) fFrame.fRecord->volumeRenderingSupported = 1;
}

void KivGLEngine::ForceUpdateTransferFunction() {
    if (fRenderers.Volume() != nullptr) fRenderers.Volume()->MarkTransferFunctionOutOfDate();
}

void KivGLEngine::CalculateDocumentSpaceBoundingBox(int&) {}

// True if volumes are on in the main settings, or on the second side of a cross section that is
// itself on, or if the scene is a volume. The second side's setting is ignored while the section
// is off. Without a state the answer is false, whatever the scene.
bool KivGLEngine::IsVolumeRendering() const {
    if (fFrame.fState == nullptr) return false;
    if (fFrame.fState->settings.volumesOn != 0) return true;
    const KivCrossSection& section = fFrame.fState->crossSection;
    if (section.on != 0 && section.secondSide.volumesOn != 0) return true;
    return KivIsVolume(fFrame.fScene);
}
