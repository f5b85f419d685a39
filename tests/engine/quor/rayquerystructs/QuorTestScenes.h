/*
 * Carries geometry from a generator's MeshData through a RealisedMesh, which transforms the
 * vertices and builds a tree, into a TestScene node and from there into the snapshot made by
 * hierarchy(). The snapshot lives in the scene and points at trees owned by its meshes, so the
 * scene must outlive its readers, and a further hierarchy() call overwrites it. BruteForceNearest
 * and BruteForceAny run the single-triangle test over the same records without a tree, which gives
 * results to compare walks with. A mesh that runs out of memory is marked, and failed() reports
 * it.
 */
#pragma once
// Triangle scenes for the tests and benchmarks of the triangle trees, the scene tree and the
// walks. RealisedMesh realises a triangle soup in world space the way a transformed mesh does
// (16-byte vertex records under a placement, one triangle record per face that is not
// degenerate, a triangle tree); TestScene places such meshes under nested groups and hands the
// ray query structure its snapshot of the hierarchy. Generators make the shapes the tests
// need: random soups, flat grids, slivers, duplicates, spheres, and OBJ files.
//
// Memory of the realised meshes comes from the ray tracer's global allocator, like the real
// thing, so counting allocators see it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/DataStructs/QuorGridTreeBuilder.h"
#include "engine/quor/src/DataStructs/QuorSceneBuildNode.h"
#include "engine/quor/src/DataStructs/QuorTriTreeNode.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/primitive/QuorTriangle.h"
#include "engine/quor/src/primitive/QuorTriangleRayTest.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"

namespace quor_test {

using Quor::float4;

// Indices are not checked against the vertex count here or when the mesh is realised, so whoever
// fills the arrays must keep them in range.
struct MeshData {
    std::vector<float> positions;   // x, y, z per vertex
    std::vector<uint32_t> indices;  // three per face
    // When not empty it must cover every face, because RealisedMesh then reads the entry of each
    // face without a bounds check.
    std::vector<uint8_t> flags;     // one per face, or empty for the default word

    int faceCount() const { return static_cast<int>(indices.size() / 3); }
    int vertexCount() const { return static_cast<int>(positions.size() / 3); }
    void addVertex(float x, float y, float z) { positions.insert(positions.end(), {x, y, z}); }
    void addFace(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
    // Corners are not shared between calls: the first triangle uses vertices 0, 1, 2 and the
    // second 3, 4, 5. The w components are dropped, and no flag is added.
    void addTriangle(const float4& a, const float4& b, const float4& c) {
        const auto base = static_cast<uint32_t>(vertexCount());
        addVertex(a[0], a[1], a[2]);
        addVertex(b[0], b[1], b[2]);
        addVertex(c[0], c[1], c[2]);
        addFace(base, base + 1, base + 2);
    }
    // Flags are simply joined, so two meshes with faces should either both carry flags or both
    // have none; otherwise the flags no longer line up with the faces. The other mesh must be a
    // different object, since its arrays are read while these grow.
    void append(const MeshData& other) {
        // Taken before the positions are inserted: with 4 vertices already here, index 2 of the
        // other mesh becomes 6.
        const auto base = static_cast<uint32_t>(vertexCount());
        positions.insert(positions.end(), other.positions.begin(), other.positions.end());
        for (uint32_t index : other.indices)
            indices.push_back(base + index);
        flags.insert(flags.end(), other.flags.begin(), other.flags.end());
    }
};

// Scales first and then translates, with the translation in the last column: sx = 2 and tx = 3
// take x = 1 to 5.
inline gml::Matrix4f Placement(float sx, float sy, float sz, float tx, float ty, float tz) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = sx;
    m(1, 1) = sy;
    m(2, 2) = sz;
    m(0, 3) = tx;
    m(1, 3) = ty;
    m(2, 3) = tz;
    return m;
}

// Turns counter-clockwise seen from +z, so a quarter turn takes +x to +y.
inline gml::Matrix4f RotationZ(float radians) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    m(0, 0) = std::cos(radians);
    m(0, 1) = -std::sin(radians);
    m(1, 0) = std::sin(radians);
    m(1, 1) = std::cos(radians);
    return m;
}

