/*
 * Turns a display list into the mesh, light and material data sources that renderers read.
 * NeedsRebuild and UpdateWithKivDataStructures walk the list in the same order and count positions
 * and triangles alike, so the face-id base checked by one is the base used by the other.
 * mGeometries holds the entries by key, and mKnownPlacements remembers entries by walk position to
 * spare the key lookup. Existing parts have just their hashes refreshed, so NeedsRebuild has to be
 * asked before an update if replaced records are to be noticed. Lights and materials have update
 * calls of their own, independent of the mesh update.
 */
#include "scene/source/KivSceneDataSourceAdapter.h"

#include <boost/make_shared.hpp>
#include <cstring>
#include <vector>

#include "base/source/KivMD5.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSource.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivDisplayListWalk.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightDataSource.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialDataSource.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshDataSource.h"
#include "scene/source/KivPlacementDataSources.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneKind.h"

namespace {

constexpr unsigned int kLightUniqueIDLength = 36;
constexpr unsigned int kTallyDefinedBytes = 11;  // four 16-bit counts and three flags
// The alignment of the 16-bit counts rounds the struct up to 12 bytes, leaving a padding byte of
// no fixed value. Hashing it could make equal tallies look different. A new member that shifts
// attenuation stops the build here until the length is revised.
static_assert(offsetof(KivLightTally, attenuation) + 1 == kTallyDefinedBytes);

// Parts are created const-qualified for the renderers; the adapter made them and may
// refresh them.
template <class T>
void RefreshHash(const boost::shared_ptr<const T>& part) {
    const_cast<T*>(part.get())->UpdateHash();
}

// Creates the missing parts of entry, in the order geometry, bones, morph targets,
// transformation, and refreshes the hashes of the existing ones.
void FillTransformedMesh(TulITransformedMeshDataSource& entry, const KivMesh* mesh,
                         const KivDisplayListNode* node, int faceIdBase) {
    // mesh, node and faceIdBase reach just the parts created here; an existing geometry keeps the
    // base it was built with, which is why Matches compares all three.
    if (entry.mGeometry == nullptr)
        entry.mGeometry =
            boost::make_shared<KivMeshDataSourceImplementation>(mesh, node, faceIdBase);
    else
        RefreshHash(entry.mGeometry);
    if (entry.mBones == nullptr)
        entry.mBones = boost::make_shared<KivBoneDataSourceImplementation>(mesh, node);
    else
        RefreshHash(entry.mBones);
    if (entry.mMorphTargets == nullptr)
        entry.mMorphTargets = boost::make_shared<KivMorphDataSourceImplementation>(mesh, node);
    else
        RefreshHash(entry.mMorphTargets);
    if (entry.mTransformation == nullptr)
        entry.mTransformation = boost::make_shared<KivTransformImplementation>(node);
    else
        RefreshHash(entry.mTransformation);
}

// What the light list is built from: the lights that shine, and their tally.
struct CollectedLights {
    std::vector<const KivLight*> lights;
    KivLightTally tally;
};

void CountLight(KivLightTally& tally, const KivLight& light, bool ignoreShadows) {
    const KivLightKind kind = light.kind;
    const bool attenuable = kind == KivLightKind::Spot || kind == KivLightKind::Point;
    // soft builds on casts, so ignoreShadows clears both: a casting light of softness 0.5 then
    // counts as neither casting nor soft.
    const bool casts = !ignoreShadows && light.castsShadows != 0;
    const bool soft = casts && light.shadowSoftness > 0.0f;
    tally.CountTheLight(kind == KivLightKind::Infinite, kind == KivLightKind::Spot,
                        kind == KivLightKind::Point, casts, soft,
                        attenuable && light.attenuationOn != 0);
}

// Places every light at its node and collects the lights that shine.
CollectedLights CollectLights(const KivDisplayList& list, bool ignoreShadows) {
    CollectedLights collected;
    KivWalkDisplayList(list.root, [&](const KivDisplayListNode& node) {
        KivLight* light = KivLightOfNode(node);
        if (light == nullptr) return true;
        // Done before the on test, so a light that is switched off still gets its node's matrix.
        std::memcpy(light->orientation, node.matrix, sizeof(KivLegacyMatrix));
        // The negated comparison also rejects a NaN intensity.
        if (light->on == 0 || !(light->intensity > 0.0f)) return true;
        // Image-based lights stay out of the tally but are still collected, and so still enter the
        // hash.
        if (light->kind != KivLightKind::ImageBased)
            CountLight(collected.tally, *light, ignoreShadows);
        collected.lights.push_back(light);
        return true;
    });
    return collected;
}

std::string HashOf(const CollectedLights& collected) {
    KivMD5Context context;
    for (const KivLight* light : collected.lights) {
        context.BlockUpdate(reinterpret_cast<const unsigned char*>(light->uniqueID),
                            kLightUniqueIDLength);
        // Hashes the address itself, not the record behind it. A replaced record changes the hash
        // even under the same id, while a new positive intensity in the same record does not and
        // leaves the list in place.
        context.BlockUpdate(reinterpret_cast<const unsigned char*>(&light), sizeof(light));
    }
    context.BlockUpdate(reinterpret_cast<const unsigned char*>(&collected.tally),
                        kTallyDefinedBytes);
    return context.ComputeMD5Digest().GetHexString();
}

}  // namespace

