// OBJ files whose object lines are respelled for the importer's reader against the reader's own
// read of the files as they are: random files of object, group, material and face lines in the
// spellings that the reader parses alike and those that it does not give the same nodes,
// meshes, faces, materials and messages either way; a file of many objects leaves the reader
// no name to look up among the objects before it.

#include "host/model/ObjObjectLines.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

class TemporaryFolder {
  public:
    TemporaryFolder()
        : mPath(fs::temp_directory_path() / ("marvane-obj-lines-" + std::to_string(getpid()))) {
        fs::create_directories(mPath);
    }
    ~TemporaryFolder() { fs::remove_all(mPath); }
    const fs::path& Path() const { return mPath; }

  private:
    fs::path mPath;
};

void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The importer's warnings and errors while it lives.
class Messages : public Assimp::LogStream {
  public:
    Messages() {
        Assimp::DefaultLogger::create(nullptr, Assimp::Logger::NORMAL, 0);
        Assimp::DefaultLogger::get()->attachStream(this,
                                                   Assimp::Logger::Warn | Assimp::Logger::Err);
    }
    ~Messages() override {
        Assimp::DefaultLogger::get()->detachStream(this,
                                                   Assimp::Logger::Warn | Assimp::Logger::Err);
        Assimp::DefaultLogger::kill();
    }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    void write(const char* message) override { text += message; }
    std::string text;
};

void DescribeNode(const aiNode& node, std::string& out) {
    out += "node '" + std::string(node.mName.C_Str()) + "':";
    for (unsigned m = 0; m < node.mNumMeshes; ++m)
        out += " " + std::to_string(node.mMeshes[m]);
    out += " {\n";
    for (unsigned c = 0; c < node.mNumChildren; ++c)
        DescribeNode(*node.mChildren[c], out);
    out += "}\n";
}

// All that the host draws from, and the node tree below the root (which is named after the
// file), with the reader's messages; or its refusal.
std::string ReadAndDescribe(const fs::path& path) {
    const Messages messages;
    Assimp::Importer importer;
    const aiScene* model = importer.ReadFile(path.string(), 0);
    if (model == nullptr) return "refused: " + std::string(importer.GetErrorString()) + "\n";
    std::string out;
    for (unsigned c = 0; model->mRootNode != nullptr && c < model->mRootNode->mNumChildren; ++c)
        DescribeNode(*model->mRootNode->mChildren[c], out);
    for (unsigned m = 0; m < model->mNumMeshes; ++m) {
        const aiMesh& mesh = *model->mMeshes[m];
        out += "mesh '" + std::string(mesh.mName.C_Str()) + "' material " +
               std::to_string(mesh.mMaterialIndex) + " types " +
               std::to_string(mesh.mPrimitiveTypes) + " normals " +
               std::to_string(mesh.mNormals != nullptr) + ":";
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            out += " (";
            for (unsigned k = 0; k < mesh.mFaces[f].mNumIndices; ++k) {
                const aiVector3D& p = mesh.mVertices[mesh.mFaces[f].mIndices[k]];
                out += std::to_string(int(p.x)) + std::to_string(int(p.y)) + " ";
            }
            out += ")";
        }
        out += "\n";
    }
    for (unsigned m = 0; m < model->mNumMaterials; ++m) {
        aiString name;
        aiColor3D diffuse;
        model->mMaterials[m]->Get(AI_MATKEY_NAME, name);
        model->mMaterials[m]->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
        out += "material '" + std::string(name.C_Str()) + "' " + std::to_string(diffuse.r) + " " +
               std::to_string(diffuse.b) + "\n";
    }
    return out + messages.text;
}

