/*
 * Checks the tangents and binormals computed for a mesh from its positions, normals and UVs,
 * mostly on a unit square whose directions can be read off the UVs. The whole-mesh call repairs
 * non-finite corners, replaces arrays of the wrong size and reports through an error code. The
 * per-face query returns unnormalised derivatives and leaves the mesh as it is. Further tests
 * cover missing input, failing allocations and the log text.
 */
#include "scene/source/KivTangentFrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "scene/source/KivMesh.h"
#include "tests/scene/CountingAllocatorHooks.h"
#include "tests/scene/HostMeshes.h"

namespace {

using UV = std::array<float, 2>;

// The unit square in the XY plane as two triangles, one index per corner for everything.
std::unique_ptr<KivMesh> UnifiedQuad(const std::vector<UV>& uvs) {
    // The triangles share the diagonal from 0 to 2, so vertices 1 and 3 belong to one face each.
    // An empty list gives a mesh without UVs.
    std::unique_ptr<KivMesh> mesh = HostMeshes::FromPolygons(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    HostMeshes::SetNormals(*mesh, std::vector<HostMeshes::Point>(4, {0, 0, 1}));
    HostMeshes::SetUVs(*mesh, uvs);
    return mesh;
}

void ExpectAlong(const float* v, float x, float y, float z, const char* what, int vertex) {
    // Dividing by the length means that just the direction is tested. A zero or NaN length stops
    // here, before the division; ASSERT ends this helper, not the calling test.
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    ASSERT_GT(l, 0.0f) << what << " " << vertex;
    EXPECT_NEAR(v[0] / l, x, 1e-5f) << what << " " << vertex;
    EXPECT_NEAR(v[1] / l, y, 1e-5f) << what << " " << vertex;
    EXPECT_NEAR(v[2] / l, z, 1e-5f) << what << " " << vertex;
}

int Frames(KivMesh& mesh, bool withBinormals) {
    // Starting from −1 makes an err that the call leaves unset fail the comparisons with 0.
    int err = -1;
    KivCalculateTangentialCoordinateSystemsForBumpMapping(err, &mesh, withBinormals);
    return err;
}

}  // namespace

TEST(TangentFrames, FollowTheTextureDirectionsOfAFlatQuad) {
    std::unique_ptr<KivMesh> mesh = UnifiedQuad({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    ASSERT_EQ(Frames(*mesh, true), 0);
    ASSERT_EQ(mesh->tangentCount, 4);
    ASSERT_EQ(mesh->binormalCount, 4);
    for (int v = 0; v < 4; ++v) {
        ExpectAlong(mesh->tangents[v], 1, 0, 0, "tangent", v);
        ExpectAlong(mesh->binormals[v], 0, 1, 0, "binormal", v);
    }
}

TEST(TangentFrames, AMirroredTextureKeepsTheBinormalAlongV) {
    // u runs against x: T = -x, and n × T = -y points against the triangle's binormal +y.
    std::unique_ptr<KivMesh> mesh = UnifiedQuad({{1, 0}, {0, 0}, {0, 1}, {1, 1}});
    ASSERT_EQ(Frames(*mesh, true), 0);
    for (int v = 0; v < 4; ++v) {
        ExpectAlong(mesh->tangents[v], -1, 0, 0, "tangent", v);
        ExpectAlong(mesh->binormals[v], 0, 1, 0, "binormal", v);
    }
}

TEST(TangentFrames, TheLastFaceThatUsesAVertexDecidesItsTangent) {
    // The first triangle (0, 1, 2) has u growing with x; the second (0, 2, 3), with u = 0, 1,
    // 1 at (0, 0), (1, 1), (0, 1), has u growing with y.
    std::unique_ptr<KivMesh> mesh = UnifiedQuad({{0, 0}, {1, 0}, {1, 1}, {1, 0}});
    ASSERT_EQ(Frames(*mesh, false), 0);
    // Vertices 0 and 2 lie in both faces and end up with the second one's direction. Averaging
    // would point them along (0.71, 0.71, 0) instead.
    ExpectAlong(mesh->tangents[1], 1, 0, 0, "first face only", 1);
    for (int v : {0, 2, 3}) {
        ExpectAlong(mesh->tangents[v], 0, 1, 0, "second face", v);
    }
    EXPECT_EQ(mesh->binormals, nullptr) << "binormals neither requested nor present";
}

TEST(TangentFrames, NonFiniteCornersAreRepairedAndNeverReachAFrame) {
    std::unique_ptr<KivMesh> mesh = UnifiedQuad({{0, 0}, {1, 0}, {1, 1}, {0, NAN}});
    mesh->vertices[2][1] = INFINITY;
    ASSERT_EQ(Frames(*mesh, true), 0);
    // One infinite coordinate costs the vertex its whole position, and the u of its UV, a finite 1
    // before the call, is reset as well.
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(mesh->vertices[2][a], 0.0f);
    EXPECT_EQ(mesh->uvs[2][0], 0.0f);
    EXPECT_EQ(mesh->uvs[3][1], 0.0f);
    for (int v = 0; v < 4; ++v)
        for (int a = 0; a < 3; ++a) {
            EXPECT_TRUE(std::isfinite(mesh->tangents[v][a]));
            EXPECT_TRUE(std::isfinite(mesh->binormals[v][a]));
        }
}

TEST(TangentFrames, ArraysOfAnOldSizeAreReplacedBothOfThem) {
    std::unique_ptr<KivMesh> mesh = UnifiedQuad({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Frames of a former numbering with two vertices only.
    mesh->tangentCount = mesh->binormalCount = 2;
    mesh->tangents = HostMeshes::Allocate<float[3]>(2);
    mesh->binormals = HostMeshes::Allocate<float[3]>(2);
    // Binormals are not requested, but the array that is present no longer fits four vertices, so
    // it is rebuilt along with the tangents.
    ASSERT_EQ(Frames(*mesh, false), 0);
    EXPECT_EQ(mesh->tangentCount, 4);
    EXPECT_EQ(mesh->binormalCount, 4);
    ExpectAlong(mesh->binormals[3], 0, 1, 0, "binormal", 3);
}

TEST(TangentFrames, MissingArraysAndShortFacesAreReadAsNothing) {
    std::unique_ptr<KivMesh> noUVs = UnifiedQuad({});
    ASSERT_EQ(Frames(*noUVs, true), 0);
    EXPECT_EQ(noUVs->tangents, nullptr);
    EXPECT_EQ(noUVs->tangentCount, 0);

    // No normals, a face with UV indices of none, a face of two corners, and a face whose
    // vertex lies past the UV count (a mesh that is not unified).
    std::unique_ptr<KivMesh> mesh =
        HostMeshes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}},
                                 {{0, 1, 2}, {0, 1}, {2, 3, 4}, {1, 2, 3}});
    HostMeshes::SetUVs(*mesh, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    mesh->faces[3].uvIndices = nullptr;
    ASSERT_EQ(Frames(*mesh, true), 0);
    // The other face that uses vertex 0 has just two corners, so the tangent has to come from the
    // first face, where u equals x.
    ExpectAlong(mesh->tangents[0], 1, 0, 0, "tangent", 0);
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(mesh->binormals[0][a], 0.0f) << "no normal, so n × T is zero";
}

TEST(TangentFrames, OutOfMemoryLeavesNoFrames) {
    ExpectCleanUnderEachAllocationFailure([](CountingAllocatorHooks& hooks) {
        std::unique_ptr<KivMesh> mesh;
        hooks.Reliably([&] { mesh = UnifiedQuad({{0, 0}, {1, 0}, {1, 1}, {0, 1}}); });
        // Running out of memory is reported as err 3 and not thrown; an escaping exception would
        // fail the test.
        const int err = Frames(*mesh, true);
        EXPECT_EQ(err, hooks.FailureHappened() ? 3 : 0);
    });
}

TEST(TangentFrames, TheLogPrintsOneLinePerCorner) {
    std::unique_ptr<KivMesh> mesh = UnifiedQuad({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // No binormals are built here, hence the plain (0 0 0) in the expected line. Face 1 is (0, 2,
    // 3), so vertex 0 comes first.
    ASSERT_EQ(Frames(*mesh, false), 0);
    FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    KivCalculateTangentAndBinormalForFace(mesh.get(), 1, log);
    // A stream that was written to has to be repositioned before it can be read.
    std::rewind(log);
    char line[256];
    ASSERT_NE(std::fgets(line, sizeof(line), log), nullptr);
    EXPECT_EQ(std::string(line),
              "Tangent/Binormal for vertex 0 - (1.000000 0.000000 0.000000)(0 0 0)\n");
    std::fclose(log);
}

TEST(FaceTangentFrame, IsTheSameInEitherCornerOrderAndNeverTouchesTheMesh) {
    std::unique_ptr<KivMesh> mesh = UnifiedQuad({{0, 0}, {2, 0}, {2, 4}, {0, 4}});
    // Vertex 3 is no corner of face 0, so the first two queries stay finite. Face 1 does use it.
    mesh->vertices[3][0] = NAN;
    gml::Vector4f t, b, tr, br;
    KivCalculateSSETangentBinormalForFace(t, b, mesh.get(), 0, false, nullptr);
    KivCalculateSSETangentBinormalForFace(tr, br, mesh.get(), 0, true, nullptr);
    for (int a = 0; a < 4; ++a) {
        EXPECT_NEAR(t[a], tr[a], 1e-6f);
        EXPECT_NEAR(b[a], br[a], 1e-6f);
    }
    EXPECT_NEAR(t[0], 0.5f, 1e-6f);   // dP/du: x grows by 1 while u grows by 2
    EXPECT_NEAR(b[1], 0.25f, 1e-6f);  // dP/dv
    EXPECT_EQ(t[3], 0.0f);
    KivCalculateSSETangentBinormalForFace(t, b, mesh.get(), 1, false, nullptr);
    EXPECT_TRUE(std::isnan(mesh->vertices[3][0])) << "the face query repairs nothing";
    // The mesh has two faces. An index past them gives the x and y axes as defaults.
    KivCalculateSSETangentBinormalForFace(t, b, mesh.get(), 7, false, nullptr);
    EXPECT_EQ(t, gml::Direction(1, 0, 0));
    EXPECT_EQ(b, gml::Direction(0, 1, 0));
}

TEST(FaceTangentFrame, VerticesReadAsPoints) {
    std::unique_ptr<KivMesh> mesh = UnifiedQuad({});
    gml::Vector4f p;
    GetMeshVertexAsKivfloat4(p, mesh.get(), 2);
    EXPECT_EQ(p, gml::Point(1, 1, 0));
    GetMeshVertexAsKivfloat4(p, nullptr, 0);
    EXPECT_EQ(p, gml::Point(0, 0, 0));
    // 4 equals the vertex count and is the first index out of range; like a null mesh, it reads as
    // the origin.
    GetMeshVertexAsKivfloat4(p, mesh.get(), 4);
    EXPECT_EQ(p, gml::Point(0, 0, 0));
}
