// Material translation: one "MarvaneUberShader" per display-list material, in material
// order, with the ground plane's shader last when the engine passed a ground-plane mesh.
// Loading binds each material's texture maps; every first pass sets the shaders' colours,
// factors and render-mode switches again, so material edits need no new shaders.
//
// Parameters are set by name; a name that the shader lacks is skipped (index -1).

#include "engine/shared/KivRayTracer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "engine/rendercore/source/datasources/TulISceneDataSource.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/shared/KivGeometryPreviewMaterials.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivDisplayListLookups.h"
#include "scene/source/KivDisplayListMaterials.h"
#include "scene/source/KivMaterialRecord.h"
#include "scene/source/KivMaterialTextureMaps.h"
#include "scene/source/KivMesh.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"

namespace {

constexpr const char* kUberShaderType = "MarvaneUberShader";
constexpr int kRepairTypeLUTEntries = 16;
constexpr float kNeutralIOR = 1.0f;
constexpr float kLargestIOR = 3.0f;

// The shader parameters of one texture purpose.
struct MapParameters {
    int purpose;
    const char* texture;
    const char* scale;
    const char* offset;
    const char* range;  // empty: the map has no range parameter
};

constexpr MapParameters kDiffuseMap = {KivTexturePurpose::Diffuse, "DiffuseTexture",
                                       "DiffuseTextureScale", "DiffuseTextureOffset", ""};
constexpr MapParameters kEnvironmentMap = {KivTexturePurpose::SphereEnvironment,
                                           "EnvironmentTexture", "EnvironmentTextureScale",
                                           "EnvironmentTextureOffset", ""};
constexpr MapParameters kBumpMap = {KivTexturePurpose::Bump, "BumpTexture", "BumpTextureScale",
                                    "BumpTextureOffset", ""};
constexpr MapParameters kSpecularMap = {KivTexturePurpose::Specular, "SpecularTexture",
                                        "SpecularTextureScale", "SpecularTextureOffset", ""};
constexpr MapParameters kOpacityMap = {KivTexturePurpose::Opacity, "OpacityTexture",
                                       "OpacityTextureScale", "OpacityTextureOffset", ""};
constexpr MapParameters kShininessMap = {KivTexturePurpose::Shininess, "ShininessTexture",
                                         "ShininessTextureScale", "ShininessTextureOffset", ""};
constexpr MapParameters kEmissiveMap = {KivTexturePurpose::SelfIllumination, "EmissiveTexture",
                                        "EmissiveTextureScale", "EmissiveTextureOffset",
                                        "EmissiveTextureRange"};
constexpr MapParameters kReflectionMap = {KivTexturePurpose::Reflectivity, "ReflectionTexture",
                                          "ReflectionTextureScale", "ReflectionTextureOffset", ""};
constexpr MapParameters kNormalMap = {KivTexturePurpose::Normal, "NormalTexture",
                                      "NormalTextureScale", "NormalTextureOffset", ""};
constexpr MapParameters kRoughnessMap = {KivTexturePurpose::Roughness, "RoughnessTexture",
                                         "RoughnessTextureScale", "RoughnessTextureOffset", ""};

// The order in which loading binds the maps' textures.
constexpr std::array<MapParameters, 10> kTextureBindingOrder = {
    kDiffuseMap,  kShininessMap, kBumpMap,   kEnvironmentMap, kReflectionMap,
    kEmissiveMap, kOpacityMap,   kNormalMap, kRoughnessMap,   kSpecularMap};
// The order in which every pass sets the maps' placements.
constexpr std::array<MapParameters, 10> kPlacementOrder = {
    kDiffuseMap,    kSpecularMap, kShininessMap, kBumpMap,   kEnvironmentMap,
    kReflectionMap, kEmissiveMap, kOpacityMap,   kNormalMap, kRoughnessMap};

// Bits of GetTextureMask.
constexpr int kMaskDiffuse = 1;
constexpr int kMaskSpecular = 2;
constexpr int kMaskShininess = 4;
constexpr int kMaskBump = 8;
constexpr int kMaskSphereEnvironment = 16;
constexpr int kMaskReflectivity = 32;
constexpr int kMaskSelfIllumination = 64;
constexpr int kMaskOpacity = 128;

void SetFloats(Quor::IShader& shader, const char* name, const float* values, int count) {
    const int index = shader.getParamIndex(name);
    if (index >= 0) shader.setParam(index, values, count);
}

void SetBool(Quor::IShader& shader, const char* name, bool value) {
    const int index = shader.getParamIndex(name);
    if (index >= 0) shader.setParam(index, &value, 1);
}

std::array<float, 3> Components(const KivColor& colour) {
    return {colour.red, colour.green, colour.blue};
}

bool HasParameter(Quor::IShader& shader, const char* name) {
    return shader.getParamIndex(name) >= 0;
}

// A map that names a host texture: a layer id and a path.
bool NamesHostTexture(const KivTextureMatProp& map) {
    return map.layerID != kKivNoTextureLayerID && map.path[0] != '\0';
}

const KivMaterial& FreshMaterial() {
    static const KivMaterial fresh{};
    return fresh;
}

// The first face's material index of the display list's ground plane, -1 without one.
int GroundPlaneMaterialIndex(KivDisplayList* displayList) {
    const KivMesh* groundPlane = KivGetGroundPlaneFromDisplayList(displayList);
    if (groundPlane == nullptr || groundPlane->faceCount < 1 || groundPlane->faces == nullptr)
        return -1;
    return groundPlane->faces[0].materialIndex;
}

size_t DisplayListMaterialCount(const KivDisplayList* displayList) {
    return displayList != nullptr ? displayList->materials.size() : 0;
}

}  // namespace

