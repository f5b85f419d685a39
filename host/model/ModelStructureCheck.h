#pragma once
// The importer's check of a model's data structure (its validation step), in time linear in
// the model. For every texture that a material names, the importer's check looks through
// all of the model's meshes for those of that material without the texture coordinates the
// texture reads; what it finds there is only a warning, but the looking costs the materials
// times the meshes: 2.5e9 looks for an OBJ of 50,000 materials that name a texture each.
//
// So the materials' texture properties are set aside while the importer checks the rest of
// the model, and put back after. They are then checked here as the importer checks every
// property: present, with data, and that data long enough for its type (a string's length
// word, its characters and its terminating zero within it). The importer's texture-specific
// complaints (texture numbers with a gap, a texture's property of a type it does not expect)
// are not made: the host reads a material's textures by the library's typed getters, which
// answer "no texture" for those.
//
// The importer owns the model. A refused model comes back null with the reason in refusal
// (the importer's own, logged, for its check; the host's for the texture properties).

#include <string>

struct aiScene;

namespace Assimp {
class Importer;
}

namespace marvane_host {

const aiScene* CheckModelStructure(Assimp::Importer& importer, std::string& refusal);

}  // namespace marvane_host
