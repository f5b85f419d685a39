#pragma once
// What the host reads of a glTF file's JSON itself (a .gltf's text, a binary glTF's JSON
// chunk) where the importer says nothing of it, or says only that no reader knows the file:
//
// - the extensions that the file needs and the importer does not read. One that stores the
//   geometry in a form the importer then misreads (KHR_mesh_quantization: its integer
//   positions are taken for the bits of floats, a model of some 1e-41 across), named as used
//   or required, makes the file one not to draw: its picture would be wrong. Of any other that
//   it names as required the model is drawn with a warning, as it may lack a material's look
//   or a texture.
// - its images of no bytes (a buffer view of length 0, a data URI of nothing), which the
//   importer leaves out and names "" (ModelTextures.h says them).
// - where JSON that the importer refused stops being JSON (JsonSyntax.h).
//
// A file that is not glTF, or whose JSON does not parse, has none of these.

#include <string>
#include <string_view>
#include <vector>

namespace marvane_host {

struct GlTFDocument {
    std::string refusal;                   // why the model is not to be drawn, or empty
    std::vector<std::string> warnings;     // one line each
    std::vector<std::string> emptyImages;  // "image 2", "image 0 (\"skin\")"
};

GlTFDocument ReadGlTFDocument(const std::string& path);

// The same for the bytes of the file at path (mapped, ModelFile.h).
GlTFDocument ReadGlTFDocument(const std::string& path, std::string_view file);

// Where the glTF file's JSON stops being JSON ("a trailing comma at line 3, column 12"), or
// empty for JSON or a file that is not glTF.
std::string GlTFJsonFault(const std::string& path);

}  // namespace marvane_host
