#pragma once
// Keeps a skinned mesh within the four bone influences per vertex that skinning blends:
// every vertex with more than four keeps its four strongest, renormalised to sum to one,
// and the bones' weight lists are rewritten to match. Single-threaded; changes only the
// mesh's bone records.

struct KivMesh;

// Nothing for a mesh without bones. When no vertex has more than four influences the bone
// records stay byte for byte as they were; otherwise every bone's list is rebuilt in
// ascending vertex order (a bone left with none loses its weight array). Pairs naming a
// vertex outside the mesh are not influences of any vertex and do not survive a rebuild.
void KivPostProcessMeshBones(KivMesh* mesh);
