// Each fast read of a model of many parts against the read of the same model as the file is,
// by what the user gets: the corners of every triangle (position, normal and texture
// coordinates), the material each triangle wears, the material records, the counts, the box
// and the warnings, the frame in Solid and in Normals, and whether the model draws at all
// under a bound. One seeded generator writes every model, a little above the count of parts
// where the fast read starts; each row names its case. The read as the file is comes from a
// change that keeps the fast read from applying and changes nothing the user sees, or from the
// switch the import offers:
// - the OBJ's object lines read as groups: a comment continued on the next line, which the
//   importer reads as one comment and the respelling does not take;
// - the OBJ's materials shared while read: ManyMaterials::ReadAsTheFilesAre;
// - the glb handed to the importer laid out: a vertex that no face names, inside the box of
//   one mesh, which neither the laying out of the file nor the placing of its meshes while
//   read takes;
// - the meshes placed while read: a member of the root that the importer ignores, which keeps
//   the file from being laid out, against the same with the vertex that no face names;
// - the program's sharing of equal materials and joining of their meshes: each material's
//   colours moved by a step that no frame shows, so that no two are equal.
// Under a lowered bound (an address-space limit, which a build with a sanitizer cannot set)
// the two reads draw alike or are refused with the same words.
// The pictures go to MARVANE_LOOK_DIR as PNG files when it is set.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/FrameRenderer.h"
#include "host/HostImage.h"
#include "host/HostLayer.h"
#include "host/HostProgress.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/MarvanePlugin.h"
#include "host/model/LaidOutGlb.h"
#include "host/model/ModelImport.h"
#include "host/model/ModelNesting.h"
#include "host/model/ObjBadFaceLines.h"
#include "host/model/ObjMaterialSharing.h"
#include "host/model/ObjObjectLines.h"
#include "host/model/SharedMaterials.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "state/source/KivRenderStyle.h"
#include "tests/host/model/CrossedScene.h"
#include "tests/host/model/LimitedAddressSpace.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;

// Just above the count of meshes, materials and uses where every fast read starts.
constexpr int kManyParts = int(kPartsKeptApart) + 76;
constexpr int kRow = 40;  // parts on a row of the model; even, so that a zigzag's rows agree
// Where two parts of a zigzag meet, their planes differ by 20 degrees.
const double kZigzagRise = std::tan(10.0 * M_PI / 180.0);
constexpr int kFrameWidth = 80, kFrameHeight = 60;
// The mean difference of two frames of one scene, in levels of 255 over the four channels.
constexpr double kMostFrameDifference = 0.25;
// Material k's colours move by k of these for materials that differ: at most 0.3 levels.
const double kColourStep = std::ldexp(1.0, -20);

enum class Source { Obj, Glb };
enum class Has { None, All, Mixed };
enum class Place { Row, Zigzag, Turned, Mirrored, Matrix, Nested };
enum class Texture { None, Present, Missing };

// A model of parts, each a grid of quads on its own cell of rows of kRow. Part p holds mesh
// p % meshes (an OBJ writes each part as an object of its own, in world coordinates), mesh m
// wears material (m / run) % materials, material k colour k % colours. A part's normals and texture
// coordinates are written for all parts, none, or a seeded half.
struct Recipe {
    Source source = Source::Obj;
    int parts = kManyParts;
    int meshes = kManyParts;
    int materials = kManyParts;
    int colours = 1;
    Has normals = Has::All;
    Has uvs = Has::All;
    Place place = Place::Row;
    Texture texture = Texture::None;
    bool transparency = false;   // every third colour half transparent
    bool twoPrimitives = false;  // glb: odd meshes hold a triangle of the next material too
    int gridSide = 1;            // quads on a side of a part
    int run = 1;                 // meshes in a row of one material
    // A lowered bound: both reads run in a process that may grow by only this much.
    std::uint64_t headroom = 0;
};

// How the files are written for the read as the file is; none of it changes what is drawn.
struct Spelling {
    bool continuedComment = false;   // OBJ: a comment continued on a second line
    bool unnamedVertex = false;      // glb: mesh 0 holds a vertex that no face names
    bool rootExtras = false;         // glb: a member of the root the importer ignores
    bool distinctMaterials = false;  // material k's colours moved by k kColourSteps
};

int MaterialOf(const Recipe& recipe, int mesh) {
    return (mesh / recipe.run) % recipe.materials;
}

struct Matrix {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::array<double, 3> Apply(const std::array<double, 3>& p, double w) const {
        std::array<double, 3> out{};
        for (int r = 0; r < 3; ++r)
            out[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3] * w;
        return out;
    }
};

// Of the matrix's linear part: below 0 where it mirrors.
double Determinant(const Matrix& a) {
    const auto& m = a.m;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            out.m[r][c] = 0.0;
            for (int k = 0; k < 4; ++k)
                out.m[r][c] += a.m[r][k] * b.m[k][c];
        }
    return out;
}

// A node's transform as a glb writes it: translation, rotation (x, y, z, w) and scale, or a
// matrix.
struct NodeTransform {
    std::array<double, 3> translation = {0, 0, 0};
    std::array<double, 4> rotation = {0, 0, 0, 1};
    std::array<double, 3> scale = {1, 1, 1};
    std::optional<Matrix> matrix;

