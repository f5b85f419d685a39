#pragma once
// The model's own file, and an OBJ's material library, as the importer is to read them in the
// reading process (IsolatedModelRead.h): the one place that chooses the mends and fast paths,
// over the model file opened once and read whole at most once. In this order:
// - a glTF (by its content, whatever its name) with a skin that lacks its inverse bind
//   matrices is mended (GlTFSkinRepair.h), and read so with nothing else changed;
// - else, where the caller lets the reading process lay the model out, a glb of many meshes is
//   handed over laid out already (LaidOutGlb.h);
// - else an OBJ (by its name) has the faces that name no vertex left out and its object lines
//   respelled (ObjBadFaceLines.h, ObjObjectLines.h), and, where the caller asks, the equal
//   materials of its library shared (ObjMaterialSharing.h).
// A file that none of these changes is left to the importer to open itself. Memory running
// out while a glTF is read for its mend is the read's (std::bad_alloc, as the importer would
// need those bytes too); in the fast paths and the OBJ's respellings it is theirs, and the
// file goes to the importer as it is (StepsOwnShortage, ReadingMemoryBound.h).

#include <cstddef>
#include <optional>
#include <string>

#include "host/model/ReadRecord.h"

namespace marvane_host {

// A side file's bytes as the importer is to read them, in place of the file at path.
struct MendedSideFile {
    std::string path;
    std::string bytes;
};

// What the importer is to read in place of the files as they are, and what that changed.
struct FileForTheReader {
    std::optional<std::string> bytes;  // the model file's; none for the file as it is
    std::optional<MendedSideFile> library;
    std::size_t facesLeftOut = 0;  // an OBJ's faces that name no vertex
    ReadRecord record;             // of the fast paths taken
};

FileForTheReader ChooseFileForTheReader(const std::string& path, FastPaths allowed);

}  // namespace marvane_host
