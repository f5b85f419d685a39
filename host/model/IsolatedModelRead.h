#pragma once
// A model file read by the importer where a crash of the importer cannot take the program
// with it: a child process reads the file (its skin mended first where a small repair makes
// a valid file readable, GlTFSkinRepair.h) and hands the scene back in the importer's own
// binary dump format, which the caller's importer then reads, with the scene's bulk (its
// meshes' arrays and its node tree) raw beside it (SceneBulk.h). Before the dump the child
// runs the host's scene-graph repair and drops empty meshes, which the dump cannot carry;
// both are idempotent, and the caller runs them again. Where the caller asks, a model of many
// meshes is laid out by its node tree there too (PlacingWhileReading.h). The importing library has
// crashed on files it should have refused (an assertion, a read past an array); such a
// crash becomes a refusal naming the importer and its last message.
//
// The importer's messages reach the caller as if it had read the file itself: its log
// messages go to the caller's log, in order and repeats included, each run of repeats in one
// call with its count (the child sets a log of its own in place of the caller's,
// ImporterLog.h), its side-file refusals and what its parsers print on standard error come
// back as warnings. What the child prints and reports is bounded (MemoryFile, ProcessFiles.h):
// log messages past the first 4 MB are counted in a warning, not heard; a printout past
// 1 MB is cut, with a warning. Only what the importer's code prints is
// taken so: while the host's own code runs in the child, standard error is the program's, so
// that a fault there prints its report, and the refusal names the program's own code, not
// the importer. The child may take only what the machine can give it
// (ReadingMemoryBound.h): memory running out there is a refusal that says so. Out of memory
// in the caller's own read of the dump is thrown as std::bad_alloc.
//
// The read forks the calling process: call it while no other thread holds a lock that the
// importer takes (the host imports on a thread of its own while the others wait). A fork
// that the system refuses is a refusal that says so, with the system's reason. The
// child has the calling thread's stack, so a reading stack set up for deep files serves it
// too (LargeStackThread.h). It ends with that thread, and so with the program however the
// program ends (a signal, a crash); the read waits for it before it returns, with the ends
// of children kept for the wait where the program was started with them ignored
// (ScopedWaitableChildren.h). Linux only: the child's reports travel in anonymous memory
// files.

#include <string>
#include <vector>

#include "host/model/ObjMaterialSharing.h"

struct aiScene;

namespace Assimp {
class Importer;
}

namespace marvane_host {

// Where the importer reads. The read in the calling process is kept to measure the child's
// cost against (bench/ModelReadBench.cpp); it has no containment.
enum class ReadPlace { ChildProcess, ThisProcess };

// The scene (owned by importer), or null with the reason in refusal: the host's own (a node
// tree deeper than the reading stack holds, scenes or parts that hold themselves in a loop,
// ModelLoops.h), a side file the host would not open, the
// importer's reason for giving up, or its crash. Warnings get the side files left out, the
// OBJ faces left out that name no vertex (ObjBadFaceLines.h) and the lines the importer
// printed.
const aiScene* ReadModelIsolated(Assimp::Importer& importer, const std::string& path,
                                 std::vector<std::string>& warnings, std::string& refusal,
                                 ReadPlace place = ReadPlace::ChildProcess);

// How a model laid out while read crossed, for the caller's steps after the read.
struct ReadLayout {
    // The child laid the meshes out by the node tree: the caller places nothing and has no
    // repair of faces to make, the child placed only a model without faults to mend.
    bool placed = false;
    // The importer was handed a glb of many meshes laid out already (LaidOutGlb.h): the
    // caller takes the few meshes it read as the model of many parts that the file is.
    bool manyParts = false;
};

// What the reading process changed of an OBJ's materials to read it fast
// (ObjMaterialSharing.h), for the caller to draw and warn as of the files as they are.
struct MaterialsSharedWhileReading {
    // The file defines more materials than the program keeps apart, and equal ones crossed as
    // one.
    bool shared = false;
    std::vector<LeftOutTexture> leftOut;
};

// The same in the child process, which lays a model of many meshes out by its node tree
// before it crosses where that gives what the caller's own placing would
// (PlacingWhileReading.h), or hands the importer a glb of many meshes laid out already;
// layout says which. An OBJ of many materials is read with its equal materials shared
// (ObjMaterialSharing.h), as materials then tells; without materials, as the files have them.
const aiScene* ReadModelIsolatedPlacing(Assimp::Importer& importer, const std::string& path,
                                        std::vector<std::string>& warnings, std::string& refusal,
                                        ReadLayout& layout,
                                        MaterialsSharedWhileReading* materials = nullptr);

}  // namespace marvane_host
