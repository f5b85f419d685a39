#pragma once
// What the 3D-print (geometry) preview keeps apart from the scene's own cache: the preview
// copies of the scene materials, the preview's fixed lights with their light cacher, the
// change stamp and face style of the last preview pass, and the materials that the print
// preview's cutoff hides.
//
// Ownership: owned by value by the cacher, which decides when a preview starts and ends; the
// preview light cacher is owned here, the light list is shared with it. Threads: host thread
// only, the cacher's GL context current when the light cacher is made or dropped. Errors:
// none reported; the default light list comes back empty when making it failed.

#include <bit>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/rendercore/source/datasources/TulILightDataSourceList.h"

class KivGLLightCacher;
class KivIGLCacheEngine;
struct KivDisplayList;
struct KivMaterial;

// The stamp held while no geometry preview was seen: the bits of -1.0.
inline constexpr uint64_t kKivNoGeometryPreviewStamp = std::bit_cast<uint64_t>(-1.0);
// The face style assumed before the first geometry-preview pass.
inline constexpr uint64_t kKivInitialLastFaceStyle = 128;

struct KivGLGeometryPreviewCache {
    KivGLGeometryPreviewCache();
    ~KivGLGeometryPreviewCache();
    KivGLGeometryPreviewCache(const KivGLGeometryPreviewCache&) = delete;
    KivGLGeometryPreviewCache& operator=(const KivGLGeometryPreviewCache&) = delete;

    // The preview material at index; null out of range.
    const KivMaterial* Material(int index) const;
    // The preview's lights: the engine's default 3D-printing lights that are on and shine,
    // each given an id when it has none; made once and kept. Empty when making it failed.
    boost::weak_ptr<TulILightDataSourceList> DefaultLightList(KivIGLCacheEngine* engine);
    // The light cacher over the default light list, made and updated on first use.
    void CacheDefaultLights(KivIGLCacheEngine* engine);
    // The preview materials are dropped and the stamp forgotten.
    void ForgetMaterials();
    // Each material of the list that is at most half transparent is marked hidden; true when
    // a mark changed. Only the entries that the hidden list already holds are looked at.
    bool UpdateHiddenMaterials(const KivDisplayList* displayList);

    boost::shared_ptr<TulILightDataSourceList> fGeometryPreviewLightList;
    std::unique_ptr<KivGLLightCacher> fGeometryPreviewLightCacher;
    uint64_t fGeometryPreviewStamp = kKivNoGeometryPreviewStamp;
    bool fIsGeometryPreviewPass = false;
    std::vector<boost::shared_ptr<const KivMaterial>> fGeometryPreviewMaterials;
    uint64_t fLastFaceStyle = kKivInitialLastFaceStyle;
    // The last update saw the preview face style with a preview mesh named.
    bool fGeometryPreviewMeshSelected = false;
    // The host's print-preview cutoff was positive at the last walk.
    bool fPrintPreviewCutoffActive = false;
    std::vector<bool> fHiddenMaterials;
};
