// Mesh edges, mesh vertices and the scene's bounding box as analytic primitives of the ray
// tracer: rounded cylinders and cones for lines, spheres for points, in one primitive
// collection per first pass. Screen-sized primitives take, at each end, the world radius
// that spans half their size in pixels there, so that they keep their width on screen.

#include "engine/shared/KivRayTracerPrimitiveTranslator.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/math/KivSSEMatrix.h"
#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/primitive/QuorIPrimitiveCollection.h"
#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivDisplayListWalk.h"
#include "scene/source/KivEdge.h"
#include "scene/source/KivEdgeVisibility.h"
#include "scene/source/KivFace.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshEdgeLists.h"
#include "scene/source/KivScene.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"

namespace {

// The two requests are separate bits, so one walk can ask for both: 4 | 8 gives a mask of 12, and
// AddMeshPrimitives tests each bit on its own.
constexpr int kWalkEdges = KivRayTracerPrimitiveTranslator::kWalkEdges;
constexpr int kWalkVertices = KivRayTracerPrimitiveTranslator::kWalkVertices;

// Entry numbers are added to the count of material shaders to form the ids in a collection. With 3
// material shaders the edge shader gets id 4099 and the vertex shader 4100, clear of the material
// ids 0 to 2.
constexpr int kEdgeShaderEntry = 4096;
constexpr int kVertexShaderEntry = 4097;
constexpr const char* kPrimitiveShaderType = "MarvaneUnshadedColorShader";

// The default line radius: (width / 2 + 1 / 2) of this fraction of the scene's diagonal.
constexpr float kDefaultLineRadiusPerDiagonal = 0.0004f;
// A point closer to the eye than this (squared distance) cannot be pulled towards it.
constexpr float kAtTheEyeSquared = 1e-6f;
// Ends whose on-screen radii differ by more than this many pixels make a cone.
constexpr float kConeRadiusDifferencePixels = 0.5f;
// The combined matrix of a mesh must have a reciprocal determinant above this.
constexpr float kMinimumReciprocalDeterminant = 1e-16f;

// Used for lines and also for the spheres at the scene box's corners; mesh vertices start from
// white instead.
constexpr float kLineGrey[4] = {0.7f, 0.7f, 0.7f, 1.0f};
constexpr float kVertexWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

template <class Spec>
void SetColour(Spec& spec, const float (&colour)[4]) {
    for (int k = 0; k < 4; ++k)
        spec.color[k] = colour[k];
}

// Copies x, y and z only, so the point must already have w = 1 or have its w ignored; no division
// by w takes place.
template <class Spec>
void SetPosition(Spec& spec, const gml::Vector4f& p) {
    for (int k = 0; k < 3; ++k)
        spec.position[k] = p[k];
}

// Length of the box's space diagonal: sides of 3, 4 and 12 give 13. An inverted box gives the same
// result as its upright twin, since the differences are squared.
float Diagonal(const KivBoundingBox& box) {
    const float dx = box.xMax - box.xMin;
    const float dy = box.yMax - box.yMin;
    const float dz = box.zMax - box.zMin;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Object-space position after skinning, if a skin is installed. The index is not checked here, so
// callers must keep it within 0 to vertexCount - 1. A mesh without positions yields the origin.
gml::Vector4f VertexPosition(const KivMesh& mesh, int vertex, const TulSkinTransformer* skin) {
    if (mesh.vertices == nullptr) return gml::Point(0.0f, 0.0f, 0.0f);
    const float* v = mesh.vertices[vertex];
    const gml::Vector4f rest = gml::Point(v[0], v[1], v[2]);
    if (skin == nullptr) return rest;
    gml::Vector4f skinned = skin->TransformPosition(rest, vertex);
    // The callers multiply the result by the world matrix, which applies its translation in full
    // only when w is 1.
    skinned[3] = 1.0f;
    return skinned;
}

// Object-space normal after skinning, or a zero vector for a mesh without normals. The index must
// be in range, as for VertexPosition.
gml::Vector4f VertexNormal(const KivMesh& mesh, int vertex, const TulSkinTransformer* skin) {
    if (mesh.normals == nullptr) return gml::Direction(0.0f, 0.0f, 0.0f);
    const float* n = mesh.normals[vertex];
    const gml::Vector4f rest = gml::Direction(n[0], n[1], n[2]);
    if (skin == nullptr) return rest;
    gml::Vector4f skinned = skin->TransformVector(rest, vertex);
    // With w at 0 the translation of the world matrix has no effect on the direction.
    skinned[3] = 0.0f;
    return skinned;
}

// Only the first two components carry data; a mesh without texture coordinates gives 0, 0 at each
// vertex.
gml::Vector4f VertexUV(const KivMesh& mesh, int vertex) {
    if (mesh.uvs == nullptr) return gml::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    return gml::Vector4f(mesh.uvs[vertex][0], mesh.uvs[vertex][1], 0.0f, 0.0f);
}

// Stores the normal in either case and lets hasNormal say whether it counts. Specs are reused from
// one line end to the next, so texture coordinates, normal and flag are all rewritten on each
// call.
template <class Spec>
void SetSurface(Spec& spec, const gml::Vector4f& uv, const gml::Vector4f& normal, bool useNormal) {
    spec.texCoord[0] = uv[0];
    spec.texCoord[1] = uv[1];
    for (int k = 0; k < 3; ++k)
        spec.normal[k] = normal[k];
    spec.hasNormal = useNormal ? 1 : 0;
}

// Eight corners of a box in the order x, then y, then z slowest-first: (x0 y0 z0),
// (x0 y0 z1), (x0 y1 z0) ... (x1 y1 z1).
gml::Vector4f Corner(const KivBoundingBox& box, int i) {
    // Bit 2 of i picks x, bit 1 picks y and bit 0 picks z. For example i = 5 (binary 101) gives
    // xMax, yMin, zMax.
    return gml::Point((i & 4) != 0 ? box.xMax : box.xMin, (i & 2) != 0 ? box.yMax : box.yMin,
                      (i & 1) != 0 ? box.zMax : box.zMin);
}

}  // namespace

// Opens the collection and leaves it under construction, so that the walk can add mesh primitives
// until EndEdgesAndVertices closes it. It must run first for each load, because it also gives the
// edge and vertex shaders the ids that the later methods make active.
Quor::Ref<Quor::IPrimitiveCollection> KivRayTracerPrimitiveTranslator::BeginEdgesAndVertices(
    const KivRayTracerPrimitiveInputs& in) {
    Quor::Ref<Quor::IPrimitiveCollection> collection = in.context.createPrimitiveCollection();
    if (!collection) throw kKivErrOutOfMemory;
    collection->beginCollectionConstruction();
    // The index in the list becomes the shader id. AddMeshEdges and AddMeshVertices rely on this
    // when they pass a face's material index straight to setActiveShaderId.
    for (std::size_t i = 0; i < in.materialShaders.size(); ++i)
        collection->addShader(static_cast<int>(i), in.materialShaders[i]);

    const KivRenderSettings& settings = in.settings;
    // The diagonal comes from the render state's ground plane box, not from the scene box used for
    // the box edges. Without a render state it is 0, and so is the default radius below.
    const float diagonal =
        in.renderState != nullptr ? Diagonal(in.renderState->groundPlaneBox) : 0.0f;
    CreateExtraShaderForPrimitives(in, fEdgeShader, collection, kPrimitiveShaderType,
                                   kEdgeShaderEntry);
    CreateExtraShaderForPrimitives(in, fVertexShader, collection, kPrimitiveShaderType,
                                   kVertexShaderEntry);
    // An edge width of 1 and a diagonal of 100 give (0.5 + 0.5) * 100 * 0.0004 = 0.04.
    // AddLineToPrimitiveCollection replaces this default with its own radius for each segment it
    // adds.
    const float radius =
        (settings.edgeWidth * 0.5f + 0.5f) * diagonal * kDefaultLineRadiusPerDiagonal;
    collection->setLineProperties(radius, radius);
    return collection;
}

namespace {

// Decides between the two ways of drawing edges: when true, EndEdgesAndVertices draws the scene
// box and MeshWalkMask leaves the meshes' edges out, so the two never both happen. BoxCorners does
// the same for vertices.
bool BoxEdges(const KivRenderSettings& settings) {
    return settings.edgesOn != 0 && settings.edgeStyle == KivEdgeStyle::BoundingBox;
}

bool BoxCorners(const KivRenderSettings& settings) {
    return settings.verticesOn != 0 && settings.vertexStyle == KivEdgeStyle::BoundingBox;
}

}  // namespace

// Edges and vertices are judged apart. With edges on in the bounding-box style and vertices on in
// the constant style the result is 8: the walk adds vertices only, and the box's edges follow in
// EndEdgesAndVertices.
int KivRayTracerPrimitiveTranslator::MeshWalkMask(const KivRenderSettings& settings) {
    const bool edges = settings.edgesOn != 0;
    const bool vertices = settings.verticesOn != 0;
    return (edges && !BoxEdges(settings) ? kWalkEdges : 0) |
           (vertices && !BoxCorners(settings) ? kWalkVertices : 0);
}

// Closes what BeginEdgesAndVertices opened, so it must be called once the walk is done, with the
// same non-null collection.
void KivRayTracerPrimitiveTranslator::EndEdgesAndVertices(
    const KivRayTracerPrimitiveInputs& in, Quor::Ref<Quor::IPrimitiveCollection> collection) {
    const KivBoundingBox* sceneBox = in.scene != nullptr ? &in.scene->boundingBox : nullptr;
    // The box primitives must go in before endCollectionConstruction. Without a scene the box is
    // null and both helpers add nothing.
    if (BoxEdges(in.settings)) AddBoundingBoxEdges(in, sceneBox, collection);
    if (BoxCorners(in.settings)) AddBoundingBoxVertices(in, sceneBox, collection);

    collection->endCollectionConstruction();
    collection->setLightCollection(in.lights);
}

// Splits the lifetime of a shader from that of its id: the shader object is made once and kept in
// entry, while the id is worked out anew for each collection, since the number of material shaders
// can change between loads.
void KivRayTracerPrimitiveTranslator::CreateExtraShaderForPrimitives(
    const KivRayTracerPrimitiveInputs& in, QuorExtraShaderForPrimitives& entry,
    Quor::Ref<Quor::IPrimitiveCollection>& collection, const char* shaderType, int entryNumber) {
    if (entryNumber < 0) return;
    // Cleared before the shader is made, so that a throw below does not leave an id from an
    // earlier collection behind. The users of the entry take a negative id to mean that there is
    // no extra shader.
    entry.fShaderID = -1;
    if (!entry.fShader) {
        entry.fShader = in.context.createShader(shaderType);
        if (!entry.fShader) throw kKivErrOutOfMemory;
    }
    entry.fShaderID = static_cast<int32_t>(in.materialShaders.size()) + entryNumber;
    collection->addShader(entry.fShaderID, entry.fShader);
}

void KivRayTracerPrimitiveTranslator::AddMeshPrimitivesFromGeometryNode(
    const KivRayTracerPrimitiveInputs& in, int mask, const KivDisplayListNode* node,
    Quor::Ref<Quor::IPrimitiveCollection> collection) {
    if (node == nullptr || !collection) return;
    KivMesh* mesh = KivMeshOfNode(*node);
    if (mesh == nullptr || mesh->kind == KivMeshKind::GroundPlane) return;
    AddMeshPrimitives(in, mask, *mesh, collection, node);
}

// Node and mesh are separate arguments so that a mesh can be added without a node, in which case
// its coordinates are taken as world coordinates. Edges go in before vertices, and each step sets
// its own active shader.
void KivRayTracerPrimitiveTranslator::AddMeshPrimitives(
    const KivRayTracerPrimitiveInputs& in, int mask, KivMesh& mesh,
    Quor::Ref<Quor::IPrimitiveCollection> collection, const KivDisplayListNode* node) {
    if (!collection) {
        Quor::ReportFailedAssertion(__FILE__, __LINE__, "[ false ]",
                                    "No geometry group to add mesh to!");
        return;
    }
    gml::Matrix4f world = gml::Matrix4f::Identity();
    if (node != nullptr) KivConvertLegacyKivMatrixToSSEMatrix(world, node->matrix);
    if (IsNodeInvisible(node)) return;
    if ((mask & kWalkEdges) != 0) AddMeshEdges(in, world, mesh, node, collection);
    if ((mask & kWalkVertices) != 0) AddMeshVertices(in, world, mesh, collection);
}

void KivRayTracerPrimitiveTranslator::AddMeshEdges(
    const KivRayTracerPrimitiveInputs& in, const gml::Matrix4f& world, KivMesh& mesh,
    const KivDisplayListNode* node, Quor::Ref<Quor::IPrimitiveCollection> collection) {
    // Edge lists are built on first need and stay with the mesh, which is why the mesh is not
    // const here. If building fails, only this mesh's edges are left out; AddMeshPrimitives still
    // goes on to its vertices.
    if (mesh.edges == nullptr || mesh.edgeCount <= 0) {
        int err = 0;
        KivBuildEdgeLists(err, &mesh);
        if (err != 0) return;
    }
    // Takes object space directly to clip space. The visibility test below gets this matrix and
    // its inverse, so both are computed once per mesh rather than per edge.
    const gml::Matrix4f clip = in.projection.projectionView * world;
    float reciprocalDeterminant = 0.0f;
    const gml::Matrix4f inverseClip = gml::Inverse(clip, &reciprocalDeterminant);
    // Written as a negated comparison so that a NaN determinant is turned away too.
    if (!(std::fabs(reciprocalDeterminant) > kMinimumReciprocalDeterminant)) return;

    const KivRenderSettings& settings = in.settings;
    const TulSkinTransformer* skin = InstalledSkinTransformer();
    const int materialCount =
        in.displayList != nullptr ? static_cast<int>(in.displayList->materials.size()) : 0;
    for (int e = 0; e < mesh.edgeCount; ++e) {
        const KivEdge& edge = mesh.edges[e];
        // The first half supplies the face whose material colours the edge, so an edge without it
        // is passed over.
        if (edge.halves[0].present == 0) continue;
        int a = -1;
        int b = -1;
        if (!KivGetEdgeVisibilityAndVertexIndices(&a, &b, &mesh, node, &edge,
                                                  settings.edgeCreaseAngle, clip, inverseClip,
                                                  kKivNoMaterialFilter))
            continue;
        // An edge from a vertex to itself draws nothing; the mesh's other edges still do.
        if (a < 0 || a >= mesh.vertexCount || b < 0 || b >= mesh.vertexCount || a == b) continue;
        collection->setActiveShaderId(0);
        // The constant style uses the one edge shader for the whole mesh. Other styles, or a
        // missing edge shader, fall back to the material of the edge's first face, and an edge
        // whose face or material index is out of range is skipped.
        if (settings.edgeStyle == KivEdgeStyle::Constant && fEdgeShader.fShaderID >= 0) {
            collection->setActiveShaderId(fEdgeShader.fShaderID);
        } else {
            const int face = static_cast<int>(edge.halves[0].face);
            if (face < 0 || face >= mesh.faceCount || mesh.faces == nullptr) continue;
            const int material = mesh.faces[face].materialIndex;
            if (material < 0 || material >= materialCount) continue;
            collection->setActiveShaderId(material);
        }
        // Positions and normals are skinned in object space first and then taken to world space,
        // because the line code measures and pulls in world space.
        AddLineToPrimitiveCollection(
            in, world * VertexPosition(mesh, a, skin), world * VertexPosition(mesh, b, skin),
            VertexUV(mesh, a), VertexUV(mesh, b), world * VertexNormal(mesh, a, skin),
            world * VertexNormal(mesh, b, skin), settings.edgeWidth, collection);
    }
}

// In the constant style each vertex gets a sphere, whether or not a face uses it. In the other
// styles vertices are reached through faces, so a vertex that no face with a valid material uses
// gets none.
void KivRayTracerPrimitiveTranslator::AddMeshVertices(
    const KivRayTracerPrimitiveInputs& in, const gml::Matrix4f& world, const KivMesh& mesh,
    Quor::Ref<Quor::IPrimitiveCollection> collection) {
    collection->setActiveShaderId(0);
    if (in.settings.vertexStyle == KivEdgeStyle::Constant) {
        if (fVertexShader.fShaderID >= 0) collection->setActiveShaderId(fVertexShader.fShaderID);
        for (int v = 0; v < mesh.vertexCount; ++v)
            AddMeshVertex(in, v, world, mesh, collection);
        return;
    }
    if (mesh.vertexCount <= 0) return;
    // Each vertex takes the material of the first face, in face order, that uses it.
    struct FreeMarks {
        void operator()(uint8_t* marks) const { KivMemoryFree(marks); }
    };
    std::unique_ptr<uint8_t, FreeMarks> marks(
        static_cast<uint8_t*>(KIV_ALLOC(static_cast<uint64_t>(mesh.vertexCount), false)));
    if (!marks) throw -1;
    // Zero means not yet drawn, so the marks must be cleared before the first one is read.
    std::fill_n(marks.get(), mesh.vertexCount, uint8_t{0});
    const int materialCount =
        in.displayList != nullptr ? static_cast<int>(in.displayList->materials.size()) : 0;
    for (int f = 0; f < mesh.faceCount && mesh.faces != nullptr; ++f) {
        const KivFace& face = mesh.faces[f];
        // Skipping the face leaves its vertices unmarked, so a later face with a valid material
        // can still claim them.
        if (face.materialIndex < 0 || face.materialIndex >= materialCount) continue;
        collection->setActiveShaderId(face.materialIndex);
        for (int corner = 0; corner < face.cornerCount && face.vertexIndices != nullptr; ++corner) {
            const int v = face.vertexIndices[corner];
            // A corner outside the vertices breaks the scene model's invariant; it is passed
            // over rather than read.
            if (v < 0 || v >= mesh.vertexCount || marks.get()[v] != 0) continue;
            // Marking stops a shared vertex from getting a second sphere. With face (0, 1, 2) of
            // material 5 before face (2, 1, 3) of material 7, vertices 0, 1 and 2 use shader 5 and
            // only vertex 3 uses shader 7.
            marks.get()[v] = 1;
            AddMeshVertex(in, v, world, mesh, collection);
        }
    }
}

// Builds one sphere under whichever shader the caller has made active; it does not set one itself.
void KivRayTracerPrimitiveTranslator::AddMeshVertex(
    const KivRayTracerPrimitiveInputs& in, int vertex, const gml::Matrix4f& world,
    const KivMesh& mesh, Quor::Ref<Quor::IPrimitiveCollection> collection) {
    if (vertex < 0 || vertex >= mesh.vertexCount) return;
    const TulSkinTransformer* skin = InstalledSkinTransformer();
    const gml::Vector4f position = world * VertexPosition(mesh, vertex, skin);
    Quor::SphereSpec sphere{};
    SetSurface(sphere, VertexUV(mesh, vertex), world * VertexNormal(mesh, vertex, skin),
               in.settings.vertexStyle == KivEdgeStyle::Flat);
    SetColour(sphere, kVertexWhite);
    // Mesh colours count only when there is exactly one per vertex; otherwise the sphere stays
    // white. Only red, green and blue are copied, so alpha remains 1.
    if (mesh.colors != nullptr && mesh.colorCount == mesh.vertexCount) {
        for (int k = 0; k < 3; ++k)
            sphere.color[k] = mesh.colors[vertex][k];
    }
    AddVertexSphereByScreenSize(in, sphere, position[0], position[1], position[2],
                                in.settings.vertexSize, collection);
}

// Draws the box's twelve edges as two closed loops of four, at zMin and zMax, and four open
// uprights joining them. The box is taken as it stands in world space, with no node matrix
// applied.
void KivRayTracerPrimitiveTranslator::AddBoundingBoxEdges(
    const KivRayTracerPrimitiveInputs& in, const KivBoundingBox* box,
    Quor::Ref<Quor::IPrimitiveCollection> collection) {
    if (box == nullptr || !collection) return;
    collection->setActiveShaderId(0);
    if (fEdgeShader.fShaderID >= 0) collection->setActiveShaderId(fEdgeShader.fShaderID);
    Quor::PrimitivePointSpec point{};
    SetColour(point, kLineGrey);
    const float width = in.settings.edgeWidth;
    // The same spec is reused for each point; AddConePolyPointByScreenSize overwrites its position
    // and radius, while the grey colour set above stays.
    const auto add = [&](float x, float y, float z) {
        AddConePolyPointByScreenSize(in, point, x, y, z, width, collection);
    };
    for (const float z : {box->zMin, box->zMax}) {
        // The loop is closed by the flag, so the first corner is not repeated after the fourth.
        collection->beginConePolyline(true);
        add(box->xMin, box->yMin, z);
        add(box->xMax, box->yMin, z);
        add(box->xMax, box->yMax, z);
        add(box->xMin, box->yMax, z);
        collection->endConePolyline();
    }
    const float uprights[4][2] = {{box->xMin, box->yMin},
                                  {box->xMax, box->yMin},
                                  {box->xMax, box->yMax},
                                  {box->xMin, box->yMax}};
    for (const auto& xy : uprights) {
        collection->beginConePolyline(false);
        add(xy[0], xy[1], box->zMin);
        add(xy[0], xy[1], box->zMax);
        collection->endConePolyline();
    }
}

void KivRayTracerPrimitiveTranslator::AddBoundingBoxVertices(
    const KivRayTracerPrimitiveInputs& in, const KivBoundingBox* box,
    Quor::Ref<Quor::IPrimitiveCollection> collection) {
    if (box == nullptr || !collection) return;
    collection->setActiveShaderId(0);
    if (fVertexShader.fShaderID >= 0) collection->setActiveShaderId(fVertexShader.fShaderID);
    Quor::SphereSpec sphere{};
    SetColour(sphere, kLineGrey);
    // Corner spheres are twice the size of mesh vertices: a vertexSize of 3 passes 6 on.
    const float size = 2.0f * in.settings.vertexSize;
    for (int i = 0; i < 8; ++i) {
        const gml::Vector4f p = Corner(*box, i);
        AddVertexSphereByScreenSize(in, sphere, p[0], p[1], p[2], size, collection);
    }
}

// Chooses one radius for a cylinder, or a cone with a radius per end, then adds the segment as a
// two-point polyline under the active shader. Both ends must be in world space.
bool KivRayTracerPrimitiveTranslator::AddLineToPrimitiveCollection(
    const KivRayTracerPrimitiveInputs& in, const gml::Vector4f& start, const gml::Vector4f& end,
    const gml::Vector4f& startUV, const gml::Vector4f& endUV, const gml::Vector4f& startNormal,
    const gml::Vector4f& endNormal, float width, Quor::Ref<Quor::IPrimitiveCollection> collection) {
    const KivRenderSettings& settings = in.settings;
    // This value stands only for world-sized edges, where a width of 4 gives a radius of 2. Such
    // edges are always cylinders, because cone is set only in the screen-sized branch.
    float radius = width / 2.0f;
    bool cone = false;
    if (settings.edgeWorldSize == 0) {
        const float r0 = in.measure.WorldRadiusForScreenRadius(start, width / 2.0f);
        const float r1 = in.measure.WorldRadiusForScreenRadius(end, width / 2.0f);
        // The negated tests also catch NaN. One end without a positive world radius is enough to
        // drop the whole segment.
        if (!(r0 > 0.0f) || !(r1 > 0.0f)) return false;
        // Each term is measured for half the width, so the sum stands between the ends' own
        // full-width measures when those scale with the width. Half-width radii of 0.02 and 0.03
        // give a cylinder of radius 0.05.
        radius = r0 + r1;
        // Without a render state the view is treated as perspective. An orthographic view skips
        // the comparison and keeps the cylinder.
        const bool orthographic = in.renderState != nullptr && in.renderState->orthographic != 0;
        if (!orthographic) {
            const float a = in.measure.PixelRadiusAtPoint(start);
            const float b = in.measure.PixelRadiusAtPoint(end);
            if (a <= 0.0f && b <= 0.0f) return false;
            // Radii of 3.0 and 3.75 pixels differ by 0.75 and make a cone; 3.0 and 3.5 differ by
            // exactly 0.5 and remain a cylinder.
            cone = std::fabs(a - b) > kConeRadiusDifferencePixels;
        }
    }
    collection->setLineProperties(radius, radius);
    const bool useNormal = settings.edgeStyle == KivEdgeStyle::Flat;
    Quor::PrimitivePointSpec point{};
    SetColour(point, kLineGrey);
    if (cone) {
        collection->beginConePolyline(false);
        SetSurface(point, startUV, startNormal, useNormal);
        // The cone gets width rather than radius, since the callee measures the world radius again
        // at each end.
        AddConePolyPointByScreenSize(in, point, start[0], start[1], start[2], width, collection);
        SetSurface(point, endUV, endNormal, useNormal);
        AddConePolyPointByScreenSize(in, point, end[0], end[1], end[2], width, collection);
        collection->endConePolyline();
    } else {
        collection->beginCylinderPolyline(false);
        SetSurface(point, startUV, startNormal, useNormal);
        // Both ends get the same radius, so the segment has an even thickness along its length.
        AddCylinderPoint(in, point, start[0], start[1], start[2], radius, collection);
        SetSurface(point, endUV, endNormal, useNormal);
        AddCylinderPoint(in, point, end[0], end[1], end[2], radius, collection);
        collection->endCylinderPolyline();
    }
    return true;
}

namespace {

// P moved towards the eye E by distance: P + distance · (E - P) / |E - P|. False, P
// untouched, when P is at the eye.
bool PullTowardsEye(gml::Vector4f& p, const RenderState* state, float distance) {
    // With no camera to pull towards, the point stays where it is and still counts as a success,
    // so the caller goes on to add it.
    if (state == nullptr) return true;
    const gml::Vector4f eye = gml::Point(state->camera.x, state->camera.y, state->camera.z);
    gml::Vector4f d = eye - p;
    d[3] = 0.0f;
    // The limit of 1e-6 on the squared distance is a distance of 0.001. Below it the direction to
    // the eye is too short to normalize reliably; the negated test rejects NaN as well.
    if (!(gml::Dot3(d, d) >= kAtTheEyeSquared)) return false;
    // With the eye at (0, 0, 10), a point at the origin and a distance of 0.5, the point moves to
    // (0, 0, 0.5).
    p = p + gml::Normalized(d) * distance;
    p[3] = 1.0f;
    return true;
}

}  // namespace

// Measures the radius, pulls the point by twice that radius, then measures again. A point with no
// positive radius, or one at the eye while pulling is on, is not added. The caller must have a
// cone polyline open.
void KivRayTracerPrimitiveTranslator::AddConePolyPointByScreenSize(
    const KivRayTracerPrimitiveInputs& in, Quor::PrimitivePointSpec& spec, float x, float y,
    float z, float size, Quor::Ref<Quor::IPrimitiveCollection> collection) {
    const bool worldSize = in.settings.edgeWorldSize != 0;
    gml::Vector4f p = gml::Point(x, y, z);
    float radius = worldSize ? size : in.measure.WorldRadiusForScreenRadius(p, size);
    if (!(radius > 0.0f)) return;
    if (fPullTowardsEye && !PullTowardsEye(p, in.renderState, 2.0f * radius)) return;
    // The pull changed the point's depth, and under perspective a nearer point needs a smaller
    // world radius for the same size on screen. A world-sized radius does not depend on depth and
    // is kept.
    if (!worldSize) radius = in.measure.WorldRadiusForScreenRadius(p, size);
    SetPosition(spec, p);
    spec.radius = radius;
    collection->addConePolyPoint(spec);
}

// Follows the same measure, pull and measure steps as the cone points, but obeys vertexWorldSize
// instead of edgeWorldSize. Each sphere stands alone, so no polyline has to be open.
void KivRayTracerPrimitiveTranslator::AddVertexSphereByScreenSize(
    const KivRayTracerPrimitiveInputs& in, Quor::SphereSpec& spec, float x, float y, float z,
    float size, Quor::Ref<Quor::IPrimitiveCollection> collection) {
    const bool worldSize = in.settings.vertexWorldSize != 0;
    gml::Vector4f p = gml::Point(x, y, z);
    float radius = worldSize ? size : in.measure.WorldRadiusForScreenRadius(p, size);
    if (!(radius > 0.0f)) return;
    if (fPullTowardsEye && !PullTowardsEye(p, in.renderState, 2.0f * radius)) return;
    // Measured again at the pulled position, so that the sphere keeps its size on screen.
    if (!worldSize) radius = in.measure.WorldRadiusForScreenRadius(p, size);
    SetPosition(spec, p);
    spec.radius = radius;
    collection->addSphere(spec);
}

// Takes a finished world radius and, unlike the cone points, does not measure it again after the
// pull: the radius was settled for the whole segment, and a new measure at each end could make the
// two differ.
void KivRayTracerPrimitiveTranslator::AddCylinderPoint(
    const KivRayTracerPrimitiveInputs& in, Quor::PrimitivePointSpec& spec, float x, float y,
    float z, float radius, Quor::Ref<Quor::IPrimitiveCollection> collection) {
    gml::Vector4f p = gml::Point(x, y, z);
    if (fPullTowardsEye && !PullTowardsEye(p, in.renderState, 2.0f * radius)) return;
    SetPosition(spec, p);
    spec.radius = radius;
    collection->addCylinderPoint(spec);
}
