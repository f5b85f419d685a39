/*
 * Implements the render core's data source interfaces over vectors that a test fills directly, and
 * links the parts into one mesh by shared pointer. Since the parts are shared, a test can go on
 * changing a geometry or skeleton after the mesh is built, and later queries see the change. Bones
 * and morphs hand out records that point into their own vectors, so additions go through methods
 * that rewrite those pointers.
 */
#pragma once
// Data sources over plain test arrays, for the render core's tests: a geometry with
// per-vertex attributes, a placement matrix, a skeleton and blend shapes, assembled into a
// transformed mesh. Hashes are set by the test (SetHashText).

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"
#include "engine/rendercore/source/datasources/TulIBoneDataSource.h"
#include "engine/rendercore/source/datasources/TulIGeometryDataSource.h"
#include "engine/rendercore/source/datasources/TulIMeshTransformationDataSource.h"
#include "engine/rendercore/source/datasources/TulIMorphTargetsDataSource.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSource.h"

namespace fake {

// Attributes are flat arrays with three floats per vertex, and a triangle is three consecutive
// entries of indices. Triangle numbers are not checked, so they must lie between 0 and
// GetTriangleCount() - 1; GetTriangleNormal also needs the vertex indices it reads to lie inside
// positions.
class Geometry : public TulIGeometryDataSource {
  public:
    void UpdateHash() override {}
    void SetHashText(const std::string& text) { FromString(text.c_str()); }
    void SetUniqueIDText(const std::string& text) { mUniqueID = text; }

    // The division drops an incomplete last triangle: 7 indices count as 2 triangles.
    int GetTriangleCount() const override { return static_cast<int>(indices.size() / 3); }
    const int* GetTriangleIndicesPtr() const override { return Data(indices); }
    // An override of 0 counts as set; a negative one means the count comes from positions, so 12
    // floats give 4 vertices.
    int GetVertexCount() const override {
        return vertexCountOverride >= 0 ? vertexCountOverride
                                        : static_cast<int>(positions.size() / 3);
    }
    const float* GetVertexPtr() const override { return Data(positions); }
    const float* GetNormalPtr() const override { return Data(normals); }
    const float* GetColorPtr() const override { return nullptr; }
    const float* GetUVPtr() const override { return nullptr; }
    const float* GetTangentPtr() const override { return Data(tangents); }
    const float* GetBinormalPtr() const override { return Data(binormals); }
    bool HasTriangles() const override { return GetTriangleCount() > 0; }
    // Only the Hidden bit decides this, so a mask of 0 is still visible.
    bool IsVisible() const override { return (mask & TulNodeVisibility::Hidden) == 0; }
    unsigned GetNodeVisibilityMask() const override { return mask; }
    int GetFirstTriangleFaceID() const override { return 0; }
    // The set lists the triangles to reject, so an empty set lets all of them pass. It is separate
    // from hiddenTriangles so that a test can trigger either check alone.
    bool ValidateTriangleIndexAgainstFaceIDFilter(int t) const override {
        return filteredOut.count(t) == 0;
    }
    bool CheckTriangleVisibility(int t) const override { return hiddenTriangles.count(t) == 0; }
    bool IncludeTriangleInTransparencyProcessing(int) const override { return false; }
    int GetTriangleMaterialID(int) const override { return 0; }
    // The unnormalised cross product of the (deformed) edges.
    gml::Vector4f GetTriangleNormal(int t, const TulSkinTransformer* skin) const override {
        gml::Vector4f p[3];
        for (int c = 0; c < 3; ++c) {
            const int v = indices[3 * static_cast<std::size_t>(t) + c];
            p[c] = gml::Point(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]);
            // The skin needs the vertex index v as well as the position, and not the corner number
            // c.
            if (skin != nullptr) p[c] = skin->TransformPosition(p[c], v);
        }
        // The order of the edges makes the normal follow the winding, and its length is twice the
        // area: corners (0,0,0), (1,0,0), (1,1,0) give (0, 0, 1).
        gml::Vector4f n = gml::Cross(p[1] - p[0], p[2] - p[0]);
        // A normal is a direction, so w is set to 0 to keep a translation from affecting it.
        n.w() = 0.0f;
        return n;
    }
    void GetTriangleFaceNormalTangentBinormal(gml::Vector4f& tangent, gml::Vector4f& binormal,
                                              gml::Vector4f& normal, int t,
                                              const TulSkinTransformer* skin) const override {
        // Tangent and binormal are the fixed x and y axes for every triangle; only the normal
        // follows the triangle and the skin. The normal is unnormalised here too.
        tangent = gml::Direction(1.0f, 0.0f, 0.0f);
        binormal = gml::Direction(0.0f, 1.0f, 0.0f);
        normal = GetTriangleNormal(t, skin);
    }
    int GetVertexIndex(int t, int corner) const override {
        return indices[3 * static_cast<std::size_t>(t) + corner];
    }
    void GetUntransformedBoundingBox(KivBoundingBox& box) const override {
        // The box starts inside out, so the first vertex replaces every bound. Without vertices it
        // stays inverted, with minimum 1e30 above maximum -1e30 and centres of 0. The bounds come
        // from positions alone, ignoring vertexCountOverride and any skin.
        box = KivBoundingBox{1e30f, -1e30f, 0.0f, 1e30f, -1e30f, 0.0f, 1e30f, -1e30f, 0.0f};
        for (std::size_t v = 0; v + 2 < positions.size(); v += 3) {
            box.xMin = std::min(box.xMin, positions[v]);
            box.xMax = std::max(box.xMax, positions[v]);
            box.yMin = std::min(box.yMin, positions[v + 1]);
            box.yMax = std::max(box.yMax, positions[v + 1]);
            box.zMin = std::min(box.zMin, positions[v + 2]);
            box.zMax = std::max(box.zMax, positions[v + 2]);
        }
        box.xCenter = 0.5f * (box.xMin + box.xMax);
        box.yCenter = 0.5f * (box.yMin + box.yMax);
        box.zCenter = 0.5f * (box.zMin + box.zMax);
    }
    bool IsGroundPlane() const override { return groundPlane; }
    float GetShadowOpacity() const override { return 1.0f; }
    std::string GetName() const override { return "fake"; }