    Matrix World() const {
        if (matrix) return *matrix;
        const auto [x, y, z, w] = rotation;
        Matrix t, r, s;
        for (int a = 0; a < 3; ++a) {
            t.m[a][3] = translation[a];
            s.m[a][a] = scale[a];
        }
        r.m[0][0] = 1 - 2 * (y * y + z * z);
        r.m[0][1] = 2 * (x * y - z * w);
        r.m[0][2] = 2 * (x * z + y * w);
        r.m[1][0] = 2 * (x * y + z * w);
        r.m[1][1] = 1 - 2 * (x * x + z * z);
        r.m[1][2] = 2 * (y * z - x * w);
        r.m[2][0] = 2 * (x * z - y * w);
        r.m[2][1] = 2 * (y * z + x * w);
        r.m[2][2] = 1 - 2 * (x * x + y * y);
        return t * r * s;
    }
};

std::array<double, 4> Turn(std::array<double, 3> axis, double angle) {
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const double s = std::sin(angle / 2) / length;
    return {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(angle / 2)};
}

// A mesh as the generator holds it: indexed corners, each attribute per vertex.
struct Shape {
    std::vector<std::array<double, 3>> positions, normals;
    std::vector<std::array<double, 2>> uvs;
    std::vector<std::array<uint32_t, 3>> triangles;
};

// Mesh m: a grid of side by side quads over the unit square, tilted up or down along x in a
// zigzag. Its normals lean apart and are not of unit length, so that any made in their place
// show; its texture coordinates repeat 1 + m % 3 times.
Shape MeshShape(const Recipe& recipe, int m) {
    Shape shape;
    const int g = recipe.gridSide;
    const bool zigzag = recipe.place == Place::Zigzag;
    const double slope = zigzag ? (m % 2 == 0 ? kZigzagRise : -kZigzagRise) : 0.0;
    for (int j = 0; j <= g; ++j)
        for (int i = 0; i <= g; ++i) {
            const double x = double(i) / g, y = double(j) / g;
            const double z = zigzag ? (m % 2 == 0 ? kZigzagRise * x : kZigzagRise * (1 - x)) : 0.0;
            shape.positions.push_back({x, y, z});
            shape.normals.push_back({2 * (-slope + 0.1 * (x - 0.5)), 2 * 0.1 * (y - 0.5), 2.0});
            const double repeat = 1 + m % 3;
            shape.uvs.push_back({repeat * x, repeat * y});
        }
    for (int j = 0; j < g; ++j)
        for (int i = 0; i < g; ++i) {
            const uint32_t a = uint32_t(j * (g + 1) + i), b = a + 1, c = a + uint32_t(g) + 2,
                           d = a + uint32_t(g) + 1;
            shape.triangles.push_back({a, b, c});
            shape.triangles.push_back({a, c, d});
        }
    return shape;
}

// Part p's place on its cell (a nested model's groups turn it further, GroupTransform).
NodeTransform PartTransform(const Recipe& recipe, int p, std::mt19937& random) {
    const double x = p % kRow, y = p / kRow;
    NodeTransform node;
    node.translation = {x, y, 0};
    std::uniform_real_distribution<double> angle(-0.3, 0.3);
    switch (recipe.place) {
        case Place::Row:
        case Place::Zigzag:
            break;
        case Place::Turned:
        case Place::Nested:
            node.translation = {x + 0.2, y + 0.2, 0.05};
            node.rotation = Turn({0.3, 0.2, 1.0}, angle(random));
            node.scale = {0.6, 0.45, 0.8};
            break;
        case Place::Mirrored:
            node.translation = {x + 0.9, y + 0.05, 0.1};
            node.scale = p % 2 == 0 ? std::array<double, 3>{-0.8, 0.9, 1.1}
                                    : std::array<double, 3>{0.8, -0.9, 1.3};
            if (p % 2 != 0) node.translation = {x + 0.1, y + 0.95, 0.1};
            break;
        case Place::Matrix: {
            Matrix m;
            // A shear of x into y, a stretch of z, and the cell's place.
            m.m[1][0] = 0.25;
            m.m[2][2] = 2.0;
            m.m[0][3] = x;
            m.m[1][3] = y;
            m.m[2][3] = 0.5;
            node.matrix = m;
            break;
        }
    }
    return node;
}

// The turn of the nodes that hold ten parts each in a nested model.
NodeTransform GroupTransform(int g) {
    NodeTransform node;
    node.rotation = Turn({1, 0, 0}, 0.3);
    node.translation = {0, 0, 0.01 * g};
    return node;
}

struct MaterialLook {
    std::array<double, 3> diffuse;
    double specular = 0.2;
    double opacity = 1.0;
    std::string texture;  // empty: none
};

// Colour c of a seeded palette: white where textures show their own colours.
std::vector<MaterialLook> Materials(const Recipe& recipe, const Spelling& spelling,
                                    std::mt19937& random) {
    std::uniform_real_distribution<double> level(0.25, 0.95);
    std::vector<std::array<double, 3>> palette(recipe.colours);
    for (auto& colour : palette)
        colour = recipe.texture == Texture::Present
                     ? std::array<double, 3>{1, 1, 1}
                     : std::array{level(random), level(random), level(random)};
    std::vector<MaterialLook> looks(recipe.materials);
    for (int k = 0; k < recipe.materials; ++k) {
        MaterialLook& look = looks[k];
        const int c = k % recipe.colours;
        look.diffuse = palette[c];
        if (spelling.distinctMaterials) {
            look.diffuse[2] -= k * kColourStep;
            look.specular -= k * kColourStep;
        }
        if (recipe.transparency && c % 3 == 1) look.opacity = 0.5;
        if (recipe.texture == Texture::Present) look.texture = "checker.png";
        if (recipe.texture == Texture::Missing) look.texture = "gone" + std::to_string(k) + ".png";
    }
    return looks;
}

// Which parts (OBJ) or meshes (glb) carry normals and texture coordinates.
std::vector<bool> Carries(Has has, int count, std::mt19937& random) {
    std::vector<bool> carries(count, has == Has::All);
    if (has == Has::Mixed)
        for (int i = 0; i < count; ++i)
            carries[i] = std::bernoulli_distribution(0.5)(random);
    return carries;
}

