// Odd model files, made by the tests as a user's odd files would be: node trees nested as
// deep as the reading stack holds and deeper, side files that are FIFOs or folders, memory
// that runs out, triangles without area, positions that are not numbers, empty meshes beside
// sound ones, and coordinates farther than the engine's camera can stand. Each is drawn, or
// refused in one line with a failure status and the picture left alone; none crashes or
// hangs the renderer program.

#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostMemory.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/ModelImport.h"
#include "host/ModelNesting.h"
#include "tests/host/RunRenderer.h"

namespace {

using namespace marvane_host;
using host_tests::RunProgram;
using host_tests::Slurp;
namespace fs = std::filesystem;

// A hang is a failure too: every run of the program ends within this.
constexpr const char* kRunLimitSeconds = "120";

// A folder of its own for the files of one test, removed with the object.
class Workshop {
  public:
    explicit Workshop(const std::string& name)
        : mFolder(fs::temp_directory_path() /
                  ("marvane-odd-" + name + "-" + std::to_string(getpid()))) {
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
    }
    ~Workshop() { fs::remove_all(mFolder); }
    Workshop(const Workshop&) = delete;
    Workshop& operator=(const Workshop&) = delete;

    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(mFolder / name, std::ios::binary) << bytes;
        return Path(name);
    }
    std::string Path(const std::string& name) const { return (mFolder / name).string(); }

  private:
    fs::path mFolder;
};

struct ProgramRun {
    int status = -1;  // -1: ended by a signal
    std::string err;
    bool pictureKept = false;  // the earlier picture is as it was
};

// The program (or the one whose operator new refuses, with its variables) on the model,
// a small Solid frame by default, over an earlier picture.
ProgramRun Render(const std::string& model, const std::string& picture,
                  const std::vector<std::string>& extra = {"--mode", "Solid"},
                  const std::vector<std::string>& refusing = {}) {
    const std::string kept = "an earlier picture";
    std::ofstream(picture, std::ios::binary) << kept;
    std::vector<std::string> arguments = {
        kRunLimitSeconds,
        refusing.empty() ? MARVANE_RENDER_PATH : MARVANE_RENDER_REFUSING_NEW_PATH,
        model,
        "-o",
        picture,
        "--size",
        "48x32",
        "--passes",
        "1"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ProgramRun run;
    run.status = RunProgram("/usr/bin/timeout", arguments, refusing, run.err);
    run.pictureKept = Slurp(picture) == kept;
    return run;
}

std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A refusal: a failure status, not a signal or the time limit, one line that says why, and
// the picture as it was.
void ExpectRefused(const ProgramRun& run, const std::string& why, const std::string& what) {
    EXPECT_GT(run.status, 0) << what << ": " << run.err;
    EXPECT_NE(run.status, 124) << what << ": the time limit ended it";
    EXPECT_EQ(Lines(run.err), 1u) << what << ": " << run.err;
    EXPECT_NE(run.err.find(why), std::string::npos) << what << ": " << run.err;
    EXPECT_TRUE(run.pictureKept) << what;
}

void ExpectDrawn(const ProgramRun& run, const std::string& what) {
    EXPECT_EQ(run.status, 0) << what << ": " << run.err;
    EXPECT_FALSE(run.pictureKept) << what << ": no picture written";
}

// One triangle in a COLLADA document under a chain of nodes that deep.
std::string DeepCollada(std::size_t depth) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
        "<library_geometries><geometry id=\"tri\"><mesh>\n"
        "<source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array>\n"
        "<technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\" "
        "type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>"
        "</accessor></technique_common></source>\n"
        "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n"
        "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
        "<p>0 1 2</p></triangles>\n"
        "</mesh></geometry></library_geometries>\n"
        "<library_visual_scenes><visual_scene id=\"s\">\n";
    for (std::size_t i = 0; i < depth; ++i)
        text += "<node>";
    text += "<instance_geometry url=\"#tri\"/>";
    for (std::size_t i = 0; i < depth; ++i)
        text += "</node>";
    return text +
           "</visual_scene></library_visual_scenes>"
           "<scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
}

