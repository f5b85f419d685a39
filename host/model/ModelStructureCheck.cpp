#include "host/model/ModelStructureCheck.h"

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace marvane_host {

namespace {

bool IsTextureProperty(const aiMaterialProperty* property) {
    return property != nullptr && std::string_view(property->mKey.C_Str()).starts_with("$tex.");
}

// The materials' texture properties moved behind their others and left out of their counts
// while the importer checks the model, then put back in their places. A model the importer
// refuses is freed by it with its materials and the properties they still count; the ones
// set aside are freed here.
class TexturePropertiesSetAside {
  public:
    explicit TexturePropertiesSetAside(aiScene& model) {
        for (unsigned m = 0; m < model.mNumMaterials && model.mMaterials != nullptr; ++m) {
            aiMaterial* material = model.mMaterials[m];
            if (material == nullptr || material->mProperties == nullptr) continue;
            aiMaterialProperty** properties = material->mProperties;
            const unsigned count = material->mNumProperties;
            if (std::none_of(properties, properties + count, IsTextureProperty)) continue;
            Held held{material, {properties, properties + count}, {}};
            const auto kept = std::stable_partition(
                properties, properties + count,
                [](const aiMaterialProperty* p) { return !IsTextureProperty(p); });
            held.aside.assign(kept, properties + count);
            material->mNumProperties = static_cast<unsigned>(kept - properties);
            mHeld.push_back(std::move(held));
        }
    }
    ~TexturePropertiesSetAside() {
        for (const Held& held : mHeld)
            for (aiMaterialProperty* property : held.aside)
                delete property;
    }
    TexturePropertiesSetAside(const TexturePropertiesSetAside&) = delete;
    TexturePropertiesSetAside& operator=(const TexturePropertiesSetAside&) = delete;

    // While the model is still the importer's.
    void PutBack() {
        for (const Held& held : mHeld) {
            std::copy(held.order.begin(), held.order.end(), held.material->mProperties);
            held.material->mNumProperties = static_cast<unsigned>(held.order.size());
        }
        mHeld.clear();
    }

  private:
    struct Held {
        aiMaterial* material;
        std::vector<aiMaterialProperty*> order;  // as the reader made them
        std::vector<aiMaterialProperty*> aside;
    };
    std::vector<Held> mHeld;
};

// Whether the property's data holds a value of its type, as the importer checks it.
bool HoldsItsType(const aiMaterialProperty& property) {
    if (property.mData == nullptr || property.mDataLength == 0) return false;
    switch (property.mType) {
        case aiPTI_String: {
            // A 32-bit length, the characters and a terminating zero.
            if (property.mDataLength < 5) return false;
            std::uint32_t length = 0;
            std::memcpy(&length, property.mData, sizeof length);
            return std::uint64_t{property.mDataLength} >= std::uint64_t{length} + 5 &&
                   property.mData[property.mDataLength - 1] == '\0';
        }
        case aiPTI_Float:
            return property.mDataLength >= sizeof(float);
        case aiPTI_Double:
            return property.mDataLength >= sizeof(double);
        case aiPTI_Integer:
            return property.mDataLength >= sizeof(std::int32_t);
        default:
            return true;
    }
}

// Empty when every texture property holds its type, else the reason for refusing the model.
std::string TexturePropertyFault(const aiScene& model) {
    for (unsigned m = 0; m < model.mNumMaterials; ++m) {
        const aiMaterial& material = *model.mMaterials[m];
        for (unsigned p = 0; p < material.mNumProperties; ++p) {
            const aiMaterialProperty* property = material.mProperties[p];
            if (!IsTextureProperty(property) || HoldsItsType(*property)) continue;
            return "material " + std::to_string(m) + " has a texture property \"" +
                   property->mKey.C_Str() + "\" whose data is too short for its type";
        }
    }
    return {};
}

}  // namespace

const aiScene* CheckModelStructure(Assimp::Importer& importer, std::string& refusal) {
    const aiScene* read = importer.GetScene();
    if (read == nullptr) return nullptr;
    TexturePropertiesSetAside aside(*const_cast<aiScene*>(read));
    const aiScene* checked = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
    if (checked == nullptr) return nullptr;
    aside.PutBack();
    if (std::string fault = TexturePropertyFault(*checked); !fault.empty()) {
        refusal = std::move(fault);
        return nullptr;
    }
    return checked;
}

}  // namespace marvane_host
