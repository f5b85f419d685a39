#include "scene/source/KivMeshCutting.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "scene/source/Kiv3DTriangle.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshBuilding.h"
#include "scene/source/KivMeshPreparation.h"

namespace {

constexpr int kKeepNegativeSide = 1;
constexpr int kLowestSide = -1;
// Flags of a cut face: visible among the host's bits.
constexpr uint32_t kCutFaceFlags = 87;
constexpr uint32_t kCutFaceHostWord = 1;
constexpr int32_t kCutFaceColorIndex = 1;
// Material indices that preparation of the cut mesh keeps: up to this count minus 1.
constexpr int kKeptMaterialCount = 9999;
constexpr int kInitialRoom = 10;

// The face's first three corners as a triangle in the space of M; false for a face that
// has fewer corners or names a vertex that does not exist. Normals and texture coordinates
// that the mesh lacks read as zero.
bool TriangleOfFace(const KivMesh& mesh, const KivFace& face, const float (&M)[4][4],
                    Kiv3DTriangle& triangle) {
    if (face.cornerCount < 3 || face.vertexIndices == nullptr || mesh.vertices == nullptr)
        return false;
    for (int k = 0; k < 3; ++k) {
        const int32_t v = face.vertexIndices[k];
        if (v < 0 || v >= mesh.vertexCount) return false;
        float p[3];
        TransformPoint(M, mesh.vertices[v], p);
        triangle.position[k] = {p[0], p[1], p[2]};
        triangle.normal[k] = {};
        if (mesh.normals != nullptr && v < mesh.normalCount)
            triangle.normal[k] = {mesh.normals[v][0], mesh.normals[v][1], mesh.normals[v][2]};
        triangle.uv[k][0] = triangle.uv[k][1] = 0.0f;
        if (mesh.uvs != nullptr && v < mesh.uvCount) {
            triangle.uv[k][0] = mesh.uvs[v][0];
            triangle.uv[k][1] = mesh.uvs[v][1];
        }
    }
    return true;
}

// The mesh that the kept pieces are gathered in, with one room counter per array.
class CutMeshBuilder {
  public:
    CutMeshBuilder(KivMesh& mesh, const float (&inverse)[4][4]) : mMesh(mesh), mInverse(inverse) {}

    // Appends the piece's corners and a face naming them. False when memory runs out for the
    // corners; a face whose index arrays find no memory is dropped, its corners stay unused.
    bool AddPiece(const Kiv3DTriangle& piece, int32_t material) {
        for (int k = 0; k < 3; ++k) {
            float position[3] = {piece.position[k].x, piece.position[k].y, piece.position[k].z};
            TransformPoint(mInverse, position, position);
            float uv[2] = {piece.uv[k][0], piece.uv[k][1]};
            float normal[3] = {piece.normal[k].x, piece.normal[k].y, piece.normal[k].z};
            if (!KivAddVertexToMesh(&mMesh, position, mVertexRoom, false) ||
                !KivAddUVToMesh(&mMesh, uv, mUVRoom) ||
                !KivAddNormalToMesh(&mMesh, normal, mNormalRoom))
                return false;
        }
        AddFace(material);
        return true;
    }

  private:
    void AddFace(int32_t material) {
        KivFace face;
        face.cornerCount = 3;
        face.flags = kCutFaceFlags;
        face.hostWord = kCutFaceHostWord;
        face.materialIndex = material;
        int32_t** arrays[] = {&face.vertexIndices, &face.normalIndices, &face.uvIndices,
                              &face.colorIndices};
        bool complete = true;
        for (int32_t** array : arrays) {
            *array = static_cast<int32_t*>(KIV_ALLOC(3 * sizeof(int32_t), false));
            complete = complete && *array != nullptr;
        }
        const int32_t n = mMesh.vertexCount;
        if (complete) {
            for (int k = 0; k < 3; ++k) {
                face.vertexIndices[k] = face.normalIndices[k] = face.uvIndices[k] = n - 3 + k;
                face.colorIndices[k] = kCutFaceColorIndex;
            }
            if (KivAddFaceToMesh(&mMesh, &face, mFaceRoom)) return;
        }
        for (int32_t** array : arrays) {
            if (*array != nullptr) KivMemoryFree(*array);
        }
    }

    KivMesh& mMesh;
    const float (&mInverse)[4][4];
    int mVertexRoom = kInitialRoom;
    int mUVRoom = kInitialRoom;
    int mNormalRoom = kInitialRoom;
    int mFaceRoom = kInitialRoom;
};

// The pieces of the source's faces on the kept side, in a new mesh; null when memory runs
// out.
std::unique_ptr<KivMesh> GatherKeptPieces(const KivMesh& source, const float (&M)[4][4],
                                          bool keepNegative, const float* plane) {
    std::unique_ptr<KivMesh> cut(new (std::nothrow) KivMesh());
    if (cut == nullptr || !cut->InitMesh(0, 0, 0, 0, 0, 0)) return nullptr;
    std::memcpy(cut->name, source.name, sizeof(cut->name) - 1);
    std::memcpy(cut->uniqueID, source.uniqueID, sizeof(cut->uniqueID) - 1);
    KivLegacyMatrix inverse;
    KivInvertMatrix(M, inverse);
    CutMeshBuilder builder(*cut, inverse);
    if (source.faces == nullptr) return cut;
    for (int32_t f = 0; f < source.faceCount; ++f) {
        Kiv3DTriangle triangle;
        if (!TriangleOfFace(source, source.faces[f], M, triangle)) continue;
        Kiv3DTriangle negative[2], positive[2];
        int negatives = 0, positives = 0;
        triangle.SplitTriangle(plane, negative, negatives, positive, positives);
        const Kiv3DTriangle* kept = keepNegative ? negative : positive;
        const int keptCount = keepNegative ? negatives : positives;
        for (int k = 0; k < keptCount; ++k) {
            if (!builder.AddPiece(kept[k], source.faces[f].materialIndex)) return nullptr;
        }
    }
    return cut;
}

}  // namespace

bool KivCutMeshWithPlane(KivMesh* mesh, const float (&M)[4][4], int side, const float* plane) {
    if (side < kLowestSide || mesh == nullptr || plane == nullptr) return false;
    std::unique_ptr<KivMesh> cut = GatherKeptPieces(*mesh, M, side == kKeepNegativeSide, plane);
    if (cut == nullptr || cut->faceCount == 0) return false;
    mesh->MoveContentFromMesh(cut.get());
    int err = kKivNoError;
    int nameCounter = 0;
    unsigned int triangleCounter = 0;
    try {
        KivPrepareMesh(err, mesh, nameCounter, triangleCounter, kKeptMaterialCount, 1, 1, 1);
    } catch (const kiv_exception& failure) {
        err = static_cast<int>(failure.Code());
    }
    return err == kKivNoError;
}
