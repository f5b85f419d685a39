// Real models through mesh preparation: the sample models of Debian's model-importer test
// data and the bunny of a GL benchmark's data, read by that importer (here, in the test,
// only) without any post-processing of its own, so that their polygons, lines and points
// reach preparation as drawn. Every mesh must prepare without error and keep its area.

#include <gtest/gtest.h>

#if defined(MARVANE_HAVE_MODEL_IMPORTER)

#include <assimp/cimport.h>
#include <assimp/mesh.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <filesystem>
#include <set>
#include <string>

#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshPreparation.h"
#include "tests/scene/HostMeshes.h"

namespace {

namespace fs = std::filesystem;

const std::set<std::string> kModelExtensions = {".obj", ".ply", ".stl", ".off",  ".3ds", ".ac",
                                                ".nff", ".dae", ".x",   ".ase",  ".lwo", ".gltf",
                                                ".glb", ".fbx", ".smd", ".ms3d", ".cob"};

// Every model file of the two data sets, but the importer's own tests of files that exhaust
// its memory.
std::vector<fs::path> ModelFiles() {
    std::vector<fs::path> files;
    for (const char* root : {"/usr/share/assimp/models", "/usr/share/glmark2/models"}) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
            if (entry.path().parent_path().filename() == "invalid") continue;
            std::string extension = entry.path().extension().string();
            for (char& c : extension)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (entry.is_regular_file() && kModelExtensions.count(extension))
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

using HostMeshes::Vec;

// The importer leaks a little on some files; those blocks are its, not ours.
const aiScene* Import(const fs::path& file) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    const aiScene* scene = aiImportFile(file.c_str(), 0);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    return scene;
}

// Proper crossings of two non-adjacent edges of the loop, in its own plane.
bool CrossesItself(const std::vector<Vec>& corners, const Vec& normal) {
    const Vec u = HostMeshes::Normalised(
        HostMeshes::Cross(std::abs(normal[0]) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0}, normal));
    const Vec v = HostMeshes::Cross(normal, u);
    std::vector<std::array<double, 2>> p;
    for (const Vec& c : corners)
        p.push_back({HostMeshes::Dot(c, u), HostMeshes::Dot(c, v)});
    const auto turn = [&](std::size_t a, std::size_t b, std::size_t c) {
        return (p[b][0] - p[a][0]) * (p[c][1] - p[a][1]) -
               (p[b][1] - p[a][1]) * (p[c][0] - p[a][0]);
    };
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 2; j < n; ++j) {
            const std::size_t a = i, b = (i + 1) % n, c = j, d = (j + 1) % n;
            if (d == a) continue;
            if (turn(a, b, c) * turn(a, b, d) < 0 && turn(c, d, a) * turn(c, d, b) < 0) return true;
        }
    }
    return false;
}

// A polygon with one area: finite, planar, without repeated corners or crossing edges.
bool Simple(const std::vector<Vec>& corners) {
    for (std::size_t i = 0; i < corners.size(); ++i) {
        for (double x : corners[i])
            if (!std::isfinite(x)) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (corners[i] == corners[j]) return false;
    }
    Vec sum = {0, 0, 0};
    double size = 0;
    for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
        const Vec a = HostMeshes::DoubleArea(corners[0], corners[k], corners[k + 1]);
        for (int i = 0; i < 3; ++i)
            sum[i] += a[i];
    }
    for (const Vec& c : corners)
        size = std::max(size, HostMeshes::Length(HostMeshes::Sub(c, corners[0])));
    if (!(HostMeshes::Length(sum) > 1e-12 * size * size)) return false;
    const Vec normal = HostMeshes::Normalised(sum);
    for (const Vec& c : corners)
        if (std::abs(HostMeshes::Dot(HostMeshes::Sub(c, corners[0]), normal)) > 1e-5 * size)
            return false;
    return corners.size() == 3 || !CrossesItself(corners, normal);
}

struct HostCopy {
    std::unique_ptr<KivMesh> mesh;
    double area = 0.0;  // of its polygons, from their vector areas
    int polygons = 0;
    bool simple = true;  // every polygon has one area
};

