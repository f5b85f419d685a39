#pragma once
// What a read of a model may do with it beyond reading it, and the record of what it did, for
// the caller's steps after the read (ModelImport.cpp). The reading process chooses the fast
// paths that apply to the file (FileForTheReader.h) among those the caller allows, and
// records each it took; everything else the caller does as it would for the file as it is.

#include <string>
#include <vector>

#include "host/model/ObjMaterialSharing.h"

namespace marvane_host {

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
