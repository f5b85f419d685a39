// A glb of many meshes handed to the importer laid out: the host reads from it the very
// scene it reads from the file as it is (the same file with one key that the laying out does
// not know, which the importer ignores), for node trees of every kind of transform, meshes
// used twice, several primitives, indexed or not, with and without normals and texture
// coordinates, materials shared by index or equal apart from their names; files it does
// not understand stay as they are; and the importer is handed a mesh for each material in
// place of thousands.

#include "host/model/LaidOutGlb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/HostMemory.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/model/ModelImport.h"
#include "host/model/PlacingWhileReading.h"
#include "host/model/ReadingMemoryBound.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "tests/host/model/CrossedScene.h"
#include "tests/host/model/LimitedAddressSpace.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;

enum class Attributes { None, All, Mixed };
enum class Transform { Translation, RotationAndScale, Matrix };

// Part p is a unit square of two triangles that its node moves into cell p of a grid, so
// that neighbouring parts share their edges; part p holds mesh p % meshes, mesh m has
// material m % materials (none when materials is 0) and material k colour k % colours.
// Even meshes are indexed, odd ones not; with two primitives, odd meshes also hold a small
// triangle above their square.
struct Parts {
    int parts = 1100;
    int meshes = 1100;
    int materials = 7;
    int colours = 7;
    Attributes attributes = Attributes::None;
    Transform transform = Transform::Translation;
    bool nested = false;  // the parts under group nodes of ten that turn and move them
    bool twoPrimitives = false;
    // The materials listed last first, with one that no mesh uses; the group nodes hold a
    // mesh of their own, after their parts' in the order the importer loads them.
    bool listedOutOfOrder = false;
};

constexpr int kGridSide = 40;

// The file's JSON by its lists, for a fault to change, and its binary chunk.
struct Glb {
    uint32_t version = 2;
    std::string beforeJson;  // bytes before the JSON's object
    bool padded = true;      // the JSON chunk to four bytes
    std::string asset = R"({"version":"2.0"})";
    std::string extraTopLevel;  // a member of the root, with its comma
    std::string scenes = R"([{"nodes":[0]}])";
    std::string buffers;
    std::vector<std::string> nodes, meshes, materials, accessors, views;
    std::string binary;
};

std::string List(const std::vector<std::string>& items) {
    std::string list = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        list += (i > 0 ? "," : "") + items[i];
    return list + "]";
}

void PutWord(std::string& bytes, uint32_t word) {
    bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
}

std::string Bytes(Glb glb) {
    glb.binary.append((4 - glb.binary.size() % 4) % 4, '\0');
    if (glb.buffers.empty())
        glb.buffers = "[{\"byteLength\":" + std::to_string(glb.binary.size()) + "}]";
    std::string json = glb.beforeJson + "{\"asset\":" + glb.asset + "," + glb.extraTopLevel +
                       "\"scene\":0,\"scenes\":" + glb.scenes + ",\"nodes\":" + List(glb.nodes) +
                       ",\"meshes\":" + List(glb.meshes) +
                       (glb.materials.empty() ? "" : ",\"materials\":" + List(glb.materials)) +
                       ",\"accessors\":" + List(glb.accessors) +
                       ",\"bufferViews\":" + List(glb.views) + ",\"buffers\":" + glb.buffers + "}";
    if (glb.padded) json.append((4 - json.size() % 4) % 4, ' ');
    std::string file;
    PutWord(file, 0x46546C67u);  // "glTF"
    PutWord(file, glb.version);
    PutWord(file, static_cast<uint32_t>(12 + 8 + json.size() + 8 + glb.binary.size()));
    PutWord(file, static_cast<uint32_t>(json.size()));
    PutWord(file, 0x4E4F534Au);  // "JSON"
    file += json;
    PutWord(file, static_cast<uint32_t>(glb.binary.size()));
    PutWord(file, 0x004E4942u);  // "BIN"
    return file + glb.binary;
}

