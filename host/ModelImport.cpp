#include "host/ModelImport.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "host/HostScene.h"
#include "host/ModelDeclaredCounts.h"
#include "host/ModelSceneRepair.h"
#include "host/ModelTextures.h"
#include "host/StandardErrorCapture.h"

namespace marvane_host {

namespace {

namespace fs = std::filesystem;

// Joining identical vertices comes on top of these unless the engine's weld is left alone.
constexpr unsigned kImportSteps = aiProcess_Triangulate | aiProcess_PreTransformVertices |
                                  aiProcess_GenSmoothNormals | aiProcess_SortByPType |
                                  aiProcess_FindInvalidData | aiProcess_ValidateDataStructure |
                                  aiProcess_FindDegenerates;

// Collects the importer's first error message while it lives: a reader may report an error
// (an unknown material, texture coordinates out of range) and still return a scene worth
// drawing.
class ImportErrors : public Assimp::LogStream {
  public:
    ImportErrors() {
        Assimp::DefaultLogger::create(nullptr, Assimp::Logger::NORMAL, 0);
        Assimp::DefaultLogger::get()->attachStream(this, Assimp::Logger::Err);
    }
    ~ImportErrors() override {
        Assimp::DefaultLogger::get()->detachStream(this, Assimp::Logger::Err);
        Assimp::DefaultLogger::kill();
    }
    ImportErrors(const ImportErrors&) = delete;
    ImportErrors& operator=(const ImportErrors&) = delete;

    void write(const char* message) override {
        if (!first.empty() || message == nullptr) return;
        // "Error, T0: OBJ: failed to …": the text after the severity and thread.
        std::string text = message;
        const std::size_t thread = text.find(", T");
        const std::size_t colon =
            thread != std::string::npos ? text.find(": ", thread) : std::string::npos;
        first = colon != std::string::npos ? text.substr(colon + 2) : text;
    }

    std::string first;
};

std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Edges between faces sharper than this stay sharp in the normals made for a model that has
// none: a box keeps its corners, a sphere of a few dozen segments is smooth.
constexpr float kCreaseAngleDegrees = 60.0f;

void ConfigureImporter(Assimp::Importer& importer) {
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, kCreaseAngleDegrees);
}

HostMaterialData MaterialFrom(const aiMaterial& source, ModelTextures& textures,
                              ModelSummary& summary) {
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
            summary.warnings.push_back("the material \"" + material.name +
                                       "\" has an opacity of 0 and no opacity map; drawn opaque");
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

HostMeshData MeshFrom(const aiMesh& source, int32_t material) {
    HostMeshData mesh;
    mesh.name = source.mName.C_Str();
    mesh.material = material;
    for (unsigned v = 0; v < source.mNumVertices; ++v) {
        const aiVector3D& p = source.mVertices[v];
        mesh.positions.push_back({p.x, p.y, p.z});
        if (source.mNormals != nullptr) {
            const aiVector3D& n = source.mNormals[v];
            mesh.normals.push_back({n.x, n.y, n.z});
        }
        if (source.mTextureCoords[0] != nullptr) {
            const aiVector3D& t = source.mTextureCoords[0][v];
            mesh.uvs.push_back({t.x, t.y});
        }
    }
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
        const aiFace& face = source.mFaces[f];
        if (face.mNumIndices != 3) continue;
        mesh.triangles.push_back({static_cast<int32_t>(face.mIndices[0]),
                                  static_cast<int32_t>(face.mIndices[1]),
                                  static_cast<int32_t>(face.mIndices[2])});
    }
    return mesh;
}

// Reads the file, mends what the importer's own checks would refuse although the meshes are
// sound, then runs the import steps. Lines the importer's parsers print on their own become
// warnings.
const aiScene* ReadRepairedModel(Assimp::Importer& importer, const std::string& path,
                                 ModelSummary& summary, VertexJoining joining) {
    StandardErrorCapture printed;
    const aiScene* model = importer.ReadFile(path, 0);
    if (model != nullptr) {
        // The importer owns the scene and lets its own steps change it in place.
        aiScene& read = *const_cast<aiScene*>(model);
        RepairSceneGraph(read);
        GiveCornersWithoutNormalsTheirOwnVertices(read);
        model = importer.ApplyPostProcessing(
            kImportSteps |
            (joining == VertexJoining::ImporterFirst ? aiProcess_JoinIdenticalVertices : 0u));
    }
    for (std::string& line : printed.Lines())
        summary.warnings.push_back(OneLine(std::move(line)));
    return model;
}

}  // namespace

