#pragma once
// A model's materials added to a host scene once for each distinct material: materials that
// are equal in every field the host hands the engine share one record. Exporters often
// write a material of its own for every part (a CAD assembly of 65,536 parts in seven
// colours), and every material record the engine keeps is a block of its own of some 92 KB
// (scene/source/KivMaterial.h), whatever it holds.
//
// A material's name is part of its content only where the engine gives that name a meaning
// (a material-preview sphere, the scene's default material, the ground plane's); otherwise
// materials that differ only in name share, and the record keeps the first one's name. A
// file that names every part's material after the part (material_0, material_1, ...) then
// costs the engine a record for each colour, not one for each part.
//
// Sharing changes which record each mesh names, and with it the order in which the engine
// may draw coplanar faces, so a model of few parts keeps a record for every material.
//
// Floats are compared by their bits, so that materials equal to the last bit share, and a
// material with a field that is not a number shares with its copies only. Lookups are by
// key: linear in the materials. Borrows the scene, which must outlive this.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/HostScene.h"

namespace marvane_host {

// A model of more meshes or materials than this is drawn with its equal materials shared
// and the meshes of one material joined (MeshBatches.h); one of fewer keeps its meshes and
// materials as the file has them.
constexpr unsigned kPartsKeptApart = 1024;

class SharedMaterials {
  public:
    // Unless share is set, every material gets a record of its own.
    SharedMaterials(HostScene& scene, bool share) : mScene(scene), mShare(share) {}

    // The scene's material equal to material, added when there is none yet; -1 when the
    // scene cannot add it.
    int32_t Add(const HostMaterialData& material);

    // A name the engine looks for, which keeps a material apart from its equals.
    static bool NameMeansSomethingToTheEngine(const std::string& name);

  private:
    using Content = std::tuple<std::string, std::vector<uint32_t>, int32_t, std::string, bool,
                               int32_t, std::string>;
    static Content ContentOf(const HostMaterialData& material);

    HostScene& mScene;
    bool mShare;
    std::map<Content, int32_t> mByContent;
};

}  // namespace marvane_host
