// Odd model files, made by the tests as a user's odd files would be: node trees nested as
// deep as the reading stack holds and deeper, side files that are FIFOs or folders, memory
// that runs out, triangles without area, positions that are not numbers, empty meshes beside
// sound ones, and coordinates farther than the engine's camera can stand. Each is drawn, or
// refused in one line with a failure status and the picture left alone; none crashes or
// hangs the renderer program.

#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "base/source/KivScopedValue.h"
#include "host/HostMemory.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/model/ModelDeclaredCounts.h"
#include "host/model/ModelImport.h"
#include "host/model/ModelNesting.h"
#include "host/model/ReadingMemoryBound.h"
#include "tests/host/RunRenderer.h"
#include "tests/host/model/LimitedAddressSpace.h"
#include "tests/host/model/ZipFiles.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;
using host_tests::RunProgram;
using host_tests::Slurp;
using host_tests::ZipArchive;
using host_tests::ZipMethod;
namespace fs = std::filesystem;

// A hang is a failure too: every run of the program ends within this.
constexpr const char* kRunLimitSeconds = "120";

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
    const ScopedTempFolder shop;
    const std::string picture = shop.File("picture.png");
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

// A LightWave scene that loads the files named.
std::string LightWaveScene(const std::vector<std::string>& loaded) {
    std::string scene = "LWSC\n3\n\n";
    for (const std::string& name : loaded)
        scene += "LoadObjectLayer 1 " + name + "\nShowObject 6 2\n";
    return scene;
}

// A 3MF package of a triangle (object 1) beside the objects given, its build the items given,
// and the other parts given.
std::string ThreeMf(const std::string& objects, const std::string& items,
                    ZipMethod method = ZipMethod::Stored,
                    const std::vector<host_tests::ZipItem>& parts = {}) {
    const std::string model =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" "
        "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
        "xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\"><resources>\n"
        "<object id=\"1\" type=\"model\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/>"
        "<vertex x=\"1\" y=\"0\" z=\"0\"/><vertex x=\"0\" y=\"1\" z=\"0\"/></vertices>"
        "<triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object>\n" +
        objects + "</resources><build>" + items + "</build></model>\n";
    return host_tests::ThreeMfPackage(model, method, parts);
}

// An object of the components named.
std::string ComponentsObject(int id, const std::vector<int>& components) {
    std::string object = "<object id=\"" + std::to_string(id) + "\" type=\"model\"><components>";
    for (const int component : components)
        object += "<component objectid=\"" + std::to_string(component) + "\"/>";
    return object + "</components></object>\n";
}

std::string Item(int id) {
    return "<item objectid=\"" + std::to_string(id) + "\"/>";
}

