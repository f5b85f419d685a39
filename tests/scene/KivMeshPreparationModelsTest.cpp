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

std::vector<fs::path> ModelFiles() {
    std::vector<fs::path> files;
    for (const char* root : {"/usr/share/assimp/models", "/usr/share/glmark2/models"}) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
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

struct HostCopy {
    std::unique_ptr<KivMesh> mesh;
    double area = 0.0;  // of its polygons, from their vector areas
    int polygons = 0;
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
        std::vector<HostMeshes::Vec> polygon;
        for (int v : corners)
            polygon.push_back(HostMeshes::At(mesh, v));
        copy.area += HostMeshes::PolygonArea(polygon);
        ++copy.polygons;
    }
    return copy;
}

}  // namespace

TEST(MeshPreparationModels, SampleModelsPrepareWithoutErrorAndKeepTheirArea) {
    const std::vector<fs::path> files = ModelFiles();
    if (files.empty()) GTEST_SKIP() << "no sample models installed";
    int models = 0, meshes = 0;
    bool sawBunny = false;
    for (const fs::path& file : files) {
        const aiScene* scene = aiImportFile(file.c_str(), 0);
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
            const double area = HostMeshes::TriangleListArea(*copy.mesh);
            // Warped polygons have no single area; planar ones keep theirs exactly.
            EXPECT_NEAR(area, copy.area, 2e-3 * copy.area + 1e-9) << file << " mesh " << m;
        }
        aiReleaseImport(scene);
    }
    EXPECT_GT(models, 50);
    EXPECT_GT(meshes, 100);
    EXPECT_TRUE(sawBunny);
}

#endif