std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// A 16 x 16 checker of 2 x 2 squares.
void WriteChecker(const ScopedTempFolder& folder) {
    RgbaImage image;
    image.width = image.height = 16;
    image.pixels.resize(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool dark = ((x / 2) + (y / 2)) % 2 == 0;
            uint8_t* p = image.At(x, y);
            p[0] = dark ? 30 : 240;
            p[1] = dark ? 60 : 200;
            p[2] = dark ? 20 : 120;
            p[3] = 255;
        }
    std::string error;
    ASSERT_TRUE(WritePNGFile(folder.File("checker.png"), image, error)) << error;
}

std::string WriteObj(const Recipe& recipe, const Spelling& spelling, unsigned seed,
                     const ScopedTempFolder& folder, const std::string& stem) {
    std::mt19937 random(seed);
    const std::vector<MaterialLook> looks = Materials(recipe, spelling, random);
    std::string library;
    for (int k = 0; k < recipe.materials; ++k) {
        const MaterialLook& look = looks[k];
        library += "newmtl m" + std::to_string(k) + "\nKd " + Number(look.diffuse[0]) + " " +
                   Number(look.diffuse[1]) + " " + Number(look.diffuse[2]) + "\nKs " +
                   Number(look.specular) + " 0.2 0.2\n";
        if (look.opacity < 1.0) library += "d " + Number(look.opacity) + "\n";
        if (!look.texture.empty()) library += "map_Kd " + look.texture + "\n";
    }
    folder.Write(stem + ".mtl", library);
    const std::vector<bool> normals = Carries(recipe.normals, recipe.parts, random);
    const std::vector<bool> uvs = Carries(recipe.uvs, recipe.parts, random);
    std::string obj = spelling.continuedComment ? "# parts \\\n# of the generator\n" : "";
    obj += "mtllib " + stem + ".mtl\n";
    std::size_t vertices = 0;
    for (int p = 0; p < recipe.parts; ++p) {
        const Matrix world = PartTransform(recipe, p, random).World();
        const Shape shape = MeshShape(recipe, p % recipe.meshes);
        // A material line only where the material changes: the objects after it wear it too.
        const int material = MaterialOf(recipe, p % recipe.meshes);
        obj += "o p" + std::to_string(p) + "\n";
        if (p == 0 || material != MaterialOf(recipe, (p - 1) % recipe.meshes))
            obj += "usemtl m" + std::to_string(material) + "\n";
        for (const auto& position : shape.positions) {
            const auto placed = world.Apply(position, 1.0);
            obj +=
                "v " + Number(placed[0]) + " " + Number(placed[1]) + " " + Number(placed[2]) + "\n";
        }
        // The places are turns and scales along the axes or a shear: the inverse transpose's
        // direction is the cross product of the transformed tangents'.
        if (normals[p])
            for (const auto& normal : shape.normals) {
                const auto u = world.Apply({1, 0, normal[0] / -normal[2]}, 0.0);
                const auto v = world.Apply({0, 1, normal[1] / -normal[2]}, 0.0);
                const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                     u[0] * v[1] - u[1] * v[0]};
                const double sign = Determinant(world) < 0 ? -1 : 1;
                obj += "vn " + Number(sign * n[0]) + " " + Number(sign * n[1]) + " " +
                       Number(sign * n[2]) + "\n";
            }
        if (uvs[p])
            for (const auto& uv : shape.uvs)
                obj += "vt " + Number(uv[0]) + " " + Number(uv[1]) + "\n";
        for (const auto& triangle : shape.triangles) {
            obj += "f";
            for (const uint32_t corner : triangle) {
                const std::string index = std::to_string(vertices + corner + 1);
                obj += " " + index;
                if (uvs[p] || normals[p]) obj += "/" + (uvs[p] ? index : "");
                if (normals[p]) obj += "/" + index;
            }
            obj += "\n";
        }
        vertices += shape.positions.size();
    }
    return folder.Write(stem + ".obj", obj);
}

// The words of a binary glTF container, and the accessors' component types.
constexpr uint32_t kGlbMagic = 0x46546C67u;  // "glTF"
constexpr uint32_t kGlbVersion = 2;
constexpr uint32_t kJsonChunk = 0x4E4F534Au;    // "JSON"
constexpr uint32_t kBinaryChunk = 0x004E4942u;  // "BIN"
constexpr std::size_t kGlbHeaderBytes = 12, kChunkHeaderBytes = 8;
constexpr const char* kFloatComponents = "5126";
constexpr const char* kUnsignedIntComponents = "5125";

