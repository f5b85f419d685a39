// OBJ files of many materials read with their equal materials shared against the same files
// read as they are: random files draw the same triangles in the same material records, with the
// same normals at every corner and the same texture coordinates wherever a texture is drawn, and
// say the same warnings; files and materials that the sharing cannot prove the same are left as
// they are, among them parts without normals or texture coordinates that the program would make
// otherwise once shared; and the importer is handed one material for each kind. The texture
// statements left out are those the program warns of when missing, found by reading a file for each
// keyword.

#include "host/model/ObjMaterialSharing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host/HostImage.h"
#include "host/HostMemory.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/model/ModelImport.h"
#include "host/model/SharedMaterials.h"
#include "scene/source/KivFace.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "tests/host/model/CrossedScene.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;

// More materials than the program keeps apart, so that the files are shared.
constexpr int kManyMaterials = 1100;

std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// A normal or texture coordinate to a few float steps of a unit: the program sums normals in
// the order of its meshes' faces, which sharing may change.
std::string Rounded(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value == 0.0f ? 0.0f : value);
    return text;
}

// All that the program hands the engine and says of a model: each material record (name,
// colours, opacity, diffuse layer) in order, the triangles by their record and corners (in a
// sorted list: sharing may join a record's meshes in another order), each corner's position,
// normal and, where the record draws a texture, texture coordinates, the box and the warnings.
std::string ImportAndDescribe(const std::string& path, ManyMaterials many) {
    const ScopedHostMemoryHooks hooks;
    HostScene scene;
    HostTextureStore textures;
    ModelSummary summary;
    std::string error;
    if (!ImportModel(path, scene, textures, summary, error, {.materials = many}))
        return "refused: " + error + "\n";
    std::string out;
    for (const KivMaterial* material : scene.Scene()->materials)
        out += "material '" + std::string(material->name) + "' " + Number(material->diffuse.red) +
               " " + Number(material->diffuse.green) + " " + Number(material->diffuse.blue) +
               " specular " + Number(material->specular.red) + " transparency " +
               Number(material->transparency) + " layer " +
               std::to_string(material->maps[KivTexturePurpose::Diffuse].layerID) + "\n";
    std::vector<std::string> triangles;
    for (const KivMesh* mesh : scene.Scene()->meshes)
        for (int f = 0; f < mesh->faceCount; ++f) {
            const KivFace& face = mesh->faces[f];
            const KivMaterial& material = *scene.Scene()->materials[face.materialIndex];
            const bool textured = material.maps[KivTexturePurpose::Diffuse].layerID >= 0;
            std::string triangle = "material " + std::to_string(face.materialIndex);
            for (int k = 0; k < face.cornerCount; ++k) {
                for (const float c : mesh->vertices[face.vertexIndices[k]])
                    triangle += " " + Number(c);
                triangle += " normal";
                for (const float c : mesh->normals[face.normalIndices[k]])
                    triangle += " " + Rounded(c);
                if (!textured) continue;
                triangle += " uv";
                for (const float c : mesh->uvs[face.uvIndices[k]])
                    triangle += " " + Rounded(c);
            }
            triangles.push_back(triangle + "\n");
        }
    std::sort(triangles.begin(), triangles.end());
    for (const std::string& triangle : triangles)
        out += triangle;
    out += "triangles " + std::to_string(summary.triangles) + " box " + Number(summary.box.xMin) +
           " " + Number(summary.box.xMax) + " " + Number(summary.box.yMin) + " " +
           Number(summary.box.yMax) + " " + Number(summary.box.zMin) + " " +
           Number(summary.box.zMax) + "\n";
    for (const std::string& warning : summary.warnings)
        out += "warning: " + warning + "\n";
    return out;
}

void WriteImage(const ScopedTempFolder& folder, const std::string& name) {
    RgbaImage image;
    image.width = image.height = 2;
    image.pixels.assign(16, 200);
    std::string error;
    ASSERT_TRUE(WritePNGFile(folder.File(name), image, error)) << error;
}

