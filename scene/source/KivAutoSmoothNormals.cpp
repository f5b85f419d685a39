/*
 * Builds corner normals by walking the half-edges around each vertex and adding up face normals.
 * Smoother's steps depend on their order: sharp edges are flagged, origin fields cleared,
 * MakeWedges handles what lies between sharp or border edges, MakeFans takes the half-edges still
 * unassigned, and Install moves the result into the mesh. The steps are linked by each half-edge's
 * origin field, which carries the index of its normal in mNormals.
 */
#include "scene/source/KivAutoSmoothNormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "base/math/KivVectorFunctions.h"
#include "base/source/KivAlloc.h"
#include "scene/source/KivHalfEdgeAccess.h"
#include "scene/source/KivHalfEdgeIterators.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshRecord.h"

namespace {

constexpr char kSmoothingSource[] = "scene/source/KivMeshUtils";
constexpr int kNormalIndicesLine = 957;
constexpr int kNormalArrayLine = 972;
constexpr uint32_t kUnassigned = 0xffffffffu;  // an origin field without a normal yet
// Compared with a squared length, so a sum shorter than about 0.001 counts as cancelled.
constexpr float kCancelledSumSq = 1e-6f;

struct Normal {
    float v[3];
};

class Smoother {
  public:
    explicit Smoother(KivMesh& mesh)
        : mMesh(mesh), mSharp(static_cast<std::size_t>(mesh.edgeCount)) {}

    void MarkSharpEdges(float cosLimit) {
        for (int e = 0; e < mMesh.edgeCount; ++e) {
            const KivEdge& edge = mMesh.edges[e];
            // Such an edge keeps its false flag; MakeWedges recognises a border by the missing
            // opposite half-edge instead.
            if (KivGetNumOfAttachedFaces(&edge) != 2) continue;
            // A smaller cosine means a larger angle. A limit of 60 degrees gives 0.5: normals 90
            // degrees apart (dot product 0) make the edge sharp, normals 45 degrees apart (about
            // 0.71) do not.
            mSharp[static_cast<std::size_t>(e)] =
                KivVectorDotProduct(FaceNormal(edge.halves[0]), FaceNormal(edge.halves[1])) <
                cosLimit;
        }
    }

    void ClearOrigins() {
        for (KivMeshHalfEdgeIterator it(&mMesh); !it.End(); it.Next())
            it.HalfEdge()->origin = kUnassigned;
    }

    // A wedge runs from a half-edge leaving its vertex along a sharp or border edge, turning
    // through previous and twin links until it meets the next sharp or border edge.
    void MakeWedges() {
        // On a closed cube of 12 triangles with a limit of 30 degrees, the cube's edges are sharp
        // and the face diagonals are not, so each corner gets three wedges and the mesh 24
        // normals. With 100 degrees nothing is sharp, and MakeFans makes 8 instead.
        for (int f = 0; f < mMesh.faceCount; ++f) {
            for (const KivHalfEdgeIndexT ref : mMesh.faces[f].halfEdges) {
                KivHalfEdge* h = KivGetHalfEdgeFromIndex(&mMesh, ref);
                if (h == nullptr) continue;
                if (KivGetOppositeHalfEdge(&mMesh, h) != nullptr && !IsSharp(h)) continue;
                Sum sum(*this);
                while (h != nullptr) {
                    sum.Take(h);
                    // The previous half-edge arrives at this vertex, and its twin leaves the same
                    // vertex in the neighbouring face. At a border the twin is null, which ends
                    // the loop.
                    const KivHalfEdge* p = KivGetHalfEdgeFromIndex(&mMesh, h->previous);
                    if (p == nullptr || IsSharp(p)) break;
                    h = KivGetOppositeHalfEdge(&mMesh, p);
                }
                sum.Append();
            }
        }
    }

    // Whatever no wedge reached turns fully around its vertex without meeting a sharp edge.
    void MakeFans() {
        for (int e = 0; e < mMesh.edgeCount; ++e) {
            for (KivHalfEdge& start : mMesh.edges[e].halves) {
                // Take fills in the origin of each half-edge it visits, so the rest of a finished
                // fan is skipped here and its vertex gets no second normal.
                if (start.present == 0 || start.origin != kUnassigned) continue;
                Sum sum(*this);
                for (KivEdgeRingIterator ring(&mMesh, &start); !ring.End(); ring.Next()) {
                    KivHalfEdge* out = ring.HalfEdgeOut();
                    if (out == nullptr) break;
                    sum.Take(out);
                }
                sum.Append();
            }
        }
    }

