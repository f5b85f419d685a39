// Model files on which the importing library itself crashes, or would without a repair, and
// files that nest too deep for its reading stack whatever their names say. A crash of the
// importer is one line naming the model, the importer's failure and its last message, with
// a failure status and the picture left alone; a valid file that a small repair makes
// readable is drawn; a file nested too deep is refused before the read.

#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/HostMemory.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/model/IsolatedModelRead.h"
#include "host/model/LargeStackThread.h"
#include "host/model/ModelImport.h"
#include "host/model/ModelNesting.h"
#include "host/model/ModelSceneRepair.h"
#include "tests/host/RunRenderer.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

// A file of these bytes in the test's folder; its path.
std::string WriteFile(const ScopedTempFolder& folder, const std::string& name,
                      const std::string& bytes) {
    std::ofstream(folder.File(name), std::ios::binary) << bytes;
    return folder.File(name);
}

struct ProgramRun {
    int status = -1;  // -1: ended by a signal
    std::string err;
    bool pictureKept = false;
};

// The program, started by the launcher's words where given (a command that runs the rest of
// its line).
ProgramRun Render(const std::string& model, const std::string& picture,
                  const std::vector<std::string>& launcher = {}) {
    const std::string kept = "an earlier picture";
    std::ofstream(picture, std::ios::binary) << kept;
    std::vector<std::string> arguments = {"120"};
    arguments.insert(arguments.end(), launcher.begin(), launcher.end());
    arguments.insert(arguments.end(), {MARVANE_RENDER_PATH, model, "-o", picture, "--size", "48x32",
                                       "--passes", "1", "--mode", "Solid"});
    ProgramRun run;
    run.status = host_tests::RunProgram("/usr/bin/timeout", arguments, {}, run.err);
    run.pictureKept = host_tests::Slurp(picture) == kept;
    return run;
}

// An .X triangle whose one skin weight names a vertex four billion places past its three.
const char* const kXWeightPastTheMesh =
    "xof 0303txt 0032\nFrame Root {\n Mesh tri {\n  3;\n  0.0;0.0;0.0;,\n  1.0;0.0;0.0;,\n"
    "  0.0;1.0;0.0;;\n  1;\n  3;0,1,2;;\n  SkinWeights {\n   \"Root\";\n   1;\n"
    "   4000000000;\n   1.0;\n   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,"
    "1.0;;\n  }\n }\n}\n";

// A COLLADA triangle skinned to two joints with one inverse bind matrix.
const char* const kColladaMatricesShort =
    "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
    "version=\"1.4.1\">\n<library_geometries><geometry id=\"g\"><mesh>\n"
    "<source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array>"
    "<technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\" "
    "type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>"
    "</accessor></technique_common></source>\n"
    "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n"
    "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p>"
    "</triangles></mesh></geometry></library_geometries>\n"
    "<library_controllers><controller id=\"c\"><skin source=\"#g\">\n"
    "<source id=\"j\"><Name_array id=\"ja\" count=\"2\">a b</Name_array><technique_common>"
    "<accessor source=\"#ja\" count=\"2\" stride=\"1\"><param name=\"JOINT\" type=\"name\"/>"
    "</accessor></technique_common></source>\n"
    "<source id=\"m\"><float_array id=\"ma\" count=\"16\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"
    "</float_array><technique_common><accessor source=\"#ma\" count=\"1\" stride=\"16\">"
    "<param name=\"TRANSFORM\" type=\"float4x4\"/></accessor></technique_common></source>\n"
    "<source id=\"w\"><float_array id=\"wa\" count=\"1\">1</float_array><technique_common>"
    "<accessor source=\"#wa\" count=\"1\" stride=\"1\"><param name=\"WEIGHT\" type=\"float\"/>"
    "</accessor></technique_common></source>\n"
    "<joints><input semantic=\"JOINT\" source=\"#j\"/><input semantic=\"INV_BIND_MATRIX\" "
    "source=\"#m\"/></joints>\n<vertex_weights count=\"3\"><input semantic=\"JOINT\" "
    "source=\"#j\" offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/>"
    "<vcount>1 1 1</vcount><v>1 0 1 0 1 0</v></vertex_weights>\n"
    "</skin></controller></library_controllers>\n"
    "<library_visual_scenes><visual_scene id=\"s\"><node id=\"a\" sid=\"a\" type=\"JOINT\">"
    "<node id=\"b\" sid=\"b\" type=\"JOINT\"/></node><node id=\"n\"><instance_controller "
    "url=\"#c\"><skeleton>#a</skeleton></instance_controller></node></visual_scene>"
    "</library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";

