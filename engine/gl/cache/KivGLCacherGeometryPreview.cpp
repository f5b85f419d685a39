// The 3D-print (geometry) preview: preview copies of the scene materials, the fixed preview
// lights with their own light cacher, and the per-frame switch between preview and ordinary
// rendering.

#include "base/source/KivLog.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/shared/KivGeometryPreviewMaterials.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivMaterialDataSource.h"
#include "state/source/RenderState.h"

// Keeps preview copies of the scene's materials and decides per frame whether the cacher serves
// the 3D-print preview or ordinary rendering. UpdateGeometryPreviewMaterialListIfNeeded compares
// the render state with the flags, face style and stamp remembered in fGeometryPreview. On a
// switch it drops the shader pointers and raises the recompile flags, which the later material
// synchronisation acts on. The preview lights have a cacher of their own, chosen through
// fUseGeometryPreviewLightCacher.
void KivGLCacher::SynchronizeGeometryPreviewMaterialList() {
    if (!IsGeometryPreviewPass()) return;
    fGeometryPreview.fGeometryPreviewMaterials.clear();
    const auto scene = fScene.fSceneDataSource.lock();
    const boost::shared_ptr<const TulIMaterialDataSourceList> materials =
        scene ? scene->SceneMaterials() : nullptr;
    const int count = DisplayListMaterialCount();
    for (int i = 0; i < count; ++i)
        AddGeometryPreviewMaterialToMaterialVector(fGeometryPreview.fGeometryPreviewMaterials, i,
                                                   fRenderState, materials);
}

// Works on the list as it stands, without clearing it first as the full synchronisation does; an
// expired scene passes a null material list.
void KivGLCacher::AddGeometryPreviewMaterial(int index) {
    const auto scene = fScene.fSceneDataSource.lock();
    AddGeometryPreviewMaterialToMaterialVector(fGeometryPreview.fGeometryPreviewMaterials, index,
                                               fRenderState,
                                               scene ? scene->SceneMaterials() : nullptr);
}

bool KivGLCacher::UpdateGeometryPreviewMaterialListIfNeeded(bool analyse) {
    if (fRenderState == nullptr) return false;
    const uint64_t faceStyle = fRenderState->settings.faceStyle;
    const bool previewSettings = HasGeometryPreviewSettings();
    const bool meshSelected = fRenderState->geometryPreviewMeshID[0] != '\0';
    const uint64_t stamp = fRenderState->geometryPreviewStamp;

    const auto analysis = [&] {
        if (!analyse || fCaches.fCachedMaterials.empty()) return;
        UpdateMarvaneTextureKeysAndTextureTypes();
    };
    // Only marks the work: the pointers go now, while the rebuilding waits for the frame's
    // SynchronizeMaterialShaders, which reads and clears fRecompileAllShaders.
    const auto dropShaders = [&] {
        ClearPerMaterialShaderPointers();
        fRecompileAllShaders = true;
        fReloadAllTextures = true;
    };
    const auto leavePreview = [&] {
        dropShaders();
        SynchronizeGeometryPreviewMaterialList();
        analysis();
        return true;
    };

    // The selection is remembered so that the first frame without it enters the second branch,
    // cleans up once and clears the flag; later frames pass both branches by.
    if (faceStyle == kKivGeometryPreviewFaceStyle && meshSelected) {
        fGeometryPreview.fGeometryPreviewMeshSelected = true;
    } else if (fGeometryPreview.fGeometryPreviewMeshSelected) {
        fGeometryPreview.fGeometryPreviewMaterials.clear();
        writelog("->>>>>>> DEFAULT, NOT GEOMETRY PREVIEW\n");
        fGeometryPreview.fGeometryPreviewMeshSelected = false;
        DeallocateAllPreviouslyCachedTextures();
        return leavePreview();
    }

    // Ordinary frames after ordinary frames leave here with false and cost nothing further; only
    // the first one after a preview does the clean-up.
    if (!previewSettings) {
        if (!fGeometryPreview.fIsGeometryPreviewPass) return false;
        fGeometryPreview.fGeometryPreviewMaterials.clear();
        writelog("->>>>>>> DEFAULT, NOT 3D PRINT PREVIEW\n");
        fGeometryPreview.fIsGeometryPreviewPass = false;
        return leavePreview();
    }

    SynchronizeGeometryPreviewMaterialList();
    if (!fGeometryPreview.fIsGeometryPreviewPass) {
        dropShaders();
        analysis();
    }
    // Clearing fMaterialCacheInitialized makes the next SynchronizeMaterialTextures run
    // InitializeMaterialCache again, so a new face style starts from a new material cache.
    if (fGeometryPreview.fLastFaceStyle != faceStyle) {
        fMaterialCacheInitialized = false;
        dropShaders();
        analysis();
    }
    writelog("->>>>>>> MARKING THIS RENDER PASS AS GEOMETRY PREVIEW\n");
    // Set only after the test for the first preview frame above, which would otherwise never see
    // the change.
    fGeometryPreview.fIsGeometryPreviewPass = true;
    // With stamp 7 held, a frame carrying 8 stores 8 and returns true; the next frame with 8
    // returns false, provided the list has materials.
    if (fGeometryPreview.fGeometryPreviewMaterials.empty() ||
        fGeometryPreview.fGeometryPreviewStamp != stamp) {
        fGeometryPreview.fGeometryPreviewStamp = stamp;
        fGeometryPreview.fLastFaceStyle = faceStyle;
        return true;
    }
    return false;
}

boost::weak_ptr<TulILightDataSourceList> KivGLCacher::Get3DPrintingDefaultLightList() {
    return fGeometryPreview.DefaultLightList(fEngine);
}

void KivGLCacher::CacheDefaultLightListForGeometryPreview(bool) {
    fGeometryPreview.CacheDefaultLights(fEngine);
    fUseGeometryPreviewLightCacher = true;
}
