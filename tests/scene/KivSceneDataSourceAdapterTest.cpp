/*
 * Checks how the adapter turns a display list and a scene into data sources for meshes, lights and
 * materials. A bind walks the list, gives each mesh placement a range of face ids in walk order
 * and stores its parts under the placement's unique id. NeedsRebuild is asked before a later bind
 * and tells whether the stored entries still fit the list. A change of time stamp or vertex count
 * needs no rebuild: the bind keeps the objects and changes one hash. NestedScene and LitScene
 * supply the trees, and the snapshot helpers record object addresses and hashes so that two binds
 * can be compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "scene/source/KivDisplayListFaceIDs.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivLightDataSource.h"
#include "scene/source/KivMaterialDataSource.h"
#include "scene/source/KivMeshDataSource.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "tests/scene/DisplayListBuilder.h"

namespace {

// root ─ g1 ─ a (100 triangles)
//      │    └ g2 ─ c (30 triangles)
//      ├ b (50 triangles)
//      ├ a node without a mesh
//      └ ground plane (2 triangles)
// Walk order of the placements: b, ground, a, c; face-id bases 0, 50, 52, 152.
struct NestedScene {
    // Has to stay first: the members below are initialised in order of declaration and call host.
    // For the same reason each group comes before the nodes placed in it.
    DisplayListBuilder host;
    KivScene scene;
    KivMesh* a = host.NewMesh(100);
    KivMesh* b = host.NewMesh(50);
    KivMesh* c = host.NewMesh(30);
    KivMesh* ground = host.NewMesh(2);
    KivDisplayListNode* g1 = host.AddGroup(host.Root());
    KivDisplayListNode* nodeA = host.AddMesh(g1, a);
    KivDisplayListNode* g2 = host.AddGroup(g1);
    KivDisplayListNode* nodeC = host.AddMesh(g2, c);
    KivDisplayListNode* nodeB = host.AddMesh(host.Root(), b);
    // Takes no face ids and gets no entry, so four entries are expected from five mesh nodes.
    KivDisplayListNode* empty = host.AddNode(host.Root(), KivNodeKind::Mesh, nullptr);
    KivDisplayListNode* nodeGround = host.AddMesh(host.Root(), ground);

    NestedScene() {
        ground->kind = KivMeshKind::GroundPlane;
        // Gives the stamps a known start of 1, so that a test can set 2 and be sure that the value
        // changed.
        for (KivDisplayListNode* node : {nodeA, nodeB, nodeC, nodeGround}) {
            host.BonesOf(node)->timestamp = 1;
            host.MorphsOf(node)->timestamp = 1;
            node->timestamp = 1;
        }
    }
    const KivDisplayList* List() { return &host.List(); }
    void Bind(KivSceneDataSourceAdapterImplementation& adapter) {
        adapter.UpdateWithKivDataStructures(List(), &scene, 0);
    }
};

// Gives null if the geometry is of another class. The pointer is borrowed and stays valid while
// the entry keeps its geometry.
const KivMeshDataSourceImplementation* GeometryOf(const TulITransformedMeshDataSource& entry) {
    return dynamic_cast<const KivMeshDataSourceImplementation*>(entry.mGeometry.get());
}

// Returns -1 when the adapter has no entry for this pair of mesh and node, a value that no
// expected base takes.
int BaseOf(const KivSceneDataSourceAdapterImplementation& adapter, const KivMesh* mesh,
           const KivDisplayListNode* node) {
    const auto entry = adapter.LEGACYGetAnimatedMeshDataSourceFromKiv(mesh, node);
    return entry != nullptr ? GeometryOf(*entry)->GetFirstTriangleFaceID() : -1;
}

// Every part of every entry, with its hash: what an unchanged bind must keep.
struct Snapshot {
    // Keyed by the entry's key followed by the part's name. The addresses are compared for
    // identity only; the snapshot keeps nothing alive.
    std::map<std::string, const TulIDataSource*> parts;
    std::map<std::string, std::string> hashes;
};

Snapshot Take(const KivSceneDataSourceAdapterImplementation& adapter) {
    Snapshot shot;
    for (const auto& [key, entry] : adapter.mGeometries->mMeshes) {
        const TulIDataSource* parts[] = {entry.get(), entry->mGeometry.get(), entry->mBones.get(),
                                         entry->mMorphTargets.get(), entry->mTransformation.get()};
        const char* names[] = {"entry", "geometry", "bones", "morphs", "transformation"};
        for (int i = 0; i < 5; ++i) {
            shot.parts[key + names[i]] = parts[i];
            shot.hashes[key + names[i]] = parts[i]->GetHash();
        }
    }
    return shot;
}

std::vector<std::string> ChangedHashes(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> changed;
    for (const auto& [part, hash] : after.hashes) {
        // at() throws for a part that the earlier snapshot lacks, so the two snapshots must cover
        // the same parts, which the caller checks first.
        if (before.hashes.at(part) != hash) changed.push_back(part);
    }
    return changed;
}

}  // namespace

// The walk takes the meshes placed directly in a group before it goes down into the group's
// subgroups. So b starts at 0, ground follows at 0 + 50, a at 50 + 2 = 52 and c at 52 + 100 = 152.
TEST(KivSceneDataSourceAdapter, FaceIdBasesFollowTheWalk) {
    NestedScene s;
    KivSceneDataSourceAdapterImplementation adapter;
    adapter.UpdateWithKivDataStructures(s.List(), &s.scene, 0);
    EXPECT_EQ(adapter.mGeometries->mMeshes.size(), 4u);
    EXPECT_EQ(BaseOf(adapter, s.b, s.nodeB), 0);
    EXPECT_EQ(BaseOf(adapter, s.ground, s.nodeGround), 50);
    EXPECT_EQ(BaseOf(adapter, s.a, s.nodeA), 52);
    EXPECT_EQ(BaseOf(adapter, s.c, s.nodeC), 152);

    // The third argument is added to each base: 1000 + 152 = 1152 for c.
    KivSceneDataSourceAdapterImplementation shifted;
    shifted.UpdateWithKivDataStructures(s.List(), &s.scene, 1000);
    EXPECT_EQ(BaseOf(shifted, s.c, s.nodeC), 1152);
}

TEST(KivSceneDataSourceAdapter, FaceIdsAgreeWithTheDisplayListLookup) {
    NestedScene s;
    // A second placement of a deeper in the tree.
    KivDisplayListNode* again = s.host.AddMesh(s.g2, s.a);
    KivSceneDataSourceAdapterImplementation adapter;
    s.Bind(adapter);
    ASSERT_EQ(adapter.mGeometries->mMeshes.size(), 5u);

    int covered = 0;
    for (const auto& [key, entry] : adapter.mGeometries->mMeshes) {
        const KivMeshDataSourceImplementation* geometry = GeometryOf(*entry);
        EXPECT_EQ(key, geometry->UniqueID());
        for (int t = 0; t < geometry->GetTriangleCount(); ++t) {
            int local = -1;
            KivDisplayListNode* node = nullptr;
            // Runs the mapping backwards: from a face id, the lookup must return the same mesh,
            // the same placement and the triangle's index within it. Id 52 + t has to give nodeA
            // and t. As a is placed twice, comparing the mesh alone would not tell the placements
            // apart.
            const KivMesh* mesh = KivGetMeshPointerFromFaceIDDL(
                &s.host.List(), geometry->GetFirstTriangleFaceID() + t, &local, nullptr, &node);
            ASSERT_EQ(mesh, geometry->GetKivMesh()) << key << " triangle " << t;
            ASSERT_EQ(node, geometry->GetKivNode()) << key << " triangle " << t;
            ASSERT_EQ(local, t);
            ++covered;
        }
    }
    // Adds up the triangles of the five placements, so the loops above cannot pass by visiting too
    // few.
    EXPECT_EQ(covered, 100 + 50 + 30 + 2 + 100);
    EXPECT_EQ(BaseOf(adapter, s.a, again), 182);
}

// Binding again without a change must reuse the objects, not make equal new ones, so addresses are
// compared as well as hashes.
TEST(KivSceneDataSourceAdapter, UnchangedBindKeepsEveryDataSourceAndHash) {
    NestedScene s;
    KivSceneDataSourceAdapterImplementation adapter;
    EXPECT_TRUE(adapter.NeedsRebuild(s.List(), &s.scene, 0));  // nothing built yet
    s.Bind(adapter);
    const Snapshot before = Take(adapter);
    for (int bind = 0; bind < 3; ++bind) {
        EXPECT_FALSE(adapter.NeedsRebuild(s.List(), &s.scene, 0));
        // Binds although no rebuild was asked for: a caller may bind each time, and the entries
        // must come through untouched.
        s.Bind(adapter);
    }
    const Snapshot after = Take(adapter);
    EXPECT_EQ(after.parts, before.parts);
    EXPECT_EQ(after.hashes, before.hashes);
}

TEST(KivSceneDataSourceAdapter, NewTimeStampChangesOnlyThatHash) {
    NestedScene s;
    KivSceneDataSourceAdapterImplementation adapter;
    s.Bind(adapter);
    const std::string keyA = GetNodeUniqueIDFromKivIDs(s.a, s.nodeA);
    const std::string keyC = GetNodeUniqueIDFromKivIDs(s.c, s.nodeC);
    const std::string keyB = GetNodeUniqueIDFromKivIDs(s.b, s.nodeB);

    struct Case {
        std::function<void()> change;
        std::string part;
    };
    // Each case touches one input and names the one part whose hash may change. The changes are
    // not undone, so they add up from case to case.
    const Case cases[] = {
        {[&] { s.nodeA->timestamp = 2; }, keyA + "transformation"},
        {[&] { s.nodeC->bones->timestamp = 2; }, keyC + "bones"},
        {[&] { s.nodeB->morphs->timestamp = 2; }, keyB + "morphs"},
        {[&] { s.c->vertexCount += 1; }, keyC + "geometry"},
    };
    for (const Case& c : cases) {
        // Taken anew in each round, because the changes of earlier rounds are still in place.
        const Snapshot before = Take(adapter);
        c.change();
        // Such a change is no reason to rebuild; the bind that follows updates the hash in the
        // existing object.
        EXPECT_FALSE(adapter.NeedsRebuild(s.List(), &s.scene, 0));
        s.Bind(adapter);
        const Snapshot after = Take(adapter);
        EXPECT_EQ(after.parts, before.parts);
        EXPECT_EQ(ChangedHashes(before, after), std::vector<std::string>{c.part});
    }
}

TEST(KivSceneDataSourceAdapter, RebuildIsAskedWhenPlacementsMoveOrGo) {
    NestedScene s;
    KivSceneDataSourceAdapterImplementation adapter;
    s.Bind(adapter);
    ASSERT_FALSE(adapter.NeedsRebuild(s.List(), &s.scene, 0));
    // Without a display list there is nothing to compare, and no rebuild is asked for.
    EXPECT_FALSE(adapter.NeedsRebuild(nullptr, &s.scene, 0));
    EXPECT_TRUE(adapter.NeedsRebuild(s.List(), &s.scene, 1));  // other face-id base

    // The last placement's count shifts no base; an earlier one shifts the later bases.
    s.c->triangleCount = 31;
    EXPECT_FALSE(adapter.NeedsRebuild(s.List(), &s.scene, 0));
    s.c->triangleCount = 30;
    // With 101 triangles in a, c would start at 153, while its entry still says 152.
    s.a->triangleCount = 101;
    EXPECT_TRUE(adapter.NeedsRebuild(s.List(), &s.scene, 0));
    s.a->triangleCount = 100;

    // A new unique id in the same node record names a new placement.
    s.nodeB->uniqueID[0] = 'X';
    EXPECT_TRUE(adapter.NeedsRebuild(s.List(), &s.scene, 0));
    // Restores the id's first character, after which the entry fits again. That shows that the
    // answer came from the id and not from a stored flag.
    s.nodeB->uniqueID[0] = 'N';
    EXPECT_FALSE(adapter.NeedsRebuild(s.List(), &s.scene, 0));

    // Removing a placement: every remaining one still matches, the count does not.
    s.host.Detach(s.g2, s.nodeC);
    // a still starts at 52, because c came after it in the walk. A check of the remaining
    // placements alone would miss the removal: four entries now face three placements.
    EXPECT_TRUE(adapter.FoundAndMatches(s.a, s.nodeA, 52));
    EXPECT_TRUE(adapter.NeedsRebuild(s.List(), &s.scene, 0));
    s.nodeC = s.host.AddMesh(s.g2, s.c);  // a new node record in its place
    EXPECT_TRUE(adapter.NeedsRebuild(s.List(), &s.scene, 0));

    // A new adapter bound to the changed list is satisfied, so the demand above came from the old
    // entries and not from the list.
    KivSceneDataSourceAdapterImplementation fresh;
    s.Bind(fresh);
    EXPECT_FALSE(fresh.NeedsRebuild(s.List(), &s.scene, 0));
}

TEST(KivSceneDataSourceAdapter, PlacementsShareAnEntryOnlyUnderOneUniqueId) {
    NestedScene s;
    KivDisplayListNode* twin = s.host.AddMesh(s.host.Root(), s.b);
    // With the same mesh and the same id, both placements get the same key, so five placements
    // fill four entries.
    std::memcpy(twin->uniqueID, s.nodeB->uniqueID, kKivNodeUniqueIDLength);
    KivSceneDataSourceAdapterImplementation adapter;
    s.Bind(adapter);
    EXPECT_EQ(adapter.mGeometries->mMeshes.size(), 4u);
    // Asked straight after a bind, the answer is still true. One entry holds one first face id,
    // while the two placements start at 0 and 52, and the number of entries falls short of the
    // placements.
    EXPECT_TRUE(adapter.NeedsRebuild(s.List(), &s.scene, 0));
}

TEST(KivSceneDataSourceAdapter, CopiesTheScenesBoxUpAxisAndFlags) {
    NestedScene s;
    KivSceneDataSourceAdapterImplementation adapter;
    s.scene.boundingBox = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    s.scene.up = kKivZUp;
    s.scene.lightingEffectTextureContainer = 1;
    // Added to the scene's meshes but not placed in the display list: the volume flag is read from
    // the scene, not from the walk.
    KivMesh* volume = s.host.NewMesh(1);
    volume->volume = 1;
    s.scene.meshes.push_back(volume);
    adapter.UpdateWithKivDataStructures(s.List(), nullptr, 0);
    // Without a scene no entries are made, though the display list has placements.
    EXPECT_TRUE(adapter.mGeometries->mMeshes.empty());
    s.Bind(adapter);
    EXPECT_EQ(std::memcmp(&adapter.mGeometries->mSceneBoundingBox, &s.scene.boundingBox,
                          sizeof(KivBoundingBox)),
              0);
    EXPECT_EQ(adapter.mGeometries->mUpAxis, kKivZUp);
    EXPECT_TRUE(adapter.SceneIsVolume());
    EXPECT_TRUE(adapter.SceneIsLightingEffectSuperResolutionTextureContainer());
    adapter.UpdateHash();
    // The adapter's own hash is a fixed text, so it says nothing about changes; those show in the
    // hashes of the parts.
    EXPECT_EQ(adapter.GetHash(), "constant-hash");
    EXPECT_EQ(adapter.LEGACYGetAnimatedMeshDataSourceFromKiv(nullptr, s.nodeA), nullptr);
    // Both the mesh and the node exist, but this mesh is not placed at this node, so the pair
    // finds no entry.
    EXPECT_EQ(adapter.LEGACYGetAnimatedMeshDataSourceFromKiv(s.a, s.nodeB), nullptr);
}

TEST(KivSceneDataSourceAdapter, StandAloneTransformedMeshHasAllFourParts) {
    NestedScene s;
    // Built without an adapter; the caller passes the first face id itself.
    const auto entry = CreateKivTransformedMeshDataSource(s.a, s.nodeA, 9);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(GeometryOf(*entry)->GetFirstTriangleFaceID(), 9);
    EXPECT_NE(entry->mBones, nullptr);
    EXPECT_NE(entry->mMorphTargets, nullptr);
    EXPECT_NE(entry->mTransformation, nullptr);
    KivDisplayListNode* lightNode =
        s.host.AddLight(s.host.Root(), s.host.NewLight(KivLightKind::Spot));
    // A node that carries a light instead of a mesh is refused by throwing an int, not by
    // returning null.
    EXPECT_THROW(CreateKivTransformedMeshDataSource(s.a, lightNode, 0), int);
}

namespace {

// Holds one light for each reason to keep or drop it: an unset kind, one switched off, one with
// zero intensity, a node without a light, and three that shine. The walk meets the root's own
// lights first and the point light in the subgroup last.
struct LitScene {
    DisplayListBuilder host;
    KivLight* unset = host.NewLight(KivLightKind::Unset);
    KivLight* spot = host.NewLight(KivLightKind::Spot);
    KivLight* point = host.NewLight(KivLightKind::Point);
    KivLight* off = host.NewLight(KivLightKind::Infinite);
    KivLight* dark = host.NewLight(KivLightKind::Point);
    KivLight* ibl = host.NewLight(KivLightKind::ImageBased);
    KivDisplayListNode* spotNode;

    LitScene() {
        host.AddLight(host.Root(), unset);  // hashed, counted, but no data source
        spotNode = host.AddLight(host.Root(), spot);
        host.AddLight(host.AddGroup(host.Root()), point);  // one level down: walked last
        host.AddLight(host.Root(), off);
        host.AddLight(host.Root(), dark);
        host.AddLight(host.Root(), ibl);
        host.AddNode(host.Root(), KivNodeKind::Light, nullptr);
        spot->castsShadows = 1;
        spot->shadowSoftness = 0.5f;
        // The point light has attenuation switched on as well, which lets the tally show whether
        // it counts such lights or just notes that there are some.
        spot->attenuationOn = 1;
        point->castsShadows = 0;
        point->attenuationOn = 1;
        off->on = 0;
        dark->intensity = 0.0f;
        // Gives the node an offset that the light-list test can find again in the light's
        // orientation, where the update has to write it.
        spotNode->matrix[3][0] = 4.0f;
    }
};

// Casting to a reference throws if an entry is of another class, so a foreign entry stops the test
// instead of appearing as null.
std::vector<const KivLight*> WrappedLights(const TulILightDataSourceList& list) {
    std::vector<const KivLight*> lights;
    for (const auto& entry : list.mLights)
        lights.push_back(
            dynamic_cast<const KivLightDataSourceImplementation&>(*entry).GetKivLight());
    return lights;
}

}  // namespace

TEST(KivSceneDataSourceAdapter, LightListHoldsShiningSupportedLightsAndTheirTally) {
    LitScene s;
    KivSceneDataSourceAdapterImplementation adapter;
    const auto list = adapter.UpdateLightDataSourceFromKiv(&s.host.List(), false);
    ASSERT_NE(list, nullptr);
    // The order is that of the walk: spot and ibl sit at the root, point one level down.
    EXPECT_EQ(WrappedLights(*list), (std::vector<const KivLight*>{s.spot, s.ibl, s.point}));
    EXPECT_EQ(s.spot->orientation[3][0], 4.0f);  // placed at its node

    const KivLightTally tally =
        dynamic_cast<const KivLightListDataSourceImplementation&>(*list).GetLightTally();
    EXPECT_EQ(tally.spotLights, 1);
    EXPECT_EQ(tally.pointLights, 1);
    // The infinite light is switched off, so it does not count.
    EXPECT_EQ(tally.infiniteLights, 0);
    EXPECT_EQ(tally.shadowMaps, 1);
    EXPECT_EQ(tally.glShadows, 1);
    EXPECT_EQ(tally.softShadows, 1);
    // Two shining lights have attenuation on and the value is still 1: this field is a flag, not a
    // count.
    EXPECT_EQ(tally.attenuation, 1);

    KivSceneDataSourceAdapterImplementation shadowless;
    // Passing true leaves shadows out of the tally although spot casts them, and the hash must
    // differ so that the two settings are not confused.
    const auto plain = shadowless.UpdateLightDataSourceFromKiv(&s.host.List(), true);
    const KivLightTally without =
        dynamic_cast<const KivLightListDataSourceImplementation&>(*plain).GetLightTally();
    EXPECT_EQ(without.shadowMaps, 0);
    EXPECT_EQ(without.glShadows, 0);
    EXPECT_EQ(without.softShadows, 0);
    EXPECT_NE(plain->GetHash(), list->GetHash());

    // With no display list the adapter hands back the list it already has.
    EXPECT_EQ(adapter.UpdateLightDataSourceFromKiv(nullptr, false), list);
}

TEST(KivSceneDataSourceAdapter, UnchangedLightsKeepTheirDataSourcesAndPointers) {
    LitScene s;
    KivSceneDataSourceAdapterImplementation adapter;
    const auto list = adapter.UpdateLightDataSourceFromKiv(&s.host.List(), false);
    // Plain addresses, to be compared after the second update; equal but newly made data sources
    // would fail.
    const std::vector<TulILightDataSource*> first = {list->mLights[0].get(), list->mLights[1].get(),
                                                     list->mLights[2].get()};
    const std::string hash = list->GetHash();
    // The result can be ignored, because the adapter updates the list object that it returned
    // before.
    adapter.UpdateLightDataSourceFromKiv(&s.host.List(), false);
    EXPECT_EQ(list->GetHash(), hash);
    ASSERT_EQ(list->mLights.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(list->mLights[i].get(), first[i]);
    // The unsupported light before them takes no entry, so each entry keeps its own light.
    EXPECT_EQ(WrappedLights(*list), (std::vector<const KivLight*>{s.spot, s.ibl, s.point}));

    // Switching a light off changes the hash and rebuilds the list.
    s.point->on = 0;
    // This light was the last entry, so spot and ibl move up by none and the list shrinks from
    // three to two.
    adapter.UpdateLightDataSourceFromKiv(&s.host.List(), false);
    EXPECT_NE(list->GetHash(), hash);
    EXPECT_EQ(WrappedLights(*list), (std::vector<const KivLight*>{s.spot, s.ibl}));
}

TEST(KivSceneDataSourceAdapter, MaterialListIsRebuiltWithTheFirstGroundPlaneIndex) {
    DisplayListBuilder host;
    host.AddMaterial();
    host.AddMaterial()->groundPlane = 1;
    // A second ground-plane material, so that the index 1 expected below can come only from taking
    // the first.
    host.AddMaterial()->groundPlane = 1;
    KivSceneDataSourceAdapterImplementation adapter;
    const auto list = adapter.UpdateMaterialDataSourceFromKiv(&host.List());
    ASSERT_EQ(list->Size(), 3);
    EXPECT_EQ(list->GetGroundPlaneMaterialIndex(), 1);
    // GetMaterial gives a weak pointer and the locked one ends with this statement; the raw
    // pointer stays usable because the list still owns the material.
    const auto* second =
        dynamic_cast<const KivMaterialDataSourceImplementation*>(list->GetMaterial(1).lock().get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetKivMaterial(), host.List().materials[1]);

    // A null display list empties the same list object and sets the ground-plane index back to -1,
    // so no index into the old materials survives.
    adapter.UpdateMaterialDataSourceFromKiv(nullptr);
    EXPECT_EQ(list->Size(), 0);
    EXPECT_EQ(list->GetGroundPlaneMaterialIndex(), -1);
}
