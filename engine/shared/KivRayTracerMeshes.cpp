// Translation of the host's placed meshes into the ray tracer's triangle meshes, and the
// change walks that tell a later first pass whether that translation still holds.
//
// Every stream handed to the ray tracer points into memory that outlives the geometry: the
// mesh's own arrays (the host's), the skin transformer's streams and the record's
// per-triangle vectors (the record's). The change walks therefore report a change whenever
// one of those arrays may have moved or died: a node left the list, an array pointer or a
// count changed, or the face-integer stream holds the wrong kind of value for this render.

#include "engine/shared/KivRayTracer.h"

#include <boost/weak_ptr.hpp>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "base/math/KivLegacyMatrix.h"
#include "base/math/KivSSEMatrix.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "base/source/KivStack.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/geometry/QuorIGeometry.h"
#include "engine/quor/src/geometry/QuorIGeometryInst.h"
#include "engine/quor/src/geometry/QuorITriangleMesh.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/primitive/QuorIPrimitiveCollection.h"
#include "engine/quor/src/shaders/QuorIShader.h"
#include "engine/quor/src/transformers/QuorIConstTransformer.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSource.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSourceList.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivDisplayListWalk.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightPlacement.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshBuilding.h"
#include "scene/source/KivMeshDataSource.h"
#include "state/source/KivRenderStyle.h"

