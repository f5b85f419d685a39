// The importer's check of a model run with the materials' texture properties set aside:
// they come back in their places, one too short for its string is still refused, and a
// model the importer refuses for something else is refused with what was set aside freed
// (the leak checker of the address-sanitizer build sees the rest).

#include "host/model/ModelStructureCheck.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

// A temporary folder that lives as long as the object. Its name holds the process id, so test
// processes running side by side keep apart, but two objects alive at once in one process would
// share the folder and the first destroyed would empty it for both. Each test therefore holds just
// one.
class ScratchFolder {
  public:
    ScratchFolder()
        : mPath(fs::temp_directory_path() / ("marvane-check-" + std::to_string(getpid()))) {
        fs::create_directories(mPath);
    }
    ~ScratchFolder() { fs::remove_all(mPath); }
    fs::path operator/(const std::string& name) const { return mPath / name; }

  private:
    fs::path mPath;
};

using PropertyName = std::tuple<std::string, unsigned, unsigned>;  // key, semantic, index

// One list per material, in the order the properties are stored, so comparing two results with ==
// catches a property that moved as well as one that was lost or added. Values are not part of it.
std::vector<std::vector<PropertyName>> PropertyNames(const aiScene& model) {
    std::vector<std::vector<PropertyName>> names(model.mNumMaterials);
    for (unsigned m = 0; m < model.mNumMaterials; ++m)
        for (unsigned p = 0; p < model.mMaterials[m]->mNumProperties; ++p) {
            const aiMaterialProperty& property = *model.mMaterials[m]->mProperties[p];
            names[m].emplace_back(property.mKey.C_Str(), property.mSemantic, property.mIndex);
        }
    return names;
}

// A triangle of the material, written in the importer's own dump format, which keeps a
// property's bytes as they are.
std::string WriteTriangle(const ScratchFolder& folder, aiMaterial* material,
                          unsigned materialIndex) {
    // The scene owns what is hung on it, the caller's material included, and its destructor
    // deletes it all on return. That is why every part comes from new and why callers never delete
    // the material.
    aiScene scene;
    scene.mNumMaterials = 1;
    scene.mMaterials = new aiMaterial* [1] { material };
    auto* mesh = new aiMesh;
    // Taken as given, so a caller can write a mesh that points past the single material.
    mesh->mMaterialIndex = materialIndex;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 3;
    mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh* [1] { mesh };
    scene.mRootNode = new aiNode("root");
    scene.mRootNode->mNumMeshes = 1;
    scene.mRootNode->mMeshes = new unsigned[1]{0};
    const std::string path = (folder / "triangle.assbin").string();
    Assimp::Exporter exporter;
    // A failed export gives an empty path, which callers must check before reading.
    return exporter.Export(&scene, "assbin", path) == AI_SUCCESS ? path : std::string();
}

TEST(ModelStructureCheck, PutsEveryTexturePropertyBackInItsPlace) {
    const ScratchFolder folder;
    auto* material = new aiMaterial;
    const aiString diffuse("a.png"), bump("b.png");
    const aiColor3D red(1.0f, 0.0f, 0.0f);
    const float shininess = 10.0f;
    // The textures go in first and third, between the colour and the shininess: putting them back
    // at the end of the list would change the order and show.
    material->AddProperty(&diffuse, AI_MATKEY_TEXTURE_DIFFUSE(0));
    material->AddProperty(&red, 1, AI_MATKEY_COLOR_DIFFUSE);
    material->AddProperty(&bump, AI_MATKEY_TEXTURE_HEIGHT(0));
    material->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
    const std::string path = WriteTriangle(folder, material, 0);
    ASSERT_FALSE(path.empty());
    Assimp::Importer untouched, checked;
    // The same file read by a second importer, never checked, is the reference for the order.
    const aiScene* read = untouched.ReadFile(path, 0);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(checked.ReadFile(path, 0), nullptr);
    std::string refusal;
    const aiScene* model = CheckModelStructure(checked, refusal);
    ASSERT_NE(model, nullptr) << refusal;
    EXPECT_EQ(PropertyNames(*model), PropertyNames(*read));
    // The names alone would not show a damaged value, so one texture's string is read back too.
    aiString texture;
    ASSERT_EQ(model->mMaterials[0]->GetTexture(aiTextureType_HEIGHT, 0, &texture), AI_SUCCESS);
    EXPECT_STREQ(texture.C_Str(), "b.png");
}

// A string property whose length word claims more characters than its data holds.
void AddStringClaiming(aiMaterial& material, const char* key, std::uint32_t claimed) {
    // Four bytes of length, then "a.p" and its terminating zero.
    char data[8] = {};
    std::memcpy(data, &claimed, sizeof claimed);
    std::memcpy(data + 4, "a.p", 4);
    material.AddBinaryProperty(data, sizeof data, key, aiTextureType_DIFFUSE, 0, aiPTI_String);
}

TEST(ModelStructureCheck, RefusesATexturePropertyTooShortForItsString) {
    const ScratchFolder folder;
    struct Case {
        std::uint32_t claimed;
        bool refused;
    };
    // A claim of 3 needs 4 + 3 + 1 = 8 bytes and just fits; 4 needs 9, one more than there are;
    // 1000 is far past the end.
    for (const Case c : {Case{3, false}, Case{4, true}, Case{1000, true}}) {
        SCOPED_TRACE(c.claimed);
        auto* material = new aiMaterial;
        AddStringClaiming(*material, "$tex.file", c.claimed);
        const std::string path = WriteTriangle(folder, material, 0);
        ASSERT_FALSE(path.empty());
        Assimp::Importer importer;
        // The plain read has to succeed, so that a refusal below can come only from the check.
        ASSERT_NE(importer.ReadFile(path, 0), nullptr);
        std::string refusal;
        const aiScene* model = CheckModelStructure(importer, refusal);
        EXPECT_EQ(model == nullptr, c.refused);
        EXPECT_EQ(refusal.find("\"$tex.file\"") != std::string::npos, c.refused) << refusal;
    }
}

TEST(ModelStructureCheck, RefusesWhatTheImportersCheckRefuses) {
    const ScratchFolder folder;
    auto* material = new aiMaterial;
    const aiString texture("a.png");
    // Gives the check a texture property to set aside before the bad material index makes it
    // refuse.
    material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    // The only material is number 0.
    const std::string path = WriteTriangle(folder, material, 1);
    ASSERT_FALSE(path.empty());
    Assimp::Importer importer;
    ASSERT_NE(importer.ReadFile(path, 0), nullptr);
    std::string refusal;
    EXPECT_EQ(CheckModelStructure(importer, refusal), nullptr);
}

}  // namespace
