#include "host/model/MeshBatches.h"

#include <array>
#include <new>
#include <utility>

namespace marvane_host {

namespace {

bool IndexedPerCorner(const HostMeshData& mesh) {
    return !mesh.groundPlane && !mesh.normals.empty() && !mesh.uvs.empty() &&
           mesh.normalTriangles.size() == mesh.triangles.size() &&
           mesh.uvTriangles.size() == mesh.triangles.size();
}

template <class Value>
void AppendIndexed(std::vector<Value>& values, std::vector<std::array<int32_t, 3>>& triangles,
                   const std::vector<Value>& moreValues,
                   const std::vector<std::array<int32_t, 3>>& moreTriangles) {
    const auto offset = static_cast<int32_t>(values.size());
    values.insert(values.end(), moreValues.begin(), moreValues.end());
    // No reserve of the exact size: one part at a time, that would move the whole batch for
    // every part, the square of its parts; pushed, the batch grows by doubling.
    for (const std::array<int32_t, 3>& t : moreTriangles)
        triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
}

}  // namespace

void AppendPart(HostMeshData& into, const HostMeshData& part) {
    AppendIndexed(into.positions, into.triangles, part.positions, part.triangles);
    AppendIndexed(into.normals, into.normalTriangles, part.normals, part.normalTriangles);
    AppendIndexed(into.uvs, into.uvTriangles, part.uvs, part.uvTriangles);
}

// A mesh the scene can use but could not take: memory ran out.
bool MeshBatches::AddToScene(const HostMeshData& mesh) {
    if (!HostScene::Usable(mesh)) return false;
    if (!mScene.AddMesh(mesh)) throw std::bad_alloc();
    return true;
}

bool MeshBatches::Add(HostMeshData mesh) {
    if (!mJoin || !IndexedPerCorner(mesh)) return AddToScene(mesh);
    const auto [at, first] = mOfMaterial.try_emplace(mesh.material, mBatches.size());
    if (first) {
        mBatches.push_back({std::move(mesh), 1});
        return true;
    }
    Batch& batch = mBatches[at->second];
    AppendPart(batch.mesh, mesh);
    ++batch.parts;
    return true;
}

std::vector<MeshBatches::Refused> MeshBatches::Finish() {
    std::vector<Refused> refused;
    for (Batch& batch : mBatches) {
        if (AddToScene(batch.mesh)) continue;
        refused.push_back(
            {batch.mesh.name, batch.parts, static_cast<long long>(batch.mesh.triangles.size())});
    }
    mBatches.clear();
    mOfMaterial.clear();
    return refused;
}

}  // namespace marvane_host