// The importer's own faults, caught where they happen: neither takes the program with it,
// and what the importer said last reaches the user (the COLLADA reader's assertion text).
// The crash is named as such (a build with sanitizers turns the segmentation fault into an
// abort) also where the program was started with the ends of its children ignored, as some
// process managers start theirs, so that the system reaps them unasked.
TEST(ImporterCrashes, AreOneLineThatNamesTheModelAndTheImportersLastMessage) {
    const ScopedTempFolder folder;
    const struct {
        const char* name;
        const char* bytes;
        const char* said;  // in the line besides the failure
    } crashing[] = {
        {"weights.x", kXWeightPastTheMesh, "(it crashed: "},
        {"matrices.dae", kColladaMatricesShort, "pos < pData.mValues.size()"},
    };
    const std::vector<std::string> launchers[] = {{}, {"/usr/bin/env", "--ignore-signal=CHLD"}};
    for (const std::vector<std::string>& launcher : launchers) {
        const std::string started = launcher.empty() ? "started plainly" : "children ignored";
        for (const auto& model : crashing) {
            const std::string path = WriteFile(folder, model.name, model.bytes);
            const ProgramRun run = Render(path, folder.File("picture.png"), launcher);
            const std::string what = started + ", " + model.name + ": " + run.err;
            EXPECT_GT(run.status, 0) << what;
            EXPECT_LT(run.status, 128) << what;
            EXPECT_NE(run.status, 124) << what << ": the time limit ended it";
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what;
            for (const std::string& part :
                 {"cannot read the model " + path, std::string("the importer failed (it crashed: "),
                  std::string(model.said)})
                EXPECT_NE(run.err.find(part), std::string::npos) << what;
            EXPECT_TRUE(run.pictureKept) << what;
        }
    }
}

void Append32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// A triangle skinned to one joint that stands two units along x, its skin without inverse
// bind matrices: its 96-byte buffer holds the positions, the joints and the weights.
std::string SkinnedJson(const std::string& bufferUri) {
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,1]}],"
           "\"nodes\":[{\"mesh\":0,\"skin\":0},{\"name\":\"joint\",\"translation\":[2,0,0]}],"
           "\"skins\":[{\"joints\":[1]}],\"meshes\":[{\"primitives\":[{\"attributes\":"
           "{\"POSITION\":0,\"JOINTS_0\":1,\"WEIGHTS_0\":2}}]}],\"accessors\":["
           "{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
           "\"min\":[0,0,0],\"max\":[1,1,0]},"
           "{\"bufferView\":1,\"componentType\":5121,\"count\":3,\"type\":\"VEC4\"},"
           "{\"bufferView\":2,\"componentType\":5126,\"count\":3,\"type\":\"VEC4\"}],"
           "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36},{\"buffer\":0,\"byteOffset\":36,"
           "\"byteLength\":12},{\"buffer\":0,\"byteOffset\":48,\"byteLength\":48}],"
           "\"buffers\":[{\"byteLength\":96" +
           bufferUri + "}]}";
}

