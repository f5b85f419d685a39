/*
 * Turns the texture names written in a model's materials into layers of a texture store. Load
 * tries a part of the model's package, an image embedded in the scene, a file on disk and, for the
 * importer's placeholder, an image beside the model that carries its name. Find remembers the
 * answer for each written name, a failure included, so a name is loaded and complained of once.
 * Most failures gather by kind until AppendWarnings writes them out, so that call belongs after
 * the last lookup. Running out of memory while reading an image is thrown as TextureOutOfMemory,
 * not warned of.
 */
#include "host/model/ModelTextures.h"

#include <assimp/scene.h>
#include <assimp/texture.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <system_error>
#include <utility>

#include "host/HostImage.h"
#include "host/HostTextures.h"
#include "host/model/LongTextureNames.h"
#include "host/model/LowerCase.h"
#include "host/model/TextureFileSearch.h"

namespace marvane_host {

namespace {

namespace fs = std::filesystem;

// What the importer names in place of the skin that a model does not name.
constexpr const char* kImporterSkinPlaceholder = "$texture_dummy.bmp";

// Whether a file's name carries the model's (its stem, in lower case): it is the model's
// name, or the model's followed by a digit or a separator ("faerie2.bmp", "crate_skin.png"
// for "crate"), not a longer word that begins with the same letters ("faerie.bmp" for "f").
bool CarriesName(const std::string& fileName, const std::string& stem) {
    const std::string name = Lower(fileName);
    // With position 0, rfind tests only the start of the name. The stem must already be in lower
    // case.
    if (name.rfind(stem, 0) != 0) return false;
    if (name.size() == stem.size()) return true;
    const char next = name[stem.size()];
    // The cast keeps a negative char, as in a name with non-ASCII letters, from being undefined
    // behaviour in isdigit.
    return std::isdigit(static_cast<unsigned char>(next)) != 0 ||
           std::string_view("._- ").find(next) != std::string_view::npos;
}

// The files beside the model that carry its name, in any letter case: the one that differs
// from the model's name in its extension alone first, the others in name order.
std::vector<fs::path> NamesakesOf(const fs::path& modelFile, const fs::path& folder) {
    const std::string stem = Lower(modelFile.stem().string());
    std::vector<fs::path> files;
    // An empty stem would be the beginning of every file name.
    if (stem.empty()) return files;
    std::error_code code;
    // Errors go to the code instead of being thrown: a folder that cannot be opened gives no
    // namesakes, and a failure midway ends the walk with those found so far.
    fs::directory_iterator entry(folder, code);
    for (; !code && entry != fs::directory_iterator(); entry.increment(code)) {
        const fs::path& path = entry->path();
        std::error_code kind;
        if (path.filename() != modelFile.filename() &&
            CarriesName(path.filename().string(), stem) && fs::is_regular_file(path, kind))
            files.push_back(path);
    }
    // false sorts before true, so for a model "crate" the file "crate.png" comes before
    // "crate2.bmp". The name as second part makes the order independent of the directory's.
    const auto key = [&](const fs::path& path) {
        return std::make_pair(Lower(path.stem().string()) != stem, path.filename());
    };
    std::sort(files.begin(), files.end(),
              [&](const fs::path& a, const fs::path& b) { return key(a) < key(b); });
    return files;
}

// An embedded image: a compressed file (height 0, width its byte count) or raw texels in
// blue, green, red, alpha order.
bool DecodeEmbedded(const aiTexture& texture, RgbaImage& image, std::string& reason,
                    bool& outOfMemory) {
    if (texture.pcData == nullptr || texture.mWidth == 0) {
        reason = "no image data";
        return false;
    }
    if (texture.mHeight == 0)
        return ReadImageBytes(reinterpret_cast<const uint8_t*>(texture.pcData), texture.mWidth,
                              image, reason, &outOfMemory);
    image.width = static_cast<int>(texture.mWidth);
    image.height = static_cast<int>(texture.mHeight);
    // Widening to size_t before multiplying keeps the product from wrapping at 32 bits on 64-bit
    // builds: 70,000 by 70,000 texels is already 4.9e9.
    image.pixels.resize(std::size_t(texture.mWidth) * texture.mHeight * 4);
    for (std::size_t i = 0; i < std::size_t(texture.mWidth) * texture.mHeight; ++i) {
        const aiTexel& texel = texture.pcData[i];
        uint8_t* pixel = &image.pixels[i * 4];
        // Copied by member, since the orders differ: bytes 10 20 30 255 in the texel become 30 20
        // 10 255.
        pixel[0] = texel.r;
        pixel[1] = texel.g;
        pixel[2] = texel.b;
        pixel[3] = texel.a;
    }
    return true;
}

}  // namespace

// A model path without a folder has an empty parent path, which cannot be listed, so "." takes its
// place.
ModelTextures::ModelTextures(const aiScene& model, const fs::path& modelFile,
                             HostTextureStore& store, std::vector<std::string>& warnings)
    : mModel(model),
      mModelFile(modelFile),
      mFolder(modelFile.has_parent_path() ? modelFile.parent_path() : fs::path(".")),
      mStore(store),
      mWarnings(warnings),
      mMissing("textures are missing", "their materials keep their colour"),
      mUndecodable("embedded textures cannot be decoded", "their materials keep their colour"),
      mUnreadable("texture images cannot be read", "their materials keep their colour"),
      mEmpty("of the file's images are empty", "their materials keep their colour") {}

// The kinds come out in this fixed order, whatever order the failures happened in.
void ModelTextures::AppendWarnings() {
    for (RepeatedWarning* kind : {&mMissing, &mUndecodable, &mUnreadable, &mEmpty})
        kind->SayInto(mWarnings);
}

// Groups the left-out names by the material after which they are due; MetMaterial finds only what
// was handed over before it.
void ModelTextures::ExpectLeftOut(const std::vector<LeftOutTexture>& leftOut) {
    for (const LeftOutTexture& texture : leftOut)
        mLeftOutAfter[texture.metAfter].push_back(texture.texture);
}

void ModelTextures::MetMaterial(const std::string& name) {
    const auto after = mLeftOutAfter.find(name);
    if (after == mLeftOutAfter.end()) return;
    // The empty answer is recorded as if Find had looked, so a later Find of the name does no
    // search. A name that is already known is not reported again.
    for (const std::string& written : after->second)
        if (mByName.emplace(written, std::nullopt).second) AddMissing(written);
    // A second material of the same name then finds nothing to report.
    mLeftOutAfter.erase(after);
}

void ModelTextures::AddMissing(const std::string& written) {
    mMissing.Add(written,
                 "the texture \"" + written + "\" is missing; its materials keep their colour");
}

std::optional<ModelTextures::Layer> ModelTextures::Find(const std::string& written) {
    const auto known = mByName.find(written);
    if (known != mByName.end()) return known->second;
    // Load runs before the entry is made, so if it throws, nothing is remembered for the name.
    return mByName.emplace(written, Load(written)).first->second;
}

// The place of the texture's pointer in the scene's array, for naming an image that has no file
// name.
std::string ModelTextures::EmbeddedIndex(const aiTexture& texture) const {
    const auto first = mModel.mTextures, end = mModel.mTextures + mModel.mNumTextures;
    return std::to_string(std::find(first, end, &texture) - first);
}

std::optional<std::string> ModelTextures::PackagePart(const std::string& written) {
    // "*0" is an embedded image's place.
    if (written.size() < 2 || written[0] != '*' ||
        std::isdigit(static_cast<unsigned char>(written[1])) != 0)
        return std::nullopt;
    // The package is opened at the first name that needs it and kept for the later ones.
    if (!mPackage) mPackage.emplace(mModelFile.string());
    if (mPackage->Empty()) return std::nullopt;
    return written.substr(1);
}

// For a part made of slashes alone find_first_not_of answers npos; the min turns that into an
// empty entry name, where substr would throw.
std::optional<ModelTextures::Layer> ModelTextures::LoadPackagePart(const std::string& part) {
    // Part names are absolute; the archive's entry names have no leading slash.
    const std::string_view entry =
        std::string_view(part).substr(std::min(part.find_first_not_of('/'), part.size()));
    if (!mPackage->Holds(entry)) {
        AddMissing(part);
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    try {
        // A failed allocation is rethrown with the texture's name, so that it does not pass for an
        // unreadable part.
        bytes = mPackage->Read(entry);
    } catch (const std::bad_alloc&) {
        throw TextureOutOfMemory("the texture \"" + part + "\"");
    }
    if (!bytes) {
        mUnreadable.Add(part, "the texture \"" + part +
                                  "\" cannot be read from the package; its materials keep their "
                                  "colour");
        return std::nullopt;
    }
    const std::string words = "image \"" + part + "\"";
    // Tested before decoding, so that an empty entry is reported as empty and not as undecodable.
    if (bytes->empty()) {
        mEmpty.Add(words, "the file's " + words + " is empty; its materials keep their colour");
        return std::nullopt;
    }
    RgbaImage image;
    std::string reason;
    bool outOfMemory = false;
    if (!ReadImageBytes(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), image,
                        reason, &outOfMemory)) {
        if (outOfMemory) throw TextureOutOfMemory("the texture \"" + part + "\"");
        mUndecodable.Add(part + " (" + reason + ")", "the embedded texture \"" + part +
                                                         "\" cannot be decoded (" + reason +
                                                         "); its materials keep their colour");
        return std::nullopt;
    }
    return Added(part, std::move(image));
}

// Reached only with a decoded image. Two written names that lead to the same image come here once
// each, and mCount counts both.
ModelTextures::Layer ModelTextures::Added(const std::string& name, RgbaImage&& image) {
    ++mCount;
    return Layer{mStore.Add(name, std::move(image)), name};
}

std::optional<ModelTextures::Layer> ModelTextures::Load(const std::string& written) {
    // A package part is final: if it is missing or broken, the sources below are not tried.
    if (const std::optional<std::string> part = PackagePart(written)) return LoadPackagePart(*part);
    RgbaImage image;
    std::string reason;
    std::string name;
    bool outOfMemory = false;
    // The library answers both to "*0", by place, and to an embedded image's file name.
    if (const aiTexture* embedded = mModel.GetEmbeddedTexture(written.c_str())) {
        const bool named = embedded->mFilename.length > 0;
        // An image without a file name goes by the written name in the store and by its place in
        // the warnings.
        name = named ? embedded->mFilename.C_Str() : written;
        if (!DecodeEmbedded(*embedded, image, reason, outOfMemory)) {
            const std::string place = "embedded image " + EmbeddedIndex(*embedded);
            if (outOfMemory)
                throw TextureOutOfMemory(named ? "the texture \"" + name + "\"" : "the " + place);
            const std::string words =
                named ? "the embedded texture \"" + name + "\"" : "the model's " + place;
            mUndecodable.Add(name + " (" + reason + ")", words + " cannot be decoded (" + reason +
                                                             "); its materials keep their colour");
            return std::nullopt;
        }
    } else if (const fs::path file = FindTextureFile(mFolder, written, mFolderListings);
               !file.empty()) {
        name = file.filename().string();
        if (!ReadImageFile(file.string(), image, reason, &outOfMemory)) {
            if (outOfMemory) throw TextureOutOfMemory("the texture \"" + name + "\"");
            // The reason opens the warning by itself; nothing here adds the file's name to it.
            mUnreadable.Add(name, reason + "; its materials keep their colour");
            return std::nullopt;
        }
    } else if (written == kImporterSkinPlaceholder) {
        // Reached only when no file bears the placeholder's name. SkinBeside has already decoded
        // the skin into image when it answers a path.
        const fs::path skin = SkinBeside(image);
        if (skin.empty()) {
            mWarnings.push_back(
                "the model names no skin and no image beside it carries its name; its "
                "materials keep their colour");
            return std::nullopt;
        }
        name = skin.filename().string();
    } else if (written.empty() && !mEmptyImages.empty()) {
        // An empty name does not tell which image was meant, so all the empty ones are listed.
        for (const std::string& empty : mEmptyImages)
            mEmpty.Add(empty, "the file's " + empty + " is empty; its materials keep their colour");
        return std::nullopt;
    } else {
        // A name that the importer may have cut gets a warning of its own, since the file may
        // exist under its full name.
        if (MayBeCutByImporter(written))
            mWarnings.push_back(CutTextureNameWarning(written));
        else
            AddMissing(written);
        return std::nullopt;
    }
    return Added(name, std::move(image));
}

fs::path ModelTextures::SkinBeside(RgbaImage& image) const {
    // The first namesake that can be read wins and leaves its pixels in image; the ones passed
    // over give no warning.
    for (const fs::path& file : NamesakesOf(mModelFile, mFolder))
        if (std::string unreadable; ReadImageFile(file.string(), image, unreadable)) return file;
    return {};
}

}  // namespace marvane_host
