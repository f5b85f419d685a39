/*
 * Flattens a mesh's faces into one array of vertex-index triples and answers which vertices a face
 * visits. ForEachListedCorner walks a face's stored triangles, or its plain corners when it has
 * none, and both face queries run on it. KivBuildMeshTriangleLists makes two passes, counting with
 * TrianglesOf and then filling, and uses the flipped-normal query to choose the winding.
 * KivBuildEmbovaTriangles writes one triple per face instead, so there the triangle index equals
 * the face index.
 */
#include "scene/source/KivMeshTriangleLists.h"

#include <algorithm>

#include "base/source/KivErrorCodes.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshArrays.h"

namespace {

// More flipped corners than this turn the face's triangles around.
constexpr int kFlippedCornersToReverse = 2;

bool HasTessellation(const KivFace& face) {
    return face.tessellationTriangleCount > 0 && face.tessellationTriangles != nullptr;
}

// Sizes the list, so it has to agree with the filling loop in KivBuildMeshTriangleLists. A face
// with 4 corners and no tessellation gives 0 and is left out.
int64_t TrianglesOf(const KivFace& face) {
    if (face.vertexIndices == nullptr) return 0;
    if (HasTessellation(face)) return face.tessellationTriangleCount;
    return face.cornerCount == 3 ? 1 : 0;
}

// The vertex index at a stored corner position; a position outside the face reads corner 0.
int32_t VertexAt(const KivFace& face, int corner) {
    return face.vertexIndices[corner >= 0 && corner < face.cornerCount ? corner : 0];
}

// Visits the corners that the triangle list reads: the face's own, or those of each stored
// triangle in order.
template <class Visit>
bool ForEachListedCorner(const KivFace& face, Visit&& visit) {
    if (face.vertexIndices == nullptr) return true;
    if (!HasTessellation(face)) {
        for (int k = 0; k < face.cornerCount; ++k)
            if (!visit(face.vertexIndices[k])) return false;
        return true;
    }
    for (int t = 0; t < face.tessellationTriangleCount; ++t)
        for (int k = 0; k < 3; ++k)
            if (!visit(VertexAt(face, face.tessellationTriangles[t][k]))) return false;
    return true;
}

}  // namespace

int KivGetFaceFlippedNormalVertices(const KivMesh* mesh, int face, int* out) {
    if (mesh == nullptr || mesh->faces == nullptr || face < 0 || face >= mesh->faceCount) return 0;
    const KivFace& f = mesh->faces[face];
    int flipped = 0;
    // Corners are counted per visit, not per vertex: a quad stored as (0,1,2) and (0,2,3) whose
    // vertices 0 and 2 point away counts 4. A dot product of exactly 0 is not flipped. The vertex
    // index also selects the normal; the face's normalIndices are not read.
    const bool complete = ForEachListedCorner(f, [&](int32_t v) {
        if (v < 0 || v >= mesh->normalCount || mesh->normals == nullptr) return false;
        const float* n = mesh->normals[v];
        if (f.normal[0] * n[0] + f.normal[1] * n[1] + f.normal[2] * n[2] < 0.0f) {
            if (out != nullptr) out[flipped] = v;
            ++flipped;
        }
        return true;
    });
    return complete ? flipped : 0;
}

int KivGetFaceVertices(KivMesh* mesh, int face, int* out) {
    if (mesh == nullptr || mesh->faces == nullptr || face < 0 || face >= mesh->faceCount) return 0;
    int written = 0;
    ForEachListedCorner(mesh->faces[face], [&](int32_t v) {
        out[written++] = v;
        return true;
    });
    return written;
}

