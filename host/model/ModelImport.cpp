#include "host/model/ModelImport.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <exception>
#include <filesystem>
#include <new>
#include <span>
#include <string_view>
#include <system_error>

#include "host/HostScene.h"
#include "host/model/CreaseNormals.h"
#include "host/model/DistinctValues.h"
#include "host/model/GlTFDocument.h"
#include "host/model/ImporterLog.h"
#include "host/model/ImporterLosses.h"
#include "host/model/IsolatedModelRead.h"
#include "host/model/LargeStackThread.h"
#include "host/model/LowerCase.h"
#include "host/model/MeshBatches.h"
#include "host/model/ModelDeclaredCounts.h"
#include "host/model/ModelFile.h"
#include "host/model/ModelFileKind.h"
#include "host/model/ModelMeshPlacing.h"
#include "host/model/ModelNesting.h"
#include "host/model/ModelSceneRepair.h"
#include "host/model/ModelSkinning.h"
#include "host/model/ModelStructureCheck.h"
#include "host/model/ModelTextures.h"
#include "host/model/ObjVertexLines.h"
#include "host/model/RepeatedWarnings.h"
#include "host/model/SharedMaterials.h"

namespace marvane_host {

namespace {

namespace fs = std::filesystem;

// The importer's steps once the model is checked (ModelStructureCheck.h) and the host has
// laid its meshes out by their nodes (ModelMeshPlacing.h).
constexpr unsigned kImportSteps = aiProcess_Triangulate | aiProcess_FindDegenerates |
                                  aiProcess_SortByPType | aiProcess_FindInvalidData;
// The importer's own smooth normals and joining, for VertexJoining::ImporterFirst.
constexpr unsigned kImporterJoiningSteps =
    aiProcess_GenSmoothNormals | aiProcess_JoinIdenticalVertices;

// Listens to the importer's log while it lives: its first error, since a reader may report
// an error (an unknown material, texture coordinates out of range) and still return a scene
// worth drawing, and its messages that tell of data it dropped or changed, at either level.
struct ImporterLog {
    std::string firstError;
    bool firstErrorTellsOfLoss = false;
    ImporterLosses losses;
    ScopedImporterLog listening{
        [this](ImporterLogLevel level, std::string_view text, std::size_t times) {
            if (level == ImporterLogLevel::Info) return;
            const bool loss = losses.Hear(text, times);
            if (level != ImporterLogLevel::Error || !firstError.empty() || TellsOfNothingLost(text))
                return;
            firstError = text;
            firstErrorTellsOfLoss = loss;
        }};
};

std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void ConfigureImporter(Assimp::Importer& importer) {
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, kCreaseAngleDegrees);
}

HostMaterialData MaterialFrom(const aiMaterial& source, ModelTextures& textures,
                              RepeatedWarning& drawnOpaque) {
    HostMaterialData material;
    aiString name;
    if (source.Get(AI_MATKEY_NAME, name) == AI_SUCCESS) material.name = name.C_Str();
    aiColor3D colour;
    if (source.Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS)
        material.diffuse = {colour.r, colour.g, colour.b};
    if (source.Get(AI_MATKEY_COLOR_SPECULAR, colour) == AI_SUCCESS)
        material.specular = {colour.r, colour.g, colour.b};
    float value = 0.0f;
    if (source.Get(AI_MATKEY_SHININESS, value) == AI_SUCCESS && value > 0.0f)
        material.shininess = std::clamp(std::log2(value) / 9.0f, 0.0f, 1.0f);
    if (source.Get(AI_MATKEY_OPACITY, value) == AI_SUCCESS) {
        // Many exporters write an opacity of exactly 0 when they mean none was set; without
        // an opacity map to say otherwise the material is drawn opaque.
        if (value == 0.0f && source.GetTextureCount(aiTextureType_OPACITY) == 0) {
            drawnOpaque.Add(material.name, "the material \"" + material.name +
                                               "\" has an opacity of 0 and no opacity map; "
                                               "drawn opaque");
            value = 1.0f;
        }
        material.transparency = std::clamp(1.0f - value, 0.0f, 1.0f);
    }
    if (source.Get(AI_MATKEY_REFRACTI, value) == AI_SUCCESS && value >= 1.0f && value <= 3.0f)
        material.indexOfRefraction = value;

    aiString texture;
    if (source.GetTexture(aiTextureType_DIFFUSE, 0, &texture) != AI_SUCCESS) return material;
    const std::optional<ModelTextures::Layer> layer = textures.Find(texture.C_Str());
    if (!layer) return material;
    material.diffuseTexture = layer->id;
    material.diffuseTextureName = layer->name;
    // The texture shows its own colours.
    material.diffuse = {1.0f, 1.0f, 1.0f};
    return material;
}

std::vector<std::array<int32_t, 3>> Triangles(const aiMesh& source) {
    std::vector<std::array<int32_t, 3>> triangles;
    triangles.reserve(source.mNumFaces);
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
        const aiFace& face = source.mFaces[f];
        if (face.mNumIndices != 3) continue;
        triangles.push_back({static_cast<int32_t>(face.mIndices[0]),
                             static_cast<int32_t>(face.mIndices[1]),
                             static_cast<int32_t>(face.mIndices[2])});
    }
    return triangles;
}

