/*
 * Removes triangles that repeat another one with the same vertices, winding, material and corner
 * attributes. Each triangle is reduced to a record whose vertex indices start at the smallest, the
 * records are sorted so that equal triples lie side by side, and each run is compared with its
 * first record, the head. Marking is finished before the mesh is changed; the faces are then
 * compacted in place, in their old order.
 */
#include "scene/source/KivDuplicateFaces.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/math/KivVectorFunctions.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivMeshArrays.h"

namespace {

// Rotating, not sorting, the indices keeps the winding. Faces (7, 2, 5) and (5, 7, 2) both give
// (2, 5, 7), with rotations 1 and 2, while the reversed face (7, 5, 2) gives (2, 7, 5) and does
// not match.
sKivDuplicateFaceIndex SortRecord(const KivFace& face, int32_t index) {
    const int32_t* v = face.vertexIndices;
    int rotation = 0;
    for (int k = 1; k < 3; ++k)
        if (v[k] < v[rotation]) rotation = k;
    return {v[rotation], v[(rotation + 1) % 3], v[(rotation + 2) % 3], rotation, index};
}

// Absent arrays and indices outside them read as zero.
void NormalAt(const KivMesh& mesh, int32_t index, float (&out)[3]) {
    const bool present = mesh.normals != nullptr && index >= 0 && index < mesh.normalCount;
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = present ? mesh.normals[index][axis] : 0.0f;
}
void UVAt(const KivMesh& mesh, int32_t index, float (&out)[2]) {
    const bool present = mesh.uvs != nullptr && index >= 0 && index < mesh.uvCount;
    for (int axis = 0; axis < 2; ++axis)
        out[axis] = present ? mesh.uvs[index][axis] : 0.0f;
}

// Corner k of the head's rotated triangle against corner k of the candidate's.
struct CornerPairs {
    // These refer to faces inside the mesh, so a pair must not outlive a move of those faces.
    const KivFace& head;
    const KivFace& candidate;
    int headRotation;
    int candidateRotation;

    // Lines up corners that share a vertex. With head rotation 1 and candidate rotation 2, step 0
    // compares the head's corner 1 with the candidate's corner 2, and step 2 compares corner 0
    // with corner 1.
    int Head(int k) const { return (headRotation + k) % 3; }
    int Candidate(int k) const { return (candidateRotation + k) % 3; }

    bool SameIndices(const int32_t* h, const int32_t* c) const {
        for (int k = 0; k < 3; ++k)
            if (h[Head(k)] != c[Candidate(k)]) return false;
        return true;
    }
};

bool SameNormals(const KivMesh& mesh, const CornerPairs& pairs) {
    const int32_t* h = pairs.head.normalIndices;
    const int32_t* c = pairs.candidate.normalIndices;
    // A head without normal indices accepts any candidate; a head that has them needs a candidate
    // that has them too.
    if (h == nullptr) return true;
    if (c == nullptr) return false;
    // Equal indices settle it without reading the normals; different indices can still match when
    // they lead to equal values.
    if (pairs.SameIndices(h, c)) return true;
    for (int k = 0; k < 3; ++k) {
        float a[3], b[3];
        NormalAt(mesh, h[pairs.Head(k)], a);
        NormalAt(mesh, c[pairs.Candidate(k)], b);
        if (!KivVectorsEqual(a, b)) return false;
    }
    return true;
}

bool SameUVs(const KivMesh& mesh, const CornerPairs& pairs) {
    const int32_t* h = pairs.head.uvIndices;
    const int32_t* c = pairs.candidate.uvIndices;
    if (h == nullptr) return true;
    if (c == nullptr) return false;
    if (pairs.SameIndices(h, c)) return true;
    for (int k = 0; k < 3; ++k) {
        float a[2], b[2];
        UVAt(mesh, h[pairs.Head(k)], a);
        UVAt(mesh, c[pairs.Candidate(k)], b);
        if (!KivPointsEqual(a, b)) return false;
    }
    return true;
}

// Colours are compared by index alone, so equal colours stored under different indices count as
// different.
bool SameColorIndices(const CornerPairs& pairs) {
    const int32_t* h = pairs.head.colorIndices;
    const int32_t* c = pairs.candidate.colorIndices;
    if (h == nullptr) return true;
    return c != nullptr && pairs.SameIndices(h, c);
}

bool IsDuplicate(const KivMesh& mesh, const sKivDuplicateFaceIndex& head,
                 const sKivDuplicateFaceIndex& candidate) {
    const CornerPairs pairs{mesh.faces[head.face], mesh.faces[candidate.face], head.rotation,
                            candidate.rotation};
    return pairs.head.materialIndex == pairs.candidate.materialIndex && SameNormals(mesh, pairs) &&
           SameUVs(mesh, pairs) && SameColorIndices(pairs);
}

bool SameTriple(const sKivDuplicateFaceIndex& a, const sKivDuplicateFaceIndex& b) {
    return a.first == b.first && a.second == b.second && a.third == b.third;
}

// SortRecord reads three vertex indices, so faces that fail this test get no record and are kept.
bool Triangular(const KivFace& face) {
    return face.cornerCount >= 3 && face.vertexIndices != nullptr;
}

std::vector<bool> KeepMarks(const KivMesh& mesh) {
    std::vector<sKivDuplicateFaceIndex> records;
    std::vector<bool> keep(static_cast<std::size_t>(mesh.faceCount), false);
    records.reserve(static_cast<std::size_t>(mesh.faceCount));
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        if (Triangular(mesh.faces[f]))
            records.push_back(SortRecord(mesh.faces[f], f));
        else
            keep[static_cast<std::size_t>(f)] = true;
    }
    std::sort(records.begin(), records.end());
    const sKivDuplicateFaceIndex* head = nullptr;
    for (const sKivDuplicateFaceIndex& record : records) {
        // The head stays the same for the whole run: a later record is dropped when it duplicates
        // the head and kept when it differs. The pointer stays valid because records no longer
        // grows.
        if (head != nullptr && SameTriple(*head, record)) {
            if (!IsDuplicate(mesh, *head, record))
                keep[static_cast<std::size_t>(record.face)] = true;
            continue;
        }
        keep[static_cast<std::size_t>(record.face)] = true;
        head = &record;
    }
    return keep;
}

}  // namespace

void KivRemoveDuplicateFaces(KivMesh* mesh) {
    if (mesh == nullptr || mesh->faces == nullptr || mesh->faceCount <= 0) return;
    std::vector<bool> keep;
    try {
        keep = KeepMarks(*mesh);
    } catch (const std::bad_alloc&) {
        // Running out of memory leaves the mesh as it was, duplicates included, since nothing has
        // been changed yet.
        return;
    }
    int32_t kept = 0;
    for (int32_t f = 0; f < mesh->faceCount; ++f) {
        KivFace& face = mesh->faces[f];
        if (!keep[static_cast<std::size_t>(f)]) {
            KivReleaseFaceArrays(face);
            // The slot is cleared after its arrays are released, so no stale pointer to them
            // remains.
            face = KivFace{};
            continue;
        }
        // A face already in place must be left alone, since clearing the source would wipe it. A
        // moved face's old slot is cleared so that its arrays have one owner. If faces 1 and 3 of
        // five are dropped, 2 moves to 1, 4 moves to 2 and the count becomes 3.
        if (kept != f) {
            mesh->faces[kept] = face;
            face = KivFace{};
        }
        ++kept;
    }
    mesh->faceCount = kept;
    // The list itself is stale until rebuilt; its count never claims more than it holds.
    mesh->triangleCount = std::min(mesh->triangleCount, kept);
}