void KivBuildMeshTriangleLists(int& err, KivMesh* mesh) {
    if (mesh == nullptr) return;
    // The old list goes first, so both early returns below leave the mesh with no list and a count
    // of 0. err is written on failure alone and is not cleared on success.
    KivReleaseMeshArray(mesh->triangles);
    mesh->triangleCount = 0;
    int64_t count = 0;
    for (int32_t f = 0; f < mesh->faceCount && mesh->faces != nullptr; ++f)
        count += TrianglesOf(mesh->faces[f]);
    if (count <= 0) return;
    int32_t(*triangles)[3] = KivNewMeshArray<int32_t[3]>(count, false);
    if (triangles == nullptr) {
        err = kKivErrOutOfMemory;
        return;
    }
    int64_t next = 0;
    for (int32_t f = 0; f < mesh->faceCount && next < count; ++f) {
        const KivFace& face = mesh->faces[f];
        if (TrianglesOf(face) == 0) continue;
        const bool reversed =
            KivGetFaceFlippedNormalVertices(mesh, f, nullptr) > kFlippedCornersToReverse;
        // Swapping the outer two positions turns the winding: (7,8,9) is written as (9,8,7). A
        // face with a single triangle turns when all three corners are flipped, since the count
        // must exceed 2.
        const int first = reversed ? 2 : 0;
        const int last = reversed ? 0 : 2;
        if (!HasTessellation(face)) {
            int32_t* out = triangles[next++];
            out[0] = face.vertexIndices[first];
            out[1] = face.vertexIndices[1];
            out[2] = face.vertexIndices[last];
            continue;
        }
        for (int t = 0; t < face.tessellationTriangleCount && next < count; ++t) {
            const int32_t* corners = face.tessellationTriangles[t];
            int32_t* out = triangles[next++];
            out[0] = VertexAt(face, corners[first]);
            out[1] = VertexAt(face, corners[1]);
            out[2] = VertexAt(face, corners[last]);
        }
    }
    mesh->triangles = triangles;
    mesh->triangleCount = static_cast<int32_t>(count);
}

void KivBuildEmbovaTriangles(KivMesh* mesh, bool tessellationReady) {
    if (mesh == nullptr || mesh->triangleCount != 0) return;
    const int32_t faceCount = mesh->faces != nullptr ? std::max(mesh->faceCount, 0) : 0;
    int32_t(*triangles)[3] = KivNewMeshArrayOrThrow<int32_t[3]>(faceCount, false);
    try {
        for (int32_t f = 0; f < faceCount && !tessellationReady; ++f) {
            KivFace& face = mesh->faces[f];
            int32_t(*first)[3] = KivNewMeshArrayOrThrow<int32_t[3]>(1, false);
            first[0][0] = 0;
            first[0][1] = 1;
            first[0][2] = 2;
            // The replacement is allocated before the old tessellation is freed, so a throw leaves
            // this face as it was; faces already done keep (0,1,2), and the catch block frees the
            // unfinished list.
            KivReleaseMeshArray(face.tessellationTriangles);
            face.tessellationTriangles = first;
            face.tessellationTriangleCount = 1;
        }
    } catch (...) {
        KivReleaseMeshArray(triangles);
        throw;
    }
    for (int32_t f = 0; f < faceCount; ++f) {
        const KivFace& face = mesh->faces[f];
        static constexpr int32_t kFirstCorners[3] = {0, 1, 2};
        const int32_t* corners =
            HasTessellation(face) ? face.tessellationTriangles[0] : kFirstCorners;
        for (int k = 0; k < 3; ++k) {
            const int last = face.cornerCount - 1;
            const bool hasCorners = face.vertexIndices != nullptr && last >= 0;
            // The clamp covers faces with fewer than three corners: with 2 corners, positions
            // (0,1,2) read 0, 1 and 1. A face without corners gets (0,0,0), which keeps its slot.
            triangles[f][k] = hasCorners ? face.vertexIndices[std::clamp(corners[k], 0, last)] : 0;
        }
    }
    KivReleaseMeshArray(mesh->triangles);
    mesh->triangles = triangles;
    mesh->triangleCount = faceCount;
}
