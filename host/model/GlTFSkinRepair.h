#pragma once
// A glTF skin may leave out its inverse bind matrices: each is then the identity. The model
// importer reads such a skin as if the matrices were there, and crashes; this gives the file
// with the matrices written out, so that the importer reads it as the format means it.
//
// Both forms are mended: the JSON file, and the binary file whose JSON chunk is rewritten
// (its other chunks kept). The matrices travel in a buffer of their own, a data URI, so
// that no offset of the file's own buffers moves.

#include <optional>
#include <string>

namespace marvane_host {

class ModelFile;

// Whether the file is a glTF by its content, whatever its name: a glb, or JSON whose first
// character after white space (and a byte order mark) opens an object.
bool StartsAsGlTF(const ModelFile& file);

// The bytes of a file that starts as a glTF, mended, when it has a skin that names joints but
// no inverse bind matrices; nullopt for every other file.
std::optional<std::string> GlTFWithInverseBindMatrices(const std::string& file);

}  // namespace marvane_host