namespace {

using Record = KivRayTracer::InternalQuorMesh;

// Bits of a triangle's flag word.
struct TriangleFlag {
    static constexpr uint32_t CastsShadows = 1;
    static constexpr uint32_t CatchesShadows = 2;
    static constexpr uint32_t InvisibleShadowCatcher = 4;
    static constexpr uint32_t Hidden = 8;
    static constexpr uint32_t MarkedInvisibleShadowCatcher = 16;
    static constexpr uint32_t SecondMeshMode = 32;
};

// Bits of the walk mask of WalkDisplayListandAdd.
struct WalkMask {
    static constexpr int Meshes = 1;
    static constexpr int Lights = 2;
    static constexpr int Edges = 4;
    static constexpr int Vertices = 8;
    static constexpr int SecondModeMeshes = 16;
};

// The colour index travels in the red channel as index / 16; faces without colours get the
// last index.
constexpr int kColourIndexCount = 16;
constexpr uint32_t kNoColourIndex = 15;

// Skinned streams are computed on the processor (blend shapes and bones), none for the GPU.
constexpr int kSkinStreams =
    TulSkinTransformer::kBlendShapedStreams | TulSkinTransformer::kBoneSkinnedStreams;

// The bridge's display-list walk: last in, first out from the root, each popped node's
// children pushed first child first, so that the last sibling comes out first.
template <class Visit>
void WalkDepthFirst(KivDisplayListNode* root, Visit&& visit) {
    if (root == nullptr) return;
    KivStack stack(false);
    stack.Push(root);
    while (!stack.IsEmpty()) {
        KivDisplayListNode* node = stack.Pop();
        for (KivDisplayListNode* child = node->firstChild; child != nullptr;
             child = child->nextSibling)
            stack.Push(child);
        visit(*node);
    }
}

bool IsGroundPlane(const KivMesh& mesh) {
    return mesh.kind == KivMeshKind::GroundPlane;
}

// A node's id is exactly 36 characters with no terminator of its own.
KivZUID PlacementKey(const KivMesh& mesh, const KivDisplayListNode* node) {
    if (node == nullptr) return KivZUID(mesh.uniqueID);
    char id[kKivNodeUniqueIDLength + 1] = {};
    std::memcpy(id, node->uniqueID, kKivNodeUniqueIDLength);
    return KivZUID(id);
}

const KivNodeShadowSettings* ShadowSettingsOf(const KivDisplayListNode* node) {
    return node != nullptr && node->properties != nullptr ? node->properties->shadow : nullptr;
}

// Vertex colours count only when there is one per vertex: anything else would be read past
// its end by vertex index.
bool HasOneColourPerVertex(const KivMesh& mesh) {
    return mesh.colors != nullptr && mesh.colorCount == mesh.vertexCount;
}

// Vertices, triangles, normals, UVs and tangents, each present and counted; faces too when
// the per-triangle arrays are still to be made from them. A negative count is no count.
bool MeshDataComplete(const KivMesh& mesh, bool needFaces) {
    return (!needFaces || mesh.faceCount > 0) && mesh.vertexCount > 0 && mesh.triangleCount > 0 &&
           mesh.vertices != nullptr && mesh.triangles != nullptr && mesh.normals != nullptr &&
           mesh.uvs != nullptr && mesh.tangents != nullptr;
}

void TakeSnapshots(Record& record, const KivMesh& mesh, const float (&matrix)[4][4],
                   const KivDisplayListNode* node) {
    record.fVertices = mesh.vertices;
    record.fUVs = mesh.uvs;
    record.fColors = mesh.colors;
    record.fNormals = mesh.normals;
    record.fTangents = mesh.tangents;
    record.fBinormals = mesh.binormals;
    record.fTriangles = mesh.triangles;
    record.fVertexCount = mesh.vertexCount;
    record.fTriangleCount = mesh.triangleCount;
    record.fColorCount = mesh.colorCount;
    std::memcpy(record.fMatrix, matrix, sizeof record.fMatrix);
    record.fNode = node;
    record.fNodeTimestamp = node != nullptr ? node->timestamp : 0;
    record.fBonesTimestamp = node != nullptr && node->bones != nullptr ? node->bones->timestamp : 0;
    record.fMorphsTimestamp =
        node != nullptr && node->morphs != nullptr ? node->morphs->timestamp : 0;
}

bool ArraysMoved(const Record& record, const KivMesh& mesh) {
    return record.fVertices != mesh.vertices || record.fUVs != mesh.uvs ||
           record.fNormals != mesh.normals || record.fTangents != mesh.tangents ||
           record.fTriangles != mesh.triangles || record.fColors != mesh.colors ||
           record.fBinormals != mesh.binormals || record.fVertexCount != mesh.vertexCount ||
           record.fTriangleCount != mesh.triangleCount || record.fColorCount != mesh.colorCount;
}

bool StampsChanged(const Record& record, const KivDisplayListNode& node) {
    return node.timestamp != record.fNodeTimestamp ||
           (node.bones != nullptr && node.bones->timestamp != record.fBonesTimestamp) ||
           (node.morphs != nullptr && node.morphs->timestamp != record.fMorphsTimestamp);
}

// A mesh node of the display list with the record of its placement (null when it has none).
struct PlacedMesh {
    const KivDisplayListNode* node;
    const KivMesh* mesh;
    Record* record;
};

// Every mesh node in walk order with its record: the record made for this very node, else
// (a host that rebuilt its nodes under the same ids) the first record of the node's id that
// no other node took. placesEveryRecord is false when a record made for a node belongs to
// no node of the list any more; the mesh it was made for may be gone with its arrays.
std::vector<PlacedMesh> MatchNodesToRecords(KivDisplayListNode* root,
                                            const KivRayTracerMeshRecords& records,
                                            bool& placesEveryRecord) {
    std::vector<PlacedMesh> placed;
    std::vector<KivZUID> keys;
    WalkDepthFirst(root, [&](const KivDisplayListNode& node) {
        const KivMesh* mesh = KivMeshOfNode(node);
        if (mesh == nullptr) return;
        keys.push_back(PlacementKey(*mesh, &node));
        placed.push_back({&node, mesh, records.OfPlacement(keys.back(), &node)});
    });
    std::unordered_set<const Record*> taken;
    for (const PlacedMesh& entry : placed)
        if (entry.record != nullptr) taken.insert(entry.record);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].record != nullptr) continue;
        for (Record* record = records.FirstWithID(keys[i]); record != nullptr;
             record = record->fNextWithSameID.get()) {
            if (record->fNode != nullptr && taken.insert(record).second) {
                placed[i].record = record;
                break;
            }
        }
    }
    std::size_t recordsWithNodes = 0;
    for (const auto& [key, first] : records.ByID())
        for (const Record* record = first.get(); record != nullptr;
             record = record->fNextWithSameID.get())
            if (record->fNode != nullptr) ++recordsWithNodes;
    placesEveryRecord = taken.size() == recordsWithNodes;
    return placed;
}