void KivRayTracer::AddMaterials(const std::vector<KivMaterial*>& materials,
                                const float (&environment)[4][4]) {
    // Shaders made for another number of materials would hand a new material the ground
    // plane's shader: make the list afresh, and since meshes still hold the old shaders,
    // rebuild everything at the next first pass.
    const bool countChanged =
        !fMaterials.fShaders.empty() && fMaterials.fMaterialShaderCount != materials.size();
    if (countChanged) fMaterials.fShaders.clear();
    if (!fMaterials.fShaders.empty()) {
        for (size_t i = 0; i < materials.size(); ++i) {
            writelog("\tQUOR: Updating existing shader (# %d) with material '%.256s'...\n",
                     static_cast<int>(i), materials[i] != nullptr ? materials[i]->name : "");
            AddMaterial(MaterialOfShader(i, materials), environment,
                        i < fMaterials.fShaders.size() ? fMaterials.fShaders[i]
                                                       : Quor::Ref<Quor::IShader>());
        }
    } else {
        // A ground-plane shader left from an emptied list is no longer in it: the ground
        // plane gets a new one here or from the mesh loader.
        fMaterials.fGroundPlaneShader = nullptr;
        if (fPrintPreview.fGeometryPreviewMaterial) {
            if (fMaterials.fGeometryPreviewMaterials.size() != materials.size())
                throw kKivErrOutOfMemory;
            for (const auto& copy : fMaterials.fGeometryPreviewMaterials)
                AddMaterial(copy ? *copy : FreshMaterial(), environment, nullptr);
        } else {
            for (const KivMaterial* material : materials)
                AddMaterial(material != nullptr ? *material : FreshMaterial(), environment,
                            nullptr);
        }
        fMaterials.fMaterialShaderCount = materials.size();
        if (fGroundPlaneMesh != nullptr) AddGroundPlaneShader();
    }
    fRecreateTexturesAndShaders = countChanged;
    if (fMaterials.fShaders.empty()) fMaterials.fShaders.push_back(CreateUberShader());
}

void KivRayTracer::AddMaterial(const KivMaterial& material, const float (&)[4][4],
                               Quor::Ref<Quor::IShader> shader) {
    const bool created = !shader;
    if (created) shader = CreateUberShader();
    BindMaterialTextures(shader, material);
    if (created) fMaterials.fShaders.push_back(shader);
}

