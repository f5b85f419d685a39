#include "host/model/ObjMaterialSharing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <new>
#include <span>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/source/KivWordHash.h"
#include "host/model/CreaseNormals.h"
#include "host/model/LongTextureNames.h"
#include "host/model/LowerCase.h"
#include "host/model/ModelFile.h"
#include "host/model/ObjBadFaceLines.h"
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
    bool drawsTexture = false;  // a diffuse map statement stays in its kind
    bool drawn = false;         // a face of three corners or more uses it
    // Of its drawn faces: some with a corner without texture coordinates, some with a corner
    // without a normal.
    bool facesWithoutCoordinates = false;
    bool facesWithoutNormals = false;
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
        if (NamesTheDrawnTexture(statement.word)) {
            ++drawnTextures;
            const std::optional<std::string_view> texture = PlainName(body, statement.word);
            if (texture && LookedUpAsFile(*texture) && missing(std::string(*texture))) {
                material.leftOut = std::string(*texture);
                continue;
            }
            material.drawsTexture = true;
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

using Point = std::array<float, 3>;

// The drawn faces that the program gives normals of its own, with the file's vertices.
struct FacesWithoutNormals {
    struct Face {
        std::size_t material = 0;
        std::size_t firstCorner = 0, endCorner = 0;  // into cornerVertices
    };
    std::vector<Point> vertices;
    std::vector<std::size_t> cornerVertices;  // indices into vertices, not yet checked
    std::vector<Face> faces;
};

// A number as the reader takes it, a leading '+' too, moving text past it; nullopt where the
// number does not end at a blank or the line's end.
template <class Number>
std::optional<Number> ReadNumber(std::string_view& text) {
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t\v\f")));
    if (text.starts_with('+')) text.remove_prefix(1);
    Number value{};
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc() || (end != text.data() + text.size() && !IsBlank(*end)))
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// The position of "v X Y Z ...".
std::optional<Point> VertexOf(std::string_view body) {
    body.remove_prefix(body.find('v') + 1);
    Point p;
    for (float& c : p) {
        const std::optional<float> value = ReadNumber<float>(body);
        if (!value) return std::nullopt;
        c = *value;
    }
    return p;
}

// What a face's corners name, each "V", "V/T", "V//N" or "V/T/N" up to a comment: whether
// every corner names texture coordinates and a normal. Each corner's vertex is appended to
// vertices, an index into the file's vertices once a negative one is counted from the end of
// the vertices before it. nullopt for a corner of another form.
struct FaceNames {
    bool coordinates = true;
    bool normals = true;
};

std::optional<FaceNames> ReadFace(std::string_view body, std::size_t verticesBefore,
                                  std::vector<std::size_t>& vertices) {
    body = body.substr(0, body.find('#'));
    body.remove_prefix(body.find('f') + 1);
    FaceNames names;
    while (true) {
        body.remove_prefix(std::min(body.size(), body.find_first_not_of(" \t\v\f")));
        if (body.empty()) return names;
        const std::size_t end =
            std::min(body.size(),
                     std::size_t(std::find_if(body.begin(), body.end(), IsBlank) - body.begin()));
        std::string_view corner = body.substr(0, end);
        body.remove_prefix(end);
        std::string_view fields[3];
        std::size_t count = 0;
        for (;; ++count) {
            if (count == 3) return std::nullopt;
            const std::size_t slash = corner.find('/');
            fields[count] = corner.substr(0, slash);
            if (slash == std::string_view::npos) break;
            corner.remove_prefix(slash + 1);
        }
        std::string_view vertex = fields[0];
        const std::optional<long long> index = ReadNumber<long long>(vertex);
        if (!index || !vertex.empty() || *index == 0) return std::nullopt;
        // Counting back past the first vertex names none.
        if (*index < -static_cast<long long>(verticesBefore)) return std::nullopt;
        vertices.push_back(*index > 0 ? static_cast<std::size_t>(*index - 1)
                                      : verticesBefore - static_cast<std::size_t>(-*index));
        names.coordinates = names.coordinates && !fields[1].empty();
        names.normals = names.normals && !fields[2].empty();
    }
}

// The OBJ's `usemtl` lines, with each material marked that a face draws, and what its drawn
// faces name; nullopt where the file is not read for sure.
std::optional<std::vector<MaterialUse>> ReadUses(std::string_view obj,
                                                 std::vector<Material>& materials,
                                                 FacesWithoutNormals& withoutNormals) {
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
        } else if (statement.keyword == "v") {
            // The vertices are counted as the reader counts them, or not at all.
            const std::optional<Point> vertex =
                statement.word == "v" ? VertexOf(line.body) : std::nullopt;
            if (!vertex) return std::nullopt;
            withoutNormals.vertices.push_back(*vertex);
        } else if (statement.word == "f" && CornerCount(line.body) >= 3) {
            Material& material = materials[current];
            material.drawn = true;
            const std::size_t first = withoutNormals.cornerVertices.size();
            const std::optional<FaceNames> names =
                ReadFace(line.body, withoutNormals.vertices.size(), withoutNormals.cornerVertices);
            if (!names) return std::nullopt;
            material.facesWithoutCoordinates =
                material.facesWithoutCoordinates || !names->coordinates;
            if (names->normals) {
                withoutNormals.cornerVertices.resize(first);
            } else {
                material.facesWithoutNormals = true;
                withoutNormals.faces.push_back(
                    {current, first, withoutNormals.cornerVertices.size()});
            }
        }
    }
    const std::size_t vertices = withoutNormals.vertices.size();
    if (std::any_of(withoutNormals.cornerVertices.begin(), withoutNormals.cornerVertices.end(),
                    [&](std::size_t v) { return v >= vertices; }))
        return std::nullopt;
    return uses;
}

