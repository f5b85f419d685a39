#pragma once
// A model's meshes handed to a host scene as they are, or joined by material. The engine
// prepares and draws each mesh on its own, at a cost that does not shrink with the mesh:
// about 0.2 ms and 25 KB for a mesh of one triangle (measured with glb files of 4,096 to
// 65,536 one-triangle meshes through the program, bench/ModelManyPartsBench.cpp), so that a
// model of tens of thousands of parts, as CAD assemblies, buildings and game levels are,
// would take many times as long as the same triangles in one mesh. Joined, the meshes of
// one material become one mesh, in the order their first part came, each part's corners
// keeping their own normals and texture coordinates; the engine then welds the points that
// parts share as it welds those of one mesh.
//
// Joining changes what the engine sees of the model in two ways besides its cost. It sets its
// near and far planes about the mean of its meshes' box centres, a point that moves when the
// meshes are joined otherwise while the model's box stays: a Depth Map's greys, the window
// depth between those planes, shift by up to a few hundredths of their range, and faces that lie
// within a step of the depth buffer of each other (at a crossing, or on the floor) may come
// out the other way. And it draws the faces of one mesh together, so that transparent parts
// blend, and equal depths resolve, in another order.
//
// Only meshes with normals and texture coordinates indexed per corner (as the host makes
// them) are joined; others are added as they come. Not thread-safe; borrows the scene.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/HostScene.h"

namespace marvane_host {

// part's corners and triangles after those of into, its indices moved past into's; each of
// into's arrays grows by doubling, so that joining n parts moves each corner O(1) times.
void AppendPart(HostMeshData& into, const HostMeshData& part);

class MeshBatches {
  public:
    MeshBatches(HostScene& scene, bool joinByMaterial) : mScene(scene), mJoin(joinByMaterial) {}

    // What the scene refused: a mesh that it could not use, and the parts that were in it.
    struct Refused {
        std::string name;
        int parts = 0;
        long long triangles = 0;
    };

    // The mesh added, or held to be joined with the others of its material. False when the
    // scene refused it at once as unusable (HostScene::Usable). Memory running out in the
    // scene, here or in Finish, throws std::bad_alloc.
    bool Add(HostMeshData mesh);
    // Adds the joined meshes; those the scene refused as unusable.
    std::vector<Refused> Finish();

  private:
    bool AddToScene(const HostMeshData& mesh);

    struct Batch {
        HostMeshData mesh;
        int parts = 0;
    };

    HostScene& mScene;
    bool mJoin;
    std::vector<Batch> mBatches;                 // in the order of their first parts
    std::map<int32_t, std::size_t> mOfMaterial;  // into mBatches
};

}  // namespace marvane_host