std::string SkinnedBuffer() {
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float weights[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::string bytes(reinterpret_cast<const char*>(positions), sizeof positions);
    bytes.append(12, '\0');
    bytes.append(reinterpret_cast<const char*>(weights), sizeof weights);
    return bytes;
}

std::string SkinnedBinary() {
    std::string json = SkinnedJson("");
    json.append((4 - json.size() % 4) % 4, ' ');
    const std::string buffer = SkinnedBuffer();
    std::string glb = "glTF";
    Append32(glb, 2);
    Append32(glb, static_cast<uint32_t>(12 + 8 + json.size() + 8 + buffer.size()));
    Append32(glb, static_cast<uint32_t>(json.size()));
    glb += "JSON" + json;
    Append32(glb, static_cast<uint32_t>(buffer.size()));
    glb += std::string("BIN\0", 4) + buffer;
    return glb;
}

// A skin without inverse bind matrices is valid, each of them the identity: the triangle is
// drawn where its joint carries it, two units along x, in both forms of the format.
TEST(ImporterCrashes, AGlTFSkinWithoutInverseBindMatricesIsDrawnAtItsJoint) {
    const ScopedTempFolder folder;
    fs::create_directories(folder.File("side"));
    std::ofstream(folder.File("side/skin.bin"), std::ios::binary) << SkinnedBuffer();
    const std::string models[] = {
        WriteFile(folder, "skin.glb", SkinnedBinary()),
        WriteFile(folder, "side/skin.gltf", SkinnedJson(",\"uri\":\"skin.bin\"")),
    };
    for (const std::string& path : models) {
        const ScopedHostMemoryHooks hooks;
        HostScene scene;
        HostTextureStore textures;
        ModelSummary summary;
        std::string error;
        ASSERT_TRUE(ImportModel(path, scene, textures, summary, error)) << path << ": " << error;
        EXPECT_EQ(summary.triangles, 1) << path;
        EXPECT_FLOAT_EQ(summary.box.xMin, 2.0f) << path;
        EXPECT_FLOAT_EQ(summary.box.xMax, 3.0f) << path;
        EXPECT_FLOAT_EQ(summary.box.yMax, 1.0f) << path;
        const ProgramRun run = Render(path, folder.File("picture.png"));
        EXPECT_EQ(run.status, 0) << path << ": " << run.err;
        EXPECT_FALSE(run.pictureKept) << path;
    }
}

std::string ImportError(const std::string& path) {
    const ScopedHostMemoryHooks hooks;
    HostScene scene;
    HostTextureStore textures;
    ModelSummary summary;
    std::string error;
    EXPECT_FALSE(ImportModel(path, scene, textures, summary, error)) << path;
    return error;
}

template <class T>
bool SameArray(const T* a, const T* b, unsigned count) {
    return (a == nullptr) == (b == nullptr) &&
           (a == nullptr || std::memcmp(a, b, sizeof(T) * count) == 0);
}

// The differences between two scenes in what the host draws from: meshes (every array,
// face, bone and weight), materials, embedded textures and the node tree's size. Empty when
// they agree.
std::string Differences(const aiScene& here, const aiScene& apart) {
    std::string found;
    const auto differ = [&](bool same, const std::string& what) {
        if (!same) found += what + "; ";
    };
    differ(here.mNumMeshes == apart.mNumMeshes, "mesh count");
    for (unsigned m = 0; m < std::min(here.mNumMeshes, apart.mNumMeshes); ++m) {
        const aiMesh& a = *here.mMeshes[m];
        const aiMesh& b = *apart.mMeshes[m];
        const std::string name = "mesh " + std::to_string(m) + " ";
        differ(a.mNumVertices == b.mNumVertices && a.mNumFaces == b.mNumFaces, name + "counts");
        differ(a.mMaterialIndex == b.mMaterialIndex, name + "material");
        differ(a.mName == b.mName, name + "name " + a.mName.C_Str() + " / " + b.mName.C_Str());
        differ(a.mPrimitiveTypes == b.mPrimitiveTypes, name + "primitive types");
        const unsigned n = std::min(a.mNumVertices, b.mNumVertices);
        differ(SameArray(a.mVertices, b.mVertices, n) && SameArray(a.mNormals, b.mNormals, n) &&
                   SameArray(a.mTangents, b.mTangents, n) &&
                   SameArray(a.mBitangents, b.mBitangents, n),
               name + "positions or normals");
        for (unsigned c = 0; c < AI_MAX_NUMBER_OF_COLOR_SETS; ++c)
            differ(SameArray(a.mColors[c], b.mColors[c], n), name + "colours");
        for (unsigned t = 0; t < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++t)
            differ(SameArray(a.mTextureCoords[t], b.mTextureCoords[t], n) &&
                       a.mNumUVComponents[t] == b.mNumUVComponents[t],
                   name + "texture coordinates");
        for (unsigned f = 0; f < std::min(a.mNumFaces, b.mNumFaces); ++f)
            differ(
                a.mFaces[f].mNumIndices == b.mFaces[f].mNumIndices &&
                    SameArray(a.mFaces[f].mIndices, b.mFaces[f].mIndices, a.mFaces[f].mNumIndices),
                name + "face " + std::to_string(f));
        differ(a.mNumBones == b.mNumBones, name + "bone count");
        for (unsigned k = 0; k < std::min(a.mNumBones, b.mNumBones); ++k)
            differ(a.mBones[k]->mName == b.mBones[k]->mName &&
                       a.mBones[k]->mOffsetMatrix == b.mBones[k]->mOffsetMatrix &&
                       a.mBones[k]->mNumWeights == b.mBones[k]->mNumWeights &&
                       SameArray(a.mBones[k]->mWeights, b.mBones[k]->mWeights,
                                 a.mBones[k]->mNumWeights),
                   name + "bone " + std::to_string(k));
    }
    differ(here.mNumMaterials == apart.mNumMaterials, "material count");
    for (unsigned m = 0; m < std::min(here.mNumMaterials, apart.mNumMaterials); ++m) {
        aiString a, b;
        here.mMaterials[m]->GetTexture(aiTextureType_DIFFUSE, 0, &a);
        apart.mMaterials[m]->GetTexture(aiTextureType_DIFFUSE, 0, &b);
        aiColor3D colourA, colourB;
        here.mMaterials[m]->Get(AI_MATKEY_COLOR_DIFFUSE, colourA);
        apart.mMaterials[m]->Get(AI_MATKEY_COLOR_DIFFUSE, colourB);
        differ(a == b && colourA == colourB &&
                   here.mMaterials[m]->mNumProperties == apart.mMaterials[m]->mNumProperties,
               "material " + std::to_string(m));
    }
    differ(here.mNumTextures == apart.mNumTextures, "texture count");
    for (unsigned t = 0; t < std::min(here.mNumTextures, apart.mNumTextures); ++t) {
        const aiTexture& a = *here.mTextures[t];
        const aiTexture& b = *apart.mTextures[t];
        const unsigned bytes = a.mHeight == 0 ? a.mWidth : a.mWidth * a.mHeight * 4;
        differ(a.mWidth == b.mWidth && a.mHeight == b.mHeight && a.mFilename == b.mFilename &&
                   std::memcmp(a.pcData, b.pcData, bytes) == 0,
               "texture " + std::to_string(t));
    }
    const auto nodes = [](const aiNode* root) {
        std::size_t count = 0;
        std::vector<const aiNode*> pending = {root};
        while (!pending.empty()) {
            const aiNode* node = pending.back();
            pending.pop_back();
            ++count;
            pending.insert(pending.end(), node->mChildren, node->mChildren + node->mNumChildren);
        }
        return count;
    };
    differ(nodes(here.mRootNode) == nodes(apart.mRootNode), "node count");
    return found;
}

// A scene read apart and handed back is the scene as read here, once the host's own repairs
// (which the handover needs first) have run on both: nothing that the host draws from is
// lost or changed on the way, in formats with embedded textures, bones, several texture
// coordinate sets and vertex colours.
TEST(ModelReadApart, HandsBackTheSceneAsReadHere) {
    const std::string folder = "/usr/share/assimp/models/";
    const char* const models[] = {
        "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
        "FBX/huesitos.fbx",
        "FBX/box_orphant_embedded_texture.fbx",
        "Collada/human.zae",
        "Collada/cube_with_2UVs.DAE",
        "Collada/kwxport_test_vcolors.dae",
        "X/BCN_Epileptic.X",
        "OBJ/spider.obj",
        "MD2/faerie.md2",
        "3DS/fels.3ds",
    };
    for (const char* model : models) {
        const std::string path = folder + model;
        ASSERT_TRUE(fs::exists(path))
            << path << ": the sample models (assimp-testmodels) are not installed";
        RunOnLargeStack(kReadingStackBytes, [&] {
            Assimp::Importer hereImporter, apartImporter;
            std::vector<std::string> warnings;
            std::string refusal;
            const aiScene* here =
                ReadModelIsolated(hereImporter, path, warnings, refusal, ReadPlace::ThisProcess);
            const aiScene* apart = ReadModelIsolated(apartImporter, path, warnings, refusal);
            ASSERT_NE(here, nullptr) << model << ": " << refusal;
            ASSERT_NE(apart, nullptr) << model << ": " << refusal;
            RepairSceneGraph(*const_cast<aiScene*>(here));
            DropEmptyMeshes(*const_cast<aiScene*>(here));
            EXPECT_EQ(Differences(*here, *apart), "") << model;
        });
    }
}

// One triangle in a COLLADA document under a chain of nodes that deep.
std::string DeepCollada(std::size_t depth) {
    std::string text =
        "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">"
        "<library_visual_scenes><visual_scene id=\"s\">";
    for (std::size_t i = 0; i < depth; ++i)
        text += "<node>";
    for (std::size_t i = 0; i < depth; ++i)
        text += "</node>";
    return text + "</visual_scene></library_visual_scenes></COLLADA>\n";
}

// The importer knows JSON as glTF by its content and XML after any white space: the
// nesting check goes by the content too, whatever the file is called.
TEST(ImporterCrashes, NestingIsCheckedByTheContentNotTheName) {
    const ScopedTempFolder folder;
    const std::string brackets(kMostNestingLevels + 1, '[');
    for (const char* name : {"deep.GlTf", "deep.gltf2", "deep.json", "deep.txt", "deep"}) {
        const std::string error = ImportError(WriteFile(folder, name, brackets));
        EXPECT_NE(error.find("nests more than"), std::string::npos) << name << ": " << error;
    }
    const std::string objects = "\n {\"nodes\":" + brackets;
    EXPECT_NE(ImportError(WriteFile(folder, "deep.data", objects)).find("nests more than"),
              std::string::npos);
    const std::string xml = std::string(600, ' ') + DeepCollada(kMostNestingLevels + 1);
    const std::string error = ImportError(WriteFile(folder, "deep.dae", xml));
    EXPECT_NE(error.find("nests more than"), std::string::npos) << error;
}

}  // namespace
