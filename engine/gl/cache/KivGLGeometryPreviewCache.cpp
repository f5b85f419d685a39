/*
 * Builds and holds the lights and material marks that the geometry preview uses in place of the
 * scene's own. The default lights are filtered from the engine's linked list, tallied, given ids
 * and wrapped in data sources once; a light cacher is then made over that list and updated. The
 * list is owned here while the cacher refers to it weakly, so the list must outlive the cacher's
 * use of it. Material marks are compared with a display list on request, and only real changes are
 * reported.
 */
#include "engine/gl/cache/KivGLGeometryPreviewCache.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstring>
#include <string>

#include "base/source/KivMD5.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/KivIGLCacheEngine.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightDataSource.h"
#include "scene/source/KivMaterial.h"

namespace {

// A material at most this transparent is hidden by the print preview's cutoff.
constexpr float kHiddenMaterialTransparency = 0.5f;

// An empty id becomes the 32 upper-case hexadecimal digits of the MD5 of the whole record.
void GiveLightAnIdWhenItHasNone(KivLight& light) {
    if (light.uniqueID[0] != '\0') return;
    KivMD5Context md5;
    // The digest is taken while the id is still empty, so records with the same bytes receive the
    // same id.
    md5.BlockUpdate(reinterpret_cast<const uint8_t*>(&light), sizeof light);
    const std::string hex = md5.ComputeMD5Digest().GetHexString();
    std::memset(light.uniqueID, 0, sizeof light.uniqueID);
    // Copies at most one byte less than the field holds; the zero fill before it then leaves a
    // terminator.
    std::memcpy(light.uniqueID, hex.data(), std::min(hex.size(), sizeof light.uniqueID - 1));
}

void CountTheLight(KivLightTally& tally, const KivLight& light) {
    if (light.kind == KivLightKind::ImageBased) return;
    const bool spotOrPoint = light.kind == KivLightKind::Spot || light.kind == KivLightKind::Point;
    const bool shadows = light.castsShadows != 0;
    // A soft shadow counts only when the light casts shadows at all: softness 0.3 with
    // castsShadows 0 adds to neither shadow count. Attenuation is likewise ignored for infinite
    // lights.
    tally.CountTheLight(light.kind == KivLightKind::Infinite, light.kind == KivLightKind::Spot,
                        light.kind == KivLightKind::Point, shadows,
                        shadows && light.shadowSoftness > 0.0f,
                        spotOrPoint && light.attenuationOn != 0);
}

}  // namespace

KivGLGeometryPreviewCache::KivGLGeometryPreviewCache() = default;
KivGLGeometryPreviewCache::~KivGLGeometryPreviewCache() = default;

const KivMaterial* KivGLGeometryPreviewCache::Material(int index) const {
    if (index < 0 || index >= static_cast<int>(fGeometryPreviewMaterials.size())) return nullptr;
    return fGeometryPreviewMaterials[index].get();
}

boost::weak_ptr<TulILightDataSourceList> KivGLGeometryPreviewCache::DefaultLightList(
    KivIGLCacheEngine* engine) {
    // Once a list exists the engine argument is no longer looked at. After a failure the member is
    // empty, so the next call tries again.
    if (fGeometryPreviewLightList) return fGeometryPreviewLightList;
    try {
        auto list = boost::make_shared<KivLightListDataSourceImplementation>();
        KivLightTally tally;
        std::vector<KivLight*> kept;
        KivLight* first =
            engine != nullptr ? engine->GetDefault3DPrintingPreviewLightList() : nullptr;
        for (KivLight* light = first; light != nullptr;
             light = reinterpret_cast<KivLight*>(light->list.next)) {
            // Skipped before the tally, so the tally describes exactly the lights that end up in
            // the list.
            if (light->on == 0 || light->intensity <= 0.0f) continue;
            CountTheLight(tally, *light);
            // Writes into the engine's own record, and does so before the record is wrapped in a
            // data source.
            GiveLightAnIdWhenItHasNone(*light);
            kept.push_back(light);
        }
        list->Clear();
        for (KivLight* light : kept)
            list->AddLight(boost::make_shared<KivLightDataSourceImplementation>(light));
        list->SetLightTally(tally);
        list->FromString(GetUniqueTimeBasedMD5Hash().c_str());
        // Stored only when complete, so an exception halfway leaves no partly filled list behind.
        fGeometryPreviewLightList = list;
    } catch (...) {
        fGeometryPreviewLightList.reset();
    }
    return fGeometryPreviewLightList;
}

void KivGLGeometryPreviewCache::CacheDefaultLights(KivIGLCacheEngine* engine) {
    if (fGeometryPreviewLightCacher) return;
    // The cacher locks its weak reference at each update; fGeometryPreviewLightList is what keeps
    // the list alive for it.
    fGeometryPreviewLightCacher =
        std::make_unique<KivGLLightCacher>(DefaultLightList(engine), std::string());
    fGeometryPreviewLightCacher->UpdateLightCache();
}

void KivGLGeometryPreviewCache::ForgetMaterials() {
    fGeometryPreviewMaterials.clear();
    fGeometryPreviewStamp = kKivNoGeometryPreviewStamp;
}

bool KivGLGeometryPreviewCache::UpdateHiddenMaterials(const KivDisplayList* displayList) {
    if (displayList == nullptr) return false;
    bool changed = false;
    const size_t count = std::min(displayList->materials.size(), fHiddenMaterials.size());
    for (size_t i = 0; i < count; ++i) {
        const KivMaterial* material = displayList->materials[i];
        // The limit is inclusive: transparency 0.5 is hidden, 0.51 is not. A null material counts
        // as not hidden, which also removes a mark set earlier for that index.
        const bool hidden =
            material != nullptr && material->transparency <= kHiddenMaterialTransparency;
        if (fHiddenMaterials[i] != hidden) {
            fHiddenMaterials[i] = hidden;
            changed = true;
        }
    }
    return changed;
}