// The accessors of the shared arrays, in this order.
enum Accessor : int {
    kSquareCorners,  // 4 positions, indexed by kSquareIndices
    kSquareIndices,
    kSquareTriangles,  // 6 positions, not indexed
    kCornerNormals,
    kTriangleNormals,
    kCornerUVs,
    kTriangleUVs,
    kSmallTriangle,
};
// Where some of them start in the binary chunk.
constexpr std::size_t kSquareIndicesAt = 48;
constexpr std::size_t kTriangleNormalsAt = 184;

void AddArray(Glb& glb, const std::vector<float>& values, const char* type, int count) {
    const std::size_t offset = glb.binary.size();
    glb.binary.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    glb.views.push_back(R"({"buffer":0,"byteOffset":)" + std::to_string(offset) +
                        R"(,"byteLength":)" + std::to_string(values.size() * sizeof(float)) + "}");
    glb.accessors.push_back(R"({"bufferView":)" + std::to_string(glb.views.size() - 1) +
                            R"(,"componentType":5126,"count":)" + std::to_string(count) +
                            R"(,"type":")" + type + "\"}");
}

void AddSharedArrays(Glb& glb) {
    AddArray(glb, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3", 4);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const std::size_t offset = glb.binary.size();
    glb.binary.append(reinterpret_cast<const char*>(indices), sizeof indices);
    glb.binary.append(4, '\0');
    glb.views.push_back(R"({"buffer":0,"byteOffset":)" + std::to_string(offset) +
                        R"(,"byteLength":12})");
    glb.accessors.push_back(R"({"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"})");
    AddArray(glb, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3", 6);
    // Normals not of unit length, leaning apart.
    AddArray(glb, {0.2f, 0, 2, 0, 0.2f, 2, -0.2f, 0, 2, 0, -0.2f, 2}, "VEC3", 4);
    AddArray(glb, {0.2f, 0, 2, 0, 0.2f, 2, -0.2f, 0, 2, 0.2f, 0, 2, -0.2f, 0, 2, 0, -0.2f, 2},
             "VEC3", 6);
    AddArray(glb, {0, 0, 1, 0, 1, 1, 0, 1}, "VEC2", 4);
    AddArray(glb, {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1}, "VEC2", 6);
    AddArray(glb, {0.2f, 0.2f, 0.5f, 0.6f, 0.2f, 0.5f, 0.2f, 0.6f, 0.5f}, "VEC3", 3);
}

std::string Primitive(int positions, int normals, int uvs, int indices, int material) {
    std::string primitive = R"({"attributes":{"POSITION":)" + std::to_string(positions);
    if (normals >= 0) primitive += R"(,"NORMAL":)" + std::to_string(normals);
    if (uvs >= 0) primitive += R"(,"TEXCOORD_0":)" + std::to_string(uvs);
    primitive += "}";
    if (indices >= 0) primitive += R"(,"indices":)" + std::to_string(indices);
    if (material >= 0) primitive += R"(,"material":)" + std::to_string(material);
    return primitive + "}";
}

std::string Mesh(const Parts& parts, int m) {
    const bool indexed = m % 2 == 0;
    const int kind = parts.attributes == Attributes::None  ? 0
                     : parts.attributes == Attributes::All ? 3
                                                           : m % 4;
    const bool normals = (kind & 1) != 0, uvs = (kind & 2) != 0;
    const int material = parts.materials == 0     ? -1
                         : parts.listedOutOfOrder ? parts.materials - 1 - m % parts.materials
                                                  : m % parts.materials;
    std::string primitives =
        "[" + Primitive(indexed ? kSquareCorners : kSquareTriangles,
                        normals ? (indexed ? kCornerNormals : kTriangleNormals) : -1,
                        uvs ? (indexed ? kCornerUVs : kTriangleUVs) : -1,
                        indexed ? kSquareIndices : -1, material);
    if (parts.twoPrimitives && !indexed)
        primitives +=
            "," + Primitive(kSmallTriangle, -1, -1, -1, (m / 2) % (parts.materials + 1) - 1);
    return R"({"name":"mesh)" + std::to_string(m) + R"(","primitives":)" + primitives + "]}";
}

std::string Numbers(const std::vector<double>& values) {
    std::string list = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        list += (i > 0 ? "," : "") + std::to_string(values[i]);
    return list + "]";
}

// Part p's node: its cell's place, with the transform's kind.
std::string PartNode(const Parts& parts, int p) {
    const double x = p % kGridSide, y = p / kGridSide;
    const std::string mesh = R"({"mesh":)" + std::to_string(p % parts.meshes);
    switch (parts.transform) {
        case Transform::Translation:
            return mesh + R"(,"translation":)" + Numbers({x, y, 0}) + "}";
        case Transform::RotationAndScale: {
            const double half = 0.005 * p;
            return mesh + R"(,"translation":)" + Numbers({x, y, 0.1}) + R"(,"rotation":)" +
                   Numbers({0, 0, std::sin(half), std::cos(half)}) + R"(,"scale":)" +
                   Numbers({0.9, 0.7, 1.3}) + "}";
        }
        case Transform::Matrix:
            // Columns first: a shear of x into y, a stretch of z, and the cell's place.
            return mesh + R"(,"matrix":)" +
                   Numbers({1, 0.25, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, x, y, 0.5, 1}) + "}";
    }
    return mesh + "}";
}

Glb GlbOf(const Parts& parts) {
    Glb glb;
    AddSharedArrays(glb);
    for (int m = 0; m < parts.meshes; ++m)
        glb.meshes.push_back(Mesh(parts, m));
    for (int k = 0; k < parts.materials; ++k) {
        const int colour = (parts.listedOutOfOrder ? parts.materials - 1 - k : k) % parts.colours;
        glb.materials.push_back(R"({"name":"material)" + std::to_string(k) +
                                R"(","pbrMetallicRoughness":{"baseColorFactor":)" +
                                Numbers({0.1 + 0.1 * colour, 0.5, 0.7, 1}) +
                                R"(,"roughnessFactor":0.25}})");
    }
    if (parts.listedOutOfOrder) glb.materials.push_back(R"({"name":"unused","extras":{}})");
    // Node 0 is the root; the parts' nodes come next, then the groups'.
    const int partNodes = parts.parts;
    const int groups = parts.nested ? (parts.parts + 9) / 10 : 0;
    std::vector<std::string> rootChildren;
    if (parts.nested)
        for (int g = 0; g < groups; ++g)
            rootChildren.push_back(std::to_string(1 + partNodes + g));
    else
        for (int p = 0; p < parts.parts; ++p)
            rootChildren.push_back(std::to_string(1 + p));
    glb.nodes.push_back(R"({"name":"root","children":)" + List(rootChildren) + "}");
    for (int p = 0; p < parts.parts; ++p)
        glb.nodes.push_back(PartNode(parts, p));
    for (int g = 0; g < groups; ++g) {
        std::vector<std::string> children;
        for (int p = 10 * g; p < std::min(parts.parts, 10 * g + 10); ++p)
            children.push_back(std::to_string(1 + p));
        const std::string mesh = parts.listedOutOfOrder
                                     ? R"("mesh":)" + std::to_string((7 * g) % parts.meshes) + ","
                                     : std::string();
        glb.nodes.push_back(R"({)" + mesh + R"("children":)" + List(children) + R"(,"rotation":)" +
                            Numbers({std::sin(0.15), 0, 0, std::cos(0.15)}) + R"(,"translation":)" +
                            Numbers({0, 0, 0.01 * g}) + "}");
    }
    return glb;
}

// What the host made of a model: its summary and its scene, prepared.
struct Read {
    ModelSummary summary;
    HostScene scene;
    HostTextureStore textures;
};

void ReadInto(const std::string& path, Read& read) {
    std::string error;
    ASSERT_TRUE(ImportModel(path, read.scene, read.textures, read.summary, error)) << error;
    ASSERT_TRUE(read.scene.Finish(error)) << error;
}

// Within a few float steps of each other, relative to the model's size.
bool Near(float a, float b, float size) {
    return std::fabs(a - b) <= 4.0f * size * 1.2e-7f;
}

// The meshes, their faces' corners and their materials, one scene against the other.
void ExpectSameScenes(const KivScene& laid, const KivScene& kept, float size) {
    ASSERT_EQ(laid.meshes.size(), kept.meshes.size());
    ASSERT_EQ(laid.materials.size(), kept.materials.size());
    for (std::size_t k = 0; k < laid.materials.size(); ++k) {
        const KivMaterial& a = *laid.materials[k];
        const KivMaterial& b = *kept.materials[k];
        EXPECT_STREQ(a.name, b.name) << "material " << k;
        // Ids come in the order the records are added, which the engine's drawing follows.
        EXPECT_EQ(std::string_view(a.uniqueID, 36), std::string_view(b.uniqueID, 36))
            << "material " << k;
        EXPECT_EQ(std::memcmp(&a.diffuse, &b.diffuse, sizeof a.diffuse), 0) << "material " << k;
        EXPECT_EQ(a.shininess, b.shininess) << "material " << k;
        EXPECT_EQ(a.transparency, b.transparency) << "material " << k;
        EXPECT_EQ(a.indexOfRefraction, b.indexOfRefraction) << "material " << k;
    }
    for (std::size_t m = 0; m < laid.meshes.size(); ++m) {
        const KivMesh& a = *laid.meshes[m];
        const KivMesh& b = *kept.meshes[m];
        EXPECT_STREQ(a.name, b.name) << "mesh " << m;
        EXPECT_STREQ(a.uniqueID, b.uniqueID) << "mesh " << m;
        ASSERT_EQ(a.faceCount, b.faceCount) << "mesh " << m;
        int moved = 0, bent = 0, shifted = 0, recoloured = 0;
        for (int f = 0; f < a.faceCount; ++f) {
            const KivFace& fa = a.faces[f];
            const KivFace& fb = b.faces[f];
            recoloured += fa.materialIndex != fb.materialIndex;
            for (int k = 0; k < 3; ++k) {
                const int va = fa.vertexIndices[k], vb = fb.vertexIndices[k];
                for (int c = 0; c < 3; ++c)
                    moved += !Near(a.vertices[va][c], b.vertices[vb][c], size);
                const int na = fa.normalIndices != nullptr ? fa.normalIndices[k] : va;
                const int nb = fb.normalIndices != nullptr ? fb.normalIndices[k] : vb;
                for (int c = 0; c < 3; ++c)
                    bent += std::fabs(a.normals[na][c] - b.normals[nb][c]) > 1e-6f;
                const int ua = fa.uvIndices != nullptr ? fa.uvIndices[k] : va;
                const int ub = fb.uvIndices != nullptr ? fb.uvIndices[k] : vb;
                for (int c = 0; c < 2; ++c)
                    shifted += std::fabs(a.uvs[ua][c] - b.uvs[ub][c]) > 1e-6f;
            }
        }
        EXPECT_EQ(moved, 0) << "mesh " << m << ": corners at other points";
        EXPECT_EQ(bent, 0) << "mesh " << m << ": corner normals that differ";
        EXPECT_EQ(shifted, 0) << "mesh " << m << ": texture coordinates that differ";
        EXPECT_EQ(recoloured, 0) << "mesh " << m << ": faces of other materials";
    }
}

TEST(LaidOutGlb, ReadsAsTheFileAsItIsReads) {
    const ScopedHostMemoryHooks hooks;
    const ScopedTempFolder folder;
    struct Case {
        const char* name;
        Parts parts;
    };
    const Case cases[] = {
        {"translations, materials shared by index", {}},
        {"turned and scaled, nested, normals and coordinates",
         {.attributes = Attributes::All, .transform = Transform::RotationAndScale, .nested = true}},
        {"matrices, each kind of mesh, two primitives",
         {.attributes = Attributes::Mixed, .transform = Transform::Matrix, .twoPrimitives = true}},
        {"meshes used twice, no material", {.meshes = 550, .materials = 0}},
        {"materials listed out of the order of use, nodes holding meshes and parts",
         {.meshes = 900, .materials = 40, .nested = true, .listedOutOfOrder = true}},
        {"the same, a material for each mesh",
         {.meshes = 1100,
          .materials = 1100,
          .attributes = Attributes::All,
          .nested = true,
          .listedOutOfOrder = true}},
        {"a material for each part, seven colours",
         {.materials = 1100, .attributes = Attributes::Mixed, .nested = true}},
        {"a material for each part, without normals or coordinates", {.materials = 1100}},
        {"a material for each mesh, meshes used twice, all attributes",
         {.parts = 2100,
          .meshes = 1050,
          .materials = 1050,
          .colours = 5,
          .attributes = Attributes::All}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Glb glb = GlbOf(c.parts);
        const std::string laid = Bytes(glb);
        ASSERT_TRUE(GlbLaidOut(laid).has_value());
        // A root member that the importer does not read keeps the file as it is.
        glb.extraTopLevel = R"("extras":{"kept":true},)";
        const std::string kept = Bytes(glb);
        ASSERT_FALSE(GlbLaidOut(kept).has_value());
        Read reads[2];
        ReadInto(folder.Write("laid.glb", laid), reads[0]);
        ReadInto(folder.Write("kept.glb", kept), reads[1]);
        EXPECT_EQ(reads[0].summary.triangles, reads[1].summary.triangles);
        EXPECT_EQ(reads[0].summary.warnings, reads[1].summary.warnings);
        const KivBoundingBox& a = reads[0].summary.box;
        const KivBoundingBox& b = reads[1].summary.box;
        const float size = std::max(a.xMax - a.xMin, a.yMax - a.yMin) + std::fabs(a.zMax) + 1.0f;
        for (const auto& [low, high] :
             {std::pair(a.xMin, b.xMin), std::pair(a.xMax, b.xMax), std::pair(a.yMin, b.yMin),
              std::pair(a.yMax, b.yMax), std::pair(a.zMin, b.zMin), std::pair(a.zMax, b.zMax)})
            EXPECT_TRUE(Near(low, high, size)) << low << " against " << high;
        ExpectSameScenes(*reads[0].scene.Scene(), *reads[1].scene.Scene(), size);
    }
}

// One fault of those the laying out does not take: the base file is laid out, the faulty
// one stays as it is.
using Fault = std::function<void(Glb&)>;

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << text;
    text.replace(at, from.size(), to);
}

// How a read in a reading process left a glb, as the exit status of that process.
enum LayoutOutcome { kAsItIs = 10, kLaidOut, kAsItIsShortOfMemory, kLaidOutShortOfMemory };

[[noreturn]] void LayOutInAReadingProcess(const std::string& file, std::uint64_t allowance) {
    BoundReadingMemory(allowance);
    const bool laidOut = GlbLaidOut(file).has_value();
    std::_Exit(laidOut ? (ReadingMemoryRanOut() ? kLaidOutShortOfMemory : kLaidOut)
                       : (ReadingMemoryRanOut() ? kAsItIsShortOfMemory : kAsItIs));
}

// Laying out only saves the reader time: in a reading process whose memory runs out while it
// lays the file out, the file stays as it is and the read is not marked as short of memory,
// so that the reader goes on to read the file as it is. With memory enough the same file is
// laid out. Each read is in a process of its own started afresh, so that no free heap left
// by the tests before serves the layout within the bound.
TEST(LaidOutGlb, AFileThatMemoryCannotLayOutStaysAsItIsAndTheReadGoesOn) {
    if (!host_tests::kAddressSpaceLimitsWork) GTEST_SKIP() << "no address-space limit here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string file = Bytes(GlbOf({}));
    EXPECT_EXIT(LayOutInAReadingProcess(file, std::uint64_t{4} << 10),
                testing::ExitedWithCode(kAsItIs), "");
    EXPECT_EXIT(LayOutInAReadingProcess(file, std::uint64_t{512} << 20),
                testing::ExitedWithCode(kLaidOut), "");
}

TEST(LaidOutGlb, FilesItDoesNotUnderstandStayAsTheyAre) {
    const Parts base = {.materials = 1100, .attributes = Attributes::Mixed};
    // Where the host would make no normals of its own, which would hide some faults.
    const Parts withNormals = {.materials = 1100, .attributes = Attributes::All};
    struct Case {
        const char* name;
        Fault fault;
    };
    const Case cases[] = {
        {"another version", [](Glb& g) { g.version = 1; }},
        {"a JSON chunk not padded to four bytes",
         [](Glb& g) {
             g.padded = false;
             // A space more where the JSON's length would come out padded all the same.
             if (Bytes(g).size() % 4 == 0) g.asset = R"({"version":"2.0" })";
         }},
        {"a byte order mark before the JSON", [](Glb& g) { g.beforeJson = "\xEF\xBB\xBF"; }},
        {"an unknown root member", [](Glb& g) { g.extraTopLevel = R"("extensionsUsed":["x"],)"; }},
        {"extras in a node", [](Glb& g) { Replace(g.nodes[5], "{", R"({"extras":{},)"); }},
        {"an extension of a material",
         [](Glb& g) {
             Replace(g.materials[3], "{", R"({"extensions":{"KHR_materials_unlit":{}},)");
         }},
        {"skins", [](Glb& g) { g.extraTopLevel = R"("skins":[],)"; }},
        {"animations", [](Glb& g) { g.extraTopLevel = R"("animations":[],)"; }},
        {"cameras", [](Glb& g) { g.extraTopLevel = R"("cameras":[],)"; }},
        {"images", [](Glb& g) { g.extraTopLevel = R"("images":[],)"; }},
        {"a morph target",
         [](Glb& g) {
             Replace(g.meshes[2], R"("material")", R"("targets":[{"POSITION":0}],"material")");
         }},
        {"a sparse accessor",
         [&](Glb& g) { Replace(g.accessors[kSquareCorners], "{", R"({"sparse":{},)"); }},
        {"lines", [](Glb& g) { Replace(g.meshes[3], R"("material")", R"("mode":1,"material")"); }},
        {"a colour attribute",
         [](Glb& g) { Replace(g.meshes[3], R"("POSITION")", R"("COLOR_0":2,"POSITION")"); }},
        {"positions of integers",
         [&](Glb& g) { Replace(g.accessors[kSquareCorners], "5126", "5123"); }},
        {"a normalized accessor",
         [&](Glb& g) { Replace(g.accessors[kCornerUVs], "{", R"({"normalized":true,)"); }},
        {"an index out of range",
         [](Glb& g) {
             const uint16_t past = 4;
             // In place of the second 0, which the first still names.
             std::memcpy(g.binary.data() + kSquareIndicesAt + 6, &past, sizeof past);
         }},
        {"an accessor past its view",
         [](Glb& g) { Replace(g.accessors[kSquareCorners], "{", R"({"byteOffset":4,)"); }},
        {"a view past the buffer",
         [](Glb& g) { g.views[0] = R"({"buffer":0,"byteLength":99999})"; }},
        {"a buffer with a uri",
         [](Glb& g) { g.buffers = R"([{"byteLength":10,"uri":"other.bin"}])"; }},
        {"a vertex no face names",
         [&](Glb& g) { Replace(g.accessors[kSquareIndices], R"("count":6)", R"("count":3)"); }},
        {"a position that is not a number",
         [&](Glb& g) {
             g = GlbOf(withNormals);
             const float nan = NAN;
             std::memcpy(g.binary.data() + 4, &nan, sizeof nan);
         }},
        {"a position that overflows once placed",
         [&](Glb& g) {
             g = GlbOf(withNormals);
             g.nodes[7] = R"({"mesh":6,"scale":[1e38,1e38,1e38],"translation":[3e38,0,0]})";
         }},
        {"a triangle with two corners at one point",
         [&](Glb& g) {
             g = GlbOf(withNormals);
             const float one = 1.0f;
             // The square's second corner onto its third, (1, 1, 0).
             std::memcpy(g.binary.data() + 16, &one, sizeof one);
         }},
        {"a normal of no length",
         [](Glb& g) { std::memset(g.binary.data() + kTriangleNormalsAt, 0, 12); }},
        {"a node reached twice", [](Glb& g) { Replace(g.nodes[0], "[1,", "[1,1,"); }},
        {"a node not reached", [](Glb& g) { g.nodes.push_back(R"({"name":"loose"})"); }},
        {"a mesh no node holds",
         [&](Glb& g) { g.meshes.push_back(R"({"primitives":[{"attributes":{"POSITION":0}}]})"); }},
        {"two scenes", [](Glb& g) { g.scenes = R"([{"nodes":[0]},{"nodes":[]}])"; }},
        {"a material of opacity 0",
         [](Glb& g) {
             g.materials[9] = R"({"pbrMetallicRoughness":{"baseColorFactor":[0.9,0.9,0.9,0]}})";
         }},
        {"equal colours in materials that differ",
         [](Glb& g) {
             Replace(g.materials[8], R"("roughnessFactor":0.25)", R"("roughnessFactor":0.5)");
         }},
        {"texture coordinates the host would make that the reader would not read back",
         [](Glb& g) {
             Glb turned = GlbOf({.materials = 1100, .twoPrimitives = true});
             g = turned;
         }},
        {"few parts",
         [](Glb& g) {
             g.nodes.resize(1 + kMeshesPlacedWhileReading);
             g.meshes.resize(kMeshesPlacedWhileReading);
             std::string children = "[";
             for (unsigned p = 0; p < kMeshesPlacedWhileReading; ++p)
                 children += (p > 0 ? "," : "") + std::to_string(1 + p);
             g.nodes[0] = R"({"children":)" + children + "]}";
         }},
    };
    ASSERT_TRUE(GlbLaidOut(Bytes(GlbOf(base))).has_value());
    ASSERT_TRUE(GlbLaidOut(Bytes(GlbOf(withNormals))).has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Glb glb = GlbOf(base);
        c.fault(glb);
        EXPECT_FALSE(GlbLaidOut(Bytes(glb)).has_value());
    }
}

// The importer is handed one mesh for each colour of a file of 3,000 meshes, each of a
// material of its own in one of seven colours, in place of 3,000: what it reads crosses as
// it read it, not laid out in the reading process.
TEST(LaidOutGlb, TheImporterIsHandedAMeshForEachMaterial) {
    const ScopedTempFolder folder;
    const std::string path =
        folder.Write("parts.glb", Bytes(GlbOf({.parts = 3000, .meshes = 3000, .materials = 3000})));
    const host_tests::CrossedScene crossed = host_tests::CrossFrom(path);
    EXPECT_TRUE(crossed.layout.manyParts);
    EXPECT_FALSE(crossed.layout.placed);
    EXPECT_EQ(crossed.meshes, 7u);
}

}  // namespace