template <std::size_t N>
std::vector<std::array<float, N>> Values(const aiVector3D* source, unsigned count) {
    std::vector<std::array<float, N>> values(count);
    for (unsigned v = 0; v < count; ++v)
        for (std::size_t a = 0; a < N; ++a)
            values[v][a] = source[v][static_cast<unsigned>(a)];
    return values;
}

// As the importer joined it: one index per corner for every attribute.
HostMeshData JoinedMeshFrom(const aiMesh& source, int32_t material) {
    HostMeshData mesh;
    mesh.name = source.mName.C_Str();
    mesh.material = material;
    mesh.positions = Values<3>(source.mVertices, source.mNumVertices);
    if (source.mNormals != nullptr) mesh.normals = Values<3>(source.mNormals, source.mNumVertices);
    if (source.mTextureCoords[0] != nullptr)
        mesh.uvs = Values<2>(source.mTextureCoords[0], source.mNumVertices);
    mesh.triangles = Triangles(source);
    return mesh;
}

// The distinct values of one attribute and, for every triangle, the indices of its corners'
// values; cornerOf(f, k) names the value of corner k of triangle f.
template <std::size_t N, class CornerOf>
void IndexByValue(const std::vector<std::array<float, N>>& perValue, std::size_t triangles,
                  CornerOf cornerOf, std::vector<std::array<float, N>>& values,
                  std::vector<std::array<int32_t, 3>>& indices) {
    DistinctValues<N> distinct = FindDistinctValues<N>(std::span(perValue));
    indices.resize(triangles);
    for (std::size_t f = 0; f < triangles; ++f)
        for (std::size_t k = 0; k < 3; ++k)
            indices[f][k] = distinct.indexOf[cornerOf(f, k)];
    values = std::move(distinct.values);
}

// Positions as the importer read them, corners that meet at one point possibly on vertices
// of their own, for the engine's weld to join; normals and texture coordinates indexed by
// value, so that corners it joins share one prepared vertex where those agree too.
HostMeshData MeshFrom(const aiMesh& source, int32_t material) {
    HostMeshData mesh;
    mesh.name = source.mName.C_Str();
    mesh.material = material;
    mesh.positions = Values<3>(source.mVertices, source.mNumVertices);
    mesh.triangles = Triangles(source);
    const std::size_t triangles = mesh.triangles.size();
    const auto vertexOf = [&](std::size_t f, std::size_t k) {
        return static_cast<std::size_t>(mesh.triangles[f][k]);
    };
    if (source.mNormals != nullptr)
        IndexByValue(Values<3>(source.mNormals, source.mNumVertices), triangles, vertexOf,
                     mesh.normals, mesh.normalTriangles);
    else
        IndexByValue(
            CreaseNormals(mesh.positions, mesh.triangles, kCreaseAngleDegrees), triangles,
            [](std::size_t f, std::size_t k) { return 3 * f + k; }, mesh.normals,
            mesh.normalTriangles);
    IndexByValue(source.mTextureCoords[0] != nullptr
                     ? Values<2>(source.mTextureCoords[0], source.mNumVertices)
                     : PlanarUVs(mesh.positions),
                 triangles, vertexOf, mesh.uvs, mesh.uvTriangles);
    return mesh;
}

void WarnOfFaces(std::size_t count, const char* one, const char* many,
                 std::vector<std::string>& warnings) {
    if (count > 0)
        warnings.push_back(WithThousands(count) + (count == 1 ? one : many) + "; left out");
}