// A glb: its JSON lists and its binary chunk.
class GlbWriter {
  public:
    // An accessor of floats (or, as indices, of 32-bit integers) over a view of its own.
    int Add(const void* values, std::size_t bytes, std::size_t count, const char* type,
            bool indices = false) {
        const std::size_t offset = mBinary.size();
        mBinary.append(static_cast<const char*>(values), bytes);
        mViews.push_back(R"({"buffer":0,"byteOffset":)" + std::to_string(offset) +
                         R"(,"byteLength":)" + std::to_string(bytes) + "}");
        mAccessors.push_back(
            R"({"bufferView":)" + std::to_string(mViews.size() - 1) + R"(,"componentType":)" +
            (indices ? kUnsignedIntComponents : kFloatComponents) + R"(,"count":)" +
            std::to_string(count) + R"(,"type":")" + type + "\"}");
        return int(mAccessors.size() - 1);
    }
    template <std::size_t N>
    int AddFloats(const std::vector<std::array<double, N>>& values, const char* type) {
        std::vector<float> flat;
        for (const auto& value : values)
            flat.insert(flat.end(), value.begin(), value.end());
        return Add(flat.data(), flat.size() * sizeof(float), values.size(), type);
    }
    int AddIndices(const std::vector<std::array<uint32_t, 3>>& triangles) {
        return Add(triangles.data(), triangles.size() * sizeof triangles[0], 3 * triangles.size(),
                   "SCALAR", true);
    }

    std::vector<std::string> nodes, meshes, materials;
    std::string rootMember;  // with its comma

    std::string Bytes() const {
        std::string json = R"({"asset":{"version":"2.0"},)" + rootMember +
                           R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":)" + List(nodes) +
                           R"(,"meshes":)" + List(meshes) + R"(,"materials":)" + List(materials) +
                           R"(,"accessors":)" + List(mAccessors) + R"(,"bufferViews":)" +
                           List(mViews) + R"(,"buffers":[{"byteLength":)" +
                           std::to_string(mBinary.size()) + "}]}";
        json.append((4 - json.size() % 4) % 4, ' ');
        std::string file;
        const std::size_t total =
            kGlbHeaderBytes + 2 * kChunkHeaderBytes + json.size() + mBinary.size();
        for (const uint32_t word :
             {kGlbMagic, kGlbVersion, uint32_t(total), uint32_t(json.size()), kJsonChunk})
            Put(file, word);
        file += json;
        Put(file, uint32_t(mBinary.size()));
        Put(file, kBinaryChunk);
        return file + mBinary;
    }

    static std::string List(const std::vector<std::string>& items) {
        std::string list = "[";
        for (std::size_t i = 0; i < items.size(); ++i)
            list += (i > 0 ? "," : "") + items[i];
        return list + "]";
    }

  private:
    static void Put(std::string& bytes, uint32_t word) {
        bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
    }

    std::vector<std::string> mViews, mAccessors;
    std::string mBinary;  // every array a multiple of four bytes
};

std::string Numbers(const double* values, int count) {
    std::string list = "[";
    for (int i = 0; i < count; ++i)
        list += (i > 0 ? "," : "") + Number(values[i]);
    return list + "]";
}

std::string NodeJson(const NodeTransform& node, const std::string& members) {
    std::string json = "{" + members;
    if (node.matrix) {
        double columns[16];
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                columns[4 * c + r] = node.matrix->m[r][c];
        return json + R"(,"matrix":)" + Numbers(columns, 16) + "}";
    }
    return json + R"(,"translation":)" + Numbers(node.translation.data(), 3) + R"(,"rotation":)" +
           Numbers(node.rotation.data(), 4) + R"(,"scale":)" + Numbers(node.scale.data(), 3) + "}";
}

std::string WriteGlb(const Recipe& recipe, const Spelling& spelling, unsigned seed,
                     const ScopedTempFolder& folder, const std::string& stem) {
    std::mt19937 random(seed);
    GlbWriter glb;
    for (const MaterialLook& look : Materials(recipe, spelling, random)) {
        const double colour[4] = {look.diffuse[0], look.diffuse[1], look.diffuse[2], look.opacity};
        glb.materials.push_back(R"({"pbrMetallicRoughness":{"baseColorFactor":)" +
                                Numbers(colour, 4) + R"(,"roughnessFactor":0.5})" +
                                (look.opacity < 1.0 ? R"(,"alphaMode":"BLEND"})" : "}"));
    }
    const std::vector<bool> normals = Carries(recipe.normals, recipe.meshes, random);
    const std::vector<bool> uvs = Carries(recipe.uvs, recipe.meshes, random);
    for (int m = 0; m < recipe.meshes; ++m) {
        Shape shape = MeshShape(recipe, m);
        if (m == 0 && spelling.unnamedVertex) {
            shape.positions.push_back({0.5, 0.5, shape.positions[0][2]});
            shape.normals.push_back({0, 0, 1});
            shape.uvs.push_back({0.5, 0.5});
        }
        std::string attributes =
            R"({"POSITION":)" + std::to_string(glb.AddFloats(shape.positions, "VEC3"));
        if (normals[m])
            attributes += R"(,"NORMAL":)" + std::to_string(glb.AddFloats(shape.normals, "VEC3"));
        if (uvs[m])
            attributes += R"(,"TEXCOORD_0":)" + std::to_string(glb.AddFloats(shape.uvs, "VEC2"));
        std::string primitives = R"([{"attributes":)" + attributes + R"(},"indices":)" +
                                 std::to_string(glb.AddIndices(shape.triangles)) +
                                 R"(,"material":)" + std::to_string(MaterialOf(recipe, m)) + "}";
        if (recipe.twoPrimitives && m % 2 == 1) {
            const std::vector<std::array<double, 3>> above = {
                {0.2, 0.2, 0.3}, {0.6, 0.2, 0.3}, {0.2, 0.6, 0.35}};
            primitives += R"(,{"attributes":{"POSITION":)" +
                          std::to_string(glb.AddFloats(above, "VEC3")) + R"(},"material":)" +
                          std::to_string((MaterialOf(recipe, m) + 1) % recipe.materials) + "}";
        }
        glb.meshes.push_back(R"({"primitives":)" + primitives + "]}");
    }
    // Node 0 is the root, the parts' nodes come next, then the groups of a nested model.
    const bool nested = recipe.place == Place::Nested;
    const int groups = nested ? (recipe.parts + 9) / 10 : 0;
    std::vector<std::string> rootChildren;
    for (int c = 0; c < (nested ? groups : recipe.parts); ++c)
        rootChildren.push_back(std::to_string(1 + (nested ? recipe.parts : 0) + c));
    glb.nodes.push_back(R"({"children":)" + GlbWriter::List(rootChildren) + "}");
    for (int p = 0; p < recipe.parts; ++p)
        glb.nodes.push_back(NodeJson(PartTransform(recipe, p, random),
                                     R"("mesh":)" + std::to_string(p % recipe.meshes)));
    for (int g = 0; g < groups; ++g) {
        std::vector<std::string> children;
        for (int p = 10 * g; p < std::min(recipe.parts, 10 * g + 10); ++p)
            children.push_back(std::to_string(1 + p));
        glb.nodes.push_back(
            NodeJson(GroupTransform(g), R"("children":)" + GlbWriter::List(children)));
    }
    if (spelling.rootExtras) glb.rootMember = R"("extras":{"kept":true},)";
    return folder.Write(stem + ".glb", glb.Bytes());
}