void KivRayTracer::SynchronizeGeometryPreviewMaterialList() {
    fMaterials.fGeometryPreviewMaterials.clear();
    if (!fPrintPreview.fGeometryPreviewMaterial) return;
    if (const auto source = fSceneDataSource.lock()) {
        const auto materialList = source->SceneMaterials();
        const int count = static_cast<int>(DisplayListMaterialCount(fDisplayListPtr));
        for (int i = 0; i < count; ++i)
            AddGeometryPreviewMaterialToMaterialVector(fMaterials.fGeometryPreviewMaterials, i,
                                                       fRenderStatePtr, materialList);
    }
    if (fRenderStatePtr != nullptr)
        fPrintPreview.fGeometryPreviewMaterialStamp =
            std::bit_cast<double>(fRenderStatePtr->geometryPreviewStamp);
}

void KivRayTracer::SetShaderPropertiesFromMarvaneMaterial(Quor::Ref<Quor::IShader> shaderRef,
                                                          const KivMaterial& material,
                                                          const KivColor& ambient,
                                                          float reflectionW) {
    if (!shaderRef) return;
    Quor::IShader& shader = *shaderRef;
    const KivRenderSettings& settings = fLastRenderSettings;

    const float r = material.reflectivity;
    const float reflection[4] = {r, r, r, reflectionW};
    SetFloats(shader, "Reflection", reflection, 4);
    SetFloats(shader, "Emissive", Components(material.emissive).data(), 3);
    const float t = material.transparency;
    const float transparency[4] = {t, t, t, t};
    SetFloats(shader, "Transparency", transparency, 4);
    // Also a NaN index of refraction falls back to no refraction.
    const float ior = material.indexOfRefraction;
    const float passedIOR =
        fPrintPreview.f3DPrintPreview || !(ior >= kNeutralIOR && ior <= kLargestIOR) ? kNeutralIOR
                                                                                     : ior;
    SetFloats(shader, "IOR", &passedIOR, 1);
    const float ambientColour[3] = {material.ambient.red * ambient.red,
                                    material.ambient.green * ambient.green,
                                    material.ambient.blue * ambient.blue};
    SetFloats(shader, "Ambient", ambientColour, 3);
    SetFloats(shader, "Diffuse", Components(material.diffuse).data(), 3);
    SetFloats(shader, "Specular", Components(material.specular).data(), 3);
    const int roughnessIndex = shader.getParamIndex("Roughness Strength");
    if (roughnessIndex >= 0) {
        const float roughness = KivTransferFromUIRoughnessToEngineRoughness(material.roughness);
        shader.setParam(roughnessIndex, &roughness, 1);
        writelog("RAYTRACER:Roughness strength passed for material %.256s: %f\n", material.name,
                 static_cast<double>(roughness));
    }
    const float exponent = ShininessToPhongExponent(material.shininess);
    SetFloats(shader, "Shininess", &exponent, 1);
    const KivTextureMatProp& bump = material.maps[KivTexturePurpose::Bump];
    if (NamesHostTexture(bump)) SetFloats(shader, "Bump Strength", &bump.strength, 1);

    SetUnlitTexture(shader, material);
    const bool faceIDs = settings.faceStyle == KivFaceStyle::FaceIDs;
    SetBool(shader, "RenderFaceIDs", faceIDs);
    if (faceIDs) writelog("\tQUOR: <<<RAYTRACING FACEIDS RENDER MODE>>>\n");
    SetBool(shader, "IncludeFaceRepairType", fPrintPreview.fIncludeFaceRepairType);
    if (fPrintPreview.fIncludeFaceRepairType && HasParameter(shader, "OpacityTexture"))
        shader.setParam(shader.getParamIndex("OpacityTexture"), Quor::Ref<Quor::ITexture2D>());
    SetBool(shader, "FlatShading", fPrintPreview.f3DPrintPreview);
    SetBool(shader, "UseVertexColorChannelForDiffuse", true);
    if (fPrintPreview.f3DPrintPreview && !fPrintPreview.fIncludeFaceRepairType)
        SetBool(shader, "UseVertexColorChannelForDiffuse", false);

    for (const MapParameters& map : kPlacementOrder)
        SetShaderPropertiesForTextureScaleAndOffset(shaderRef, material, map.scale, map.offset,
                                                    map.range, map.purpose);

    const bool volumeNoise = fPrintPreview.f3DPrintPreview && !fPrintPreview.fToolPathPreview;
    const float noNoise[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SetFloats(shader, "VolumeNoiseParameters",
              volumeNoise ? fVolumeNoiseParameters.values : noNoise, 4);
    if (volumeNoise && fWorldToUnitBoxMatrix)
        SetFloats(shader, "WorldToNormalizedUnitBBOXMatrix", fWorldToUnitBoxMatrix->data(), 16);
}

void KivRayTracer::SetShaderPropertiesForTextureScaleAndOffset(Quor::Ref<Quor::IShader> shader,
                                                               const KivMaterial& material,
                                                               const char* scaleName,
                                                               const char* offsetName,
                                                               const char* rangeName, int purpose) {
    if (!shader || purpose < 0 || purpose >= KivTexturePurpose::SlotCount) return;
    const KivTextureMatProp& map = material.maps[purpose];
    if (!ShouldUseTexture(map)) return;
    SetFloats(*shader, scaleName, map.scale, 2);
    SetFloats(*shader, offsetName, map.offset, 2);
    if (rangeName != nullptr && rangeName[0] != '\0') SetFloats(*shader, rangeName, map.range, 2);
}

int KivRayTracer::GetTextureMask(const KivMaterial& material) {
    const auto uses = [&](int purpose, int bit) {
        return ShouldUseTexture(material.maps[purpose]) ? bit : 0;
    };
    int mask = uses(KivTexturePurpose::Diffuse, kMaskDiffuse) |
               uses(KivTexturePurpose::Specular, kMaskSpecular) |
               uses(KivTexturePurpose::Shininess, kMaskShininess) |
               uses(KivTexturePurpose::Bump, kMaskBump) |
               uses(KivTexturePurpose::Reflectivity, kMaskReflectivity) |
               uses(KivTexturePurpose::SelfIllumination, kMaskSelfIllumination) |
               uses(KivTexturePurpose::Opacity, kMaskOpacity);
    if (NamesHostTexture(material.maps[KivTexturePurpose::SphereEnvironment]))
        mask |= kMaskSphereEnvironment;
    return mask;
}

void KivRayTracer::SetShaderPropertiesForRepairTypeVisualization(
    Quor::Ref<Quor::IShader> shader, const gml::Vector<4, float>* colours) {
    if (!shader || colours == nullptr) return;
    float table[4 * kRepairTypeLUTEntries];
    for (int entry = 0; entry < kRepairTypeLUTEntries; ++entry)
        for (int c = 0; c < 4; ++c)
            table[4 * entry + c] = colours[entry][c];
    SetFloats(*shader, "RepairTypeColorLUT", table, 4 * kRepairTypeLUTEntries);
}

void KivRayTracer::UpdateShadersWithMaterialProperties(const std::vector<KivMaterial*>& materials,
                                                       const KivColor& ambient) {
    // A fallback for callers that did not rebuild on a changed material count: never read
    // past the preview list, never treat the ground plane's shader as a material's.
    if (MaterialShadersOutOfStep()) fRecreateTexturesAndShaders = true;
    const int groundPlaneIndex = GroundPlaneMaterialIndex(fDisplayListPtr);
    float repairColours[4 * kRepairTypeLUTEntries];
    FillRepairTypeColourTable(repairColours);

    size_t count =
        std::min({materials.size(), fMaterials.fShaders.size(), fMaterials.fMaterialShaderCount});
    if (fPrintPreview.fGeometryPreviewMaterial)
        count = std::min(count, fMaterials.fGeometryPreviewMaterials.size());
    const KivMaterial* groundMaterial = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const KivMaterial* sceneMaterial = materials[i];
        if (sceneMaterial == nullptr) continue;
        writelog("\tQUOR: Updating shader properties from material '%.256s'... \n",
                 sceneMaterial->name);
        const KivMaterial* shown = sceneMaterial;
        if (fPrintPreview.fGeometryPreviewMaterial && fMaterials.fGeometryPreviewMaterials[i])
            shown = fMaterials.fGeometryPreviewMaterials[i].get();
        SetShaderPropertiesFromMarvaneMaterial(fMaterials.fShaders[i], *shown, ambient, 0.0f);
        if (static_cast<int>(i) == groundPlaneIndex) groundMaterial = sceneMaterial;
        if (fMaterials.fShaders[i])
            SetFloats(*fMaterials.fShaders[i], "RepairTypeColorLUT", repairColours,
                      4 * kRepairTypeLUTEntries);
    }

    if (fGroundPlaneMesh != nullptr && groundPlaneIndex >= 0 && groundMaterial != nullptr &&
        fMaterials.fGroundPlaneShader) {
        if (fPrintPreview.f3DPrintPreview) {
            auto unreflective = std::make_unique<KivMaterial>(*groundMaterial);
            unreflective->reflectivity = 0.0f;
            SetShaderPropertiesFromMarvaneMaterial(fMaterials.fGroundPlaneShader, *unreflective,
                                                   ambient, 0.0f);
        } else {
            SetShaderPropertiesFromMarvaneMaterial(fMaterials.fGroundPlaneShader, *groundMaterial,
                                                   ambient, 0.0f);
        }
    }
    UpdateMultiColor3DPrintShaderParameters(ambient);
    UpdateConstantColorShaderParameters();
}

