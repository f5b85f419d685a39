/*
 * Turns the texture name written in a material into a layer of the texture store. Find answers
 * from its map when it can and otherwise calls Load, which looks for an image embedded in the
 * model, then for a file, and adds the decoded pixels to the store. A failure becomes a warning
 * and an empty result.
 */
#include "host/ModelTextures.h"

#include <assimp/scene.h>
#include <assimp/texture.h>

#include <utility>

#include "host/HostImage.h"
#include "host/HostTextures.h"
#include "host/TextureFileSearch.h"

namespace marvane_host {

namespace {

namespace fs = std::filesystem;

// An embedded image: a compressed file (height 0, width its byte count) or raw texels in
// blue, green, red, alpha order.
bool DecodeEmbedded(const aiTexture& texture, RgbaImage& image, std::string& reason) {
    if (texture.pcData == nullptr || texture.mWidth == 0) {
        reason = "no image data";
        return false;
    }
    if (texture.mHeight == 0)
        return ReadImageBytes(reinterpret_cast<const uint8_t*>(texture.pcData), texture.mWidth,
                              image, reason);
    image.width = static_cast<int>(texture.mWidth);
    image.height = static_cast<int>(texture.mHeight);
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
    image.pixels.resize(std::size_t(texture.mWidth) * texture.mHeight * 4);
    for (std::size_t i = 0; i < std::size_t(texture.mWidth) * texture.mHeight; ++i) {
        // Reading the channels by name puts them in order: stored bytes 10, 20, 30, 255 come out
        // as 30, 20, 10, 255.
        const aiTexel& texel = texture.pcData[i];
        uint8_t* pixel = &image.pixels[i * 4];
        pixel[0] = texel.r;
        pixel[1] = texel.g;
        pixel[2] = texel.b;
        pixel[3] = texel.a;
    }
    return true;
}

}  // namespace

ModelTextures::ModelTextures(const aiScene& model, fs::path folder, HostTextureStore& store,
                             std::vector<std::string>& warnings)
    : mModel(model), mFolder(std::move(folder)), mStore(store), mWarnings(warnings) {}

std::optional<ModelTextures::Layer> ModelTextures::Find(const std::string& written) {
    const auto known = mByName.find(written);
    if (known != mByName.end()) return known->second;
    // An empty result is remembered too, so a name that failed is not searched for or warned about
    // again.
    return mByName.emplace(written, Load(written)).first->second;
}

std::optional<ModelTextures::Layer> ModelTextures::Load(const std::string& written) {
    RgbaImage image;
    std::string reason;
    std::string name;
    // The embedded image takes precedence; if it cannot be decoded, no file of that name is tried
    // instead.
    if (const aiTexture* embedded = mModel.GetEmbeddedTexture(written.c_str())) {
        name = embedded->mFilename.length > 0 ? embedded->mFilename.C_Str() : written;
        if (!DecodeEmbedded(*embedded, image, reason)) {
            mWarnings.push_back("the embedded texture \"" + name + "\" cannot be decoded (" +
                                reason + "); its materials keep their colour");
            return std::nullopt;
        }
    } else {
        const fs::path file = FindTextureFile(mFolder, written, mFolderListings);
        if (file.empty()) {
            mWarnings.push_back("the texture \"" + written +
                                "\" is missing; its materials keep their colour");
            return std::nullopt;
        }
        name = file.filename().string();
        if (!ReadImageFile(file.string(), image, reason)) {
            mWarnings.push_back(reason + "; its materials keep their colour");
            return std::nullopt;
        }
    }
    // Reached only with a decoded image, so failed names are not counted.
    ++mCount;
    return Layer{mStore.Add(name, std::move(image)), name};
}

}  // namespace marvane_host