// The flag word of a mesh from its node's shadow settings, else from its own flags; false
// when the mesh neither casts nor catches while hidden and so becomes a proxy.
bool MeshFlagWord(const KivMesh& mesh, const KivDisplayListNode* node, uint32_t& word) {
    if (const KivNodeShadowSettings* shadow = ShadowSettingsOf(node)) {
        writelog("\tQUOR: Found DL overlay shadow update!..\n");
        writelog("\tQUOR: Checking DL for Visibility status status...\n");
        word = 0;
        if (shadow->invisible != 0) {
            if (shadow->catchesShadows != 0) {
                word = TriangleFlag::InvisibleShadowCatcher;
                writelog("\tQUOR: Mesh is an invisible shadow catcher...\n");
            } else if (shadow->castsShadows != 0) {
                word = TriangleFlag::Hidden;
                writelog("\tQUOR: Mesh is an invisible shadow caster...\n");
            } else {
                writelog("\tQUOR: Mesh is invisible, adding invisible proxy mesh...\n");
                return false;
            }
        }
        writelog("\tQUOR:Checking DL for Shadow Catcher status......\n");
        writelog("\tQUOR:Checking DL for Shadow Caster status......\n");
        if (shadow->catchesShadows != 0) word += TriangleFlag::CatchesShadows;
        if (shadow->castsShadows != 0) word += TriangleFlag::CastsShadows;
        return true;
    }
    writelog("\tQUOR: DL overlay shadow update NOT FOUND!, checking mesh flags directly\n");
    const bool catches = mesh.catchesShadows != 0;
    const bool casts = mesh.castsShadows != 0;
    word = 0;
    if (mesh.invisible != 0) {
        if (!catches && !casts) return false;
        // A hidden caster gets 13 here where the node's settings give 9: both are kept.
        word = casts && !catches ? TriangleFlag::InvisibleShadowCatcher + TriangleFlag::Hidden
                                 : TriangleFlag::InvisibleShadowCatcher;
    }
    if (catches) word += TriangleFlag::CatchesShadows;
    if (casts) word += TriangleFlag::CastsShadows;
    return true;
}

// The colour index of a face: the first corner whose colour gives a non-negative value
// decides; -1 when none does or a corner lies outside the vertices.
int FaceColourIndex(const KivMesh& mesh, const KivFace& face) {
    int value = -1;
    for (int corner = 0; corner < face.cornerCount && value < 0; ++corner) {
        const int vertex = face.vertexIndices != nullptr ? face.vertexIndices[corner] : -1;
        if (vertex < 0 || vertex >= mesh.vertexCount) return -1;
        const double scaled = 16.0 * mesh.colors[vertex][0];
        if (!(scaled > -1.0e9 && scaled < 1.0e9)) return -1;
        value = static_cast<int>(std::trunc(scaled));
    }
    return value;
}

int TrianglesOfFace(const KivFace& face) {
    if (face.tessellationTriangleCount != 0) return face.tessellationTriangleCount;
    return face.cornerCount == 3 ? 1 : 0;
}

// The per-triangle arrays describe exactly the mesh's triangles; the ray tracer reads one
// entry per triangle of the mesh from each.
bool PerTriangleArraysFit(const Record& record, int triangleCount) {
    const auto fits = [triangleCount](std::size_t size) {
        return size == 0 || size == static_cast<std::size_t>(triangleCount);
    };
    return record.fTriangleShaders.size() == static_cast<std::size_t>(triangleCount) &&
           record.fTriangleFlags.size() == static_cast<std::size_t>(triangleCount) &&
           fits(record.fTriangleFaceIDs.size()) && fits(record.fTriangleColorIndices.size());
}

void* Writable(const void* data) {
    return const_cast<void*>(data);
}

