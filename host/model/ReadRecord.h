#pragma once
// How the caller has a model imported (ImportOptions: the joining, the sharing of many
// materials while reading, where the importer reads), what the read may do with it beyond
// reading it, and the record of what it did, for the caller's steps after the read
// (ModelImport.cpp). The reading process chooses the fast
// paths that apply to the file (FileForTheReader.h) among those the caller allows, and
// records each it took; everything else the caller does as it would for the file as it is.

#include <string>
#include <vector>

#include "host/model/ObjMaterialSharing.h"

namespace marvane_host {

// Who joins the corners that meet at one point. The host reads a model's positions as the
// importer gives them, makes the normals of a model without any itself (CreaseNormals.h),
// and leaves the joining to the engine's weld. The importer's own joining of identical
// vertices and its smooth normals, on which the engine then welds again, are kept to
// measure against (bench/HostPluginBench.cpp).
enum class VertexJoining { EngineWeldOnly, ImporterFirst };

// How the importer reads an OBJ of many materials: with its equal materials shared while it
// reads (ObjMaterialSharing.h), or as the files have them, to measure and check against.
enum class ManyMaterials { SharedWhileReading, ReadAsTheFilesAre };

// Where the importer reads. The read in the calling process is kept to measure the child's
// cost against (bench/ModelReadBench.cpp); it has no containment.
enum class ReadPlace { ChildProcess, ThisProcess };

// The fast paths that the caller allows. Without them the importer is handed the model as it
// is (but for the mends that make a sound file readable, and the OBJ faces left out that it
// would refuse the model for) and the scene crosses as the importer made it.
struct FastPaths {
    // A model of many meshes laid out by its node tree before it crosses, where that gives what
    // the caller's own placing would (PlacingWhileReading.h), or handed to the importer as a glb
    // laid out already (LaidOutGlb.h).
    bool layOut = false;
    // An OBJ of many materials read with its equal materials shared (ObjMaterialSharing.h).
    bool shareMaterials = false;
};

// One import's options, passed down whole from the caller to the read.
struct ImportOptions {
    VertexJoining joining = VertexJoining::EngineWeldOnly;
    ManyMaterials materials = ManyMaterials::SharedWhileReading;
    ReadPlace place = ReadPlace::ChildProcess;

    // The fast paths these allow: none where the importer joins, since its own joining
    // measures the read as it was before any fast path.
    FastPaths Allowed() const {
        const bool importerJoins = joining == VertexJoining::ImporterFirst;
        return {.layOut = !importerJoins,
                .shareMaterials = !importerJoins && materials == ManyMaterials::SharedWhileReading};
    }
};

struct ReadRecord {
    // The child laid the meshes out by the node tree: the caller places nothing and has no
    // repair of faces to make, the child placed only a model without faults to mend.
    bool placed = false;
    // The importer was handed a glb of many meshes laid out already (LaidOutGlb.h): the
    // caller takes the few meshes it read as the model of many parts that the file is.
    bool manyParts = false;
    // The OBJ defines more materials than the program keeps apart, and equal ones crossed as
    // one: the caller takes the model as one of many parts, and warns of the textures left
    // out of the materials shared where it would have met them.
    bool materialsShared = false;
    std::vector<LeftOutTexture> texturesLeftOut;
};

}  // namespace marvane_host
