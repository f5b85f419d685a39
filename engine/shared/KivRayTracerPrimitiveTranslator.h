#pragma once
// The translation of the host's scene into the ray tracer's analytic primitives: mesh edges,
// mesh vertices and the scene's bounding box as rounded cylinders, cones and spheres
// (KivRayTracerPrimitives.cpp), and in tool-path mode every mesh's printer tool path as
// flattened filament roads (KivRayTracerToolPath.cpp). Both go into one primitive collection
// per first pass, which also holds the material shaders under their own ids.
//
// Widths and sizes are screen pixels, converted to a world radius at each end through the
// pass's view projection, unless the render settings' world-size flags say world units.
// Every edge, vertex and box point is pulled towards the eye by twice its radius while
// PullsTowardsEye, so that it shows in front of its own surface.
//
// Ownership: owns the shaders of the primitives (edges, vertices, tool-path roads), made once
// and kept across loads; each load gives them fresh ids. Everything else is borrowed for one
// call through KivRayTracerPrimitiveInputs, which the bridge fills from the bound call. The
// display-list walk over the meshes stays the bridge's: it calls
// AddMeshPrimitivesFromGeometryNode for each placed mesh between BeginEdgesAndVertices and
// EndEdgesAndVertices.
//
// Threads: host thread only. Errors: throws error code 3 when the context makes no
// collection or shader, the integer -1 when a work array cannot be allocated.

#include <vector>

#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/primitive/QuorIPrimitiveCollection.h"
#include "engine/quor/src/primitive/QuorPrimitiveSpecs.h"
#include "engine/quor/src/shaders/QuorIShader.h"
#include "engine/shared/KivRayTracerPrintPreviewState.h"
#include "engine/shared/KivRayTracerScreenMeasure.h"
#include "engine/shared/QuorExtraShaderForPrimitives.h"
#include "state/source/KivRenderSettings.h"

struct KivBoundingBox;
struct KivDisplayList;
struct KivDisplayListNode;
struct KivMesh;
struct KivScene;
struct RenderState;

// What the primitive translation reads of the bound call; all borrowed for the call.
struct KivRayTracerPrimitiveInputs {
    Quor::IContext& context;
    // The material shaders, under ids 0 to size - 1 in every collection.
    const std::vector<Quor::Ref<Quor::IShader>>& materialShaders;
    const KivRenderSettings& settings;
    const RenderState* renderState;
    const KivDisplayList* displayList;
    const KivScene* scene;
    Quor::Ref<Quor::ILightCollection> lights;
    const KivRayTracerViewProjection& projection;
    KivRayTracerScreenMeasure measure;  // in projection
};

class KivRayTracerPrimitiveTranslator {
  public:
    // The display-list walk's mask bits that ask for edges and vertices.
    static constexpr int kWalkEdges = 4;
    static constexpr int kWalkVertices = 8;

    // A new collection holding the material shaders and the edge and vertex shaders, with
    // the default line radius set.
    Quor::Ref<Quor::IPrimitiveCollection> BeginEdgesAndVertices(
        const KivRayTracerPrimitiveInputs& in);
    // The walk bits that the render settings ask for; 0 when no mesh needs walking (no
    // edges or vertices, or only the bounding box's).
    static int MeshWalkMask(const KivRenderSettings& settings);
    // The edges and vertices that mask asks for of the mesh placed at node; a node without a
    // mesh, a ground plane or a null collection gives none.
    void AddMeshPrimitivesFromGeometryNode(const KivRayTracerPrimitiveInputs& in, int mask,
                                           const KivDisplayListNode* node,
                                           Quor::Ref<Quor::IPrimitiveCollection> collection);
    // The same for mesh itself, placed by node's matrix (the identity without a node) and
    // posed by the skin transformer installed now; an invisible node gives none, a null
    // collection is reported as a failed assertion.
    void AddMeshPrimitives(const KivRayTracerPrimitiveInputs& in, int mask, KivMesh& mesh,
                           Quor::Ref<Quor::IPrimitiveCollection> collection,
                           const KivDisplayListNode* node);
    // The scene box's edges and corners where the settings ask for them; ends the collection
    // and gives it the lights.
    void EndEdgesAndVertices(const KivRayTracerPrimitiveInputs& in,
                             Quor::Ref<Quor::IPrimitiveCollection> collection);
    // The tool-path collection of the meshes' printer code; null when nothing was drawn (no
    // print settings, no usable extents or unit, no extruder in a several-extruder preview).
    Quor::Ref<Quor::IPrimitiveCollection> LoadToolPath(const KivRayTracerPrimitiveInputs& in,
                                                       const KivRayTracerPrintPreviewState& print);