// Hands the mesh's and the record's arrays to the triangle mesh as streams and places it in
// the group through a new instance with a constant transformer.
void AddTriangleMeshInstance(Quor::IContext& context,
                             const Quor::Ref<Quor::ILightCollection>& lights, const Record& record,
                             const KivMesh& mesh, const Quor::Ref<Quor::ITriangleMesh>& triangles,
                             const float (&matrix)[4][4],
                             const Quor::Ref<Quor::IGeometryGroupInst>& group) {
    writelog("\tQUOR:Setting per-vertex data streams (positions, normals,etc.)...\n");
    triangles->setSize(mesh.vertexCount, mesh.triangleCount);

    const TulSkinTransformer* skin = record.fSkinTransformer.get();
    const bool skinned = skin != nullptr && skin->GeometryStreamsPrecomputed();
    // A skinned attribute whose stream is missing is left out rather than shown unskinned.
    const auto setPoints = [&](Quor::eVertexAttribMask stream, const float* skinnedData,
                               const void* own) {
        const void* data = skinned ? skinnedData : own;
        if (data != nullptr) triangles->setVertexStream(stream, 3, Quor::FLOAT, Writable(data), 0);
    };
    setPoints(Quor::eVertexPosition, skinned ? skin->GetSkinnedVerticesStream() : nullptr,
              mesh.vertices);
    triangles->setFaceStream(Quor::eFaceIndices, 3, Quor::UNSIGNED_INT, mesh.triangles, 0);
    if (!record.fTriangleShaders.empty())
        triangles->setFaceStream(Quor::eFaceShader, 1, Quor::TEXTURE,
                                 Writable(record.fTriangleShaders.data()), 0);
    if (!record.fTriangleFlags.empty())
        triangles->setFaceStream(Quor::eFaceFlags, 1, Quor::UNSIGNED_INT,
                                 Writable(record.fTriangleFlags.data()), 0);
    const void* faceIntegers = nullptr;
    if (record.fFaceIDsInStream)
        faceIntegers = record.fTriangleFaceIDs.data();
    else if (!record.fTriangleColorIndices.empty())
        faceIntegers = record.fTriangleColorIndices.data();
    triangles->setFaceStream(Quor::eFaceID, 1, Quor::UNSIGNED_INT, Writable(faceIntegers), 0);
    setPoints(Quor::eVertexNormal, skinned ? skin->GetSkinnedNormalsStream() : nullptr,
              mesh.normals);
    triangles->setVertexStream(Quor::eVertexUV0, 2, Quor::FLOAT, mesh.uvs, 0);
    if (HasOneColourPerVertex(mesh))
        triangles->setVertexStream(Quor::eVertexColor0, 3, Quor::FLOAT, mesh.colors, 0);
    setPoints(Quor::eVertexTangent, skinned ? skin->GetSkinnedTangentsStream() : nullptr,
              mesh.tangents);
    setPoints(Quor::eVertexBinormal, skinned ? skin->GetSkinnedBinormalsStream() : nullptr,
              mesh.binormals);

    float gl[16];
    MatrixToGL(matrix, gl);
    Quor::Ref<Quor::IGeometryInst> instance = context.createGeometryInst();
    if (!instance) throw kKivErrOutOfMemory;
    instance->setGeometry(triangles);
    instance->setLightCollection(lights);

    writelog("\tQUOR:Setting Geometry transformers...\n");
    Quor::Ref<Quor::IConstTransformer> transformer = Quor::DynamicRefCast<Quor::IConstTransformer>(
        context.createTransformer("ConstTransformer"));
    if (!transformer) throw kKivErrOutOfMemory;
    transformer->setMatrix(gl, false);
    instance->setTransformer(transformer);
    group->addChild(instance);
    writelog("\tQUOR: Mesh Added to QUOR OK.\n");
}

bool FaceIDStreamWanted(bool faceIDMode, const KivRenderSettings& settings) {
    return faceIDMode && settings.faceStyle == KivFaceStyle::FaceIDs;
}

// The flag bits that the call, not the mesh, decides.
uint32_t MeshModeFlags(bool invisibleShadowCatcher, bool secondMode) {
    uint32_t flags = 0;
    if (invisibleShadowCatcher) flags += TriangleFlag::MarkedInvisibleShadowCatcher;
    if (secondMode) flags += TriangleFlag::SecondMeshMode;
    return flags;
}

}  // namespace