bool IsFinite(const Point& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// A cube of space for one kind of material: its place on a grid, and the kind.
using KindCell = std::array<uint32_t, 4>;

// The box of the finite vertices, which holds the box of any mesh made of them, and a little
// more than the program's same-point distance for it (its float rounding and the centring of
// the model aside); a distance of 0 for no box or one of no size.
struct SamePoint {
    Point low = {INFINITY, INFINITY, INFINITY};
    double distance = 0.0;
};

SamePoint SamePointOf(const std::vector<Point>& vertices) {
    Point low = {INFINITY, INFINITY, INFINITY}, high = {-INFINITY, -INFINITY, -INFINITY};
    for (const Point& p : vertices)
        if (IsFinite(p))
            for (std::size_t a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], p[a]);
                high[a] = std::max(high[a], p[a]);
            }
    double squared = 0.0;
    for (std::size_t a = 0; a < 3; ++a)
        squared += (double(high[a]) - low[a]) * (double(high[a]) - low[a]);
    constexpr double kMargin = 1.01;
    const double distance = kMargin * kSamePointOfDiagonal * std::sqrt(squared);
    return {low, std::isfinite(distance) && distance > 0.0 ? distance : 0.0};
}

double SquaredDistance(const Point& p, const Point& q) {
    double squared = 0.0;
    for (std::size_t a = 0; a < 3; ++a)
        squared += (double(p[a]) - q[a]) * (double(p[a]) - q[a]);
    return squared;
}

// The corners of faces without normals kept on a grid, each cell holding those of one kind
// of material: a corner is kept unless one of its material lies at the very same point. Cells
// are kCellWidth d wide, d the same-point distance: what lies within d of a point lies in its
// own cell and, along an axis where the point lies within d of its cell's side, in the cell
// beyond that side (most points look in one cell).
class CornersOfKinds {
  public:
    explicit CornersOfKinds(const SamePoint& samePoint)
        : mLow(samePoint.low), mSame(samePoint.distance), mCellSize(kCellWidth * mSame) {}

