/*
 * Checks the adapters that present a mesh record and its placement node to the renderer: geometry,
 * transform, bones and morphs. The adapters read the host's record in place, so edits to the mesh
 * show through at once, while a hash changes only when UpdateHash runs. Several tests work through
 * process-wide state, namely the log function, the face-id filter and the transparency indicator,
 * and must put it back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "base/source/KivLog.h"
#include "engine/rendercore/source/datasources/MaterialTransparencyIndicator.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivFaceIDFilter.h"
#include "scene/source/KivMeshDataSource.h"
#include "scene/source/KivPlacementDataSources.h"
#include "tests/scene/DisplayListBuilder.h"

namespace {

// Global because the log hook is a plain function pointer and cannot carry an object with it.
int gHashChangeLines = 0;

void CountHashChangeLines(const char* format, ...) {
    // The format string is matched exactly, newline included, so rewording the log message would
    // make the counts here drop to zero.
    if (std::strcmp(format, "KivMeshDataSource hash change detected!\n") == 0) ++gHashChangeLines;
}

// Counts the mesh hash's change lines while it lives.
class HashChangeLog {
  public:
    // Restarts the count as well as taking over the hook. Two live instances would share the one
    // counter.
    HashChangeLog() : mPrevious(writelog) {
        gHashChangeLines = 0;
        writelog = CountHashChangeLines;
    }
    ~HashChangeLog() { writelog = mPrevious; }
    int Lines() const { return gHashChangeLines; }

  private:
    KivLogFunction mPrevious;
};

// Restores an empty face-id filter whatever a test leaves behind.
class FaceFilterScope {
  public:
    // List and key are reset together. A key left behind could make a later filter with the same
    // address and count look unchanged, and the emptied list would then not be refilled.
    ~FaceFilterScope() {
        gFaceList.clear();
        gFaceListHash = 0;
    }
};

class OddMaterialsTransparent : public MaterialTransparencyIndicator {
  public:
    bool MaterialHasTransparency(int materialIndex) const override {
        return materialIndex % 2 != 0;
    }
};

}  // namespace

TEST(KivMeshDataSource, HashCoversTheRecordNotItsArrays) {
    HashChangeLog log;
    DisplayListBuilder host;
    KivMesh* mesh = host.NewMesh(4);
    KivDisplayListNode* node = host.AddMesh(host.Root(), mesh);
    KivMeshDataSourceImplementation geometry(mesh, node, 0);
    // The constructor computes the first hash itself, and going from no hash to one already counts
    // as a change.
    EXPECT_EQ(log.Lines(), 1);
    const std::string hash = geometry.GetHash();
    EXPECT_EQ(hash.size(), 32u);
    EXPECT_EQ(geometry.UniqueID(), GetNodeUniqueIDFromKivIDs(mesh, node));

    geometry.UpdateHash();
    EXPECT_EQ(log.Lines(), 1);
    mesh->vertices[2][0] = 99.0f;  // same address, same count
    geometry.UpdateHash();
    EXPECT_EQ(geometry.GetHash(), hash);
    EXPECT_EQ(log.Lines(), 1);

    // The count is part of the record, so this changes the hash, unlike the coordinate edited
    // above, which lives in an array the record only points to.
    mesh->vertexCount -= 1;
    geometry.UpdateHash();
    EXPECT_NE(geometry.GetHash(), hash);
    EXPECT_EQ(log.Lines(), 2);
}

TEST(KivMeshDataSource, RefusesPlacementsThatAreNotMeshes) {
    DisplayListBuilder host;
    KivMesh* mesh = host.NewMesh(1);
    KivDisplayListNode* lightNode = host.AddLight(host.Root(), host.NewLight(KivLightKind::Spot));
    EXPECT_THROW(KivMeshDataSourceImplementation(mesh, lightNode, 0), int);
    // A missing node is accepted further down, so it is the missing mesh that is refused here.
    EXPECT_THROW(KivMeshDataSourceImplementation(nullptr, nullptr, 0), int);
    try {
        KivMeshDataSourceImplementation(mesh, host.Root(), 0);
        ADD_FAILURE();
    } catch (int code) {
        EXPECT_EQ(code, -1);
    }
    KivMeshDataSourceImplementation loose(mesh, nullptr, 0);
    // A mesh without a placement is allowed and reports an empty visibility mask.
    EXPECT_EQ(loose.GetNodeVisibilityMask(), 0u);
}

TEST(KivMeshDataSource, ReadsTheMeshRecordInPlace) {
    DisplayListBuilder host;
    KivMesh* mesh = host.NewMesh(3);
    std::strcpy(mesh->name, "Teapot");
    mesh->faces[2].materialIndex = 5;
    KivDisplayListNode* node = host.AddMesh(host.Root(), mesh);
    const KivMeshDataSourceImplementation geometry(mesh, node, 40);
    EXPECT_EQ(geometry.GetTriangleCount(), 3);
    // The builder's n triangles use n + 2 vertices, triangle t taking t, t+1 and t+2. Three
    // triangles thus have five vertices, and corner 1 of triangle 2 is vertex 3.
    EXPECT_EQ(geometry.GetVertexCount(), 5);
    // Comparing addresses shows that the arrays are handed out without copying, so they must
    // outlive their readers.
    EXPECT_EQ(geometry.GetVertexPtr(), &mesh->vertices[0][0]);
    EXPECT_EQ(geometry.GetNormalPtr(), &mesh->normals[0][0]);
    EXPECT_EQ(geometry.GetUVPtr(), nullptr);
    EXPECT_EQ(geometry.GetVertexIndex(2, 1), 3);
    EXPECT_EQ(geometry.GetTriangleMaterialID(2), 5);
    EXPECT_EQ(geometry.GetFirstTriangleFaceID(), 40);
    EXPECT_TRUE(geometry.HasTriangles());
    EXPECT_FALSE(geometry.IsGroundPlane());
    EXPECT_EQ(geometry.GetName(), "Teapot");
    KivBoundingBox box{};
    geometry.GetUntransformedBoundingBox(box);
    EXPECT_EQ(std::memcmp(&box, &mesh->untransformedBox, sizeof box), 0);

    EXPECT_TRUE(geometry.IsVisible());
    // Changed after construction on purpose: the const adapter reports the new value without any
    // update call.
    mesh->invisible = 1;
    mesh->catchesShadows = 0;
    EXPECT_FALSE(geometry.IsVisible());
    // Clearing the mesh's own shadow flag leaves the opacity at 1; the value 0.3 comes from the
    // placement's shadow settings.
    EXPECT_FLOAT_EQ(geometry.GetShadowOpacity(), 1.0f);
    host.SetShadow(node, false, true, false, 0.3f);
    EXPECT_FLOAT_EQ(geometry.GetShadowOpacity(), 0.3f);
}

TEST(KivMeshDataSource, OffersNoNormalsWhenTheMeshHasFewerThanVertices) {
    DisplayListBuilder host;
    KivMesh* mesh = host.NewMesh(3);
    KivDisplayListNode* node = host.AddMesh(host.Root(), mesh);
    const KivMeshDataSourceImplementation geometry(mesh, node, 0);
    ASSERT_EQ(mesh->normalCount, mesh->vertexCount);
    EXPECT_EQ(geometry.GetNormalPtr(), &mesh->normals[0][0]);
    // A host mesh not prepared yet: readers taking a normal per vertex would read past it.
    mesh->normalCount = mesh->vertexCount - 1;
    // Four normals for five vertices yield null, not a short array.
    EXPECT_EQ(geometry.GetNormalPtr(), nullptr);
}

TEST(KivMeshDataSource, FaceFilterIsKeyedByAddressAndCount) {
    FaceFilterScope restore;
    DisplayListBuilder host;
    KivMesh* mesh = host.NewMesh(4);
    const KivMeshDataSourceImplementation geometry(mesh, host.AddMesh(host.Root(), mesh), 4);
    // An empty filter lets every triangle pass. With first face id 4, triangles 0 to 3 carry the
    // ids 4 to 7.
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(geometry.ValidateTriangleIndexAgainstFaceIDFilter(t));

    unsigned int ids[3] = {5, 7, 0xFFFFFFFFu};
    ReconstructReducedFacesList(3, ids);
    // 0xFFFFFFFF reads as -1 and is left out. Ids 5 and 7 belong to triangles 1 and 3, which are
    // then the only ones to pass.
    EXPECT_EQ(gFaceList, (std::set<int>{5, 7}));
    const bool passes[] = {false, true, false, true};
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(geometry.ValidateTriangleIndexAgainstFaceIDFilter(t), passes[t]) << t;

    // Same array and count: the filter counts as unchanged even though the ids differ.
    ids[0] = 2;
    ReconstructReducedFacesList(3, ids);
    EXPECT_EQ(gFaceList, (std::set<int>{5, 7}));
    // A count of zero empties the list and also changes the key, so the next call with the same
    // array and count of 3 builds the list anew.
    ReconstructReducedFacesList(0, ids);
    EXPECT_TRUE(gFaceList.empty());
    ids[1] = static_cast<unsigned int>(-1);
    ids[2] = 9;
    ReconstructReducedFacesList(3, ids);
    EXPECT_EQ(gFaceList, (std::set<int>{2, 9}));
    ReconstructReducedFacesList(2, nullptr);
    EXPECT_TRUE(gFaceList.empty());
}

TEST(KivMeshDataSource, TriangleVisibilityAndTransparency) {
    DisplayListBuilder host;
    KivMesh* mesh = host.NewMesh(4);
    for (int t = 0; t < 4; ++t)
        mesh->faces[t].materialIndex = t;
    mesh->faces[3].flags = 0;
    KivDisplayListNode* node = host.AddMesh(host.Root(), mesh);
    const KivMeshDataSourceImplementation geometry(mesh, node, 0);

    // Guards the assumption that no indicator is installed; without one, no triangle counts as
    // transparent.
    ASSERT_EQ(gMaterialTransparencyIndicator, nullptr);
    for (int t = 0; t < 4; ++t)
        EXPECT_FALSE(geometry.IncludeTriangleInTransparencyProcessing(t));
    OddMaterialsTransparent odd;
    // The global now points at a local object, so it has to be cleared before the test ends. No
    // ASSERT may be added in between, since it could return with the pointer still set.
    gMaterialTransparencyIndicator = &odd;
    const bool transparent[] = {false, true, false, false};  // 3 is odd but hidden
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(geometry.IncludeTriangleInTransparencyProcessing(t), transparent[t]) << t;
    gMaterialTransparencyIndicator = nullptr;

    // 0x09 has bits 0 and 3 set. Triangle 3 is visible here although its own flags are zero: in
    // this mode the node's bits decide.
    uint8_t bits[1] = {0x09};  // triangles 0 and 3
    host.SetVisibility(node, KivNodeVisibilityMode::FaceBitField, 1, bits);
    const bool visible[] = {true, false, false, true};
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(geometry.CheckTriangleVisibility(t), visible[t]) << t;
}

TEST(KivMeshDataSource, TriangleNormalAndTangentFrame) {
    DisplayListBuilder host;
    KivMesh* mesh = host.NewMesh(2);
    // Triangle 0: (0,0,0), (2,0,0), (0,3,0), counter-clockwise seen from +z; UVs follow x
    // and y, so the tangent is +x and the binormal +y.
    const float positions[3][3] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}};
    // Overwrites only the first three of the four vertices; vertex 3 is set further down.
    std::memcpy(mesh->vertices, positions, sizeof positions);
    mesh->uvCount = mesh->vertexCount;
    mesh->uvs = static_cast<float(*)[2]>(KIV_ALLOC(sizeof(float[2]) * 4, true));
    for (int v = 0; v < 4; ++v) {
        mesh->uvs[v][0] = mesh->vertices[v][0];
        mesh->uvs[v][1] = mesh->vertices[v][1];
    }
    // The UV indices alias the vertex indices, which fits because one UV was written per vertex.
    mesh->faces[0].uvIndices = mesh->faces[0].vertexIndices;
    mesh->faces[0].normal[2] = 1.0f;
    // Triangle 1 over vertices 1, 2, 3 is degenerate: vertex 3 repeats vertex 1.
    std::memcpy(mesh->vertices[3], positions[1], sizeof positions[1]);
    const KivMeshDataSourceImplementation geometry(mesh, host.AddMesh(host.Root(), mesh), 0);

    // The edges (2, 0, 0) and (0, 3, 0) have the cross product (0, 0, 6), which has unit direction
    // +z.
    const gml::Vector4f n = geometry.GetTriangleNormal(0, nullptr);
    EXPECT_NEAR(n.x(), 0.0f, 1e-6f);
    EXPECT_NEAR(n.y(), 0.0f, 1e-6f);
    EXPECT_NEAR(n.z(), 1.0f, 1e-5f);
    EXPECT_EQ(n.w(), 0.0f);
    // Two coincident corners make the cross product zero, which has no direction; the result falls
    // back to +z instead of dividing by zero.
    EXPECT_EQ(geometry.GetTriangleNormal(1, nullptr), gml::Direction(0, 0, 1));

    gml::Vector4f tangent, binormal, normal;
    geometry.GetTriangleFaceNormalTangentBinormal(tangent, binormal, normal, 0, nullptr);
    const gml::Vector4f expected[3] = {gml::Direction(1, 0, 0), gml::Direction(0, 1, 0),
                                       gml::Direction(0, 0, 1)};
    const gml::Vector4f* actual[3] = {&tangent, &binormal, &normal};
    for (int v = 0; v < 3; ++v)
        for (int a = 0; a < 4; ++a)
            EXPECT_NEAR((*actual[v])[a], expected[v][a], 1e-5f) << v << " lane " << a;
    // With the face flipped (v runs the other way) the binormal follows it to -y.
    for (int v = 0; v < 4; ++v)
        mesh->uvs[v][1] = -mesh->uvs[v][1];
    // Only v was negated, so the direction in which v grows turns to -y. The same adapter is used
    // again because it reads the UVs afresh.
    geometry.GetTriangleFaceNormalTangentBinormal(tangent, binormal, normal, 0, nullptr);
    EXPECT_NEAR(binormal.y(), -1.0f, 1e-5f);
}

TEST(KivPlacementDataSources, HashTimeStampsAndReadThePose) {
    DisplayListBuilder host;
    KivMesh* mesh = host.NewMesh(1);
    KivDisplayListNode* node = host.AddMesh(host.Root(), mesh);
    // Node and bone block get equal stamps but different matrices, so the equal hashes below show
    // that the stamp is hashed and the pose is not.
    node->timestamp = 42;
    node->matrix[3][0] = 5.0f;
    KivBoneInfo* bones = host.BonesOf(node);
    bones->boneMatrices[3][3][1] = 7.0f;
    bones->timestamp = 42;

    KivTransformImplementation transform(node);
    KivBoneDataSourceImplementation boneSource(mesh, node);
    KivMorphDataSourceImplementation morphSource(mesh, node);
    EXPECT_EQ(transform.GetHash(), boneSource.GetHash());  // same 8 bytes
    EXPECT_TRUE(morphSource.GetHash().empty());            // no morph block
    EXPECT_EQ(morphSource.GetMorphTargetWeightPtr(), nullptr);
    // The record keeps its translation in row 3, while the returned matrix has it in column 3:
    // [3][0] is read back as (0, 3), and the bone's [3][1] as (1, 3).
    EXPECT_EQ(transform.GetMeshMatrix()(0, 3), 5.0f);
    EXPECT_EQ(boneSource.GetBoneMatrix(3)(1, 3), 7.0f);
    // Indices beyond the bone array or below zero give the identity instead of reading outside it.
    EXPECT_EQ(boneSource.GetBoneMatrix(200), gml::Matrix4f::Identity());
    EXPECT_EQ(boneSource.GetBoneMatrix(-1), gml::Matrix4f::Identity());
    EXPECT_EQ(boneSource.GetBone(0), nullptr);  // the mesh has no bones

    KivMorphInfo* morphs = host.MorphsOf(node);
    // The morph block is attached after construction, when the hash was found empty, so the hash
    // has to be updated before it reflects the block.
    morphSource.UpdateHash();
    EXPECT_EQ(morphSource.GetMorphTargetWeightPtr(), morphs);
    EXPECT_EQ(morphSource.GetHash().size(), 32u);

    const std::string before = transform.GetHash();
    // Whoever changes a pose must also move the stamp, or the hash will not show the change.
    node->timestamp = 43;
    transform.UpdateHash();
    EXPECT_NE(transform.GetHash(), before);

    // Without a node there is no stamp and no pose, hence an empty hash and identity matrices.
    const KivTransformImplementation loose(nullptr);
    const KivBoneDataSourceImplementation looseBones(mesh, nullptr);
    EXPECT_TRUE(loose.GetHash().empty());
    EXPECT_TRUE(looseBones.GetHash().empty());
    EXPECT_EQ(loose.GetMeshMatrix(), gml::Matrix4f::Identity());
    EXPECT_EQ(looseBones.GetBoneMatrix(0), gml::Matrix4f::Identity());
}