// The base class supplies build(), mTreeAlloc and releaseBuildArrays(). All work happens in the
// constructor, which reports a refused allocation through failed() and still leaves an object
// whose tree() can be read.
class RealisedMesh : public Quor::GridTreeBuilder<Quor::TriTreeNode, Quor::Triangle> {
  public:
    // The tree is built on pool when one is given (its blocks on the workers for a large mesh).
    RealisedMesh(const MeshData& mesh, const gml::Matrix4f& placement,
                 Quor::ThreadLoopGroup* pool = nullptr) {
        // Copied because mSource keeps a raw pointer into this array, which must remain valid
        // after the caller's mesh is gone.
        mIndices = mesh.indices;
        const int vertices = mesh.vertexCount();
        const int faces = mesh.faceCount();
        // Set up before any early return, so that tree() points at an empty node for a mesh
        // without faces or after a failure; TestScene::hierarchy() dereferences it unchecked.
        mEmptyRoot.setEmpty();
        mpRoot = &mEmptyRoot;
        if (vertices == 0 || faces == 0) return;
        mpRecords = static_cast<float4*>(
            Quor::GlobalPlaceAligned(static_cast<std::size_t>(vertices) * sizeof(float4)));
        mpTriangles = static_cast<Quor::Triangle*>(Quor::GlobalPlaceAligned(
            static_cast<std::size_t>(faces) * sizeof(Quor::Triangle), Quor::kPrimitiveAlignment));
        // One of the two blocks may have been obtained. Returning normally completes the object,
        // so its destructor still runs and releases that block.
        if (mpRecords == nullptr || mpTriangles == nullptr) {
            mbFailed = true;
            return;
        }
        for (int v = 0; v < vertices; ++v) {
            const float* p = &mesh.positions[3 * static_cast<std::size_t>(v)];
            // With w = 1 the translation column of the placement takes effect.
            const float4 local(p[0], p[1], p[2], 1.0f);
            mpRecords[v] = placement * local;
        }
        // The records reach their corners through these pointers and strides: 12 bytes per index
        // triple and 16 per vertex. Neither array may move or be freed while the triangles are in
        // use.
        mSource.mpFaceIndices = reinterpret_cast<const uint8_t*>(mIndices.data());
        mSource.mnFaceIndexStride = 3 * sizeof(uint32_t);
        mSource.mpVertexRecords = reinterpret_cast<const uint8_t*>(mpRecords);
        mSource.mnVertexRecordStride = sizeof(float4);
        for (int f = 0; f < faces; ++f) {
            // The slot advances only when setUp accepts the face, so a rejected record is
            // overwritten by the next one and the array stays free of gaps. If face 1 is
            // degenerate, face 2 lands in slot 1; the face number f is therefore passed
            // separately.
            Quor::Triangle* record = new (mpTriangles + mnTriangles) Quor::Triangle();
            const uint32_t* corner = &mIndices[3 * static_cast<std::size_t>(f)];
            const float4& a = mpRecords[corner[0]];
            const float4& b = mpRecords[corner[1]];
            const float4& c = mpRecords[corner[2]];
            const double A[3] = {a[0], a[1], a[2]};
            // Widening one operand first makes the subtraction run in double, which keeps digits
            // that a float difference of nearby large coordinates would round away.
            const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
            const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
            const uint32_t flags = mesh.flags.empty()
                                       ? uint32_t{Quor::kTriangleDefaultFlags}
                                       : uint32_t{mesh.flags[static_cast<std::size_t>(f)]};
            if (record->setUp(A, e1, e2, f, flags, nullptr, nullptr, &mSource)) ++mnTriangles;
        }
        // An eighth of the triangle count but at least 256, set before the build allocates: 300
        // triangles give 256, and 15000 give 1875.
        mTreeAlloc.setChunkSize(static_cast<uint64_t>(std::max(256, mnTriangles / 8)));
        if (mnTriangles > 0) {
            Quor::TriTreeNode* root = build(mnTriangles, mpTriangles, pool);
            // mpRoot keeps pointing at the empty node here, while the triangle records and their
            // count remain.
            if (root == nullptr) {
                mbFailed = true;
                return;
            }
            mpRoot = root;
        }
    }
    // Runs for empty and failed meshes too, so either block pointer may still be null here.
    ~RealisedMesh() {
        releaseBuildArrays();
        mTreeAlloc.clear();
        Quor::GlobalReleaseAligned(mpTriangles);
        Quor::GlobalReleaseAligned(mpRecords);
    }
    // A copy would release the same blocks twice, and its pointers would still lead into the
    // source object's index array and empty root.
    RealisedMesh(const RealisedMesh&) = delete;
    RealisedMesh& operator=(const RealisedMesh&) = delete;

    bool failed() const { return mbFailed; }
    int triangleCount() const { return mnTriangles; }
    Quor::Triangle* triangles() const { return mpTriangles; }
    const Quor::TriTreeNode* tree() const { return mpRoot; }
    const float4* records() const { return mpRecords; }

