// Counting a mesh's closed parts through its half-edge structure (KivMesh::GetNumberOfParts).

#include <new>
#include <vector>

#include "scene/source/KivHalfEdgeAccess.h"
#include "scene/source/KivHalfEdgeIterators.h"
#include "scene/source/KivMesh.h"

namespace {

constexpr int32_t kNoPart = -1;
// Returned both for a missing edge list and for exhausted memory; neither is stored in partCount,
// so a later call tries again.
constexpr int kNoEdgeList = -1;

// Part numbers from 0 by flood fill across the edges, in face order.
int32_t NumberParts(const KivMesh& mesh, std::vector<int32_t>& part) {
    std::vector<int32_t> stack;
    int32_t parts = 0;
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        if (part[static_cast<std::size_t>(f)] != kNoPart) continue;
        // A face gets its number when it is pushed, not when it is popped, so it enters the stack
        // at most once even if several neighbours reach it.
        part[static_cast<std::size_t>(f)] = parts;
        stack.push_back(f);
        while (!stack.empty()) {
            const int32_t face = stack.back();
            stack.pop_back();
            for (KivHalfEdgeLoopIterator it(&mesh, face); !it.End(); it.Next()) {
                const KivHalfEdge* opposite = KivGetOppositeHalfEdge(&mesh, it.HalfEdge());
                // An edge without a partner ends the flood there. The unsigned comparison also
                // keeps a face number beyond the array from indexing part.
                if (opposite == nullptr ||
                    opposite->face >= static_cast<uint32_t>(mesh.faceCount)) {
                    continue;
                }
                int32_t& neighbour = part[opposite->face];
                if (neighbour != kNoPart) continue;
                neighbour = parts;
                stack.push_back(static_cast<int32_t>(opposite->face));
            }
        }
        ++parts;
    }
    return parts;
}

// Six times the signed volume of the tetrahedron of the corners and the origin.
double Determinant(const float* a, const float* b, const float* c) {
    const double ax = a[0], ay = a[1], az = a[2], bx = b[0], by = b[1], bz = b[2];
    const double cx = c[0], cy = c[1], cz = c[2];
    return ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
}

}  // namespace

// Adds up each part's signed volume and counts the parts whose sum is positive. A part wound
// inward, such as the wall of a cavity, sums below zero and is left out: a cube with one separate
// hollow inside gives 1, not 2. Only the sign matters, so the factor of six from Determinant is
// never divided out.
int KivMesh::GetNumberOfParts() {
    // Zero doubles as "not counted yet", so a mesh whose result is 0 is counted again on every
    // call.
    if (partCount != 0) return partCount;
    if (faceCount <= 0 || faces == nullptr) return 0;
    if (edges == nullptr) return kNoEdgeList;
    try {
        std::vector<int32_t> part(static_cast<std::size_t>(faceCount), kNoPart);
        // NumberParts has to run first: it fills part and its return value sizes this array, which
        // makes each part number a valid index below.
        std::vector<double> volume(static_cast<std::size_t>(NumberParts(*this, part)), 0.0);
        for (int32_t f = 0; f < faceCount; ++f) {
            const KivFace& face = faces[f];
            if (face.cornerCount < 3 || face.vertexIndices == nullptr) continue;
            const int32_t* v = face.vertexIndices;
            bool inside = vertices != nullptr;
            for (int k = 0; k < 3; ++k)
                inside = inside && v[k] >= 0 && v[k] < vertexCount;
            if (!inside) continue;
            volume[static_cast<std::size_t>(part[static_cast<std::size_t>(f)])] +=
                Determinant(vertices[v[0]], vertices[v[1]], vertices[v[2]]);
        }
        int closed = 0;
        for (const double sum : volume)
            closed += sum > 0.0 ? 1 : 0;
        partCount = closed;
        return closed;
    } catch (const std::bad_alloc&) {
        return kNoEdgeList;
    }
}