std::string WriteModel(const Recipe& recipe, const Spelling& spelling, unsigned seed,
                       const ScopedTempFolder& folder, const std::string& stem) {
    return recipe.source == Source::Obj ? WriteObj(recipe, spelling, seed, folder, stem)
                                        : WriteGlb(recipe, spelling, seed, folder, stem);
}

// What the program made of a model.
struct Reading {
    bool read = false;
    std::string error;
    ModelSummary summary;
    HostScene scene;
    HostTextureStore textures;
};

void ReadInto(const std::string& path, ManyMaterials many, Reading& reading) {
    reading.read = ImportModel(path, reading.scene, reading.textures, reading.summary,
                               reading.error, {.materials = many}) &&
                   reading.scene.Finish(reading.error);
}

struct Corner {
    std::array<float, 3> position, normal;
    std::array<float, 2> uv;
};

// A triangle as the engine draws it: its corners and the look of its material.
struct DrawnTriangle {
    std::array<Corner, 3> corners;
    std::array<float, 3> diffuse, specular;
    float transparency = 0.0f;
    std::string texture;
};

std::vector<DrawnTriangle> DrawnTriangles(const Reading& reading) {
    std::vector<DrawnTriangle> drawn;
    const KivScene& scene = *reading.scene.Scene();
    for (const KivMesh* mesh : scene.meshes)
        for (int f = 0; f < mesh->faceCount; ++f) {
            const KivFace& face = mesh->faces[f];
            DrawnTriangle triangle;
            for (int k = 0; k < 3; ++k) {
                const int v = face.vertexIndices[k];
                const int n = face.normalIndices != nullptr ? face.normalIndices[k] : v;
                const int u = face.uvIndices != nullptr ? face.uvIndices[k] : v;
                Corner& corner = triangle.corners[k];
                std::copy_n(&mesh->vertices[v][0], 3, corner.position.begin());
                std::copy_n(&mesh->normals[n][0], 3, corner.normal.begin());
                std::copy_n(&mesh->uvs[u][0], 2, corner.uv.begin());
            }
            const KivMaterial& material = *scene.materials[face.materialIndex];
            triangle.diffuse = {material.diffuse.red, material.diffuse.green,
                                material.diffuse.blue};
            triangle.specular = {material.specular.red, material.specular.green,
                                 material.specular.blue};
            triangle.transparency = material.transparency;
            if (const std::string* name =
                    reading.textures.NameOf(material.maps[KivTexturePurpose::Diffuse].layerID))
                triangle.texture = *name;
            drawn.push_back(triangle);
        }
    // By place, each read's triangles in the same order whatever meshes hold them.
    std::sort(drawn.begin(), drawn.end(), [](const DrawnTriangle& a, const DrawnTriangle& b) {
        for (int k = 0; k < 3; ++k)
            if (a.corners[k].position != b.corners[k].position)
                return a.corners[k].position < b.corners[k].position;
        return false;
    });
    return drawn;
}

template <std::size_t N>
bool Near(const std::array<float, N>& a, const std::array<float, N>& b, float tolerance) {
    for (std::size_t i = 0; i < N; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
    return true;
}

std::string Text(const float* values, int count) {
    std::string text = "(";
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? " " : "") + Number(values[i]);
    return text + ")";
}

// Differences at every corner: positions within a few float steps of the model's size,
// normals and texture coordinates within what their own rounding moves them, the same look.
// Texture coordinates are compared where a texture is drawn: a face that wears none (its
// material names none, or one that is missing) shows no coordinates in any style, and the
// reading child shares such materials whatever coordinates the program then makes for them.
void ExpectSameTriangles(const Reading& fast, const Reading& asIs, bool colourSteps) {
    const std::vector<DrawnTriangle> a = DrawnTriangles(fast), b = DrawnTriangles(asIs);
    ASSERT_EQ(a.size(), b.size());
    const KivBoundingBox& box = asIs.summary.box;
    const float size = std::max({box.xMax - box.xMin, box.yMax - box.yMin, box.zMax - box.zMin,
                                 std::fabs(box.xMax), std::fabs(box.yMax), 1.0f});
    const float placeTolerance = 8.0f * size * 1.2e-7f;
    // Colours moved by steps of 2^-20 for the read as the file is stay within this.
    const float colourTolerance = colourSteps ? float(kManyParts * kColourStep) : 0.0f;
    int moved = 0, bent = 0, shifted = 0, recoloured = 0;
    std::string first;
    const auto note = [&](int& count, std::size_t t, const char* what, const float* x,
                          const float* y, int n) {
        if (count++ == 0)
            first += std::string(what) + " of triangle " + std::to_string(t) + ": " + Text(x, n) +
                     " fast, " + Text(y, n) + " as the file is\n";
    };
    for (std::size_t t = 0; t < a.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const Corner &p = a[t].corners[k], &q = b[t].corners[k];
            if (!Near(p.position, q.position, placeTolerance))
                note(moved, t, "a corner", p.position.data(), q.position.data(), 3);
            if (!Near(p.normal, q.normal, 1e-5f))
                note(bent, t, "a normal", p.normal.data(), q.normal.data(), 3);
            if (!a[t].texture.empty() && !Near(p.uv, q.uv, 1e-5f))
                note(shifted, t, "texture coordinates", p.uv.data(), q.uv.data(), 2);
        }
        if (!Near(a[t].diffuse, b[t].diffuse, colourTolerance) ||
            !Near(a[t].specular, b[t].specular, colourTolerance) ||
            a[t].transparency != b[t].transparency || a[t].texture != b[t].texture)
            note(recoloured, t, "the material (its diffuse colour)", a[t].diffuse.data(),
                 b[t].diffuse.data(), 3);
    }
    EXPECT_EQ(moved, 0) << "corners at other places\n" << first;
    EXPECT_EQ(bent, 0) << "corners of other normals\n" << first;
    EXPECT_EQ(shifted, 0) << "corners of other texture coordinates\n" << first;
    EXPECT_EQ(recoloured, 0) << "triangles of another material\n" << first;
}