  private:
    std::vector<uint32_t> mIndices;
    float4* mpRecords = nullptr;
    Quor::Triangle* mpTriangles = nullptr;
    // Counts accepted records and can be lower than the mesh's face count.
    int mnTriangles = 0;
    Quor::TriangleVertexSource mSource;
    Quor::TriTreeNode mEmptyRoot;
    Quor::TriTreeNode* mpRoot = nullptr;
    bool mbFailed = false;
};

// Meshes placed under a tree of groups; node 0 is the root group.
class TestScene {
  public:
    // Creates the root up front, so that 0 is a valid parent for the first group or instance.
    TestScene() { mNodes.push_back(Node{}); }

    // Returns the index to pass as a later parent. The parent must be an existing group: the index
    // is not checked, and children hung under a mesh node would be missing from that node's
    // snapshot entry.
    int addGroup(int parent) {
        mNodes.push_back(Node{});
        mNodes[static_cast<std::size_t>(parent)].children.push_back(
            static_cast<int>(mNodes.size()) - 1);
        return static_cast<int>(mNodes.size()) - 1;
    }
    // An occurrence of mesh under the group, realised under placement (the caller composes
    // the placements of nested groups).
    int addInstance(int parent, const MeshData& mesh, const gml::Matrix4f& placement) {
        // The mesh is realised at once, with whichever global allocator is installed at this
        // moment. Adding the same MeshData twice makes two independent sets of triangles.
        mMeshes.push_back(std::make_unique<RealisedMesh>(mesh, placement));
        Node node;
        node.mesh = static_cast<int>(mMeshes.size()) - 1;
        mNodes.push_back(node);
        mNodes[static_cast<std::size_t>(parent)].children.push_back(
            static_cast<int>(mNodes.size()) - 1);
        return static_cast<int>(mNodes.size()) - 1;
    }
    int addInstance(const MeshData& mesh,
                    const gml::Matrix4f& placement = gml::Matrix4f::Identity()) {
        return addInstance(0, mesh, placement);
    }

    // The snapshot of the hierarchy, children of a group consecutive.
    const Quor::SceneBuildNode& hierarchy() {
        // Sized in full before filling, because mpChildren points into this array and growth would
        // leave those pointers dangling.
        mSnapshot.assign(mNodes.size(), Quor::SceneBuildNode{});
        std::vector<int> order{0};
        std::vector<int> slot(mNodes.size(), 0);
        // The list grows while it is walked, which lays the nodes out breadth-first and puts
        // siblings side by side. If the root holds group 1 and mesh 3, and group 1 holds mesh 2,
        // the order is 0, 1, 3, 2 and mesh 3 gets slot 2.
        for (std::size_t i = 0; i < order.size(); ++i)
            for (int child : mNodes[static_cast<std::size_t>(order[i])].children) {
                slot[static_cast<std::size_t>(child)] = static_cast<int>(order.size());
                order.push_back(child);
            }
        // Children sit in later slots than their parent, so walking backwards finishes their
        // bounds and weights before the parent sums them. A group without children keeps the
        // default node.
        for (std::size_t i = order.size(); i-- > 0;) {
            const Node& node = mNodes[static_cast<std::size_t>(order[i])];
            Quor::SceneBuildNode& out = mSnapshot[i];
            out = Quor::SceneBuildNode{};
            if (node.mesh >= 0) {
                const RealisedMesh& mesh = *mMeshes[static_cast<std::size_t>(node.mesh)];
                out.mpTriTree = mesh.tree();
                out.mBounds = mesh.tree()->mBounds;
                out.mnWeight = mesh.tree()->mnCount;
            } else if (!node.children.empty()) {
                // The slot of the first child is enough, since its siblings follow it directly.
                out.mpChildren = &mSnapshot[static_cast<std::size_t>(
                    slot[static_cast<std::size_t>(node.children.front())])];
                out.mnChildCount = static_cast<int>(node.children.size());
                for (int c = 0; c < out.mnChildCount; ++c) {
                    out.mBounds.grow(out.mpChildren[c].mBounds);
                    out.mnWeight += out.mpChildren[c].mnWeight;
                }
            }
        }
        return mSnapshot[0];
    }

    int64_t triangleCount() const {
        int64_t n = 0;
        for (const auto& mesh : mMeshes)
            n += mesh->triangleCount();
        return n;
    }
    // Worth checking before comparing results: a mesh whose tree failed still offers its records
    // to forEachTriangle and triangleCount(), but enters the hierarchy as an empty tree.
    bool failed() const {
        return std::any_of(mMeshes.begin(), mMeshes.end(),
                           [](const auto& m) { return m->failed(); });
    }
    // Visits in order of insertion and hands out mutable records even though the scene is const,
    // because triangles() returns a plain pointer.
    template <class Visit>
    void forEachTriangle(Visit&& visit) const {
        for (const auto& mesh : mMeshes)
            for (int t = 0; t < mesh->triangleCount(); ++t)
                visit(mesh->triangles()[t]);
    }
    const std::vector<std::unique_ptr<RealisedMesh>>& meshes() const { return mMeshes; }

