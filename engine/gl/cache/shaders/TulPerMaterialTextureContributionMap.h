#pragma once
// Which texture purposes of one material feed shading: the input from which the shader
// cacher builds the material part of a material's shader signatures. One pair per purpose
// that the material's texture cache knows (purpose 0 to 31, and whether its texture
// contributes), and whether the opacity map is read from a texture's alpha channel.

#include <cstdint>
#include <utility>
#include <vector>

struct TulPerMaterialTextureContributionMap {
    // (texture purpose, contributes: 0 or 1 in the low byte).
    std::vector<std::pair<int32_t, int32_t>> contributions;
    uint8_t useAlphaForOpacity = 0;
};