void KivRayTracer::WalkDisplayListandAdd(int mask, Quor::Ref<Quor::IGeometryGroupInst> group,
                                         Quor::Ref<Quor::IPrimitiveCollection> primitives,
                                         float lightScale, int& faceIDCounter) {
    const bool meshBits = (mask & (WalkMask::Meshes | WalkMask::SecondModeMeshes)) != 0;
    const bool primitiveBits = (mask & (WalkMask::Edges | WalkMask::Vertices)) != 0 && primitives;
    if (const auto list = fSceneGeometryList.lock(); list != nullptr && (group || primitiveBits)) {
        for (const auto& [key, entry] : list->mMeshes) {
            if (entry == nullptr) continue;
            if (group) {
                const bool groundPlane =
                    entry->mGeometry != nullptr && entry->mGeometry->IsGroundPlane();
                if (groundPlane && meshBits) {
                    const KivMaterial* material =
                        KivGetGroundPlaneMaterialFromDisplayList(fDisplayListPtr);
                    if (material != nullptr &&
                        (material->transparency < 1.0f || material->reflectivity > 0.0f) &&
                        fGroundPlaneMesh != nullptr)
                        AddMeshTriangles(entry, group, 0, fMaterials.fGroundPlaneShader, false,
                                         false);
                } else if ((mask & WalkMask::Meshes) != 0) {
                    AddMeshTrianglesFromGeometryNode(entry, group, faceIDCounter, false);
                } else if ((mask & WalkMask::SecondModeMeshes) != 0) {
                    AddMeshTrianglesFromGeometryNode(entry, group, faceIDCounter, true);
                }
            }
            if (!primitiveBits) continue;
            // Entries of another kind of geometry are passed over, like the triangle path's.
            const auto* geometry =
                dynamic_cast<const KivMeshDataSourceImplementation*>(entry->mGeometry.get());
            if (geometry == nullptr) continue;
            // Edges and vertices follow the mesh's pose: its skin transformer stays installed
            // while they are built.
            const TulSkinTransformerInstaller pose(entry, 0, true);
            fPrimitives.AddMeshPrimitivesFromGeometryNode(PrimitiveInputs(), mask,
                                                          geometry->GetKivNode(), primitives);
        }
    }
    if ((mask & WalkMask::Lights) == 0 || fDisplayListPtr == nullptr) return;
    WalkDepthFirst(fDisplayListPtr->root, [&](const KivDisplayListNode& node) {
        const KivLight* light = KivLightOfNode(node);
        if (light == nullptr) return;
        KivLight placed;
        KivComputeLightPositionAndTargetFromOrientationMatrix(&placed, light);
        if (placed.on != 0) AddLight(placed, lightScale);
        if (placed.kind == KivLightKind::ImageBased) fEnvironment.fIBLLight = light;
    });
}

void KivRayTracer::AddMeshTrianglesFromGeometryNode(
    const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh,
    Quor::Ref<Quor::IGeometryGroupInst> group, int& faceIDCounter, bool secondMode) {
    if (mesh == nullptr) return;
    const auto* geometry =
        dynamic_cast<const KivMeshDataSourceImplementation*>(mesh->mGeometry.get());
    if (geometry == nullptr) return;
    const KivDisplayListNode* node = geometry->GetKivNode();
    const KivMesh* kivMesh = node != nullptr ? KivMeshOfNode(*node) : nullptr;
    if (kivMesh == nullptr || !group || IsGroundPlane(*kivMesh)) return;
    const KivNodeShadowSettings* shadow = ShadowSettingsOf(node);
    const bool hidden = shadow != nullptr ? shadow->invisible != 0 : kivMesh->invisible != 0;
    const bool catches =
        shadow != nullptr ? shadow->catchesShadows != 0 : kivMesh->catchesShadows != 0;
    AddMeshTriangles(mesh, group, faceIDCounter, nullptr, hidden && catches, secondMode);
    // One id per polygon face, however many triangles it has.
    faceIDCounter += kivMesh->faceCount;
}

