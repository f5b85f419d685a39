#include "host/model/GlTFDocument.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "host/model/BinaryGlTF.h"
#include "host/model/JsonSyntax.h"
#include "host/model/LowerCase.h"
#include "host/model/ModelFile.h"

namespace marvane_host {

namespace {

using simdjson::dom::element;

// The extensions of glTF that the importer the host links reads (the release packages.txt
// brings, 5.2); a file that requires any other is drawn with a warning, so a list that falls
// behind a newer importer costs a needless line, never a model.
constexpr std::array<std::string_view, 11> kReadExtensions = {
    "KHR_draco_mesh_compression",
    "KHR_lights_punctual",
    "KHR_materials_clearcoat",
    "KHR_materials_ior",
    "KHR_materials_pbrSpecularGlossiness",
    "KHR_materials_sheen",
    "KHR_materials_transmission",
    "KHR_materials_unlit",
    "KHR_materials_volume",
    "KHR_texture_basisu",
    "KHR_texture_transform",
};

// Extensions that store the geometry in a form that the importer, not reading them, misreads:
// a file that names one, as used or required, is not drawn.
struct Misread {
    std::string_view extension;
    std::string_view how;
};
constexpr std::array kMisreadExtensions = {
    Misread{"KHR_mesh_quantization", "its positions and other vertex values stored as integers"},
};

// The file's JSON: a .gltf's text, a binary glTF's JSON chunk (the binary chunk left
// untouched); none for any other file.
std::optional<std::string> JsonOf(const std::string& path, std::string_view file) {
    const std::string extension = Lower(std::filesystem::path(path).extension().string());
    if (extension != ".gltf" && extension != ".glb") return std::nullopt;
    constexpr std::size_t kJsonAt = kGlbHeaderBytes + kGlbChunkHeaderBytes;
    if (file.size() < 4 || GlbWord(file.data()) != kGlbMagic) return std::string(file);
    if (file.size() < kJsonAt ||
        GlbWord(file.data() + kGlbHeaderBytes + kGlbChunkTypeAt) != kGlbJsonChunk)
        return std::nullopt;
    const std::size_t length = GlbWord(file.data() + kGlbHeaderBytes + kGlbChunkLengthAt);
    if (length > file.size() - kJsonAt) return std::nullopt;
    return std::string(file.substr(kJsonAt, length));
}

// The same for the file at path, mapped; none where it cannot be.
std::optional<std::string> JsonOf(const std::string& path) {
    ModelFile file(path);
    const std::optional<std::string_view> bytes = file.Mapped();
    return bytes ? JsonOf(path, *bytes) : std::nullopt;
}

std::vector<std::string_view> Names(element root, std::string_view list) {
    std::vector<std::string_view> names;
    simdjson::dom::array array;
    if (root[list].get_array().get(array) != simdjson::SUCCESS) return names;
    for (const element name : array)
        if (std::string_view text; name.get_string().get(text) == simdjson::SUCCESS)
            names.push_back(text);
    return names;
}

bool Holds(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void ReadExtensions(element root, GlTFDocument& document) {
    const std::vector<std::string_view> used = Names(root, "extensionsUsed");
    const std::vector<std::string_view> required = Names(root, "extensionsRequired");
    for (const Misread& misread : kMisreadExtensions)
        if (Holds(used, misread.extension) || Holds(required, misread.extension)) {
            document.refusal = "it needs the glTF extension " + std::string(misread.extension) +
                               " (" + std::string(misread.how) +
                               "), which the reader does not read";
            return;
        }
    for (const std::string_view extension : required)
        if (std::find(kReadExtensions.begin(), kReadExtensions.end(), extension) ==
            kReadExtensions.end())
            document.warnings.push_back("the file needs the glTF extension " +
                                        std::string(extension) +
                                        ", which the reader does not read; drawn without it");
}

// An image of no bytes: from a buffer view of length 0, or a data URI with nothing after its
// comma.
bool IsEmpty(element image, element root) {
    if (uint64_t view = 0; image["bufferView"].get_uint64().get(view) == simdjson::SUCCESS) {
        uint64_t length = 0;
        return root["bufferViews"].at(view)["byteLength"].get_uint64().get(length) ==
                   simdjson::SUCCESS &&
               length == 0;
    }
    std::string_view uri;
    if (image["uri"].get_string().get(uri) != simdjson::SUCCESS || !uri.starts_with("data:"))
        return false;
    const std::size_t comma = uri.find(',');
    return comma != std::string_view::npos && comma + 1 == uri.size();
}

void ReadEmptyImages(element root, GlTFDocument& document) {
    simdjson::dom::array images;
    if (root["images"].get_array().get(images) != simdjson::SUCCESS) return;
    std::size_t index = 0;
    for (const element image : images) {
        if (IsEmpty(image, root)) {
            std::string_view name;
            const bool named =
                image["name"].get_string().get(name) == simdjson::SUCCESS && !name.empty();
            document.emptyImages.push_back("image " + std::to_string(index) +
                                           (named ? " (\"" + std::string(name) + "\")" : ""));
        }
        ++index;
    }
}

}  // namespace

GlTFDocument ReadGlTFDocument(const std::string& path) {
    ModelFile file(path);
    const std::optional<std::string_view> bytes = file.Mapped();
    return bytes ? ReadGlTFDocument(path, *bytes) : GlTFDocument();
}

GlTFDocument ReadGlTFDocument(const std::string& path, std::string_view file) {
    GlTFDocument document;
    try {
        const std::optional<std::string> json = JsonOf(path, file);
        if (!json) return document;
        simdjson::dom::parser parser;
        element root;
        if (parser.parse(json->data(), json->size()).get(root) != simdjson::SUCCESS ||
            !root.is_object())
            return document;
        ReadExtensions(root, document);
        ReadEmptyImages(root, document);
    } catch (const std::bad_alloc&) {
        // What the host cannot hold to read here, the importer reads as it is.
        return {};
    }
    return document;
}

std::string GlTFJsonFault(const std::string& path) {
    try {
        const std::optional<std::string> json = JsonOf(path);
        return json ? JsonSyntaxFault(*json) : std::string();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace marvane_host
