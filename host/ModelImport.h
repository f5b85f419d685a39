#pragma once
// Models read from files into a host scene: every triangle of every mesh, placed in world
// coordinates, with its normals, first texture coordinates and material (diffuse,
// specular, shininess, opacity, and the diffuse texture when its image can be found beside
// the model). Points and lines are left out. A missing, unreadable, empty or malformed
// file is refused with one line of reason.

#include <string>

#include "base/math/KivValueTypes.h"

namespace marvane_host {

class HostScene;
class HostTextureStore;

struct ModelSummary {
    int meshes = 0;
    long long triangles = 0;
    int textures = 0;
    KivBoundingBox box = {};  // of the model's vertices, in world coordinates
};

bool ImportModel(const std::string& path, HostScene& scene, HostTextureStore& textures,
                 ModelSummary& summary, std::string& error);

}  // namespace marvane_host