// The material records in the order the engine is handed them.
std::vector<std::string> MaterialRecords(const Reading& reading) {
    std::vector<std::string> records;
    for (const KivMaterial* material : reading.scene.Scene()->materials) {
        const float colours[7] = {material->diffuse.red,    material->diffuse.green,
                                  material->diffuse.blue,   material->specular.red,
                                  material->specular.green, material->specular.blue,
                                  material->transparency};
        const std::string* texture =
            reading.textures.NameOf(material->maps[KivTexturePurpose::Diffuse].layerID);
        records.push_back(std::string(material->name) + " " + Text(colours, 7) + " " +
                          (texture != nullptr ? *texture : "untextured"));
    }
    return records;
}

void ExpectSameSummaries(const ModelSummary& a, const ModelSummary& b) {
    EXPECT_EQ(a.triangles, b.triangles);
    EXPECT_EQ(a.textures, b.textures);
    EXPECT_EQ(a.warnings, b.warnings);
    const float ends[2][6] = {
        {a.box.xMin, a.box.xMax, a.box.yMin, a.box.yMax, a.box.zMin, a.box.zMax},
        {b.box.xMin, b.box.xMax, b.box.yMin, b.box.yMax, b.box.zMin, b.box.zMax}};
    for (int e = 0; e < 6; ++e)
        EXPECT_NEAR(ends[0][e], ends[1][e], 1e-4f) << "the box";
}

double MeanDifference(const RgbaImage& a, const RgbaImage& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(a.pixels.size());
}

void Look(const std::string& name, const RgbaImage& picture) {
    const char* folder = std::getenv("MARVANE_LOOK_DIR");
    if (folder == nullptr) return;
    std::string error;
    WritePNGFile(std::string(folder) + "/" + name + ".png", picture, error);
}

// The text without the model's path, for the refusals of files of two names.
std::string WithoutPath(std::string text, const std::string& path) {
    if (const std::size_t at = text.find(" " + path); at != std::string::npos)
        text.erase(at, path.size() + 1);
    return text;
}

// What a read under a lowered bound gives: its refusal, or the triangles it drew and a sum
// of their corners that does not depend on their order.
std::string ReadUnderBound(const std::string& path, std::uint64_t headroom) {
    return host_tests::RunWithAddressSpaceHeadroom(headroom, [&]() -> std::string {
        Reading reading;
        if (!ImportModel(path, reading.scene, reading.textures, reading.summary, reading.error))
            return "refused: " + WithoutPath(reading.error, path);
        double sum = 0.0;
        for (const KivMesh* mesh : reading.scene.Scene()->meshes)
            for (int f = 0; f < mesh->faceCount; ++f)
                for (int k = 0; k < 3; ++k) {
                    const int v = mesh->faces[f].vertexIndices[k];
                    const int n = mesh->faces[f].normalIndices != nullptr
                                      ? mesh->faces[f].normalIndices[k]
                                      : v;
                    for (int c = 0; c < 3; ++c)
                        sum += (c + 1) * (mesh->vertices[v][c] + 0.5 * mesh->normals[n][c]);
                }
        return "drew " + std::to_string(reading.summary.triangles) + " triangles, corners " +
               Number(std::round(sum * 1e3) / 1e3);
    });
}

// A fast read, and how its file is written and read as the file is.
struct FastRead {
    const char* name;
    Spelling fast = {};
    Spelling asIs = {};
    // Whether the read as the file is keeps clear of the fast read (and of the others that the
    // fast file must keep clear of), which every row must hold; whether the fast read takes its
    // fast path, which it may decline for a row where that would change what is drawn, but not
    // for every row.
    std::function<bool(const std::string& fast, const std::string& asIs)> asItIs;
    std::function<bool(const std::string& fast)> takesTheFastPath = {};
    ManyMaterials fastMaterials = ManyMaterials::SharedWhileReading;
    ManyMaterials asIsMaterials = ManyMaterials::SharedWhileReading;
    // The engine is handed the same material records; else the fast read takes its fast path
    // where it hands the engine fewer.
    bool sameRecords = true;
};

struct Case {
    const char* name;
    Recipe recipe;
};

// Each row's own seed, from its name (FNV-1a), the same on every machine.
unsigned SeedOf(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (const char c : name)
        hash = (hash ^ uint8_t(c)) * 16777619u;
    return hash;
}

