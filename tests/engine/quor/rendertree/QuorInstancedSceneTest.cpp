// Whole scenes through the instance graph: meshes realised per occurrence, the scene tree built
// over the render tree, and rays walked through it, checked against brute force; and vertex
// records realised through nested placements, checked against a double-precision reference.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "engine/quor/src/DataStructs/QuorSceneBuildNode.h"
#include "engine/quor/src/DataStructs/QuorTriTreeNode.h"
#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/primitive/QuorTriangleRayTest.h"
#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalks.h"
#include "engine/quor/src/rendertree/QuorRenderTree.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedTriMesh.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"
#include "tests/engine/quor/geometry/QuorSceneKit.h"

namespace {

using namespace Quor;
using quor_test::SceneKit;

// The render tree as the scene tree build reads it.
class Snapshot {
  public:
    // Copies the tree's structure at once. Leaves hold the triangle tree that the render tree
    // hands out, not copies of its triangles, so keep the render tree while the snapshot is in
    // use.
    explicit Snapshot(RenderTree* root) { take(root, mRoot); }
    const SceneBuildNode& root() const { return mRoot; }

  private:
    // Works depth first into a slot the caller already owns. A leaf sets its triangle tree and
    // returns, leaving its child fields at their defaults.
    void take(RenderTree* node, SceneBuildNode& out) {
        out.mBounds = node->getBoundingBox();
        out.mnWeight = node->getElementCount();
        if (node->isLeaf()) {
            out.mpTriTree = node->getTriMeshTree();
            return;
        }
        // The reference stays in use while the recursion appends more arrays to mStore. A deque
        // keeps references to its elements valid when it grows at the end; a vector of vectors
        // could reallocate and leave this one dangling. Each array gets its full size here, so the
        // pointer to its data stays good too.
        std::vector<SceneBuildNode>& children = mStore.emplace_back(node->getNumberOfChildren());
        for (int i = 0; i < node->getNumberOfChildren(); ++i)
            take(node->getChild(i), children[i]);
        out.mnChildCount = node->getNumberOfChildren();
        out.mpChildren = children.data();
    }

    SceneBuildNode mRoot;
    // One child array per inner node. The mpChildren pointers lead into these arrays, so the nodes
    // are usable only while this object lives.
    std::deque<std::vector<SceneBuildNode>> mStore;
};

// Appends in pre-order, once per occurrence and without removing duplicates. The cast yields null
// for a node that carries no such mesh, and its children are visited all the same.
void CollectMeshes(RenderTree* node, std::vector<TransformedTriMesh*>& out) {
    if (auto* mesh = dynamic_cast<TransformedTriMesh*>(node->getTransformedGeometry()))
        out.push_back(mesh);
    for (int i = 0; i < node->getNumberOfChildren(); ++i)
        CollectMeshes(node->getChild(i), out);
}

RayQueryContext Ray(const float4& origin, const float4& direction) {
    RayQueryContext ray;
    ray.mvOrigin = origin;
    ray.setDirection(direction);
    ray.mfTMin = 0.0f;
    // The searches lower mfTMax to the nearest hit distance, so it starts far beyond the scene.
    ray.mfTMax = 1e16f;
    return ray;
}

// The nearest hit distance of a ray with the triangle's corners, in double precision.
double DoubleDistance(const Triangle& triangle, const RayQueryContext& ray) {
    std::array<double, 3> a, e1, e2, o, d;
    for (int i = 0; i < 3; ++i) {
        a[i] = triangle.corner(0)[i];
        // a[i] is already a double, so the edges are subtracted in double precision.
        e1[i] = triangle.corner(1)[i] - a[i];
        e2[i] = triangle.corner(2)[i] - a[i];
        o[i] = ray.mvOrigin[i];
        d[i] = ray.mvDirection[i];
    }
    const auto cross = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
        return std::array<double, 3>{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2],
                                     p[0] * q[1] - p[1] * q[0]};
    };
    const auto dot = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
        return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    };
    const std::array<double, 3> n = cross(e1, e2);
    const std::array<double, 3> ao{a[0] - o[0], a[1] - o[1], a[2] - o[2]};
    // Meets the triangle's plane only and does not test whether the point lies inside, so pass a
    // triangle the ray is known to hit. The length of n cancels out. For a triangle in the plane z
    // = 5, a ray from the origin and d = (0, 0, 2), the result is 5 / 2 = 2.5, counted in lengths
    // of d.
    return dot(n, ao) / dot(n, d);
}