// Faces that the import steps' check would refuse the whole model for: those without a
// corner, of too many, or naming a vertex their mesh does not have, and points and lines
// among faces (in a PLY file, whose face list holds faces alone, any face of 1 or 2 corners
// among faces of more). Answers how many were dropped.
std::size_t RepairFaces(aiScene& model, const std::string& path, ModelSummary& summary) {
    const BadFaces bad = DropBadFaces(model, Lower(fs::path(path).extension().string()) == ".ply"
                                                 ? FewCorners::BadFace
                                                 : FewCorners::PointOrLine);
    std::vector<std::string>& warnings = summary.warnings;
    WarnOfFaces(bad.withoutCorners, " face has no corner", " faces have no corner", warnings);
    WarnOfFaces(bad.tooManyCorners, " face has more corners than the importer holds",
                " faces have more corners than the importer holds", warnings);
    WarnOfFaces(bad.pastVertices, " face names a vertex that its mesh does not have",
                " faces name a vertex that their mesh does not have", warnings);
    WarnOfFaces(bad.pointsAndLines, " face has only 1 or 2 corners",
                " faces have only 1 or 2 corners", warnings);
    return bad.withoutCorners + bad.tooManyCorners + bad.pastVertices + bad.pointsAndLines;
}

// Faces with a position that is not a number, and meshes left with nothing, which the
// import steps' check would refuse the whole model for. False, with the host's reason when
// it left out faces (badFaces of them earlier), when no mesh with faces is left; the caller
// gives the reason otherwise.
bool RepairMeshes(aiScene& model, std::size_t badFaces, ModelSummary& summary,
                  std::string& refusal) {
    const std::size_t dropped = DropFacesTouchingBadPositions(model);
    WarnOfFaces(dropped, " face touches a position that is not a finite number",
                " faces touch a position that is not a finite number", summary.warnings);
    DropEmptyMeshes(model);
    if (model.mNumMeshes > 0) return true;
    if (dropped > 0)
        refusal =
            "no face is left once those at positions that are not finite numbers are left "
            "out";
    else if (badFaces > 0)
        refusal =
            "no face is left once those without a corner, of only 1 or 2, of too many or "
            "naming a vertex that their mesh does not have are left out";
    return false;
}

// Whether the meshes are laid out by the node tree here or came so from the reading process.
enum class Placing { Here, DoneWhileReading };

const aiScene* ApplyImportSteps(Assimp::Importer& importer, unsigned joiningSteps, Placing placing,
                                std::string& refusal) {
    const aiScene* checked = CheckModelStructure(importer, refusal);
    if (checked == nullptr) return nullptr;
    if (placing == Placing::Here &&
        PlaceMeshesByNodeTree(*const_cast<aiScene*>(checked)).uses == 0) {
        refusal = "no node of its tree holds a mesh";
        return nullptr;
    }
    return importer.ApplyPostProcessing(kImportSteps | joiningSteps);
}

// Reads the file, mends what the importer's own checks would refuse although the meshes are
// sound, then runs the import steps. Lines the importer's parsers print on their own become
// warnings (the reading child takes them); a model refused by the host's own checks comes
// back null with the reason in refusal. Standard error stays the program's: a fault here
// prints its report. record says what the reading process did with the model.
const aiScene* ReadRepairedModel(Assimp::Importer& importer, const std::string& path,
                                 ModelSummary& summary, ImportOptions options, std::string& refusal,
                                 ReadRecord& record) {
    const bool importerJoins = options.joining == VertexJoining::ImporterFirst;
    const aiScene* model =
        ReadModelIsolated(importer, path, summary.warnings, refusal, record, options);
    // Laid out while read only where the repairs below would have found nothing to mend.
    if (model != nullptr && record.placed)
        return ApplyImportSteps(importer, 0u, Placing::DoneWhileReading, refusal);
    if (model != nullptr) {
        // The importer owns the scene and lets its own steps change it in place.
        aiScene& read = *const_cast<aiScene*>(model);
        RepairSceneGraph(read);
        const std::size_t badFaces = RepairFaces(read, path, summary);
        PoseSkinnedMeshes(read);
        if (importerJoins) GiveCornersWithoutNormalsTheirOwnVertices(read);
        model = RepairMeshes(read, badFaces, summary, refusal)
                    ? ApplyImportSteps(importer, importerJoins ? kImporterJoiningSteps : 0u,
                                       Placing::Here, refusal)
                    : nullptr;
    }
    return model;
}

// A triangle flatter than this (the sine of its angle at the first corner) draws no pixel.
constexpr double kFlattestSine = 1e-6;

