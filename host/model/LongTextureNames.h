#pragma once
// Texture names longer than the model importer's strings hold. Its strings keep 1,023 bytes:
// some of its readers cut a longer name there (a glTF image's URI), and its reader of an
// OBJ's material library drops the texture statement whole. Either way the texture beside
// the model cannot be found, so each such name of a texture that the host draws (a
// material's diffuse map) is one warning line that says why, naming the material where the
// host can tell it and as much of the name as a line can show.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace marvane_host {

// The longest name that the importer keeps whole.
inline constexpr std::size_t kImporterNameBytes = 1023;

// Whether a name as the importer handed it may be the start of a longer one.
inline bool MayBeCutByImporter(const std::string& name) {
    return name.size() >= kImporterNameBytes;
}

// The warning for a texture whose name the importer cut.
std::string CutTextureNameWarning(const std::string& name);

// Whether the file is a material library of an OBJ model (by its extension, in any case).
bool IsMaterialLibrary(const std::string& path);

// One warning for each diffuse map statement of the material library (read from the start of
// file, which is left where it was) whose name, behind its options, the importer cannot hold.
void WarnOfLongLibraryTextureNames(std::FILE* file, std::vector<std::string>& warnings);

}  // namespace marvane_host
