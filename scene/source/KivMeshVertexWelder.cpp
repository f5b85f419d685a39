#include "scene/source/KivMeshVertexWelder.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "base/source/KivAlloc.h"
#include "scene/source/KivLooseMeshVertexOctree.h"
#include "scene/source/KivMesh.h"

namespace {

constexpr char kWelderSource[] = "scene/source/KivMeshVertexWelder";
constexpr int kWeldMapAllocationLine = 63;
constexpr int kOctreeDepthLimit = 16;

bool IsFinite(const float (&p)[3]) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

double DistanceSq(const float (&a)[3], const float (&b)[3]) {
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = static_cast<double>(a[k]) - static_cast<double>(b[k]);
        sum += d * d;
    }
    return sum;
}

// The work map after the weld: entry v names v's representative. Returns the merge count.
int64_t FindMerges(KivMesh& mesh, double tolerance, std::vector<uint32_t>& work) {
    const auto octree = std::make_unique<KivLooseMeshVertexOctree>(0.0f);
    octree->InitFromMesh(&mesh, false, kOctreeDepthLimit);
    const gml::Matrix4f& worldToGrid = octree->Settings().worldToGrid;
    // The octree's cube has one scale on every axis.
    const float gridRadius = static_cast<float>(tolerance) * worldToGrid(0, 0);
    const double toleranceSq = tolerance * tolerance;

    const uint32_t n = static_cast<uint32_t>(mesh.vertexCount);
    std::vector<unsigned int> candidates;
    int64_t merges = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (work[i] < i) continue;  // merged already: no query of its own
        const float(&p)[3] = mesh.vertices[i];
        // Nothing lies within a finite distance of it, and its query would visit every cell.
        if (!IsFinite(p)) continue;
        const gml::Vector4f g = worldToGrid * gml::Point(p[0], p[1], p[2]);
        candidates.clear();
        // Which candidates a query returns, and in which order, does not matter as long as
        // every vertex within the tolerance is among them: each is tested on its own below.
        // Mostly the vertex lies well inside its own leaf, and its leaf's path answers.
        const KivLooseMeshVertexOctree::Vec3 point(g[0], g[1], g[2]);
        if (!octree->GetCellDataOnPathToGridPoint(gridRadius, point, candidates)) {
            octree->GetCellDataNearGridPoint(octree->Root(), KivLooseMeshVertexOctree::RootCentre(),
                                             1.0f, gridRadius, point, candidates);
        }
        for (const unsigned int j : candidates) {
            if (j <= i || j >= n || work[j] != j) continue;
            if (DistanceSq(mesh.vertices[j], p) <= toleranceSq) {
                work[j] = i;
                ++merges;
            }
        }
    }
    return merges;
}

}  // namespace

bool KivMeshVertexWelder::WeldMesh(KivMesh* mesh) {
    mMesh = mesh;
    if (mesh == nullptr || mesh->vertices == nullptr || mesh->vertexCount <= 0) return true;
    const uint32_t n = static_cast<uint32_t>(mesh->vertexCount);
    std::vector<uint32_t> work;
    int64_t merges = 0;
    try {
        work.resize(n);
        std::iota(work.begin(), work.end(), 0u);
        merges = FindMerges(*mesh, mTolerance, work);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (merges == 0) return true;  // an earlier map stays as it was

    if (mesh->weldMap == nullptr) {
        mesh->weldMap = static_cast<int32_t*>(KivMemoryAllocLog(
            uint64_t{n} * sizeof(int32_t), kWelderSource, kWeldMapAllocationLine, false));
        if (mesh->weldMap == nullptr) return false;
    }
    std::memcpy(mesh->weldMap, work.data(), uint64_t{n} * sizeof(int32_t));
    return true;
}