template <class T>
const T& Any(std::mt19937& random, const std::vector<T>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)];
}

bool Chance(std::mt19937& random, double p) {
    return std::bernoulli_distribution(p)(random);
}

// A library of many materials in a few kinds: colours written alike and not, textures missing
// (each its own, or shared by several), found, with options, of other keywords or named twice,
// opacities that the program draws and that it warns of, names that the engine looks for, and
// comments and blank lines between.
std::string RandomLibrary(std::mt19937& random, int materials) {
    static const std::vector<std::string> kColours = {"Kd 0.5 0.5 0.5", "Kd 1 0 0",
                                                      "Kd 0.50 0.5 0.5"};
    std::string text = "# library\n";
    for (int m = 0; m < materials; ++m) {
        const std::string name = m == 7 ? "sphere" : "m" + std::to_string(m);
        const std::string k = std::to_string(m);
        const std::vector<std::string> textures = {"",
                                                   "map_Kd t" + k + ".png",
                                                   "map_Kd t" + k + ".png",
                                                   "map_Kd shared" + k.substr(0, 1) + ".png",
                                                   "map_Kd found.png",
                                                   "map_kd t" + k + ".png",
                                                   "map_Kd -s 1 1 1 o" + k + ".png",
                                                   "map_Ks s" + k + ".png",
                                                   "map_Kd found.png\nmap_Kd t" + k + ".png"};
        static const std::vector<std::string> kOpacities = {
            "", "", "", "", "", "d 1", "d 1.000000", "d 0", "d 0.5", "Tr 1", "Tr 0.5"};
        text += "newmtl " + name + "\n" + Any(random, kColours) + "\n";
        if (Chance(random, 0.3)) text += "Ks 1 1 1\n";
        if (Chance(random, 0.1)) text += Chance(random, 0.5) ? "\n" : "# note\n";
        if (const std::string& texture = Any(random, textures); !texture.empty())
            text += texture + "\n";
        if (const std::string& opacity = Any(random, kOpacities); !opacity.empty())
            text += opacity + "\n";
    }
    return text;
}

// Faces, some before any material and some of two corners, under material lines that name
// the first few materials often and the others now and then, among group and object lines,
// some reopening an object, and comments. Where named is set, every corner names texture
// coordinates and a normal; else none does.
std::string RandomObj(std::mt19937& random, int materials, bool named) {
    std::string text = "mtllib m.mtl\n";
    constexpr int kVertices = 60;
    std::uniform_real_distribution<float> coordinate(-5.0f, 5.0f);
    const auto point = [&](const char* keyword, int axes) {
        std::string line = keyword;
        for (int a = 0; a < axes; ++a)
            line += " " + std::to_string(coordinate(random));
        return line + "\n";
    };
    for (int v = 0; v < kVertices; ++v) {
        text += point("v", 3);
        if (named) text += point("vt", 2) + point("vn", 3);
    }
    std::uniform_int_distribution<int> vertex(1, kVertices);
    const auto corners = [&](int count) {
        std::vector<int> picked;
        while (int(picked.size()) < count)
            if (const int v = vertex(random);
                std::find(picked.begin(), picked.end(), v) == picked.end())
                picked.push_back(v);
        std::string face = "f";
        for (const int v : picked) {
            const std::string k = std::to_string(v);
            face += " " + (named ? k + "/" + k + "/" + k : k);
        }
        return face + "\n";
    };
    const int lines = std::uniform_int_distribution<int>(300, 700)(random);
    std::discrete_distribution<int> kind({45, 30, 3, 2, 2, 2});
    for (int l = 0, names = 0; l < lines; ++l) {
        switch (kind(random)) {
            case 0:
                text += corners(Chance(random, 0.2) ? 4 : 3);
                break;
            case 1: {
                const int m = Chance(random, 0.5)
                                  ? std::uniform_int_distribution<int>(0, 20)(random)
                                  : std::uniform_int_distribution<int>(0, materials - 1)(random);
                text +=
                    "usemtl " + (m == 7 ? std::string("sphere") : "m" + std::to_string(m)) + "\n";
                break;
            }
            case 2:
                text += corners(2);
                break;
            case 3:
                text += "g G" + std::to_string(names++) + "\n";
                break;
            case 4:
                text += "o O" + std::to_string(names++ % 3) + "\n";
                break;
            default:
                text += "# usemtl m1\n";
                break;
        }
    }
    return text;
}

