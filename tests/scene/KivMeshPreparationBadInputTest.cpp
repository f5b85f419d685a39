// A seeded random driver that feeds mesh preparation what a careless host could hand it:
// indices outside their arrays, counts without arrays, attribute index arrays that are
// missing or alias one another, positions that are not finite, faces of zero to two corners,
// stored tessellations naming no corner, garbage weld maps and bone indices, and polygons
// that cross themselves. Every mesh must end prepared or with an error code, without a
// crash, and release every block it was given or made.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/source/KivException.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshPreparation.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/HostMeshes.h"

namespace {

// Builds one mesh per seed from a single random stream, so a seed named in a failure rebuilds the
// same mesh. Every draw shifts all later ones: adding, removing or reordering a call to Chance or
// Between changes what each seed produces.
class RandomHostMesh {
  public:
    explicit RandomHostMesh(unsigned seed) : mRng(seed) {}

    std::unique_ptr<KivMesh> Make() {
        std::unique_ptr<KivMesh> mesh(new KivMesh(Chance(0.5) ? "" : "named"));
        mesh->vertexCount = Count(20);
        // The count stays set when the array is left out, which gives a mesh that claims vertices
        // it does not have. Normals, UVs, colours and faces do the same below.
        if (!Chance(0.05)) mesh->vertices = Positions(mesh->vertexCount);
        mesh->normalCount = Chance(0.5) ? 0 : Count(8);
        if (!Chance(0.1) && mesh->normalCount > 0) mesh->normals = Floats<3>(mesh->normalCount);
        mesh->uvCount = Chance(0.4) ? 0 : Count(8);
        if (!Chance(0.1) && mesh->uvCount > 0) mesh->uvs = Floats<2>(mesh->uvCount);
        mesh->colorCount = Chance(0.6) ? 0 : Count(4);
        if (!Chance(0.1) && mesh->colorCount > 0) mesh->colors = Floats<3>(mesh->colorCount);
        mesh->faceCount = Count(12);
        if (!Chance(0.05)) mesh->faces = Faces(mesh->faceCount, mesh->vertexCount);
        // Entries are mostly 0 to 29 while there are at most 20 vertices, so many weld targets do
        // not exist.
        if (Chance(0.2) && mesh->vertices != nullptr)
            mesh->weldMap = Indices(mesh->vertexCount, 30);
        if (Chance(0.2)) AddBones(*mesh);
        if (Chance(0.1)) {
            mesh->kind = KivMeshKind::Extrusion;
            mesh->weldSuppression = Chance(0.5) ? 1 : 0;
        }
        mesh->skipEdgeList = Chance(0.1) ? 1 : 0;
        return mesh;
    }