class FastReads : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetCancel();
        std::string error;
        mPlugin = MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
        ASSERT_NE(mPlugin, nullptr) << error;
    }

    // The frames of both reads in Solid and in Normals, framed alike.
    void ExpectSameFrames(Reading& fast, Reading& asIs, const std::string& name) {
        RenderOptions options;
        options.width = options.hostTile = kFrameWidth;
        options.height = kFrameHeight;
        options.passes = 1;
        options.camera =
            FramingCamera(asIs.summary.box, 35.0f, float(kFrameWidth) / float(kFrameHeight));
        const struct {
            const char* name;
            uint64_t style;
        } kModes[] = {{"Solid", KivFaceStyle::Smooth}, {"Normals", KivFaceStyle::Normals}};
        for (const auto& mode : kModes) {
            options.faceStyle = mode.style;
            RgbaImage frames[2];
            for (int r = 0; r < 2; ++r) {
                Reading& reading = r == 0 ? fast : asIs;
                HostLayer layer(*mPlugin, false);
                const RenderOutcome outcome =
                    RenderFrame(layer, reading.scene, reading.textures, options);
                ASSERT_TRUE(outcome.succeeded) << mode.name << ": " << outcome.error;
                frames[r] = outcome.picture;
                EXPECT_EQ(layer.Finish(), 0);
                Look(name + "-" + mode.name + (r == 0 ? "-fast" : "-as-is"), frames[r]);
            }
            const double difference = MeanDifference(frames[0], frames[1]);
            if (std::getenv("MARVANE_LOOK_DIR") != nullptr)
                std::printf("%s, %s: frames differ by %.3f\n", name.c_str(), mode.name, difference);
            EXPECT_LE(difference, kMostFrameDifference) << mode.name;
        }
    }

    void ExpectSameReads(const FastRead& way, const std::vector<Case>& cases) {
        int fast = 0;
        for (const Case& c : cases)
            fast += ExpectSameRead(way, c);
        EXPECT_GT(fast, 0) << "no row takes the fast path";
    }

    // Whether the fast read took its fast path.
    bool ExpectSameRead(const FastRead& way, const Case& c) {
        SCOPED_TRACE(std::string(way.name) + ": " + c.name);
        // A build with a sanitizer sets no address-space limit (LimitedAddressSpace.h).
        const bool bounded = c.recipe.headroom > 0;
        if (bounded && !host_tests::kAddressSpaceLimitsWork) return false;
        const unsigned seed = SeedOf(c.name);
        const ScopedTempFolder folder;
        WriteChecker(folder);
        const std::string fastPath = WriteModel(c.recipe, way.fast, seed, folder, "fast");
        const std::string asIsPath = WriteModel(c.recipe, way.asIs, seed, folder, "asis");
        const bool asItIs = way.asItIs(fastPath, asIsPath);
        EXPECT_TRUE(asItIs) << "the read as the file is reads fast";
        if (!asItIs) return false;
        bool takes = way.takesTheFastPath && way.takesTheFastPath(fastPath);
        if (bounded) {
            EXPECT_EQ(ReadUnderBound(fastPath, c.recipe.headroom),
                      ReadUnderBound(asIsPath, c.recipe.headroom))
                << "fast, then as the file is, under the lowered bound";
            return takes;
        }
        Reading fast, asIs;
        ReadInto(fastPath, way.fastMaterials, fast);
        ReadInto(asIsPath, way.asIsMaterials, asIs);
        EXPECT_EQ(fast.read, asIs.read) << fast.error << " / " << asIs.error;
        EXPECT_TRUE(asIs.read) << asIs.error;
        if (!fast.read || !asIs.read) return takes;
        ExpectSameSummaries(fast.summary, asIs.summary);
        if (way.sameRecords) {
            EXPECT_EQ(MaterialRecords(fast), MaterialRecords(asIs));
        } else {
            takes = fast.scene.MaterialCount() < asIs.scene.MaterialCount();
        }
        ExpectSameTriangles(fast, asIs, way.asIs.distinctMaterials);
        ExpectSameFrames(fast, asIs, std::string(way.name) + "-" + c.name);
        return takes;
    }

    std::unique_ptr<MarvanePlugin> mPlugin;
};

}  // namespace

TEST_F(FastReads, ObjectLinesReadAsGroupsDrawWhatTheFileDoes) {
    const FastRead way = {
        .name = "object lines",
        .asIs = {.continuedComment = true},
        .asItIs = [](const std::string&,
                     const std::string& asIs) { return !ObjFileRespelled(asIs).text; },
        .takesTheFastPath =
            [](const std::string& fast) { return ObjFileRespelled(fast).text.has_value(); }};
    // Few materials, so that only the object lines are read otherwise.
    const std::vector<Case> cases = {
        {"no-vt-material-lines-between",
         {.materials = 7, .colours = 7, .uvs = Has::None, .run = 10}},
        {"no-vn-zigzag", {.materials = 1, .normals = Has::None, .place = Place::Zigzag}},
        {"mixed-textured",
         {.materials = 5, .normals = Has::Mixed, .uvs = Has::Mixed, .texture = Texture::Present}},
        {"turned-transparent",
         {.materials = 9, .colours = 9, .place = Place::Turned, .transparency = true}},
    };
    ExpectSameReads(way, cases);
}

TEST_F(FastReads, ObjMaterialsSharedWhileReadDrawWhatTheFilesDo) {
    const FastRead way = {
        .name = "shared materials",
        .asItIs = [](const std::string&, const std::string&) { return true; },
        .takesTheFastPath =
            [](const std::string& fast) {
                return ObjFilesWithMaterialsShared(fast, std::nullopt).has_value();
            },
        .asIsMaterials = ManyMaterials::ReadAsTheFilesAre};
    const std::vector<Case> cases = {
        {"no-vt-textured", {.uvs = Has::None, .texture = Texture::Present}},
        {"no-vt-untextured", {.colours = 5, .uvs = Has::None}},
        {"no-vn-zigzag", {.normals = Has::None, .place = Place::Zigzag}},
        {"textures-missing",
         {.colours = 3, .normals = Has::Mixed, .uvs = Has::Mixed, .texture = Texture::Missing}},
        {"mirrored-transparent", {.colours = 6, .place = Place::Mirrored, .transparency = true}},
        {"turned-grids",
         {.colours = 4, .normals = Has::Mixed, .place = Place::Turned, .gridSide = 3}},
    };
    ExpectSameReads(way, cases);
}

