// The mesh-preparation benchmark's grids must come out of welding and preparation bit for bit
// as before while the welder's spatial queries get faster: the weld map, and every array that
// preparation leaves on the mesh, are reduced to digests and compared with the digests that
// preparation made before the work was sped up.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshPreparation.h"
#include "scene/source/KivMeshVertexWelder.h"
#include "tests/scene/HeightFieldGrids.h"

namespace {

using HeightFieldGrids::Grid;

// 64-bit FNV-1a over bytes.
class Digest {
  public:
    void add(const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i) {
            mnValue ^= p[i];
            mnValue *= 0x100000001B3ull;
        }
    }
    template <class T>
    void add(const T& value) {
        add(&value, sizeof value);
    }
    template <class T>
    void addArray(const T* data, int32_t count) {
        add(count);
        if (data != nullptr && count > 0) add(data, sizeof(T) * static_cast<std::size_t>(count));
    }
    uint64_t value() const { return mnValue; }

  private:
    uint64_t mnValue = 0xCBF29CE484222325ull;
};

uint64_t WeldMapDigest(const Grid& grid) {
    const std::unique_ptr<KivMesh> mesh = HeightFieldGrids::HostGrid(grid);
    KivMeshVertexWelder welder;
    EXPECT_TRUE(welder.WeldMesh(mesh.get()));
    Digest digest;
    digest.addArray(mesh->weldMap, mesh->weldMap != nullptr ? mesh->vertexCount : 0);
    return digest.value();
}

// Everything preparation (welding first) leaves on the mesh, face by face and array by array.
uint64_t PreparedDigest(const Grid& grid) {
    const std::unique_ptr<KivMesh> mesh = HeightFieldGrids::HostGrid(grid);
    int err = 0, counter = 0;
    unsigned int triangles = 0;
    KivPrepareMesh(err, mesh.get(), counter, triangles, 1, 1, 1, 1);
    EXPECT_EQ(err, 0);
    Digest digest;
    digest.add(triangles);
    digest.addArray(mesh->vertices, mesh->vertexCount);
    digest.addArray(mesh->weldMap, mesh->weldMap != nullptr ? mesh->vertexCount : 0);
    digest.addArray(mesh->uvs, mesh->uvCount);
    digest.addArray(mesh->normals, mesh->normalCount);
    digest.addArray(mesh->colors, mesh->colorCount);
    digest.addArray(mesh->tangents, mesh->tangentCount);
    digest.addArray(mesh->binormals, mesh->binormalCount);
    digest.addArray(mesh->triangles, mesh->triangleCount);
    digest.addArray(mesh->materialRuns, mesh->materialRunCount);
    digest.addArray(mesh->edges, mesh->edgeCount);
    digest.add(mesh->faceCount);
    for (int f = 0; f < mesh->faceCount; ++f) {
        const KivFace& face = mesh->faces[f];
        digest.add(face.cornerCount);
        digest.add(face.flags);
        digest.add(face.materialIndex);
        digest.add(face.normal);
        digest.add(face.halfEdges);
        for (const int32_t* indices :
             {face.vertexIndices, face.normalIndices, face.uvIndices, face.colorIndices})
            digest.addArray(indices, indices != nullptr ? face.cornerCount : 0);
    }
    return digest.value();
}

struct PinnedGrid {
    Grid grid;
    uint64_t weldMap;
    uint64_t prepared;
};

// The benchmark's 100,000-quad grids, as preparation made them before.
const PinnedGrid kPinnedGrids[] = {
    {Grid{HeightFieldGrids::SideOf(100'000), false}, 5558979605539197941ull,
     9986756120983873642ull},
    {Grid{HeightFieldGrids::SideOf(100'000), true}, 11425672453467721722ull,
     9398883681326245801ull},
};

TEST(KivPinnedPreparation, BenchmarkGridsKeepTheirWeldMapsAndPreparedArrays) {
    for (const PinnedGrid& pinned : kPinnedGrids) {
        SCOPED_TRACE(pinned.grid.split ? "split" : "shared");
        EXPECT_EQ(WeldMapDigest(pinned.grid), pinned.weldMap);
        EXPECT_EQ(PreparedDigest(pinned.grid), pinned.prepared);
    }
}

}  // namespace