// Half a million triangles: two meshes, each used many times, in groups that are themselves
// shared (the second use of a group is a copy of its subtree) and placed through mirrors,
// rotations and non-uniform scales.
TEST(QuorInstancedScene, NestedSharedAndMirroredInstancesWalkLikeBruteForce) {
    quor_test::PlainPreShaders preShaders;
    quor_test::LogCapture quorlog;
    SceneKit kit;
    Ref<TriangleMesh> big = kit.bumpyGrid(100);   // 20,000 triangles
    Ref<TriangleMesh> small = kit.bumpyGrid(50);  // 5,000 triangles

    const auto placed = [](float tx, float ty, float tz, float angle, float sx, float sy,
                           float sz) {
        Ref<ConstTransformer> t(new ConstTransformer);
        t->translate(tx, ty, tz);
        t->rotate(angle, 0.3f, 1.0f, 0.2f);
        t->scale(sx, sy, sz);
        return t;
    };
    Ref<GeometryGroupInst> cluster(new GeometryGroupInst);
    // The x scale grows from 1.0 to 2.2, and k = 1 and k = 3 are mirrored in z, so both
    // orientations occur within one cluster.
    for (int k = 0; k < 5; ++k)
        cluster->addChild(kit.instance(big, placed(1.3f * k, 0.2f * k, 0.5f * k, 17.0f * k,
                                                   1.0f + 0.3f * k, 1.0f, k % 2 ? -1.0f : 1.0f)));
    Ref<GeometryGroupInst> district(new GeometryGroupInst);
    district->addChild(cluster);
    Ref<GeometryGroupInst> mirrored(new GeometryGroupInst);
    mirrored->setTransformer(placed(0, 4, 0, 0, -1, 1, 1));
    mirrored->addChild(cluster);  // a copy of the cluster, seen in a mirror
    district->addChild(mirrored);
    Ref<GeometryInst> shared = kit.instance(small, placed(2, -2, 1, 45, 3, 3, 0.5f));
    // The four uses share one placement and lie exactly on top of one another, so rays meet ties.
    // This is why the checks below compare distances and not which triangle was hit.
    for (int k = 0; k < 4; ++k)
        district->addChild(shared);
    Ref<GeometryGroupInst> world(new GeometryGroupInst);
    world->addChild(district);
    Ref<GeometryGroupInst> far(new GeometryGroupInst);
    far->setTransformer(placed(0, 0, 9, 180, 1, -1, 1));
    far->addChild(district);
    world->addChild(far);
    world->addChild(cluster);

    RenderTree* root = world->getRenderTree();
    // A cluster is 5 × 20,000 = 100,000 triangles and a district 2 × 100,000 + 4 × 5,000 =
    // 220,000. Two districts and one more cluster make 540,000.
    ASSERT_EQ(root->getElementCount(), 2 * (2 * 100000 + 4 * 5000) + 100000);
    std::vector<TransformedTriMesh*> meshes;
    CollectMeshes(root, meshes);
    // Each district brings 10 big and 4 small meshes, and the last cluster 5 more: 33 in all.
    ASSERT_EQ(meshes.size(), 2u * (10 + 4) + 5);

    // Declared before the structure, so it is destroyed after it and its child arrays last through
    // the build and every walk.
    const Snapshot snapshot(root);
    RayQueryStruct structure;
    ASSERT_TRUE(structure.buildFromHierarchy(snapshot.root()));

    // The seed is fixed, but the standard leaves the distributions' algorithms to the library, so
    // the rays may differ between platforms. An added or removed draw shifts every ray after it.
    std::mt19937 random(500000);
    const BBox& box = root->getBoundingBox();
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Picks a point in the scene box widened on each side by grow times its extent: for 0 to 10
    // and grow 0.3, the range is -3 to 13.
    const auto inBox = [&](float grow) {
        float4 p(0, 0, 0, 1);
        for (int a = 0; a < 3; ++a) {
            const float lo = box.mvMin[a], hi = box.mvMax[a], pad = grow * (hi - lo);
            p[a] = lo - pad + unit(random) * (hi - lo + 2 * pad);
        }
        return p;
    };
    // A random triangle's centre, so that most rays meet something.
    std::uniform_int_distribution<size_t> whichMesh(0, meshes.size() - 1);
    // The mesh is drawn first and the triangle second, so small meshes are aimed at as often as
    // big ones: 8 of 33 draws on average, though they hold under a tenth of the triangles.
    const auto aimPoint = [&]() {
        TransformedTriMesh* mesh = meshes[whichMesh(random)];
        std::uniform_int_distribution<int> whichTriangle(0, mesh->getElementCount() - 1);
        const Triangle& t = *mesh->getTriangle(whichTriangle(random));
        float4 c = (t.corner(0) + t.corner(1) + t.corner(2)) * (1.0f / 3.0f);
        c[3] = 1.0f;
        return c;
    };
    std::vector<RayQueryContext> rays;
    for (int i = 0; i < 300; ++i) {
        // Two rays in three aim at a triangle's centre; the others aim anywhere in the box and may
        // miss. Both points have w = 1, so their difference has w = 0, as a direction needs.
        const float4 from = inBox(0.3f), to = i % 3 ? aimPoint() : inBox(0.0f);
        rays.push_back(Ray(from, to - from));
    }
    // Rays along the axes, with two direction components exactly zero, which the random rays above
    // hardly ever give. The axis changes with each ray and the sign after every three.
    for (int i = 0; i < 150; ++i) {
        const int axis = i % 3;
        float4 direction(0, 0, 0, 0);
        direction[axis] = (i / 3) % 2 ? 1.0f : -1.0f;
        float4 from = i % 5 ? aimPoint() : inBox(0.2f);
        // Steps back against the direction by 0.5 to 5.5, so that the ray passes through the
        // chosen point instead of starting on it.
        from[axis] -= direction[axis] * (0.5f + 5.0f * unit(random));
        rays.push_back(Ray(from, direction));
    }

    int hits = 0;
    for (const RayQueryContext& start : rays) {
        RayQueryContext walked = start;
        const bool hit = findNearestTriangleHit(structure, walked, false);
        // Starts from a fresh copy, since the walk has already lowered mfTMax in its own. Testing
        // every triangle against this one query leaves the nearest hit in it. That is 540,000
        // tests per ray for 450 rays, by far the larger share of the work.
        RayQueryContext brute = start;
        for (TransformedTriMesh* mesh : meshes)
            for (int t = 0; t < mesh->getElementCount(); ++t)
                TestTriangle<false, TriangleVisibility::ByRayKind, true>(*mesh->getTriangle(t),
                                                                         brute);
        ASSERT_EQ(hit, brute.mpHit != nullptr);
        if (!hit) continue;
        ++hits;
        // Equality is exact on purpose: the walk must reach the same float as the single triangle
        // test. Only the double reference below gets a tolerance, relative above distance 1 and
        // absolute under it.
        EXPECT_EQ(walked.mfTMax, brute.mfTMax);
        const double exact = DoubleDistance(*static_cast<Triangle*>(brute.mpHit), start);
        EXPECT_NEAR(brute.mfTMax, exact, 1e-4 * std::max(1.0, exact));
    }
    // 320 of the 450 rays are aimed at a triangle's centre, so this bound keeps the test from
    // passing on misses alone.
    EXPECT_GT(hits, 250);
}

