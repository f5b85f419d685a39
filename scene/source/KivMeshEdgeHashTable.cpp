/*
 * Pairs directed half-edges into shared edges as faces are added one corner pair at a time. Each
 * call first searches the table for an unfinished edge running the opposite way; a hit fills that
 * edge's second half, a miss starts a new edge in the mesh and files it in the table. Entries are
 * chained by index within buckets and refer to edges by index, so table and mesh must stay in
 * step, and Create must succeed before pairs can be matched.
 */
#include "scene/source/KivMeshEdgeHashTable.h"

#include <algorithm>
#include <cstring>

#include "base/source/KivAlloc.h"
#include "scene/source/KivMesh.h"

namespace {

constexpr KivHalfEdgeIndexT kNoHalfEdge = 0xffffffffu;

// The pair (a, b) lives in bucket (a · 7) mod count, in unsigned arithmetic.
uint32_t BucketOf(int32_t a, int32_t bucketCount) {
    return (static_cast<uint32_t>(a) * 7u) % static_cast<uint32_t>(bucketCount);
}

float FaceDot(const KivMesh& mesh, uint32_t a, uint32_t b) {
    // A negative face count becomes 0 here, since the cast would otherwise turn it into a huge
    // limit; negative face ids wrap to large values and fail the range test.
    const auto count = static_cast<uint32_t>(std::max(mesh.faceCount, 0));
    if (mesh.faces == nullptr || a >= count || b >= count) return 0.0f;
    const float* n = mesh.faces[a].normal;
    const float* m = mesh.faces[b].normal;
    return n[0] * m[0] + n[1] * m[1] + n[2] * m[2];
}

bool Searchable(const KivMeshEdgeHashTable& table) {
    return table.entries != nullptr && table.buckets != nullptr && table.bucketCount > 0;
}

// The edge b → a still waiting for its second half, or -1.
int32_t FindOpenReverseEdge(const KivMeshEdgeHashTable& table, const KivMesh& mesh, int32_t a,
                            int32_t b) {
    if (!Searchable(table)) return -1;
    // The wanted entry was filed under its own start vertex, which is b here. With 10 buckets, 3 →
    // 5 searches bucket 35 mod 10 = 5, where 5 → 3 was put.
    for (int32_t i = table.buckets[BucketOf(b, table.bucketCount)]; i >= 0 && i < table.used;
         i = table.entries[i].next) {
        const KivMeshEdgeHashEntry& entry = table.entries[i];
        if (entry.a != b || entry.b != a) continue;
        if (entry.edge < 0 || entry.edge >= mesh.edgeCount) continue;
        // Finished edges stay chained and are passed over, so a third face on the same vertex pair
        // starts another edge.
        if (mesh.edges[entry.edge].halves[1].present == 0) return entry.edge;
    }
    return -1;
}

void AppendEntry(KivMeshEdgeHashTable& table, int32_t a, int32_t b, int32_t edge) {
    if (!Searchable(table) || table.used >= table.capacity) return;
    const int32_t index = table.used++;
    table.entries[index] = {a, b, edge, -1};
    int32_t* link = &table.buckets[BucketOf(a, table.bucketCount)];
    // Linking at the tail keeps chains in insertion order, which makes the search return the
    // oldest unfinished edge.
    while (*link >= 0)
        link = &table.entries[*link].next;
    *link = index;
}

}  // namespace

bool KivMeshEdgeHashTable::Create(KivMesh* forMesh, int maxEdges) {
    Release();
    const int32_t slots = std::max(maxEdges, 1);
    entries = static_cast<KivMeshEdgeHashEntry*>(
        KIV_ALLOC(static_cast<uint64_t>(slots) * sizeof(KivMeshEdgeHashEntry), false));
    buckets =
        static_cast<int32_t*>(KIV_ALLOC(static_cast<uint64_t>(slots) * sizeof(int32_t), false));
    if (entries == nullptr || buckets == nullptr) {
        Release();
        return false;
    }
    std::fill(buckets, buckets + slots, -1);
    mesh = forMesh;
    bucketCount = slots;
    capacity = slots;
    used = 0;
    return true;
}

void KivMeshEdgeHashTable::Release() {
    if (entries != nullptr) KivMemoryFree(entries);
    if (buckets != nullptr) KivMemoryFree(buckets);
    entries = nullptr;
    buckets = nullptr;
    mesh = nullptr;
    bucketCount = used = capacity = 0;
}

KivHalfEdgeIndexT UpdateVertexConnection(int& error, KivMesh* mesh, int a, int b, int origin,
                                         int destination, int face, KivMeshEdgeHashTable& table,
                                         int& maxEdges) {
    error = 0;
    if (mesh == nullptr) {
        error = KivMeshEdgeHashTable::kEdgeLimitReached;
        return kNoHalfEdge;
    }
    const int32_t open = FindOpenReverseEdge(table, *mesh, a, b);
    const bool second = open >= 0;
    int32_t edge = open;
    if (!second) {
        // The limit applies only to new edges; a second half still fits when the array is full.
        if (mesh->edges == nullptr || mesh->edgeCount >= maxEdges) {
            error = KivMeshEdgeHashTable::kEdgeLimitReached;
            return kNoHalfEdge;
        }
        edge = mesh->edgeCount;
    }
    const KivHalfEdgeIndexT ref =
        static_cast<KivHalfEdgeIndexT>(edge) | (second ? KivHalfEdgeIndex::SecondHalf : 0u);
    KivHalfEdge& half = mesh->edges[edge].halves[second ? 1 : 0];
    half.self = ref;
    half.origin = static_cast<uint32_t>(origin);
    half.destination = static_cast<uint32_t>(destination);
    half.face = static_cast<uint32_t>(face);
    half.present = 1;
    if (second) {
        // Both faces are known only now; perpendicular normals give 0, as does a face id outside
        // the mesh.
        mesh->edges[edge].builderValue =
            FaceDot(*mesh, static_cast<uint32_t>(face), mesh->edges[edge].halves[0].face);
    } else {
        ++mesh->edgeCount;
        AppendEntry(table, a, b, edge);
    }
    return ref;
}