bool ImportModel(const std::string& path, HostScene& scene, HostTextureStore& store,
                 ModelSummary& summary, std::string& error, VertexJoining joining) {
    std::error_code code;
    if (!fs::exists(path, code)) {
        error = "no such model: " + path;
        return false;
    }
    if (!fs::is_regular_file(path, code)) {
        error = "not a model file: " + path;
        return false;
    }
    if (fs::file_size(path, code) == 0) {
        error = "the model is empty: " + path;
        return false;
    }
    if (std::string reason; !DeclaredCountsFit(path, reason)) {
        error = "cannot read the model " + path + ": " + reason;
        return false;
    }
    const ImportErrors errors;
    Assimp::Importer importer;
    ConfigureImporter(importer);
    const aiScene* model = ReadRepairedModel(importer, path, summary, joining);
    if (model == nullptr) {
        // The importer's own reason for giving up, else the first thing it complained of.
        std::string reason = OneLine(importer.GetErrorString());
        if (reason.empty()) reason = OneLine(errors.first);
        if (reason.empty() && !summary.warnings.empty()) reason = summary.warnings.front();
        error = "cannot read the model " + path + (reason.empty() ? "" : ": " + reason);
        return false;
    }
    const std::string complaint = OneLine(errors.first);

    const fs::path folder =
        fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    ModelTextures textures(*model, folder, store, summary.warnings);
    std::vector<int32_t> materials(model->mNumMaterials, -1);
    Float3 low = {INFINITY, INFINITY, INFINITY}, high = {-INFINITY, -INFINITY, -INFINITY};
    for (unsigned m = 0; m < model->mNumMeshes; ++m) {
        const aiMesh& source = *model->mMeshes[m];
        if ((source.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0) continue;
        const unsigned index = source.mMaterialIndex;
        if (index < materials.size() && materials[index] < 0)
            materials[index] =
                scene.AddMaterial(MaterialFrom(*model->mMaterials[index], textures, summary));
        const int32_t material = index < materials.size() ? std::max(materials[index], 0) : 0;
        HostMeshData mesh = MeshFrom(source, material);
        if (mesh.triangles.empty()) continue;
        if (!scene.AddMesh(mesh)) {
            summary.warnings.push_back("the mesh \"" + mesh.name + "\" is unusable; left out");
            continue;
        }
        ++summary.meshes;
        summary.triangles += static_cast<long long>(mesh.triangles.size());
        for (const Float3& p : mesh.positions)
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], p[a]);
                high[a] = std::max(high[a], p[a]);
            }
    }
    summary.textures = textures.Count();
    if (summary.meshes == 0) {
        const std::string why = !complaint.empty()          ? complaint
                                : !summary.warnings.empty() ? summary.warnings.front()
                                                            : std::string();
        error = "the model has no triangles: " + path + (why.empty() ? "" : " (" + why + ")");
        return false;
    }
    if (!complaint.empty()) summary.warnings.insert(summary.warnings.begin(), complaint);
    summary.box = {low[0], high[0], 0.5f * (low[0] + high[0]),
                   low[1], high[1], 0.5f * (low[1] + high[1]),
                   low[2], high[2], 0.5f * (low[2] + high[2])};
    return true;
}

}  // namespace marvane_host
