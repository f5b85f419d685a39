// A scene's bulk taken out of it, written down a pipe by a thread of its own either way its
// arrays can go (down the pipe, or copied straight out of the writer's memory), and given back
// to the bare scene, its faces built on threads of their own: every array, face and node comes
// back as it was, and a stream that stops short, declares more than its writer held or an
// array that cannot be copied fails the read.

#include "host/model/SceneBulk.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/model/ProcessFiles.h"
#include "tests/host/model/LimitedAddressSpace.h"

namespace {

using namespace marvane_host;

// More faces than a mesh builds on the reading thread.
constexpr unsigned kLargeFaces = 70000;

// What a mesh held before its bulk was taken, for comparing and then freeing.
struct TakenMesh {
    std::unique_ptr<aiVector3D[]> vertices, normals, coordinates0, coordinates2;
    std::unique_ptr<aiColor4D[]> colours;
    std::unique_ptr<aiFace[]> faces;
};

// Two meshes and a tree of four nodes. The large mesh has faces of 0 to 4 corners, colours
// and two of the texture coordinate sets (2 and 3 components), the small one positions only.
class BulkScene {
  public:
    BulkScene() {
        mScene.mNumMeshes = 2;
        mScene.mMeshes = new aiMesh*[2];
        mScene.mMeshes[0] = LargeMesh();
        mScene.mMeshes[1] = SmallMesh();
        mScene.mRootNode = new aiNode("root");
        aiNode* const part = new aiNode("part");
        aiNode* const tip = new aiNode("tip");
        aiNode* const other = new aiNode("other");
        part->mTransformation.a4 = 3.0f;
        tip->mNumMeshes = 2;
        tip->mMeshes = new unsigned[2]{1, 0};
        aiNode* partChildren[] = {tip};
        part->addChildren(1, partChildren);
        aiNode* children[] = {part, other};
        mScene.mRootNode->addChildren(2, children);
    }
    ~BulkScene() { delete mOldRoot; }

    aiScene& Scene() { return mScene; }

    // Takes the bulk, keeping what the meshes and tree held.
    SceneBulk Take() {
        for (unsigned m = 0; m < mScene.mNumMeshes; ++m) {
            aiMesh& mesh = *mScene.mMeshes[m];
            TakenMesh& kept = mTaken.emplace_back();
            kept.vertices.reset(mesh.mVertices);
            kept.normals.reset(mesh.mNormals);
            kept.coordinates0.reset(mesh.mTextureCoords[0]);
            kept.coordinates2.reset(mesh.mTextureCoords[2]);
            kept.colours.reset(mesh.mColors[0]);
            kept.faces.reset(mesh.mFaces);
        }
        mOldRoot = mScene.mRootNode;
        return TakeSceneBulk(mScene);
    }

    // Where the scene given back differs from what was taken; empty when it does not.
    std::string Differences() const {
        std::string found;
        const auto differ = [&](bool same, const std::string& what) {
            if (!same) found += what + "; ";
        };
        for (unsigned m = 0; m < mScene.mNumMeshes; ++m) {
            const aiMesh& mesh = *mScene.mMeshes[m];
            const TakenMesh& kept = mTaken[m];
            const std::string name = "mesh " + std::to_string(m) + " ";
            const auto same = [&](const auto* a, const auto* b) {
                return (a == nullptr) == (b == nullptr) &&
                       (a == nullptr || std::memcmp(a, b, sizeof *a * mesh.mNumVertices) == 0);
            };
            differ(mesh.mName == aiString(m == 0 ? "large" : "small"), name + "name");
            differ(same(mesh.mVertices, kept.vertices.get()), name + "positions");
            differ(same(mesh.mNormals, kept.normals.get()), name + "normals");
            differ(same(mesh.mColors[0], kept.colours.get()), name + "colours");
            differ(same(mesh.mTextureCoords[0], kept.coordinates0.get()) &&
                       same(mesh.mTextureCoords[2], kept.coordinates2.get()) &&
                       mesh.mNumUVComponents[0] == (m == 0 ? 2u : 0u) &&
                       mesh.mNumUVComponents[2] == (m == 0 ? 3u : 0u),
                   name + "texture coordinates");
            differ(mesh.mNumFaces == (m == 0 ? kLargeFaces : 1u), name + "face count");
            for (unsigned f = 0; f < mesh.mNumFaces && found.empty(); ++f) {
                const aiFace& a = mesh.mFaces[f];
                const aiFace& b = kept.faces[f];
                differ(
                    a.mNumIndices == b.mNumIndices &&
                        (a.mNumIndices == 0 || std::memcmp(a.mIndices, b.mIndices,
                                                           a.mNumIndices * sizeof(unsigned)) == 0),
                    name + "face " + std::to_string(f));
            }
        }
        const aiNode* root = mScene.mRootNode;
        differ(root->mName == aiString("root") && root->mNumChildren == 2, "root");
        if (root->mNumChildren != 2) return found;
        const aiNode* part = root->mChildren[0];
        differ(part->mName == aiString("part") && part->mParent == root &&
                   part->mTransformation.a4 == 3.0f && part->mNumChildren == 1,
               "first child");
        differ(
            root->mChildren[1]->mName == aiString("other") && root->mChildren[1]->mNumChildren == 0,
            "second child");
        if (part->mNumChildren != 1) return found;
        const aiNode* tip = part->mChildren[0];
        differ(tip->mName == aiString("tip") && tip->mParent == part && tip->mNumMeshes == 2 &&
                   tip->mMeshes[0] == 1 && tip->mMeshes[1] == 0,
               "grandchild");
        return found;
    }

