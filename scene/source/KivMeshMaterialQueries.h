#pragma once
// What a prepared mesh asks of its materials: the set of materials its faces use, and
// whether mesh simplification may keep the texture seams of all of them.

#include <set>
#include <vector>

struct KivMaterial;
struct KivMesh;

// The material index of every face; empty for a null mesh.
std::set<int> KivCalculateMeshMaterialSet(const KivMesh* mesh);
// True when the mesh's material runs are empty. False when they are missing, or when a run's
// material index lies outside materials, names a null material or one whose UVs forbid it
// (KivMaterialOKForTextureSeamPreservationDuringSimplification); true otherwise. False for
// a null mesh.
bool KivMeshOKForTextureSeamPreservationDuringSimplification(
    const KivMesh* mesh, const std::vector<KivMaterial*>& materials);
// A hook kept for the exported interface; it does nothing.
void DebugMeshPreFlightCheck(const KivMesh* mesh);