    // Face normal index arrays and the normal array, all allocated before anything is
    // installed. False, with the mesh's normals untouched, when an allocation fails.
    bool Install() {
        std::vector<int32_t*> fresh(static_cast<std::size_t>(mMesh.faceCount), nullptr);
        bool failed = false;
        for (int f = 0; f < mMesh.faceCount && !failed; ++f) {
            const KivFace& face = mMesh.faces[f];
            // A face with an array of its own is written in place later. Writing through a pointer
            // shared with vertexIndices would overwrite the face's vertex indices.
            if (face.normalIndices != nullptr && face.normalIndices != face.vertexIndices) continue;
            const uint64_t entries = static_cast<uint64_t>(std::max(face.cornerCount, 3));
            fresh[f] = static_cast<int32_t*>(KivMemoryAllocLog(
                entries * sizeof(int32_t), kSmoothingSource, kNormalIndicesLine, false));
            failed = fresh[f] == nullptr;
        }
        const auto count = static_cast<int32_t>(mNormals.size());
        // A large enough array is kept, but normalCount drops to the new count: 24 normals fit
        // into an array of 100, yet a later run that needs 50 allocates again.
        const bool reuse = mMesh.normals != nullptr && mMesh.normalCount >= count;
        float(*normals)[3] = reuse ? mMesh.normals : nullptr;
        if (!failed && !reuse && count > 0) {
            normals = static_cast<float(*)[3]>(
                KivMemoryAllocLog(static_cast<uint64_t>(count) * sizeof(float[3]), kSmoothingSource,
                                  kNormalArrayLine, false));
            failed = normals == nullptr;
        }
        // Only the index arrays need freeing: on failure, normals is either null or the mesh's own
        // array.
        if (failed) {
            for (int32_t* block : fresh)
                if (block != nullptr) KivMemoryFree(block);
            return false;
        }

        for (int f = 0; f < mMesh.faceCount; ++f) {
            KivFace& face = mMesh.faces[f];
            int entries = std::max(face.cornerCount, 0);
            if (fresh[f] != nullptr) {
                // The pointer replaced was null or the face's vertexIndices, so there is no old
                // array to free.
                face.normalIndices = fresh[f];
                entries = std::max(face.cornerCount, 3);
            }
            for (int k = 0; k < entries; ++k) {
                const KivHalfEdge* h =
                    k < 3 ? KivGetHalfEdgeFromIndex(&mMesh, face.halfEdges[k]) : nullptr;
                // A corner without a half-edge, including any past the third, gets index 0.
                face.normalIndices[k] = h != nullptr ? static_cast<int32_t>(h->origin) : 0;
            }
        }
        if (!reuse && mMesh.normals != nullptr) KivMemoryFree(mMesh.normals);
        mMesh.normals = normals;
        mMesh.normalCount = count;
        if (count > 0)
            std::memcpy(mMesh.normals, mNormals.data(), mNormals.size() * sizeof(Normal));
        return true;
    }

  private:
    // The running sum of one new normal; each half-edge taken gets that normal's index.
    class Sum {
      public:
        explicit Sum(Smoother& s) : mSmoother(s) {}
        void Take(KivHalfEdge* h) {
            // This is the index Append will give the sum, so no other sum may be appended between
            // the first Take and this one's Append.
            h->origin = static_cast<uint32_t>(mSmoother.mNormals.size());
            const float(&n)[3] = mSmoother.FaceNormal(*h);
            for (int a = 0; a < 3; ++a)
                mSum[a] += n[a];
        }
        void Append() {
            const float lengthSq = mSum[0] * mSum[0] + mSum[1] * mSum[1] + mSum[2] * mSum[2];
            Normal n{{0.0f, 0.0f, 0.0f}};
            if (lengthSq > kCancelledSumSq) {
                const float length = std::sqrt(lengthSq);
                for (int a = 0; a < 3; ++a)
                    n.v[a] = mSum[a] / length;
            }
            mSmoother.mNormals.push_back(n);
        }

      private:
        Smoother& mSmoother;
        float mSum[3] = {0.0f, 0.0f, 0.0f};
    };

    const float (&FaceNormal(const KivHalfEdge& h) const)[3] { return mMesh.faces[h.face].normal; }
    bool IsSharp(const KivHalfEdge* h) const {
        return mSharp[h->self & KivHalfEdgeIndex::EdgeMask];
    }

    KivMesh& mMesh;
    std::vector<bool> mSharp;
    std::vector<Normal> mNormals;
};

}  // namespace

bool KivAutoSmoothNormals(KivMesh* mesh, float angleDegrees) {
    if (mesh == nullptr || mesh->edges == nullptr) return false;
    const auto cosLimit =
        static_cast<float>(std::cos(static_cast<double>(angleDegrees) * std::numbers::pi / 180.0));
    bool installed = false;
    // The vectors throw when memory runs out, the constructor's included; catching that here lets
    // the edges be removed on this path too.
    try {
        Smoother smoother(*mesh);
        smoother.MarkSharpEdges(cosLimit);
        smoother.ClearOrigins();
        smoother.MakeWedges();
        smoother.MakeFans();
        installed = smoother.Install();
    } catch (const std::bad_alloc&) {
        installed = false;
    }
    // The origin fields now hold normal indices: the structure is of no further use.
    KivKillMeshEdges(mesh);
    return installed;
}
