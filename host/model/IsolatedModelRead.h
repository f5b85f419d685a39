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

#include "host/model/ReadRecord.h"

struct aiScene;

namespace Assimp {
class Importer;
}

namespace marvane_host {

// The scene (owned by importer), or null with the reason in refusal: the host's own (a node
// tree deeper than the reading stack holds, scenes or parts that hold themselves in a loop,
// ModelLoops.h), a side file the host would not open, the importer's reason for giving up, or
// its crash. Warnings get the side files left out, the OBJ faces left out that name no vertex
// (ObjBadFaceLines.h) and the lines the importer printed; record what the read did (nothing
// for a refusal). It reads where options place it, taking the fast paths they allow
// (ImportOptions::Allowed); the meshes are laid out by their node tree only where the scene
// crosses from the child, a read in this process takes the other fast paths.
const aiScene* ReadModelIsolated(Assimp::Importer& importer, const std::string& path,
                                 std::vector<std::string>& warnings, std::string& refusal,
                                 ReadRecord& record, ImportOptions options = {});

// The same without a fast path.
const aiScene* ReadModelIsolated(Assimp::Importer& importer, const std::string& path,
                                 std::vector<std::string>& warnings, std::string& refusal,
                                 ReadPlace place = ReadPlace::ChildProcess);

}  // namespace marvane_host
