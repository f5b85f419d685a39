#pragma once
// Releasing the derived parts of a mesh record: its edge list, its bones and its morph
// targets. The mesh's own life cycle (creation, initialisation, copy, move, release) is
// KivMesh's member functions. Null meshes are ignored.

struct KivMesh;

// Releases the edge array (count 0) and marks every face's three half-edge references
// unset: their low 31 bits are set, bit 31 keeps its value.
void KivKillMeshEdges(KivMesh* mesh);
// When the mesh has bones: releases the bone-name list, each bone's weights and the bone
// records; the bone count becomes 0.
void KivKillMeshBones(KivMesh* mesh);
// When the mesh has morph targets: releases each target's two delta arrays and the target
// records; the morph count becomes 0.
void KivKillMeshMorphs(KivMesh* mesh);
