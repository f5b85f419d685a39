#pragma once
// Refreshing the boxes of every mesh of a scene and the scene box over them. A mesh whose
// key frame (the key frame of its name) has a pivot gets its boxes about that pivot: the
// vertices are first moved by the negated pivot, then by the mesh transform when it
// applies. The scene box covers the meshes' transformed boxes, ground planes left out.

struct KivScene;

// Sets err to 0. The scene box starts at minima 1e7 and maxima -1e7 and widens over the
// meshes; each centre is the mean of its minimum and maximum. A key frame with its pivot
// flag set but a zero pivot loses the flag. err is 2 when the scene box is flat on two or
// more axes or inverted (a scene without meshes). Nothing for a null scene.
void KivGenerateMeshBoundingBoxes(int& err, KivScene* scene);