void AppendLittleEndian32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// A binary glTF of one triangle; nodes[i] lists node i's children, the last node holds the
// mesh, and node 0 is the scene's root.
std::string BinaryGlTF(const std::vector<std::vector<std::size_t>>& nodes,
                       const std::array<float, 9>& positions = {0, 0, 0, 1, 0, 0, 0, 1, 0}) {
    std::ostringstream json;
    json << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
            "\"nodes\":[";
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        json << (n > 0 ? "," : "") << "{";
        if (!nodes[n].empty()) {
            json << "\"children\":[";
            for (std::size_t c = 0; c < nodes[n].size(); ++c)
                json << (c > 0 ? "," : "") << nodes[n][c];
            json << "]";
        }
        if (n + 1 == nodes.size()) json << (nodes[n].empty() ? "" : ",") << "\"mesh\":0";
        json << "}";
    }
    json << "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
            "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,"
            "\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]}],"
            "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"buffers\":[{\"byteLength\":36}]}";
    std::string chunk = json.str();
    chunk.append((4 - chunk.size() % 4) % 4, ' ');
    std::string glb = "glTF";
    AppendLittleEndian32(glb, 2);
    AppendLittleEndian32(glb, static_cast<uint32_t>(12 + 8 + chunk.size() + 8 + sizeof positions));
    AppendLittleEndian32(glb, static_cast<uint32_t>(chunk.size()));
    glb += "JSON" + chunk;
    AppendLittleEndian32(glb, sizeof positions);
    glb += std::string("BIN\0", 4);
    glb.append(reinterpret_cast<const char*>(positions.data()), sizeof positions);
    return glb;
}

std::vector<std::vector<std::size_t>> NodeChain(std::size_t depth) {
    std::vector<std::vector<std::size_t>> nodes(depth);
    for (std::size_t n = 0; n + 1 < depth; ++n)
        nodes[n] = {n + 1};
    return nodes;
}

// The importer reads, checks and frees a node tree by recursion: trees as deep as the
// reading stack holds are drawn, deeper ones are refused in one line before the read, and
// one that loops is left to the importer, which refuses it. The read tree's own depth is
// counted without recursion, for formats whose nesting the file does not show.
TEST(OddModelFiles, DeepNodeTreesAreDrawnOrRefusedInOneLine) {
    const Workshop shop("deep");
    const std::string picture = shop.Path("picture.png");
    ExpectDrawn(Render(shop.Write("deep.dae", DeepCollada(10000)), picture), "COLLADA 10000");
    ExpectDrawn(Render(shop.Write("deep.glb", BinaryGlTF(NodeChain(kMostNestingLevels))), picture),
                "glTF at the limit");
    std::vector<std::vector<std::size_t>> loop = NodeChain(3);
    loop[1] = {0, 2};
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"deeper.dae", DeepCollada(kMostNestingLevels + 1)},
        {"deeper.glb", BinaryGlTF(NodeChain(kMostNestingLevels + 1))},
        {"braces.x", "xof 0303txt 0032\n" + std::string(kMostNestingLevels + 1, '{')},
    };
    for (const auto& model : refused)
        ExpectRefused(Render(shop.Write(model.name, model.bytes), picture), "levels deep",
                      model.name);
    // The count goes past a node below itself, and the importer refuses the loop.
    ExpectRefused(Render(shop.Write("loop.glb", BinaryGlTF(loop)), picture),
                  "cannot read the model", "a node below itself");

    // A chain one node deeper than the limit, unlinked before it is freed: a node frees its
    // children by recursion.
    std::vector<std::unique_ptr<aiNode>> chain;
    for (std::size_t n = 0; n <= kMostNestingLevels; ++n) {
        chain.push_back(std::make_unique<aiNode>());
        if (n == 0) continue;
        chain[n - 1]->mChildren = new aiNode* [1] { chain[n].get() };
        chain[n - 1]->mNumChildren = 1;
    }
    EXPECT_EQ(NodeTreeDepth(*chain[kMostNestingLevels - 1]), 2u);
    EXPECT_GT(NodeTreeDepth(*chain.front()), kMostNestingLevels);
    for (std::unique_ptr<aiNode>& node : chain)
        node->mNumChildren = 0;
}

