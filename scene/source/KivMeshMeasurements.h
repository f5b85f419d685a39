#pragma once
// Measurements of a prepared mesh: the size of its GPU buffers, the centre of a set of
// meshes, surface area, enclosed volume and whether a point lies inside.
//
// Area, volume and the inside test read each face's first three corners, moved by the
// mesh's own transform when its apply flag is set; faces with fewer than three corners, or
// a corner index outside the vertex array, are skipped. A closed mesh whose faces run
// counter-clockwise seen from outside has a positive volume. Nothing here changes the mesh.

#include <vector>

#include "base/math/GmlVector.h"

struct KivMesh;

// The estimated bytes of the mesh's vertex buffers: 12 per triangle and 56 per vertex; 0
// for a null mesh.
unsigned long KivCalculateVertexBufferSize(KivMesh* mesh);
// The mean of the centres of the meshes' boxes under their transforms, ground planes
// left out, w = 1; (0, 0, 0, 1) when no mesh counts.
gml::Vector4f KivComputeSceneCenter(const std::vector<KivMesh*>& meshes);
// Summed in double over the faces; 0 without faces.
float KivComputeMeshSurfaceArea(KivMesh* mesh);
// The signed volume, the sum of the tetrahedra spanned by the origin and each face.
float KivComputeMeshVolume(KivMesh* mesh);
// Whether the faces' solid angles seen from the point sum to more than π: inside a closed,
// outward-wound mesh the sum is 4π, outside 0. False for a null mesh or one without faces.
bool KivIsPointInMesh(KivMesh* mesh, const float (&point)[3]);
