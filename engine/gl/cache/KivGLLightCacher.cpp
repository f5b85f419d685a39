/*
 * Turns the scene's light records into the vectors that shading reads and keeps them in a map
 * between frames. An update locks the light list, compares its hash with the last one, empties the
 * map if it changed, and then passes every data source through the create-or-update step. That
 * step also drives the image-based light and notes its id, which the update reads afterwards to
 * decide whether its GPU resources can go. The list of weak references is rebuilt last, from the
 * finished map, so the map alone keeps the entries alive.
 */
#include "engine/gl/cache/KivGLLightCacher.h"

#include <boost/make_shared.hpp>
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/source/KivLog.h"
#include "scene/source/KivLightDataSource.h"
#include "scene/source/KivLightPlacement.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
// A spot cone narrower than this (full angle, degrees) keeps the outer cosine for its inner edge:
// the inner cone is the outer one shrunk by this much.
constexpr float kSpotEdgeDegrees = 2.0f;
constexpr float kSpotTargetLift = 10.0f;
// 1 / tan(half cone angle) of a cone of zero width would be infinite; this keeps it finite (a cone
// of 2e-4 degrees behaves the same).
constexpr float kMinimumConeTangent = 1e-6f;

// Fills x with the cosine of the half cone angle, y with the inner cosine, z with 1 / tan(half)
// and w with the half angle in radians. For a cone of 60 and a hotspot of 40 degrees these are
// about 0.866, 0.940, 1.732 and 0.524.
void SpotConeTerms(gml::Vector4f& cone, const KivLight& light) {
    const float outer = light.coneAngle;
    const float inner = light.hotspotAngle;
    const float half = outer * 0.5f * kRadiansPerDegree;
    const float tangent = std::tan(half);
    cone.e[0] = std::cos(half);
    cone.e[2] =
        std::fabs(tangent) < kMinimumConeTangent ? 1.0f / kMinimumConeTangent : 1.0f / tangent;
    cone.e[3] = half;
    if (outer >= kSpotEdgeDegrees)
        cone.e[1] = std::cos((outer - kSpotEdgeDegrees) * 0.5f * kRadiansPerDegree);
    // Comes after the derived inner edge so that a hotspot angle of zero or more replaces it. With
    // a negative hotspot and a cone of 60 degrees, y stays at cos(29 degrees), about 0.875.
    if (inner >= 0.0f) cone.e[1] = std::cos(inner * 0.5f * kRadiansPerDegree);
}

gml::Vector4f AttenuationTerms(const KivLight& light) {
    const float falloff = light.falloffPowerOn != 0 ? light.falloffPower : 0.0f;
    // The first component tells the two cases apart: 1 with the light's own distances, 0 with the
    // far default ones. The falloff power is carried in both.
    if (light.attenuationOn == 1)
        return gml::Vector4f(1.0f, light.attenuationInner, light.attenuationOuter, falloff);
    return gml::Vector4f(0.0f, kKivNoAttenuationStart, kKivNoAttenuationEnd, falloff);
}

// Another entry of the map has key's id: keys of one id are neighbours in the map's order.
bool SharesIDWithAnotherLight(const KivCachedLightMap& lights, const KivCachedLightKey& key) {
    // The key must already be in the map. With ids a, a, b, the first entry finds its twin after
    // it and the second finds it before it, so looking at both neighbours is enough.
    const auto at = lights.find(key);
    if (at == lights.end()) return false;
    const auto next = std::next(at);
    if (next != lights.end() && next->first.first == key.first) return true;
    return at != lights.begin() && std::prev(at)->first.first == key.first;
}

bool IsImageBased(const KivLight* light) {
    return light != nullptr && light->kind == KivLightKind::ImageBased;
}

}  // namespace

