// The volume entry: volume scenes, and surface meshes shown as volumes, drawn by the volume
// renderer through the GL scene renderer's volume walk.

#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/gl/engine/KivGLEngine.h"
#include "engine/gl/renderer/KivGLVolumeRenderer.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneKind.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderRecord.h"

// Checks that a volume was asked for and can be drawn, then hands the frame to the volume
// renderer. err is not reset here: the early returns leave the caller's value, and only a failed
// draw or missing renderer changes it.
void KivGLEngine::RenderVolume(int& err, const boost::shared_ptr<TulCamera>& camera,
                               bool rendererFlag, bool surfaceAsVolume) {
    if (fFrame.fState == nullptr || fFrame.fRecord == nullptr) return;
    const KivRenderSettings& primary = fFrame.fState->settings;
    // Any one of three requests is enough to go on: the FaceIDs style, a nonzero volumesOn, or a
    // surface to be shown as a volume.
    if (primary.faceStyle != KivFaceStyle::FaceIDs && !primary.volumesOn && !surfaceAsVolume)
        return;
    const bool volumeScene = fFrame.fScene != nullptr && KivIsVolume(fFrame.fScene);
    // Only the value 1 is refused for a scene without volumes; other nonzero values continue to
    // the renderer.
    if (!volumeScene && primary.volumesOn == 1 && !surfaceAsVolume) {
        const KivMesh* first = fFrame.fScene != nullptr && !fFrame.fScene->meshes.empty()
                                   ? fFrame.fScene->meshes[0]
                                   : nullptr;
        writelog("ERROR:\nVolume Render Settings - %d\n", 1);
        writelog("Mesh as volume flag - %d\n", first != nullptr ? first->volume : 0);
        writelog("\t\t==> Volume rendering impossible, bailing!\n");
        return;
    }
    if (surfaceAsVolume) writelog("Volume From Surface rendering starting!...\n");
    writelog("Firing volume renderer up...\n");
    // Comes before the renderers are fetched below, so that the pointers tested there reflect this
    // preparation.
    CheckAndPrepareVolumeRenderer();

    RenderDrawBuffer& buffer = fFrame.fRecord->destination;
    const KivHardwareSupportFlags* supports = HardwareSupportFlags();
    KivGLVolumeRenderer* volume = fRenderers.Volume();
    KivGLRenderer* renderer = fRenderers.GL();
    if (supports != nullptr && supports->fVolumeRendering && volume != nullptr &&
        renderer != nullptr) {
        // Straight into the host's view the composite keeps premultiplied colour.
        volume->SetPremultipliedOutput(buffer.pixels == nullptr);
        volume->SetVolumeFromSurface(surfaceAsVolume);
        renderer->BindEngineInfo(camera, fFrame.fState, supports);
        renderer->fVolumeDisplayList = fFrame.fDisplayList;
        // The result is dropped on purpose: an error remaining from earlier work must not be
        // reported as this frame's.
        volume->TakeFrameError();
        renderer->RenderVolume(rendererFlag);
        if (const int volumeError = volume->TakeFrameError(); volumeError != kKivNoError) {
            writelog("!Volume rendering failed (error %d)!\n", volumeError);
            err = volumeError;
        }
        return;
    }
    // A volume document that cannot be drawn is no empty picture.
    err = kKivErrFailure;
    writelog("!Volume rendering failed, returning empty buffer!\n");
    // Describes the untouched host buffer as packed rows of four bytes per pixel, so a tile 640
    // wide gets 2560.
    if (buffer.pixels != nullptr)
        buffer.rowBytes = 4 * (buffer.tileRect.right - buffer.tileRect.left);
}