  private:
    struct Node {
        // -1 marks a group; any other value is an index into mMeshes.
        int mesh = -1;
        std::vector<int> children;
    };
    std::vector<Node> mNodes;
    // Held by pointer because a RealisedMesh can be neither copied nor moved, and because the
    // snapshot keeps addresses of root nodes that may lie inside the mesh object.
    std::vector<std::unique_ptr<RealisedMesh>> mMeshes;
    std::vector<Quor::SceneBuildNode> mSnapshot;
};

// The nearest hit over every triangle of the scene, tested in scene order: the reference the
// walks must match.
template <bool kCull>
bool BruteForceNearest(const TestScene& scene, Quor::RayQueryContext& query) {
    bool hit = false;
    scene.forEachTriangle([&](Quor::Triangle& triangle) {
        // The |= does not short-circuit, so every triangle is tested even after a hit; a later one
        // may be nearer.
        hit |=
            Quor::TestTriangle<kCull, Quor::TriangleVisibility::ByRayKind, true>(triangle, query);
    });
    return hit;
}

template <bool kCull>
bool BruteForceAny(const TestScene& scene, Quor::RayQueryContext query) {
    // The query is a copy, so the caller's ray is left untouched. After the first hit the
    // remaining triangles are visited but no longer tested.
    bool hit = false;
    scene.forEachTriangle([&](Quor::Triangle& triangle) {
        if (!hit)
            hit =
                Quor::TestTriangle<kCull, Quor::TriangleVisibility::Shadow, true>(triangle, query);
    });
    return hit;
}

// Neither w component is set here: callers pass origins with w = 1 and directions with w = 0.
inline Quor::RayQueryContext MakeRay(const float4& origin, const float4& direction,
                                     float tmin = 0.0f, float tmax = Quor::kChildRayTMax) {
    Quor::RayQueryContext query;
    query.mvOrigin = origin;
    query.setDirection(direction);
    query.mfTMin = tmin;
    query.mfTMax = tmax;
    return query;
}

// Shapes.

inline float4 RandomPoint(std::mt19937& random, float lo, float hi) {
    std::uniform_real_distribution<float> u(lo, hi);
    return float4(u(random), u(random), u(random), 1.0f);
}

inline float4 RandomDirection(std::mt19937& random) {
    // Three independent normal draws have no preferred direction, so the normalised vector is
    // uniform over the sphere; normalising points of a cube would crowd the corners.
    std::normal_distribution<float> n(0.0f, 1.0f);
    float4 d(n(random), n(random), n(random), 0.0f);
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return d / length;
}

// count triangles of about size `size` scattered in the cube [0, extent]³.
inline MeshData RandomSoup(std::mt19937& random, int count, float extent, float size) {
    MeshData mesh;
    for (int i = 0; i < count; ++i) {
        const float4 a = RandomPoint(random, 0.0f, extent);
        // RandomPoint returns w = 1, and the mask clears it so that the sum keeps the w = 1 of a
        // point. Offsets reach size along each axis, so corners can leave the cube: extent 10 and
        // size 1 allow coordinates from -1 to 11.
        mesh.addTriangle(a, a + RandomPoint(random, -size, size) * float4(1, 1, 1, 0),
                         a + RandomPoint(random, -size, size) * float4(1, 1, 1, 0));
    }
    return mesh;
}