    std::vector<float> positions, normals, tangents, binormals;
    std::vector<int> indices;
    int vertexCountOverride = -1;  // a count that disagrees with the arrays
    unsigned mask = TulNodeVisibility::CastsShadows | TulNodeVisibility::ReceivesShadows;
    bool groundPlane = false;
    std::set<int> filteredOut, hiddenTriangles;

  private:
    // An absent attribute has to read as null, and data() of an empty vector is not guaranteed to
    // be null.
    template <class T>
    static const T* Data(const std::vector<T>& v) {
        return v.empty() ? nullptr : v.data();
    }
};

// The matrix is public and read at each call, so a test can move a mesh that is already built.
class Transform : public TulIMeshTransformationDataSource {
  public:
    explicit Transform(const gml::Matrix4f& m = gml::Matrix4f::Identity()) : matrix(m) {}
    void UpdateHash() override {}
    gml::Matrix4f GetMeshMatrix() const override { return matrix; }
    gml::Matrix4f matrix;
};

// Bones whose weight lists are owned here; bone b's record points into weights[b]. The
// records are refreshed on every change, so that the const queries write nothing.
class Bones : public TulIBoneDataSource {
  public:
    void UpdateHash() override {}
    void SetHashText(const std::string& text) { FromString(text.c_str()); }

    // Adds a bone with its matrix; returns its index.
    int AddBone(const gml::Matrix4f& m) {
        matrices.push_back(m);
        // The three vectors grow together, so one index names the same bone in each of them.
        weights.emplace_back();
        records.emplace_back();
        Refresh();
        return static_cast<int>(matrices.size()) - 1;
    }
    // The bone must be an index that AddBone returned. The vertex number is not checked against a
    // geometry, and a repeated vertex adds a second entry instead of replacing the first.
    void AddInfluence(int bone, int vertex, float weight) {
        weights[static_cast<std::size_t>(bone)].push_back(KivBoneWeight{vertex, weight});
        Refresh();
    }
    int GetBoneCount() const override {
        return reportedCount >= 0 ? reportedCount : static_cast<int>(matrices.size());
    }
    // When reportedCount exceeds the real number, callers may ask for bones that do not exist;
    // they get the identity here and null from GetBone. With one matrix and a reported count of 3,
    // that holds for indices 1 and 2. Indices must not be negative.
    gml::Matrix4f GetBoneMatrix(int i) const override {
        return i < static_cast<int>(matrices.size()) ? matrices[static_cast<std::size_t>(i)]
                                                     : gml::Matrix4f::Identity();
    }
    const KivBone* GetBone(int i) const override {
        return i < static_cast<int>(records.size()) ? &records[static_cast<std::size_t>(i)]
                                                    : nullptr;
    }

    std::vector<gml::Matrix4f> matrices;
    int reportedCount = -1;  // a count that disagrees with the matrices

