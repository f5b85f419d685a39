#pragma once
// Conversions between the three spaces a prepared mesh lives in, texture space (UV),
// model space (XYZ) and the screen, for painting on a model: per-vertex readers, a
// triangle's corners in UV or (skinned) XYZ, barycentric weights of a UV or screen point,
// the model-space point of a UV point, and the reverse projection of a UV point onto the
// nearest triangle of a material.
//
// The mesh is prepared: UVs, normals and colours are per vertex, indexed like the
// vertices, and triangle t is entry t of the triangle list. Points are four-float SIMD
// vectors; a triangle is an array of three. Matrices follow gml (columns, acting on column
// vectors). Skinned positions come from the installed skin transformer, when there is one.

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"

struct KivMaterial;
struct KivMesh;

// Per-vertex readers, without a bounds check on the vertex index.
// (u, v, 0, 1); (0, 0, 0, 1) when the mesh or its UV array is missing.
void GetMeshUVAsKivfloat4(gml::Vector4f& out, const KivMesh* mesh, int vertex);
// (x, y, z, 0); (0, 0, 0, 1) when the mesh or its normal array is missing.
void GetMeshNormalAsKivfloat4(gml::Vector4f& out, const KivMesh* mesh, int vertex);
// (r, g, b, 1); (0, 0, 0, 1) when the mesh or its colour array is missing.
void GetMeshColorAsKivfloat4(gml::Vector4f& out, const KivMesh* mesh, int vertex);

// The UV corners (u, v, 0, 1) of triangle t, moved by uvMatrix; when a moved u or v leaves
// [0, 1], all six are wrapped into it. A vertex without a texture coordinate reads (0, 0).
// False for a null tri or mesh, a t outside the triangle list or a vertex index outside
// the vertex array.
bool KivGrabUVTriangleFromMesh(gml::Vector4f tri[3], KivMesh* mesh, int t,
                               const gml::Matrix4f& uvMatrix);
// The XYZ corners (x, y, z, 1) of triangle t, skinned; the same checks.
bool KivGrabXYZTriangleFromMesh(gml::Vector4f tri[3], KivMesh* mesh, int t);

// The weights of point in the triangle's x and y, summing to 1, negative outside: each
// corner's is the signed area opposite it, divided by the corner's w, so that corners
// carrying a clip-space w give perspective-correct weights. False for a triangle whose
// normal is shorter than 1e-12.
bool KivGetBarycentricCoordinatesFromUVs(const gml::Vector4f tri[3], const gml::Vector4f& point,
                                         float weights[3]);
// The model-space point of triangle t with the barycentric weights that uv has in its UV
// triangle (moved by uvMatrix). False when a triangle cannot be read or the UV triangle is
// degenerate.
bool KivGetMeshPointFromUVAndTriangleID(gml::Vector4f& out, KivMesh* mesh, int t,
                                        const gml::Vector4f& uv, const gml::Matrix4f& uvMatrix);
// Reports, when distanceSquared is given, the squared distance from uv to the centroid of
// triangle t's UV corners (1e32 when the triangle cannot be read or is degenerate); with
// computePoint, stores the model-space point of uv in out and answers true. It does not
// test whether uv lies inside: callers pick the triangle by the distance. False without
// computePoint.
bool KivTestUVInsideTriangle(KivMesh* mesh, int t, const gml::Vector4f& uv, gml::Vector4f& out,
                             float* distanceSquared, bool computePoint);
// The model-space point of uv on the triangle, among those of the target material, whose
// UV centroid lies nearest to uv. The target is materialPair[0] when some face uses it and
// fewer than two use materialPair[1]; else materialPair[1] when more than two faces use it;
// else (and when materialCount < 1, materialPair is null or the mesh has no faces) 0.
// The materials are not read. False when no triangle of the target can be read.
bool KivReverseProjectUVtoXYZForMesh(KivMesh* mesh, const gml::Vector4f& uv, gml::Vector4f& out,
                                     int* materialPair, KivMaterial** materials, int materialCount);
// The weights of screenPoint (x and y from 0 to 1, y growing downward) in face `face`'s
// first three corners projected by projection·modelView, each divided by its corner's clip
// w: out = (u / w0, v / w1, w / w2, 0); the caller normalises them. False for a face that
// cannot be read or whose projection is degenerate.
bool KivGetBarycentricCoordinatesSSE(gml::Vector4f& out, const gml::Matrix4f& projection,
                                     const gml::Matrix4f& modelView, const KivMesh* mesh, int face,
                                     const gml::Vector4f& screenPoint);
