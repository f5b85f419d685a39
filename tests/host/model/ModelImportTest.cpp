// Models read into a host scene: the sample models' invalid files are each refused with one
// line of reason and add nothing, unless they still hold triangles; a header that declares
// more elements than its file can hold is refused before the importer reserves memory for
// them; a model the importer complains about is drawn with the complaint as a warning; a
// textured model brings its texture along; and the renderer program, run as a user runs it,
// answers a bad model or option with one line and a failure status and leaves an existing
// picture alone.

#include "host/model/ModelImport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"

#include "host/DemoScene.h"
#include "host/HostMemory.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/model/ModelDeclaredCounts.h"
#include "tests/host/RunRenderer.h"

namespace {

using namespace marvane_host;
using host_tests::RunRenderer;
using host_tests::Slurp;
namespace fs = std::filesystem;

// The sample models' folder (the project's package list installs them), or empty when they
// are missing, which fails the tests that need them.
fs::path SampleModels() {
    for (const char* folder : {"/usr/share/assimp-testmodels/models", "/usr/share/assimp/models"})
        if (fs::is_directory(folder)) return folder;
    return {};
}

// The invalid samples that still hold good faces: one whose material is missing, and one
// that has two faces naming vertices it does not have beside its four sound ones.
constexpr const char* kDrawableInvalidModel = "malformed2.obj";
constexpr const char* kInvalidModelWithBadFaces = "malformed.obj";

std::vector<fs::path> InvalidModels() {
    std::vector<fs::path> files;
    const fs::path root = SampleModels();
    if (root.empty()) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "invalid"))
        if (entry.is_regular_file() && entry.path().filename() != "readme.txt" &&
            entry.path().filename() != kDrawableInvalidModel &&
            entry.path().filename() != kInvalidModelWithBadFaces)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A file of the given text in the temporary folder, removed with the object.
