#include "host/model/ObjMaterialSharing.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/model/LongTextureNames.h"
#include "host/model/LowerCase.h"
#include "host/model/ObjObjectLines.h"
#include "host/model/ReadingMemoryBound.h"
#include "host/model/SharedMaterials.h"
#include "host/model/TextureFileSearch.h"

namespace marvane_host {

namespace {

namespace fs = std::filesystem;

// The reader's own name for the material of faces that name none that the library defines.
constexpr std::string_view kReadersDefaultMaterial = "DefaultMaterial";
// Names that the program looks up otherwise than as a file beside the model: an embedded
// image ("*N") and the placeholder some readers give for a skin that the model does not name.
constexpr char kEmbeddedTextureMark = '*';
constexpr std::string_view kImporterSkinPlaceholder = "$texture_dummy.bmp";

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// One line of a text, without its line break ("\n" or "\r\n").
struct Line {
    std::size_t start = 0;  // in the text
    std::string_view body;
};

// The text's lines; nullopt where the reader would not split them so or a line is continued
// on the next.
std::optional<std::vector<Line>> LinesOf(std::string_view text) {
    if (!LinesAreReadAsSplitHere(text)) return std::nullopt;
    std::vector<Line> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view body = text.substr(start, end - start);
        if (body.ends_with('\r')) body.remove_suffix(1);
        if (body.ends_with('\\')) return std::nullopt;
        lines.push_back({start, body});
        start = end + 1;
    }
    return lines;
}

// The line's first word, after any blanks, and what follows it.
struct Statement {
    std::string keyword;  // in lower case
    std::string_view word;
    bool commentOrBlank = false;
};

Statement StatementOf(std::string_view body) {
    const std::size_t first = std::find_if_not(body.begin(), body.end(), IsBlank) - body.begin();
    Statement statement;
    if (first == body.size() || body[first] == '#') {
        statement.commentOrBlank = true;
        return statement;
    }
    const std::size_t end = std::find_if(body.begin() + first, body.end(), IsBlank) - body.begin();
    statement.word = body.substr(first, end - first);
    statement.keyword = Lower(statement.word);
    return statement;
}

// The name of "KEYWORD NAME", exactly: the keyword at the line's start as spelled, one space,
// a plain name; nullopt for any other line.
std::optional<std::string_view> PlainName(std::string_view body, std::string_view keyword) {
    if (!body.starts_with(keyword) || body.size() < keyword.size() + 2 ||
        body[keyword.size()] != ' ')
        return std::nullopt;
    const std::string_view name = body.substr(keyword.size() + 1);
    if (!std::all_of(name.begin(), name.end(), IsPlainNameByte)) return std::nullopt;
    return name;
}

// "d V" with V a decimal number above 0: an opacity that the program draws as it is.
bool IsSeenOpacity(std::string_view body) {
    const std::optional<std::string_view> value = PlainName(body, "d");
    return value && std::count(value->begin(), value->end(), '.') <= 1 &&
           value->find_first_not_of("0123456789.") == std::string_view::npos &&
           value->find_first_of("123456789") != std::string_view::npos;
}

// A texture of this name is looked for by the program as a file, and warned of as missing.
bool LookedUpAsFile(std::string_view name) {
    return !name.empty() && name[0] != kEmbeddedTextureMark && name != kImporterSkinPlaceholder &&
           !MayBeCutByImporter(std::string(name));
}

// One material of the library, from its `newmtl` line up to the next one.
struct Material {
    std::string name;
    std::size_t firstLine = 0, endLine = 0;  // of the library's lines, the end excluded
    std::string kind;                        // its statement lines, those left out aside
    std::string leftOut;                     // the missing texture left out, if any
    bool keepsItsOwn = false;
    bool drawn = false;  // a face of three corners or more uses it
    std::size_t sharedWith = kNone;
};

bool NameIsTaken(const std::string& name) {
    return name == kReadersDefaultMaterial || SharedMaterials::NameMeansSomethingToTheEngine(name);
}

// Reads one material's statements into its kind.
void ReadMaterial(const std::vector<Line>& lines, Material& material,
                  const std::function<bool(const std::string&)>& missing) {
    std::size_t drawnTextures = 0;
    for (std::size_t l = material.firstLine + 1; l < material.endLine; ++l) {
        const std::string_view body = lines[l].body;
        const Statement statement = StatementOf(body);
        if (statement.commentOrBlank) continue;
        if (NamesTheDrawnTexture(statement.keyword)) {
            ++drawnTextures;
            const std::optional<std::string_view> texture = PlainName(body, statement.word);
            if (texture && LookedUpAsFile(*texture) && missing(std::string(*texture))) {
                material.leftOut = std::string(*texture);
                continue;
            }
        }
        if ((statement.keyword == "d" || statement.keyword == "tr") && !IsSeenOpacity(body))
            material.keepsItsOwn = true;
        material.kind.append(body).push_back('\n');
    }
    material.keepsItsOwn = material.keepsItsOwn || drawnTextures > 1 || NameIsTaken(material.name);
}

// The library's materials in the order defined, or nullopt where it is not read for sure:
// a statement before the first material, a `newmtl` line not plain, a name defined twice.
std::optional<std::vector<Material>> ReadLibrary(
    const std::vector<Line>& lines, const std::function<bool(const std::string&)>& missing) {
    std::vector<Material> materials;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const Statement statement = StatementOf(lines[l].body);
        if (statement.commentOrBlank) continue;
        if (!statement.keyword.starts_with("newmtl")) {
            if (materials.empty()) return std::nullopt;
            continue;
        }
        const std::optional<std::string_view> name = PlainName(lines[l].body, "newmtl");
        if (!name) return std::nullopt;
        if (!materials.empty()) materials.back().endLine = l;
        Material& material = materials.emplace_back();
        material.name = std::string(*name);
        material.firstLine = l;
    }
    if (materials.empty()) return std::nullopt;
    materials.back().endLine = lines.size();
    // Faces before any `usemtl` line wear the last material: it stays the last defined.
    materials.back().keepsItsOwn = true;
    std::unordered_set<std::string_view> names;
    for (Material& material : materials) {
        if (!names.insert(material.name).second) return std::nullopt;
        ReadMaterial(lines, material, missing);
    }
    return materials;
}