    // Whether, shared, the program would count p as one point with another of a corner of its
    // kind where as the file is it would not: a corner of another material lies within d of
    // p, or one of its own material at another point (the same-point distance of a joined mesh
    // is longer). Else keeps p. A cell that holds kMostInCell corners counts as meeting every
    // material.
    bool Meets(const Point& p, uint32_t kind, std::size_t material) {
        // Along each axis, the cell itself and the one beyond a side within d, if any.
        std::array<std::array<int64_t, 2>, 3> places;
        std::array<unsigned, 3> sides;
        for (std::size_t a = 0; a < 3; ++a) {
            // At most 1 / (kCellWidth kSamePointOfDiagonal) cells along the box.
            const double place = (double(p[a]) - mLow[a]) / mCellSize;
            const double within = place - std::floor(place);
            constexpr double kReach = 1.0 / kCellWidth;
            places[a][0] = static_cast<int64_t>(std::floor(place));
            places[a][1] = within <= kReach ? places[a][0] - 1 : places[a][0] + 1;
            sides[a] = within <= kReach || within >= 1.0 - kReach ? 2u : 1u;
        }
        bool kept = false;  // at p already
        for (unsigned side = 0; side < sides[0] * sides[1] * sides[2]; ++side) {
            const unsigned along[3] = {side % sides[0], side / sides[0] % sides[1],
                                       side / (sides[0] * sides[1])};
            KindCell key;
            for (std::size_t a = 0; a < 3; ++a)
                key[a] = static_cast<uint32_t>(places[a][along[a]]);
            key[3] = kind;
            for (uint32_t c = SlotOf(key).first; c != kNoCorner; c = mCorners[c].next) {
                const Corner& corner = mCorners[c];
                if (SquaredDistance(corner.at, p) > mSame * mSame) continue;
                if (corner.material != material || corner.at != p) return true;
                kept = true;
            }
        }
        if (kept) return false;
        const KindCell key = {static_cast<uint32_t>(places[0][0]),
                              static_cast<uint32_t>(places[1][0]),
                              static_cast<uint32_t>(places[2][0]), kind};
        Slot* slot = &SlotOf(key);
        if (slot->count == kMostInCell) return true;
        if (slot->first == kNoCorner) {
            if (2 * (mUsed + 1) > mSlots.size()) {
                Grow();
                slot = &SlotOf(key);
            }
            slot->key = key;
            ++mUsed;
        }
        mCorners.push_back({p, material, slot->first});
        slot->first = static_cast<uint32_t>(mCorners.size() - 1);
        ++slot->count;
        return false;
    }

  private:
    static constexpr uint32_t kNoCorner = UINT32_MAX;
    static constexpr double kCellWidth = 32.0;
    static constexpr uint32_t kMostInCell = 256;
    struct Corner {
        Point at;
        std::size_t material = 0;
        uint32_t next = kNoCorner;
    };
    // A cell's corners, open-addressed by the cell's hash; a slot without corners is free.
    struct Slot {
        KindCell key{};
        uint32_t first = kNoCorner;
        uint32_t count = 0;
    };

    // The cell's slot, else the free slot where it would go.
    Slot& SlotOf(const KindCell& key) {
        const std::size_t mask = mSlots.size() - 1;
        for (std::size_t s = KivWordHash(key) & mask;; s = (s + 1) & mask)
            if (mSlots[s].first == kNoCorner || mSlots[s].key == key) return mSlots[s];
    }

    void Grow() {
        const std::vector<Slot> old = std::exchange(mSlots, std::vector<Slot>(2 * mSlots.size()));
        for (const Slot& slot : old)
            if (slot.first != kNoCorner) SlotOf(slot.key) = slot;
    }

    static constexpr std::size_t kFirstSlots = 1024;
    Point mLow;
    double mSame;
    double mCellSize;
    std::vector<Corner> mCorners;
    std::vector<Slot> mSlots = std::vector<Slot>(kFirstSlots);
    std::size_t mUsed = 0;
};

