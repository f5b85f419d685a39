#include "host/model/SharedMaterials.h"

#include <bit>

namespace marvane_host {

SharedMaterials::Content SharedMaterials::ContentOf(const HostMaterialData& material) {
    const float values[] = {
        material.diffuse.red,    material.diffuse.green,     material.diffuse.blue,
        material.specular.red,   material.specular.green,    material.specular.blue,
        material.shininess,      material.roughness,         material.transparency,
        material.reflectivity,   material.indexOfRefraction, material.textureScale[0],
        material.textureScale[1]};
    std::vector<uint32_t> bits;
    bits.reserve(std::size(values));
    for (const float value : values)
        bits.push_back(std::bit_cast<uint32_t>(value));
    return {material.name,
            std::move(bits),
            material.diffuseTexture,
            material.diffuseTextureName,
            material.groundPlane,
            material.environmentTexture,
            material.environmentTextureName};
}

int32_t SharedMaterials::Add(const HostMaterialData& material) {
    if (!mShare) return mScene.AddMaterial(material);
    Content content = ContentOf(material);
    if (const auto found = mByContent.find(content); found != mByContent.end())
        return found->second;
    const int32_t id = mScene.AddMaterial(material);
    if (id >= 0) mByContent.emplace(std::move(content), id);
    return id;
}

}  // namespace marvane_host
