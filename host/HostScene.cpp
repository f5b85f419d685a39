/*
 * Turns plain host data into an engine scene and the display list that places its objects.
 * Materials, meshes and lights are added first; Finish then adds default lights if needed,
 * prepares the scene, computes boxes and builds the nodes. Later edits touch a node's matrix or a
 * material's colour, not the vertices. One counter, mSerial, supplies both ids and timestamps, so
 * a moved node is stamped later than anything before it. A scene that could not be created stays
 * null, and the adding and editing methods then do nothing or report failure.
 */
#include "host/HostScene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/source/KivAlloc.h"
#include "engine/print/KivPrinterCode.h"
#include "scene/source/KivLightPlacement.h"
#include "scene/source/KivLightRecord.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialRecord.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneBoxes.h"
#include "scene/source/KivSceneEdits.h"
#include "scene/source/KivSceneLists.h"
#include "scene/source/KivScenePreparation.h"
#include "scene/source/KivSceneRecord.h"

namespace marvane_host {

namespace {

// Lights that stay on after preparation.
constexpr int kMaxLightsOn = 8;

// N is deduced from the field, so a name that is too long is cut to N - 1 characters and still
// ends in a zero.
template <std::size_t N>
void CopyName(char (&field)[N], const std::string& name) {
    std::snprintf(field, N, "%s", name.c_str());
}

constexpr KivLegacyMatrix kIdentity = {{1.0f, 0.0f, 0.0f, 0.0f},
                                       {0.0f, 1.0f, 0.0f, 0.0f},
                                       {0.0f, 0.0f, 1.0f, 0.0f},
                                       {0.0f, 0.0f, 0.0f, 1.0f}};

// Every index triangle addresses an element of its array.
bool ValidIndices(const std::vector<std::array<int32_t, 3>>& triangles, std::size_t elements) {
    // A signed 64-bit count lets negative indices and large arrays be compared without wrapping.
    const auto count = static_cast<int64_t>(elements);
    return std::all_of(triangles.begin(), triangles.end(), [&](const auto& t) {
        return std::all_of(t.begin(), t.end(), [&](int32_t v) { return v >= 0 && v < count; });
    });
}

// An attribute addressed through the triangles holds one element per position; one with
// triangles of its own holds any number, and has one index triangle per triangle.
template <class T>
bool ValidAttribute(const HostMeshData& data, const std::vector<T>& values,
                    const std::vector<std::array<int32_t, 3>>& triangles) {
    // Index triangles without values would address nothing, so they make the mesh invalid. With 8
    // positions and 12 triangles, 8 normals need no triangles of their own, while 24 normals need
    // 12 triangles with indices from 0 to 23.
    if (values.empty()) return triangles.empty();
    if (triangles.empty()) return values.size() == data.positions.size();
    return triangles.size() == data.triangles.size() && ValidIndices(triangles, values.size());
}

// AddMesh copies indices without looking at them again, so this is where bad ones are stopped.
bool ValidMesh(const HostMeshData& data) {
    if (data.positions.empty() || data.triangles.empty()) return false;
    return ValidIndices(data.triangles, data.positions.size()) &&
           ValidAttribute(data, data.normals, data.normalTriangles) &&
           ValidAttribute(data, data.uvs, data.uvTriangles);
}

// A face's index array for an attribute: the vertex indices themselves, or a copy of the
// attribute's own triangle. Null when memory ran out.
int32_t* AttributeCorners(int32_t* vertexCorners,
                          const std::vector<std::array<int32_t, 3>>& triangles, std::size_t f) {
    // The result may be the vertex array itself, not a new allocation; code that frees a face's
    // arrays has to compare the pointers first.
    if (triangles.empty()) return vertexCorners;
    auto* corners = static_cast<int32_t*>(KIV_ALLOC(sizeof(int32_t[3]), false));
    if (corners != nullptr) std::memcpy(corners, triangles[f].data(), sizeof(int32_t[3]));
    return corners;
}

}  // namespace

// Needs at least one position, which ValidMesh ensures for AddMesh. For a box of 4 by 1 by 2 the
// axes sort to x, z, y: u follows x and v follows z, and a point 1 above the low x gets u = 0.25.
std::vector<Float2> PlanarUVs(const std::vector<Float3>& positions) {
    Float3 low = positions.front(), high = positions.front();
    for (const Float3& p : positions)
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    int axes[3] = {0, 1, 2};
    std::sort(axes, axes + 3, [&](int a, int b) { return high[a] - low[a] > high[b] - low[b]; });
    const int u = axes[0], v = axes[1];
    // On a side without extent each point equals the low value, so the scale of 1 yields
    // coordinate 0 and avoids dividing by zero.
    const float su = high[u] > low[u] ? 1.0f / (high[u] - low[u]) : 1.0f;
    const float sv = high[v] > low[v] ? 1.0f / (high[v] - low[v]) : 1.0f;
    std::vector<Float2> uvs;
    uvs.reserve(positions.size());
    for (const Float3& p : positions)
        uvs.push_back({(p[u] - low[u]) * su, (p[v] - low[v]) * sv});
    return uvs;
}

HostScene::HostScene() : mScene(KivCreateAndInitializeScene()) {}

// The destructor body runs before the members are destroyed, so the meshes go while the tool paths
// they point to still exist.
HostScene::~HostScene() {
    if (mScene != nullptr) KivKillScene(mScene);
}

bool HostScene::AttachToolPath(int32_t mesh, std::unique_ptr<KivPrinterCode> toolPath) {
    if (mScene == nullptr || mesh < 0 || mesh >= static_cast<int32_t>(mScene->meshes.size()))
        return false;
    // The mesh only borrows the pointer. Attaching a second path to a mesh replaces it, and the
    // first stays in mToolPaths until the scene goes.
    mScene->meshes[static_cast<std::size_t>(mesh)]->toolPath = toolPath.get();
    mToolPaths.push_back(std::move(toolPath));
    return true;
}

// Writes exactly 36 characters and no closing zero: 24 fixed ones and the serial as 12 hexadecimal
// digits, so the first id ends in 000000000001. Raising the serial on every call keeps the ids
// distinct.
void HostScene::NextID(char* out) {
    char text[40];
    std::snprintf(text, sizeof text, "4d617276-616e-4e65-8000-%012llx",
                  static_cast<unsigned long long>(++mSerial));
    std::memcpy(out, text, 36);
}

// The index returned is the one HostMeshData::material and RecolourMaterial take; -1 means there
// is no scene or no memory.
int32_t HostScene::AddMaterial(const HostMaterialData& data) {
    if (mScene == nullptr) return -1;
    KivMaterial* material = KivCreateMaterial();
    if (material == nullptr) return -1;
    CopyName(material->name, data.name);
    NextID(material->uniqueID);
    material->diffuse = data.diffuse;
    // Ambient is a fifth of the diffuse colour: 0.8 gives 0.16.
    material->ambient = {data.diffuse.red * 0.2f, data.diffuse.green * 0.2f,
                         data.diffuse.blue * 0.2f};
    material->specular = data.specular;
    material->shininess = data.shininess;
    material->roughness = data.roughness;
    material->transparency = data.transparency;
    material->reflectivity = data.reflectivity;
    material->indexOfRefraction = data.indexOfRefraction;
    // Layer id 0 is a real texture; only negative ids mean none.
    if (data.diffuseTexture >= 0) {
        KivTextureMatProp& map = material->maps[KivTexturePurpose::Diffuse];
        CopyName(map.path, data.diffuseTextureName);
        CopyName(map.textureName, data.diffuseTextureName);
        map.layerID = data.diffuseTexture;
        map.scale[0] = data.textureScale[0];
        map.scale[1] = data.textureScale[1];
    }
    material->groundPlane = data.groundPlane ? 1 : 0;
    if (data.environmentTexture >= 0) {
        KivTextureMatProp& map = material->maps[KivTexturePurpose::IBL];
        CopyName(map.path, data.environmentTextureName);
        CopyName(map.textureName, data.environmentTextureName);
        map.layerID = data.environmentTexture;
    }
    mScene->materials.push_back(material);
    return static_cast<int32_t>(mScene->materials.size() - 1);
}

// Shares its test with AddMesh, so the two cannot disagree about a mesh.
bool HostScene::Usable(const HostMeshData& data) {
    return ValidMesh(data);
}

// The mesh belongs to the unique_ptr until the last step. Each early return therefore releases it,
// and the scene never holds a half-filled mesh.
bool HostScene::AddMesh(const HostMeshData& data) {
    if (mScene == nullptr || !ValidMesh(data)) return false;
    // Planar coordinates come one per position. ValidMesh allows no uvTriangles without uvs, so
    // the faces then address them through the vertex indices.
    const std::vector<Float2> planar = data.uvs.empty() ? PlanarUVs(data.positions) : data.uvs;
    const auto vertexCount = static_cast<int32_t>(data.positions.size());
    const auto faceCount = static_cast<int32_t>(data.triangles.size());
    const auto normalCount = static_cast<int32_t>(data.normals.size());
    const auto uvCount = static_cast<int32_t>(planar.size());
    std::unique_ptr<KivMesh> mesh(KivMesh::CreateAndInitializeMesh(
        data.name.c_str(), vertexCount, faceCount, uvCount, normalCount, 0, 0));
    if (!mesh) return false;
    NextID(mesh->uniqueID);
    if (data.groundPlane) mesh->kind = KivMeshKind::GroundPlane;
    std::memcpy(mesh->vertices, data.positions.data(), data.positions.size() * sizeof(Float3));
    std::memcpy(mesh->uvs, planar.data(), planar.size() * sizeof(Float2));
    if (normalCount > 0)
        std::memcpy(mesh->normals, data.normals.data(), data.normals.size() * sizeof(Float3));
    for (int32_t f = 0; f < faceCount; ++f) {
        KivFace& face = mesh->faces[f];
        auto* corners = static_cast<int32_t*>(KIV_ALLOC(sizeof(int32_t[3]), false));
        if (corners == nullptr) return false;  // the mesh releases the faces made so far
        std::memcpy(corners, data.triangles[f].data(), sizeof(int32_t[3]));
        face.cornerCount = 3;
        // Until the other arrays are in place they are the vertex array, so that the mesh
        // releases what was made so far, and nothing twice.
        face.vertexIndices = face.normalIndices = face.uvIndices = face.colorIndices = corners;
        face.flags = KivFaceFlags::Visible;
        face.materialIndex = data.material;
        const auto at = static_cast<std::size_t>(f);
        int32_t* normals = AttributeCorners(corners, data.normalTriangles, at);
        if (normals == nullptr) return false;
        face.normalIndices = normals;
        int32_t* uvs = AttributeCorners(corners, data.uvTriangles, at);
        if (uvs == nullptr) return false;
        face.uvIndices = uvs;
    }
    // From here the scene owns the mesh.
    mScene->meshes.push_back(mesh.release());
    return true;
}

void HostScene::AddLight(const HostLightData& data) {
    if (mScene == nullptr) return;
    KivLight* light = KivCreateLight();
    if (light == nullptr) return;
    CopyName(light->list.name, data.name);
    NextID(light->uniqueID);
    light->kind = data.kind;
    std::memcpy(light->position, data.position.data(), sizeof light->position);
    std::memcpy(light->target, data.target.data(), sizeof light->target);
    light->color[0] = data.color.red;
    light->color[1] = data.color.green;
    light->color[2] = data.color.blue;
    light->intensity = data.intensity;
    light->shadowSoftness = data.shadowSoftness;
    light->coneAngle = data.coneAngle;
    light->hotspotAngle = data.hotspotAngle;
    light->on = 1;
    // Takes the filled light, so it follows the position and target. BuildDisplayList uses the
    // resulting orientation as the matrix of the light's node.
    KivGenerateCoordinateSystemForLightSource(light, light->orientation);
    KivListAdd(KivListHead(mScene->lights), &light->list);
    // Reached only when a light was really added; after a failed allocation Finish can still
    // supply the default ones.
    mHasLights = true;
}

// Shifts the stored vertices, unlike MoveMesh, which changes a placement. Lights keep their
// positions, so the caller has to give them in the shifted coordinates.
void HostScene::MoveMeshesBy(const Float3& offset) {
    if (mScene == nullptr) return;
    for (KivMesh* mesh : mScene->meshes)
        for (int32_t v = 0; v < mesh->vertexCount; ++v)
            for (int axis = 0; axis < 3; ++axis)
                mesh->vertices[v][axis] += offset[static_cast<std::size_t>(axis)];
}

bool HostScene::Finish(std::string& error) {
    if (mScene == nullptr) {
        error = "out of memory for the scene";
        return false;
    }
    if (mScene->meshes.empty()) {
        error = "the scene has no meshes";
        return false;
    }
    // Lights have to be in the scene before preparation, which is given the limit on how many stay
    // on.
    if (!mHasLights) KivAddDefaultLights(mScene);
    int code = 0;
    KivPrepareSceneData(code, mScene, kMaxLightsOn, nullptr, false, true, false);
    // The boxes are computed only for a prepared scene; code then carries the first failure of the
    // two steps.
    if (code == 0) KivGenerateMeshBoundingBoxes(code, mScene);
    if (code != 0) {
        error = "the scene could not be prepared (engine code " + std::to_string(code) + ")";
        return false;
    }
    BuildDisplayList();
    return true;
}

KivDisplayListNode* HostScene::AddNode(KivNodeKind kind, void* object,
                                       const KivLegacyMatrix& matrix) {
    // mNodes is a deque because the list links nodes by address: appending to it leaves earlier
    // nodes where they are, while a growing vector would move them.
    KivDisplayListNode& node = mNodes.emplace_back();
    node.kind = kind;
    node.object = object;
    // NextID raises the serial just below, so the timestamp equals the number in the node's id.
    node.timestamp = mSerial + 1;
    std::memcpy(node.matrix, matrix, sizeof(KivLegacyMatrix));
    NextID(node.uniqueID);
    // The first node becomes the root and later ones its children, in order. Adding A, B and C
    // makes A the root, B its first child and C the next sibling of B.
    if (mDisplayList.root == nullptr) {
        mDisplayList.root = &node;
    } else {
        (mLastChild != nullptr ? mLastChild->nextSibling : mDisplayList.root->firstChild) = &node;
        mLastChild = &node;
    }
    return &node;
}

// Runs once per scene, since it appends nodes and clears none. The order of root, meshes, lights
// is a rule MoveMesh relies on: mesh i is node i + 1.
void HostScene::BuildDisplayList() {
    mDisplayList.materials = mScene->materials;
    AddNode(KivNodeKind::Group, nullptr, kIdentity);
    for (KivMesh* mesh : mScene->meshes)
        AddNode(KivNodeKind::Mesh, mesh, kIdentity);
    for (KivLight* light = mScene->lights; light != nullptr; light = KivListNext(light))
        AddNode(KivNodeKind::Light, light, light->orientation);
    mDisplayList.changed = 1;
}

void HostScene::MoveMesh(int32_t mesh, const Float3& offset) {
    const std::size_t index = 1 + static_cast<std::size_t>(mesh);  // after the root
    // The kind test catches an index past the meshes: with two meshes, index 2 lands on the first
    // light's node. Before Finish there are no nodes, and the call does nothing.
    if (mesh < 0 || index >= mNodes.size() || mNodes[index].kind != KivNodeKind::Mesh) return;
    KivDisplayListNode& node = mNodes[index];
    // The translation is in the fourth row. Offsets add up: moving by 1 twice places the mesh at
    // 2.
    for (int a = 0; a < 3; ++a)
        node.matrix[3][a] += offset[a];
    node.timestamp = ++mSerial;
    mDisplayList.changed = 1;
}

// An index of -1 from a failed AddMaterial is ignored. The list's changed flag alone signals the
// new colour; no node gets a new timestamp.
void HostScene::RecolourMaterial(int32_t material, const KivColor& diffuse) {
    if (mScene == nullptr || material < 0 ||
        static_cast<std::size_t>(material) >= mScene->materials.size())
        return;
    mScene->materials[material]->diffuse = diffuse;
    mDisplayList.changed = 1;
}

// Needs a scene, unlike the counts below, and holds the computed box once Finish has succeeded.
const KivBoundingBox& HostScene::Box() const {
    return mScene->boundingBox;
}

int32_t HostScene::MeshCount() const {
    return mScene != nullptr ? static_cast<int32_t>(mScene->meshes.size()) : 0;
}

// Summed in 64 bits, so that many large meshes cannot overflow the total.
int64_t HostScene::TriangleCount() const {
    int64_t total = 0;
    if (mScene != nullptr)
        for (const KivMesh* mesh : mScene->meshes)
            total += mesh->triangleCount;
    return total;
}

int32_t HostScene::MaterialCount() const {
    return mScene != nullptr ? static_cast<int32_t>(mScene->materials.size()) : 0;
}

// Walks the linked list, so the default lights Finish adds are counted too.
std::size_t HostScene::LightCount() const {
    std::size_t count = 0;
    if (mScene != nullptr)
        for (const KivLight* light = mScene->lights; light != nullptr; light = KivListNext(light))
            ++count;
    return count;
}

}  // namespace marvane_host