// One interleaved array (position, normal, texture coordinates) beside separate float tangents
// and byte colours, realised under a non-uniform scale, a rotation and a translation on two
// levels: every record slot agrees with the same products worked out in double precision.
TEST(QuorInstancedScene, VertexRecordsMatchADoubleReferenceUnderNonUniformScale) {
    quor_test::PlainPreShaders preShaders;
    // Eight floats without padding: the stride is 32 bytes, with the normal at byte 12 and the
    // texture coordinates at byte 24.
    struct Interleaved {
        float position[3];
        float normal[3];
        float uv[2];
    };
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    constexpr int kVertices = 40;
    std::vector<Interleaved> vertices(kVertices);
    std::vector<float> tangents(3 * kVertices);
    std::vector<uint8_t> colours(4 * kVertices);
    std::vector<uint32_t> faces;
    for (int v = 0; v < kVertices; ++v) {
        for (float& x : vertices[v].position)
            x = 3 * value(random);
        // Normals and tangents keep their random lengths. The reference does not normalise either,
        // so the lengths are checked along with the directions.
        for (float& x : vertices[v].normal)
            x = value(random);
        vertices[v].uv[0] = value(random);
        vertices[v].uv[1] = value(random);
        for (int i = 0; i < 3; ++i)
            tangents[3 * v + i] = value(random);
        for (int i = 0; i < 4; ++i)
            colours[4 * v + i] = static_cast<uint8_t>(random() % 256);
    }
    // Overlapping triples (0, 1, 2), (1, 2, 3) and so on give 38 triangles that use every vertex.
    for (int f = 0; f + 2 < kVertices; ++f)
        faces.insert(faces.end(), {uint32_t(f), uint32_t(f + 1), uint32_t(f + 2)});

    Ref<TriangleMesh> mesh(new TriangleMesh);
    mesh->setSize(kVertices, static_cast<int>(faces.size() / 3));
    const int stride = sizeof(Interleaved);
    mesh->setVertexStream(eVertexPosition, 3, FLOAT, vertices[0].position, stride);
    mesh->setVertexStream(eVertexNormal, 3, FLOAT, vertices[0].normal, stride);
    mesh->setVertexStream(eVertexUV0, 2, FLOAT, vertices[0].uv, stride);
    // Stride 0 means tightly packed here: 12 bytes per tangent and 4 per colour.
    mesh->setVertexStream(eVertexTangent, 3, FLOAT, tangents.data(), 0);
    mesh->setVertexStream(eVertexColor0, 4, UNSIGNED_BYTE, colours.data(), 0);
    mesh->setFaceStream(eFaceIndices, 3, UNSIGNED_INT, faces.data(), 0);

    SceneKit kit;
    Ref<ConstTransformer> local(new ConstTransformer);
    local->rotate(33, 1, 2, 3);
    local->scale(2.5f, 0.4f, -1.5f);
    Ref<ConstTransformer> outer(new ConstTransformer);
    outer->translate(7, -3, 2);
    outer->scale(1, 3, 1);
    Ref<GeometryInst> inst = kit.instance(mesh, local);
    Ref<GeometryGroupInst> group(new GeometryGroupInst);
    group->setTransformer(outer);
    group->addChild(inst);
    // Asked for after the instance has joined the group, so that the outer placement is part of
    // the result.
    RenderTree* node = inst->getRenderTree();
    ASSERT_GT(node->getElementCount(), 0);
    auto* realised = dynamic_cast<TransformedTriMesh*>(node->getTransformedGeometry());
    ASSERT_NE(realised, nullptr);
    // Five streams, each widened to a slot of four floats, even the two-component texture
    // coordinates.
    ASSERT_EQ(realised->getStructSize(), 5u * 16u);

    // World = outer · local in double; normals by the transpose of its inverse (3 × 3 part).
    double w[3][4] = {};
    const gml::Matrix4f lo = local->matrix(), ou = outer->matrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                w[r][c] += double(ou(r, k)) * double(lo(k, c));
    // The scales multiply to 2.5 × 0.4 × -1.5 × 3 = -4.5 and the rotation adds nothing, so det is
    // negative. Dividing by it, sign included, keeps the expected normals from being flipped.
    const double det = w[0][0] * (w[1][1] * w[2][2] - w[1][2] * w[2][1]) -
                       w[0][1] * (w[1][0] * w[2][2] - w[1][2] * w[2][0]) +
                       w[0][2] * (w[1][0] * w[2][1] - w[1][1] * w[2][0]);
    double normalMatrix[3][3];  // cofactors / det = (W⁻¹)ᵀ
    // The cyclic indices give each cofactor its sign without a separate factor: r = 0, c = 1
    // yields w[1][2] * w[2][0] - w[1][0] * w[2][2], the minor already negated.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            normalMatrix[r][c] = (w[(r + 1) % 3][(c + 1) % 3] * w[(r + 2) % 3][(c + 2) % 3] -
                                  w[(r + 1) % 3][(c + 2) % 3] * w[(r + 2) % 3][(c + 1) % 3]) /
                                 det;

    const int32_t* offsets = realised->getOffsets();
    for (int v = 0; v < kVertices; ++v) {
        const auto* record = reinterpret_cast<const float*>(realised->getVertexRecord(v));
        // Offsets are in bytes and the record is read as floats, hence the division by 4.
        const auto slot = [&](int bit) { return record + offsets[bit] / 4; };
        for (int r = 0; r < 3; ++r) {
            // Only the position starts from the translation. Normal and tangent both go through
            // normalMatrix.
            double p = w[r][3], n = 0, t = 0;
            for (int c = 0; c < 3; ++c) {
                p += w[r][c] * vertices[v].position[c];
                n += normalMatrix[r][c] * vertices[v].normal[c];
                t += normalMatrix[r][c] * tangents[3 * v + c];
            }
            EXPECT_NEAR(slot(0)[r], p, 1e-4 * (1 + std::abs(p))) << v;
            EXPECT_NEAR(slot(1)[r], n, 1e-4 * (1 + std::abs(n))) << v;
            EXPECT_NEAR(slot(2)[r], t, 1e-4 * (1 + std::abs(t))) << v;
        }
        // The fourth component is filled in, 1 for a point and 0 for a normal, and must be exact.
        EXPECT_EQ(slot(0)[3], 1.0f);
        EXPECT_EQ(slot(1)[3], 0.0f);
        // Bytes are mapped to 0 to 1, so 51 becomes 0.2.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(slot(4)[i], colours[4 * v + i] / 255.0, 1e-6) << v;
        // Texture coordinates pass through untransformed, hence the exact comparison, and are
        // padded to (u, v, 0, 1).
        EXPECT_EQ(slot(6)[0], vertices[v].uv[0]);
        EXPECT_EQ(slot(6)[1], vertices[v].uv[1]);
        EXPECT_EQ(slot(6)[2], 0.0f);
        EXPECT_EQ(slot(6)[3], 1.0f);
    }
}

}  // namespace
