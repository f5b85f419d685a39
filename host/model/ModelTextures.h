#pragma once
// The textures that a model's materials name, as layers of the host's texture store. A name
// is looked up first among the images embedded in the model ("*N", or the file name of an
// embedded image: a binary glTF's buffers, a glTF data URI, an FBX's video content), then as
// a file from the model's folder, as another machine may have written its path
// (TextureFileSearch.h). Each texture is decoded once however many materials wear it.
//
// Some importers name a placeholder where the model names no skin at all (an MD2 model
// without skins): the model's skin is then the image beside it that carries the model's
// name, its own or followed by a digit or a separator ("sydney.md2" wears "sydney.bmp",
// "faerie.md2" "faerie2.bmp", "crate.md2" "crate_skin.png"; "f.md2" does not wear
// "faerie2.bmp"). Without one the warning says that the model names no skin.
//
// A texture that cannot be found or decoded is warned of once, and textures of one fault are
// one line however many (RepeatedWarnings.h); the materials that name them keep their
// colour. The lines come with AppendWarnings. Textures that the reading process left out of an
// OBJ's shared materials (ObjMaterialSharing.h) are missing too, and are said in the same
// line where the program would have met them: after the material met just before. Memory running
// out while one is decoded is thrown as TextureOutOfMemory, which names it.
//
// A model file that is a zip package (a 3MF) holds its textures as parts of the package, which
// the importer does not embed but names "*" and their path ("*/3D/Textures/skin.png"): such a
// texture is read from the package and decoded as an embedded image is, and said by its path
// ("/3D/Textures/skin.png"), missing where the package holds no such part, empty where the
// part has no bytes.
//
// An embedded image without a name of its own is called by its place among the model's ("the
// model's embedded image 0"), never by the importer's "*0". An image that the file embeds with
// no bytes the importer leaves out, and names the texture of its materials "": the caller
// names such images (GlTFDocument.h), and a texture named "" is said to be those images,
// empty.

#include <cstdint>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/model/ObjMaterialSharing.h"
#include "host/model/RepeatedWarnings.h"
#include "host/model/TextureFileSearch.h"
#include "host/model/ZipEntry.h"

struct aiScene;
struct aiTexture;

namespace marvane_host {

class HostTextureStore;
struct RgbaImage;

class TextureOutOfMemory : public std::bad_alloc {
  public:
    explicit TextureOutOfMemory(std::string texture) : mTexture(std::move(texture)) {}
    // The texture in words: the texture "wood.png", the embedded image 0.
    const std::string& Texture() const { return mTexture; }

  private:
    std::string mTexture;
};

class ModelTextures {
  public:
    ModelTextures(const aiScene& model, const std::filesystem::path& modelFile,
                  HostTextureStore& store, std::vector<std::string>& warnings);

    struct Layer {
        int32_t id = -1;  // of the texture store
        std::string name;
    };
    // The named texture's layer; none (with one warning the first time) when it is missing
    // or unreadable.
    std::optional<Layer> Find(const std::string& written);
    // The file's images of no bytes, in words ("image 2", "image 0 (\"skin\")"), which a
    // texture named "" stands for.
    void ExpectEmpty(std::vector<std::string> images) { mEmptyImages = std::move(images); }
    // The textures left out while reading, each said once the material it comes after is met.
    void ExpectLeftOut(const std::vector<LeftOutTexture>& leftOut);
    // Says the textures left out that come after this material; call as each material is
    // first met, after its own texture is found.
    void MetMaterial(const std::string& name);
    // Textures decoded so far.
    int Count() const { return mCount; }
    // The warnings of the textures missing or unreadable so far, one line for each fault.
    void AppendWarnings();

  private:
    std::optional<Layer> Load(const std::string& written);
    // The part of the model's package that the name stands for, by its path; none when the
    // name is no path after "*" or the model file is no package.
    std::optional<std::string> PackagePart(const std::string& written);
    std::optional<Layer> LoadPackagePart(const std::string& part);
    Layer Added(const std::string& name, RgbaImage&& image);
    void AddMissing(const std::string& written);
    // The embedded image's place among the model's, as a number.
    std::string EmbeddedIndex(const aiTexture& texture) const;
    // The first image beside the model that carries its name, decoded into image; an empty
    // path when there is none.
    std::filesystem::path SkinBeside(RgbaImage& image) const;

    const aiScene& mModel;
    std::filesystem::path mModelFile;
    std::filesystem::path mFolder;
    FolderListings mFolderListings;  // each folder listed once for all the names
    HostTextureStore& mStore;
    std::vector<std::string>& mWarnings;
    RepeatedWarning mMissing, mUndecodable, mUnreadable, mEmpty;
    std::vector<std::string> mEmptyImages;
    std::optional<ZipEntries> mPackage;  // the model file's entries, read at the first part named
    std::map<std::string, std::optional<Layer>> mByName;            // by the name as written
    std::map<std::string, std::vector<std::string>> mLeftOutAfter;  // by the material met before
    int mCount = 0;
};

}  // namespace marvane_host