    // Public so that the test draws its preparation options from the same stream, after the mesh
    // is made.
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(mRng) < p; }
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(mRng); }

  private:
    int Count(int most) { return Between(0, most); }

    float Coordinate() {
        // Of the 3% that are not finite, half are NaN and a quarter each are plus and minus
        // infinity.
        if (Chance(0.03)) return Chance(0.5) ? NAN : (Chance(0.5) ? INFINITY : -INFINITY);
        if (Chance(0.1)) return 0.0f;  // coincident and collinear corners
        // Whole steps from -4 to 4, half of them shrunk by 0.37. So few values make repeated
        // positions and degenerate polygons common.
        return static_cast<float>(Between(-4, 4)) * (Chance(0.5) ? 1.0f : 0.37f);
    }

    float (*Positions(int count))[3] {
        if (count == 0) return nullptr;
        float(*p)[3] = HostMeshes::Allocate<float[3]>(static_cast<std::size_t>(count));
        for (int v = 0; v < count; ++v)
            for (int a = 0; a < 3; ++a)
                p[v][a] = Coordinate();
        return p;
    }

    template <int N>
    float (*Floats(int count))[N] {
        float(*p)[N] = HostMeshes::Allocate<float[N]>(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            for (int a = 0; a < N; ++a)
                p[i][a] = Coordinate();
        return p;
    }

    // Mostly inside [0, range), some outside on either side.
    int32_t* Indices(int corners, int range) {
        if (corners <= 0) return nullptr;
        int32_t* indices = HostMeshes::Allocate<int32_t>(static_cast<std::size_t>(corners));
        // With range 8, nine in ten entries are 0 to 7 and the rest -6 to 14. The max keeps the
        // upper bound from dropping below the lower one when the range is 0, which the
        // distribution does not allow.
        for (int k = 0; k < corners; ++k)
            indices[k] = Chance(0.1) ? Between(-6, range + 6) : Between(0, std::max(range - 1, 0));
        return indices;
    }

    KivFace* Faces(int count, int vertices) {
        if (count == 0) return nullptr;
        KivFace* faces = HostMeshes::Allocate<KivFace>(static_cast<std::size_t>(count));
        for (int f = 0; f < count; ++f) {
            KivFace& face = faces[f];
            face.cornerCount = Chance(0.02) ? -1 : Between(0, 8);
            // A corner count of -1 stays in the face, but array sizes are worked out from 0.
            const int corners = std::max(face.cornerCount, 0);
            face.materialIndex = Between(-3, 9);
            // Faces skipped here, and attributes skipped below, count on Allocate handing out
            // zeroed memory, so that their pointers read as null.
            if (Chance(0.05)) continue;  // no index arrays at all
            face.vertexIndices = Indices(corners, vertices);
            if (face.vertexIndices == nullptr) continue;
            int32_t** attributes[3] = {&face.normalIndices, &face.uvIndices, &face.colorIndices};
            for (int a = 0; a < 3; ++a) {
                // 0 leaves the array out, 1 shares the vertex indices, 2 shares an earlier
                // attribute's array, and 3 or 4 makes a new one. If 2 picks an attribute that is
                // itself missing, or there is no earlier one, a new array is made as well.
                const int choice = Between(0, 4);
                if (choice == 0) continue;  // missing
                if (choice == 1) *attributes[a] = face.vertexIndices;
                if (choice == 2 && a > 0) *attributes[a] = *attributes[Between(0, a - 1)];
                if (*attributes[a] == nullptr) *attributes[a] = Indices(corners, 8);
            }
            if (Chance(0.15) && corners > 0) {
                face.tessellationTriangleCount = Between(1, 3);
                // A flat run of indices read as rows of three. They number the polygon's own
                // corners, not mesh vertices, and about one in ten is drawn from a range that
                // reaches past both ends.
                face.tessellationTriangles = reinterpret_cast<int32_t(*)[3]>(
                    Indices(3 * face.tessellationTriangleCount, corners));
            }
        }
        return faces;
    }

    void AddBones(KivMesh& mesh) {
        // One to three bones with up to five weights each, so a bone may have none. Vertex numbers
        // run from -3 to three past the count.
        std::vector<std::vector<KivBoneWeight>> bones(static_cast<std::size_t>(Between(1, 3)));
        for (auto& bone : bones)
            for (int w = Between(0, 5); w > 0; --w)
                bone.push_back({Between(-3, mesh.vertexCount + 3), 0.5f});
        MeshShapes::AddBones(mesh, bones);
    }

    std::mt19937 mRng;
};

