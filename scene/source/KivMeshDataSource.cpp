/*
 * Presents a mesh record, optionally with the display list node that places it, as a source of
 * triangles, vertices and per-triangle properties. The object keeps pointers and reads the record
 * anew on each call, so mesh and node must outlive it and changed arrays show up at once. The hash
 * is the exception: it is a snapshot that moves only when UpdateHash runs. Where node and mesh
 * both have a say, as for triangle visibility and shadow opacity, the node's setting comes first
 * and the mesh's is the fallback.
 */
#include "scene/source/KivMeshDataSource.h"

#include <cstring>

#include "base/source/KivLog.h"
#include "base/source/KivMD5.h"
#include "engine/rendercore/source/datasources/MaterialTransparencyIndicator.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivDisplayListNodeState.h"
#include "scene/source/KivFace.h"
#include "scene/source/KivFaceIDFilter.h"
#include "scene/source/KivFaceNormals.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshBuilding.h"
#include "scene/source/KivTriangleTangentFrame.h"

// A null node is accepted, but a null mesh or a node of another kind throws. The check has to
// precede UpdateHash, which reads the mesh record unconditionally.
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
    // The digest covers the record's own bytes: counts, flags and the addresses of its arrays, not
    // the elements those arrays hold.
    context.BlockUpdate(reinterpret_cast<const unsigned char*>(mMesh), sizeof(KivMesh));
    // Compared in place: an unchanged hash costs no allocation.
    char hash[kKivMD5HexLength];
    context.ComputeMD5Digest().GetHexString(hash);
    // The length is compared first, so an mHash of another length, such as an empty one, counts as
    // changed and memcmp never reads past its end.
    if (mHash.size() == kKivMD5HexLength && std::memcmp(mHash.data(), hash, kKivMD5HexLength) == 0)
        return;
    writelog("KivMeshDataSource hash change detected!\n");
    mHash.assign(hash, kKivMD5HexLength);
}

int KivMeshDataSourceImplementation::GetTriangleCount() const {
    return mMesh->triangleCount;
}

const int* KivMeshDataSourceImplementation::GetTriangleIndicesPtr() const {
    // Flattens the index triples: triangle t occupies entries 3t to 3t + 2.
    return reinterpret_cast<const int*>(mMesh->triangles);
}

int KivMeshDataSourceImplementation::GetVertexCount() const {
    return mMesh->vertexCount;
}

const float* KivMeshDataSourceImplementation::GetVertexPtr() const {
    return reinterpret_cast<const float*>(mMesh->vertices);
}

const float* KivMeshDataSourceImplementation::GetNormalPtr() const {
    // Readers take one normal per vertex: a mesh with fewer (a host mesh not prepared yet)
    // offers none rather than have them read past its array.
    if (mMesh->normalCount < mMesh->vertexCount) return nullptr;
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
    // Only the NotDrawn bit decides; the other bits of the mask do not make the node invisible
    // here.
    return (GetNodeVisibilityMask() & KivRenderPassMask::NotDrawn) == 0;
}

unsigned KivMeshDataSourceImplementation::GetNodeVisibilityMask() const {
    // The leading :: selects the free function; an unqualified name would find this member, which
    // takes no argument.
    return ::GetNodeVisibilityMask(mNode);
}

bool KivMeshDataSourceImplementation::ValidateTriangleIndexAgainstFaceIDFilter(int t) const {
    // t counts within this mesh, whereas the filter takes face ids that start at the mesh's first
    // one: with a first id of 100, triangle 5 is tested as 105.
    return KivFaceIDPassesFilter(GetFirstTriangleFaceID() + t);
}

bool KivMeshDataSourceImplementation::CheckTriangleVisibility(int t) const {
    const KivNodeVisibility* visibility =
        mNode != nullptr && mNode->properties != nullptr ? mNode->properties->visibility : nullptr;
    // A bit-field record without its field falls back to the face's own flag.
    if (visibility != nullptr && visibility->mode == KivNodeVisibilityMode::FaceBitField &&
        visibility->faceBits != nullptr)
        return KivCheckVisibilityBitfield(static_cast<unsigned int>(t), visibility->faceBits);
    // t indexes faces here and triangles elsewhere, so the mesh needs one face per triangle, in
    // the same order. The index is not checked against the face count.
    return (mMesh->faces[t].flags & KivFaceFlags::Visible) != 0;
}

// Hidden triangles are ruled out before their material is looked up. Without an installed
// indicator no triangle counts as transparent.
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
    // Starts as the z direction so that the result has a defined value before the calculation is
    // asked to fill it.
    gml::Vector4f normal = gml::Direction(0.0f, 0.0f, 1.0f);
    KivCalculateTriangleNormal(normal, mMesh, corners[0], corners[1], corners[2], skin);
    return normal;
}

void KivMeshDataSourceImplementation::GetTriangleFaceNormalTangentBinormal(
    gml::Vector4f& tangent, gml::Vector4f& binormal, gml::Vector4f& normal, int t,
    const TulSkinTransformer* skin) const {
    ::GetTriangleFaceNormalTangentBinormal(tangent, binormal, normal, mMesh, t, skin);
}

int KivMeshDataSourceImplementation::GetVertexIndex(int t, int corner) const {
    // Corner 2 of triangle 4 is entry 14 of the flat array; corner must be 0, 1 or 2, since 3
    // would already read the next triangle.
    return reinterpret_cast<const int*>(mMesh->triangles)[3 * t + corner];
}

void KivMeshDataSourceImplementation::GetUntransformedBoundingBox(KivBoundingBox& box) const {
    // Nothing is computed here: the box is as current as the last generation of the mesh's boxes.
    box = mMesh->untransformedBox;
}

bool KivMeshDataSourceImplementation::IsGroundPlane() const {
    return mMesh->kind == KivMeshKind::GroundPlane;
}

float KivMeshDataSourceImplementation::GetShadowOpacity() const {
    // The node's value replaces the mesh's and is not multiplied with it: 0.5 on the node and 0.8
    // on the mesh give 0.5, and a node value of 0 also wins.
    if (mNode != nullptr && mNode->properties != nullptr && mNode->properties->shadow != nullptr)
        return mNode->properties->shadow->shadowOpacity;
    return mMesh->shadowOpacity;
}

std::string KivMeshDataSourceImplementation::GetName() const {
    // The bounded length lets a name fill its whole field without a terminating zero; a plain
    // string construction would read on past the field.
    return std::string(mMesh->name, strnlen(mMesh->name, sizeof(mMesh->name)));
}