void KivRayTracer::AddMeshTriangles(
    const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh,
    Quor::Ref<Quor::IGeometryGroupInst> group, int faceIDBase, Quor::Ref<Quor::IShader> shader,
    bool invisibleShadowCatcher, bool secondMode) {
    if (mesh == nullptr) return;
    const boost::shared_ptr<const TulITransformedMeshDataSource> held = mesh;
    const auto* geometry =
        dynamic_cast<const KivMeshDataSourceImplementation*>(held->mGeometry.get());
    if (geometry == nullptr || geometry->GetKivMesh() == nullptr) return;
    const KivMesh& kivMesh = *geometry->GetKivMesh();
    const KivDisplayListNode* node = geometry->GetKivNode();

    float matrix[4][4];
    KivIdentityMatrix(matrix);
    if (held->mTransformation != nullptr && !geometry->IsGroundPlane())
        KivConvertSSEMatrixToLegacyKivMatrix(matrix, held->mTransformation->GetMeshMatrix());

    if (!group) {
        Quor::ReportFailedAssertion(__FILE__, __LINE__, "[ false ]",
                                    "No geometry group to add mesh to!");
        return;
    }
    writelog("\tQUOR: \tAdding Mesh '%s' to QUOR structures...\n", kivMesh.name);
    writelogBoundingBox("Mesh", kivMesh.boundingBox);
    writelogBoundingBox("Mesh Untransformed", kivMesh.untransformedBox);

    writelog("\tQUOR: Checking DL to see if mesh is invisible...\n");
    if (IsNodeInvisible(node)) {
        writelog("\tQUOR: Mesh is invisible, adding invisible proxy mesh...\n");
        AddInvisibleProxyMesh(kivMesh, matrix, node);
        writelog("\tQUOR: DONE.\n");
        return;
    }

    writelog("\tQUOR: Creating QUOR Geometry for this mesh...\n");
    Quor::Ref<Quor::ITriangleMesh> triangles =
        Quor::DynamicRefCast<Quor::ITriangleMesh>(mpContext->createGeometry("TriangleMesh"));
    if (!triangles) throw kKivErrOutOfMemory;

    writelog("\tQUOR: Checking to see if QUOR already made a version of this mesh...\n");
    const KivZUID key = PlacementKey(kivMesh, node);
    InternalQuorMesh* record = fQuorMeshes.OfPlacement(key, node);
    if (record == nullptr || !record->fHasQuorGeometry) {
        std::unique_ptr<InternalQuorMesh> made =
            NewMeshRecord(held, kivMesh, node, matrix, faceIDBase, shader,
                          MeshModeFlags(invisibleShadowCatcher, secondMode));
        if (made == nullptr) return;
        made->fGeometry = triangles;
        record = fQuorMeshes.Put(key, record, std::move(made));
    } else {
        // A placement loaded again without its records cleared: its arrays serve again
        // when the mesh still has the shape they were made for.
        if (!MeshDataComplete(kivMesh, false) || ArraysMoved(*record, kivMesh) ||
            !PerTriangleArraysFit(*record, kivMesh.triangleCount))
            return;
        record->fGeometry = triangles;
    }
    AddTriangleMeshInstance(*mpContext, mpLightCollection, *record, kivMesh, triangles, matrix,
                            group);
}

