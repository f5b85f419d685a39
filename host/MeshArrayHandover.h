#pragma once
// The bulk of a scene, its meshes' vertex arrays and faces, moved from one process to
// another as raw bytes through a descriptor (a pipe: the reader takes them in as the writer
// gives them). The importer's binary dump carries the rest of the scene
// (IsolatedModelRead.h); it writes and reads arrays an element at a time, and would take
// several times as long as reading the model did.
//
// The stream holds, for every mesh in order, its counts, which arrays it has, the components
// of its texture coordinates, the arrays as they lie in memory, and its faces' corner counts
// and corners. Both sides run the same build of the program.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct aiScene;
struct aiMesh;

namespace marvane_host {

// One mesh's arrays (null where it has none) with their sizes in bytes, and its faces, taken
// out of it.
struct MeshBulk {
    const aiMesh* mesh = nullptr;
    std::vector<std::pair<const void*, std::size_t>> arrays;
    std::vector<uint32_t> corners, cornerCounts;
};

// Takes every mesh's arrays and faces out of it, leaving its vertex count, for the dump to
// carry the rest. Nothing is freed: the caller is a process about to end.
std::vector<MeshBulk> TakeMeshArrays(aiScene& model);

// False when a write fails.
bool WriteMeshArrays(const std::vector<MeshBulk>& bulk, int descriptor);

// Gives every mesh of the scene read back from the dump its arrays and faces, read from the
// descriptor. False when the stream does not hold what the scene's meshes need (the scene is
// then not to be used). Out of memory throws std::bad_alloc.
bool ReadMeshArrays(aiScene& model, int descriptor);

}  // namespace marvane_host