  private:
    // Appending a weight can reallocate its list and leave the stored pointer dangling, so counts
    // and pointers are rewritten for all bones. A pointer obtained from GetBone lasts only until
    // the next AddBone, which can reallocate the records themselves.
    void Refresh() {
        for (std::size_t b = 0; b < records.size(); ++b) {
            records[b].weightCount = static_cast<int32_t>(weights[b].size());
            records[b].weights = weights[b].data();
        }
    }

    std::vector<std::vector<KivBoneWeight>> weights;
    std::vector<KivBone> records;
};

// Morph targets with their deltas owned here, and the placement's weight block. The
// records are refreshed on every change, so that the const queries write nothing.
class Morphs : public TulIMorphTargetsDataSource {
  public:
    void UpdateHash() override {}
    void SetHashText(const std::string& text) { FromString(text.c_str()); }

    // Adds a target with its weight record (named like the target unless weightName is
    // given; targets past the block's 50 records get none); returns its index.
    int AddTarget(const std::string& name, float weight, const char* weightName = nullptr) {
        // The size before the vectors grow is the new target's index.
        const int t = static_cast<int>(positions.size());
        positions.emplace_back();
        normals.emplace_back();
        records.emplace_back();
        // At most 255 characters are copied, and strncpy writes no terminator for a name that
        // long, so its end relies on the record having been zeroed when it was created.
        std::strncpy(records.back().name, name.c_str(), 255);
        if (t < kKivMaxNodeMorphs) {
            std::strncpy(block.weights[t].name, weightName ? weightName : name.c_str(), 255);
            block.weights[t].weight = weight;
        }
        Refresh();
        return t;
    }
    void AddPositionDelta(int t, uint32_t vertex, float dx, float dy, float dz) {
        // Repeated vertices are not merged: two deltas for one vertex stay two entries, in the
        // order added.
        positions[static_cast<std::size_t>(t)].push_back(KivMorphDelta{vertex, {dx, dy, dz}});
        Refresh();
    }
    void AddNormalDelta(int t, uint32_t vertex, float dx, float dy, float dz) {
        normals[static_cast<std::size_t>(t)].push_back(KivMorphDelta{vertex, {dx, dy, dz}});
        Refresh();
    }

    int GetMorphTargetCount() const override { return static_cast<int>(records.size()); }
    // The block is a member, so this is non-null even when there are no targets.
    const KivMorphInfo* GetMorphTargetWeightPtr() const override { return &block; }
    const KivMorph* GetMorphTarget(int i) const override {
        return i < static_cast<int>(records.size()) ? &records[static_cast<std::size_t>(i)]
                                                    : nullptr;
    }

    // A test may edit the weights here directly without a refresh, since the target records point
    // only at the delta lists.
    KivMorphInfo block{};

  private:
    // Adding a delta can move its list, so the pointers are taken again each time. An empty list
    // gives a count of 0 and a pointer that may be null, so readers must go by the count.
    void Refresh() {
        for (std::size_t t = 0; t < records.size(); ++t) {
            records[t].positionDeltaCount = static_cast<int32_t>(positions[t].size());
            records[t].positionDeltas = positions[t].data();
            records[t].normalDeltaCount = static_cast<int32_t>(normals[t].size());
            records[t].normalDeltas = normals[t].data();
        }
    }

    std::vector<std::vector<KivMorphDelta>> positions, normals;
    std::vector<KivMorph> records;
};

// A placement over the given parts; bones and morphs may be null.
inline boost::shared_ptr<TulITransformedMeshDataSource> MakeMesh(
    const boost::shared_ptr<Geometry>& geometry, const boost::shared_ptr<Bones>& bones = nullptr,
    const boost::shared_ptr<Morphs>& morphs = nullptr,
    const boost::shared_ptr<Transform>& transform = nullptr) {
    auto mesh = boost::make_shared<TulITransformedMeshDataSource>();
    // The mesh shares these parts and does not copy them. A part left out stays null and is not
    // replaced by a default, so a mesh without a Transform has no placement at all.
    mesh->mGeometry = geometry;
    mesh->mBones = bones;
    mesh->mMorphTargets = morphs;
    mesh->mTransformation = transform;
    return mesh;
}

inline gml::Matrix4f Translation(float x, float y, float z) {
    gml::Matrix4f m = gml::Matrix4f::Identity();
    // The offset goes into the fourth column, so the matrix acts on column vectors: Translation(4,
    // 0, 0) takes the point (1, 1, 1) to (5, 1, 1).
    m.col[3] = gml::Point(x, y, z);
    return m;
}

}  // namespace fake
