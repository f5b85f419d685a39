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

void KivGLCacher::SynchronizeGeometryPreviewMaterialList() {
    if (!IsGeometryPreviewPass()) return;
    fGeometryPreview.materials.clear();
    const auto scene = fScene.dataSource.lock();
    const boost::shared_ptr<const TulIMaterialDataSourceList> materials =
        scene ? scene->SceneMaterials() : nullptr;
    const int count = DisplayListMaterialCount();
    for (int i = 0; i < count; ++i)
        AddGeometryPreviewMaterialToMaterialVector(fGeometryPreview.materials, i, fRenderState,
                                                   materials);
}

void KivGLCacher::AddGeometryPreviewMaterial(int index) {
    const auto scene = fScene.dataSource.lock();
    AddGeometryPreviewMaterialToMaterialVector(fGeometryPreview.materials, index, fRenderState,
                                               scene ? scene->SceneMaterials() : nullptr);
}

bool KivGLCacher::UpdateGeometryPreviewMaterialListIfNeeded(bool analyse) {
    if (fRenderState == nullptr) return false;
    const uint64_t faceStyle = fRenderState->settings.faceStyle;
    const bool previewSettings = HasGeometryPreviewSettings();
    const bool meshSelected = fRenderState->geometryPreviewMeshID[0] != '\0';
    const uint64_t stamp = fRenderState->geometryPreviewStamp;

    const auto analysis = [&] {
        if (!analyse || fCaches.materials.empty()) return;
        UpdateMarvaneTextureKeysAndTextureTypes();
    };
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

    if (faceStyle == kKivGeometryPreviewFaceStyle && meshSelected) {
        fGeometryPreview.meshSelected = true;
    } else if (fGeometryPreview.meshSelected) {
        fGeometryPreview.materials.clear();
        writelog("->>>>>>> DEFAULT, NOT GEOMETRY PREVIEW\n");
        fGeometryPreview.meshSelected = false;
        DeallocateAllPreviouslyCachedTextures();
        return leavePreview();
    }

    if (!previewSettings) {
        if (!fGeometryPreview.isPreviewPass) return false;
        fGeometryPreview.materials.clear();
        writelog("->>>>>>> DEFAULT, NOT 3D PRINT PREVIEW\n");
        fGeometryPreview.isPreviewPass = false;
        return leavePreview();
    }

    SynchronizeGeometryPreviewMaterialList();
    if (!fGeometryPreview.isPreviewPass) {
        dropShaders();
        analysis();
    }
    if (fGeometryPreview.lastFaceStyle != faceStyle) {
        fMaterialCacheInitialized = false;
        dropShaders();
        analysis();
    }
    writelog("->>>>>>> MARKING THIS RENDER PASS AS GEOMETRY PREVIEW\n");
    fGeometryPreview.isPreviewPass = true;
    if (fGeometryPreview.materials.empty() || fGeometryPreview.stamp != stamp) {
        fGeometryPreview.stamp = stamp;
        fGeometryPreview.lastFaceStyle = faceStyle;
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
