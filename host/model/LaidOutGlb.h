#pragma once
// A binary glTF file (glb) of many meshes as the importer's glTF reader can take it fast. The
// reader's cost grows with the meshes, nodes and materials a file names, far beyond that of
// their triangles (a file of 65,536 one-triangle meshes, each under a node of its own with a
// material of its own: seconds and gigabytes). The host lays such a model out by its node
// tree anyway (ModelMeshPlacing.h), and for a model of more than kPartsKeptApart meshes or
// materials shares equal materials and joins the meshes of one (SharedMaterials.h,
// MeshBatches.h). So the reader is handed, in place of the file, an equivalent glb already
// laid out: one mesh of one primitive, under a node without transform, for each mesh that
// the host would hand the engine, its material written once, and a binary chunk that holds
// only those meshes' arrays. The reader numbers meshes and materials in the order it loads
// them from the scene (a node's children before its own mesh; a material no mesh uses is
// not loaded): groups and materials are ordered so here too.
//
// The meshes are those the host's own steps would make of the file as it is:
// - placed: each time a node holds a mesh, its positions go through the node's world
//   transform (a node's local transform is its matrix, else translation * rotation * scale,
//   the rotation's quaternion as the reader takes it), its normals through the inverse
//   transpose, with the host's own placing functions, and written before they are
//   normalized: the host's placing of the new file normalizes them, to the same bits;
//   texture coordinates are copied as the file has them (the reader flips them itself);
// - joined by material and then vertex layout, each group's uses in the order of the node
//   walk, as ModelMeshPlacing.h joins them, and named as the joined mesh would be;
// - for a model of many parts, materials equal in everything but a name that the engine
//   gives no meaning to are one, and the groups of one such material are one mesh in the
//   order the host joins them. Where such a mesh joins groups of which some have no normals
//   or no texture coordinates, the host would have made those for each group on its own
//   (crease normals, a planar mapping over the group's box): they are made here the same way
//   for each group and written out, each corner on a vertex of its own, where the host reads
//   back the very bits it would have made (a normal that its normalizing keeps, a coordinate
//   that the reader's flip gives back). Distinct materials must then differ in their colour,
//   so that the host would not share them either. The engine's records come in the order
//   the host would add them for the file: the caller takes the new file as a model of many
//   parts too (GlbForTheReader::manyParts).
//
// Only a file whose every member is understood here is laid out, and only where that gives
// the same picture and the same words; any other file stays as it is (nullopt): a version
// other than 2, another chunk, chunks not padded to four bytes, a JSON chunk that does not
// start with its object, a buffer other than the binary chunk or with a uri; any key
// at any level not read here (extensions, extras, skins, animations, cameras, images,
// textures, samplers, morph targets, sparse accessors among them); a primitive that is not
// of triangles, attributes other than POSITION, NORMAL and TEXCOORD_0, or not of floats; a
// normalized accessor; an index, an accessor's last stride or a view out of range; a vertex
// that no face names; a position, normal or texture coordinate that is not finite once
// placed, a normal of zero length, a triangle with two corners at one point, a group whose
// texture coordinates are all one; a node reached twice, or not at all; a mesh that no node
// holds; other than one scene; a material that the host would warn of (an opacity of 0), or
// a member it reads otherwise than here. A file of no more mesh uses than
// kMeshesPlacedWhileReading is left as it is too: it costs the reader little.
//
// Cost: linear in the file. Memory: the parsed document, the new file, a few words for each
// node, mesh and use, and the arrays of the largest joined mesh while it is written.

#include <optional>
#include <string>
#include <string_view>

namespace marvane_host {

struct GlbForTheReader {
    std::string file;
    // The file is of more than kPartsKeptApart meshes or materials as the host counts them:
    // the host is to take what the reader makes of the new file as such a model too, its
    // records added in the same order.
    bool manyParts = false;
};

// The glb laid out, or nullopt where it stays as it is.
std::optional<GlbForTheReader> GlbLaidOut(std::string_view file);

class ModelFile;

// Whether the file starts as a glb does.
bool StartsAsGlb(const ModelFile& file);

// The same for the file at path, when it StartsAsGlb; nullopt too when it cannot be read
// whole, for the importer to meet that itself.
std::optional<GlbForTheReader> GlbFileLaidOut(const std::string& path);

}  // namespace marvane_host
