#include "scene/source/KivEdgeVisibility.h"

#include <cmath>

#include "engine/rendercore/source/animation/skinning/TulSkinTransformerInstaller.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivEdge.h"
#include "scene/source/KivMesh.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr int kHiddenFace = -1;

// The material of a shown face, kHiddenFace for a hidden one or one outside the faces.
int ShownMaterial(const KivMesh& mesh, uint32_t face, const KivDisplayListNode* node) {
    const int index = static_cast<int>(face);
    if (index < 0 || index >= mesh.faceCount || mesh.faces == nullptr) return kHiddenFace;
    if (!CheckFaceVisibility(&mesh, index, node)) return kHiddenFace;
    return mesh.faces[index].materialIndex;
}

gml::Vector4f Position(const KivMesh& mesh, int vertex, const TulSkinTransformer* skin) {
    if (vertex < 0 || vertex >= mesh.vertexCount || mesh.vertices == nullptr)
        return gml::Point(0.0f, 0.0f, 0.0f);
    const float* v = mesh.vertices[vertex];
    const gml::Vector4f rest = gml::Point(v[0], v[1], v[2]);
    if (skin == nullptr) return rest;
    gml::Vector4f skinned = skin->TransformPosition(rest, vertex);
    skinned[3] = 1.0f;
    return skinned;
}

gml::Vector4f FaceNormal(const KivMesh& mesh, uint32_t face, const TulSkinTransformer* skin) {
    if (skin != nullptr) return skin->GetSkinnedFaceNormal(static_cast<int>(face));
    const float* n = mesh.faces[face].normal;
    return gml::Direction(n[0], n[1], n[2]);
}

gml::Vector4f Projected(const gml::Matrix4f& m, const gml::Vector4f& p) {
    const gml::Vector4f q = m * p;
    return q / q[3];
}

// The edge's faces point opposite ways along the viewing ray through its midpoint. Both
// faces are known to lie within the mesh.
bool IsSilhouette(const KivMesh& mesh, const KivEdge& edge, const gml::Matrix4f& clip,
                  const gml::Matrix4f& inverseClip, const TulSkinTransformer* skin) {
    if (edge.halves[1].present == 0) return true;
    const gml::Vector4f p0 = Position(mesh, static_cast<int>(edge.halves[0].origin), skin);
    const gml::Vector4f p1 = Position(mesh, static_cast<int>(edge.halves[0].destination), skin);
    const gml::Vector4f q = Projected(clip, (p0 + p1) * 0.5f);
    const gml::Vector4f nearPoint = Projected(inverseClip, gml::Vector4f(q[0], q[1], 0.0f, 1.0f));
    const gml::Vector4f farPoint = Projected(inverseClip, gml::Vector4f(q[0], q[1], 1.0f, 1.0f));
    gml::Vector4f ray = farPoint - nearPoint;
    ray[3] = 0.0f;
    const float dotA = gml::Dot3(FaceNormal(mesh, edge.halves[0].face, skin), ray);
    const float dotB = gml::Dot3(FaceNormal(mesh, edge.halves[1].face, skin), ray);
    // Written so that a NaN dotA counts as facing the ray and a NaN dotB as neither.
    return (dotA < 0.0f && dotB >= 0.0f) || (!(dotA < 0.0f) && dotB < 0.0f);
}

}  // namespace

bool KivGetEdgeVisibilityAndVertexIndices(int* vertex0, int* vertex1, const KivMesh* mesh,
                                          const KivDisplayListNode* node, const KivEdge* edge,
                                          float creaseAngle, const gml::Matrix4f& clip,
                                          const gml::Matrix4f& inverseClip, int materialFilter) {
    if (edge == nullptr || edge->halves[0].present == 0) return false;
    *vertex0 = static_cast<int>(edge->halves[0].origin);
    *vertex1 = static_cast<int>(edge->halves[0].destination);
    if (mesh == nullptr) return false;

    const bool twoFaces = edge->halves[1].present != 0;
    const int materials[2] = {
        ShownMaterial(*mesh, edge->halves[0].face, node),
        twoFaces ? ShownMaterial(*mesh, edge->halves[1].face, node) : kHiddenFace};
    const int faceCount = twoFaces ? 2 : 1;
    bool allHidden = true;
    bool anyMatch = false;
    bool anyOther = false;
    for (int i = 0; i < faceCount; ++i) {
        if (materials[i] != kHiddenFace) allHidden = false;
        if (materials[i] == materialFilter)
            anyMatch = true;
        else
            anyOther = true;
    }
    const bool filtering = materialFilter >= 0;
    if (filtering && !anyMatch) return false;
    if (allHidden) return false;
    if (creaseAngle == 0.0f) return true;

    const TulSkinTransformer* skin = InstalledSkinTransformer();
    // A hidden second face lies outside the mesh's faces only when its index is bad; such an
    // edge is judged as a border.
    const bool normalsKnown =
        !twoFaces || (static_cast<int>(edge->halves[1].face) >= 0 &&
                      static_cast<int>(edge->halves[1].face) < mesh->faceCount &&
                      static_cast<int>(edge->halves[0].face) >= 0 &&
                      static_cast<int>(edge->halves[0].face) < mesh->faceCount);
    const bool silhouette = !normalsKnown || IsSilhouette(*mesh, *edge, clip, inverseClip, skin);
    if (filtering) return (anyMatch && anyOther) || silhouette;
    if (creaseAngle < 0.0f) return silhouette;
    // The faces meet at the crease angle or sharper: cos(angle) >= the stored cosine.
    return silhouette || std::cos(creaseAngle * kRadiansPerDegree) >= edge->builderValue;
}
