#pragma once
// An OBJ file and its material library as the importer's OBJ reader can take them fast when
// the library holds many materials. The reader keeps tens of kilobytes for every material the
// library defines, and each `usemtl` line costs it one name comparison for every material
// defined before the one it names: a library of 50,000 materials costs it seconds and
// gigabytes, however few of them differ.
//
// So where the library defines more materials than the program keeps apart
// (kPartsKeptApart, SharedMaterials.h), the reader is handed both files respelled so that
// materials that would give the program the same material share one definition. The program
// shares such a model's equal materials anyway, so what it draws is the same:
// - Two materials are of one kind when their statement lines, comments and blank lines aside,
//   are the same text once each diffuse map statement whose texture the program would find
//   missing is left out (the program draws a material whose texture is missing in its own
//   colour, as one without a texture). The first material of each kind that faces draw (else
//   the first defined) keeps its definition as it is; the others' lines are turned into
//   comments, and each `usemtl` line naming one of them names the first of its kind instead.
//   No line is added or removed: the reader's messages name the same lines.
// - The textures left out are still warned of, where the program would have met them: the
//   program meets the materials that faces draw in the order the library defines them (the
//   meshes are laid out by material, ModelMeshPlacing.h), and the textures left out come with
//   the material met just before them (ModelTextures.h). A face of three corners or more
//   counts as drawn: a material whose every such face the import steps drop as degenerate is
//   not met by the program, yet its texture left out is named all the same.
// - Only what is known for sure is respelled: plain `mtllib`, `usemtl` and `newmtl` lines (the
//   keyword, one space, a plain word), one library named once, each name defined once and
//   each `usemtl` naming one of them, and lines read as split here (no continued line, no
//   other encoding). A diffuse map is left out only in the form `KEYWORD NAME` without
//   options.
// - A material keeps its own definition where sharing could change what the program says or
//   does: the last one defined (the reader gives it to faces before any `usemtl` line), a name
//   that the engine gives a meaning to (SharedMaterials.h) or that the reader gives its own
//   default material, more than one diffuse map statement (the reader keeps the last), and an
//   opacity statement other than `d` of a number above 0 (the program warns once for each
//   material of an opacity of 0).
// - Nor does a material whose faces get from the program what it makes for each mesh as read
//   (ModelImport.cpp): faces without normals get normals smoothed over the faces of their
//   mesh that meet at a point (CreaseNormals.h), and faces without texture coordinates a
//   planar mapping over their mesh's box. As the file is, a material's faces are one mesh of
//   their own (the meshes are joined by material, ModelMeshPlacing.h); shared, they are one
//   mesh with those of its kind. So a material keeps its own definition where its faces
//   without texture coordinates would show the texture that it draws; and where the corners
//   of its faces without normals come within the program's same-point distance (taken of the
//   box of all the file's vertices, which holds that of any mesh) of a corner of such a face of
//   another material of its kind that came before, or of one of its own at another point (a
//   joined mesh's same-point distance is longer). Faces that draw no texture show no texture
//   coordinates: theirs may differ.
// Cost: linear in the files; the corners of faces without normals are found near each other
// through a grid of a few hundred cells along the box, each looked at for at most a few
// hundred corners. Runs in the reading process (IsolatedModelRead.h).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvane_host {

// A diffuse map statement left out of a shared material: its texture's name, and the
// material, by name, that the program meets just before it would have met this one.
struct LeftOutTexture {
    std::string metAfter;
    std::string texture;
};

// The files for the reader, and what the program is to hear of the materials shared.
struct ObjMaterialsForTheReader {
    std::string obj;
    std::string library;
    std::size_t definitions = 0;  // materials the library still defines for the reader
    std::vector<LeftOutTexture> leftOut;
};

// Whether a statement with this keyword, as the file spells it, names the texture that the
// program looks up and warns of when it is missing: the diffuse map, in the two spellings that
// the reader takes for it; of a texture named otherwise the program does not hear.
bool NamesTheDrawnTexture(std::string_view keyword);

// The texts respelled, or nullopt where nothing is to be shared or the texts are not known
// for sure as above. missing tells whether the program would find a texture of that name
// missing.
std::optional<ObjMaterialsForTheReader> ObjWithMaterialsShared(
    std::string obj, std::string library, const std::function<bool(const std::string&)>& missing);

// The respelled files of the OBJ at path, whose own text is given where another respelling
// has changed it (else read from the file): the library's path as the host has it beside the
// texts. Textures are looked for as the program looks for them (TextureFileSearch.h). nullopt
// as above, for a file whose name does not end in ".obj" (in any letter case), and where a
// file cannot be read whole.
struct ObjFilesForTheReader {
    std::string libraryPath;
    ObjMaterialsForTheReader texts;
};
std::optional<ObjFilesForTheReader> ObjFilesWithMaterialsShared(
    const std::string& path, const std::optional<std::string>& obj);

// The same for the OBJ at path whose text is given (its own, or as another respelling has
// changed it).
std::optional<ObjFilesForTheReader> ObjTextWithMaterialsShared(const std::string& path,
                                                               std::string obj);

}  // namespace marvane_host