// Lines of every kind that bear on objects: names in the spelling that the reader parses alike
// for both keywords (a few names, so that objects are reopened and groups repeated), the lines
// between them, and now and then a spelling that it does not parse alike (blanks around the
// name, a tab, a keyword alone).
std::string RandomObj(std::mt19937& random) {
    static const std::vector<std::string> kNamed = {
        "o A", "o B", "o C", "o D",       "o default", "o defaultobject", "o A\r", "g A",
        "g B", "g C", "g E", "g default", "g B\r"};
    static const std::vector<std::string> kOther = {
        "usemtl red", "usemtl blue", "usemtl missing", "mtllib m.mtl", "s 1", "# o A", ""};
    static const std::vector<std::string> kOdd = {"o  A", "o A ", "g A ", " o B",
                                                  "o\tC", "g",    "o",    "g A B"};
    const auto any = [&](const std::vector<std::string>& lines) {
        return lines[std::uniform_int_distribution<std::size_t>(0, lines.size() - 1)(random)];
    };
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
    const std::size_t lines = std::uniform_int_distribution<std::size_t>(1, 40)(random);
    std::discrete_distribution<int> kind({40, 35, 20, 2});
    for (std::size_t l = 0; l < lines; ++l) {
        switch (kind(random)) {
            case 0:
                text += l % 2 == 0 ? "f 1 2 3" : "f 2 4 3";
                break;
            case 1:
                text += any(kNamed);
                break;
            case 2:
                text += any(kOther);
                break;
            default:
                text += any(kOdd);
                break;
        }
        text += "\n";
    }
    return text;
}

TEST(ObjObjectLines, RespelledFilesReadAsTheFilesThemselves) {
    const TemporaryFolder folder;
    Write(folder.Path() / "m.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
    std::mt19937 random(20261231);
    int respelled = 0, groupsTurnedToComments = 0;
    for (int file = 0; file < 600; ++file) {
        const std::string text = RandomObj(random);
        const std::optional<ObjForTheReader> mended = ObjWithObjectLinesAsGroups(text);
        if (!mended) continue;
        ++respelled;
        for (std::size_t at = 0; at + 1 < mended->text.size(); ++at)
            groupsTurnedToComments += text[at] == 'g' && mended->text[at] == '#';
        ASSERT_EQ(mended->text.size(), text.size());
        // Both files in one folder and of one name length, for the same material file and
        // messages.
        Write(folder.Path() / "a.obj", text);
        Write(folder.Path() / "b.obj", mended->text);
        ASSERT_EQ(ReadAndDescribe(folder.Path() / "a.obj"),
                  ReadAndDescribe(folder.Path() / "b.obj"))
            << "file " << file << ":\n"
            << text << "respelled:\n"
            << mended->text;
    }
    // The cases that the respelling turns on, each met often.
    EXPECT_GT(respelled, 150);
    EXPECT_GT(groupsTurnedToComments, 20);
}

TEST(ObjObjectLines, LeaveTheReaderNoNameToLookUpButThoseReopened) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    constexpr int kObjects = 100000;
    for (int o = 0; o < kObjects; ++o)
        text += "o part" + std::to_string(o) + "\nf 1 2 3\n";
    const std::optional<ObjForTheReader> mended = ObjWithObjectLinesAsGroups(text);
    ASSERT_TRUE(mended.has_value());
    EXPECT_EQ(mended->lookups, 0u);
    EXPECT_EQ(mended->text.find("\no "), std::string::npos);

    // Reopening every object is the file's own look-up, once each.
    for (int o = 0; o < kObjects; ++o)
        text += "o part" + std::to_string(o) + "\r\nf 1 2 3\r\n";
    const std::optional<ObjForTheReader> reopened = ObjWithObjectLinesAsGroups(text);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->lookups, std::size_t(kObjects));
}

TEST(ObjObjectLines, TextsNotSplitIntoLinesAsTheReaderSplitsThemStayAsTheyAre) {
    const struct {
        const char* what;
        std::string text;
    } kCases[] = {
        {"a byte-order mark", "\xEF\xBB\xBFo A\nf 1 2 3\n"},
        {"wide characters", std::string("o\0 \0A\0\n\0", 8)},
        {"a line continued", "f 1 2 \\\no A\n"},
        {"a lone carriage return", "o A\rf 1 2 3\n"},
        {"no object line", "g A\nf 1 2 3\n"},
    };
    for (const auto& c : kCases)
        EXPECT_FALSE(ObjWithObjectLinesAsGroups(c.text).has_value()) << c.what;
}

}  // namespace