// The importer opens a model's side files itself: a FIFO in place of one would block the
// read for good, a folder feed it nothing. Such a side file is left out with one warning
// naming it, and a model that needs it is refused.
TEST(OddModelFiles, SideFilesThatAreNotRegularFilesAreLeftOut) {
    const Workshop shop("side");
    const std::string picture = shop.Path("picture.png");
    ASSERT_EQ(mkfifo(shop.Path("fifo.mtl").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(shop.Path("fifo.bin").c_str(), 0600), 0);
    fs::create_directories(shop.Path("folder.mtl"));
    for (const char* library : {"fifo.mtl", "folder.mtl"}) {
        const ProgramRun run = Render(shop.Write("model.obj", "mtllib " + std::string(library) +
                                                                  "\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                                                  "usemtl paint\nf 1 2 3\n"),
                                      picture);
        ExpectDrawn(run, library);
        EXPECT_NE(run.err.find("\"" + shop.Path(library) + "\" is not a regular file"),
                  std::string::npos)
            << library << ": " << run.err;
    }
    const std::string glTF =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
        "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":"
        "{\"POSITION\":0}}]}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,"
        "\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]}],"
        "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],"
        "\"buffers\":[{\"byteLength\":36,\"uri\":\"fifo.bin\"}]}";
    ExpectRefused(Render(shop.Write("model.gltf", glTF), picture), "fifo.bin\" is not a regular",
                  "glTF with a FIFO buffer");
}

// A grid of 51,200 triangles without normals, so that the host makes them.
std::string GridObj() {
    constexpr int kCells = 160;
    std::ostringstream obj;
    for (int i = 0; i <= kCells; ++i)
        for (int j = 0; j <= kCells; ++j)
            obj << "v " << i << " " << j << " " << ((i * 7 + j * 3) % 5) * 0.1 << "\n";
    for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j) {
            const int a = i * (kCells + 1) + j + 1, b = a + 1, c = a + kCells + 1, d = c + 1;
            obj << "f " << a << " " << b << " " << d << "\nf " << a << " " << d << " " << c << "\n";
        }
    return obj.str();
}

// Memory that runs out in the host's own code (the normals it makes, the frame's buffers),
// or in the importer, which would otherwise give it as its reason to refuse the model, is
// one line and a failure status, whatever the mode, and the picture is left alone. The
// program under test refuses requests of a megabyte or more of the part named.
TEST(OddModelFiles, OutOfMemoryIsOneLineAndLeavesThePictureAlone) {
    const Workshop shop("memory");
    const std::string picture = shop.Path("picture.png");
    const std::string grid = shop.Write("grid.obj", GridObj());
    const std::string megabyte = "MARVANE_REFUSE_NEW_FROM_BYTES=1000000";
    ExpectDrawn(Render(grid, picture, {"--mode", "Solid"}, {"MARVANE_REFUSE_NEW_IN=program"}),
                "nothing refused");
    const struct {
        const char* part;
        const char* mode;
    } cases[] = {
        {"MARVANE_REFUSE_NEW_IN=program", "Solid"},
        {"MARVANE_REFUSE_NEW_IN=program", "Ray Traced"},
        {"MARVANE_REFUSE_NEW_IN=libassimp", "Solid"},
    };
    for (const auto& c : cases)
        ExpectRefused(Render(grid, picture, {"--mode", c.mode}, {megabyte, c.part}),
                      "out of memory", std::string(c.part) + " " + c.mode);
}

struct Imported {
    bool ok = false;
    std::string error;
    ModelSummary summary;
    int meshes = 0;  // in the scene
};

Imported Import(const std::string& path) {
    const ScopedHostMemoryHooks hooks;
    HostScene scene;
    HostTextureStore textures;
    Imported imported;
    imported.ok = ImportModel(path, scene, textures, imported.summary, imported.error);
    imported.meshes = scene.MeshCount();
    return imported;
}

std::string Obj(const std::vector<std::string>& vertices, const std::string& faces) {
    std::string text;
    for (const std::string& v : vertices)
        text += "v " + v + "\n";
    return text + faces;
}

// A triangle without area draws nothing: a model of such triangles alone (corners that
// repeat, corners on one line, a glTF's three points on a line, the sample of number formats
// whose points all coincide) is refused like an empty one, and adds nothing; one sound
// triangle among them is drawn.
TEST(OddModelFiles, TrianglesWithoutAreaAreNothingToDraw) {
    const Workshop shop("area");
    const std::string line =
        Obj({"0 0 0", "1 1 1", "2 2 2", "3 3 3"}, "f 1 2 3\nf 1 1 2\nf 2 3 4\n");
    const std::string sound = Obj({"0 0 0", "1 1 1", "2 2 2", "0 1 0"}, "f 1 2 3\nf 1 2 4\n");
    const std::string glb = BinaryGlTF(NodeChain(1), {0, 0, 0, 1, 0, 0, 2, 0, 0});
    std::vector<std::string> refused = {shop.Write("line.obj", line), shop.Write("point.glb", glb)};
    if (fs::exists("/usr/share/assimp/models/OBJ/number_formats.obj"))
        refused.push_back("/usr/share/assimp/models/OBJ/number_formats.obj");
    for (const std::string& path : refused) {
        const Imported imported = Import(path);
        EXPECT_FALSE(imported.ok) << path;
        EXPECT_NE(imported.error.find("no triangle with area"), std::string::npos)
            << path << ": " << imported.error;
        EXPECT_EQ(imported.meshes, 0) << path;
    }
    const Imported drawn = Import(shop.Write("sound.obj", sound));
    EXPECT_TRUE(drawn.ok) << drawn.error;
    ExpectRefused(Render(refused.front(), shop.Path("picture.png")), "no triangle with area",
                  "through the program");
}

// A unit cube of twelve triangles as OBJ, with the extra points and faces.
std::string CubeObj(const std::vector<std::string>& points, const std::string& faces) {
    return Obj({"0 0 0", "1 0 0", "1 1 0", "0 1 0", "0 0 1", "1 0 1", "1 1 1", "0 1 1"},
               "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
               "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n") +
           Obj(points, faces);
}

// Faces that touch a position that is not a finite number are left out, with one warning
// that counts them; the mesh's other faces are drawn. A model with nothing left is refused,
// and says why.
TEST(OddModelFiles, FacesAtPositionsThatAreNotNumbersAreLeftOutAlone) {
    const Workshop shop("nan");
    for (const char* bad : {"nan 0 0", "0 inf 0", "0 0 -inf"}) {
        // Three faces of fifteen touch the bad point, each with one corner.
        const Imported imported = Import(shop.Write(
            "cube.obj", CubeObj({bad, "2 1 0", "2 0 1"}, "f 9 10 11\nf 2 9 3\nf 6 9 7\n")));
        ASSERT_TRUE(imported.ok) << bad << ": " << imported.error;
        EXPECT_EQ(imported.summary.triangles, 12) << bad;
        EXPECT_LT(imported.summary.box.xMax, 1.5f) << bad << ": the box holds the drawn faces";
        EXPECT_EQ(std::count_if(imported.summary.warnings.begin(), imported.summary.warnings.end(),
                                [](const std::string& w) {
                                    return w.find(
                                               "3 faces touch a position that is not a "
                                               "finite number") != std::string::npos;
                                }),
                  1)
            << bad;
    }
    const Imported none =
        Import(shop.Write("bad.obj", Obj({"nan 0 0", "1 0 0", "0 1 0"}, "f 1 2 3\n")));
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.error.find("not finite numbers"), std::string::npos) << none.error;
    EXPECT_EQ(none.error.find('\n'), std::string::npos) << none.error;
    EXPECT_EQ(none.meshes, 0);
}

