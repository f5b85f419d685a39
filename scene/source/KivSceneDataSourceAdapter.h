#pragma once
// The scene data source built over the host's display list and scene: one per named engine
// scene (KivEngineScenes.h). The GL side reads the scene only through it: its list of mesh
// placements (each a transformed mesh of geometry, bones, morph targets and
// transformation, keyed by GetNodeUniqueIDFromKivIDs), its materials and its lights.
//
// Every bind of a render record asks NeedsRebuild; when it answers true, the engine throws
// the adapter away and takes a fresh one. It then calls UpdateWithKivDataStructures, which
// creates the data sources the adapter lacks and refreshes the hashes of the others. The
// data sources keep borrowed pointers to the host's nodes and records; the rebuild check is
// what notices that the host has replaced them.
//
// Face ids: a placement's first triangle has the caller's starting base plus the triangle
// counts of all mesh placements before it in the standard walk (ground planes included).
//
// The adapter itself never reports a change (UpdateHash gives "constant-hash"); its lists
// and their entries do. The entries of the geometry list are the adapter's: others read
// them and never remove them. Rendering thread only.

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "engine/rendercore/source/datasources/TulISceneDataSource.h"

struct KivDisplayList;
struct KivDisplayListNode;
struct KivMesh;
struct KivScene;

class KivSceneDataSourceAdapterImplementation : public TulISceneDataSource {
  public:
    // Creates the three lists, empty.
    KivSceneDataSourceAdapterImplementation();

    void UpdateHash() override;

    // True when some mesh placement of the list has no entry built over this very mesh
    // record, node record and face-id base, or when the list's placement count differs from
    // the entries held. False for a null list. The scene is not read.
    bool NeedsRebuild(const KivDisplayList* list, const KivScene* scene, int faceIdBase) const;
    bool FoundAndMatches(const KivMesh* mesh, const KivDisplayListNode* node, int faceIdBase) const;
    // Creates or refreshes the data sources of every mesh placement, then copies the scene's
    // box, up direction and flags. Nothing happens when list or scene is null.
    void UpdateWithKivDataStructures(const KivDisplayList* list, const KivScene* scene,
                                     int faceIdBase);
    // Creates the placement's entry when absent; creates each missing part and refreshes
    // the hash of each existing one. An existing part is never re-pointed.
    void CreateOrUpdateAnimatedMeshDataSourceFromKiv(const KivMesh* mesh,
                                                     const KivDisplayListNode* node,
                                                     int faceIdBase);
    // The entry of the placement; empty for a null mesh or when there is none.
    boost::shared_ptr<TulITransformedMeshDataSource> LEGACYGetAnimatedMeshDataSourceFromKiv(
        const KivMesh* mesh, const KivDisplayListNode* node) const;

    bool SceneIsVolume() const { return mSceneIsVolume; }
    bool SceneIsLightingEffectSuperResolutionTextureContainer() const {
        return mSceneIsLightingEffectSuperResolutionTextureContainer;
    }

    // Writes every light node's matrix into its light's orientation (a write into the host's
    // light records), collects the switched-on lights of positive intensity and their tally
    // (without shadows when ignoreShadows), and rebuilds the light list when the hash of the
    // collected lights (unique ids, record addresses, tally) changed; otherwise only
    // re-points the existing entries. A null list returns the light list unchanged; an
    // empty pointer when the adapter has no light list of its own kind.
    boost::shared_ptr<TulILightDataSourceList> UpdateLightDataSourceFromKiv(
        const KivDisplayList* list, bool ignoreShadows);
    // Rebuilds the material list from the display list's materials, in order, and records
    // the first ground-plane material's index (-1 when none). Empty pointer when the
    // adapter has no material list of its own kind.
    boost::shared_ptr<TulIMaterialDataSourceList> UpdateMaterialDataSourceFromKiv(
        const KivDisplayList* list);

    const std::string& CreationStamp() const { return mCreationStamp; }

  private:
    // A placement met by the last update, at its position in the walk, with the unique ids
    // its key was made from. An unchanged bind finds every entry through these without
    // hashing ids or searching the list.
    struct KnownPlacement {
        const KivMesh* mesh = nullptr;
        const KivDisplayListNode* node = nullptr;
        char uniqueIDs[72] = {};  // the mesh's 36, then the node's 36
        boost::shared_ptr<TulITransformedMeshDataSource> entry;
    };

    // The entry remembered for this position of the walk when it was made for these very
    // records and ids; null otherwise.
    TulITransformedMeshDataSource* KnownEntryAt(std::size_t position, const KivMesh* mesh,
                                                const KivDisplayListNode* node) const;
    // The known entry, or else the one stored under the placement's key; null when none.
    TulITransformedMeshDataSource* EntryAt(std::size_t position, const KivMesh* mesh,
                                           const KivDisplayListNode* node) const;
    // The placement's entry, made when absent, with its parts created or refreshed.
    const boost::shared_ptr<TulITransformedMeshDataSource>& CreateOrUpdatePlacement(
        const KivMesh* mesh, const KivDisplayListNode* node, int faceIdBase);
    static bool Matches(const TulITransformedMeshDataSource* entry, const KivMesh* mesh,
                        const KivDisplayListNode* node, int faceIdBase);
    void RememberPlacement(std::size_t position, const KivMesh* mesh,
                           const KivDisplayListNode* node,
                           const boost::shared_ptr<TulITransformedMeshDataSource>& entry);

    std::vector<KnownPlacement> mKnownPlacements;
    bool mSceneIsVolume = false;
    bool mSceneIsLightingEffectSuperResolutionTextureContainer = false;
    std::string mCreationStamp;
};

// A transformed mesh for one placement with all four parts, registered nowhere. Throws
// kKivNotAMeshPlacement for a null mesh or a node that is not a mesh node.
boost::shared_ptr<TulITransformedMeshDataSource> CreateKivTransformedMeshDataSource(
    const KivMesh* mesh, const KivDisplayListNode* node, int faceIdBase);