class TemporaryFile {
  public:
    TemporaryFile(const std::string& name, const std::string& text)
        : mPath(fs::temp_directory_path() / ("marvane-" + std::to_string(getpid()) + "-" + name)) {
        std::ofstream(mPath, std::ios::binary) << text;
    }
    ~TemporaryFile() { fs::remove(mPath); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    std::string Path() const { return mPath.string(); }

  private:
    fs::path mPath;
};

TEST(ModelImport, EveryInvalidSampleIsRefusedWithOneLine) {
    const std::vector<fs::path> files = InvalidModels();
    ASSERT_FALSE(files.empty()) << "the sample models (assimp-testmodels) are not installed";
    const ScopedHostMemoryHooks hooks;
    for (const fs::path& file : files) {
        HostScene scene;
        HostTextureStore textures;
        ModelSummary summary;
        std::string error;
        EXPECT_FALSE(ImportModel(file.string(), scene, textures, summary, error)) << file;
        EXPECT_FALSE(error.empty()) << file;
        EXPECT_EQ(error.find('\n'), std::string::npos) << file << ": " << error;
        EXPECT_EQ(scene.MeshCount(), 0) << file;
    }
}

TEST(ModelImport, DeclaredCountsThatCannotFitTheFileAreRefusedBeforeImporting) {
    const std::string cube =
        "0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n"
        "4 0 1 2 3\n4 7 6 5 4\n4 0 4 5 1\n4 1 5 6 2\n4 2 6 7 3\n4 3 7 4 0\n";
    const std::string plyHeader =
        "ply\nformat ascii 1.0\ncomment made by hand\nelement vertex 8\nproperty float x\n"
        "property float y\nproperty float z\nelement face 6\n"
        "property list uchar int vertex_indices\nend_header\n";
    std::string plyBinary =
        "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
        "property float y\nproperty float z\nelement face 1\n"
        "property list uchar int vertex_indices\nend_header\n";
    plyBinary.append(3 * 12 + 1 + 12, '\0');
    std::string plyBinaryTooMany = plyBinary;
    plyBinaryTooMany.replace(plyBinaryTooMany.find("vertex 3"), 8, "vertex 30");
    struct Case {
        const char* name;
        std::string text;
        bool fits;
    } cases[] = {
        {"cube.off", "OFF\n8 6 0\n" + cube, true},
        {"commented.off", "# a cube\nOFF\n# counts\n8 6 12\n" + cube, true},
        {"colour.coff", "COFF 8 6 0\n" + cube, true},
        {"vertices.off", "OFF\n353535235358 6 0\n" + cube, false},
        {"faces.off", "OFF\n8 4000000000 0\n" + cube, false},
        {"beyond64bits.off", "OFF\n123456789012345678901234567890 6 0\n" + cube, false},
        {"off-by-one.off",
         "OFF\n9 6 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n"
         "0 0 0\n0 0 0\n0 0 0\n3\n3\n3\n3\n3\n3",
         true},
        {"cube.ply", plyHeader + cube, true},
        {"vertices.ply",
         "ply\nformat ascii 1.0\nelement vertex 90000\nproperty float x\n"
         "end_header\n0\n",
         false},
        {"binary.ply", plyBinary, true},
        {"binarytoomany.ply", plyBinaryTooMany, false},
        {"notamodelheader.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true},
    };
    for (const Case& c : cases) {
        const TemporaryFile file(c.name, c.text);
        std::string reason;
        EXPECT_EQ(DeclaredCountsFit(file.Path(), reason), c.fits) << c.name << ": " << reason;
        EXPECT_EQ(reason.empty(), c.fits) << c.name;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << c.name;
    }

    // No sample model, of whatever format, is refused by the check but the invalid one that
    // claims billions of vertices, which is refused without importing.
    const fs::path root = SampleModels();
    ASSERT_FALSE(root.empty()) << "the sample models (assimp-testmodels) are not installed";
    const fs::path claimingTooMuch = root / "invalid" / "OutOfMemory.off";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        std::string reason;
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(DeclaredCountsFit(entry.path().string(), reason), entry.path() != claimingTooMuch)
            << entry.path() << ": " << reason;
    }
    HostScene scene;
    HostTextureStore textures;
    ModelSummary summary;
    std::string error;
    EXPECT_FALSE(ImportModel((root / "invalid" / "OutOfMemory.off").string(), scene, textures,
                             summary, error));
    EXPECT_NE(error.find("declares 353535235358 vertices"), std::string::npos) << error;
}

TEST(ModelImport, AModelTheImporterComplainsAboutIsDrawnWithAWarning) {
    const fs::path root = SampleModels();
    ASSERT_FALSE(root.empty()) << "the sample models (assimp-testmodels) are not installed";
    const ScopedHostMemoryHooks hooks;
    struct Case {
        fs::path file;
        int meshes;
    } cases[] = {
        {root / "OBJ" / "box.obj", 1},  // "failed to locate material Default"
        {root / "invalid" / kDrawableInvalidModel, 1},
        {root / "invalid" / kInvalidModelWithBadFaces, 1},
        {root / "X" / "test_cube_text.x", 1},  // texture coordinates all alike
    };
    for (const Case& c : cases) {
        HostScene scene;
        HostTextureStore textures;
        ModelSummary summary;
        std::string error;
        ASSERT_TRUE(ImportModel(c.file.string(), scene, textures, summary, error))
            << c.file << ": " << error;
        EXPECT_EQ(summary.meshes, c.meshes) << c.file;
        ASSERT_FALSE(summary.warnings.empty()) << c.file;
        for (const std::string& warning : summary.warnings) {
            EXPECT_FALSE(warning.empty()) << c.file;
            EXPECT_EQ(warning.find('\n'), std::string::npos) << c.file << ": " << warning;
        }
        EXPECT_TRUE(scene.Finish(error)) << c.file << ": " << error;
    }
}

TEST(ModelImport, AnOpacityOfZeroWithoutAnOpacityMapIsOpaque) {
    const fs::path root = SampleModels();
    ASSERT_FALSE(root.empty()) << "the sample models (assimp-testmodels) are not installed";
    const ScopedHostMemoryHooks hooks;
    // Every material of the teapots is written with an opacity of 0, none with a map.
    HostScene scene;
    HostTextureStore textures;
    ModelSummary summary;
    std::string error;
    ASSERT_TRUE(
        ImportModel((root / "Collada" / "teapots.DAE").string(), scene, textures, summary, error))
        << error;
    ASSERT_NE(scene.Scene(), nullptr);
    ASSERT_FALSE(scene.Scene()->materials.empty());
    for (const KivMaterial* material : scene.Scene()->materials)
        EXPECT_EQ(material->transparency, 0.0f) << material->name;
    // One line counts them.
    const auto said = std::find_if(
        summary.warnings.begin(), summary.warnings.end(),
        [](const std::string& w) { return w.find("opacity of 0") != std::string::npos; });
    ASSERT_NE(said, summary.warnings.end());
    EXPECT_TRUE(said->starts_with(std::to_string(scene.Scene()->materials.size()) +
                                  " materials have an opacity of 0"))
        << *said;
    EXPECT_EQ(std::find_if(
                  std::next(said), summary.warnings.end(),
                  [](const std::string& w) { return w.find("opacity of 0") != std::string::npos; }),
              summary.warnings.end());
}

TEST(ModelImport, TheFloorLiesJustBelowAFlatModel) {
    const ScopedHostMemoryHooks hooks;
    HostScene scene;
    HostMaterialData paper;
    const int32_t material = scene.AddMaterial(paper);
    ASSERT_TRUE(scene.AddMesh(GroundMesh("Sheet", 2.0f, 0.5f, material)));
    const KivBoundingBox sheet = {-2.0f, 2.0f, 0.0f, 0.5f, 0.5f, 0.5f, -2.0f, 2.0f, 0.0f};
    ASSERT_TRUE(AddFloorUnder(scene, sheet));
    std::string error;
    ASSERT_TRUE(scene.Finish(error)) << error;
    // The floor is the scene's lowest point: below the sheet, by a small part of its size.
    EXPECT_LT(scene.Box().yMin, 0.5f);
    EXPECT_GT(scene.Box().yMin, 0.5f - 0.01f * 4.0f);
}

TEST(ModelImport, MissingAndEmptyFilesAreRefused) {
    HostScene scene;
    HostTextureStore textures;
    ModelSummary summary;
    std::string error;
    EXPECT_FALSE(ImportModel("/no/such/model.obj", scene, textures, summary, error));
    EXPECT_NE(error.find("no such model"), std::string::npos) << error;
    const fs::path empty =
        fs::temp_directory_path() / ("marvane-empty-" + std::to_string(getpid()) + ".obj");
    std::ofstream{empty};
    EXPECT_FALSE(ImportModel(empty.string(), scene, textures, summary, error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
    fs::remove(empty);
}

TEST(ModelImport, ATexturedModelBringsItsTextureAndPreparesCleanly) {
    const fs::path root = SampleModels();
    ASSERT_TRUE(!root.empty() && fs::exists(root / "OBJ" / "spider.obj"))
        << "the sample models (assimp-testmodels) are not installed";
    HostScene scene;
    HostTextureStore textures;
    ModelSummary summary;
    std::string error;
    ASSERT_TRUE(
        ImportModel((root / "OBJ" / "spider.obj").string(), scene, textures, summary, error))
        << error;
    EXPECT_GT(summary.meshes, 1);
    EXPECT_GT(summary.textures, 0) << "the texture named with a backslash path is found";
    ASSERT_TRUE(scene.Finish(error)) << error;
    EXPECT_EQ(scene.MeshCount(), summary.meshes);
    EXPECT_GE(scene.TriangleCount(), summary.triangles);
    EXPECT_LT(scene.Box().xMin, scene.Box().xMax);
}

// The texture a material of the scene wears, as the store holds it; empty when none.
const RgbaImage* DiffuseImage(const HostScene& scene, const HostTextureStore& textures,
                              std::size_t material) {
    if (scene.Scene() == nullptr || material >= scene.Scene()->materials.size()) return nullptr;
    return textures.ImageOf(
        scene.Scene()->materials[material]->maps[KivTexturePurpose::Diffuse].layerID);
}

// Distinct colours among the image's pixels, up to the limit.
std::size_t ColourCount(const RgbaImage& image, std::size_t limit) {
    std::set<uint32_t> colours;
    for (std::size_t i = 0; i + 3 < image.pixels.size() && colours.size() < limit; i += 4)
        colours.insert(uint32_t(image.pixels[i]) << 16 | uint32_t(image.pixels[i + 1]) << 8 |
                       image.pixels[i + 2]);
    return colours.size();
}

// Textures held inside the model file: a binary glTF's buffer, a glTF data URI and an FBX's
// embedded file all come back decoded, the same image for the two glTF forms.
TEST(ModelImport, TexturesEmbeddedInTheModelAreDecoded) {
    const fs::path root = SampleModels();
    ASSERT_FALSE(root.empty()) << "the sample models (assimp-testmodels) are not installed";
    const ScopedHostMemoryHooks hooks;
    struct Case {
        fs::path file;
        int width, height;
    } cases[] = {
        {root / "glTF2" / "BoxTextured-glTF-Binary" / "BoxTextured.glb", 211, 211},
        {root / "glTF2" / "BoxTextured-glTF-Embedded" / "BoxTextured.gltf", 211, 211},
        {root / "FBX" / "box_orphant_embedded_texture.fbx", 256, 256},
    };
    std::vector<uint8_t> glTFPixels;
    for (const Case& c : cases) {
        HostScene scene;
        HostTextureStore textures;
        ModelSummary summary;
        std::string error;
        ASSERT_TRUE(ImportModel(c.file.string(), scene, textures, summary, error))
            << c.file << ": " << error;
        EXPECT_EQ(summary.textures, 1) << c.file;
        for (const std::string& warning : summary.warnings)
            EXPECT_EQ(warning.find("texture"), std::string::npos) << c.file << ": " << warning;
        const RgbaImage* image = DiffuseImage(scene, textures, 0);
        ASSERT_NE(image, nullptr) << c.file << ": the material wears no texture";
        EXPECT_EQ(image->width, c.width) << c.file;
        EXPECT_EQ(image->height, c.height) << c.file;
        EXPECT_GT(ColourCount(*image, 16), 1u) << c.file << ": a picture, not a plain colour";
        if (c.file.extension() != ".fbx") {
            if (glTFPixels.empty()) glTFPixels = image->pixels;
            EXPECT_EQ(image->pixels, glTFPixels) << c.file;
        }
    }
}

// A texture that is not there or cannot be decoded is one warning naming it, however many
// materials name it, and the materials keep their colours.
TEST(ModelImport, AMissingOrUnreadableTextureIsOneWarningNamingIt) {
    const ScopedHostMemoryHooks hooks;
    const std::string folder = "marvane-textures-" + std::to_string(getpid());
    const fs::path root = fs::temp_directory_path() / folder;
    fs::create_directories(root);
    std::ofstream(root / "broken.png", std::ios::binary) << "not an image";
    std::ofstream(root / "model.mtl") << "newmtl Red\nKd 0.8 0.1 0.1\nmap_Kd nowhere.png\n"
                                         "newmtl Blue\nKd 0.1 0.1 0.8\nmap_Kd nowhere.png\n"
                                         "newmtl Grey\nKd 0.5 0.5 0.5\nmap_Kd broken.png\n";
    std::ofstream(root / "model.obj")
        << "mtllib model.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 0 0 1\n"
           "usemtl Red\nf 1 2 3\nusemtl Blue\nf 2 4 3\nusemtl Grey\nf 1 2 5\n";
    HostScene scene;
    HostTextureStore textures;
    ModelSummary summary;
    std::string error;
    ASSERT_TRUE(ImportModel((root / "model.obj").string(), scene, textures, summary, error))
        << error;
    fs::remove_all(root);
    const auto naming = [&](const char* name) {
        return std::count_if(
            summary.warnings.begin(), summary.warnings.end(),
            [&](const std::string& w) { return w.find(name) != std::string::npos; });
    };
    EXPECT_EQ(naming("nowhere.png"), 1);
    EXPECT_EQ(naming("broken.png"), 1);
    EXPECT_EQ(summary.textures, 0);
    ASSERT_EQ(scene.Scene()->materials.size(), 3u);
    for (const KivMaterial* material : scene.Scene()->materials) {
        EXPECT_EQ(material->maps[KivTexturePurpose::Diffuse].layerID, -1) << material->name;
        EXPECT_LT(
            std::min({material->diffuse.red, material->diffuse.green, material->diffuse.blue}),
            0.6f)
            << material->name << " keeps its colour";
    }
}

// A model without normals gets them with its creases kept: every corner normal of a box is
// the normal of its own side, whether its sides share corners or not, and a sphere cut in

// The host leaves the joining of corners to the engine's weld: every model prepares into the
// same corners (position, normal, texture coordinates) as when the importer joined identical
// vertices and made the normals before the weld, on as many vertices or a few fewer, among
// them meshes read as one vertex per corner (OBJ, STL), shared corners (OFF, PLY), normals
// and texture coordinates from the file, and none.
TEST(ModelImport, TheEnginesWeldAlonePreparesTheVerticesThatTheImportersJoiningGave) {
    const fs::path root = SampleModels();
    ASSERT_FALSE(root.empty()) << "the sample models (assimp-testmodels) are not installed";
    const ScopedHostMemoryHooks hooks;
    const HostMeshData ball = SphereMesh("Ball", {0.0f, 0.0f, 0.0f}, 1.0f, 12, 24, 0);
    std::ostringstream obj;
    for (const Float3& p : ball.positions)
        obj << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    for (const auto& t : ball.triangles)
        obj << "f " << t[0] + 1 << " " << t[1] + 1 << " " << t[2] + 1 << "\n";
    const TemporaryFile sphere("ball.obj", obj.str());
    const std::vector<std::string> models = {
        sphere.Path(),
        (root / "OBJ" / "box.obj").string(),
        (root / "OBJ" / "spider.obj").string(),
        (root / "OFF" / "Wuson.off").string(),
        (root / "PLY" / "cube_uv.ply").string(),
        (root / "STL" / "sphereWithHole.stl").string(),
        (root / "Collada" / "teapots.DAE").string(),
    };
    for (const std::string& model : models) {
        HostScene scenes[2];
        HostTextureStore textures[2];
        const VertexJoining joinings[2] = {VertexJoining::EngineWeldOnly,
                                           VertexJoining::ImporterFirst};
        for (int j = 0; j < 2; ++j) {
            ModelSummary summary;
            std::string error;
            ASSERT_TRUE(ImportModel(model, scenes[j], textures[j], summary, error,
                                    {.joining = joinings[j]}))
                << model << ": " << error;
            ASSERT_TRUE(scenes[j].Finish(error)) << model << ": " << error;
        }
        const std::vector<KivMesh*>& alone = scenes[0].Scene()->meshes;
        const std::vector<KivMesh*>& joined = scenes[1].Scene()->meshes;
        ASSERT_EQ(alone.size(), joined.size()) << model;
        for (std::size_t m = 0; m < alone.size(); ++m) {
            const KivMesh& a = *alone[m];
            const KivMesh& b = *joined[m];
            // Corners that the weld joins and that were apart only by the index of an equal
            // value now share one vertex.
            EXPECT_LE(a.vertexCount, b.vertexCount) << model << " mesh " << m;
            EXPECT_GE(a.vertexCount, b.vertexCount - b.vertexCount / 20) << model << " mesh " << m;
            ASSERT_EQ(a.faceCount, b.faceCount) << model << " mesh " << m;
            int moved = 0, bent = 0, shifted = 0;
            for (int f = 0; f < a.faceCount; ++f)
                for (int k = 0; k < 3; ++k) {
                    const int va = a.faces[f].vertexIndices[k], vb = b.faces[f].vertexIndices[k];
                    // Within the weld's tolerance: a shared vertex has its first corner's point.
                    for (int c = 0; c < 3; ++c)
                        moved += std::fabs(a.vertices[va][c] - b.vertices[vb][c]) > 1e-6f;
                    const float* na = a.normals[va];
                    const float* nb = b.normals[vb];
                    // Preparation leaves normals within its own precision of unit length.
                    const float dot = na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2];
                    const float lengths =
                        std::sqrt((na[0] * na[0] + na[1] * na[1] + na[2] * na[2]) *
                                  (nb[0] * nb[0] + nb[1] * nb[1] + nb[2] * nb[2]));
                    bent += dot < 0.9999f * lengths;
                    for (int c = 0; c < 2; ++c)
                        shifted += std::fabs(a.uvs[va][c] - b.uvs[vb][c]) > 1e-6f;
                }
            EXPECT_EQ(moved, 0) << model << " mesh " << m << ": corners at other points";
            EXPECT_EQ(bent, 0) << model << " mesh " << m << ": corner normals that differ";
            EXPECT_EQ(shifted, 0) << model << " mesh " << m << ": texture coordinates that differ";
        }
    }
}
// 15-degree steps is smooth.
TEST(ModelImport, NormalsMadeForAModelKeepItsCreases) {
    const fs::path root = SampleModels();
    ASSERT_FALSE(root.empty()) << "the sample models (assimp-testmodels) are not installed";
    const ScopedHostMemoryHooks hooks;
    // Shared corners as OFF writes them, and a corner of its own per face as OBJ does.
    const std::string cube =
        "OFF\n8 6 0\n-1 -1 -1\n1 -1 -1\n1 1 -1\n-1 1 -1\n-1 -1 1\n1 -1 1\n1 1 1\n-1 1 1\n"
        "4 3 2 1 0\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n";
    const TemporaryFile shared("cube.off", cube);
    for (const std::string& file : {(root / "OBJ" / "box.obj").string(), shared.Path()}) {
        HostScene scene;
        HostTextureStore textures;
        ModelSummary summary;
        std::string error;
        ASSERT_TRUE(ImportModel(file, scene, textures, summary, error)) << file << ": " << error;
        ASSERT_TRUE(scene.Finish(error)) << error;
        const KivMesh& mesh = *scene.Scene()->meshes.front();
        ASSERT_GT(mesh.normalCount, 0) << file;
        int corners = 0, offSide = 0;
        for (int f = 0; f < mesh.faceCount; ++f) {
            const KivFace& face = mesh.faces[f];
            const float* a = mesh.vertices[face.vertexIndices[0]];
            const float* b = mesh.vertices[face.vertexIndices[1]];
            const float* c = mesh.vertices[face.vertexIndices[2]];
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                          u[0] * v[1] - u[1] * v[0]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (float& x : n)
                x /= length;
            for (int k = 0; k < face.cornerCount; ++k, ++corners) {
                const float* normal = mesh.normals[face.normalIndices[k]];
                offSide +=
                    std::fabs(normal[0] * n[0] + normal[1] * n[1] + normal[2] * n[2]) < 0.999f;
            }
        }
        EXPECT_EQ(corners, 36) << file;
        EXPECT_EQ(offSide, 0) << file << ": corner normals bent off their sides";
    }

    // 15 degrees between neighbouring faces: one smooth normal per point, along its radius.
    const HostMeshData ball = SphereMesh("Ball", {0.0f, 0.0f, 0.0f}, 1.0f, 12, 24, 0);
    std::ostringstream obj;
    for (const Float3& p : ball.positions)
        obj << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    for (const auto& t : ball.triangles)
        obj << "f " << t[0] + 1 << " " << t[1] + 1 << " " << t[2] + 1 << "\n";
    const TemporaryFile sphere("ball.obj", obj.str());
    HostScene scene;
    HostTextureStore textures;
    ModelSummary summary;
    std::string error;
    ASSERT_TRUE(ImportModel(sphere.Path(), scene, textures, summary, error)) << error;
    ASSERT_TRUE(scene.Finish(error)) << error;
    const KivMesh& mesh = *scene.Scene()->meshes.front();
    int bent = 0;
    for (int f = 0; f < mesh.faceCount; ++f)
        for (int k = 0; k < mesh.faces[f].cornerCount; ++k) {
            const float* p = mesh.vertices[mesh.faces[f].vertexIndices[k]];
            const float* n = mesh.normals[mesh.faces[f].normalIndices[k]];
            bent += p[0] * n[0] + p[1] * n[1] + p[2] * n[2] < 0.995f;
        }
    EXPECT_EQ(bent, 0) << "corner normals of the sphere that are not its radius";
}

TEST(MarvaneRenderProgram, FailuresAreOneLineAndLeaveThePictureAlone) {
    const fs::path picture =
        fs::temp_directory_path() / ("marvane-kept-" + std::to_string(getpid()) + ".png");
    const std::string kept = "an earlier picture";
    std::ofstream(picture, std::ios::binary) << kept;

    std::vector<std::vector<std::string>> runs = {
        {"/no/such/model.obj", "-o", picture.string()},
        {"-o", picture.string(), "--size", "0x10"},
        {"-o", picture.string(), "--size", "wide"},
        {"-o", picture.string(), "--passes", "0"},
        {"-o", picture.string(), "--mode", "No Such Mode"},
        {"-o", picture.string(), "--no-such-option"},
        // What no mode of the run can show, and an output that cannot be written, fail
        // before anything is rendered.
        {"--volume", "--mode", "Solid", "-o", picture.string()},
        {"--volume", "--mode", "Ray Traced", "-o", picture.string()},
        {"--toolpath", "--mode", "Edges Solid", "-o", picture.string()},
        {"--toolpath", "--mode", "Material Preview", "-o", picture.string()},
        {"--floor", "--no-floor", "-o", picture.string()},
        {"--size", "32x24", "-o", (picture / "under-a-file.png").string()},
    };
    for (const char* name : {"empty.obj", "OutOfMemory.off", "emptyIrrMesh.xml"})
        if (const fs::path root = SampleModels(); !root.empty())
            runs.push_back(
                {(root / "invalid" / name).string(), "-o", picture.string(), "--size", "32x24"});
    for (const std::vector<std::string>& run : runs) {
        std::string err;
        const int status = RunRenderer(run, err);
        const std::string what = run.front() + " " + run.back();
        EXPECT_NE(status, 0) << what;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << what << ": " << err;
        EXPECT_EQ(Slurp(picture), kept) << what;
    }
    fs::remove(picture);
}

// A model has no densities for a volume style to show: each volume mode the engine offers,
// and --volume, refuse a model in one line before anything is read or drawn, as --volume
// refuses a mode that is not a volume style.
TEST(MarvaneRenderProgram, AVolumeModeRefusesAModelInOneLine) {
    std::string out, err;
    ASSERT_EQ(RunRenderer({"--list-modes"}, err, &out), 0) << err;
    std::vector<std::vector<std::string>> modes = {{"--volume"}};
    std::istringstream rows(out);
    constexpr std::size_t kNameColumns = 36;
    for (std::string row; std::getline(rows, row);)
        if (row.rfind("Volume ", 0) == 0) {
            std::string name = row.substr(0, kNameColumns);
            name.erase(name.find_last_not_of(' ') + 1);
            modes.push_back({"--mode", name});
        }
    ASSERT_EQ(modes.size(), 6u) << "the five volume styles and --volume:\n" << out;
    const TemporaryFile model("square.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    const fs::path picture =
        fs::temp_directory_path() / ("marvane-volume-" + std::to_string(getpid()) + ".png");
    const std::string kept = "an earlier picture";
    std::ofstream(picture, std::ios::binary) << kept;
    for (std::vector<std::string> run : modes) {
        const std::string what = run.back();
        run.insert(run.end(), {model.Path(), "-o", picture.string(), "--size", "32x24"});
        const int status = RunRenderer(run, err);
        EXPECT_EQ(status, 2) << what << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << what << ": " << err;
        EXPECT_NE(err.find("takes no model"), std::string::npos) << what << ": " << err;
        EXPECT_EQ(Slurp(picture), kept) << what;
    }
    fs::remove(picture);
}

// Models whose triangles are sound are drawn although the importer's own check would refuse
// them for a light without a node or an empty place in the node tree; a model with nothing
// to draw is refused in one line, a parser's own print included.
TEST(MarvaneRenderProgram, SoundMeshesAreDrawnWhateverTheNodeTreeLacks) {
    const fs::path root = SampleModels();
    ASSERT_FALSE(root.empty()) << "the sample models (assimp-testmodels) are not installed";
    const fs::path picture =
        fs::temp_directory_path() / ("marvane-graph-" + std::to_string(getpid()) + ".png");
    for (const char* model : {"OpenGEX/camera.ogex", "OpenGEX/collada.ogex", "RAW/WithColor.raw",
                              "RAW/WithTexture.raw"}) {
        std::string err;
        const int status = RunRenderer(
            {(root / model).string(), "-o", picture.string(), "--size", "32x24", "--passes", "1"},
            err);
        EXPECT_EQ(status, 0) << model << ": " << err;
        EXPECT_TRUE(fs::is_regular_file(picture)) << model;
        fs::remove(picture);
    }
    std::string err;
    EXPECT_NE(RunRenderer({(root / "OpenGEX" / "empty_camera.ogex").string(), "-o",
                           picture.string(), "--size", "32x24"},
                          err),
              0);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("marvane-render: ", 0), 0u) << err;
    EXPECT_FALSE(fs::exists(picture));
}

TEST(MarvaneRenderProgram, AModelWithAComplaintIsDrawnAndTheComplaintIsOneWarning) {
    const fs::path root = SampleModels();
    ASSERT_FALSE(root.empty()) << "the sample models (assimp-testmodels) are not installed";
    const fs::path picture =
        fs::temp_directory_path() / ("marvane-box-" + std::to_string(getpid()) + ".png");
    std::string err;
    const int status = RunRenderer({(root / "OBJ" / "box.obj").string(), "-o", picture.string(),
                                    "--size", "32x24", "--passes", "1"},
                                   err);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("warning: "), std::string::npos) << err;
    EXPECT_TRUE(fs::is_regular_file(picture));
    fs::remove(picture);
}

}  // namespace
