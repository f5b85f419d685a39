#include "scene/source/KivMeshEdgeLists.h"

#include "base/source/KivErrorCodes.h"
#include "scene/source/KivHalfEdgeAccess.h"
#include "scene/source/KivHalfEdgeBuilder.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshRecord.h"

namespace {

constexpr int kInteriorEdgeFaces = 2;

// The edge index of a face's reference: its low 31 bits as a signed 31-bit number, negative
// when the none bit is set.
int32_t ReferencedEdge(KivHalfEdgeIndexT reference) {
    return static_cast<int32_t>(reference << 1) >> 1;
}

struct EdgeUVs {
    float start[2];
    float end[2];
};

// An absent array or an index outside it reads as (0, 0).
void UVAt(const KivMesh& mesh, const KivFace& face, int corner, float (&out)[2]) {
    const int32_t index = face.uvIndices != nullptr ? face.uvIndices[corner] : -1;
    const bool present = index >= 0 && index < mesh.uvCount;
    out[0] = present ? mesh.uvs[index][0] : 0.0f;
    out[1] = present ? mesh.uvs[index][1] : 0.0f;
}

// The texture coordinates along the edge in one of its faces, from the edge's first-half
// start to its end: in the first half's face at corners k and k + 1, in the second half's
// face (which runs the other way) at k + 1 and k. False when that face is not a triangle
// that names the edge.
bool UVsAlongEdge(const KivMesh& mesh, uint32_t faceIndex, int32_t edge, bool secondHalf,
                  EdgeUVs& out) {
    if (faceIndex >= static_cast<uint32_t>(mesh.faceCount)) return false;
    const KivFace& face = mesh.faces[faceIndex];
    if (face.cornerCount != 3 || face.vertexIndices == nullptr) return false;
    for (int k = 0; k < 3; ++k) {
        if (ReferencedEdge(face.halfEdges[k]) != edge) continue;
        const int next = (k + 1) % 3;
        UVAt(mesh, face, secondHalf ? next : k, out.start);
        UVAt(mesh, face, secondHalf ? k : next, out.end);
        return true;
    }
    return false;
}

bool Differ(const float (&a)[2], const float (&b)[2]) {
    return !(a[0] == b[0]) || !(a[1] == b[1]);
}

bool IsSeam(const KivMesh& mesh, const KivEdge& edge, int32_t index) {
    if (KivGetNumOfAttachedFaces(&edge) != kInteriorEdgeFaces) return true;
    EdgeUVs a, b;
    if (!UVsAlongEdge(mesh, edge.halves[0].face, index, false, a) ||
        !UVsAlongEdge(mesh, edge.halves[1].face, index, true, b)) {
        return false;
    }
    return Differ(a.start, b.start) || Differ(a.end, b.end);
}

void MarkSeams(KivMesh& mesh) {
    if (mesh.uvCount <= 0 || mesh.uvs == nullptr || mesh.edges == nullptr) return;
    for (int32_t e = 0; e < mesh.edgeCount; ++e) {
        KivEdge& edge = mesh.edges[e];
        edge.textureSeam = 0;
        edge.textureSeam = IsSeam(mesh, edge, e) ? 1 : 0;
    }
}

}  // namespace

void KivBuildEdgeLists(int& err, KivMesh* mesh) {
    if (mesh == nullptr) return;
    if (err != kKivNoError) {
        KivKillMeshEdges(mesh);
        return;
    }
    if (mesh->skipEdgeList == 0) {
        KivHalfEdgeBuilder builder(mesh);
        builder.BuildHalfEdges(err);
        if (err != kKivNoError) {
            KivKillMeshEdges(mesh);
            return;
        }
    }
    MarkSeams(*mesh);
}