  private:
    static aiMesh* LargeMesh() {
        auto* mesh = new aiMesh;
        mesh->mName = "large";
        const unsigned vertices = 5000;
        mesh->mNumVertices = vertices;
        mesh->mVertices = new aiVector3D[vertices];
        mesh->mNormals = new aiVector3D[vertices];
        mesh->mColors[0] = new aiColor4D[vertices];
        mesh->mTextureCoords[0] = new aiVector3D[vertices];
        mesh->mTextureCoords[2] = new aiVector3D[vertices];
        mesh->mNumUVComponents[0] = 2;
        mesh->mNumUVComponents[2] = 3;
        for (unsigned v = 0; v < vertices; ++v) {
            const float x = static_cast<float>(v);
            mesh->mVertices[v] = aiVector3D(x, 2.0f * x, -x);
            mesh->mNormals[v] = aiVector3D(0.0f, 0.0f, x);
            mesh->mColors[0][v] = aiColor4D(x / vertices, 0.5f, 0.25f, 1.0f);
            mesh->mTextureCoords[0][v] = aiVector3D(x, 1.0f - x, 0.0f);
            mesh->mTextureCoords[2][v] = aiVector3D(x, x, x);
        }
        mesh->mNumFaces = kLargeFaces;
        mesh->mFaces = new aiFace[kLargeFaces];
        for (unsigned f = 0; f < kLargeFaces; ++f) {
            aiFace& face = mesh->mFaces[f];
            face.mNumIndices = f % 5;
            face.mIndices = face.mNumIndices > 0 ? new unsigned[face.mNumIndices] : nullptr;
            for (unsigned k = 0; k < face.mNumIndices; ++k)
                face.mIndices[k] = (f * 7 + k) % vertices;
        }
        return mesh;
    }

    static aiMesh* SmallMesh() {
        auto* mesh = new aiMesh;
        mesh->mName = "small";
        mesh->mNumVertices = 3;
        mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->mNumFaces = 1;
        mesh->mFaces = new aiFace[1];
        mesh->mFaces[0].mNumIndices = 3;
        mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
        return mesh;
    }