void KivRayTracer::UpdateMultiColor3DPrintShaderParameters(const KivColor& ambient) {
    for (const QuorExtraShaderForPrimitives& entry : fPrimitives.ToolPathShaders())
        SetShaderPropertiesFromMarvaneMaterial(entry.fShader, entry.fMaterial, ambient, 0.0f);
}

void KivRayTracer::UpdateConstantColorShaderParameters() {
    const KivRenderSettings& settings = fLastRenderSettings;
    const QuorExtraShaderForPrimitives& edges = fPrimitives.EdgeShader();
    const QuorExtraShaderForPrimitives& vertices = fPrimitives.VertexShader();
    if (edges.fShader) {
        const KivColor& c = settings.edgeColor;
        const float colour[4] = {c.red, c.green, c.blue, 1.0f};
        SetFloats(*edges.fShader, "ConstantColor", colour, 4);
    }
    if (vertices.fShader) {
        const KivColor& c = settings.vertexColor;
        const float colour[4] = {c.red, c.green, c.blue, 1.0f};
        SetFloats(*vertices.fShader, "ConstantColor", colour, 4);
        // Flat and smooth vertex styles colour the spheres by the mesh's vertex colours.
        const bool vertexColours = settings.vertexStyle == KivEdgeStyle::Flat ||
                                   settings.vertexStyle == KivEdgeStyle::Smooth;
        SetBool(*vertices.fShader, "UseVertexColor", vertexColours);
    }
}

