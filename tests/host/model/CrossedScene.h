#pragma once
// What crosses from the reading process for a model, as the import reads it first: how many
// meshes, materials and children of the root the scene brings, and what the child says of
// how it laid the model out or shared its materials. Read on a large stack, as the import
// reads (the importer frees the tree by recursion).

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <string>
#include <vector>

#include "host/model/IsolatedModelRead.h"
#include "host/model/LargeStackThread.h"
#include "host/model/ModelNesting.h"

namespace host_tests {

struct CrossedScene {
    unsigned meshes = 0;
    unsigned materials = 0;
    unsigned rootChildren = 0;
    marvane_host::ReadRecord layout;  // what the read did, as the import reads
};

inline CrossedScene CrossFrom(const std::string& path) {
    CrossedScene crossed;
    marvane_host::RunOnLargeStack(marvane_host::kReadingStackBytes, [&] {
        Assimp::Importer importer;
        std::vector<std::string> warnings;
        std::string refusal;
        const aiScene* model = marvane_host::ReadModelIsolated(
            importer, path, warnings, refusal, crossed.layout, marvane_host::ImportOptions{});
        ASSERT_NE(model, nullptr) << refusal;
        crossed.meshes = model->mNumMeshes;
        crossed.materials = model->mNumMaterials;
        crossed.rootChildren = model->mRootNode->mNumChildren;
    });
    return crossed;
}

}  // namespace host_tests