// Keeps the own definition of each material whose faces without normals, shared, would get
// other normals (CornersOfKinds::Meets): of two materials that meet, the one met second keeps
// its own, which leaves them in two meshes. Each corner is looked at once (CornersOfKinds
// keeps it), or found again by what comes after it.
void KeepApartMaterialsMeetingWithoutNormals(std::vector<Material>& materials,
                                             const FacesWithoutNormals& faces) {
    const SamePoint samePoint = SamePointOf(faces.vertices);
    if (samePoint.distance == 0.0) {
        for (Material& material : materials)
            material.keepsItsOwn = material.keepsItsOwn || material.facesWithoutNormals;
        return;
    }
    std::unordered_map<std::string_view, uint32_t> kinds;
    std::vector<uint32_t> kindOf(materials.size());
    for (std::size_t m = 0; m < materials.size(); ++m)
        if (materials[m].facesWithoutNormals && !materials[m].keepsItsOwn)
            kindOf[m] =
                kinds.emplace(materials[m].kind, static_cast<uint32_t>(kinds.size())).first->second;
    CornersOfKinds corners(samePoint);
    // A corner at a vertex that a corner of its material has been at before meets what that
    // one met, or its meeting was found by what came since.
    std::vector<std::size_t> lastMaterialAt(faces.vertices.size(), kNone);
    for (const FacesWithoutNormals::Face& face : faces.faces) {
        Material& material = materials[face.material];
        if (material.keepsItsOwn) continue;
        const auto vertices = std::span(faces.cornerVertices)
                                  .subspan(face.firstCorner, face.endCorner - face.firstCorner);
        // The program leaves out a face that touches a position that is not a number.
        if (!std::all_of(vertices.begin(), vertices.end(),
                         [&](std::size_t v) { return IsFinite(faces.vertices[v]); }))
            continue;
        material.keepsItsOwn = std::any_of(vertices.begin(), vertices.end(), [&](std::size_t v) {
            if (std::exchange(lastMaterialAt[v], face.material) == face.material) return false;
            return corners.Meets(faces.vertices[v], kindOf[face.material], face.material);
        });
    }
}

// Keeps the own definition of each material whose sharing would change what the program
// makes for its faces (see the header). Meshes with normals and meshes without are joined
// apart, by their vertex layout (ModelMeshPlacing.h): faces with normals meet none without.
void KeepApartWhatTheProgramMakesForEachMesh(std::vector<Material>& materials,
                                             const FacesWithoutNormals& faces) {
    for (Material& material : materials)
        material.keepsItsOwn =
            material.keepsItsOwn || (material.drawsTexture && material.facesWithoutCoordinates);
    KeepApartMaterialsMeetingWithoutNormals(materials, faces);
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
    FacesWithoutNormals withoutNormals;
    const std::optional<std::vector<MaterialUse>> uses = ReadUses(obj, *materials, withoutNormals);
    if (!uses) return std::nullopt;
    KeepApartWhatTheProgramMakesForEachMesh(*materials, withoutNormals);
    if (!ShareByKind(*materials)) return std::nullopt;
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
    if (!NamedAsObj(path)) return std::nullopt;
    const StepsOwnShortage fastPath;
    try {
        std::optional<std::string> text = obj ? obj : WholeModelFile(path);
        if (!text) return std::nullopt;
        return ObjTextWithMaterialsShared(path, std::move(*text));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<ObjFilesForTheReader> ObjTextWithMaterialsShared(const std::string& path,
                                                               std::string obj) {
    if (!NamedAsObj(path)) return std::nullopt;
    // The sharing only saves the reader time: where memory runs out here, the reader takes
    // the files as they are, and the shortage is this step's, not the read's.
    const StepsOwnShortage fastPath;
    try {
        const std::optional<std::string> named = LibraryNamed(obj);
        if (!named) return std::nullopt;
        const std::string libraryPath = path.substr(0, path.rfind('/') + 1) + *named;
        std::optional<std::string> library = WholeModelFile(libraryPath);
        if (!library) return std::nullopt;
        const fs::path modelFile(path);
        const fs::path folder = modelFile.has_parent_path() ? modelFile.parent_path() : ".";
        FolderListings listings;
        std::optional<ObjMaterialsForTheReader> texts = ObjWithMaterialsShared(
            std::move(obj), std::move(*library), [&](const std::string& texture) {
                return FindTextureFile(folder, texture, listings).empty();
            });
        if (!texts) return std::nullopt;
        return ObjFilesForTheReader{libraryPath, std::move(*texts)};
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace marvane_host
