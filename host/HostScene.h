#pragma once
// A document's 3D layer as the host builds it for the engine: the scene record with its
// meshes, materials and lights, made and prepared with the scene model's own functions,
// and the display list that places them. The engine reads all of it through the render
// record and never prepares a host mesh, so Finish() prepares the scene, computes the
// boxes and builds the display list; after that the scene is not changed.
//
// World units are the model's; meshes are stored in world coordinates and placed with
// identity matrices. Every mesh, material, light and node gets a distinct 36-character id.
// Records come from the engine allocator (meshes from the standard one), through the
// host's own copy of the allocator, and are released with the scene.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/math/KivValueTypes.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivLight.h"

class KivPrinterCode;
struct KivMaterial;
struct KivMesh;
struct KivScene;

namespace marvane_host {

using Float3 = std::array<float, 3>;
using Float2 = std::array<float, 2>;

// A triangle mesh whose attributes share one index per corner, or whose normals and texture
// coordinates have index triangles of their own (one per triangle, in the same order). Corners
// that share a point, a normal and texture coordinates by value but not by index stay apart
// through preparation: a mesh read as one vertex per corner gives its attributes indices of
// their own, so that the engine's weld can join its corners.
struct HostMeshData {
    std::string name;
    std::vector<Float3> positions;
    std::vector<Float3> normals;  // empty: preparation makes them
    std::vector<Float2> uvs;      // empty: planar coordinates are made over the largest sides
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<std::array<int32_t, 3>> normalTriangles;  // empty: the triangles
    std::vector<std::array<int32_t, 3>> uvTriangles;      // empty: the triangles
    int32_t material = 0;                                 // index into the scene's materials
    // The engine's ground plane: drawn as the ground's shadow catcher and planar reflector,
    // with the material flagged as the ground plane's.
    bool groundPlane = false;
};

// Texture coordinates over the two widest axes of the points' box, 0 to 1, one per point.
std::vector<Float2> PlanarUVs(const std::vector<Float3>& positions);

struct HostMaterialData {
    std::string name;
    KivColor diffuse = {0.8f, 0.8f, 0.8f};
    KivColor specular = {0.2f, 0.2f, 0.2f};
    float shininess = 0.2f;
    float roughness = 0.0f;
    float transparency = 0.0f;
    float reflectivity = 0.0f;
    float indexOfRefraction = 1.0f;
    int32_t diffuseTexture = -1;  // a layer id of the texture store; -1 none
    std::string diffuseTextureName;
    float textureScale[2] = {1.0f, 1.0f};
    // The ground plane's material carries the scene's environment: its image-based-light map.
    bool groundPlane = false;
    int32_t environmentTexture = -1;  // a layer id of the texture store; -1 none
    std::string environmentTextureName;
};

struct HostLightData {
    std::string name;
    KivLightKind kind = KivLightKind::Infinite;
    Float3 position = {0.0f, 10.0f, 0.0f};
    Float3 target = {0.0f, 0.0f, 0.0f};
    KivColor color = {1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float shadowSoftness = 0.0f;  // above 0: soft shadows
    float coneAngle = 45.0f;
    float hotspotAngle = 31.5f;
};

class HostScene {
  public:
    HostScene();
    ~HostScene();
    HostScene(const HostScene&) = delete;
    HostScene& operator=(const HostScene&) = delete;

    // The material's index.
    int32_t AddMaterial(const HostMaterialData& data);
    // False when the mesh is unusable (no triangles, an index out of range) or memory ran out.
    bool AddMesh(const HostMeshData& data);
    // Whether AddMesh would take the mesh, memory allowing.
    static bool Usable(const HostMeshData& data);
    void AddLight(const HostLightData& data);

    // Moves every mesh added so far by offset, before Finish. The host builds a model's
    // scene around the model's centre: float coordinates far from the origin are too coarse
    // for the engine's OpenGL camera (see ModelPlacement.h).
    void MoveMeshesBy(const Float3& offset);

    // Default lights when none was added, preparation, boxes and the display list. False
    // with the reason in error.
    bool Finish(std::string& error);

    // Edits after Finish(), as the editor makes them between frames: a moved placement
    // (its node's matrix and timestamp) and a changed material colour.
    void MoveMesh(int32_t mesh, const Float3& offset);
    // Hangs a printer tool path on a mesh; the scene owns it from now on and frees it after
    // its meshes. False, the path freed, for a mesh that is not there.
    bool AttachToolPath(int32_t mesh, std::unique_ptr<KivPrinterCode> toolPath);
    void RecolourMaterial(int32_t material, const KivColor& diffuse);

    KivScene* Scene() const { return mScene; }
    KivScene** SceneSlot() { return &mScene; }
    KivDisplayList* DisplayList() { return &mDisplayList; }
    const KivBoundingBox& Box() const;
    int32_t MeshCount() const;
    int64_t TriangleCount() const;
    int32_t MaterialCount() const;
    std::size_t LightCount() const;

  private:
    void NextID(char* out);
    KivDisplayListNode* AddNode(KivNodeKind kind, void* object, const KivLegacyMatrix& matrix);
    void BuildDisplayList();

    KivScene* mScene = nullptr;  // the slot the render record points at
    KivDisplayList mDisplayList;
    std::deque<KivDisplayListNode> mNodes;
    KivDisplayListNode* mLastChild = nullptr;
    uint64_t mSerial = 0;
    bool mHasLights = false;
    std::vector<std::unique_ptr<KivPrinterCode>> mToolPaths;  // outlive the meshes' pointers
};

}  // namespace marvane_host
