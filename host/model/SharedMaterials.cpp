/*
 * Maps each material to a record in the host scene, so that equal materials can share one. Add
 * builds a key of a material's fields through ContentOf, which asks NameMeansSomethingToTheEngine
 * whether the name belongs in it, and looks the key up among those already added. With sharing
 * off, no key is built and the map stays empty.
 */
#include "host/model/SharedMaterials.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>

#include "scene/source/KivScenePreparation.h"

namespace marvane_host {

// The material names that the engine looks for: its material preview's sphere
// (engine/gl/engine/KivGLEngineCamera.cpp, engine/shared/KivMaterialPreviewRayTracer.cpp), the
// ground plane it makes when a scene has none flagged (scene/source/KivSceneEdits.cpp) and the
// default it gives a scene without materials.
bool SharedMaterials::NameMeansSomethingToTheEngine(const std::string& name) {
    static constexpr std::array<std::string_view, 4> kNames = {
        "sphere", "sphere_recache", "Ground Plane Material", kKivDefaultMaterialName};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

SharedMaterials::Content SharedMaterials::ContentOf(const HostMaterialData& material) {
    // Kept as floats, a NaN would break the strict ordering that std::map needs of its keys; as
    // bits, 0.0 and -0.0 make two keys.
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
    // An ordinary name becomes empty here: "bolt_1" and "bolt_2" give the same key, while "sphere"
    // keeps its own. The order must follow the Content tuple.
    return {NameMeansSomethingToTheEngine(material.name) ? material.name : std::string(),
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
    // A failed add is not remembered, so the next equal material tries again.
    if (id >= 0) mByContent.emplace(std::move(content), id);
    return id;
}

}  // namespace marvane_host