// An empty mesh beside a sound one is dropped before the importer's check, which would
// refuse the whole model for it.
TEST(OddModelFiles, AnEmptyMeshBesideASoundOneIsDropped) {
    const Workshop shop("empty");
    const Imported imported =
        Import(shop.Write("solids.stl",
                          "solid testTriangle\n facet normal 0 0 1\n  outer loop\n"
                          "   vertex 1 1 0\n   vertex -1 1 0\n   vertex 0 -1 0\n  endloop\n"
                          " endfacet\nendsolid\nsolid emptySolid\nendsolid\n"));
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(imported.summary.meshes, 1);
    EXPECT_EQ(imported.summary.triangles, 1);
}

// A coordinate farther than the engine's camera can stand is refused in one line that says
// so, not as an engine failure; a cube far out but within reach is drawn.
TEST(OddModelFiles, ACoordinateBeyondTheCamerasReachIsRefusedWithItsReason) {
    const Workshop shop("far");
    const std::string picture = shop.Path("picture.png");
    for (const char* mode : {"Solid", "Ray Traced"})
        ExpectRefused(Render(shop.Write("far.obj", CubeObj({"1e30 0 0", "1e30 1 0", "1e30 0 1"},
                                                           "f 9 10 11\n")),
                             picture, {"--mode", mode}),
                      "beyond what the engine can frame", mode);
    ExpectDrawn(
        Render(shop.Write("near.obj", CubeObj({"1e7 0 0", "1e7 1 0", "1e7 0 1"}, "f 9 10 11\n")),
               picture),
        "within reach");
}

}  // namespace