// The importer's mesh as a host builds one: shared positions, one index array per face,
// normals, UVs and colours (when present) addressed through the vertex indices.
HostCopy Convert(const aiMesh& source) {
    HostCopy copy;
    const int vertices = static_cast<int>(source.mNumVertices);
    const int faces = static_cast<int>(source.mNumFaces);
    const int normals = source.HasNormals() ? vertices : 0;
    const int uvs = source.HasTextureCoords(0) ? vertices : 0;
    const int colors = source.HasVertexColors(0) ? vertices : 0;
    copy.mesh.reset(KivMesh::CreateAndInitializeMesh(source.mName.C_Str(), vertices, faces, uvs,
                                                     normals, 0, colors));
    KivMesh& mesh = *copy.mesh;
    for (int v = 0; v < vertices; ++v) {
        const aiVector3D& p = source.mVertices[v];
        mesh.vertices[v][0] = p.x, mesh.vertices[v][1] = p.y, mesh.vertices[v][2] = p.z;
        if (normals > 0) {
            const aiVector3D& n = source.mNormals[v];
            mesh.normals[v][0] = n.x, mesh.normals[v][1] = n.y, mesh.normals[v][2] = n.z;
        }
        if (uvs > 0) {
            mesh.uvs[v][0] = source.mTextureCoords[0][v].x;
            mesh.uvs[v][1] = source.mTextureCoords[0][v].y;
        }
        if (colors > 0) {
            const aiColor4D& c = source.mColors[0][v];
            mesh.colors[v][0] = c.r, mesh.colors[v][1] = c.g, mesh.colors[v][2] = c.b;
        }
    }
    for (int f = 0; f < faces; ++f) {
        const aiFace& from = source.mFaces[f];
        KivFace& face = mesh.faces[f];
        face.cornerCount = static_cast<int32_t>(from.mNumIndices);
        face.materialIndex = static_cast<int32_t>(source.mMaterialIndex);
        if (face.cornerCount == 0) continue;
        std::vector<int> corners(from.mIndices, from.mIndices + from.mNumIndices);
        face.vertexIndices = HostMeshes::IndexArray(corners);
        face.normalIndices = face.uvIndices = face.colorIndices = face.vertexIndices;
        if (face.cornerCount < 3) continue;
        std::vector<Vec> polygon;
        for (int v : corners)
            polygon.push_back(HostMeshes::At(mesh, v));
        copy.area += HostMeshes::PolygonArea(polygon);
        copy.simple = copy.simple && (face.cornerCount == 3 || Simple(polygon));
        ++copy.polygons;
    }
    return copy;
}

}  // namespace

TEST(MeshPreparationModels, SampleModelsPrepareWithoutErrorAndKeepTheirArea) {
    const std::vector<fs::path> files = ModelFiles();
    if (files.empty()) FAIL() << "no sample models installed";
    int models = 0, meshes = 0, measured = 0;
    bool sawBunny = false;
    for (const fs::path& file : files) {
        const aiScene* scene = Import(file);
        if (scene == nullptr) continue;  // a format or file the importer cannot read
        ++models;
        sawBunny = sawBunny || file.filename() == "bunny.obj";
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            HostCopy copy = Convert(*scene->mMeshes[m]);
            if (copy.polygons == 0) continue;  // lines and points only
            int err = 0, counter = 0;
            unsigned int triangles = 0;
            KivPrepareMesh(err, copy.mesh.get(), counter, triangles,
                           static_cast<int>(scene->mNumMaterials), 1, 1, 1);
            ++meshes;
            ASSERT_EQ(err, 0) << file << " mesh " << m;
            EXPECT_EQ(copy.mesh->triangleCount, static_cast<int>(triangles));
            // Warped, self-crossing or non-finite polygons have no single area to keep.
            if (!copy.simple || !std::isfinite(copy.area)) continue;
            ++measured;
            const double area = HostMeshes::TriangleListArea(*copy.mesh);
            EXPECT_NEAR(area, copy.area, 1e-4 * copy.area + 1e-9) << file << " mesh " << m;
        }
        aiReleaseImport(scene);
    }
    EXPECT_GT(models, 100);
    EXPECT_GT(measured, 400);
    EXPECT_GT(meshes, measured);
    EXPECT_TRUE(sawBunny);
}

#endif
