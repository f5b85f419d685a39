#pragma once
// The bulk of a scene, moved from one process to another as raw bytes through a descriptor (a
// pipe: the reader takes it in as the writer gives it): its meshes' vertex arrays and faces,
// and its node tree. The importer's binary dump carries the rest of the scene
// (IsolatedModelRead.h); it writes and reads arrays an element at a time, and nests each
// node's bytes in its parent's, copying a deep tree's bytes once for every level: it would
// take several times as long as reading the model did, and a chain of 100,000 nodes minutes.
//
// The stream holds, for every mesh in order, its counts, which arrays it has, the components
// of its texture coordinates, its name (which the dump drops), its faces' corner counts and
// corners, and the arrays as they lie in memory or where they lie in the writer's memory
// (ArrayPassing; a small array always as it lies); then the nodes from the root down, each
// before its children, with its name, transformation, meshes and number of children (nodes'
// metadata is not carried). The fields travel gathered into few writes and reads, so that a
// scene of many small meshes costs few calls of the system (BufferedPipe.h). Both sides run
// the same build of the program. Nothing here recurses.
//
// What the handover costs is the reader's filling of fresh memory, which the system must
// first give it page by page: the reader asks for large pages for the arrays, copies them
// in one step where it may read the writer's memory, and builds the faces (one allocation
// each, which the scene's type requires) on a thread of their own while the arrays come in.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct aiScene;
struct aiMesh;
struct aiFace;

namespace marvane_host {

// One mesh's arrays (null where it has none) with their sizes in bytes, and its faces, taken
// out of it (a face without corners counts none).
struct MeshBulk {
    const aiMesh* mesh = nullptr;
    std::vector<std::pair<const void*, std::size_t>> arrays;
    const aiFace* faces = nullptr;
    uint32_t faceCount = 0;
    uint32_t cornerCount = 0;  // of all faces together
};

struct SceneBulk {
    std::vector<MeshBulk> meshes;
    std::string nodes;  // the node tree, flattened
};

// Takes every mesh's arrays and faces out of it, leaving its vertex count, and the node tree
// out of the scene, leaving a bare root, for the dump to carry the rest. Nothing is freed: the
// caller is a process about to end.
SceneBulk TakeSceneBulk(aiScene& model);

// How the meshes' arrays go over: down the descriptor as the rest (lent as pages where it is a
// pipe), or left in the writer's memory for the reader to copy straight out of it, the stream
// then holding each array's address. The latter costs the reader a single copy; the writer
// must then keep its memory as it is until the reader has taken the bulk in.
enum class ArrayPassing { Sent, InPlace };

// False when a write fails.
bool WriteSceneBulk(const SceneBulk& bulk, int descriptor, ArrayPassing passing);

// Gives every mesh of the scene read back from the dump its arrays and faces, and the scene
// its node tree, read from the descriptor; arrays left in place are copied out of the writer
// process. Once every byte the writer holds is in, before the last faces are built, taken is
// called (where given). False when the stream does not hold what the scene needs, declares
// more than the writer's writerBytes of memory could hold (found before allocating it), or an
// array cannot be copied (the scene is then not to be used). Out of memory throws
// std::bad_alloc.
bool ReadSceneBulk(aiScene& model, int descriptor, ArrayPassing passing, pid_t writer = 0,
                   const std::function<void()>& taken = {}, uint64_t writerBytes = UINT64_MAX);

}  // namespace marvane_host
