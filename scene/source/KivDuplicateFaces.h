#pragma once
// Removing faces that repeat another face: the same three first corners in the same cyclic
// order (so the same winding), the same material, and equal normals, texture coordinates and
// colour indices at matching corners. Nothing in the engine calls it; a caller rebuilds the
// triangle list afterwards (the list is not touched here).

#include <cstdint>

struct KivMesh;

// The sort record of one face: its first three vertex indices rotated so that the smallest
// comes first (the first corner holding it, when it appears twice), the corner position that
// holds it and the face's index. Ordered by (first, second, third).
struct sKivDuplicateFaceIndex {
    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
    int32_t rotation = 0;  // 0, 1 or 2
    int32_t face = 0;

    friend bool operator<(const sKivDuplicateFaceIndex& a, const sKivDuplicateFaceIndex& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second != b.second) return a.second < b.second;
        return a.third < b.third;
    }
};

// Removes repeated faces and compacts the face array, kept faces in their old order; the
// removed faces' arrays are released. The face count becomes the number of faces kept, and
// so does the triangle count when the list held at least that many. A record is compared with the
// first kept face of its triple only. Faces of fewer than three corners take no part and are kept.
// A normal or UV index outside its array reads as zero. When the working storage cannot be
// allocated nothing changes.
void KivRemoveDuplicateFaces(KivMesh* mesh);
