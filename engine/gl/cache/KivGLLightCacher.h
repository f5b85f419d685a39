#pragma once
// The scene's lights in shading form: for every light of a light data-source list one
// KivCachedLightParameters (position or direction, target, colour × intensity, spot cone terms,
// attenuation terms and a copy of the light record), kept in a map by the light's unique id and
// the record it comes from (as the list's change hash is made), and rebuilt only when that hash
// changes. Two lights that share an id are still two lights: both reach the shaders, and the
// cacher logs that they share it. The surface shader walks the cached light list, weak
// references to the map's entries in ascending unique-id order (not scene order), at each
// material switch.
//
// The cacher also owns the scene's cached image-based light, for its whole life, and switches it
// on, off and re-caches it as the scene's image-based light changes; an update that meets no
// image-based light releases its GPU resources.
//
// The GPU resource cacher owns two, one for the scene and one for the geometry preview, each bound
// to a light list that it borrows weakly. Angles are in degrees, full cone angles. Host calling
// thread only, the engine's GL context current.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/gl/cache/KivCachedLightParameters.h"
#include "engine/gl/cache/KivGLCachedImageBasedLight.h"
#include "engine/rendercore/source/datasources/TulILightDataSource.h"
#include "engine/rendercore/source/datasources/TulILightDataSourceList.h"
#include "engine/rendercore/source/signatures/KivLightTally.h"
#include "scene/source/KivLight.h"

// What UpdateLightCache returns when the cached lights were rebuilt (or there is no list): the GPU
// resource cacher's change flag for lights.
inline constexpr int kKivLightsChanged = 4;

// A spot light whose target lies this close to its position (squared distance) is given a target 10
// units further along z; an infinite light whose direction is shorter than this shines along (1, 1,
// 1).
inline constexpr float kKivDegenerateLightExtent = 1e-25f;
// Attenuation of spot and point lights without distances: fading from 200,000 to 300,000 units,
// that is none in any scene.
inline constexpr float kKivNoAttenuationStart = 200000.0f;
inline constexpr float kKivNoAttenuationEnd = 300000.0f;
// Cone term x of point and infinite lights: above every cosine, so no cone cuts them.
inline constexpr float kKivNoConeCosine = 1.5f;

using KivCachedLightList = std::vector<boost::weak_ptr<KivCachedLightParameters>>;
// A cached light's key: the data source's unique id, then the address of the light record it
// wraps (of the data source itself for sources of other kinds).
using KivCachedLightKey = std::pair<std::string, std::uintptr_t>;
using KivCachedLightMap = std::map<KivCachedLightKey, boost::shared_ptr<KivCachedLightParameters>>;

class KivGLLightCacher {
  public:
    KivGLLightCacher(const boost::weak_ptr<TulILightDataSourceList>& lightList,
                     const std::string& name);
    virtual ~KivGLLightCacher() = default;
    KivGLLightCacher(const KivGLLightCacher&) = delete;
    KivGLLightCacher& operator=(const KivGLLightCacher&) = delete;

    // Empties the map and drops the cached light list.
    void ClearLightCache();
    // The list's tally when it is the scene model's light list, else an empty tally.
    KivLightTally GetLightTally() const;
    // kKivLightsChanged when the cached lights were rebuilt (the list's hash changed, or there
    // was no cached light list yet) or no list is available, else 0. Entries of unchanged
    // lists are updated in place.
    int UpdateLightCache();
    void CreateOrUpdateCachedLightFromLightDataSource(
        const boost::shared_ptr<const TulILightDataSource>& source);
    // Re-caches the image-based light with light unless it already holds a light of the same unique
    // id; nothing for a null light or one that is not image-based.
    void RecacheIBL(const KivLight* light);
    boost::weak_ptr<KivGLCachedImageBasedLight> GetCachedIBL() const { return fCachedIBL; }
    // Null until the first rebuild.
    boost::shared_ptr<KivCachedLightList> CachedLightListPtr() const { return fCachedLightList; }
    // The cached lights were rebuilt since the shadow maps were last drawn from them: the maps
    // are stale. The shadow pass marks the content used.
    bool HasNewContent() const { return fNewContent; }
    void MarkContentUsed() { fNewContent = false; }

    const std::string& Name() const { return fName; }
    // The unique id of the image-based light met by the last update; empty for none.
    const std::string& ImageBasedLightID() const { return fImageBasedLightID; }
    // The last image-based light met was switched off.
    bool ImageBasedLightOff() const { return fImageBasedLightOff; }
    const KivCachedLightMap& CachedLights() const { return fCachedLights; }

  private:
    void RebuildCachedLightList();

    boost::weak_ptr<TulILightDataSourceList> fLightList;
    std::string fLastHash;
    // std::less<std::string> orders ids byte by byte; records of one id follow by address.
    KivCachedLightMap fCachedLights;
    boost::shared_ptr<KivCachedLightList> fCachedLightList;
    boost::shared_ptr<KivGLCachedImageBasedLight> fCachedIBL;
    std::string fName;
    std::string fImageBasedLightID;
    bool fImageBasedLightOff = false;
    bool fNewContent = false;
};

// Fills entry's light copy and shading vectors from light (spot, point, infinite and image-based
// lights; any other kind leaves entry untouched). A switched-off light keeps the effective colour
// it had.
void UpdateLightParameters(const boost::shared_ptr<KivCachedLightParameters>& entry,
                           const KivLight* light);