    QuorExtraShaderForPrimitives& EdgeShader() { return fEdgeShader; }
    QuorExtraShaderForPrimitives& VertexShader() { return fVertexShader; }
    std::vector<QuorExtraShaderForPrimitives>& ToolPathShaders() { return fToolPathShaders; }
    bool PullsTowardsEye() const { return fPullTowardsEye; }

  private:
    // Gives entry the id materialShaders.size() + entryNumber in collection, creating its
    // shader of shaderType the first time; a negative entryNumber does nothing.
    void CreateExtraShaderForPrimitives(const KivRayTracerPrimitiveInputs& in,
                                        QuorExtraShaderForPrimitives& entry,
                                        Quor::Ref<Quor::IPrimitiveCollection>& collection,
                                        const char* shaderType, int entryNumber);
    void AddToolPathShaders(const KivRayTracerPrimitiveInputs& in,
                            const KivRayTracerPrintPreviewState& print,
                            Quor::Ref<Quor::IPrimitiveCollection>& collection);
    void AddMeshEdges(const KivRayTracerPrimitiveInputs& in, const gml::Matrix4f& world,
                      KivMesh& mesh, const KivDisplayListNode* node,
                      Quor::Ref<Quor::IPrimitiveCollection> collection);
    void AddMeshVertices(const KivRayTracerPrimitiveInputs& in, const gml::Matrix4f& world,
                         const KivMesh& mesh, Quor::Ref<Quor::IPrimitiveCollection> collection);
    void AddMeshVertex(const KivRayTracerPrimitiveInputs& in, int vertex,
                       const gml::Matrix4f& world, const KivMesh& mesh,
                       Quor::Ref<Quor::IPrimitiveCollection> collection);
    void AddBoundingBoxEdges(const KivRayTracerPrimitiveInputs& in, const KivBoundingBox* box,
                             Quor::Ref<Quor::IPrimitiveCollection> collection);
    void AddBoundingBoxVertices(const KivRayTracerPrimitiveInputs& in, const KivBoundingBox* box,
                                Quor::Ref<Quor::IPrimitiveCollection> collection);
    // True when the segment was added: a cylinder, or under perspective a cone when its
    // ends' on-screen radii differ by more than half a pixel.
    bool AddLineToPrimitiveCollection(const KivRayTracerPrimitiveInputs& in,
                                      const gml::Vector4f& start, const gml::Vector4f& end,
                                      const gml::Vector4f& startUV, const gml::Vector4f& endUV,
                                      const gml::Vector4f& startNormal,
                                      const gml::Vector4f& endNormal, float width,
                                      Quor::Ref<Quor::IPrimitiveCollection> collection);
    void AddConePolyPointByScreenSize(const KivRayTracerPrimitiveInputs& in,
                                      Quor::PrimitivePointSpec& spec, float x, float y, float z,
                                      float size, Quor::Ref<Quor::IPrimitiveCollection> collection);
    void AddVertexSphereByScreenSize(const KivRayTracerPrimitiveInputs& in, Quor::SphereSpec& spec,
                                     float x, float y, float z, float size,
                                     Quor::Ref<Quor::IPrimitiveCollection> collection);
    void AddCylinderPoint(const KivRayTracerPrimitiveInputs& in, Quor::PrimitivePointSpec& spec,
                          float x, float y, float z, float radius,
                          Quor::Ref<Quor::IPrimitiveCollection> collection);

    std::vector<QuorExtraShaderForPrimitives> fToolPathShaders;
    QuorExtraShaderForPrimitives fEdgeShader;
    QuorExtraShaderForPrimitives fVertexShader;
    bool fPullTowardsEye = true;
};