// A flat grid of n × n quads (2 n² triangles) over [0, extent]² in the plane z = height.
inline MeshData FlatGrid(int n, float extent, float height = 0.0f) {
    MeshData mesh;
    // n must be at least 1. Neighbouring quads share vertices: n = 8 gives 81 vertices and 128
    // triangles.
    const float step = extent / static_cast<float>(n);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            mesh.addVertex(static_cast<float>(x) * step, static_cast<float>(y) * step, height);
    // Vertices are stored row by row with n + 1 in each, so for n = 8 the vertex at x = 2, y = 1
    // has index 11.
    const auto at = [n](int x, int y) { return static_cast<uint32_t>(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Both halves share the diagonal from (x, y) to (x + 1, y + 1) and wind
            // counter-clockwise seen from +z, so the whole grid faces the same way.
            mesh.addFace(at(x, y), at(x + 1, y), at(x + 1, y + 1));
            mesh.addFace(at(x, y), at(x + 1, y + 1), at(x, y + 1));
        }
    return mesh;
}

// A closed UV sphere, outward-facing (counter-clockwise seen from outside).
inline MeshData Sphere(int rings, int segments, float radius, const float4& centre) {
    MeshData mesh;
    const float pi = 3.14159265358979f;
    for (int r = 0; r <= rings; ++r) {
        // Runs from 0 at the +z pole to pi at the -z pole. The pole rings also store a full set of
        // vertices, which keeps the indexing uniform.
        const float theta = pi * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s < segments; ++s) {
            const float phi = 2.0f * pi * static_cast<float>(s) / static_cast<float>(segments);
            mesh.addVertex(centre[0] + radius * std::sin(theta) * std::cos(phi),
                           centre[1] + radius * std::sin(theta) * std::sin(phi),
                           centre[2] + radius * std::cos(theta));
        }
    }
    // The modulo closes the seam without duplicate vertices: with 12 segments, at(2, 12) is 24,
    // the same as at(2, 0).
    const auto at = [segments](int r, int s) {
        return static_cast<uint32_t>(r * segments + (s % segments));
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // In the first and last bands one half of each quad would have two corners at a pole,
            // so it is left out. Dropping it by index does not depend on the rounded sine of pi
            // being zero. Sphere(8, 12) thus has 192 - 24 = 168 faces.
            if (r > 0) mesh.addFace(at(r, s), at(r + 1, s), at(r, s + 1));
            if (r + 1 < rings) mesh.addFace(at(r, s + 1), at(r + 1, s), at(r + 1, s + 1));
        }
    return mesh;
}

// Long, very thin triangles: count of them spanning the cube [0, extent]³.
inline MeshData Slivers(std::mt19937& random, int count, float extent, float thickness) {
    MeshData mesh;
    for (int i = 0; i < count; ++i) {
        const float4 a = RandomPoint(random, 0.0f, extent);
        const float4 b = RandomPoint(random, 0.0f, extent);
        // The third corner is b moved by this offset, so the short edge is thickness long; w = 0
        // leaves b a point.
        const float4 offset = RandomDirection(random) * thickness;
        mesh.addTriangle(a, b, b + offset);
    }
    return mesh;
}

// Reads the vertices and triangular faces of an OBJ file; false when it cannot be read.
inline bool LoadObj(const std::string& path, MeshData& mesh) {
    // Vertices and faces are appended, but the face numbers of the file are not shifted, so the
    // mesh should be empty on entry.
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        // The tag must match in full, so lines such as "vt" and "vn" are skipped.
        if (tag == "v") {
            float x = 0, y = 0, z = 0;
            fields >> x >> y >> z;
            mesh.addVertex(x, y, z);
        } else if (tag == "f") {
            std::vector<uint32_t> corners;
            // The text before the first slash is the vertex number, counted from 1: "7/2/5"
            // becomes 6. A corner without a slash is used whole, and std::stoul throws if it does
            // not start with a number.
            std::string corner;
            while (fields >> corner)
                corners.push_back(
                    static_cast<uint32_t>(std::stoul(corner.substr(0, corner.find('/')))) - 1);
            // Splits a polygon into a fan around its first corner: four corners give (0, 1, 2) and
            // (0, 2, 3), and fewer than three give no face.
            for (std::size_t c = 2; c < corners.size(); ++c)
                mesh.addFace(corners[0], corners[c - 1], corners[c]);
        }
    }
    // A file that was read but holds no faces also gives false.
    return mesh.faceCount() > 0;
}

// The benchmarks' large scene: copies of a mesh on a grid 2.5 units apart, three along x and
// y, then up z.
inline std::vector<MeshData> GridCopies(const MeshData& mesh, int copies) {
    std::vector<MeshData> meshes;
    for (int c = 0; c < copies; ++c) {
        MeshData copy = mesh;
        // Copy 13 has 13 % 3 = 1, (13 / 3) % 3 = 1 and 13 / 9 = 1, which puts it at (2.5, 2.5,
        // 2.5); each layer in z takes nine copies.
        const float offset[3] = {2.5f * static_cast<float>(c % 3),
                                 2.5f * static_cast<float>((c / 3) % 3),
                                 2.5f * static_cast<float>(c / 9)};
        // Positions are stored flat as x, y, z, so v % 3 picks the axis.
        for (std::size_t v = 0; v < copy.positions.size(); ++v)
            copy.positions[v] += offset[v % 3];
        meshes.push_back(std::move(copy));
    }
    return meshes;
}

}  // namespace quor_test
