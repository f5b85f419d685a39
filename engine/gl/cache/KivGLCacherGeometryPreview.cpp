// The 3D-print (geometry) preview: preview copies of the scene materials, the fixed preview
// lights with their own light cacher, and the per-frame switch between preview and ordinary
// rendering.

#include <boost/make_shared.hpp>
#include <cstring>

#include "base/source/KivLog.h"
#include "base/source/KivMD5.h"
#include "engine/gl/cache/KivGLCacher.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"
#include "engine/shared/KivGeometryPreviewMaterials.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightDataSource.h"
#include "scene/source/KivMaterialDataSource.h"
#include "state/source/RenderState.h"

namespace {

// An empty id becomes the 32 upper-case hexadecimal digits of the MD5 of the whole record.
void GiveLightAnIdWhenItHasNone(KivLight& light) {
    if (light.uniqueID[0] != '\0') return;
    KivMD5Context md5;
    md5.BlockUpdate(reinterpret_cast<const uint8_t*>(&light), sizeof light);
    const std::string hex = md5.ComputeMD5Digest().GetHexString();
    std::memset(light.uniqueID, 0, sizeof light.uniqueID);
    std::memcpy(light.uniqueID, hex.data(), std::min(hex.size(), sizeof light.uniqueID - 1));
}

}  // namespace

void KivGLCacher::SynchronizeGeometryPreviewMaterialList() {
    if (!IsGeometryPreviewPass()) return;
    fGeometryPreviewMaterials.clear();
    const auto scene = fSceneDataSource.lock();
    const boost::shared_ptr<const TulIMaterialDataSourceList> materials =
        scene ? scene->SceneMaterials() : nullptr;
    const int count = DisplayListMaterialCount();
    for (int i = 0; i < count; ++i)
        AddGeometryPreviewMaterialToMaterialVector(fGeometryPreviewMaterials, i, fRenderState,
                                                   materials);
}

void KivGLCacher::AddGeometryPreviewMaterial(int index) {
    const auto scene = fSceneDataSource.lock();
    AddGeometryPreviewMaterialToMaterialVector(fGeometryPreviewMaterials, index, fRenderState,
                                               scene ? scene->SceneMaterials() : nullptr);
}

bool KivGLCacher::UpdateGeometryPreviewMaterialListIfNeeded(bool analyse) {
    if (fRenderState == nullptr) return false;
    const uint64_t faceStyle = fRenderState->settings.faceStyle;
    const bool previewSettings = HasGeometryPreviewSettings();
    const bool meshSelected = fRenderState->geometryPreviewMeshID[0] != '\0';
    const uint64_t stamp = fRenderState->geometryPreviewStamp;

    const auto analysis = [&] {
        if (!analyse || fCachedMaterials.empty()) return;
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
        fGeometryPreviewMeshSelected = true;
    } else if (fGeometryPreviewMeshSelected) {
        fGeometryPreviewMaterials.clear();
        writelog("->>>>>>> DEFAULT, NOT GEOMETRY PREVIEW\n");
        fGeometryPreviewMeshSelected = false;
        DeallocateAllPreviouslyCachedTextures();
        return leavePreview();
    }

    if (!previewSettings) {
        if (!fIsGeometryPreviewPass) return false;
        fGeometryPreviewMaterials.clear();
        writelog("->>>>>>> DEFAULT, NOT 3D PRINT PREVIEW\n");
        fIsGeometryPreviewPass = false;
        return leavePreview();
    }

    SynchronizeGeometryPreviewMaterialList();
    if (!fIsGeometryPreviewPass) {
        dropShaders();
        analysis();
    }
    if (fLastFaceStyle != faceStyle) {
        fMaterialCacheInitialized = false;
        dropShaders();
        analysis();
    }
    writelog("->>>>>>> MARKING THIS RENDER PASS AS GEOMETRY PREVIEW\n");
    fIsGeometryPreviewPass = true;
    if (fGeometryPreviewMaterials.empty() || fGeometryPreviewStamp != stamp) {
        fGeometryPreviewStamp = stamp;
        fLastFaceStyle = faceStyle;
        return true;
    }
    return false;
}

boost::weak_ptr<TulILightDataSourceList> KivGLCacher::Get3DPrintingDefaultLightList() {
    if (fGeometryPreviewLightList) return fGeometryPreviewLightList;
    try {
        auto list = boost::make_shared<KivLightListDataSourceImplementation>();
        KivLightTally tally;
        std::vector<KivLight*> kept;
        KivLight* first =
            fEngine != nullptr ? fEngine->GetDefault3DPrintingPreviewLightList() : nullptr;
        for (KivLight* light = first; light != nullptr;
             light = reinterpret_cast<KivLight*>(light->list.next)) {
            if (light->on == 0 || light->intensity <= 0.0f) continue;
            if (light->kind != KivLightKind::ImageBased) {
                const bool spotOrPoint =
                    light->kind == KivLightKind::Spot || light->kind == KivLightKind::Point;
                const bool shadows = light->castsShadows != 0;
                tally.CountTheLight(light->kind == KivLightKind::Infinite,
                                    light->kind == KivLightKind::Spot,
                                    light->kind == KivLightKind::Point, shadows,
                                    shadows && light->shadowSoftness > 0.0f,
                                    spotOrPoint && light->attenuationOn != 0);
            }
            GiveLightAnIdWhenItHasNone(*light);
            kept.push_back(light);
        }
        list->Clear();
        for (KivLight* light : kept)
            list->AddLight(boost::make_shared<KivLightDataSourceImplementation>(light));
        list->SetLightTally(tally);
        list->FromString(GetUniqueTimeBasedMD5Hash().c_str());
        fGeometryPreviewLightList = list;
    } catch (...) {
        fGeometryPreviewLightList.reset();
    }
    return fGeometryPreviewLightList;
}

void KivGLCacher::CacheDefaultLightListForGeometryPreview(bool) {
    if (!fGeometryPreviewLightCacher) {
        fGeometryPreviewLightCacher =
            std::make_unique<KivGLLightCacher>(Get3DPrintingDefaultLightList(), std::string());
        fGeometryPreviewLightCacher->UpdateLightCache();
    }
    fUseGeometryPreviewLightCacher = true;
}