// A scene that loads itself, scenes that load each other, and a 3MF object among its own
// components keep the importer going without end (or until its memory bound): each is refused
// at once, in one line that names the loop. A scene loaded twice along two ways, a loop
// through a name that the importer does not find, an object used twice, and a loop that the
// build never reaches are drawn.
TEST(OddModelFiles, PartsThatHoldThemselvesAreRefusedNamingTheLoop) {
    const ScopedTempFolder shop;
    const std::string picture = shop.File("picture.png");
    shop.Write("triangle.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    shop.Write("triangle.lws", LightWaveScene({"triangle.obj"}));
    shop.Write("b.lws", LightWaveScene({"triangle.obj", "a.lws"}));
    fs::create_directories(shop.File("sub"));
    shop.Write("sub/f.lws", LightWaveScene({"e.lws"}));
    shop.Write("sub/h.lws", LightWaveScene({"g.lws"}));
    const struct {
        const char* name;
        std::string bytes;
        const char* loop;
    } refused[] = {
        {"self.lws", LightWaveScene({"self.lws"}), "the scene self.lws loads itself"},
        {"a.lws", LightWaveScene({"b.lws"}),
         "its scenes load each other in a loop: a.lws loads b.lws, which loads a.lws"},
        {"e.lws", LightWaveScene({"triangle.obj", "sub/f.lws"}),
         "its scenes load each other in a loop: e.lws loads f.lws, which loads e.lws"},
        {"self.3mf", ThreeMf(ComponentsObject(2, {1, 2}), Item(2)),
         "object 2 is a component of itself"},
        {"loop.3mf",
         ThreeMf(ComponentsObject(2, {1, 3}) + ComponentsObject(3, {2}), Item(1) + Item(2),
                 ZipMethod::Deflated),
         "its objects are components of each other in a loop: object 2 holds object 3, which "
         "holds object 2"},
    };
    for (const auto& model : refused) {
        const std::string path = shop.Write(model.name, model.bytes);
        ExpectRefused(Render(path, picture), "cannot read the model " + path + ": " + model.loop,
                      model.name);
    }
    const struct {
        const char* name;
        std::string bytes;
    } drawn[] = {
        {"twice.lws", LightWaveScene({"triangle.lws", "triangle.lws"})},
        // The importer does not find a name whose backslash parts folders from the model's
        // folder, and so meets no loop.
        {"g.lws", LightWaveScene({"triangle.obj", "sub\\h.lws"})},
        {"twice.3mf", ThreeMf(ComponentsObject(2, {1, 1}), Item(2), ZipMethod::Deflated)},
        {"unbuilt.3mf", ThreeMf(ComponentsObject(2, {3}) + ComponentsObject(3, {2}), Item(1))},
    };
    for (const auto& model : drawn)
        ExpectDrawn(Render(shop.Write(model.name, model.bytes), picture), model.name);
}

// The importer opens a model's side files itself: a FIFO in place of one would block the
// read for good, a folder feed it nothing. Such a side file is left out with one warning
// naming it, and a model that needs it is refused.
TEST(OddModelFiles, SideFilesThatAreNotRegularFilesAreLeftOut) {
    const ScopedTempFolder shop;
    const std::string picture = shop.File("picture.png");
    ASSERT_EQ(mkfifo(shop.File("fifo.mtl").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(shop.File("fifo.bin").c_str(), 0600), 0);
    fs::create_directories(shop.File("folder.mtl"));
    for (const char* library : {"fifo.mtl", "folder.mtl"}) {
        const ProgramRun run = Render(shop.Write("model.obj", "mtllib " + std::string(library) +
                                                                  "\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                                                  "usemtl paint\nf 1 2 3\n"),
                                      picture);
        ExpectDrawn(run, library);
        EXPECT_NE(run.err.find("\"" + shop.File(library) + "\" is not a regular file"),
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

// A grid of 2 * cells * cells triangles (51,200 by default) without normals, so that the
// host makes them.
std::string GridObj(int kCells = 160) {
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

// The reader may take what the machine can give it, whatever the size of the file: a grid of
// 320,000 triangles is drawn with what the machine has and with a share lowered below what
// a bound by the file's size gave it; with too small a share it is refused in one line that
// says memory ran out, how much the read took and how much it may take.
TEST(OddModelFiles, AReadPastWhatTheMachineCanGiveIsRefusedSayingWhatItTook) {
    const ScopedTempFolder shop;
    const std::string picture = shop.File("picture.png");
    const std::string grid = shop.Write("grid.obj", GridObj(400));
    ExpectDrawn(Render(grid, picture), "the machine's share");
    const std::string share = std::string(kReaderMemoryVariable) + "=";
    ExpectDrawn(Render(grid, picture, {"--mode", "Solid"}, {share + "256"}), "256 MB");
    const ProgramRun run = Render(grid, picture, {"--mode", "Solid"}, {share + "2"});
    ExpectRefused(run, "cannot read the model " + grid + ": out of memory after the read took ",
                  "2 MB");
    EXPECT_NE(run.err.find(" 2 MB that the reader may take"), std::string::npos) << run.err;
}

// Memory that runs out in the host's own code (the normals it makes, the frame's buffers),
// or in the importer, which would otherwise give it as its reason to refuse the model, is
// one line and a failure status, whatever the mode, and the picture is left alone. The
// program under test refuses requests of a megabyte or more of the part named.
TEST(OddModelFiles, OutOfMemoryIsOneLineAndLeavesThePictureAlone) {
    const ScopedTempFolder shop;
    const std::string picture = shop.File("picture.png");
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

// A binary FBX node record: its end's offset in the file, its properties and its children,
// which a record of zeros closes.
std::string FbxNode(std::size_t at, const std::string& name,
                    const std::vector<std::string>& properties,
                    const std::vector<std::function<std::string(std::size_t)>>& children = {}) {
    std::string props;
    for (const std::string& p : properties)
        props += p;
    std::string body = props;
    std::size_t next = at + 13 + name.size() + props.size();
    for (const auto& child : children) {
        const std::string record = child(next);
        body += record;
        next += record.size();
    }
    if (!children.empty()) body.append(13, '\0');
    std::string record;
    AppendLittleEndian32(record, static_cast<uint32_t>(at + 13 + name.size() + body.size()));
    AppendLittleEndian32(record, static_cast<uint32_t>(properties.size()));
    AppendLittleEndian32(record, static_cast<uint32_t>(props.size()));
    record += static_cast<char>(name.size());
    return record + name + body;
}

std::function<std::string(std::size_t)> Fbx(
    const std::string& name, const std::vector<std::string>& properties,
    const std::vector<std::function<std::string(std::size_t)>>& children = {}) {
    return [=](std::size_t at) { return FbxNode(at, name, properties, children); };
}

std::string FbxId(int64_t id) {
    std::string p = "L";
    for (int i = 0; i < 8; ++i)
        p.push_back(static_cast<char>(static_cast<uint64_t>(id) >> (8 * i) & 0xFF));
    return p;
}

std::string FbxText(const std::string& text) {
    std::string p = "S";
    AppendLittleEndian32(p, static_cast<uint32_t>(text.size()));
    return p + text;
}

// An array property of the type ('d', 'i') declaring count values, its bytes as given.
std::string FbxArray(char type, uint32_t count, uint32_t encoding, const std::string& bytes) {
    std::string p(1, type);
    AppendLittleEndian32(p, count);
    AppendLittleEndian32(p, encoding);
    AppendLittleEndian32(p, static_cast<uint32_t>(bytes.size()));
    return p + bytes;
}

// The bytes as a zlib stream of one stored block.
std::string Zlib(const std::string& bytes) {
    std::string stream = {'\x78', '\x01', '\x01'};
    const auto length = static_cast<uint16_t>(bytes.size());
    for (const uint16_t half : {length, static_cast<uint16_t>(~length)}) {
        stream.push_back(static_cast<char>(half & 0xFF));
        stream.push_back(static_cast<char>(half >> 8));
    }
    stream += bytes;
    uint32_t a = 1, b = 0;
    for (const char c : bytes) {
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = b << 16 | a;
    for (int i = 3; i >= 0; --i)
        stream.push_back(static_cast<char>(adler >> (8 * i) & 0xFF));
    return stream;
}

template <class T, std::size_t N>
std::string Bytes(const std::array<T, N>& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), sizeof values);
}

// A binary FBX of one triangle whose corner array, a zlib stream of its three corners (23
// bytes) or those corners as they are (12 bytes), declares that many.
std::string FbxTriangle(uint32_t declaredCorners, bool compressed = true) {
    const std::string vertices = Bytes(std::array<double, 9>{0, 0, 0, 1, 0, 0, 0, 1, 0});
    const std::string raw = Bytes(std::array<int32_t, 3>{0, 1, -3});
    const std::string corners = compressed ? Zlib(raw) : raw;
    std::string file("Kaydara FBX Binary  \0\x1a\0", 23);
    AppendLittleEndian32(file, 7400);
    std::string version = "I";
    AppendLittleEndian32(version, 7400);
    const std::function<std::string(std::size_t)> top[] = {
        Fbx("FBXHeaderExtension", {}, {Fbx("FBXVersion", {version})}),
        Fbx("Objects", {},
            {Fbx("Model", {FbxId(1), FbxText(std::string("m\0\1Model", 8)), FbxText("Mesh")},
                 {Fbx("Version", {version})}),
             Fbx("Geometry", {FbxId(2), FbxText(std::string("g\0\1Geometry", 11)), FbxText("Mesh")},
                 {Fbx("Vertices", {FbxArray('d', 9, 0, vertices)}),
                  Fbx("PolygonVertexIndex",
                      {FbxArray('i', declaredCorners, compressed ? 1 : 0, corners)})})}),
        Fbx("Connections", {},
            {Fbx("C", {FbxText("OO"), FbxId(1), FbxId(0)}),
             Fbx("C", {FbxText("OO"), FbxId(2), FbxId(1)})}),
    };
    for (const auto& node : top)
        file += node(file.size());
    return file + std::string(13, '\0');
}

// A B3D chunk: its tag, its size (that of its content unless given) and its content.
std::string B3dChunk(const std::string& tag, const std::string& content,
                     std::optional<uint32_t> size = std::nullopt) {
    std::string chunk = tag;
    AppendLittleEndian32(chunk, size.value_or(static_cast<uint32_t>(content.size())));
    return chunk + content;
}

// A B3D node of one triangle whose vertex chunk, holding three vertices, declares that many
// bytes.
std::string B3dTriangle(uint32_t declaredVertexBytes) {
    std::string flags;
    for (int i = 0; i < 3; ++i)
        AppendLittleEndian32(flags, 0);  // positions only, no texture coordinates
    const std::string vertices =
        B3dChunk("VRTS", flags + Bytes(std::array<float, 9>{0, 0, 0, 1, 0, 0, 0, 1, 0}),
                 declaredVertexBytes);
    std::string brush;
    AppendLittleEndian32(brush, 0xFFFFFFFF);
    std::string triangle = brush;  // the mesh's own brush
    for (const uint32_t corner : {0u, 1u, 2u})
        AppendLittleEndian32(triangle, corner);
    const std::string node = B3dChunk(
        "NODE", std::string("n\0", 2) + Bytes(std::array<float, 10>{0, 0, 0, 1, 1, 1, 1, 0, 0, 0}) +
                    B3dChunk("MESH", brush + vertices + B3dChunk("TRIS", triangle)));
    std::string version;
    AppendLittleEndian32(version, 1);
    return B3dChunk("BB3D", version + node);
}

// A binary glTF of one triangle whose JSON chunk declares 0xFFFFFFF0 bytes.
std::string GlTFDeclaringAHugeJsonChunk() {
    std::string glb = BinaryGlTF(NodeChain(1));
    std::string length;
    AppendLittleEndian32(length, 0xFFFFFFF0);
    return glb.replace(12, 4, length);
}

// A PLY triangle whose face declares that many corners.
std::string PlyTriangle(const std::string& declaredCorners) {
    return "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
           "property float z\nelement face 1\nproperty list uint int vertex_indices\n"
           "end_header\n0 0 0\n1 0 0\n0 1 0\n" +
           declaredCorners + " 0 1 2\n";
}

// A binary PLY triangle whose face's list, of three 4-byte corners, declares that many.
std::string BinaryPlyTriangle(uint8_t declaredCorners) {
    std::string ply =
        "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
        "property float y\nproperty float z\nelement face 1\n"
        "property list uchar int vertex_indices\nend_header\n" +
        Bytes(std::array<float, 9>{0, 0, 0, 1, 0, 0, 0, 1, 0});
    ply.push_back(static_cast<char>(declaredCorners));
    return ply + Bytes(std::array<int32_t, 3>{0, 1, 2});
}

// A binary glTF of one triangle whose binary chunk, of 36 bytes, declares that many.
std::string GlTFDeclaringABinaryChunkOf(uint32_t bytes) {
    std::string glb = BinaryGlTF(NodeChain(1));
    std::string length;
    AppendLittleEndian32(length, bytes);
    return glb.replace(glb.size() - 36 - 8, 4, length);
}

// What a file declares (an array's count, a chunk's or a list's length) is held to what the
// bytes that follow could give, at the edge: a zlib stream of n bytes inflates to at most
// 1,032 n, raw bytes to as many; a chunk ends within the one that holds it or the file; a
// text list's item takes two bytes, the last one; a binary list's items their size.
TEST(OddModelFiles, WhatAFileDeclaresIsHeldToWhatItsBytesCanGive) {
    const ScopedTempFolder shop;
    const struct {
        const char* name;
        std::string bytes;
        bool fits;
    } files[] = {
        {"inflating.fbx", FbxTriangle(23 * 1032 / 4), true},
        {"inflating-past.fbx", FbxTriangle(23 * 1032 / 4 + 1), false},
        {"raw.fbx", FbxTriangle(3, false), true},
        {"raw-past.fbx", FbxTriangle(4, false), false},
        {"to-its-mesh-end.b3d", B3dTriangle(72), true},
        {"past-its-mesh.b3d", B3dTriangle(73), false},
        {"binary-chunk.glb", GlTFDeclaringABinaryChunkOf(36), true},
        {"binary-chunk-past.glb", GlTFDeclaringABinaryChunkOf(37), false},
        {"text-list.ply", PlyTriangle("4"), true},
        {"text-list-past.ply", PlyTriangle("5"), false},
        {"binary-list.ply", BinaryPlyTriangle(3), true},
        {"binary-list-past.ply", BinaryPlyTriangle(4), false},
    };
    for (const auto& file : files) {
        std::string reason;
        EXPECT_EQ(DeclaredCountsFit(shop.Write(file.name, file.bytes), reason), file.fits)
            << file.name << ": " << reason;
        EXPECT_EQ(reason.empty(), file.fits) << file.name;
    }
}

// Files of a few hundred bytes whose headers declare gigabytes: each is refused in one line
// that names it and says what it declares against what it holds, before the reader starts,
// whatever memory the machine can give the reader. The program's own code meanwhile takes no
// block of 64 MB or more: what it allocates for a model is bounded by what the reader really
// handed back, never by what the file declares.
TEST(OddModelFiles, AFileDeclaringMoreThanItsReaderCanHoldIsRefusedInOneLine) {
    const ScopedTempFolder shop;
    const std::string picture = shop.File("picture.png");
    // Each file beside the same triangle declaring what it holds, which is drawn.
    const struct {
        const char* name;
        std::string sound, declaring;
        const char* reason;
    } files[] = {
        {"corners.fbx", FbxTriangle(3), FbxTriangle(250000000),
         "its array PolygonVertexIndex declares 250000000 values, more than its 23 compressed "
         "bytes can hold"},
        {"vertices.b3d", B3dTriangle(12 + 36), B3dTriangle(0x7FFFFFF0),
         "its chunk VRTS declares 2147483632 bytes, more than the 72 bytes left in its chunk "
         "MESH"},
        {"json.glb", BinaryGlTF(NodeChain(1)), GlTFDeclaringAHugeJsonChunk(),
         "its chunk JSON declares 4294967280 bytes, more than the 364 bytes after it"},
        {"face.ply", PlyTriangle("3"), PlyTriangle("4294967295"),
         "its face element 0 declares a list of 4294967295 values, more than the 7 bytes after "
         "it can hold"},
    };
    const std::vector<std::string> ownCodeRefusesLargeBlocks = {
        "MARVANE_REFUSE_NEW_FROM_BYTES=64000000", "MARVANE_REFUSE_NEW_IN=program"};
    for (const auto& file : files) {
        ExpectDrawn(Render(shop.Write(file.name, file.sound), picture), file.name);
        const std::string model = shop.Write(file.name, file.declaring);
        for (const auto& refusing : {std::vector<std::string>{}, ownCodeRefusesLargeBlocks}) {
            const std::string what =
                std::string(file.name) + (refusing.empty() ? ""
                                                           : ", the program's own code "
                                                             "refusing large blocks");
            const ProgramRun run = Render(model, picture, {"--mode", "Solid"}, refusing);
            ExpectRefused(run, "cannot read the model " + model + ": " + file.reason, what);
        }
    }
}

// A binary FBX that its reader gives up on is refused with the reader's own reason, not with
// a guess of the host's ("it has no faces"): one cut short inside its objects, and one whose
// corner array is a zlib stream that does not inflate.
TEST(OddModelFiles, ABrokenBinaryFbxIsRefusedWithItsReadersReason) {
    const ScopedTempFolder shop;
    const std::string picture = shop.File("picture.png");
    const std::string sound = FbxTriangle(3);
    ExpectDrawn(Render(shop.Write("sound.fbx", sound), picture), "sound.fbx");
    std::string corrupt = sound;
    const std::size_t stream = corrupt.find(std::string("\x78\x01\x01", 3));
    ASSERT_NE(stream, std::string::npos);
    corrupt[stream + 1] = '\x02';  // a zlib header whose check fails
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } files[] = {
        {"cut.fbx", sound.substr(0, sound.size() / 2), "block offset is out of range"},
        {"corrupt.fbx", corrupt, "decompressing"},
    };
    for (const auto& f : files)
        ExpectRefused(Render(shop.Write(f.name, f.bytes), picture), f.reason, f.name);
}

// A material library's reader keeps some 34 KB for every material, whatever its line holds:
// 20,000 materials, a library of 270 KB, take it some 680 MB, past what a file of that size
// may take at the rate of other files. The model is drawn.
TEST(OddModelFiles, AModelNamingManyMaterialsIsDrawnThoughItsReaderTakesFarMoreThanItsBytes) {
    const ScopedTempFolder shop;
    constexpr int kMaterials = 20000;
    std::string library;
    for (int m = 0; m < kMaterials; ++m)
        library += "newmtl m" + std::to_string(m) + "\n";
    shop.Write("many.mtl", library);
    const std::string model =
        shop.Write("many.obj", "mtllib many.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m0\nf 1 2 3\n");
    ExpectDrawn(Render(model, shop.File("picture.png")), "20,000 materials");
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
// A grey RGB image of the size, written a row at a time: its pixels need far more memory
// than its file.
void WriteLargeGreyPng(const std::string& path, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_NE(info, nullptr);
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3, 0x80);
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Memory that runs out in the host's own steps is said as such, naming the model: a mesh
// that the engine's allocator cannot hold is not "unusable", and a texture that memory cannot
// hold is not a texture that "cannot be read" beside a picture drawn without it, nor, embedded
// without a name, the importer's "*0".
TEST(OddModelFiles, MemoryRunningOutInTheHostsStepsNamesTheModel) {
    const ScopedTempFolder shop;
    const std::string triangle =
        shop.Write("triangle.obj", Obj({"0 0 0", "1 0 0", "0 1 0"}, "f 1 2 3\n"));
    {
        const ScopedHostMemoryHooks hooks;
        HostScene scene;
        HostTextureStore textures;
        ModelSummary summary;
        std::string error;
        const KivScopedValue<KivMallocHook> refusing(
            g3DMallocFunction,
            [](uint64_t, const char*, int32_t, bool) -> void* { return nullptr; });
        EXPECT_FALSE(ImportModel(triangle, scene, textures, summary, error));
        EXPECT_EQ(error, "out of memory reading the model " + triangle);
    }
    if (!host_tests::kAddressSpaceLimitsWork) GTEST_SKIP() << "no address-space limit here";
    WriteLargeGreyPng(shop.File("large.png"), 8192, 8192);
    shop.Write("large.mtl", "newmtl grey\nmap_Kd large.png\n");
    const std::string textured = shop.Write(
        "textured.obj", "mtllib large.mtl\n" + Obj({"0 0 0", "1 0 0", "0 1 0"},
                                                   "vt 0 0\nvt 1 0\nvt 0 1\nusemtl grey\n"
                                                   "f 1/1 2/2 3/3\n"));
    EXPECT_TRUE(Import(textured).ok);
    // The reading stack's reserve, and less than the image's pixels take.
    const uint64_t headroom = kReadingStackBytes + (uint64_t{256} << 20);
    EXPECT_EQ(host_tests::RunWithAddressSpaceHeadroom(headroom,
                                                      [&] {
                                                          const Imported imported =
                                                              Import(textured);
                                                          return imported.error;
                                                      }),
              "out of memory decoding the texture \"large.png\" of the model " + textured);
    // The same image embedded in a glTF without a name: it is named by its place.
    const std::string image = Slurp(shop.File("large.png"));
    const std::array<float, 15> corners = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
    shop.Write("embedded.bin", Bytes(corners) + image);
    const std::string embedded = shop.Write(
        "embedded.gltf",
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"material":0}]}],)"
        R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
        R"("textures":[{"source":0}],"images":[{"bufferView":2,"mimeType":"image/png"}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
        R"("min":[0,0,0],"max":[1,1,0]},{"bufferView":1,"componentType":5126,"count":3,)"
        R"("type":"VEC2"}],"bufferViews":[{"buffer":0,"byteLength":36},)"
        R"({"buffer":0,"byteOffset":36,"byteLength":24},{"buffer":0,"byteOffset":60,"byteLength":)" +
            std::to_string(image.size()) + R"(}],"buffers":[{"byteLength":)" +
            std::to_string(sizeof corners + image.size()) + R"(,"uri":"embedded.bin"}]})");
    EXPECT_TRUE(Import(embedded).ok);
    EXPECT_EQ(
        host_tests::RunWithAddressSpaceHeadroom(headroom, [&] { return Import(embedded).error; }),
        "out of memory decoding the embedded image 0 of the model " + embedded);
    // The same image as a part of a 3MF package: it is named by its path.
    const std::string packaged = shop.Write(
        "packaged.3mf",
        ThreeMf("<m:texture2d id=\"2\" path=\"/3D/Textures/large.png\" contenttype=\"image/png\"/>"
                "<m:texture2dgroup id=\"3\" texid=\"2\"><m:tex2coord u=\"0\" v=\"0\"/>"
                "<m:tex2coord u=\"1\" v=\"0\"/><m:tex2coord u=\"0\" v=\"1\"/></m:texture2dgroup>"
                "<object id=\"4\" type=\"model\"><mesh><vertices><vertex x=\"0\" y=\"0\" "
                "z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/><vertex x=\"0\" y=\"1\" z=\"0\"/>"
                "</vertices><triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"3\" p1=\"0\" "
                "p2=\"1\" p3=\"2\"/></triangles></mesh></object>\n",
                Item(4), ZipMethod::Stored, {{"3D/Textures/large.png", image}}));
    EXPECT_TRUE(Import(packaged).ok);
    EXPECT_EQ(
        host_tests::RunWithAddressSpaceHeadroom(headroom, [&] { return Import(packaged).error; }),
        "out of memory decoding the texture \"/3D/Textures/large.png\" of the model " + packaged);
}

TEST(OddModelFiles, TrianglesWithoutAreaAreNothingToDraw) {
    const ScopedTempFolder shop;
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
    ExpectRefused(Render(refused.front(), shop.File("picture.png")), "no triangle with area",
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
    const ScopedTempFolder shop;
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
    const ScopedTempFolder shop;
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
    const ScopedTempFolder shop;
    const std::string picture = shop.File("picture.png");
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