void KivRayTracerMaterialShaders::UpdateShadersWithReflectionRefractionState(bool reflections,
                                                                             bool refractions) {
    for (const auto& shader : fShaders) {
        if (!shader) continue;
        SetBool(*shader, "TrueReflections", reflections);
        SetBool(*shader, "TrueRefractions", refractions);
    }
}

void KivRayTracerMaterialShaders::UpdateShadersWithAdvancedIlluminationState(
    bool interreflection, bool fastInterreflection) {
    for (const auto& shader : fShaders) {
        if (!shader) continue;
        if (HasParameter(*shader, "Diffuse Inter-reflection")) {
            writelog("\tQUOR: Setting advanced illumination to %d\n", interreflection ? 1 : 0);
            SetBool(*shader, "Diffuse Inter-reflection", interreflection);
        }
        if (HasParameter(*shader, "Fast Diffuse Inter-reflection")) {
            writelog("\tQUOR: Setting FAST advanced illumination to %d\n",
                     fastInterreflection ? 1 : 0);
            SetBool(*shader, "Fast Diffuse Inter-reflection", fastInterreflection);
        }
    }
}

bool KivRayTracer::MaterialShadersOutOfStep() const {
    return fMaterials.OutOfStep(DisplayListMaterialCount(fDisplayListPtr),
                                fPrintPreview.fGeometryPreviewMaterial);
}