// What a prepared mesh promises its readers.
void ExpectPrepared(const KivMesh& mesh, bool unified, const std::string& where) {
    // A failed ASSERT leaves only this function; the caller goes on to its leak check and the next
    // seed.
    for (int f = 0; f < mesh.faceCount; ++f) {
        const KivFace& face = mesh.faces[f];
        ASSERT_EQ(face.cornerCount, 3) << where;
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(face.vertexIndices[k], 0) << where;
            ASSERT_LT(face.vertexIndices[k], mesh.vertexCount) << where;
            if (mesh.normalCount > 0) {
                ASSERT_GE(face.normalIndices[k], 0) << where;
                ASSERT_LT(face.normalIndices[k], mesh.normalCount) << where;
            }
            // The count is tested first, so an index array is read only when the mesh has that
            // attribute.
            ASSERT_TRUE(mesh.uvCount == 0 || face.uvIndices[k] < mesh.uvCount) << where;
            ASSERT_TRUE(mesh.colorCount == 0 || face.colorIndices[k] < mesh.colorCount) << where;
        }
    }
    for (int n = 0; n < mesh.normalCount; ++n) {
        const float* v = mesh.normals[n];
        const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        // Normals must be unit length, with 1e-2 allowed on the squared length, about 0.5% on the
        // length itself. Zero and non-finite ones pass because the input can hold them.
        EXPECT_TRUE(!std::isfinite(l2) || l2 == 0.0f || std::abs(l2 - 1.0f) < 1e-2f) << where;
    }
    // The triangle list and the remapped bone weights are checked only for unified meshes.
    if (!unified) return;
    EXPECT_EQ(mesh.triangleCount, mesh.faceCount) << where;
    for (int t = 0; t < mesh.triangleCount; ++t)
        for (int k = 0; k < 3; ++k)
            ASSERT_LT(mesh.triangles[t][k], mesh.vertexCount) << where;
    for (int b = 0; b < mesh.boneCount; ++b)
        for (int w = 0; w < mesh.bones[b].weightCount; ++w)
            ASSERT_LT(mesh.bones[b].weights[w].vertex, mesh.vertexCount) << where;
}

}  // namespace

TEST(MeshPreparationBadInput, EveryRandomMeshEndsPreparedOrWithAnErrorAndLeaksNothing) {
    CountingAllocatorHooks hooks;
    int prepared = 0, refused = 0;
    for (unsigned seed = 0; seed < 3000; ++seed) {
        hooks.Restart(CountingAllocatorHooks::kNever);
        RandomHostMesh random(seed);
        {
            // Lives in an inner block so that the mesh is destroyed before live blocks are
            // counted; otherwise its own arrays would show up as leaks.
            std::unique_ptr<KivMesh> mesh = random.Make();
            const bool unify = random.Chance(0.7);
            const bool tessellate = random.Chance(0.5);
            const bool weld = random.Chance(0.7);
            const int materialCount = random.Between(-1, 4);
            int err = random.Chance(0.05) ? 3 : 0;
            // Remembered now because preparation takes err by reference and may write to it.
            const bool errorOnEntry = err != 0;
            int counter = 0;
            unsigned int triangles = 0;
            // An escaping exception is recorded with its seed, and the loop carries on to the
            // remaining meshes.
            try {
                KivPrepareMesh(err, mesh.get(), counter, triangles, materialCount, tessellate,
                               unify, weld);
            } catch (const kiv_exception& e) {
                ADD_FAILURE() << "seed " << seed << ": exception " << e.Code();
            }
            const std::string where = "seed " + std::to_string(seed);
            if (err == 0) {
                ++prepared;
                // An extrusion with weld suppression is held only to the basic promises, not to
                // those of a unified mesh.
                const bool extrusion =
                    mesh->kind == KivMeshKind::Extrusion && mesh->weldSuppression != 0;
                ExpectPrepared(*mesh, unify && !extrusion && mesh->unified != 0, where);
            } else {
                ++refused;
                EXPECT_TRUE(err == 2 || err == 3) << where;
                // An error already set on entry must stop the work before any edge list is built.
                EXPECT_TRUE(!errorOnEntry || mesh->edgeCount == 0) << where;
            }
        }
        ASSERT_EQ(hooks.LiveBlocks(), 0u) << "seed " << seed;
    }
    // Both outcomes occur, so the driver reaches both.
    EXPECT_GT(prepared, 1000);
    // About 5% of 3000 seeds, 150, start with an error, so this bound leaves wide room for chance.
    EXPECT_GT(refused, 50);
}
