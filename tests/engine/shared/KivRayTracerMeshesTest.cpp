/*
 * Checks how the bridge turns the meshes of a display list into ray tracer geometry and how it
 * notices that a later pass needs new geometry. The first tests build a small host scene, run the
 * add walk directly and look into the records it leaves; after an edit they ask the two change
 * walks, then clear and load again. The tests through whole passes render small images instead and
 * compare them with a ray cast, a fresh bridge or an equivalent scene. Geometry streams point into
 * host arrays and into the records' vectors, so the host scene must outlive the records, and
 * records must be fetched again after a reload.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <boost/make_shared.hpp>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/geometry/QuorIGeometryInst.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/primitive/QuorIPrimitiveCollection.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/scene/QuorScene.h"
#include "engine/quor/src/shaders/QuorIShader.h"
#include "engine/rendercore/source/textures/TulGLCachedTexture.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivMeshDataSource.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneDataSourceAdapter.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderDrawBuffer.h"
#include "state/source/RenderState.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/scene/DisplayListBuilder.h"

namespace {

using Record = KivRayTracer::InternalQuorMesh;

// Host arrays come from KIV_ALLOC because they are released with KivMemoryFree. No constructor
// runs, so a type that needs one must be built in place afterwards, as PoseWithOneBone does.
template <class T>
T* Allocate(int count) {
    return static_cast<T*>(KIV_ALLOC(sizeof(T) * static_cast<uint64_t>(count), true));
}

// A host scene of complete meshes (the strip meshes of DisplayListBuilder with UVs,
// tangents and binormals added) bound to a bridge as a first pass would bind it.
struct MeshScene {
    // Members are destroyed in reverse order, so host goes last: the geometry held by group and
    // bridge points into the mesh arrays that host's nodes refer to.
    DisplayListBuilder host;
    KivScene scene;
    // Thrown away and made again when the placements change, as the engine does.
    std::unique_ptr<KivSceneDataSourceAdapterImplementation> adapter =
        std::make_unique<KivSceneDataSourceAdapterImplementation>();
    BridgeProbe bridge;
    Quor::Ref<Quor::IGeometryGroupInst> group;
    LogCapture log;

    // Three shaders give the material indices 0 to 2 a shader each; a higher index, such as the 7
    // used further down, lies outside the list.
    MeshScene() {
        for (int i = 0; i < 3; ++i)
            bridge.fMaterials.fShaders.push_back(
                bridge.mpContext->createShader("MarvaneUberShader"));
    }

    // Fills in the arrays without which a mesh becomes a proxy. Each count equals vertexCount,
    // since the streams are read per vertex. With 4 vertices u runs 0, 0.25, 0.5, 0.75 while v
    // alternates between 0 and 1.
    KivMesh* NewMesh(int triangles) {
        KivMesh* mesh = host.NewMesh(triangles);
        const int n = mesh->vertexCount;
        mesh->uvCount = n;
        mesh->uvs = Allocate<float[2]>(n);
        mesh->tangentCount = n;
        mesh->tangents = Allocate<float[3]>(n);
        mesh->binormalCount = n;
        mesh->binormals = Allocate<float[3]>(n);
        for (int v = 0; v < n; ++v) {
            mesh->uvs[v][0] = static_cast<float>(v) / static_cast<float>(n);
            mesh->uvs[v][1] = static_cast<float>(v % 2);
            const float tangent[3] = {1, 0, 0}, binormal[3] = {0, 1, 0};
            std::memcpy(mesh->tangents[v], tangent, sizeof tangent);
            std::memcpy(mesh->binormals[v], binormal, sizeof binormal);
        }
        return mesh;
    }
    KivDisplayListNode* Place(KivMesh* mesh) { return host.AddMesh(host.Root(), mesh); }

    // Binds the display list as the pass driver does and translates its meshes into a new
    // group; returns the face-id counter after the walk.
    int Load(int mask = 1) {
        // Asked before the update, because an adapter that no longer fits the placements is
        // replaced and not updated.
        if (adapter->NeedsRebuild(&host.List(), &scene, 0))
            adapter = std::make_unique<KivSceneDataSourceAdapterImplementation>();
        adapter->UpdateWithKivDataStructures(&host.List(), &scene, 0);
        // Taken after the update, as a replaced adapter brings its own geometry list.
        bridge.fSceneGeometryList = adapter->mGeometries;
        bridge.fDisplayListPtr = &host.List();
        group = bridge.mpContext->createGeometryGroupInst();
        // Starts at zero on each load, so the returned value is the number of face ids handed out
        // by this walk alone.
        int counter = 0;
        bridge.WalkDisplayListandAdd(mask, group, nullptr, 1.0f, counter);
        return counter;
    }
    // What a rebuild does before loading again.
    int Reload(int mask = 1) {
        // Drops the records first; record pointers and references taken before this call must not
        // be used after it.
        bridge.ClearMeshes();
        return Load(mask);
    }
    // The second walk runs only when the first finds nothing, so tests that care which walk
    // reports a change call the two directly.
    bool AnyChange() {
        return bridge.WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged() ||
               bridge.WalkDisplayListandCheckMeshTransformationsChanged();
    }

    // Every record under the node's id, in chain order.
    std::vector<Record*> RecordsOf(const KivDisplayListNode* node) {
        // The id is handled as 36 characters without a terminator; the zeroed 37th element ends
        // the string that KivZUID reads.
        char id[37] = {};
        std::memcpy(id, node->uniqueID, 36);
        std::vector<Record*> records;
        for (Record* r = bridge.fQuorMeshes.FirstWithID(KivZUID(id)); r != nullptr;
             r = r->fNextWithSameID.get())
            records.push_back(r);
        return records;
    }
    // For nodes that share their id with no other. The size check does not stop the test, and
    // at(0) throws on an empty chain, so a missing record ends the test instead of reading past
    // the vector.
    Record& RecordOf(const KivDisplayListNode* node) {
        std::vector<Record*> records = RecordsOf(node);
        EXPECT_EQ(records.size(), 1u);
        return *records.at(0);
    }
    // Counts along the chains as well as over the ids, because nodes sharing an id add links and
    // not map entries. Proxies count too.
    std::size_t RecordCount() {
        std::size_t n = 0;
        for (const auto& [key, first] : bridge.fQuorMeshes.ByID())
            for (Record* r = first.get(); r != nullptr; r = r->fNextWithSameID.get())
                ++n;
        return n;
    }
};

// Call it only for a record whose fHasQuorGeometry is set: a proxy has no fGeometry, and there
// would be no object to refer to.
const Quor::TriangleMesh& TrianglesOf(const Record& record) {
    const auto* mesh = dynamic_cast<const Quor::TriangleMesh*>(record.fGeometry.get());
    EXPECT_NE(mesh, nullptr);
    return *mesh;
}

// The mesh is asked for a stream only after its mask shows the attribute, so nullptr stands for a
// stream that was not handed over.
const void* VertexData(const Record& record, Quor::eVertexAttribMask mask) {
    const Quor::TriangleMesh& mesh = TrianglesOf(record);
    return (mesh.getVertexAttribMask() & mask) != 0 ? mesh.getVertexDataStream(mask)->mpData
                                                    : nullptr;
}

const void* FaceData(const Record& record, Quor::eFaceAttribMask mask) {
    const Quor::TriangleMesh& mesh = TrianglesOf(record);
    return (mesh.getFaceAttribMask() & mask) != 0 ? mesh.getFaceDataStream(mask)->mpData : nullptr;
}

// The face-integer stream of the record's triangle mesh, one value per triangle.
std::vector<uint32_t> FaceIntegers(const Record& record) {
    const auto* data = static_cast<const uint32_t*>(FaceData(record, Quor::eFaceID));
    // An empty result means that there is no stream at all, which the tests tell apart from a
    // stream of zeros.
    if (data == nullptr) return {};
    return std::vector<uint32_t>(data, data + TrianglesOf(record).getFaceCount());
}

// Gives the node's mesh one bone that moves every vertex fully, posed by pose (row
// vectors, translation in row 3).
void PoseWithOneBone(DisplayListBuilder& host, KivDisplayListNode* node,
                     const KivLegacyMatrix& pose) {
    KivMesh* mesh = node->mesh;
    mesh->boneCount = 1;
    mesh->bones = Allocate<KivBone>(1);
    // Allocate returned raw memory, so the bone is constructed in place before its fields are set.
    new (mesh->bones) KivBone();
    std::strcpy(mesh->bones[0].name, "arm");
    // One weight of 1 for every vertex leaves no vertex partly at rest, so the posed mesh is the
    // rest mesh moved rigidly.
    mesh->bones[0].weightCount = mesh->vertexCount;
    mesh->bones[0].weights = Allocate<KivBoneWeight>(mesh->vertexCount);
    for (int v = 0; v < mesh->vertexCount; ++v)
        mesh->bones[0].weights[v] = {v, 1.0f};
    for (int i = 0; i < 4; ++i) {
        // With both matrices at identity, the pose copied below alone decides where the vertices
        // go.
        mesh->bones[0].matrixA[i][i] = 1.0f;
        mesh->bones[0].matrixB[i][i] = 1.0f;
    }
    std::memcpy(host.BonesOf(node)->boneMatrices[0], pose, sizeof(KivLegacyMatrix));
    // The stamp is set together with the matrices, since the change walks recognise a new pose by
    // it.
    host.BonesOf(node)->timestamp = 1;
}

}  // namespace

// Pointer equality shows that nothing was copied: the geometry reads the host's arrays in place.
// Per-triangle data that the host does not store in this form lives in the record's vectors, which
// must therefore not be reallocated while the geometry exists.
TEST(KivRayTracerMeshes, StreamsPointIntoTheMeshArraysAndTheRecordsVectors) {
    MeshScene s;
    KivMesh* mesh = s.NewMesh(4);
    mesh->colorCount = mesh->vertexCount;
    mesh->colors = Allocate<float[3]>(mesh->vertexCount);
    for (int v = 0; v < mesh->vertexCount; ++v)
        mesh->colors[v][0] = 0.25f;
    KivDisplayListNode* node = s.Place(mesh);
    // Row 3 holds the translation; the record must keep this matrix, as later passes compare the
    // node with it.
    node->matrix[3][0] = 5.0f;
    // The strip has one face per triangle, so four triangles move the counter by four.
    EXPECT_EQ(s.Load(), 4);

    const Record& record = s.RecordOf(node);
    ASSERT_TRUE(record.fHasQuorGeometry);
    const Quor::TriangleMesh& triangles = TrianglesOf(record);
    EXPECT_EQ(triangles.getVertexCount(), mesh->vertexCount);
    EXPECT_EQ(triangles.getFaceCount(), 4);
    EXPECT_EQ(VertexData(record, Quor::eVertexPosition), mesh->vertices);
    EXPECT_EQ(VertexData(record, Quor::eVertexNormal), mesh->normals);
    EXPECT_EQ(VertexData(record, Quor::eVertexUV0), mesh->uvs);
    EXPECT_EQ(VertexData(record, Quor::eVertexTangent), mesh->tangents);
    EXPECT_EQ(VertexData(record, Quor::eVertexBinormal), mesh->binormals);
    EXPECT_EQ(VertexData(record, Quor::eVertexColor0), mesh->colors);
    EXPECT_EQ(FaceData(record, Quor::eFaceIndices), mesh->triangles);
    EXPECT_EQ(FaceData(record, Quor::eFaceShader), record.fTriangleShaders.data());
    // The index is sixteen times the red value: 0.25 × 16 = 4.
    EXPECT_EQ(FaceData(record, Quor::eFaceFlags), record.fTriangleFlags.data());
    // Red 0.25 on the first corner is colour index 4; no face ids outside face-ID mode.
    EXPECT_EQ(FaceIntegers(record), std::vector<uint32_t>(4, 4u));
    EXPECT_TRUE(record.fTriangleFaceIDs.empty());
    EXPECT_EQ(record.fMatrix[3][0], 5.0f);
    EXPECT_TRUE(s.log.Contains("\tQUOR: Mesh Added to QUOR OK.\n"));
}

// The words add up from bits: 1 for casting and 2 for catching, so both give 3. The hidden
// catcher's 22 is 2 + 4 plus the walk's 16. The hidden caster's 9 is 1 + 8, and its own flags add
// 4 to make 13. Hidden with neither shadow leaves nothing to trace, hence the proxy.
TEST(KivRayTracerMeshes, FlagWordsFollowTheNodeSettingsElseTheMeshFlags) {
    // catches, casts, hidden; through node settings or the mesh's own flags. The walk adds
    // 16 for a hidden catcher. A hidden caster gets 9 by its node and 13 by its own flags.
    struct Case {
        bool node, catches, casts, hidden;
        int word;  // -1: a proxy
    };
    const Case cases[] = {
        {false, true, true, false, 3},  {true, true, true, false, 3},
        {true, true, false, true, 22},  {false, true, false, true, 22},
        {true, false, true, true, 9},   {false, false, true, true, 13},
        {true, false, false, true, -1}, {false, false, false, true, -1},
        {true, false, false, false, 0}, {false, true, false, false, 2},
    };
    for (const Case& c : cases) {
        MeshScene s;
        KivMesh* mesh = s.NewMesh(2);
        KivDisplayListNode* node = s.Place(mesh);
        // The node cases leave the mesh with the builder's own flags, which give word 3, so a
        // different word can only come from the node settings.
        if (c.node) {
            s.host.SetShadow(node, c.catches, c.casts, c.hidden, 1.0f);
        } else {
            mesh->catchesShadows = c.catches;
            mesh->castsShadows = c.casts;
            mesh->invisible = c.hidden;
        }
        s.Load();
        const Record& record = s.RecordOf(node);
        SCOPED_TRACE(testing::Message() << "node " << c.node << " catches " << c.catches
                                        << " casts " << c.casts << " hidden " << c.hidden);
        if (c.word < 0) {
            // A proxy is still a record without geometry: it lets the change walks find the node
            // again and report nothing new.
            EXPECT_FALSE(record.fHasQuorGeometry);
            EXPECT_FALSE(record.fGeometry);
            EXPECT_FALSE(s.AnyChange());
            continue;
        }
        ASSERT_TRUE(record.fHasQuorGeometry);
        // The mesh has two triangles, and the word is repeated for each of them.
        EXPECT_EQ(record.fTriangleFlags, std::vector<uint32_t>(2, static_cast<uint32_t>(c.word)));
    }
}

// Three reasons for a proxy: a node switched off, a mesh whose UVs are gone and a mesh that never
// had UVs or tangents.
TEST(KivRayTracerMeshes, HiddenOrIncompleteMeshesBecomeProxiesThatLaterPassesSeeUnchanged) {
    MeshScene s;
    KivMesh* switchedOff = s.NewMesh(2);
    KivDisplayListNode* offNode = s.Place(switchedOff);
    s.host.SetVisibility(offNode, KivNodeVisibilityMode::NodeSwitch, 0);
    KivMesh* noUVs = s.NewMesh(2);
    KivMemoryFree(noUVs->uvs);
    // uvCount keeps its old value, so the missing array must be recognised by the null pointer and
    // not by the count.
    noUVs->uvs = nullptr;
    KivDisplayListNode* noUVNode = s.Place(noUVs);
    KivMesh* noTangents = s.host.NewMesh(2);  // the builder's strip: no UVs, no tangents
    KivDisplayListNode* noTangentNode = s.Place(noTangents);
    s.Load();

    for (const KivDisplayListNode* node : {offNode, noUVNode, noTangentNode}) {
        const Record& record = s.RecordOf(node);
        EXPECT_FALSE(record.fHasQuorGeometry);
        EXPECT_FALSE(record.fGeometry);
        EXPECT_TRUE(record.fTriangleShaders.empty());
    }
    EXPECT_TRUE(s.log.Contains("\tQUOR: WARNING: Mesh data is bad, adding invisible proxy!...\n"));
    EXPECT_TRUE(s.log.Contains("\tQUOR: Mesh is invisible, adding invisible proxy mesh...\n"));
    // If a proxy looked like a change, a scene with one incomplete mesh would be translated again
    // on every pass.
    EXPECT_FALSE(s.AnyChange());
}

// Per-triangle arrays are filled face by face, with a face's values repeated for each triangle it
// was tessellated into. A hidden face keeps its triangles and is marked in the flag word, so the
// arrays stay in step with the mesh's triangle list.
TEST(KivRayTracerMeshes, FacesGiveTheirTessellatedTrianglesOneIdShaderAndFlagWord) {
    MeshScene s;
    s.bridge.fFaceIDMode = true;
    s.bridge.fLastRenderSettings.faceStyle = KivFaceStyle::FaceIDs;
    // Three faces over four triangles: a quad tessellated in two, then two triangles with
    // material indices 2 and 7 (outside the three shaders: the first one).
    KivMesh* mesh = s.NewMesh(4);
    mesh->faceCount = 3;
    mesh->faces[0].cornerCount = 4;
    mesh->faces[0].tessellationTriangleCount = 2;
    mesh->faces[0].materialIndex = 1;
    // Face 1 becomes the second half of the quad, so its index array is freed before the later
    // faces move down one slot. The slot left over at the end is reset, so that no two faces name
    // the same index array.
    KivMemoryFree(mesh->faces[1].vertexIndices);
    mesh->faces[1] = mesh->faces[2];
    mesh->faces[1].materialIndex = 2;
    mesh->faces[2] = mesh->faces[3];
    mesh->faces[2].materialIndex = 7;
    mesh->faces[3] = KivFace();
    // Bit n stands for face n, lowest bit first: bits 0 and 2 are set and bit 1 is clear.
    uint8_t visibleFaces[1] = {0b101};  // face 1 hidden
    KivDisplayListNode* node = s.Place(mesh);
    s.host.SetVisibility(node, KivNodeVisibilityMode::FaceBitField, 1, visibleFaces);
    // The counter moves by faces and not by triangles: three faces over four triangles give 3.
    EXPECT_EQ(s.Load(), 3);

    const Record& record = s.RecordOf(node);
    ASSERT_TRUE(record.fHasQuorGeometry);
    // The quad's two triangles share id 0, and the single-triangle faces follow with 1 and 2. In
    // face-ID style the integer stream carries these same values.
    EXPECT_EQ(record.fTriangleFaceIDs, (std::vector<int32_t>{0, 0, 1, 2}));
    EXPECT_EQ(FaceIntegers(record), (std::vector<uint32_t>{0, 0, 1, 2}));
    // Triangle 2 belongs to the hidden face: its word is the usual 3 plus 8.
    EXPECT_EQ(record.fTriangleFlags, (std::vector<uint32_t>{3, 3, 11, 3}));
    const auto& shaders = s.bridge.fMaterials.fShaders;
    ASSERT_EQ(record.fTriangleShaders.size(), 4u);
    EXPECT_EQ(record.fTriangleShaders[0], shaders[1]);
    EXPECT_EQ(record.fTriangleShaders[1], shaders[1]);
    EXPECT_EQ(record.fTriangleShaders[2], shaders[2]);
    // Material index 7 has no shader in the list of three, so the triangle falls back to shader 0.
    EXPECT_EQ(record.fTriangleShaders[3], shaders[0]);
    // Without colours every triangle has colour index 15.
    EXPECT_EQ(record.fTriangleColorIndices, std::vector<uint32_t>(4, 15u));
}

TEST(KivRayTracerMeshes, FacesThatDisagreeWithTheTriangleCountMakeAProxy) {
    // A quad without tessellation gives no triangle, so the faces describe one triangle
    // fewer than the mesh hands over; the ray tracer would read past the per-triangle
    // arrays.
    MeshScene s;
    KivMesh* mesh = s.NewMesh(3);
    // Faces 0 and 2 give one triangle each and the untessellated quad none, which makes the 2
    // against 3 in the message.
    mesh->faces[1].cornerCount = 4;
    KivDisplayListNode* node = s.Place(mesh);
    s.Load();
    EXPECT_FALSE(s.RecordOf(node).fHasQuorGeometry);
    EXPECT_TRUE(s.log.ContainsText("Mesh faces give 2 triangles where the mesh has 3"));
}

// Two streams are decided separately here: the colours go over when there is one per vertex, the
// colour indices only when every triangle gets a valid one.
TEST(KivRayTracerMeshes, ColourIndicesNeedOneValidColourPerVertex) {
    struct Case {
        int colours;          // colour entries (the mesh has 5 vertices)
        float red;            // on every vertex
        float firstFaceRed;   // on the first face's corners
        bool indexStream;     // colour indices present
        uint32_t firstIndex;  // when present
        bool colourStream;
    };
    // With the index at sixteen times the red, 0.5 gives 8 and 1.0 gives 16, one past the highest
    // index 15. One invalid face is enough to drop the index stream for the whole mesh, while the
    // colour stream stays.
    const Case cases[] = {
        {5, 0.25f, 0.5f, true, 8, true},
        {5, 0.25f, 1.0f, false, 0, true},    // index 16: no index for any triangle
        {5, 0.25f, -0.1f, false, 0, true},   // every corner of face 0 gives -1
        {3, 0.25f, 0.25f, true, 15, false},  // too few colours: neither read nor handed over
    };
    for (const Case& c : cases) {
        MeshScene s;
        KivMesh* mesh = s.NewMesh(3);
        mesh->colorCount = c.colours;
        mesh->colors = Allocate<float[3]>(c.colours);
        for (int v = 0; v < c.colours; ++v)
            mesh->colors[v][0] = c.red;
        // Vertices 0 to 2 are the corners of the first face. In the case with three colours the
        // two red values are equal, so there is nothing to overwrite.
        if (c.colours == 5)
            for (int v = 0; v < 3; ++v)
                mesh->colors[v][0] = c.firstFaceRed;
        KivDisplayListNode* node = s.Place(mesh);
        s.Load();
        const Record& record = s.RecordOf(node);
        SCOPED_TRACE(testing::Message() << "colours " << c.colours << " red " << c.firstFaceRed);
        ASSERT_TRUE(record.fHasQuorGeometry);
        EXPECT_EQ(VertexData(record, Quor::eVertexColor0) != nullptr, c.colourStream);
        // The vector and the stream must be missing together: a stream without its vector would
        // have nothing to point to.
        if (!c.indexStream) {
            EXPECT_TRUE(record.fTriangleColorIndices.empty());
            EXPECT_TRUE(FaceIntegers(record).empty());
            continue;
        }
        ASSERT_EQ(record.fTriangleColorIndices.size(), 3u);
        // With too few colours the index is 15, the same as for a mesh without colours.
        EXPECT_EQ(record.fTriangleColorIndices[0], c.firstIndex);
    }
}

// Ids are unique across meshes because each mesh starts where the previous one stopped. The ground
// plane stands apart from this numbering: it begins at 0 and leaves the counter alone.
TEST(KivRayTracerMeshes, FaceIdsRunOnOverTheMeshesInListOrderAndGroundPlanesStartAtZero) {
    MeshScene s;
    s.bridge.fFaceIDMode = true;
    s.bridge.fLastRenderSettings.faceStyle = KivFaceStyle::FaceIDs;
    std::vector<KivDisplayListNode*> nodes;
    for (int triangles : {3, 5, 2})
        nodes.push_back(s.Place(s.NewMesh(triangles)));
    KivMesh* ground = s.NewMesh(2);
    ground->kind = KivMeshKind::GroundPlane;
    KivDisplayListNode* groundNode = s.Place(ground);
    groundNode->matrix[3][1] = 7.0f;  // ignored: a ground plane keeps the identity
    KivMaterial* groundMaterial = s.host.AddMaterial();
    groundMaterial->groundPlane = 1;
    // Half transparent, so the plane still shows and is added.
    groundMaterial->transparency = 0.5f;
    s.bridge.fMaterials.fGroundPlaneShader = s.bridge.mpContext->createShader("MarvaneUberShader");
    s.bridge.fGroundPlaneMesh = ground;
    // 3 + 5 + 2 = 10; the two faces of the ground plane are not in the sum.
    EXPECT_EQ(s.Load(), 10);

    // The expected base of each mesh: the face counts of the meshes before it in the order
    // of the scene's placement keys.
    std::map<std::string, const KivDisplayListNode*> byKey;
    for (const KivDisplayListNode* node : nodes)
        byKey[GetNodeUniqueIDFromKivIDs(node->mesh, node)] = node;
    int base = 0;
    for (const auto& [key, node] : byKey) {
        const Record& record = s.RecordOf(node);
        std::vector<int32_t> expected(static_cast<std::size_t>(node->mesh->faceCount));
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = base + static_cast<int32_t>(i);
        EXPECT_EQ(record.fTriangleFaceIDs, expected);
        base += node->mesh->faceCount;
    }
    const Record& groundRecord = s.RecordOf(groundNode);
    EXPECT_EQ(groundRecord.fTriangleFaceIDs, (std::vector<int32_t>{0, 1}));
    // The shader is the bridge's ground plane shader and not one chosen from fShaders by material
    // index.
    EXPECT_EQ(groundRecord.fTriangleShaders[0], s.bridge.fMaterials.fGroundPlaneShader);
    EXPECT_EQ(groundRecord.fMatrix[3][1], 0.0f);
}

TEST(KivRayTracerMeshes, GroundPlaneIsAddedOnlyWhenItShowsSomethingAndTheEngineGaveOne) {
    struct Case {
        float transparency, reflectivity;
        bool engineMesh, added;
    };
    // The plane is left out when it is fully transparent and reflects nothing; a reflectivity of
    // 0.3 is enough to bring it back at transparency 1. Without a mesh from the engine it is left
    // out whatever the material says.
    const Case cases[] = {{0.0f, 0.0f, true, true},
                          {1.0f, 0.0f, true, false},
                          {1.0f, 0.3f, true, true},
                          {0.0f, 0.0f, false, false}};
    for (const Case& c : cases) {
        MeshScene s;
        KivMesh* ground = s.NewMesh(2);
        ground->kind = KivMeshKind::GroundPlane;
        KivDisplayListNode* node = s.Place(ground);
        KivMaterial* material = s.host.AddMaterial();
        material->groundPlane = 1;
        material->transparency = c.transparency;
        material->reflectivity = c.reflectivity;
        s.bridge.fMaterials.fGroundPlaneShader =
            s.bridge.mpContext->createShader("MarvaneUberShader");
        s.bridge.fGroundPlaneMesh = c.engineMesh ? ground : nullptr;
        // Zero whether or not the plane is added, since it does not advance the face-id counter.
        EXPECT_EQ(s.Load(), 0);
        EXPECT_EQ(s.RecordsOf(node).size(), c.added ? 1u : 0u)
            << c.transparency << " " << c.reflectivity << " " << c.engineMesh;
        // This holds for a plane that was left out as well: the change walks must not take its
        // missing record for a new mesh.
        EXPECT_FALSE(s.AnyChange());
    }
}

// Each edit is followed by a reload that stores the new state, so the next check sees one
// difference at a time. The two walks divide the work: one compares matrices, the other stamps,
// arrays and the set of meshes.
TEST(KivRayTracerMeshes, ChangeWalksSeeMovesStampsArraysAndNothingElse) {
    MeshScene s;
    KivMesh* a = s.NewMesh(2);
    KivMesh* b = s.NewMesh(3);
    KivDisplayListNode* nodeA = s.Place(a);
    KivDisplayListNode* nodeB = s.Place(b);
    // Stamps other than the default, so that the quiet checks below depend on the record having
    // stored them.
    s.host.BonesOf(nodeB)->timestamp = 4;
    s.host.MorphsOf(nodeB)->timestamp = 4;
    s.Load();
    ASSERT_FALSE(s.bridge.WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged());
    ASSERT_FALSE(s.bridge.WalkDisplayListandCheckMeshTransformationsChanged());

    nodeA->matrix[3][2] = 1.0f;
    EXPECT_TRUE(s.bridge.WalkDisplayListandCheckMeshTransformationsChanged());
    EXPECT_FALSE(s.bridge.WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged());
    // The move of nodeA is still pending here: during a tool path preview the walks report
    // nothing, although the matrix differs from the record's.
    s.bridge.fPrintPreview.fToolPathPreview = true;
    EXPECT_FALSE(s.AnyChange());
    s.bridge.fPrintPreview.fToolPathPreview = false;
    // The reload stores the moved matrix; without it, each later check through AnyChange would
    // still see this move.
    s.Reload();
    EXPECT_FALSE(s.AnyChange());

    nodeB->bones->timestamp = 5;
    EXPECT_TRUE(s.bridge.WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged());
    s.Reload();
    nodeB->morphs->timestamp = 5;
    EXPECT_TRUE(s.bridge.WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged());
    s.Reload();
    // The node has a stamp of its own, next to those of its bones and morphs.
    nodeA->timestamp = 9;
    EXPECT_TRUE(s.bridge.WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged());
    s.Reload();

    // The host replaces the colour array: the old one may be freed.
    a->colorCount = a->vertexCount;
    // No stamp changes with this edit, so the walk has to compare the array pointers. Otherwise
    // the geometry would go on reading an array the host no longer keeps.
    a->colors = Allocate<float[3]>(a->vertexCount);
    EXPECT_TRUE(s.bridge.WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged());
    s.Reload();
    EXPECT_FALSE(s.AnyChange());
}

// After a deletion no remaining node differs from its record. The walks can notice it only because
// a record is left that no node in the list claims.
TEST(KivRayTracerMeshes, DeletedMeshLeavesRecordsWithoutANodeAndForcesARebuild) {
    MeshScene s;
    KivDisplayListNode* kept = s.Place(s.NewMesh(2));
    KivDisplayListNode* removed = s.Place(s.NewMesh(3));
    KivDisplayListNode* hidden = s.Place(s.NewMesh(1));
    s.host.SetVisibility(hidden, KivNodeVisibilityMode::NodeSwitch, 0);
    s.Load();
    // The switched-off node counts, as its proxy is a record too.
    ASSERT_EQ(s.RecordCount(), 3u);
    ASSERT_FALSE(s.AnyChange());

    s.host.Detach(s.host.Root(), removed);
    // Both walks report the deletion, so either one alone is enough to cause a rebuild.
    EXPECT_TRUE(s.bridge.WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged());
    EXPECT_TRUE(s.bridge.WalkDisplayListandCheckMeshTransformationsChanged());
    s.Reload();
    EXPECT_EQ(s.RecordCount(), 2u);
    EXPECT_FALSE(s.AnyChange());

    // A proxy's node leaving counts too.
    s.host.Detach(s.host.Root(), hidden);
    EXPECT_TRUE(s.bridge.WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged());
    s.Reload();
    EXPECT_EQ(s.RecordsOf(kept).size(), 1u);
    EXPECT_FALSE(s.AnyChange());
}

// The id alone does not identify a placement. If these nodes shared a record, the geometry with
// six triangles could end up with per-triangle arrays made for two.
TEST(KivRayTracerMeshes, NodesSharingAnIdKeepOneRecordEachAndAProxyOverwritesNone) {
    MeshScene s;
    KivMesh* small = s.NewMesh(2);
    KivMesh* large = s.NewMesh(6);
    KivMesh* third = s.NewMesh(4);
    KivDisplayListNode* first = s.Place(small);
    KivDisplayListNode* second = s.Place(large);
    KivDisplayListNode* hiddenTwin = s.Place(third);
    // All three placements now fall into one chain, which RecordsOf(first) lists in full.
    std::memcpy(second->uniqueID, first->uniqueID, 36);
    std::memcpy(hiddenTwin->uniqueID, first->uniqueID, 36);
    s.host.SetVisibility(hiddenTwin, KivNodeVisibilityMode::NodeSwitch, 0);
    s.Load();

    const std::vector<Record*> records = s.RecordsOf(first);
    ASSERT_EQ(records.size(), 3u);
    // A multiset, because the test does not fix the order in which the nodes enter the chain.
    std::multiset<std::size_t> sizes;
    int proxies = 0;
    for (const Record* record : records) {
        if (!record->fHasQuorGeometry) {
            ++proxies;
            continue;
        }
        // Each geometry carries per-triangle arrays of its own triangle count.
        EXPECT_EQ(record->fTriangleShaders.size(),
                  static_cast<std::size_t>(TrianglesOf(*record).getFaceCount()));
        // Each geometry must point into the vectors of its own record, not into those of a
        // neighbour in the chain.
        EXPECT_EQ(FaceData(*record, Quor::eFaceShader), record->fTriangleShaders.data());
        sizes.insert(record->fTriangleFlags.size());
    }
    EXPECT_EQ(proxies, 1);
    // Two and six triangles, each present once; the four of the hidden twin do not appear because
    // it has no geometry.
    EXPECT_EQ(sizes, (std::multiset<std::size_t>{2, 6}));
    EXPECT_FALSE(s.AnyChange());

    // Each node is compared with its own record.
    second->matrix[3][0] = 2.0f;
    EXPECT_TRUE(s.bridge.WalkDisplayListandCheckMeshTransformationsChanged());
}

// Face ids and colour indices share the one integer stream, so the geometry can carry only the
// kind its last load chose. A change of style must therefore count as a change of the meshes, even
// when the host touched nothing.
TEST(KivRayTracerMeshes, FaceIntegerStreamFollowsTheStyleOfEachRender) {
    MeshScene s;
    KivMesh* mesh = s.NewMesh(3);
    mesh->colorCount = mesh->vertexCount;
    mesh->colors = Allocate<float[3]>(mesh->vertexCount);
    for (int v = 0; v < mesh->vertexCount; ++v)
        mesh->colors[v][0] = 0.125f;  // colour index 2
    KivDisplayListNode* node = s.Place(mesh);

    // The first face-ID render switches the sticky mode on (and rebuilds everything).
    s.bridge.fFaceIDMode = true;
    s.bridge.fLastRenderSettings.faceStyle = KivFaceStyle::FaceIDs;
    s.Load();
    EXPECT_EQ(FaceIntegers(s.RecordOf(node)), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_FALSE(s.AnyChange());

    // Back to a ray-traced render: the repair tints need the colour indices again.
    s.bridge.fLastRenderSettings.faceStyle = KivFaceStyle::RayTraced;
    EXPECT_TRUE(s.bridge.WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged());
    s.Reload();
    // 0.125 × 16 = 2 on every vertex, so all three triangles carry index 2.
    EXPECT_EQ(FaceIntegers(s.RecordOf(node)), (std::vector<uint32_t>{2, 2, 2}));
    EXPECT_FALSE(s.AnyChange());

    s.bridge.fLastRenderSettings.faceStyle = KivFaceStyle::FaceIDs;
    EXPECT_TRUE(s.bridge.WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged());
    s.Reload();
    EXPECT_EQ(FaceIntegers(s.RecordOf(node)), (std::vector<uint32_t>{0, 1, 2}));
}

// The host gives opacity and the geometry takes transparency, so the values turn over: the mesh's
// own 0.25 becomes 0.75, and the node's 0.75 becomes 0.25.
TEST(KivRayTracerMeshes, ShadowOpacityComesFromTheNodeSettingsElseTheMesh) {
    MeshScene s;
    KivMesh* own = s.NewMesh(2);
    own->shadowOpacity = 0.25f;
    own->colorCount = own->vertexCount;
    own->colors = Allocate<float[3]>(own->vertexCount);
    KivMesh* overridden = s.NewMesh(2);
    KivDisplayListNode* ownNode = s.Place(own);
    KivDisplayListNode* overriddenNode = s.Place(overridden);
    s.host.SetShadow(overriddenNode, true, true, false, 0.75f);
    s.Load();
    // Runs after the load, because it writes to geometry that must already exist in the records.
    s.bridge.UpdateMeshShadowOpacities();

    Quor::IGeometry& ownGeometry = *s.RecordOf(ownNode).fGeometry;
    Quor::IGeometry& overriddenGeometry = *s.RecordOf(overriddenNode).fGeometry;
    EXPECT_FLOAT_EQ(ownGeometry.getShadowTransparency(), 0.75f);
    // The same update also sets this flag, true for the mesh that has colours and false for the
    // one without.
    EXPECT_TRUE(ownGeometry.getVertexColorPresenceFlag());
    EXPECT_FLOAT_EQ(overriddenGeometry.getShadowTransparency(), 0.25f);
    EXPECT_FALSE(overriddenGeometry.getVertexColorPresenceFlag());
}

TEST(KivRayTracerMeshes, PosedSkinnedMeshHandsOverItsBakedPositions) {
    MeshScene s;
    KivMesh* mesh = s.NewMesh(4);
    KivDisplayListNode* node = s.Place(mesh);
    // A quarter turn about z, then up by 2.
    const KivLegacyMatrix pose = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 2, 1}};
    PoseWithOneBone(s.host, node, pose);
    s.Load();

    const Record& record = s.RecordOf(node);
    ASSERT_NE(record.fSkinTransformer, nullptr);
    const auto* positions = static_cast<const float*>(VertexData(record, Quor::eVertexPosition));
    ASSERT_NE(positions, nullptr);
    // The posed positions must be in a buffer of their own, since the host's array keeps the rest
    // pose.
    EXPECT_NE(positions, &mesh->vertices[0][0]);
    for (int v = 0; v < mesh->vertexCount; ++v) {
        const float* p = mesh->vertices[v];
        const float baked[3] = {-p[1], p[0], p[2] + 2.0f};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(positions[3 * v + k], baked[k], 1e-5f) << "vertex " << v << " lane " << k;
    }
    // An unposed mesh keeps its own arrays and gets no transformer.
    MeshScene plain;
    KivDisplayListNode* plainNode = plain.Place(plain.NewMesh(2));
    plain.Load();
    EXPECT_EQ(plain.RecordOf(plainNode).fSkinTransformer, nullptr);
}

// Covers three ways of lacking something: no geometry list, a list but no group, and a direct call
// without a group. None of them may leave a record or advance the counter.
TEST(KivRayTracerMeshes, WalkWithoutAGroupOrListAddsNoMesh) {
    MeshScene s;
    KivDisplayListNode* node = s.Place(s.NewMesh(2));
    // The adapter is filled, but its list is deliberately not given to the bridge yet.
    s.adapter->UpdateWithKivDataStructures(&s.host.List(), &s.scene, 0);
    s.bridge.fDisplayListPtr = &s.host.List();
    int counter = 0;
    // No geometry list bound: nothing to visit.
    s.bridge.WalkDisplayListandAdd(1, s.bridge.mpContext->createGeometryGroupInst(), nullptr, 1.0f,
                                   counter);
    EXPECT_EQ(s.RecordCount(), 0u);
    s.bridge.fSceneGeometryList = s.adapter->mGeometries;
    s.bridge.WalkDisplayListandAdd(1, nullptr, nullptr, 1.0f, counter);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(s.RecordCount(), 0u);
    // A direct call without a group reports the missing group.
    const auto entry = s.adapter->mGeometries->mMeshes.begin()->second;
    LogCapture quor;
    // Sends the ray tracer's own messages to the log function, so that the capture above receives
    // them.
    Quor::quorlog = writelog;
    s.bridge.AddMeshTriangles(entry, nullptr, 0, nullptr, false, false);
    EXPECT_TRUE(quor.ContainsText("No geometry group to add mesh to!"));
    EXPECT_TRUE(s.RecordsOf(node).empty());
}

// Whole passes through the driver: a face-ID render of several meshes compared with a
// brute-force ray cast through the same pinhole camera, and the image of a bridge that
// followed the host's edits compared with that of a fresh bridge.
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Degrees over the image height. The render settings and the ray cast both use this constant; if
// they differed, the two images would not line up.
constexpr float kFieldOfView = 40.0f;

// A camera at the origin looking down -z (identity camera-to-world matrix) over a host
// scene of axis-aligned rectangles facing it.
struct FaceIDScene {
    MeshScene kit;
    std::unique_ptr<RenderState> state = std::make_unique<RenderState>();
    std::unique_ptr<KivRenderSettings> settings = std::make_unique<KivRenderSettings>();
    KivClipPlane clipPlane;
    // Four floats a pixel, as ray-traced passes write them; a face-ID pass writes one 32-bit
    // id a pixel from the start.
    std::vector<float> frame = std::vector<float>(4 * kWidth * kHeight);
    std::vector<KivDisplayListNode*> nodes;

    FaceIDScene() {
        state->fieldOfView = kFieldOfView;
        state->pixelAspectRatio = 1.0f;
        // Faces on and face-ID style are the defaults here; the derived lit scene replaces the
        // style and the edge test turns on edges.
        settings->facesOn = 1;
        settings->faceStyle = KivFaceStyle::FaceIDs;
        kit.host.AddMaterial();  // the faces' material 0
    }

    // Two triangles (two faces) over [x0, x1] × [y0, y1] at depth z.
    KivDisplayListNode* AddRectangle(float x0, float y0, float x1, float y1, float z) {
        KivMesh* mesh = kit.NewMesh(2);
        // The corners zigzag in strip order, left bottom, left top, right bottom, right top, so
        // the builder's two triangles cover the rectangle.
        const float corners[4][3] = {{x0, y0, z}, {x0, y1, z}, {x1, y0, z}, {x1, y1, z}};
        std::memcpy(mesh->vertices, corners, sizeof corners);
        // Each axis is stored as minimum, maximum and centre: x from -3 to 1 gives -3, 1, -1.
        mesh->untransformedBox = {x0, x1, (x0 + x1) / 2, y0, y1, (y0 + y1) / 2, z, z, z};
        mesh->boundingBox = mesh->untransformedBox;
        nodes.push_back(kit.Place(mesh));
        return nodes.back();
    }

    // One pass 0 of bridge into pixels.
    bool Render(BridgeProbe& bridge) {
        if (kit.adapter->NeedsRebuild(&kit.host.List(), &kit.scene, 0))
            kit.adapter = std::make_unique<KivSceneDataSourceAdapterImplementation>();
        kit.adapter->UpdateWithKivDataStructures(&kit.host.List(), &kit.scene, 0);
        // The engine hands the adapter over shared; the fixture keeps ownership.
        const boost::shared_ptr<const TulISceneDataSource> source(
            kit.adapter.get(), [](const TulISceneDataSource*) {});
        RenderDrawBuffer buffer;
        // Clears what the previous pass left. The bits of -1.0f are 0xBF800000, which no face-id
        // word equals, so an unwritten pixel cannot pass for a face.
        std::fill(frame.begin(), frame.end(), -1.0f);
        buffer.pixels = reinterpret_cast<uint8_t*>(frame.data());
        // Sixteen bytes a pixel, for four 32-bit channels: 64 × 16 = 1024 bytes a row.
        buffer.rowBytes = kWidth * 16;
        buffer.imageHeight = kHeight;
        buffer.imageWidth = kWidth;
        // The height stands before the width in these rectangles. The one tile covers the whole
        // document.
        buffer.tileRect = {0, 0, kHeight, kWidth};
        buffer.documentRect = buffer.tileRect;
        buffer.bitsPerChannel = 32;
        float camera[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        // The same layout as a mesh box, with minimum, maximum and centre per axis: z runs from
        // -20 to 0 about -10, which encloses the rectangles of these tests.
        const KivBoundingBox box = {-5, 5, 0, -5, 5, 0, -20, 0, -10};
        return bridge.DoRaytrace(source, &kit.scene, &kit.host.List(), settings.get(), buffer,
                                 state.get(), camera, box, clipPlane, false, 0.0f, 0.0f, false,
                                 nullptr, nullptr, nullptr, nullptr,
                                 boost::weak_ptr<const TulGLCachedTexture>(), nullptr, nullptr,
                                 KivColor{0.0f, 0.0f, 0.0f});
    }

    // The ids fill only the first quarter of the frame, 64 × 48 words out of four times as many
    // floats. memcpy takes the bits as they are; a conversion from float would change them.
    std::vector<uint32_t> FaceIDs() const {
        std::vector<uint32_t> ids(kWidth * kHeight);
        std::memcpy(ids.data(), frame.data(), ids.size() * sizeof(uint32_t));
        return ids;
    }

    // The face id of the nearest triangle on the ray through each pixel centre, or -1: the
    // meshes numbered in the order of their placement keys, each face its own number.
    std::vector<int> BruteForce() {
        std::map<std::string, const KivDisplayListNode*> byKey;
        // Uses the keys that order the bridge's walk, so both sides arrive at the same base for
        // every mesh.
        WalkPlaced([&](const KivDisplayListNode* node) {
            byKey[GetNodeUniqueIDFromKivIDs(node->mesh, node)] = node;
        });
        std::vector<int> ids(kWidth * kHeight, -1);
        std::vector<float> depth(kWidth * kHeight, 1e30f);
        // The image plane lies at distance 1: h = 2 · tan 20° ≈ 0.728, and w = 0.728 · 64 / 48 ≈
        // 0.971.
        const float h = 2.0f * std::tan(kFieldOfView * 0.5f * 0.017453292f);
        const float w = h * kWidth / kHeight;
        int base = 0;
        for (const auto& [key, node] : byKey) {
            const KivMesh& mesh = *node->mesh;
            for (int t = 0; t < mesh.triangleCount; ++t) {
                float p[3][3];
                for (int k = 0; k < 3; ++k)
                    for (int a = 0; a < 3; ++a) {
                        const float* v = mesh.vertices[mesh.triangles[t][k]];
                        // A row vector times the node matrix, with the translation from row 3.
                        // Bones are not applied, so a skinned mesh is cast in its rest pose.
                        p[k][a] = v[0] * node->matrix[0][a] + v[1] * node->matrix[1][a] +
                                  v[2] * node->matrix[2][a] + node->matrix[3][a];
                    }
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        // The half added to x and y aims at the pixel centre, and y is turned over
                        // because row 0 is the top. Pixel (0, 0) gets the direction (-0.478,
                        // 0.356, -1).
                        const float d[3] = {(-0.5f + (x + 0.5f) / kWidth) * w,
                                            (0.5f - (y + 0.5f) / kHeight) * h, -1.0f};
                        const float s = Hit(p, d);
                        const int i = y * kWidth + x;
                        // d has z = -1, so s is the depth in front of the camera; a negative value
                        // covers both a miss and a triangle behind it. Of two triangles at equal
                        // depth the earlier one stays.
                        if (s > 0.0f && s < depth[i]) {
                            depth[i] = s;
                            // The triangle number serves as the face number, which holds because
                            // these meshes have one face per triangle.
                            ids[i] = base + t;
                        }
                    }
            }
            base += mesh.faceCount;
        }
        return ids;
    }

    // Visits the root's direct children, which is where Place puts meshes; lights among them are
    // skipped by kind.
    template <class F>
    void WalkPlaced(F&& f) {
        for (const KivDisplayListNode* node = kit.host.Root()->firstChild; node != nullptr;
             node = node->nextSibling)
            if (node->kind == KivNodeKind::Mesh) f(node);
    }

    // The ray parameter where the ray from the origin along d meets the triangle, or -1.
    static float Hit(const float (&p)[3][3], const float (&d)[3]) {
        double e1[3], e2[3], q[3], s[3];
        for (int a = 0; a < 3; ++a) {
            e1[a] = p[1][a] - p[0][a];
            e2[a] = p[2][a] - p[0][a];
            s[a] = -p[0][a];
        }
        const auto cross = [](const double* u, const double* v, double* out) {
            out[0] = u[1] * v[2] - u[2] * v[1];
            out[1] = u[2] * v[0] - u[0] * v[2];
            out[2] = u[0] * v[1] - u[1] * v[0];
        };
        double pv[3];
        const double dd[3] = {d[0], d[1], d[2]};
        cross(dd, e2, pv);
        const double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
        // A ray almost parallel to the triangle's plane counts as a miss, which also avoids
        // dividing by nearly zero.
        if (std::abs(det) < 1e-12) return -1.0f;
        const double u = (s[0] * pv[0] + s[1] * pv[1] + s[2] * pv[2]) / det;
        cross(s, e1, q);
        const double v = (dd[0] * q[0] + dd[1] * q[1] + dd[2] * q[2]) / det;
        if (u < 0 || v < 0 || u + v > 1) return -1.0f;
        return static_cast<float>((e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det);
    }
};

// Pixels whose 3 × 3 neighbourhood shows one face in the brute-force cast must show it in
// the render too; returns the number of pixels compared.
int ExpectFaceIDsAgree(const std::vector<uint32_t>& pixels, const std::vector<int>& ids) {
    int compared = 0, reported = 0;
    // The outermost rows and columns are left out, since they lack a full neighbourhood.
    for (int y = 1; y + 1 < kHeight; ++y)
        for (int x = 1; x + 1 < kWidth; ++x) {
            const int id = ids[y * kWidth + x];
            // Background pixels have id -1 and are not compared. Requiring a uniform neighbourhood
            // leaves out outlines, where a slightly different sample position may pick another
            // face.
            bool uniform = id >= 0;
            for (int dy = -1; dy <= 1 && uniform; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    uniform = uniform && ids[(y + dy) * kWidth + x + dx] == id;
            if (!uniform) continue;
            ++compared;
            // The top byte is 0xFF and the id sits below it: face 3 is expected as 0xFF000003, and
            // face 0 still differs from zero.
            const uint32_t want = 0xFF000000u | static_cast<uint32_t>(id);
            // reported goes up only on a mismatch, so the first five are printed and the rest do
            // not flood the log.
            if (pixels[y * kWidth + x] != want && reported++ < 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex
                              << pixels[y * kWidth + x] << " instead of " << want;
        }
    return compared;
}

}  // namespace

TEST(KivRayTracerMeshesThroughPasses, FaceIDStyleShowsEachFaceNumberWhereARayCastFindsIt) {
    FaceIDScene s;
    s.AddRectangle(-3.0f, -2.0f, 0.5f, 1.5f, -8.0f);
    // Overlaps the first rectangle, so the right ids depend on depth and not on the order of the
    // meshes.
    s.AddRectangle(-1.0f, -1.0f, 2.5f, 2.0f, -6.0f);  // in front of the first
    s.AddRectangle(0.5f, -2.5f, 3.0f, -0.5f, -10.0f);
    KivDisplayListNode* moved = s.AddRectangle(-1.0f, 0.0f, 1.0f, 1.0f, -5.0f);
    // Moved by the node matrix alone, to x from -2.5 to -0.5 and y from -2 to -1, so the pass has
    // to apply the placement.
    moved->matrix[3][0] = -1.5f;
    moved->matrix[3][1] = -2.0f;
    BridgeProbe bridge;
    ASSERT_TRUE(s.Render(bridge));
    // More than a third of the 3072 pixels must have been compared; without this bound an empty
    // image would agree trivially.
    EXPECT_GT(ExpectFaceIDsAgree(s.FaceIDs(), s.BruteForce()), kWidth * kHeight / 3);
}

namespace {

// The largest difference of any channel of any pixel between two ray-traced frames.
float LargestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float largest = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

// A lit scene of three rectangles, each with vertex colours of its own.
struct EditedScene : FaceIDScene {
    // The initialiser runs after the base class is constructed, so kit.host already exists.
    KivLight* light = kit.host.NewLight(KivLightKind::Point);
    EditedScene() {
        // Replaces the face-ID style set by the base, so the frame now holds four floats a pixel.
        settings->faceStyle = KivFaceStyle::RayTraced;
        // The light's position is in row 3, like a node's translation: (0, 3, -2), above the
        // rectangles and nearer to the camera.
        light->orientation[3][1] = 3.0f;
        light->orientation[3][2] = -2.0f;
        kit.host.AddLight(kit.host.Root(), light);
        const float reds[3] = {0.9f, 0.2f, 0.5f};
        // The rectangles start at x = -3, -1 and 1 and lie at depths 6, 7 and 8, so they stand
        // side by side without overlapping.
        for (int i = 0; i < 3; ++i) {
            const float x = -3.0f + 2.0f * static_cast<float>(i);
            Colour(AddRectangle(x, -1.0f, x + 1.5f, 1.0f, -6.0f - static_cast<float>(i)), reds[i]);
        }
    }
    // A new colour array, as a host that recolours a mesh hands one over.
    static void Colour(KivDisplayListNode* node, float red) {
        KivMesh& mesh = *node->mesh;
        KivMemoryFree(mesh.colors);
        mesh.colorCount = mesh.vertexCount;
        mesh.colors = Allocate<float[3]>(mesh.vertexCount);
        for (int v = 0; v < mesh.vertexCount; ++v) {
            mesh.colors[v][0] = red;
            mesh.colors[v][1] = 1.0f - red;
            mesh.colors[v][2] = 0.3f;
        }
    }
    // The new bridge has no records and translates the whole scene. The call overwrites frame, so
    // a caller must copy the image it wants to compare beforehand.
    std::vector<float> RenderFresh() {
        BridgeProbe fresh;
        EXPECT_TRUE(Render(fresh));
        return frame;
    }
};

}  // namespace

TEST(KivRayTracerMeshesThroughPasses, EditedSceneRendersAsAFreshBridgeRendersIt) {
    EditedScene s;
    BridgeProbe bridge;
    ASSERT_TRUE(s.Render(bridge));
    const std::vector<float> first = s.frame;
    // Two bridges differ only by sampling noise (below 0.002 here); an edit moves pixels by
    // 0.05 and more.
    EXPECT_LT(LargestDifference(first, s.RenderFresh()), 1e-2f);
    // The picture shows something: not every pixel is the background's.
    EXPECT_GT(LargestDifference(first, std::vector<float>(first.size(), 0.0f)), 0.05f);

    // An unchanged scene keeps every record and geometry.
    std::map<const Record*, const Quor::IGeometry*> kept;
    // Only the heads of the chains are visited, which is enough because these nodes do not share
    // ids.
    for (const auto& [key, record] : bridge.fQuorMeshes.ByID())
        kept[record.get()] = record->fGeometry.get();
    ASSERT_TRUE(s.Render(bridge));
    EXPECT_LT(LargestDifference(first, s.frame), 1e-2f);
    for (const auto& [key, record] : bridge.fQuorMeshes.ByID()) {
        ASSERT_EQ(kept.count(record.get()), 1u);
        // The same addresses after a second pass show that nothing was translated again; equal
        // images alone would not.
        EXPECT_EQ(kept[record.get()], record->fGeometry.get());
    }

    struct Edit {
        const char* what;
        std::function<void()> apply;
    };
    // The edits build on one another: the recoloured scene is still moved, and the last one has
    // lost a rectangle as well.
    const Edit edits[] = {
        {"move", [&] { s.nodes[0]->matrix[3][0] += 0.7f; }},
        {"recolour", [&] { EditedScene::Colour(s.nodes[1], 0.05f); }},
        // The host frees a deleted mesh's arrays: a stream left pointing into them reads freed
        // memory.
        {"delete",
         [&] {
             // Detached first, so that the list no longer leads to the mesh when its arrays are
             // freed.
             s.kit.host.Detach(s.kit.host.Root(), s.nodes[2]);
             s.nodes[2]->mesh->KillMesh();
         }},
    };
    std::vector<float> before = s.frame;
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        edit.apply();
        ASSERT_TRUE(s.Render(bridge));
        // Copied before RenderFresh writes its own image into frame.
        const std::vector<float> followed = s.frame;
        // Without this check an edit that changed nothing visible would pass the comparison with
        // the fresh bridge for free.
        EXPECT_GT(LargestDifference(followed, before), 0.05f);
        EXPECT_LT(LargestDifference(followed, s.RenderFresh()), 1e-2f);
        before = followed;
    }
}

TEST(KivRayTracerMeshesThroughPasses, PosedSkinnedMeshLooksLikeTheSameMeshBaked) {
    // A quarter turn about z and a step back, applied by the bone in one scene and to the
    // vertices in the other.
    const KivLegacyMatrix pose = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0.5f, 0, -2, 1}};
    FaceIDScene skinned, baked;
    PoseWithOneBone(skinned.kit.host, skinned.AddRectangle(-1.0f, -2.0f, 1.5f, 0.5f, -6.0f), pose);
    KivDisplayListNode* bakedNode = baked.AddRectangle(-1.0f, -2.0f, 1.5f, 0.5f, -6.0f);
    for (int v = 0; v < bakedNode->mesh->vertexCount; ++v) {
        float* p = bakedNode->mesh->vertices[v];
        // All three coordinates are read before the loop overwrites them, since each new one
        // depends on the old ones.
        const float x = p[0], y = p[1], z = p[2];
        for (int a = 0; a < 3; ++a)
            p[a] = x * pose[0][a] + y * pose[1][a] + z * pose[2][a] + pose[3][a];
    }
    BridgeProbe skinnedBridge, bakedBridge;
    ASSERT_TRUE(skinned.Render(skinnedBridge));
    ASSERT_TRUE(baked.Render(bakedBridge));
    const std::vector<uint32_t> a = skinned.FaceIDs(), b = baked.FaceIDs();
    int covered = 0, differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Face words have 0xFF in their top byte, so even face 0 counts as covered.
        covered += b[i] != 0;
        differing += a[i] != b[i];
    }
    // At least a tenth of the image must show the rectangle, or the small number of differing
    // pixels would mean nothing.
    EXPECT_GT(covered, kWidth * kHeight / 10);
    // Only pixels on the outline may fall either way.
    EXPECT_LE(differing, kWidth / 4);
    // The cast uses the baked scene, because BruteForce reads mesh vertices without applying
    // bones.
    EXPECT_GT(ExpectFaceIDsAgree(a, baked.BruteForce()), kWidth * kHeight / 20);
}

// Edges are primitives built apart from the triangles. If they were taken from the rest pose, they
// would lie near z = -6 while the posed faces lie at z = -8.
TEST(KivRayTracerMeshesThroughPasses, PosedSkinnedMeshGivesItsEdgesInThePose) {
    const KivLegacyMatrix pose = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0.5f, 0, -2, 1}};
    FaceIDScene skinned, baked;
    PoseWithOneBone(skinned.kit.host, skinned.AddRectangle(-1.0f, -2.0f, 1.5f, 0.5f, -6.0f), pose);
    KivDisplayListNode* bakedNode = baked.AddRectangle(-1.0f, -2.0f, 1.5f, 0.5f, -6.0f);
    for (int v = 0; v < bakedNode->mesh->vertexCount; ++v) {
        float* p = bakedNode->mesh->vertices[v];
        const float x = p[0], y = p[1], z = p[2];
        for (int a = 0; a < 3; ++a)
            p[a] = x * pose[0][a] + y * pose[1][a] + z * pose[2][a] + pose[3][a];
    }
    // Edges in world units, so that their cylinders depend on the geometry alone.
    for (FaceIDScene* scene : {&skinned, &baked}) {
        // Applied to both scenes alike, so a difference in the bounds can only come from the
        // positions.
        scene->settings->edgesOn = 1;
        scene->settings->edgeWorldSize = 1;
        scene->settings->edgeWidth = 0.1f;
    }
    BridgeProbe skinnedBridge, bakedBridge;
    ASSERT_TRUE(skinned.Render(skinnedBridge));
    ASSERT_TRUE(baked.Render(bakedBridge));
    const auto boundsOf = [](BridgeProbe& bridge) {
        std::vector<std::array<float, 6>> bounds;
        // Should the cast fail, the list stays empty and the size check below reports it.
        auto* scene = dynamic_cast<Quor::Scene*>(bridge.mpScene.get());
        const Quor::PrimitiveCollection* collection =
            scene != nullptr ? scene->getPrimitiveCollectionRawPtr() : nullptr;
        for (int i = 0; collection != nullptr && i < collection->getNumberOfPrimitives(); ++i) {
            const Quor::Primitive* p = collection->getPrimitive(i);
            bounds.push_back({p->getBoundsMin()[0], p->getBoundsMin()[1], p->getBoundsMin()[2],
                              p->getBoundsMax()[0], p->getBoundsMax()[1], p->getBoundsMax()[2]});
        }
        // Sorted, so that the comparison does not depend on the order in which a scene stores its
        // primitives.
        std::sort(bounds.begin(), bounds.end());
        return bounds;
    };
    const auto posed = boundsOf(skinnedBridge), expected = boundsOf(bakedBridge);
    // A rectangle has four sides, so fewer than four primitives would mean that edges are missing.
    ASSERT_GE(posed.size(), 4u);
    ASSERT_EQ(posed.size(), expected.size());
    for (std::size_t i = 0; i < posed.size(); ++i)
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(posed[i][k], expected[i][k], 1e-4f) << i;
}

TEST(KivRayTracerMeshes, LightWalkAddsSwitchedOnLightsAndFindsTheImageBasedOne) {
    MeshScene s;
    s.bridge.fDisplayListPtr = &s.host.List();
    // Two of the lights sit in this group, so the walk has to descend below the root to find the
    // image-based one.
    KivDisplayListNode* group = s.host.AddGroup(s.host.Root());
    KivLight* point = s.host.NewLight(KivLightKind::Point);
    KivLight* spot = s.host.NewLight(KivLightKind::Spot);
    spot->on = 0;
    KivLight* image = s.host.NewLight(KivLightKind::ImageBased);
    image->on = 0;  // switched off, but still the scene's image-based light
    s.host.AddLight(s.host.Root(), point);
    s.host.AddLight(group, spot);
    s.host.AddLight(group, image);
    // Emptied first, so the count below contains nothing but what the walk adds.
    s.bridge.mpLightCollection->clear();
    int counter = 0;
    // Mask 2 asks for lights where the mesh tests use 1; no geometry group is needed, and the
    // face-id counter stays at 0.
    s.bridge.WalkDisplayListandAdd(2, nullptr, nullptr, 1.0f, counter);
    // Only the point light is counted: the spot and the image-based light are switched off, though
    // the latter is still remembered in fEnvironment.
    EXPECT_EQ(s.bridge.mpLightCollection->getNumLights(), 1);
    EXPECT_EQ(s.bridge.fEnvironment.fIBLLight, image);
    EXPECT_EQ(counter, 0);
}
