#pragma once
// The files that the model importer opens for a model: its own file and the side files it
// names (an OBJ's material library, a glTF's buffers, the parts of a multi-file format).
// Only regular files are opened; a FIFO, a device or a folder in a side file's place would
// block the read or feed it without end. Each side file refused that way is one warning line,
// once; a model that cannot do without it is then refused by the importer. A material library
// is read once more for texture names too long for the importer (LongTextureNames.h).
//
// The importer takes a backslash anywhere in a path for a folder separator. In the model's
// own file name it is a letter of the name ("a\b.obj"), and taken for a separator it would
// send the importer after the model's side files in a folder that is not there. The importer
// is given the model's path with each backslash of its name as a stand-in sign that looks like
// one and separates nothing (ImporterPath), and every path it names in the model's folder has
// the stand-in back as the backslash before it is looked for (HostPath). A model whose name
// holds no backslash is given to the importer as it is.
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
    // modelFile: the model's path as the host has it.
    ModelFileSystem(std::vector<std::string>& warnings, const std::string& modelFile);

    // The model's path to hand the importer.
    const std::string& ImporterPath() const { return mImporterPath; }
    // The host's path of a file that the importer names.
    std::string HostPath(const char* path) const;

    // Whether something is there, found without opening it.
    bool Exists(const char* path) const override;
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;
    bool ComparePaths(const char* one, const char* second) const override;

    // The first refusal, or empty.
    const std::string& FirstRefusal() const { return mFirstRefusal; }

  private:
    std::vector<std::string>& mWarnings;
    std::string mModelFolder;  // up to the model's name, its last '/' included
    std::string mImporterPath;
    bool mNameHasBackslash = false;
    std::set<std::string> mRefused;
    std::set<std::string> mLibrariesChecked;
    std::string mFirstRefusal;
};

}  // namespace marvane_host