void UpdateLightParameters(const boost::shared_ptr<KivCachedLightParameters>& entry,
                           const KivLight* light) {
    if (entry == nullptr || light == nullptr) return;
    const KivLightKind kind = light->kind;
    if (kind != KivLightKind::Spot && kind != KivLightKind::Point &&
        kind != KivLightKind::Infinite && kind != KivLightKind::ImageBased)
        return;
    KivCachedLightParameters& p = *entry;
    p.light = *light;
    gml::Vector4f position, target;
    KivComputeLightPositionAndTargetFromOrientationMatrix(position, target, light);
    const float px = position.e[0], py = position.e[1], pz = position.e[2];
    float tx = target.e[0], ty = target.e[1], tz = target.e[2];
    switch (kind) {
        case KivLightKind::Spot: {
            const float dx = px - tx, dy = py - ty, dz = pz - tz;
            // Without this a target on top of the position would give the spot no direction. For
            // both at (5, 5, 5) the target becomes (5, 5, 15).
            if (dx * dx + dy * dy + dz * dz < kKivDegenerateLightExtent) tz += kSpotTargetLift;
            // The fourth component is 1 for a position and 0 for the direction of an infinite
            // light.
            p.positionOrDirection = gml::Vector4f(px, py, pz, 1.0f);
            p.target = gml::Vector4f(tx, ty, tz, 1.0f);
            SpotConeTerms(p.coneTerms, *light);
            break;
        }
        case KivLightKind::Point:
            p.positionOrDirection = gml::Vector4f(px, py, pz, 1.0f);
            p.coneTerms.e[0] = kKivNoConeCosine;
            break;
        case KivLightKind::Infinite: {
            // Points from the target back to the light and is stored without normalising: position
            // (0, 0, 10) with target (0, 0, 0) gives (0, 0, 10, 0). The length is used only for
            // the degenerate test.
            gml::Vector4f direction(px - tx, py - ty, pz - tz, 0.0f);
            const float length =
                std::sqrt(direction.e[0] * direction.e[0] + direction.e[1] * direction.e[1] +
                          direction.e[2] * direction.e[2]);
            if (length < kKivDegenerateLightExtent)
                direction = gml::Vector4f(1.0f, 1.0f, 1.0f, 0.0f);
            p.positionOrDirection = direction;
            p.coneTerms.e[0] = kKivNoConeCosine;
            break;
        }
        // Reached by image-based lights, which have no position, target or cone terms to set;
        // their record copy, colour and attenuation are still written.
        default:
            break;
    }
    if (light->on != 0) {
        const float intensity = light->intensity;
        // Intensity is multiplied in here: colour (1, 0.5, 0) at intensity 2 is stored as (2, 1,
        // 0, 1), so components may exceed 1.
        p.effectiveColor = gml::Vector4f(light->color[0] * intensity, light->color[1] * intensity,
                                         light->color[2] * intensity, 1.0f);
    }
    // This value remains for infinite and image-based lights; spot and point lights replace it.
    p.attenuationTerms = gml::Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    if (kind == KivLightKind::Spot || kind == KivLightKind::Point)
        p.attenuationTerms = AttenuationTerms(*light);
}

KivGLLightCacher::KivGLLightCacher(const boost::weak_ptr<TulILightDataSourceList>& lightList,
                                   const std::string& name)
    : fLightList(lightList),
      fCachedIBL(boost::make_shared<KivGLCachedImageBasedLight>()),
      fName(name) {}

// Clearing the map expires the weak references in any list still held elsewhere. Dropping the list
// makes the next UpdateLightCache rebuild even if the hash is the same.
void KivGLLightCacher::ClearLightCache() {
    fCachedLights.clear();
    fCachedLightList.reset();
}

KivLightTally KivGLLightCacher::GetLightTally() const {
    const boost::shared_ptr<TulILightDataSourceList> list = fLightList.lock();
    // The cast of a null pointer yields null, so an expired list and a list of another kind both
    // end in the empty tally.
    const auto* sceneList = dynamic_cast<const KivLightListDataSourceImplementation*>(list.get());
    return sceneList != nullptr ? sceneList->GetLightTally() : KivLightTally();
}