bool HasArea(const aiVector3D& a, const aiVector3D& b, const aiVector3D& c) {
    const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double v[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    const double cross = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    const double lengths =
        (u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::isfinite(cross) && std::isfinite(lengths) && cross > 0.0 &&
           cross > kFlattestSine * kFlattestSine * lengths;
}

// Whether the model has triangles at all, and whether one of them has area.
struct TriangleCensus {
    bool any = false;
    bool withArea = false;
};

TriangleCensus CountTriangles(const aiScene& model) {
    TriangleCensus census;
    for (unsigned m = 0; m < model.mNumMeshes && !census.withArea; ++m) {
        const aiMesh& mesh = *model.mMeshes[m];
        if ((mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0) continue;
        for (unsigned f = 0; f < mesh.mNumFaces && !census.withArea; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3) continue;
            census.any = true;
            census.withArea =
                HasArea(mesh.mVertices[face.mIndices[0]], mesh.mVertices[face.mIndices[1]],
                        mesh.mVertices[face.mIndices[2]]);
        }
    }
    return census;
}

// The text of the standard library's error for a container asked to grow past the most it can
// hold ("vector::reserve", "basic_string::_M_create"), which a reader that catches it logs or
// gives as its reason, bare: the file declared more than any memory holds.
bool IsContainerLengthError(std::string_view text) {
    constexpr std::string_view kContainers[] = {"vector::", "basic_string::"};
    return text == "cannot create std::vector larger than max_size()" ||
           (text.find(' ') == std::string_view::npos &&
            std::any_of(std::begin(kContainers), std::end(kContainers),
                        [&](std::string_view container) { return text.starts_with(container); }));
}

// The importer's reason for refusing the file, with the fault that the host finds in the file
// where the importer's words do not say where it is: where a glTF's JSON stops being JSON (of
// which the importer says only that no reader knows the file), an OBJ vertex line that the
// reader cannot take.
std::string WithTheFilesOwnFault(const std::string& path, std::string reason) {
    if (std::string json = GlTFJsonFault(path); !json.empty())
        return "its JSON is not valid: " + json;
    if (std::string line = ObjVertexLineTheReaderCannotTake(path); !line.empty())
        return reason + "; " + line;
    return reason;
}

// The importer's reason in words a user can act on.
std::string InWords(std::string reason) {
    return IsContainerLengthError(reason)
               ? "out of memory: the file declares more than the reader can hold"
               : reason;
}

// Why a model that the read left nothing of is refused: what the file is when it is a kind
// that no reader takes as it is (compressed, an archive, UTF-16), whatever a reader made of
// it; else the host's own reason, a side file it would not open, the importer's reason for
// giving up or its crash; for a model that came back without faces, the importer's first
// error unless it tells of a stand-in it went on with, else the first thing it complained
// of.
std::string RefusalReason(const std::string& path, const std::string& refusal,
                          const std::string& firstError, const std::vector<std::string>& warnings) {
    if (std::string kind = MisnamedFileKind(path); !kind.empty()) return kind;
    if (std::string reason = OneLine(refusal); !reason.empty())
        return WithTheFilesOwnFault(path, InWords(std::move(reason)));
    // A reader that catches its own shortage logs the exception's name.
    if (firstError == "std::bad_alloc") return "the importer ran out of memory reading it";
    if (std::string reason = OneLine(firstError); !reason.empty() && !TellsOfAStandIn(reason))
        return InWords(std::move(reason));
    if (!warnings.empty()) return warnings.front();
    return "it has no faces";
}

// The box of the corners that the drawn triangles name: a vertex that no face names (one
// that the importer dropped a face of) is not framed.
class DrawnBox {
  public:
    void Add(const HostMeshData& mesh) {
        for (const std::array<int32_t, 3>& triangle : mesh.triangles)
            for (const int32_t corner : triangle) {
                const Float3& p = mesh.positions[static_cast<std::size_t>(corner)];
                for (int a = 0; a < 3; ++a) {
                    mLow[a] = std::min(mLow[a], p[a]);
                    mHigh[a] = std::max(mHigh[a], p[a]);
                }
            }
    }
    KivBoundingBox Box() const {
        return {mLow[0], mHigh[0], 0.5f * (mLow[0] + mHigh[0]),
                mLow[1], mHigh[1], 0.5f * (mLow[1] + mHigh[1]),
                mLow[2], mHigh[2], 0.5f * (mLow[2] + mHigh[2])};
    }

  private:
    Float3 mLow = {INFINITY, INFINITY, INFINITY};
    Float3 mHigh = {-INFINITY, -INFINITY, -INFINITY};
};

// The host's reason for not reading the file at all, or none: a path that is not a model
// file of any bytes, a header that declares more than the file holds, a nesting deeper than
// the reading stack holds. Checked before anything parses the file; a file that cannot be
// mapped is left to the importer.
std::string ReasonNotToRead(const std::string& path, ModelFile& file) {
    std::error_code code;
    if (!fs::exists(path, code)) return "no such model: " + path;
    if (!fs::is_regular_file(path, code)) return "not a model file: " + path;
    if (fs::file_size(path, code) == 0) return "the model is empty: " + path;
    const std::optional<std::string_view> bytes = file.Mapped();
    if (std::string reason;
        bytes && (!DeclaredCountsFit(*bytes, reason) || !NestingFits(*bytes, reason)))
        return "cannot read the model " + path + ": " + reason;
    return {};
}

// What the program reads of the file itself before the read: the checks, and a glTF's
// document.
std::optional<GlTFDocument> CheckBeforeReading(const std::string& path, std::string& error) {
    // One mapping of the file for all of them, gone before the read.
    ModelFile file(path);
    if (std::string reason = ReasonNotToRead(path, file); !reason.empty()) {
        error = std::move(reason);
        return std::nullopt;
    }
    const std::optional<std::string_view> bytes = file.Mapped();
    GlTFDocument glTF = bytes ? ReadGlTFDocument(path, *bytes) : GlTFDocument();
    if (!glTF.refusal.empty()) {
        error = "cannot read the model " + path + ": " + glTF.refusal;
        return std::nullopt;
    }
    return glTF;
}

// The scene's material records for the model's materials, each added when a mesh first uses
// it, equal ones shared for a model of many parts.
class SceneMaterials {
  public:
    SceneMaterials(const aiScene& model, ModelTextures& textures, HostScene& scene, bool manyParts)
        : mModel(model),
          mTextures(textures),
          mShared(scene, manyParts),
          mRecords(model.mNumMaterials, -1) {}

    // The record of the model's material at index; the scene's first for an index out of range.
    int32_t RecordOf(unsigned index) {
        if (index >= mRecords.size()) return 0;
        if (mRecords[index] < 0) {
            const HostMaterialData material =
                MaterialFrom(*mModel.mMaterials[index], mTextures, mDrawnOpaque);
            mTextures.MetMaterial(material.name);
            mRecords[index] = mShared.Add(material);
        }
        return std::max(mRecords[index], 0);
    }

    void SayInto(std::vector<std::string>& warnings) { mDrawnOpaque.SayInto(warnings); }

  private:
    const aiScene& mModel;
    ModelTextures& mTextures;
    SharedMaterials mShared;
    std::vector<int32_t> mRecords;
    RepeatedWarning mDrawnOpaque{"materials have an opacity of 0 and no opacity map",
                                 "drawn opaque"};
};

// Whether the scene takes the model as one of many parts: of more meshes or materials than
// the program keeps apart, as it came or as the file was before the reading process laid it
// out or shared its materials.
bool TakenAsManyParts(const aiScene& model, const ReadRecord& read) {
    return read.manyParts || read.materialsShared || model.mNumMeshes > kPartsKeptApart ||
           model.mNumMaterials > kPartsKeptApart;
}

// Every usable mesh of triangles into the scene through batches, counted in summary, with the
// box of what it adds; an unusable one is left out with a warning.
DrawnBox AddMeshes(const aiScene& model, VertexJoining joining, SceneMaterials& materials,
                   MeshBatches& batches, ModelSummary& summary) {
    DrawnBox box;
    for (unsigned m = 0; m < model.mNumMeshes; ++m) {
        const aiMesh& source = *model.mMeshes[m];
        if ((source.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0) continue;
        const int32_t material = materials.RecordOf(source.mMaterialIndex);
        HostMeshData mesh = joining == VertexJoining::ImporterFirst
                                ? JoinedMeshFrom(source, material)
                                : MeshFrom(source, material);
        if (mesh.triangles.empty()) continue;
        if (!HostScene::Usable(mesh)) {
            summary.warnings.push_back("the mesh \"" + mesh.name + "\" is unusable; left out");
            continue;
        }
        ++summary.meshes;
        summary.triangles += static_cast<long long>(mesh.triangles.size());
        box.Add(mesh);
        batches.Add(std::move(mesh));
    }
    return box;
}

// The joined meshes that the scene refused, out of the summary's counts.
void LeaveOutRefusedBatches(MeshBatches& batches, ModelSummary& summary) {
    for (const MeshBatches::Refused& refused : batches.Finish()) {
        summary.warnings.push_back("the mesh \"" + refused.name + "\" is unusable; left out");
        summary.meshes -= refused.parts;
        summary.triangles -= refused.triangles;
    }
}

// The model's meshes and materials into the scene, with what the host says of its textures
// and materials; answers the box of the triangles added.
KivBoundingBox HandToTheScene(const aiScene& model, bool manyParts, VertexJoining joining,
                              ModelTextures& textures, HostScene& scene, ModelSummary& summary) {
    SceneMaterials materials(model, textures, scene, manyParts);
    MeshBatches batches(scene, manyParts);
    const DrawnBox box = AddMeshes(model, joining, materials, batches, summary);
    LeaveOutRefusedBatches(batches, summary);
    summary.textures = textures.Count();
    textures.AppendWarnings();
    materials.SayInto(summary.warnings);
    return box.Box();
}

// What the importer said comes first: its first error, unless it told of a loss, and the
// losses it told of.
void PutTheImportersWordsFirst(const ImporterLog& log, std::vector<std::string>& warnings) {
    std::vector<std::string> said = log.losses.Lines();
    const std::string complaint =
        log.firstErrorTellsOfLoss ? std::string() : OneLine(log.firstError);
    if (!complaint.empty()) said.insert(said.begin(), complaint);
    warnings.insert(warnings.begin(), said.begin(), said.end());
}

// Why a model whose every triangle was left out is refused: with the first warning that tells
// of more than a stand-in, where there is one.
std::string NoTrianglesReason(const std::string& path, const std::vector<std::string>& warnings) {
    const auto because = std::find_if_not(warnings.begin(), warnings.end(),
                                          [](const std::string& w) { return TellsOfAStandIn(w); });
    const std::string why = because != warnings.end() ? *because : std::string();
    return "the model has no triangles: " + path + (why.empty() ? "" : " (" + why + ")");
}

bool ImportModelOnThisThread(const std::string& path, HostScene& scene, HostTextureStore& store,
                             ModelSummary& summary, std::string& error, ImportOptions options) {
    const std::optional<GlTFDocument> glTF = CheckBeforeReading(path, error);
    if (!glTF) return false;
    summary.warnings.insert(summary.warnings.end(), glTF->warnings.begin(), glTF->warnings.end());
    ImporterLog log;
    Assimp::Importer importer;
    ConfigureImporter(importer);
    std::string refusal;
    ReadRecord read;
    const aiScene* model = ReadRepairedModel(importer, path, summary, options, refusal, read);
    if (model == nullptr) {
        // A first error whose loss the importer misnames is said in the host's words.
        error =
            "cannot read the model " + path + ": " +
            RefusalReason(path, refusal, log.losses.InHostsWords(log.firstError), summary.warnings);
        return false;
    }
    if (const TriangleCensus census = CountTriangles(*model); census.any && !census.withArea) {
        error = "the model has no triangle with area: " + path;
        return false;
    }
    ModelTextures textures(*model, path, store, summary.warnings);
    textures.ExpectLeftOut(read.texturesLeftOut);
    textures.ExpectEmpty(glTF->emptyImages);
    const KivBoundingBox box = HandToTheScene(*model, TakenAsManyParts(*model, read),
                                              options.joining, textures, scene, summary);
    PutTheImportersWordsFirst(log, summary.warnings);
    if (summary.meshes == 0) {
        error = NoTrianglesReason(path, summary.warnings);
        return false;
    }
    summary.box = box;
    return true;
}

}  // namespace

bool ImportModel(const std::string& path, HostScene& scene, HostTextureStore& store,
                 ModelSummary& summary, std::string& error, ImportOptions options) {
    bool imported = false;
    try {
        RunOnLargeStack(kReadingStackBytes, [&] {
            imported = ImportModelOnThisThread(path, scene, store, summary, error, options);
        });
    } catch (const TextureOutOfMemory& shortage) {
        error = "out of memory decoding " + shortage.Texture() + " of the model " + path;
        return false;
    } catch (const std::bad_alloc&) {
        error = "out of memory reading the model " + path;
        return false;
    }
    return imported;
}

}  // namespace marvane_host