TEST(ObjMaterialSharing, SharedFilesDrawAndSayWhatTheFilesThemselvesDo) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const ScopedTempFolder folder;
        WriteImage(folder, "found.png");
        const int materials = std::uniform_int_distribution<int>(kManyMaterials, 1300)(random);
        folder.Write("m.mtl", RandomLibrary(random, materials));
        const std::string path = folder.Write("m.obj", RandomObj(random, materials, seed > 6));
        ASSERT_TRUE(ObjFilesWithMaterialsShared(path, std::nullopt)) << "not shared";
        EXPECT_EQ(ImportAndDescribe(path, ManyMaterials::SharedWhileReading),
                  ImportAndDescribe(path, ManyMaterials::ReadAsTheFilesAre));
    }
}

// Quads of a material each, all alike, each under an object line of its own: apart on a grid,
// or in rows folded 20 degrees where they meet; with each corner's texture coordinates and its
// quad's normal written, or without.
struct Quads {
    bool folded = false;
    bool coordinates = false;
    bool normals = false;
};

std::string QuadsObj(const Quads& quads) {
    constexpr int kColumns = 50;
    const float fold = 10.0f * std::acos(-1.0f) / 180.0f;
    std::string obj = "mtllib m.mtl\n", faces;
    const auto number = [](float value) { return " " + std::to_string(value); };
    for (int q = 0; q < kManyMaterials; ++q) {
        const int column = q % kColumns, row = q / kColumns;
        float x[2], z[2];
        for (int side = 0; side < 2; ++side) {
            const int at = column + side;
            x[side] = quads.folded ? at * std::cos(fold) : column * 1.0f + side * 0.8f;
            z[side] = quads.folded && at % 2 == 1 ? std::sin(fold) : 0.0f;
        }
        const float height = quads.folded ? 1.0f : 0.8f;
        for (const auto& [side, up] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
            obj += "v" + number(x[side]) + number(row + up * height) + number(z[side]) + "\n";
            obj += "vt" + number(float(side)) + number(float(up)) + "\n";
        }
        // The quad's sides are (dx, 0, dz) and (0, 1, 0).
        const float dx = x[1] - x[0], dz = z[1] - z[0], length = std::hypot(dx, dz);
        obj += "vn" + number(-dz / length) + " 0" + number(dx / length) + "\n";
        faces += "o p" + std::to_string(q) + "\nusemtl m" + std::to_string(q) + "\nf";
        for (int k = 1; k <= 4; ++k) {
            const std::string corner = std::to_string(4 * q + k);
            faces += " " + corner + (quads.coordinates || quads.normals ? "/" : "") +
                     (quads.coordinates ? corner : "") +
                     (quads.normals ? "/" + std::to_string(q + 1) : "");
        }
        faces += "\n";
    }
    return obj + faces;
}

