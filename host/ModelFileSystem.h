#pragma once
// The files that the model importer opens for a model: its own file and the side files it
// names (an OBJ's material library, a glTF's buffers, the parts of a multi-file format).
// Only regular files are opened; a FIFO, a device or a folder in a side file's place would
// block the read or feed it without end. Each side file refused that way is one warning line,
// once; a model that cannot do without it is then refused by the importer. A material library
// is read once more for texture names too long for the importer (LongTextureNames.h).
//
// The check and the read use one descriptor, so that the file cannot be swapped between
// them. Owned by the importer once handed to it; the warnings outlive it.

#include <assimp/DefaultIOSystem.h>

#include <set>
#include <string>
#include <vector>

namespace marvane_host {

class ModelFileSystem : public Assimp::DefaultIOSystem {
  public:
    explicit ModelFileSystem(std::vector<std::string>& warnings) : mWarnings(warnings) {}

    // Whether something is there, found without opening it.
    bool Exists(const char* path) const override;
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;

    // The first refusal, or empty.
    const std::string& FirstRefusal() const { return mFirstRefusal; }

  private:
    std::vector<std::string>& mWarnings;
    std::set<std::string> mRefused;
    std::set<std::string> mLibrariesChecked;
    std::string mFirstRefusal;
};

}  // namespace marvane_host