TEST_F(FastReads, GlbLaidOutForTheImporterDrawsWhatTheFileDoes) {
    const FastRead way = {
        .name = "laid-out glb",
        .asIs = {.unnamedVertex = true},
        .asItIs =
            [](const std::string&, const std::string& asIs) {
                return !GlbFileLaidOut(asIs) && !host_tests::CrossFrom(asIs).layout.placed;
            },
        .takesTheFastPath =
            [](const std::string& fast) { return GlbFileLaidOut(fast).has_value(); }};
    const std::vector<Case> cases = {
        {"no-normals-zigzag",
         {.source = Source::Glb, .materials = 1, .normals = Has::None, .place = Place::Zigzag}},
        {"no-uvs-material-each",
         {.source = Source::Glb, .normals = Has::Mixed, .uvs = Has::None, .place = Place::Row}},
        {"mesh-used-by-many",
         {.source = Source::Glb,
          .meshes = 3,
          .materials = 3,
          .colours = 3,
          .normals = Has::Mixed,
          .uvs = Has::Mixed,
          .place = Place::Nested,
          .gridSide = 4}},
        {"mirrored-transparent",
         {.source = Source::Glb,
          .colours = 6,
          .normals = Has::Mixed,
          .place = Place::Mirrored,
          .transparency = true}},
        {"matrix-two-primitives",
         {.source = Source::Glb,
          .materials = 12,
          .colours = 12,
          .uvs = Has::Mixed,
          .place = Place::Matrix,
          .twoPrimitives = true}},
        // One grid of 625 vertices used by every part: laid out, 690,000 vertices. Past the
        // reading stack's reserve, 48 MB holds the file as it is in the reading process but
        // neither the laying out nor the program's placing of the uses: both reads are
        // refused, for the program's want of memory; 400 MB holds all of it.
        {"one-grid-used-by-many-refused",
         {.source = Source::Glb,
          .meshes = 1,
          .materials = 1,
          .gridSide = 24,
          .headroom = kReadingStackBytes + (std::uint64_t{48} << 20)}},
        {"one-grid-used-by-many-drawn",
         {.source = Source::Glb,
          .meshes = 1,
          .materials = 1,
          .gridSide = 24,
          .headroom = kReadingStackBytes + (std::uint64_t{400} << 20)}},
    };
    ExpectSameReads(way, cases);
}

TEST_F(FastReads, MeshesPlacedWhileReadDrawWhatTheFileDoes) {
    const FastRead way = {
        .name = "placed while read",
        .fast = {.rootExtras = true},
        .asIs = {.unnamedVertex = true, .rootExtras = true},
        .asItIs =
            [](const std::string&, const std::string& asIs) {
                return !host_tests::CrossFrom(asIs).layout.placed;
            },
        .takesTheFastPath =
            [](const std::string& fast) { return host_tests::CrossFrom(fast).layout.placed; }};
    const std::vector<Case> cases = {
        {"no-normals-zigzag",
         {.source = Source::Glb, .materials = 1, .normals = Has::None, .place = Place::Zigzag}},
        {"no-uvs-nested",
         {.source = Source::Glb,
          .materials = 5,
          .colours = 5,
          .normals = Has::Mixed,
          .uvs = Has::None,
          .place = Place::Nested}},
        {"mirrored-transparent",
         {.source = Source::Glb,
          .colours = 6,
          .uvs = Has::Mixed,
          .place = Place::Mirrored,
          .transparency = true}},
        {"meshes-used-twice-two-primitives",
         {.source = Source::Glb,
          .parts = 2 * kManyParts,
          .materials = 4,
          .colours = 4,
          .normals = Has::Mixed,
          .place = Place::Matrix,
          .twoPrimitives = true}},
    };
    ExpectSameReads(way, cases);
}

TEST_F(FastReads, SharedMaterialsAndJoinedMeshesDrawWhatTheFileDoes) {
    // Neither file laid out or shared while read: what is shared and joined, the program does.
    const FastRead way = {.name = "program's sharing",
                          .fast = {.unnamedVertex = true},
                          .asIs = {.unnamedVertex = true, .distinctMaterials = true},
                          .asItIs =
                              [](const std::string& fast, const std::string& asIs) {
                                  return !GlbFileLaidOut(fast) && !GlbFileLaidOut(asIs);
                              },
                          .fastMaterials = ManyMaterials::ReadAsTheFilesAre,
                          .asIsMaterials = ManyMaterials::ReadAsTheFilesAre,
                          .sameRecords = false};
    const std::vector<Case> cases = {
        {"obj-no-vt-no-vn",
         {.colours = 3,
          .normals = Has::None,
          .uvs = Has::None,
          .place = Place::Zigzag,
          .texture = Texture::Present}},
        {"obj-transparent-turned",
         {.colours = 6, .normals = Has::Mixed, .place = Place::Turned, .transparency = true}},
        {"glb-meshes-used-twice",
         {.source = Source::Glb,
          .parts = 2 * kManyParts,
          .colours = 2,
          .normals = Has::Mixed,
          .uvs = Has::Mixed,
          .place = Place::Nested}},
    };
    ExpectSameReads(way, cases);
}