    aiScene mScene;
    std::vector<TakenMesh> mTaken;
    aiNode* mOldRoot = nullptr;
};

// The whole bulk as the writer gives it, or as much of it as the reader takes.
std::string WrittenBulk(const SceneBulk& bulk, ArrayPassing passing) {
    Pipe pipe;
    std::thread writer([&] {
        EXPECT_TRUE(WriteSceneBulk(bulk, pipe.Write(), passing));
        pipe.CloseWrite();
    });
    std::string bytes;
    char chunk[65536];
    for (ssize_t got; (got = read(pipe.Read(), chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(got));
    writer.join();
    return bytes;
}

// The bulk read back from bytes (all of them, or the first count).
bool ReadBack(aiScene& scene, const std::string& bytes, std::size_t count, ArrayPassing passing,
              pid_t writer, bool& taken, uint64_t writerBytes = UINT64_MAX) {
    // A reader that stops early closes the pipe on the feeder: its write fails.
    static const bool kIgnoreBrokenPipes = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    EXPECT_TRUE(kIgnoreBrokenPipes);
    Pipe pipe;
    std::thread feeder([&] {
        WriteAll(pipe.Write(), bytes.data(), count);
        pipe.CloseWrite();
    });
    const bool read = ReadSceneBulk(
        scene, pipe.Read(), passing, writer, [&] { taken = true; }, writerBytes);
    pipe.CloseRead();
    feeder.join();
    return read;
}

TEST(SceneBulkThreaded, ComesBackWholeEitherWayItsArraysGo) {
    for (const ArrayPassing passing : {ArrayPassing::Sent, ArrayPassing::InPlace}) {
        SCOPED_TRACE(passing == ArrayPassing::Sent ? "sent" : "in place");
        BulkScene scene;
        const SceneBulk bulk = scene.Take();
        EXPECT_EQ(scene.Scene().mMeshes[0]->mNumFaces, 0u);
        EXPECT_EQ(scene.Scene().mRootNode->mNumChildren, 0u);
        const std::string bytes = WrittenBulk(bulk, passing);
        bool taken = false;
        EXPECT_TRUE(ReadBack(scene.Scene(), bytes, bytes.size(), passing, getpid(), taken));
        EXPECT_TRUE(taken);
        EXPECT_EQ(scene.Differences(), "");
    }
}

TEST(SceneBulkThreaded, AStreamThatStopsShortOrAnArrayOutOfReachFailsTheRead) {
    for (const ArrayPassing passing : {ArrayPassing::Sent, ArrayPassing::InPlace}) {
        SCOPED_TRACE(passing == ArrayPassing::Sent ? "sent" : "in place");
        BulkScene source;
        const std::string bytes = WrittenBulk(source.Take(), passing);
        for (const std::size_t count :
             {std::size_t(0), std::size_t(40), bytes.size() / 2, bytes.size() - 1}) {
            BulkScene scene;
            scene.Take();
            bool taken = false;
            EXPECT_FALSE(ReadBack(scene.Scene(), bytes, count, passing, getpid(), taken))
                << count << " of " << bytes.size() << " bytes";
            EXPECT_FALSE(taken);
        }
    }
    // Arrays left in a process that has ended.
    BulkScene scene;
    const std::string bytes = WrittenBulk(scene.Take(), ArrayPassing::InPlace);
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    BulkScene target;
    target.Take();
    bool taken = false;
    EXPECT_FALSE(
        ReadBack(target.Scene(), bytes, bytes.size(), ArrayPassing::InPlace, ended, taken));
}

// A stream whose first mesh declares more faces than the writer's whole address space could
// hold is refused before anything is allocated for them: with only 256 MB to spare, a reader
// that believed the count would run out of memory instead.
TEST(SceneBulk, AStreamDeclaringMoreThanItsWriterHeldFailsBeforeAllocating) {
    if (!host_tests::kAddressSpaceLimitsWork) GTEST_SKIP() << "no address-space limit here";
    // The stream opens with the first mesh's vertex count, then its face count.
    constexpr std::size_t kFacesField = sizeof(uint32_t);
    for (const ArrayPassing passing : {ArrayPassing::Sent, ArrayPassing::InPlace}) {
        SCOPED_TRACE(passing == ArrayPassing::Sent ? "sent" : "in place");
        BulkScene source;
        std::string bytes = WrittenBulk(source.Take(), passing);
        const uint32_t declared = 0xFFFFFFF0;
        std::memcpy(bytes.data() + kFacesField, &declared, sizeof declared);
        const std::string answer =
            host_tests::RunWithAddressSpaceHeadroom(uint64_t{256} << 20, [&]() -> std::string {
                BulkScene scene;
                scene.Take();
                bool taken = false;
                return ReadBack(scene.Scene(), bytes, bytes.size(), passing, getpid(), taken,
                                AddressSpaceOf(getpid()))
                           ? "read"
                           : "refused";
            });
        EXPECT_EQ(answer, "refused");
    }
}

}  // namespace
