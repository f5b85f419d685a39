#include "scene/source/KivMeshDataSource.h"

#include <cmath>
#include <cstring>

#include "base/math/KivVectorFunctions.h"
#include "base/source/KivLog.h"
#include "base/source/KivMD5.h"
#include "engine/rendercore/source/animation/skinning/TulSkinTransformer.h"
#include "engine/rendercore/source/datasources/MaterialTransparencyIndicator.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivFace.h"
#include "scene/source/KivFaceIDFilter.h"
#include "scene/source/KivMesh.h"

namespace {

// Below this squared length an edge or a normal is degenerate.
constexpr float kDegenerateSquaredLength = 1e-12f;

gml::Vector4f PositionOf(const KivMesh& mesh, int vertex, const TulSkinTransformer* skin) {
    const float* p = mesh.vertices[vertex];
    const gml::Vector4f rest = gml::Point(p[0], p[1], p[2]);
    return skin != nullptr ? skin->TransformPosition(rest, vertex) : rest;
}

// The unit normal of the triangle a, b, c, pointing along (P1 - P0) × (P2 - P0); false,
// normal untouched, for a degenerate triangle. Mesh preparation computes face normals by
// the same rule.
bool TriangleNormal(gml::Vector4f& normal, const KivMesh& mesh, int a, int b, int c,
                    const TulSkinTransformer* skin) {
    const gml::Vector4f p0 = PositionOf(mesh, a, skin);
    const gml::Vector4f p1 = PositionOf(mesh, b, skin);
    const gml::Vector4f p2 = PositionOf(mesh, c, skin);
    gml::Vector4f edge = p0 - p1;
    edge.w() = 0.0f;
    const float edgeLength2 = gml::LengthSquared(edge);
    if (edgeLength2 < kDegenerateSquaredLength) return false;
    const gml::Vector4f unitEdge = edge * gml::ApproxReciprocalSqrt(edgeLength2);
    gml::Vector4f side = p2 - p1;
    side.w() = 0.0f;
    const gml::Vector4f cross = gml::Cross(side, unitEdge);
    const float crossLength2 = gml::LengthSquared(cross);
    if (crossLength2 < kDegenerateSquaredLength) return false;
    normal = cross * gml::ApproxReciprocalSqrt(crossLength2);
    normal.w() = 0.0f;
    return true;
}

bool Finite(const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

// The texture-space tangent and binormal (w = 0) of the face's first triangle, on skinned
// positions when skin is given. A corner with a non-finite position counts as the origin
// with UV (0, 0); a non-finite UV counts as (0, 0). The mesh is not modified.
void FaceTangentBasis(gml::Vector4f& tangent, gml::Vector4f& binormal, const KivMesh& mesh,
                      const KivFace& face, const TulSkinTransformer* skin) {
    float xs[3] = {}, ys[3] = {}, zs[3] = {}, us[3] = {}, vs[3] = {};
    const int corners = face.vertexIndices != nullptr ? face.cornerCount : 0;
    for (int k = 0; k < 3 && k < corners; ++k) {
        const gml::Vector4f p = PositionOf(mesh, face.vertexIndices[k], skin);
        float uv[2] = {0.0f, 0.0f};
        if (mesh.uvs != nullptr && face.uvIndices != nullptr) {
            uv[0] = mesh.uvs[face.uvIndices[k]][0];
            uv[1] = mesh.uvs[face.uvIndices[k]][1];
        }
        if (!Finite(p.data(), 3)) continue;
        xs[k] = p.x();
        ys[k] = p.y();
        zs[k] = p.z();
        if (!Finite(uv, 2)) continue;
        us[k] = uv[0];
        vs[k] = uv[1];
    }
    float t[3];
    float b[3];
    KivComputeTangentBasisForTriangle(xs, ys, zs, us, vs, t, b);
    tangent = gml::Direction(t[0], t[1], t[2]);
    binormal = gml::Direction(b[0], b[1], b[2]);
}

}  // namespace

KivMeshDataSourceImplementation::KivMeshDataSourceImplementation(const KivMesh* mesh,
                                                                 const KivDisplayListNode* node,
                                                                 int firstTriangleFaceID)
    : mMesh(mesh), mNode(node), mFirstTriangleFaceID(firstTriangleFaceID) {
    if (mesh == nullptr || (node != nullptr && node->kind != KivNodeKind::Mesh))
        throw kKivNotAMeshPlacement;
    mUniqueID = GetNodeUniqueIDFromKivIDs(mesh, node);
    UpdateHash();
}

void KivMeshDataSourceImplementation::UpdateHash() {
    KivMD5Context context;
    context.BlockUpdate(reinterpret_cast<const unsigned char*>(mMesh), sizeof(KivMesh));
    // Compared in place: an unchanged hash costs no allocation.
    char hash[kKivMD5HexLength];
    context.ComputeMD5Digest().GetHexString(hash);
    if (mHash.size() == kKivMD5HexLength && std::memcmp(mHash.data(), hash, kKivMD5HexLength) == 0)
        return;
    writelog("KivMeshDataSource hash change detected!\n");
    mHash.assign(hash, kKivMD5HexLength);
}

int KivMeshDataSourceImplementation::GetTriangleCount() const {
    return mMesh->triangleCount;
}

const int* KivMeshDataSourceImplementation::GetTriangleIndicesPtr() const {
    return reinterpret_cast<const int*>(mMesh->triangles);
}

int KivMeshDataSourceImplementation::GetVertexCount() const {
    return mMesh->vertexCount;
}

const float* KivMeshDataSourceImplementation::GetVertexPtr() const {
    return reinterpret_cast<const float*>(mMesh->vertices);
}

const float* KivMeshDataSourceImplementation::GetNormalPtr() const {
    return reinterpret_cast<const float*>(mMesh->normals);
}

const float* KivMeshDataSourceImplementation::GetColorPtr() const {
    return reinterpret_cast<const float*>(mMesh->colors);
}

const float* KivMeshDataSourceImplementation::GetUVPtr() const {
    return reinterpret_cast<const float*>(mMesh->uvs);
}

const float* KivMeshDataSourceImplementation::GetTangentPtr() const {
    return reinterpret_cast<const float*>(mMesh->tangents);
}

const float* KivMeshDataSourceImplementation::GetBinormalPtr() const {
    return reinterpret_cast<const float*>(mMesh->binormals);
}

bool KivMeshDataSourceImplementation::HasTriangles() const {
    return mMesh->triangleCount > 0;
}

bool KivMeshDataSourceImplementation::IsVisible() const {
    return (GetNodeVisibilityMask() & KivRenderPassMask::NotDrawn) == 0;
}

unsigned KivMeshDataSourceImplementation::GetNodeVisibilityMask() const {
    return ::GetNodeVisibilityMask(mNode);
}

bool KivMeshDataSourceImplementation::ValidateTriangleIndexAgainstFaceIDFilter(int t) const {
    return KivFaceIDPassesFilter(GetFirstTriangleFaceID() + t);
}

bool KivMeshDataSourceImplementation::CheckTriangleVisibility(int t) const {
    const KivNodeVisibility* visibility =
        mNode != nullptr && mNode->properties != nullptr ? mNode->properties->visibility : nullptr;
    // A bit-field record without its field falls back to the face's own flag.
    if (visibility != nullptr && visibility->mode == KivNodeVisibilityMode::FaceBitField &&
        visibility->faceBits != nullptr)
        return KivFaceBitSet(visibility->faceBits, static_cast<unsigned int>(t));
    return (mMesh->faces[t].flags & KivFaceFlags::Visible) != 0;
}

bool KivMeshDataSourceImplementation::IncludeTriangleInTransparencyProcessing(int t) const {
    if (!CheckTriangleVisibility(t) || gMaterialTransparencyIndicator == nullptr) return false;
    return gMaterialTransparencyIndicator->MaterialHasTransparency(GetTriangleMaterialID(t));
}

int KivMeshDataSourceImplementation::GetTriangleMaterialID(int t) const {
    return mMesh->faces[t].materialIndex;
}

gml::Vector4f KivMeshDataSourceImplementation::GetTriangleNormal(
    int t, const TulSkinTransformer* skin) const {
    const int32_t* corners = mMesh->triangles[t];
    gml::Vector4f normal = gml::Direction(0.0f, 0.0f, 1.0f);
    TriangleNormal(normal, *mMesh, corners[0], corners[1], corners[2], skin);
    return normal;
}

void KivMeshDataSourceImplementation::GetTriangleFaceNormalTangentBinormal(
    gml::Vector4f& tangent, gml::Vector4f& binormal, gml::Vector4f& normal, int t,
    const TulSkinTransformer* skin) const {
    const KivFace& face = mMesh->faces[t];
    gml::Vector4f faceTangent;
    gml::Vector4f faceBinormal;
    FaceTangentBasis(faceTangent, faceBinormal, *mMesh, face, skin);
    const gml::Vector4f faceNormal =
        skin != nullptr ? skin->GetSkinnedFaceNormal(t)
                        : gml::Direction(face.normal[0], face.normal[1], face.normal[2]);
    gml::Vector4f side = gml::Cross(faceNormal, faceTangent);
    if (gml::Dot4(faceBinormal, side) < 0.0f) side = -side;
    tangent = gml::NormalizedOrTiny(faceTangent);
    binormal = gml::NormalizedOrTiny(side);
    normal = gml::NormalizedOrTiny(faceNormal);
}

int KivMeshDataSourceImplementation::GetVertexIndex(int t, int corner) const {
    return reinterpret_cast<const int*>(mMesh->triangles)[3 * t + corner];
}

void KivMeshDataSourceImplementation::GetUntransformedBoundingBox(KivBoundingBox& box) const {
    box = mMesh->untransformedBox;
}

bool KivMeshDataSourceImplementation::IsGroundPlane() const {
    return mMesh->kind == KivMeshKind::GroundPlane;
}

float KivMeshDataSourceImplementation::GetShadowOpacity() const {
    if (mNode != nullptr && mNode->properties != nullptr && mNode->properties->shadow != nullptr)
        return mNode->properties->shadow->shadowOpacity;
    return mMesh->shadowOpacity;
}

std::string KivMeshDataSourceImplementation::GetName() const {
    return std::string(mMesh->name, strnlen(mMesh->name, sizeof(mMesh->name)));
}