KivSceneDataSourceAdapterImplementation::KivSceneDataSourceAdapterImplementation()
    : mCreationStamp(GetUniqueTimeBasedMD5Hash()) {
    mGeometries = boost::make_shared<TulITransformedMeshDataSourceList>();
    mMaterials = boost::make_shared<KivMaterialListDataSourceImplementation>();
    mLights = boost::make_shared<KivLightListDataSourceImplementation>();
}

void KivSceneDataSourceAdapterImplementation::UpdateHash() {
    mHash = kTulConstantHash;
}

bool KivSceneDataSourceAdapterImplementation::NeedsRebuild(const KivDisplayList* list,
                                                           const KivScene*, int faceIdBase) const {
    if (list == nullptr) return false;
    // Triangles met so far. With faceIdBase 100 and meshes of 12 and 20 triangles the bases are
    // 100 and 112, so removing or resizing the first mesh shifts the base of the second and breaks
    // its match.
    int running = 0;
    std::size_t placements = 0;
    const bool allMatch = KivWalkDisplayList(list->root, [&](const KivDisplayListNode& node) {
        const KivMesh* mesh = KivMeshOfNode(node);
        if (mesh == nullptr) return true;
        if (!Matches(EntryAt(placements, mesh, &node), mesh, &node, faceIdBase + running))
            return false;
        running += mesh->triangleCount;
        ++placements;
        return true;
    });
    // Tested before the counts, because a mismatch stops the walk early and leaves placements
    // short.
    if (!allMatch) return true;
    const std::size_t held = mGeometries != nullptr ? mGeometries->mMeshes.size() : 0;
    // Catches removals at the end of the list: three entries held and two placements that both
    // match still call for a rebuild.
    return placements != held;
}

bool KivSceneDataSourceAdapterImplementation::FoundAndMatches(const KivMesh* mesh,
                                                              const KivDisplayListNode* node,
                                                              int faceIdBase) const {
    return Matches(LEGACYGetAnimatedMeshDataSourceFromKiv(mesh, node).get(), mesh, node,
                   faceIdBase);
}

bool KivSceneDataSourceAdapterImplementation::Matches(const TulITransformedMeshDataSource* entry,
                                                      const KivMesh* mesh,
                                                      const KivDisplayListNode* node,
                                                      int faceIdBase) {
    if (entry == nullptr) return false;
    // A null geometry or one of another class gives null here and counts as no match. The other
    // three parts are not compared.
    const auto* geometry =
        dynamic_cast<const KivMeshDataSourceImplementation*>(entry->mGeometry.get());
    return geometry != nullptr && geometry->GetKivMesh() == mesh &&
           geometry->GetKivNode() == node && geometry->GetFirstTriangleFaceID() == faceIdBase;
}

