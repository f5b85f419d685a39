#pragma once
// One triangle mesh realised in world space for one geometry instance under one instance
// matrix: the mesh's vertex attributes transformed into one fixed-size record per vertex, one
// triangle record per kept face with the constants of the ray test, one pre-shader per shader
// of its faces, and the coarse triangle tree over its triangles that the scene tree opens.
//
// Vertex records. Every attribute bit of the mesh's vertex mask, from bit 0 up to bit 13, gets
// one 16-byte slot, in ascending bit order: the position (x, y, z, 1) sits at offset 0 and,
// with it, the normal at 16. Positions are transformed by the instance matrix, normals,
// tangents and binormals by its normal matrix (not renormalised), colours and texture sets
// converted to four floats (QuorAttributeTransform.h). Record v starts at v × the record size.
//
// Faces that cannot be intersected are filtered and counted in the "Filtered Tris: " message:
// faces with an exactly zero normal, faces whose indices reach outside the vertices, faces
// with a corner that is not finite.
//
// The transformed mesh neither holds its mesh nor its instance: both must outlive it. It owns
// its records, its triangles, its pre-shaders and its tree; triangles and mesh-light records
// borrow its pre-shaders. A realisation that fails for want of memory, of positions or of a
// shader leaves it empty: no records, no pre-shader, the empty root, so every ray misses it.
// An empty transformed mesh stays empty.
//
// Built on the thread that prepares the scene; during a render the workers only read it and
// call the const queries, which write nothing and take no lock. A scene realises its meshes in
// three steps each (beginRealisation, buildOwnArrays, endRealisation), so that the middle step,
// which writes only the mesh's own memory, can run for many meshes at once (QuorRenderTree.h).

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "base/math/GmlMatrix.h"
#include "engine/quor/src/DataStructs/QuorGridTreeBuilder.h"
#include "engine/quor/src/DataStructs/QuorTriTreeNode.h"
#include "engine/quor/src/asset/QuorAlignedPlacement.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/primitive/QuorTriangle.h"
#include "engine/quor/src/primitive/QuorTriangleVertexSource.h"
#include "engine/quor/src/transformedgeometry/QuorAttributeTransform.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedGeometry.h"