// The words after a line's first word, up to a comment.
std::size_t CornerCount(std::string_view body) {
    std::size_t words = 0;
    bool inWord = false;
    for (const char c : body) {
        if (c == '#') break;
        if (!IsBlank(c) && !inWord) ++words;
        inWord = !IsBlank(c);
    }
    return words > 0 ? words - 1 : 0;
}

// A `usemtl` line of the OBJ: where its name starts and ends in the text, and the material.
struct MaterialUse {
    std::size_t nameStart = 0, nameEnd = 0;
    std::size_t material = 0;
};

// The OBJ's `usemtl` lines, with each material marked that a face draws; nullopt where the
// file is not read for sure.
std::optional<std::vector<MaterialUse>> ReadUses(std::string_view obj,
                                                 std::vector<Material>& materials) {
    const std::optional<std::vector<Line>> lines = LinesOf(obj);
    if (!lines) return std::nullopt;
    std::unordered_map<std::string_view, std::size_t> byName;
    for (std::size_t m = 0; m < materials.size(); ++m)
        byName.emplace(materials[m].name, m);
    std::vector<MaterialUse> uses;
    // Faces before any `usemtl` line wear the material that the library defines last.
    std::size_t current = materials.size() - 1;
    for (const Line& line : *lines) {
        const Statement statement = StatementOf(line.body);
        if (statement.commentOrBlank) continue;
        if (statement.keyword.starts_with("usemtl")) {
            const std::optional<std::string_view> name = PlainName(line.body, "usemtl");
            const auto found = name ? byName.find(*name) : byName.end();
            if (found == byName.end()) return std::nullopt;
            current = found->second;
            const std::size_t nameStart = line.start + (name->data() - line.body.data());
            uses.push_back({nameStart, nameStart + name->size(), current});
        } else if (statement.word == "f" && CornerCount(line.body) >= 3) {
            materials[current].drawn = true;
        }
    }
    return uses;
}

// Each material shared with the first of its kind that faces draw, else the first defined.
// Answers whether any is shared.
bool ShareByKind(std::vector<Material>& materials) {
    std::unordered_map<std::string_view, std::size_t> firstOfKind;
    bool any = false;
    for (const bool drawn : {true, false})
        for (std::size_t m = 0; m < materials.size(); ++m) {
            Material& material = materials[m];
            if (material.drawn != drawn || material.keepsItsOwn) continue;
            const auto [first, added] = firstOfKind.emplace(material.kind, m);
            if (added) continue;
            material.sharedWith = first->second;
            any = true;
        }
    return any;
}

// The shared-away materials' lines turned into comments, in place.
void CommentOutShared(std::string& library, const std::vector<Line>& lines,
                      const std::vector<Material>& materials) {
    for (const Material& material : materials) {
        if (material.sharedWith == kNone) continue;
        for (std::size_t l = material.firstLine; l < material.endLine; ++l)
            if (!lines[l].body.empty() && lines[l].body[0] != '#') library[lines[l].start] = '#';
    }
}