TulITransformedMeshDataSource* KivSceneDataSourceAdapterImplementation::KnownEntryAt(
    std::size_t position, const KivMesh* mesh, const KivDisplayListNode* node) const {
    if (position >= mKnownPlacements.size()) return nullptr;
    // Equal addresses alone are not enough: a record may be reused under a new id, which belongs
    // to a different key. The ids are compared byte for byte to catch that.
    const KnownPlacement& known = mKnownPlacements[position];
    // The same records with the same ids make the same key.
    if (known.mesh != mesh || known.node != node ||
        std::memcmp(known.uniqueIDs, mesh->uniqueID, kKivNodeUniqueIDLength) != 0 ||
        std::memcmp(known.uniqueIDs + kKivNodeUniqueIDLength, node->uniqueID,
                    kKivNodeUniqueIDLength) != 0)
        return nullptr;
    return known.entry.get();
}

TulITransformedMeshDataSource* KivSceneDataSourceAdapterImplementation::EntryAt(
    std::size_t position, const KivMesh* mesh, const KivDisplayListNode* node) const {
    if (TulITransformedMeshDataSource* known = KnownEntryAt(position, mesh, node)) return known;
    // The shared pointer returned here is gone at the end of the statement; the entry lives on
    // because mMeshes also holds it.
    return LEGACYGetAnimatedMeshDataSourceFromKiv(mesh, node).get();
}

void KivSceneDataSourceAdapterImplementation::RememberPlacement(
    std::size_t position, const KivMesh* mesh, const KivDisplayListNode* node,
    const boost::shared_ptr<TulITransformedMeshDataSource>& entry) {
    if (position >= mKnownPlacements.size()) mKnownPlacements.resize(position + 1);
    KnownPlacement& known = mKnownPlacements[position];
    known.mesh = mesh;
    known.node = node;
    std::memcpy(known.uniqueIDs, mesh->uniqueID, kKivNodeUniqueIDLength);
    std::memcpy(known.uniqueIDs + kKivNodeUniqueIDLength, node->uniqueID, kKivNodeUniqueIDLength);
    known.entry = entry;
}

void KivSceneDataSourceAdapterImplementation::UpdateWithKivDataStructures(
    const KivDisplayList* list, const KivScene* scene, int faceIdBase) {
    if (list == nullptr || scene == nullptr) return;
    int running = 0;
    std::size_t placements = 0;
    KivWalkDisplayList(list->root, [&](const KivDisplayListNode& node) {
        const KivMesh* mesh = KivMeshOfNode(node);
        if (mesh == nullptr) return true;
        const int base = faceIdBase + running;
        // Both ways end in FillTransformedMesh; the known path merely skips making the key and
        // searching the list.
        if (TulITransformedMeshDataSource* known = KnownEntryAt(placements, mesh, &node))
            FillTransformedMesh(*known, mesh, &node, base);
        else
            RememberPlacement(placements, mesh, &node, CreateOrUpdatePlacement(mesh, &node, base));
        running += mesh->triangleCount;
        ++placements;
        return true;
    });
    // Drops what is remembered from a longer earlier walk. The entries themselves stay in mMeshes,
    // where NeedsRebuild then finds more entries than placements.
    mKnownPlacements.resize(placements);
    mGeometries->mSceneBoundingBox = scene->boundingBox;
    mGeometries->mUpAxis = scene->up;
    mSceneIsVolume = KivIsVolume(scene);
    mSceneIsLightingEffectSuperResolutionTextureContainer =
        scene->lightingEffectTextureContainer != 0;
}

void KivSceneDataSourceAdapterImplementation::CreateOrUpdateAnimatedMeshDataSourceFromKiv(
    const KivMesh* mesh, const KivDisplayListNode* node, int faceIdBase) {
    // The entry is not remembered by position, as it has none here; later walks find it by key.
    CreateOrUpdatePlacement(mesh, node, faceIdBase);
}