int KivGLLightCacher::UpdateLightCache() {
    // Emptied first, so that after the loop an empty id means this update met no image-based
    // light.
    fImageBasedLightID.clear();
    const boost::shared_ptr<TulILightDataSourceList> list = fLightList.lock();
    if (list == nullptr) return kKivLightsChanged;
    // Without a list (a new or cleared cache) the lights are rebuilt whatever the hash says,
    // or the shaders would see none until the scene changed.
    const bool changed = list->HashChanged(fLastHash) || fCachedLightList == nullptr;
    // Clearing before the loop is what removes lights that left the scene, since the loop only
    // adds or updates entries.
    if (changed) ClearLightCache();
    // Runs for an unchanged list too, which refreshes the entries in place and keeps existing
    // references to them valid.
    for (const boost::shared_ptr<const TulILightDataSource>& source : list->LightDataSourceList())
        CreateOrUpdateCachedLightFromLightDataSource(source);
    // Released once when the scene loses its image-based light, not again every frame.
    if (fImageBasedLightID.empty() && fCachedIBL->HoldsResources())
        fCachedIBL->ReleaseGPUResources();
    if (changed) {
        // Has to follow the loop, because it copies references from the map that the loop fills.
        RebuildCachedLightList();
        fNewContent = true;
    }
    fLastHash = list->GetHash();
    return changed ? kKivLightsChanged : 0;
}

void KivGLLightCacher::RebuildCachedLightList() {
    // A new list is made instead of refilling the old one, so a caller still holding the earlier
    // pointer does not see it change during a walk.
    fCachedLightList = boost::make_shared<KivCachedLightList>();
    fCachedLightList->reserve(fCachedLights.size());
    for (const auto& [id, entry] : fCachedLights)
        fCachedLightList->emplace_back(entry);
}

void KivGLLightCacher::CreateOrUpdateCachedLightFromLightDataSource(
    const boost::shared_ptr<const TulILightDataSource>& source) {
    if (source == nullptr) return;
    const std::string& id = source->UniqueID();
    const auto* sceneSource = dynamic_cast<const KivLightDataSourceImplementation*>(source.get());
    const KivLight* light = sceneSource != nullptr ? sceneSource->GetKivLight() : nullptr;
    const void* record = light != nullptr ? static_cast<const void*>(light) : source.get();
    const KivCachedLightKey key(id, reinterpret_cast<std::uintptr_t>(record));
    // The subscript inserts a null pointer for an unknown key, which is how the next test
    // recognises a light met for the first time.
    boost::shared_ptr<KivCachedLightParameters>& entry = fCachedLights[key];
    if (entry == nullptr) {
        entry = boost::make_shared<KivCachedLightParameters>();
        // Asked only for a newly made entry, so the message appears once per rebuild and not at
        // every update. The entry is already in the map, as the lookup needs.
        if (SharesIDWithAnotherLight(fCachedLights, key))
            writelog("--- Lights share the unique id %s: each is lit on its own.\n", id.c_str());
    }
    // A source of another kind keeps its default-constructed entry, which therefore still reaches
    // the cached light list.
    if (light == nullptr) return;
    UpdateLightParameters(entry, light);
    if (!IsImageBased(light)) return;
    if (light->on != 0) {
        fImageBasedLightOff = false;
        fCachedIBL->SetImageBasedLightPtr(light);
        fCachedIBL->EnableTextures(true);
        fCachedIBL->CacheImageBasedLight();
    } else {
        // A light that is switched off has its scale and colour reset, and this branch does not
        // release its GPU resources.
        fImageBasedLightOff = true;
        fCachedIBL->ResetIBLScaleAndColor();
    }
    // Set for a switched-off light as well: a non-empty id stops UpdateLightCache from releasing
    // the resources of a light that is still in the scene.
    fImageBasedLightID = id;
}

void KivGLLightCacher::RecacheIBL(const KivLight* light) {
    if (!IsImageBased(light)) return;
    const KivLight* held = fCachedIBL->GetImageBasedLight();
    // Compares the whole id field, including any bytes after the terminator.
    if (held != nullptr &&
        std::memcmp(held->uniqueID, light->uniqueID, sizeof light->uniqueID) == 0)
        return;
    // The old light's resources are released before the pointer moves to the new light and its
    // textures are cached.
    fCachedIBL->ReleaseGPUResources();
    fCachedIBL->SetImageBasedLightPtr(light);
    fCachedIBL->EnableTextures(true);
    fCachedIBL->CacheImageBasedLight();
}