std::unique_ptr<KivRayTracer::InternalQuorMesh> KivRayTracer::NewMeshRecord(
    const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh, const KivMesh& kivMesh,
    const KivDisplayListNode* node, const float (&matrix)[4][4], int faceIDBase,
    Quor::Ref<Quor::IShader> shader, uint32_t modeFlags) {
    if (!MeshDataComplete(kivMesh, true)) {
        writelog("\tQUOR: WARNING: Mesh data is bad, adding invisible proxy!...\n");
        AddInvisibleProxyMesh(kivMesh, matrix, node);
        return nullptr;
    }
    writelog("\tQUOR: Checking DL for Shadow Caster/Catcher status...\n");
    uint32_t flags = 0;
    if (!MeshFlagWord(kivMesh, node, flags)) {
        AddInvisibleProxyMesh(kivMesh, matrix, node);
        if (ShadowSettingsOf(node) != nullptr) writelog("\tQUOR: DONE...\n");
        return nullptr;
    }
    flags += modeFlags;

    writelog("\tQUOR: Creating QUOR mesh!...\n");
    auto made = std::make_unique<InternalQuorMesh>();
    made->fHasQuorGeometry = true;
    UpdateKivFacesAttributes(made.get(), kivMesh, node, static_cast<int>(flags), faceIDBase,
                             shader);
    if (!PerTriangleArraysFit(*made, kivMesh.triangleCount)) {
        writelog(
            "\tQUOR: WARNING: Mesh faces give %d triangles where the mesh has %d, "
            "adding invisible proxy!...\n",
            static_cast<int>(made->fTriangleShaders.size()), kivMesh.triangleCount);
        AddInvisibleProxyMesh(kivMesh, matrix, node);
        return nullptr;
    }
    SkinKivMesh(made.get(), mesh);
    writelog("\tQUOR: Main loop for adding faces done!\n");
    writelog("\tQUOR: Checking DL for shadow opacity update!\n");
    TakeSnapshots(*made, kivMesh, matrix, node);
    made->fFaceIDsInStream =
        FaceIDStreamWanted(fFaceIDMode, fLastRenderSettings) && !made->fTriangleFaceIDs.empty();
    return made;
}

void KivRayTracer::AddInvisibleProxyMesh(const KivMesh& mesh, const float (&matrix)[4][4],
                                         const KivDisplayListNode* node) {
    const KivZUID key = PlacementKey(mesh, node);
    InternalQuorMesh* existing = fQuorMeshes.OfPlacement(key, node);
    // A live record's arrays may still be streams of a geometry in the scene.
    if (existing != nullptr && existing->fHasQuorGeometry) return;
    auto proxy = std::make_unique<InternalQuorMesh>();
    TakeSnapshots(*proxy, mesh, matrix, node);
    fQuorMeshes.Put(key, existing, std::move(proxy));
}

bool KivRayTracer::SkinKivMesh(InternalQuorMesh* record,
                               const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh) {
    auto skin = std::make_unique<TulSkinTransformer>(
        boost::weak_ptr<const TulITransformedMeshDataSource>(mesh), kSkinStreams);
    if (!skin->TransformerActive()) skin.reset();
    record->fSkinTransformer = std::move(skin);
    return true;
}

void KivRayTracer::UpdateKivFacesAttributes(InternalQuorMesh* record, const KivMesh& mesh,
                                            const KivDisplayListNode* node, int flags,
                                            int faceIDBase, Quor::Ref<Quor::IShader> shader) {
    writelog("\tQUOR: Reserving local arrays for %d faces...\n", mesh.faceCount);
    record->fTriangleFaceIDs.clear();
    record->fTriangleFlags.clear();
    record->fTriangleColorIndices.clear();
    record->fTriangleShaders.clear();
    const std::size_t faces = mesh.faceCount > 0 ? static_cast<std::size_t>(mesh.faceCount) : 0;
    if (fFaceIDMode) record->fTriangleFaceIDs.reserve(faces);
    record->fTriangleFlags.reserve(faces);
    record->fTriangleColorIndices.reserve(faces);
    record->fTriangleShaders.reserve(faces);

    writelog("\tQUOR: Starting main loop for adding %d faces' flags and shaders...\n",
             mesh.faceCount);
    const bool colours = HasOneColourPerVertex(mesh);
    bool dropColourIndices = false;
    for (int i = 0; i < mesh.faceCount; ++i) {
        const KivFace& face = mesh.faces[i];
        const uint32_t word = static_cast<uint32_t>(flags) |
                              (CheckFaceVisibility(mesh, i, node) ? 0u : TriangleFlag::Hidden);
        uint32_t colourIndex = kNoColourIndex;
        if (!dropColourIndices && colours) {
            const int value = FaceColourIndex(mesh, face);
            if (value < 0 || value >= kColourIndexCount)
                dropColourIndices = true;
            else
                colourIndex = static_cast<uint32_t>(value);
        }
        const int32_t faceID = i + faceIDBase;
        Quor::Ref<Quor::IShader> faceShader = shader;
        if (!faceShader && !fMaterials.fShaders.empty()) {
            const int m = face.materialIndex;
            faceShader = m >= 0 && static_cast<std::size_t>(m) < fMaterials.fShaders.size()
                             ? fMaterials.fShaders[m]
                             : fMaterials.fShaders[0];
        }
        for (int t = 0; t < TrianglesOfFace(face); ++t) {
            if (fFaceIDMode) record->fTriangleFaceIDs.push_back(faceID);
            record->fTriangleShaders.push_back(faceShader);
            record->fTriangleFlags.push_back(word);
            if (!dropColourIndices) record->fTriangleColorIndices.push_back(colourIndex);
        }
    }
    // Either every triangle has a colour index or none has.
    if (dropColourIndices) record->fTriangleColorIndices.clear();
}

