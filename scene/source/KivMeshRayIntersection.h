#pragma once
// Ray tests against a prepared mesh, for picking: the display list's ray test and the
// projection of screen points onto the scene.
//
// The tests read the triangle list (vertex index triples) under a world matrix (gml
// convention: columns, acting on column vectors) and deform the vertices by the installed
// skin transformer when there is one. They intersect the whole line through the origin:
// meeting points behind the origin count too, as picking has always relied on. Both
// windings are hit. Nothing here changes the mesh.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivValueTypes.h"

struct KivMesh;

// True when each of the nine floats of a lies within tolerance of the one of b.
bool CompareTriangleVertices(float* a, float* b, double tolerance);
// The nine coordinates of triangle `triangle` of the triangle list: moved by the mesh's
// own transform when its apply flag is set, then by matrix (row-vector convention).
// Nothing is written for a triangle or vertex index outside the mesh's arrays.
void GrabTriangleVertices(KivMesh* mesh, int triangle, float (&matrix)[4][4], float* out);
// Whether the line through origin along direction meets the triangle; the meeting point in
// hit. False, hit untouched, for a triangle or vertex index outside the mesh's arrays.
bool KivTestTriangleRayIntersection(KivMesh* mesh, int triangle, const gml::Matrix4f& world,
                                    const gml::Vector4f& origin, const gml::Vector4f& direction,
                                    gml::Vector4f& hit);
// The meeting point nearest to origin over the mesh's triangles. False, hit untouched, for a
// mesh without faces or triangle list, non-finite inputs, or no meeting point closer than
// about 3.16e7 (a squared distance of 1e15).
bool KivIntersectRayWithMesh(KivMesh* mesh, const gml::Matrix4f& world, const gml::Vector4f& origin,
                             const gml::Vector4f& direction, gml::Vector4f& hit);