const boost::shared_ptr<TulITransformedMeshDataSource>&
KivSceneDataSourceAdapterImplementation::CreateOrUpdatePlacement(const KivMesh* mesh,
                                                                 const KivDisplayListNode* node,
                                                                 int faceIdBase) {
    // Indexing adds an empty slot for an unknown key, and the reference lets the next line fill
    // that slot in place.
    boost::shared_ptr<TulITransformedMeshDataSource>& entry =
        mGeometries->mMeshes[GetNodeUniqueIDFromKivIDs(mesh, node)];
    if (entry == nullptr) entry = boost::make_shared<TulITransformedMeshDataSource>();
    FillTransformedMesh(*entry, mesh, node, faceIdBase);
    return entry;
}

boost::shared_ptr<TulITransformedMeshDataSource>
KivSceneDataSourceAdapterImplementation::LEGACYGetAnimatedMeshDataSourceFromKiv(
    const KivMesh* mesh, const KivDisplayListNode* node) const {
    if (mesh == nullptr || mGeometries == nullptr) return {};
    const auto found = mGeometries->mMeshes.find(GetNodeUniqueIDFromKivIDs(mesh, node));
    if (found == mGeometries->mMeshes.end()) return {};
    return found->second;
}

boost::shared_ptr<TulILightDataSourceList>
KivSceneDataSourceAdapterImplementation::UpdateLightDataSourceFromKiv(const KivDisplayList* list,
                                                                      bool ignoreShadows) {
    if (list == nullptr) return mLights;
    auto* lights = dynamic_cast<KivLightListDataSourceImplementation*>(mLights.get());
    if (lights == nullptr) return {};

    // Collecting comes before the hash test because it also writes the light orientations, which
    // have to follow the nodes even when the list is kept.
    const CollectedLights collected = CollectLights(*list, ignoreShadows);
    const std::string hash = HashOf(collected);
    if (lights->SameHash(hash)) {
        // Entries exist only for the supported kinds, in collection order.
        int entry = 0;
        // entry advances for supported lights alone: if the second of three is unsupported, the
        // first and third go to entries 0 and 1, matching how they were added below.
        for (const KivLight* light : collected.lights) {
            if (KivLightKindSupported(light)) lights->UpdateLight(entry++, light);
        }
        return mLights;
    }
    lights->Clear();
    lights->SetLightTally(KivLightTally());
    for (const KivLight* light : collected.lights) {
        if (KivLightKindSupported(light))
            lights->AddLight(boost::make_shared<KivLightDataSourceImplementation>(light));
    }
    lights->SetLightTally(collected.tally);
    // Kept for the SameHash test of the next call.
    lights->FromString(hash.c_str());
    return mLights;
}

boost::shared_ptr<TulIMaterialDataSourceList>
KivSceneDataSourceAdapterImplementation::UpdateMaterialDataSourceFromKiv(
    const KivDisplayList* list) {
    auto* materials = dynamic_cast<KivMaterialListDataSourceImplementation*>(mMaterials.get());
    if (materials == nullptr) return {};
    // Clearing comes before the null test, so a null list leaves an empty material list. No hash
    // is compared, so the entries are made anew on each call.
    materials->Clear();
    materials->SetGroundPlaneMaterialIndex(TulIMaterialDataSourceList::kNoGroundPlaneMaterial);
    if (list == nullptr) return mMaterials;
    for (std::size_t i = 0; i < list->materials.size(); ++i) {
        // A null material still gets a data source below, which keeps each position equal to its
        // index in the display list. With ground-plane materials at 2 and 5, index 2 is recorded.
        const KivMaterial* material = list->materials[i];
        if (material != nullptr && material->groundPlane != 0 &&
            materials->GetGroundPlaneMaterialIndex() ==
                TulIMaterialDataSourceList::kNoGroundPlaneMaterial)
            materials->SetGroundPlaneMaterialIndex(static_cast<int>(i));
        materials->AddMaterial(boost::make_shared<KivMaterialDataSourceImplementation>(material));
    }
    return mMaterials;
}

boost::shared_ptr<TulITransformedMeshDataSource> CreateKivTransformedMeshDataSource(
    const KivMesh* mesh, const KivDisplayListNode* node, int faceIdBase) {
    auto entry = boost::make_shared<TulITransformedMeshDataSource>();
    FillTransformedMesh(*entry, mesh, node, faceIdBase);
    return entry;
}