bool KivRayTracer::CheckFaceVisibility(const KivMesh& mesh, int face,
                                       const KivDisplayListNode* node) {
    const KivNodeVisibility* visibility =
        node != nullptr && node->properties != nullptr ? node->properties->visibility : nullptr;
    if (visibility != nullptr && visibility->mode == KivNodeVisibilityMode::FaceBitField &&
        visibility->faceBits != nullptr)
        return KivCheckVisibilityBitfield(static_cast<unsigned>(face), visibility->faceBits);
    return (mesh.faces[face].flags & KivFaceFlags::Visible) != 0;
}

void KivRayTracer::ClearMeshes() {
    fQuorMeshes.Clear();
}

void KivRayTracer::UpdateMeshShadowOpacities() {
    if (fDisplayListPtr == nullptr) return;
    bool placesEveryRecord = true;
    for (const PlacedMesh& placed :
         MatchNodesToRecords(fDisplayListPtr->root, fQuorMeshes, placesEveryRecord)) {
        if (IsGroundPlane(*placed.mesh) || placed.record == nullptr ||
            !placed.record->fHasQuorGeometry || !placed.record->fGeometry)
            continue;
        const KivNodeShadowSettings* shadow = ShadowSettingsOf(placed.node);
        placed.record->fGeometry->setShadowOpacity(shadow != nullptr ? shadow->shadowOpacity
                                                                     : placed.mesh->shadowOpacity);
        placed.record->fGeometry->setVertexColorPresenceFlag(HasOneColourPerVertex(*placed.mesh));
    }
}

bool KivRayTracer::WalkDisplayListandCheckMeshTransformationsChanged() {
    if (fPrintPreview.fToolPathPreview || fDisplayListPtr == nullptr) return false;
    bool placesEveryRecord = true;
    for (const PlacedMesh& placed :
         MatchNodesToRecords(fDisplayListPtr->root, fQuorMeshes, placesEveryRecord)) {
        if (IsGroundPlane(*placed.mesh)) continue;
        if (placed.record == nullptr) return true;
        if (std::memcmp(placed.record->fMatrix, placed.node->matrix, sizeof(float[4][4])) != 0)
            return true;
    }
    return !placesEveryRecord;
}

bool KivRayTracer::WalkDisplayListandCheckIfMeshesOrMeshTimestampsChanged() {
    if (fPrintPreview.fToolPathPreview || fDisplayListPtr == nullptr) return false;
    const bool faceIDs = FaceIDStreamWanted(fFaceIDMode, fLastRenderSettings);
    bool placesEveryRecord = true;
    for (const PlacedMesh& placed :
         MatchNodesToRecords(fDisplayListPtr->root, fQuorMeshes, placesEveryRecord)) {
        const Record* record = placed.record;
        // A ground plane's placement and stamps are not watched, but its arrays are.
        if (IsGroundPlane(*placed.mesh) && record == nullptr) continue;
        if (record == nullptr) return true;
        if (!IsGroundPlane(*placed.mesh) && StampsChanged(*record, *placed.node)) return true;
        if (ArraysMoved(*record, *placed.mesh)) return true;
        if (record->fHasQuorGeometry && record->fFaceIDsInStream != faceIDs) return true;
    }
    if (!placesEveryRecord) writelog("\tQUOR: A translated mesh has left the display list.\n");
    return !placesEveryRecord;
}
