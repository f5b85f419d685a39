#include "scene/source/KivMeshVertexWelder.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "base/source/KivAlloc.h"
#include "base/source/KivWordHash.h"
#include "scene/source/KivLooseMeshVertexOctree.h"
#include "scene/source/KivMesh.h"

namespace {

constexpr char kWelderSource[] = "scene/source/KivMeshVertexWelder";
constexpr int kWeldMapAllocationLine = 63;
// Deep enough that a detailed part a ten-thousandth of a large scene wide still splits into
// leaves of a few vertices (a leaf at the limit holds any number, all of them each other's
// candidates), down to cells about as small as the octree's margin for float rounding, below
// which a query opens the cells around its own anyway. Only crowded cells grow that deep.
constexpr int kOctreeDepthLimit = 20;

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

// Entry v of the result names the first vertex whose position has the same bits as v's, for
// finite positions; a non-finite vertex names itself. An open-addressed table of indices,
// keyed on the three coordinates' bit patterns.
std::vector<uint32_t> FirstCopies(const KivMesh& mesh) {
    const uint32_t n = static_cast<uint32_t>(mesh.vertexCount);
    std::size_t capacity = 16;
    while (capacity < 2 * static_cast<std::size_t>(n))
        capacity <<= 1;
    constexpr uint32_t kFree = UINT32_MAX;
    std::vector<uint32_t> table(capacity, kFree);
    std::vector<uint32_t> first(n);
    const auto bitsOf = [&](uint32_t v) {
        std::array<uint32_t, 3> bits;
        std::memcpy(bits.data(), mesh.vertices[v], sizeof bits);
        return bits;
    };
    for (uint32_t v = 0; v < n; ++v) {
        first[v] = v;
        if (!IsFinite(mesh.vertices[v])) continue;
        const std::array<uint32_t, 3> bits = bitsOf(v);
        for (std::size_t slot = KivWordHash(bits) & (capacity - 1);;
             slot = (slot + 1) & (capacity - 1)) {
            if (table[slot] == kFree) {
                table[slot] = v;
                break;
            }
            if (bitsOf(table[slot]) == bits) {
                first[v] = table[slot];
                break;
            }
        }
    }
    return first;
}

// The work map after the weld: entry v names v's representative. Returns the merge count.
//
// Only the first vertex of each set of bit-identical positions is indexed and queried: its
// copies lie at the same point, so whatever representative is within the tolerance of one is
// within it of all, and the one that takes the first vertex takes its copies in the same
// visit, or the first vertex takes them itself. A copy therefore shares its first vertex's
// entry, exactly as the visit of every vertex in index order would leave it. Copies would
// also crowd single octree leaves down to the depth limit.
int64_t FindMerges(KivMesh& mesh, double tolerance, std::vector<uint32_t>& work) {
    const std::vector<uint32_t> first = FirstCopies(mesh);
    std::vector<unsigned int> distinct;
    for (uint32_t v = 0; v < first.size(); ++v)
        if (first[v] == v && IsFinite(mesh.vertices[v])) distinct.push_back(v);
    const auto octree = std::make_unique<KivLooseMeshVertexOctree>(0.0f);
    octree->InitFromMesh(&mesh, false, kOctreeDepthLimit, distinct);
    const gml::Matrix4f& worldToGrid = octree->Settings().worldToGrid;
    // The octree's cube has one scale on every axis.
    const float gridRadius = static_cast<float>(tolerance) * worldToGrid(0, 0);
    const double toleranceSq = tolerance * tolerance;

    const uint32_t n = static_cast<uint32_t>(mesh.vertexCount);
    std::vector<unsigned int> candidates;
    int64_t merges = 0;
    for (const uint32_t i : distinct) {
        if (work[i] < i) continue;  // merged already: no query of its own
        const float(&p)[3] = mesh.vertices[i];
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
    for (uint32_t v = 0; v < n; ++v)
        if (first[v] != v) {
            work[v] = work[first[v]];
            ++merges;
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
