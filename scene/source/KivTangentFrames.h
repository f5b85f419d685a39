#pragma once
// Tangent frames for bump and normal mapping: at every vertex the directions in which the
// texture's u and v grow (tangent and binormal), for the GPU vertex streams; and the frame
// of one face on demand, optionally on skinned positions, for texture-space rendering and
// the per-triangle queries of the data sources.
//
// The mesh arrays hold one tangent and one binormal per texture coordinate (their counts are
// the UV count) and are indexed by vertex index, so they are meant for unified meshes, where
// a vertex index addresses the UVs too. Tangents are overwritten face by face, not summed:
// the last face that uses a vertex decides its tangent, which is why the pass runs in face
// order on one thread. A vertex's binormal is n × T, turned to agree with the triangle's own
// binormal at the face's first corner and with the corner before it at every later one.
// Positions and texture coordinates that are not finite never reach a frame: they count as
// zero (and the whole-mesh pass repairs them in the mesh).
//
// Absent normals or UVs read as zero; a face of fewer than three corners is passed over, and
// so is a corner whose vertex index lies outside the tangent arrays. Frames are not
// normalised.

#include <cstdio>

#include "base/math/GmlVector.h"

struct KivMesh;
class TulSkinTransformer;

// Sets err to 0; for a mesh with faces and texture coordinates, sizes the tangent array (and
// the binormal array, when requested or already present) to the UV count, clears the
// tangents and fills both face by face. Out of memory: err 3 and no face is processed.
void KivCalculateTangentialCoordinateSystemsForBumpMapping(int& err, KivMesh* mesh,
                                                           bool withBinormals);

// Writes the tangent (and binormal) of every vertex of the face from the frame of its first
// three corners. With a log, one line per corner: "Tangent/Binormal for vertex %d - (%f %f
// %f)(%f %f %f)" or, without binormals, "…(0 0 0)".
void KivCalculateTangentAndBinormalForFace(KivMesh* mesh, int face, FILE* log);

// The tangent and binormal (w = 0) of the face's first triangle, its corners taken as 2, 1, 0
// when reversed, positions passed through skin->TransformPosition when skin is given. The
// mesh is not modified. A face that does not exist or has fewer than three corners gives
// (1, 0, 0) and (0, 1, 0).
void KivCalculateSSETangentBinormalForFace(gml::Vector4f& tangent, gml::Vector4f& binormal,
                                           const KivMesh* mesh, int face, bool reversed,
                                           const TulSkinTransformer* skin);

// (x, y, z, 1) of the vertex; (0, 0, 0, 1) for a null mesh, a mesh without positions or a
// vertex outside them.
void GetMeshVertexAsKivfloat4(gml::Vector4f& out, const KivMesh* mesh, int vertex);