namespace Quor {

class GeometryInst;
class IShader;
class LightCollection;
class MeshLight;
class PreShader;
class Shader;
class ThreadLoopGroup;
class TriangleMesh;

class TransformedTriMesh : public TransformedGeometry,
                           public GridTreeBuilder<TriTreeNode, Triangle>,
                           public GlobalAlignedObject<> {
  public:
    static constexpr int kMinTreeChunk = 256;

    // Whether the constructor realises the mesh, or leaves the steps below to the caller.
    enum class Realisation { Now, InSteps };

    // Keeps mesh and instance as plain pointers and, with Realisation::Now, realises the mesh
    // under M; with InSteps the mesh stays empty until the caller has taken the three steps.
    TransformedTriMesh(TriangleMesh* mesh, const gml::Matrix4f& M, GeometryInst* instance,
                       Realisation when = Realisation::Now);
    ~TransformedTriMesh() override;

    // Builds records, triangles, pre-shaders and tree from the mesh, on the calling thread:
    // the three steps below in a row.
    void realizeInstance(const gml::Matrix4f& M);

    // The realisation in steps. The first and the last run on the thread that prepares the
    // scene, mesh after mesh in the scene's order: the first loads the mesh, checks its
    // streams and makes the pre-shaders (it is the step that touches the mesh, the shaders and
    // the pre-shader maker); the last writes the reports and leaves a mesh whose realisation
    // failed empty. The middle step fills the vertex records and the triangle records and
    // builds the tree: it writes only this object's own memory, reads the mesh's arrays, takes
    // no lock and writes no log, so that different meshes may take it at once on different
    // threads. With a pool, which only the preparing thread may pass, it spreads its vertex and
    // face loops and its tree's binning over the pool; the result is the same with any pool or
    // none. After a failed step the following ones change nothing.
    void beginRealisation(const gml::Matrix4f& M);
    void buildOwnArrays(ThreadLoopGroup* pool);
    void endRealisation();
    // The record size and the slot offsets of the attribute bits of vertexMask (bits 0 to 13).
    void computeStructSizeAndOffsets(uint32_t vertexMask);
    // The pre-shader for shader on this mesh, on the general heap; null after an assertion
    // report when shader is null or no pre-shader family is registered.
    std::unique_ptr<PreShader> createPreShader(Shader* shader);
    // Rebuilds the triangle tree over the kept triangles; false when the builder gives no root.
    bool updateTree();
    // Whether any shader of the mesh changed whether it emits light since it was last asked;
    // every shader is asked, so each one's change flag is consumed.
    bool getShaderIsLightSourceChanged();
    // Registers every kept triangle whose shader emits light with the mesh light and stores the
    // slot it answers in the triangle.
    void updateVirtualLights(const Ref<MeshLight>& light);
    // Gives back the records, the triangles and the pre-shaders; drops mesh and instance.
    void clear();

    // The i-th kept triangle; i is not checked.
    Triangle* getTriangle(int i) const { return mpTriangles + i; }
    // The face's three vertex indices, or null without a mesh.
    const uint32_t* getFaceIndices(int face) const;
    // The indices of the face of the id-th kept triangle (an intersection identifier is a place
    // in the triangle array, not a face number); null after a report for an id outside.
    const uint32_t* getFaceIndicesFromIsctID(int id) const;

    void getElementCounts(int axis, float a, float b, float minWidth, int* below,
                          int* above) const override;
    const DataStream* getFaceDataStream(eFaceAttribMask mask) const override;
    uint32_t getFaceAttribMask() const override;
    const gml::Matrix4f* getMatrix() const override { return &mInstanceMatrix; }
    float computeTriangleSolidAngle(int face, const float4& point) const override;
    float computeDistanceToTriangle(int face, const float4& point) const override;
    float computeSurfaceOffset(int face, const float4& barycentric, const float4& normal,
                               bool flip) const override;
    void computeReflectionNormal(int face, const float4& barycentric, bool flip,
                                 const float4& direction, float4& normal) const override;
    RefCountedObject* isVolume() const override;
    // The virtual light collection of the instance, not counted; null without one.
    LightCollection* getVirtualLightCollectionPtr() const;

    TriangleMesh* getTriangleMesh() const { return mpTriangleMesh; }
    GeometryInst* getGeometryInst() const { return mpGeometryInst; }
    uint32_t getStructSize() const { return mnStructSize; }
    // Slot offset of each attribute bit; meaningful for the bits of the mesh's vertex mask.
    const int32_t* getOffsets() const { return mnOffsets; }
    // The first record, 16-byte aligned; null when there are none.
    const uint8_t* getVertexData() const { return mpVertexData; }
    const uint8_t* getVertexRecord(uint32_t vertex) const {
        return mpVertexData + static_cast<std::size_t>(vertex) * mnStructSize;
    }
    const TriTreeNode* getRoot() const { return mpRoot; }
    // The pre-shader of an instance-wide shader; null with per-face shaders.
    PreShader* getPreShader() const { return mpPreShader.get(); }
    // Distinct per-face shaders seen so far.
    int getPreShaderCount() const { return static_cast<int>(mPreShaders.size()); }

  private:
    // The three corners' positions and, with withNormals, normals of a face; false when the
    // face or its indices lie outside the mesh or the mesh has no such slots.
    bool faceVertices(int face, bool withNormals, float4 (&position)[3], float4 (&normal)[3]) const;
    bool vertexStreamsReadable() const;
    bool faceStreamsReadable() const;
    bool fillVertexRecords(const gml::Matrix4f& M, ThreadLoopGroup* pool);
    bool allocateTriangles();
    bool makePreShaders();
    PreShader* preShaderOfFace(int face, bool& failed);
    // The pre-shader that makePreShaders made for the face's shader; cache holds the last
    // shader looked up and its pre-shader.
    PreShader* madePreShaderOfFace(int face, std::pair<const IShader*, PreShader*>& cache) const;
    uint32_t flagsOfFace(int face) const;
    // Sets up the face's record at slot; false, with no record, for a face that is filtered.
    bool setUpFace(int face, PreShader* preShader, Triangle* slot) const;
    // How many of faces [begin, end) are kept; with Keep::Records their records are set up one
    // after the other from slot, with Keep::Count each one over the record at slot.
    enum class Keep { Records, Count };
    int keepFaces(int begin, int end, Triangle* slot, Keep keep) const;
    void keepAllFaces(ThreadLoopGroup* pool);
    bool buildOwnTree(ThreadLoopGroup* pool);
    void becomeEmpty();

    // Where the realisation in steps stands.
    enum class Step : uint8_t {
        Idle,       // no step pending
        Begun,      // the first step succeeded
        Failed,     // the middle step ran out of memory before the faces were kept
        FacesKept,  // the faces are kept; no tree, for want of kept faces or of memory
        Built,      // records, triangles and tree are complete
    };

    TriTreeNode mEmptyRoot;
    TriangleMesh* mpTriangleMesh;
    uint32_t mnStructSize = 0;
    int32_t mnOffsets[kVertexRecordSlots] = {};
    uint8_t* mpVertexData = nullptr;
    TriTreeNode* mpRoot = nullptr;
    Triangle* mpTriangles = nullptr;
    std::unique_ptr<PreShader> mpPreShader;
    GeometryInst* mpGeometryInst;
    gml::Matrix4f mInstanceMatrix = gml::Matrix4f::Identity();
    std::map<const IShader*, std::unique_ptr<PreShader>> mPreShaders;
    // The last face shader looked up while realising, and its pre-shader.
    const IShader* mpLastFaceShader = nullptr;
    PreShader* mpLastFacePreShader = nullptr;
    // Where the triangles and the tree find the corners: the index stream and the records.
    TriangleVertexSource mVertexSource;
    Step mStep = Step::Idle;
};

}  // namespace Quor