// Parts of two triangles folded 20 degrees along a diagonal, each of a material of its own under
// an object line, a hundredth wide and a hundred apart: far smaller than the program's
// same-point distance for them all, far larger than that for each alone.
std::string FoldedSpecksObj() {
    constexpr int kColumns = 50;
    constexpr float kWidth = 0.01f, kApart = 100.0f;
    const float lift = kWidth * std::sqrt(0.5f) * std::tan(20.0f * std::acos(-1.0f) / 180.0f);
    std::string obj = "mtllib m.mtl\n", faces;
    for (int q = 0; q < kManyMaterials; ++q) {
        const float x = (q % kColumns) * kApart, y = float(q / kColumns) * kApart;
        for (const auto& [right, up] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
            obj += "v " + std::to_string(x + right * kWidth) + " " +
                   std::to_string(y + up * kWidth) + " " +
                   (right == 1 && up == 1 ? std::to_string(lift) : "0") + "\n";
        const int v = 4 * q;
        faces += "o p" + std::to_string(q) + "\nusemtl m" + std::to_string(q) + "\nf " +
                 std::to_string(v + 1) + " " + std::to_string(v + 2) + " " + std::to_string(v + 4) +
                 "\nf " + std::to_string(v + 2) + " " + std::to_string(v + 3) + " " +
                 std::to_string(v + 4) + "\n";
    }
    return obj + faces;
}

// The program makes normals for the faces without them, smoothed over the faces of their mesh
// that meet at a point, and texture coordinates for those without, over their mesh's box. A
// material's faces are a mesh of their own as the file is, so sharing must not join them with
// others of their kind where those would differ: where parts meet, and where a joined mesh's
// longer same-point distance would join a part's points. Where they cannot differ the file is
// shared (of the folded parts, those that meet no part sharing their definition).
TEST(ObjMaterialSharing, KeepsTheNormalsAndCoordinatesThatThePartsGetAsTheFileIs) {
    struct Case {
        const char* what;
        std::string obj;
        bool textured = false;
        std::optional<bool> shared;  // nullopt: some shared
    };
    const Case cases[] = {
        {"textured parts without texture coordinates", QuadsObj({}), true, false},
        {"parts without normals meeting at a fold", QuadsObj({.folded = true}), false,
         std::nullopt},
        {"folded parts without normals, far smaller than the model", FoldedSpecksObj(), false,
         false},
        {"parts without normals or coordinates, apart, drawing no texture", QuadsObj({}), false,
         true},
        {"parts with normals meeting at a fold", QuadsObj({.folded = true, .normals = true}), false,
         true},
        {"textured parts with texture coordinates",
         QuadsObj({.coordinates = true, .normals = true}), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedTempFolder folder;
        WriteImage(folder, "found.png");
        std::string library;
        for (int m = 0; m < kManyMaterials; ++m)
            library += "newmtl m" + std::to_string(m) + "\nKd 1 1 1\n" +
                       (c.textured ? "map_Kd found.png\n" : "");
        folder.Write("m.mtl", library);
        const std::string path = folder.Write("m.obj", c.obj);
        if (c.shared) {
            EXPECT_EQ(ObjFilesWithMaterialsShared(path, std::nullopt).has_value(), *c.shared);
        }
        EXPECT_EQ(ImportAndDescribe(path, ManyMaterials::SharedWhileReading),
                  ImportAndDescribe(path, ManyMaterials::ReadAsTheFilesAre));
    }
}

// The program looks up and warns of a missing texture only for the keywords of the drawn
// texture, which are the statements left out when their texture is missing.
TEST(ObjMaterialSharing, LeavesOutTheStatementsWhoseMissingTextureTheProgramWarnsOf) {
    for (const std::string keyword :
         {"map_Kd", "map_kd", "MAP_KD", "map_Ka", "map_Ks", "map_Ns", "map_d", "map_Ke", "map_bump",
          "bump", "norm", "disp", "refl", "map_Pr", "map_Pm"}) {
        SCOPED_TRACE(keyword);
        const ScopedTempFolder folder;
        folder.Write("k.mtl", "newmtl k\nKd 1 0 0\n" + keyword + " gone.png\n");
        const std::string path =
            folder.Write("k.obj", "mtllib k.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl k\nf 1 2 3\n");
        const ScopedHostMemoryHooks hooks;
        HostScene scene;
        HostTextureStore textures;
        ModelSummary summary;
        std::string error;
        ASSERT_TRUE(ImportModel(path, scene, textures, summary, error)) << error;
        const bool warned =
            std::find(summary.warnings.begin(), summary.warnings.end(),
                      "the texture \"gone.png\" is missing; its materials keep their colour") !=
            summary.warnings.end();
        EXPECT_EQ(warned, NamesTheDrawnTexture(keyword));
    }
}

// A library of materials all of one kind, each used by a face of its own, apart from the
// others.
struct ManyOfOneKind {
    std::string obj = "mtllib m.mtl\n";
    std::string library;
    explicit ManyOfOneKind(int materials = kManyMaterials) {
        for (int m = 0; m < materials; ++m) {
            const std::string name = "m" + std::to_string(m), x = std::to_string(m);
            library += "newmtl " + name + "\nKd 0.5 0.5 0.5\nmap_Kd t" + x + ".png\n";
            obj += "v " + x + " 0 0\nv " + x + ".5 0 0\nv " + x + " 0.5 0\nusemtl " + name +
                   "\nf -3 -2 -1\n";
        }
    }
};

const auto kAllMissing = [](const std::string&) { return true; };

// A shared material's diffuse map in each letter case, its texture missing: only the
// spellings that the reader takes for the diffuse map are left out and warned of, as the file
// read as it is warns of them.
TEST(ObjMaterialSharing, SaysOfEachSpellingOfTheDiffuseMapWhatTheFileAsItIsSays) {
    for (const std::string keyword : {"map_Kd", "map_kd", "MAP_KD", "Map_Kd"}) {
        SCOPED_TRACE(keyword);
        ManyOfOneKind files;
        files.library.replace(files.library.find("map_Kd t5.png"), 6, keyword);
        const ScopedTempFolder folder;
        folder.Write("m.mtl", files.library);
        const std::string path = folder.Write("m.obj", files.obj);
        ASSERT_TRUE(ObjFilesWithMaterialsShared(path, std::nullopt)) << "not shared";
        EXPECT_EQ(ImportAndDescribe(path, ManyMaterials::SharedWhileReading),
                  ImportAndDescribe(path, ManyMaterials::ReadAsTheFilesAre));
    }
}

TEST(ObjMaterialSharing, LeavesAsTheyAreTheFilesItCannotProveTheSame) {
    struct Case {
        const char* why;
        std::string obj, library;
    };
    const ManyOfOneKind files, few{static_cast<int>(kPartsKeptApart)};
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const std::vector<Case> cases = {
        {"no more materials than kept apart", few.obj, few.library},
        {"a name defined twice", files.obj, files.library + "newmtl m3\nKd 1 0 0\n"},
        {"a material line naming no material", files.obj + "usemtl elsewhere\nf 1 2 3\n",
         files.library},
        {"two library lines", files.obj + "mtllib m.mtl\n", files.library},
        {"two libraries in one line", replaced(files.obj, "mtllib m.mtl", "mtllib m.mtl n.mtl"),
         files.library},
        {"no library line", replaced(files.obj, "mtllib m.mtl", "# none"), files.library},
        {"a continued line in the library", files.obj,
         replaced(files.library, "Kd 0.5 0.5 0.5\n", "Kd 0.5 0.5 \\\n0.5\n")},
        {"a continued line in the file", replaced(files.obj, "f -3 -2 -1\n", "f -3 -2 \\\n-1\n"),
         files.library},
        {"another encoding", "\xEF\xBB\xBF" + files.obj, files.library},
        {"a vertex of two numbers", replaced(files.obj, "v 0 0 0\n", "v 0 0\n"), files.library},
        {"a corner that names no vertex by number",
         replaced(files.obj, "f -3 -2 -1\n", "f -3 -2 x\n"), files.library},
        {"a corner counting back past the first vertex",
         replaced(files.obj, "f -3 -2 -1\n", "f -3 -2 -9223372036854775808\n"), files.library},
        {"a corner naming a vertex past the last",
         replaced(files.obj, "f -3 -2 -1\n", "f 1 2 9999\n"), files.library},
        {"a statement before the first material", files.obj, "Kd 1 1 1\n" + files.library},
        {"a material line not plain", replaced(files.obj, "usemtl m5\n", "usemtl  m5\n"),
         files.library},
        {"a material name not plain", files.obj,
         replaced(files.library, "newmtl m5\n", "newmtl m5 \n")},
        {"nothing of one kind", files.obj, [&] {
             std::string library;
             for (int m = 0; m < kManyMaterials; ++m)
                 library += "newmtl m" + std::to_string(m) + "\nKd " + std::to_string(m) + " 0 0\n";
             return library;
         }()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(ObjWithMaterialsShared(c.obj, c.library, kAllMissing));
    }
    ASSERT_TRUE(ObjWithMaterialsShared(files.obj, files.library, kAllMissing));
}

TEST(ObjMaterialSharing, KeepsTheDefinitionOfAMaterialWhoseSharingCouldChangeWhatIsSaid) {
    struct Case {
        const char* why;
        std::string name;
        std::string statements;
    };
    const std::vector<Case> cases = {
        {"a name the engine looks for", "sphere", ""},
        {"the reader's own default's name", "DefaultMaterial", ""},
        {"two diffuse maps", "m5", "map_Kd t0.png\n"},
        {"an opacity of 0", "m5", "d 0\n"},
        {"an opacity written otherwise", "m5", "Tr 0.5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ManyOfOneKind files;
        const std::string kept = "newmtl " + c.name + "\n";
        files.library.replace(files.library.find("newmtl m5\n"), 10, kept + c.statements);
        files.obj.replace(files.obj.find("usemtl m5\n"), 10, "usemtl " + c.name + "\n");
        const std::optional<ObjMaterialsForTheReader> shared =
            ObjWithMaterialsShared(files.obj, files.library, kAllMissing);
        ASSERT_TRUE(shared);
        // The first of the kind, the one kept, and the last, which faces before any material
        // line wear.
        EXPECT_EQ(shared->definitions, 3u);
        EXPECT_NE(shared->library.find("\n" + kept), std::string::npos);
        EXPECT_NE(shared->obj.find("usemtl " + c.name + "\n"), std::string::npos);
        EXPECT_EQ(shared->obj.find("usemtl m6\n"), std::string::npos);
    }
}

// How many materials the importer is handed for an OBJ of 3,000 materials in ten colours, each
// naming a texture that is missing: one for each colour, the last defined (which faces before
// any material line wear) and its own default.
TEST(ObjMaterialSharing, HandsTheImporterOneMaterialForEachKind) {
    constexpr int kMaterials = 3000, kColours = 10;
    const ScopedTempFolder folder;
    std::string obj = "mtllib m.mtl\n", library;
    for (int m = 0; m < kMaterials; ++m) {
        const std::string k = std::to_string(m);
        library += "newmtl m" + k + "\nKd 0." + std::to_string(m % kColours) +
                   " 0.5 0.7\nmap_Kd t" + k + ".png\n";
        obj += "v " + k + " 0 0\nv " + k + ".8 0 0\nv " + k + " 0.8 0\nusemtl m" + k +
               "\nf -3 -2 -1\n";
    }
    folder.Write("m.mtl", library);
    const std::string path = folder.Write("m.obj", obj);
    const host_tests::CrossedScene crossed = host_tests::CrossFrom(path);
    EXPECT_EQ(crossed.materials, unsigned(kColours + 2));
    EXPECT_TRUE(crossed.layout.materialsShared);
    EXPECT_EQ(crossed.layout.texturesLeftOut.size(), std::size_t(kMaterials - kColours - 1));
}

}  // namespace
