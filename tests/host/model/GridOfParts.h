#pragma once
// Models of many one-triangle parts on a grid, written in the importer's own dump format, for
// the tests of how the host reads a model of many parts. Part p is a triangle of side
// kGridTriangleSide that its own node moves to cell (p % kGridSide, p / kGridSide), so the
// drawn model spans kGridSide - 1 + kGridTriangleSide across. The scene is built and written
// on a large stack: the importer's exporter walks the scene by recursion.

#include <assimp/scene.h>

#include <assimp/Exporter.hpp>
#include <cstddef>
#include <functional>
#include <string>

#include "host/model/LargeStackThread.h"

namespace host_tests {

inline constexpr int kGridSide = 50;  // parts on a row of the grid
inline constexpr float kGridTriangleSide = 0.8f;

// A one-triangle mesh of the material, at the origin.
inline aiMesh* GridTriangle(unsigned material) {
    auto* mesh = new aiMesh;
    mesh->mMaterialIndex = material;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 3;
    mesh->mVertices =
        new aiVector3D[3]{{0, 0, 0}, {kGridTriangleSide, 0, 0}, {0, kGridTriangleSide, 0}};
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
    return mesh;
}

// The node of that name that holds the mesh and moves it to part p's cell.
inline aiNode* GridCellNode(const std::string& name, int p, unsigned mesh) {
    auto* node = new aiNode(name);
    aiMatrix4x4::Translation({float(p % kGridSide), float(p / kGridSide), 0.0f},
                             node->mTransformation);
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{mesh};
    return node;
}

// The scene that build makes, written as the importer's dump at path; the path, or empty when
// the export failed.
inline std::string WriteDump(std::string path, const std::function<void(aiScene&)>& build) {
    marvane_host::RunOnLargeStack(std::size_t(1) << 26, [&] {
        aiScene scene;
        build(scene);
        Assimp::Exporter exporter;
        if (exporter.Export(&scene, "assbin", path) != AI_SUCCESS) path.clear();
    });
    return path;
}

}  // namespace host_tests