Quor::Ref<Quor::IShader> KivRayTracer::CreateUberShader() {
    Quor::Ref<Quor::IShader> shader =
        mpContext ? mpContext->createShader(kUberShaderType) : Quor::Ref<Quor::IShader>();
    if (!shader) throw kKivErrOutOfMemory;
    return shader;
}

void KivRayTracer::BindMaterialTextures(Quor::Ref<Quor::IShader> shader,
                                        const KivMaterial& material) {
    for (const MapParameters& map : kTextureBindingOrder)
        CreateQuorTextureFromMarvane(shader, material, map.purpose, map.texture);
}

void KivRayTracer::AddGroundPlaneShader() {
    fMaterials.fGroundPlaneShader = CreateUberShader();
    const KivMaterial* material =
        KivGetMaterialDL(fDisplayListPtr, GroundPlaneMaterialIndex(fDisplayListPtr));
    if (material != nullptr) {
        // The textures are bound from a copy: the host may change its record meanwhile.
        const auto copy = std::make_unique<KivMaterial>(*material);
        BindMaterialTextures(fMaterials.fGroundPlaneShader, *copy);
    }
    fMaterials.fShaders.push_back(fMaterials.fGroundPlaneShader);
}

const KivMaterial& KivRayTracer::MaterialOfShader(
    size_t i, const std::vector<KivMaterial*>& materials) const {
    if (fPrintPreview.fGeometryPreviewMaterial && i < fMaterials.fGeometryPreviewMaterials.size() &&
        fMaterials.fGeometryPreviewMaterials[i])
        return *fMaterials.fGeometryPreviewMaterials[i];
    return materials[i] != nullptr ? *materials[i] : FreshMaterial();
}

void KivRayTracer::SetUnlitTexture(Quor::IShader& shader, const KivMaterial& material) {
    const KivRenderSettings& settings = fLastRenderSettings;
    const bool unlitStyle = settings.faceStyle == KivFaceStyle::UnlitTexture;
    Quor::Ref<Quor::ITexture2D> texture;
    if (unlitStyle) {
        KivMarvaneTextureKey key;
        GetTextureKeyFromMaterialMap(key, &material, settings.unlitTexturePurpose);
        const TulAbstractTextureKey probe(key);
        writelog("\tQUOR: Searching for texture for UNLIT render mode... ");
        const InternalQuorTexture* found = fTextures.MadeFor(probe);
        if (found != nullptr) {
            writelog(" OK\n");
            texture = found->fTexture;
        } else {
            writelog(" FAILED\n");
        }
    }
    const int index = shader.getParamIndex("UnlitDiffuseTexture");
    if (index >= 0) shader.setParam(index, texture);
    SetBool(shader, "BlendUnlitWithBaseValue", settings.blendUnlit != 0);
    if (!unlitStyle) return;
    if (index < 0 || !texture)
        writelog(
            "\tQUOR: <<<RAYTRACING UNLIT RENDER MODE FAILURE - cannot pass unlit texture to QUOR "
            "shaders>>>\n");
    if (texture) {
        if (settings.blendUnlit != 0)
            writelog("\tQUOR: <<<RAYTRACING REGULAR (NON-INTERNAL) UNLIT RENDER MODE>>>\n");
        else
            writelog("\tQUOR: <<<RAYTRACING UNLIT RENDER MODE>>>\n");
    }
}

void KivRayTracer::FillRepairTypeColourTable(float (&table)[64]) const {
    std::fill(std::begin(table), std::end(table), 0.0f);
    if (!fMeshRepairColorScheme || fRenderStatePtr == nullptr ||
        fRenderStatePtr->meshRepairDisplay == 0)
        return;
    const KivRayTracerRepairColours& colours = *fMeshRepairColorScheme;
    for (int type = 0; type < kKivRayTracerRepairTypeCount; ++type)
        for (int c = 0; c < 4; ++c)
            table[4 * type + c] = colours[type][c];
}