std::string WithUsesRenamed(std::string_view obj, const std::vector<MaterialUse>& uses,
                            const std::vector<Material>& materials) {
    std::string renamed;
    renamed.reserve(obj.size());
    std::size_t copied = 0;
    for (const MaterialUse& use : uses) {
        const std::size_t shared = materials[use.material].sharedWith;
        if (shared == kNone) continue;
        renamed.append(obj.substr(copied, use.nameStart - copied)).append(materials[shared].name);
        copied = use.nameEnd;
    }
    return renamed.append(obj.substr(copied));
}

// The textures left out, each with the material that the program meets just before it would
// have met the one it was left out of. The program meets the materials that faces draw in the
// order the library defines them (ModelMeshPlacing.h), and the first of each kind before the
// others.
std::vector<LeftOutTexture> TexturesLeftOut(const std::vector<Material>& materials) {
    std::vector<LeftOutTexture> leftOut;
    const std::string* lastMet = nullptr;
    for (const Material& material : materials) {
        if (!material.drawn) continue;
        if (material.sharedWith == kNone)
            lastMet = &material.name;
        else if (!material.leftOut.empty() && lastMet != nullptr)
            leftOut.push_back({*lastMet, material.leftOut});
    }
    return leftOut;
}

// The one library that the OBJ names, as its `mtllib` line spells it; nullopt for none, more
// than one, or a line not plain.
std::optional<std::string> LibraryNamed(std::string_view obj) {
    const std::optional<std::vector<Line>> lines = LinesOf(obj);
    if (!lines) return std::nullopt;
    std::optional<std::string> named;
    for (const Line& line : *lines) {
        const Statement statement = StatementOf(line.body);
        if (statement.commentOrBlank || !statement.keyword.starts_with("mtllib")) continue;
        const std::optional<std::string_view> name = PlainName(line.body, "mtllib");
        if (!name || named) return std::nullopt;
        named = std::string(*name);
    }
    return named;
}

std::optional<std::string> WholeFile(const std::string& path) {
    std::error_code failed;
    if (!fs::is_regular_file(path, failed)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, failed);
    if (failed) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::string text(size, '\0');
    if (!file.read(text.data(), static_cast<std::streamsize>(size)) ||
        file.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    return text;
}

}  // namespace

bool NamesTheDrawnTexture(std::string_view keyword) {
    return keyword == "map_Kd" || keyword == "map_kd";
}

std::optional<ObjMaterialsForTheReader> ObjWithMaterialsShared(
    std::string obj, std::string library, const std::function<bool(const std::string&)>& missing) {
    if (!LibraryNamed(obj)) return std::nullopt;
    const std::optional<std::vector<Line>> lines = LinesOf(library);
    if (!lines) return std::nullopt;
    std::optional<std::vector<Material>> materials = ReadLibrary(*lines, missing);
    if (!materials || materials->size() <= kPartsKeptApart) return std::nullopt;
    const std::optional<std::vector<MaterialUse>> uses = ReadUses(obj, *materials);
    if (!uses || !ShareByKind(*materials)) return std::nullopt;
    ObjMaterialsForTheReader texts;
    texts.obj = WithUsesRenamed(obj, *uses, *materials);
    CommentOutShared(library, *lines, *materials);
    texts.library = std::move(library);
    texts.definitions = static_cast<std::size_t>(
        std::count_if(materials->begin(), materials->end(),
                      [](const Material& material) { return material.sharedWith == kNone; }));
    texts.leftOut = TexturesLeftOut(*materials);
    return texts;
}

std::optional<ObjFilesForTheReader> ObjFilesWithMaterialsShared(
    const std::string& path, const std::optional<std::string>& obj) {
    if (Lower(fs::path(path).extension().string()) != ".obj") return std::nullopt;
    // The sharing only saves the reader time: where the texts do not fit in memory beside
    // what the reader builds, the reader takes the files as they are.
    const StepsOwnShortage fastPath;
    try {
        std::optional<std::string> text = obj ? obj : WholeFile(path);
        if (!text) return std::nullopt;
        const std::optional<std::string> named = LibraryNamed(*text);
        if (!named) return std::nullopt;
        const std::string libraryPath = path.substr(0, path.rfind('/') + 1) + *named;
        std::optional<std::string> library = WholeFile(libraryPath);
        if (!library) return std::nullopt;
        const fs::path modelFile(path);
        const fs::path folder = modelFile.has_parent_path() ? modelFile.parent_path() : ".";
        FolderListings listings;
        std::optional<ObjMaterialsForTheReader> texts = ObjWithMaterialsShared(
            std::move(*text), std::move(*library), [&](const std::string& texture) {
                return FindTextureFile(folder, texture, listings).empty();
            });
        if (!texts) return std::nullopt;
        return ObjFilesForTheReader{libraryPath, std::move(*texts)};
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace marvane_host
