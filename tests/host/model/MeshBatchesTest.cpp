// Parts joined into one mesh: each part's triangles name its own corners, normals and texture
// coordinates after the join, and the joined arrays move to new storage a logarithmic number
// of times as parts arrive one by one, never once for each part.

#include "host/model/MeshBatches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "host/HostScene.h"

namespace {

using namespace marvane_host;

// Part p: one triangle, its corners at x = p, its normals and coordinates telling p apart.
HostMeshData Part(int p) {
    const float x = float(p);
    HostMeshData part;
    part.positions = {{x, 0, 0}, {x + 0.8f, 0, 0}, {x, 0.8f, 0}};
    part.normals = {{0, 0, 1}, {0, x, 1}};
    part.uvs = {{x, 0}, {x, 1}, {x, 2}, {x, 3}};
    part.triangles = {{0, 1, 2}};
    part.normalTriangles = {{1, 0, 1}};
    part.uvTriangles = {{3, 2, 0}};
    return part;
}

TEST(MeshBatches, JoinedPartsKeepTheirCornersAndTheArraysGrowByDoubling) {
    constexpr int kParts = 4096;
    HostMeshData joined = Part(0);
    struct Moves {
        const void* at = nullptr;
        int count = 0;
        void See(const void* now) {
            count += now != at;
            at = now;
        }
    } triangles, normalTriangles, uvTriangles, positions;
    for (int p = 1; p < kParts; ++p) {
        AppendPart(joined, Part(p));
        triangles.See(joined.triangles.data());
        normalTriangles.See(joined.normalTriangles.data());
        uvTriangles.See(joined.uvTriangles.data());
        positions.See(joined.positions.data());
    }
    const int most = 2 * int(std::log2(double(kParts))) + 4;
    const struct {
        const char* what;
        int moves;
    } arrays[] = {{"triangles", triangles.count},
                  {"normal triangles", normalTriangles.count},
                  {"texture triangles", uvTriangles.count},
                  {"positions", positions.count}};
    for (const auto& array : arrays)
        EXPECT_LE(array.moves, most) << array.what;

    ASSERT_EQ(joined.triangles.size(), std::size_t(kParts));
    for (int p = 0; p < kParts; p += 511) {
        SCOPED_TRACE(p);
        const HostMeshData part = Part(p);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(joined.positions[joined.triangles[p][c]],
                      part.positions[part.triangles[0][c]]);
            EXPECT_EQ(joined.normals[joined.normalTriangles[p][c]],
                      part.normals[part.normalTriangles[0][c]]);
            EXPECT_EQ(joined.uvs[joined.uvTriangles[p][c]], part.uvs[part.uvTriangles[0][c]]);
        }
    }
}

}  // namespace
