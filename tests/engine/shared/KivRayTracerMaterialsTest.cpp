// Material translation, checked against the uber shader's own parameters: one shader per
// display-list material with the ground plane's last, parameter values against their
// closed forms, the render-mode switches, the repair-colour table, the geometry-preview
// copies and a changed material count.

#include <gtest/gtest.h>

#include <array>
#include <boost/make_shared.hpp>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "base/math/KivLegacyMatrix.h"
#include "base/source/KivErrorCodes.h"
#include "engine/quor/src/shaders/QuorMarvaneUberShader.h"
#include "engine/rendercore/source/datasources/TulISceneDataSource.h"
#include "engine/rendercore/source/texturekeys/KivMarvaneTextureKeyFunctions.h"
#include "engine/shared/KivGeometryPreviewMaterials.h"
#include "engine/shared/KivRayTracer.h"
#include "scene/source/KivDisplayList.h"
#include "scene/source/KivMaterialDataSource.h"
#include "scene/source/KivMesh.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStyle.h"
#include "state/source/RenderState.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/engine/shared/RampTextureHost.h"

namespace {

using ShaderRef = Quor::Ref<Quor::IShader>;

// getParam gets only a pointer and no length, so the buffer has room for the largest parameter
// read here, the 64 floats of the repair-colour table. It is filled with NaN, which equals
// nothing, so a value the shader did not write fails the comparison. Keep count at 64 or less:
// resizing beyond that would append zeros that look like real values.
std::vector<float> Floats(const ShaderRef& shader, const char* name, size_t count) {
    std::vector<float> values(64, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(shader->getParam(name, values.data())) << name;
    values.resize(count);
    return values;
}

// Takes the first component, so it also serves parameters of several values such as "Reflection".
float Float(const ShaderRef& shader, const char* name) {
    return Floats(shader, name, 1)[0];
}

// An unknown parameter name is recorded as a failure and the test goes on with false.
bool Bool(const ShaderRef& shader, const char* name) {
    bool value = false;
    EXPECT_TRUE(shader->getParam(name, &value)) << name;
    return value;
}

// The reference is empty when no texture is bound, which is what the tests for a cleared texture
// look for.
Quor::Ref<Quor::ITexture2D> Texture(const ShaderRef& shader, const char* name) {
    Quor::Ref<Quor::ITexture2D> texture;
    EXPECT_TRUE(shader->getParam(name, texture)) << name;
    return texture;
}

// Sets the layer id together with the names. The id is what makes the bridge count a map as used:
// tests that fill in only the path expect it to be ignored. Texture keys in the tests are built
// from the same pair of layer and name, so both must agree with what is passed here.
void GiveMap(KivMaterial& material, int purpose, int32_t layer, const char* name) {
    KivTextureMatProp& map = material.maps[purpose];
    map.layerID = layer;
    std::strcpy(map.path, name);
    std::strcpy(map.textureName, name);
}

// Serves as a holder for mMaterials in the geometry-preview test, so its hash update has nothing
// to do.
class SceneWithMaterials : public TulISceneDataSource {
  public:
    void UpdateHash() override {}
};

// Holds a display list with its materials and the bridge that reads them. A test adds materials,
// calls Load to create the shaders and then Update to write the material values into them. The
// bridge and the display list keep raw pointers into the containers of this fixture, which
// therefore own everything until teardown.
class MaterialTranslationTest : public ::testing::Test {
  protected:
    MaterialTranslationTest() : bridge(std::make_unique<BridgeProbe>()) {
        InitializeRenderSettings(bridge->fLastRenderSettings);
        bridge->fDisplayListPtr = &displayList;
        KivIdentityMatrix(identity);
    }
    ~MaterialTranslationTest() override {
        // Members are destroyed in reverse order of declaration, so the bridge, declared first,
        // would otherwise outlive the display list, materials and mesh that it points to. It has
        // to go before them.
        bridge.reset();
        // Goes from the front, so the root group is released before the mesh node that it refers
        // to.
        for (auto& node : nodes)
            node.reset();
    }

    // Materials get their index from the order of these calls. The returned reference stays valid
    // when more are added, because the vector moves the owning pointers and not the materials.
    KivMaterial& AddSceneMaterial(const char* name) {
        owned.push_back(std::make_unique<KivMaterial>());
        std::strcpy(owned.back()->name, name);
        displayList.materials.push_back(owned.back().get());
        return *owned.back();
    }
    // A visible ground-plane mesh in the display list, its first face of materialIndex,
    // handed to the bridge as the engine's ground-plane mesh.
    void AddGroundPlane(int materialIndex) {
        groundMesh.reset(KivMesh::CreateAndInitializeMesh("ground", 4, 1, 0, 0, 0, 0));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(groundMesh, nullptr);
        groundMesh->kind = KivMeshKind::GroundPlane;
        groundMesh->faces[0].materialIndex = materialIndex;
        nodes.push_back(std::make_unique<KivDisplayListNode>());
        // Refers to the node on the heap, not to the vector's element, so the next push_back does
        // not invalidate it.
        KivDisplayListNode& root = *nodes.back();
        root.kind = KivNodeKind::Group;
        nodes.push_back(std::make_unique<KivDisplayListNode>());
        KivDisplayListNode& node = *nodes.back();
        node.kind = KivNodeKind::Mesh;
        node.mesh = groundMesh.get();
        root.firstChild = &node;
        displayList.root = &root;
        bridge->fGroundPlaneMesh = groundMesh.get();
    }
    // Has to run before shaders are read from fMaterials.fShaders, and again after the number of
    // materials has changed.
    void Load() { bridge->AddMaterials(displayList.materials, identity); }
    // The default white ambient leaves a material's own ambient colour unchanged in the product of
    // the two.
    void Update(const KivColor& ambient = {1.0f, 1.0f, 1.0f}) {
        bridge->UpdateShadersWithMaterialProperties(displayList.materials, ambient);
    }

    std::unique_ptr<BridgeProbe> bridge;
    KivDisplayList displayList;
    std::vector<std::unique_ptr<KivMaterial>> owned;
    std::unique_ptr<KivMesh> groundMesh;
    std::vector<std::unique_ptr<KivDisplayListNode>> nodes;
    float identity[4][4];
};

// An empty reference gives false too, since a dynamic_cast of a null pointer is null.
bool IsUberShader(const ShaderRef& shader) {
    return dynamic_cast<Quor::MarvaneUberShader*>(shader.get()) != nullptr;
}

TEST_F(MaterialTranslationTest, SceneWithoutMaterialsStillGetsOneUberShader) {
    Load();
    // With zero materials the bridge still holds one shader, and MaterialShadersOutOfStep must
    // accept that pair of counts as matching.
    ASSERT_EQ(bridge->fMaterials.fShaders.size(), 1u);
    EXPECT_TRUE(IsUberShader(bridge->fMaterials.fShaders[0]));
    EXPECT_FALSE(bridge->MaterialShadersOutOfStep());
}

TEST_F(MaterialTranslationTest, OneShaderPerMaterialWithGroundPlaneLastAndKeptOnReload) {
    AddSceneMaterial("red");
    AddSceneMaterial("green");
    // The floor gets an ordinary shader at its own index as well as the ground-plane shader at the
    // end: three materials plus one make four.
    AddSceneMaterial("floor").groundPlane = 1;
    AddGroundPlane(2);
    // Raised by hand so that the check after Load proves that loading lowers it.
    bridge->fRecreateTexturesAndShaders = true;
    Load();
    ASSERT_EQ(bridge->fMaterials.fShaders.size(), 4u);
    EXPECT_TRUE(bridge->fMaterials.fShaders.back() == bridge->fMaterials.fGroundPlaneShader);
    std::set<Quor::IShader*> distinct;
    for (const ShaderRef& shader : bridge->fMaterials.fShaders) {
        EXPECT_TRUE(IsUberShader(shader));
        distinct.insert(shader.get());
    }
    // Four different addresses: no two entries share a shader, not even the floor's ordinary one
    // and the ground plane's.
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_FALSE(bridge->fRecreateTexturesAndShaders);

    // Loading again (after released textures) rebinds the same shader objects.
    const std::vector<ShaderRef> first = bridge->fMaterials.fShaders;
    // The copy in first keeps references to the old shaders, so a newly created one could not pass
    // the comparison by landing at a freed address.
    Load();
    ASSERT_EQ(bridge->fMaterials.fShaders.size(), 4u);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_TRUE(bridge->fMaterials.fShaders[i] == first[i]) << i;
}

// Every value against its closed form; the ambient is the material's times the global one.
TEST_F(MaterialTranslationTest, ParametersFollowTheMaterial) {
    KivMaterial& m = AddSceneMaterial("glass");
    m.ambient = {0.5f, 0.5f, 0.5f};
    m.diffuse = {0.1f, 0.2f, 0.3f};
    m.specular = {0.4f, 0.5f, 0.6f};
    m.emissive = {0.7f, 0.8f, 0.9f};
    m.transparency = 0.3f;
    m.reflectivity = 0.2f;
    m.shininess = 0.25f;
    m.roughness = 0.3f;
    m.indexOfRefraction = 1.5f;
    Load();
    const ShaderRef shader = bridge->fMaterials.fShaders[0];
    // Marker values that the material does not contain. After Update the first three must be gone,
    // while the fourth, 7 here and 6 for the ambient, must survive.
    shader->setParam("Emissive", 9.0f, 9.0f, 9.0f, 7.0f);
    shader->setParam("Ambient", 9.0f, 9.0f, 9.0f, 6.0f);
    // The global ambient (1, 0, 0) times the material's 0.5 grey gives (0.5, 0, 0).
    Update({1.0f, 0.0f, 0.0f});

    // The single reflectivity is spread over three channels with a fourth of zero, whereas
    // transparency fills all four.
    EXPECT_EQ(Floats(shader, "Reflection", 4), (std::vector<float>{0.2f, 0.2f, 0.2f, 0.0f}));
    EXPECT_EQ(Floats(shader, "Transparency", 4), (std::vector<float>{0.3f, 0.3f, 0.3f, 0.3f}));
    // Three values are passed; the fourth keeps what the shader held.
    EXPECT_EQ(Floats(shader, "Emissive", 4), (std::vector<float>{0.7f, 0.8f, 0.9f, 7.0f}));
    EXPECT_EQ(Floats(shader, "Ambient", 4), (std::vector<float>{0.5f, 0.0f, 0.0f, 6.0f}));
    EXPECT_EQ(Floats(shader, "Diffuse", 3), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(Floats(shader, "Specular", 3), (std::vector<float>{0.4f, 0.5f, 0.6f}));
    EXPECT_FLOAT_EQ(Float(shader, "Shininess"), 8.0f);  // 2^(1 + 8 · 0.25)
    EXPECT_FLOAT_EQ(Float(shader, "Roughness Strength"), 0.05f);
    EXPECT_FLOAT_EQ(Float(shader, "IOR"), 1.5f);
}

// One shader is updated again and again with different inputs, so each row also checks that
// nothing of the row before it remains.
TEST_F(MaterialTranslationTest, ShininessRoughnessAndIndexOfRefractionTables) {
    KivMaterial& m = AddSceneMaterial("m");
    Load();
    const ShaderRef shader = bridge->fMaterials.fShaders[0];
    // The exponent is 2^(1 + 8 · shininess) with shininess held to 0..1: 0.5 gives 2^5 = 32, while
    // 2.0 counts as 1 and gives 2^9 = 512, and -1.0 counts as 0 and gives 2.
    struct Case {
        float shininess, roughness, ior;
        bool printPreview;
        float exponent, engineRoughness, passedIOR;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The roughness rows fit two straight pieces: a sixth of the value up to 0.6, so 0.3 gives
    // 0.05, then a line from 0.1 at 0.6 to 1 at 1.0, so 0.8 gives 0.1 + 0.5 · 0.9 = 0.55. Values
    // outside 0..1 end at 0 or 1. An index of refraction that is too low, too high or NaN becomes
    // 1.0 and is not moved to the nearest limit: 3.0 passes, 3.5 does not. A print preview passes
    // 1.0 even for 1.5.
    const Case cases[] = {
        {0.0f, 0.0f, 0.5f, false, 2.0f, 0.0f, 1.0f},
        {0.5f, 0.6f, 3.5f, false, 32.0f, 0.1f, 1.0f},
        {1.0f, 0.8f, 1.5f, false, 512.0f, 0.55f, 1.5f},
        {2.0f, 1.5f, 3.0f, false, 512.0f, 1.0f, 3.0f},
        {-1.0f, -0.5f, 1.5f, true, 2.0f, 0.0f, 1.0f},
        {0.25f, 0.3f, nan, false, 8.0f, 0.05f, 1.0f},
    };
    for (const Case& c : cases) {
        m.shininess = c.shininess;
        m.roughness = c.roughness;
        m.indexOfRefraction = c.ior;
        bridge->fPrintPreview.f3DPrintPreview = c.printPreview;
        Update();
        EXPECT_FLOAT_EQ(Float(shader, "Shininess"), c.exponent) << c.shininess;
        EXPECT_NEAR(Float(shader, "Roughness Strength"), c.engineRoughness, 1e-6f) << c.roughness;
        EXPECT_FLOAT_EQ(Float(shader, "IOR"), c.passedIOR) << c.ior;
    }
}

// A bump map counts only with a host texture; without one the shader keeps its value.
TEST_F(MaterialTranslationTest, BumpStrengthNeedsAHostTexture) {
    KivMaterial& m = AddSceneMaterial("m");
    m.maps[KivTexturePurpose::Bump].strength = 0.25f;
    std::strcpy(m.maps[KivTexturePurpose::Bump].path, "bump.png");  // no layer id
    Load();
    const ShaderRef shader = bridge->fMaterials.fShaders[0];
    // A marker unlike the map's strength of 0.25, so an untouched parameter can be told from a
    // written one.
    shader->setParam("Bump Strength", 7.0f);
    Update();
    EXPECT_FLOAT_EQ(Float(shader, "Bump Strength"), 7.0f);
    // Adds the layer id and the texture name and leaves the strength alone, so the change from 7
    // to 0.25 comes from the map now counting as a host texture.
    GiveMap(m, KivTexturePurpose::Bump, 12, "bump.png");
    Update();
    EXPECT_FLOAT_EQ(Float(shader, "Bump Strength"), 0.25f);
}

TEST_F(MaterialTranslationTest, RenderModeSwitches) {
    AddSceneMaterial("a");
    AddSceneMaterial("b");
    Load();
    // The materials have no opacity map, so a texture is bound by hand. Without one, a cleared
    // parameter would look the same as one that was empty all along.
    const Quor::Ref<Quor::ITexture2D> opacity =
        Quor::DynamicRefCast<Quor::ITexture2D>(bridge->mpContext->createTexture("Texture2D4ub"));
    ASSERT_TRUE(opacity);
    struct Case {
        uint64_t faceStyle;
        bool printPreview, repairType;
        bool faceIDs, flat, vertexColours, opacityCleared;
    };
    // Face ids are drawn only when that style stands alone: combined with Smooth it is off. Flat
    // shading follows the print preview, and clearing the opacity texture follows the repair-type
    // switch, in a preview or not. Vertex colours are used except in a print preview without
    // repair types, the fourth row.
    const Case cases[] = {
        {KivFaceStyle::Smooth, false, false, false, false, true, false},
        {KivFaceStyle::FaceIDs, false, false, true, false, true, false},
        {KivFaceStyle::FaceIDs | KivFaceStyle::Smooth, false, false, false, false, true, false},
        {KivFaceStyle::Smooth, true, false, false, true, false, false},
        {KivFaceStyle::Smooth, true, true, false, true, true, true},
        {KivFaceStyle::Smooth, false, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        // Bound again for every case, because a case with the repair switch on takes the texture
        // away.
        for (const ShaderRef& shader : bridge->fMaterials.fShaders)
            shader->setParam("OpacityTexture", opacity);
        bridge->fLastRenderSettings.faceStyle = c.faceStyle;
        bridge->fPrintPreview.f3DPrintPreview = c.printPreview;
        bridge->fPrintPreview.fIncludeFaceRepairType = c.repairType;
        Update();
        for (const ShaderRef& shader : bridge->fMaterials.fShaders) {
            SCOPED_TRACE(testing::Message() << "style " << c.faceStyle << " preview "
                                            << c.printPreview << " repair " << c.repairType);
            EXPECT_EQ(Bool(shader, "RenderFaceIDs"), c.faceIDs);
            EXPECT_EQ(Bool(shader, "FlatShading"), c.flat);
            EXPECT_EQ(Bool(shader, "IncludeFaceRepairType"), c.repairType);
            EXPECT_EQ(Bool(shader, "UseVertexColorChannelForDiffuse"), c.vertexColours);
            EXPECT_EQ(!Texture(shader, "OpacityTexture"), c.opacityCleared);
        }
    }
}

// Volume noise reaches the shaders only in a 3D-print preview of the meshes themselves.
TEST_F(MaterialTranslationTest, VolumeNoiseOnlyInPrintPreviewOfMeshes) {
    AddSceneMaterial("m");
    Load();
    const ShaderRef shader = bridge->fMaterials.fShaders[0];
    bridge->fVolumeNoiseParameters.values[0] = 1.0f;
    bridge->fVolumeNoiseParameters.values[3] = 4.0f;
    // Scales 2, 3, 4 on the diagonal and 5, 6, 7 in the last four values. The matrix is not
    // symmetric, so passing it on transposed would fail the comparison below.
    const std::array<float, 16> worldToBox = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
    bridge->fWorldToUnitBoxMatrix = worldToBox;
    const std::vector<float> noise = {1.0f, 0.0f, 0.0f, 4.0f};
    const std::vector<float> none = {0.0f, 0.0f, 0.0f, 0.0f};

    Update();
    EXPECT_EQ(Floats(shader, "VolumeNoiseParameters", 4), none);
    // The stored matrix starts with 2, so a 1 here shows that it was not handed over outside a
    // print preview.
    EXPECT_EQ(Floats(shader, "WorldToNormalizedUnitBBOXMatrix", 1)[0], 1.0f);
    bridge->fPrintPreview.f3DPrintPreview = true;
    // A tool-path preview is a print preview as well, but it draws no meshes, so the noise must
    // stay at zero.
    bridge->fPrintPreview.fToolPathPreview = true;
    Update();
    EXPECT_EQ(Floats(shader, "VolumeNoiseParameters", 4), none);
    bridge->fPrintPreview.fToolPathPreview = false;
    Update();
    EXPECT_EQ(Floats(shader, "VolumeNoiseParameters", 4), noise);
    EXPECT_EQ(Floats(shader, "WorldToNormalizedUnitBBOXMatrix", 16),
              std::vector<float>(worldToBox.begin(), worldToBox.end()));
    bridge->fWorldToUnitBoxMatrix.reset();
}

// Tries the switch without a colour scheme, then the scheme without the switch, and then both.
// Only the last may fill the table; the other two must give 64 zeros.
TEST_F(MaterialTranslationTest, RepairColourTableNeedsSchemeAndSwitch) {
    AddSceneMaterial("m");
    Load();
    const ShaderRef shader = bridge->fMaterials.fShaders[0];
    auto state = std::make_unique<RenderState>();
    // The bridge keeps a raw pointer to a state owned by this test body. The pointer is set back
    // to null at the end, because the state is destroyed before the fixture tears the bridge down.
    bridge->fRenderStatePtr = state.get();
    const std::vector<float> zeros(64, 0.0f);

    state->meshRepairDisplay = 1;
    Update();
    EXPECT_EQ(Floats(shader, "RepairTypeColorLUT", 64), zeros);
    KivRayTracerRepairColours loaded;
    ASSERT_TRUE(KivRayTracerViewServices().LoadMeshRepairColours(loaded, nullptr));
    bridge->fMeshRepairColorScheme = loaded;
    state->meshRepairDisplay = 0;
    Update();
    EXPECT_EQ(Floats(shader, "RepairTypeColorLUT", 64), zeros);
    state->meshRepairDisplay = 1;
    Update();
    // The table is sixteen colours of four floats. The six default colours fill the first 24
    // values and the other 40 stay zero.
    std::vector<float> expected(64, 0.0f);
    const float defaults[6][4] = {{1, 0, 0, 0.5f}, {0, 1, 0, 0.5f}, {0, 0, 1, 0.5f},
                                  {1, 1, 1, 0.5f}, {0, 1, 1, 0.5f}, {1, 0, 1, 0.5f}};
    std::memcpy(expected.data(), defaults, sizeof defaults);
    EXPECT_EQ(Floats(shader, "RepairTypeColorLUT", 64), expected);

    // The table of sixteen colours handed over whole.
    std::vector<gml::Vector4f> colours;
    for (int i = 0; i < 16; ++i)
        colours.emplace_back(i, i + 0.25f, i + 0.5f, i + 0.75f);
    // Only a bare pointer is passed, without a count, so the array behind it must hold all sixteen
    // colours.
    bridge->SetShaderPropertiesForRepairTypeVisualization(shader, colours.data());
    const std::vector<float> table = Floats(shader, "RepairTypeColorLUT", 64);
    // Entry i is component i % 4 of colour i / 4: entry 6 is the third component of colour 1, so 1
    // + 0.25 · 2 = 1.5. Quarters are exact in a float, which allows the comparison without a
    // tolerance.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(table[i], static_cast<float>(i / 4) + 0.25f * static_cast<float>(i % 4)) << i;
    bridge->fRenderStatePtr = nullptr;
}

// Maps that the bridge uses set their placement; only the emissive map has a range.
TEST_F(MaterialTranslationTest, MapPlacementsAndTextureMask) {
    KivMaterial& m = AddSceneMaterial("m");
    GiveMap(m, KivTexturePurpose::SelfIllumination, 4, "glow.png");
    // Only one axis is changed, so the expected pair (2, 1) also shows that the two axes are not
    // mixed up.
    m.maps[KivTexturePurpose::SelfIllumination].scale[0] = 2.0f;
    m.maps[KivTexturePurpose::SelfIllumination].range[0] = 0.25f;
    m.maps[KivTexturePurpose::SelfIllumination].range[1] = 0.75f;
    GiveMap(m, KivTexturePurpose::Diffuse, 5, "wood.png");
    m.maps[KivTexturePurpose::Diffuse].scale[1] = 3.0f;
    m.maps[KivTexturePurpose::Diffuse].offset[0] = 0.5f;
    m.maps[KivTexturePurpose::Diffuse].range[0] = 0.5f;
    std::strcpy(m.maps[KivTexturePurpose::Specular].path, "nolayer.png");
    // The map has a path but no layer id, so this 9 must not reach the shader, whose specular
    // scale stays at (1, 1).
    m.maps[KivTexturePurpose::Specular].scale[0] = 9.0f;
    GiveMap(m, KivTexturePurpose::SphereEnvironment, 6, "sky.png");
    Load();
    const ShaderRef shader = bridge->fMaterials.fShaders[0];
    Update();
    EXPECT_EQ(Floats(shader, "EmissiveTextureScale", 2), (std::vector<float>{2.0f, 1.0f}));
    EXPECT_EQ(Floats(shader, "EmissiveTextureRange", 2), (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(Floats(shader, "DiffuseTextureScale", 2), (std::vector<float>{1.0f, 3.0f}));
    EXPECT_EQ(Floats(shader, "DiffuseTextureOffset", 2), (std::vector<float>{0.5f, 0.0f}));
    EXPECT_EQ(Floats(shader, "SpecularTextureScale", 2), (std::vector<float>{1.0f, 1.0f}));

    // One bit for each of the three maps with a layer id: glow, wood and sky. The specular map has
    // none and adds no bit.
    EXPECT_EQ(bridge->GetTextureMask(m), 1 | 16 | 64);
    // A hidden texture is not used, but the sphere-environment bit asks only for a texture.
    KivRayTracer::MarvaneTexture hidden;
    // The bridge recognises a hidden texture by its key, so layer and name must repeat what
    // GiveMap stored for the map.
    KivMarvaneTextureKey wood;
    wood.MakeDefaultMarvaneTextureKey(5, "wood.png");
    hidden.fKey = TulAbstractTextureKey(wood);
    bridge->fTextures.Hidden().push_back(hidden);
    KivMarvaneTextureKey sky;
    sky.MakeDefaultMarvaneTextureKey(6, "sky.png");
    hidden.fKey = TulAbstractTextureKey(sky);
    // push_back copies the entry, so the same variable could be given the second key after the
    // first push.
    bridge->fTextures.Hidden().push_back(hidden);
    // Bit 1 has gone with the hidden diffuse map, while the environment map keeps its bit although
    // its texture is hidden too.
    EXPECT_EQ(bridge->GetTextureMask(m), 16 | 64);
    GiveMap(m, KivTexturePurpose::Opacity, 7, "cut.png");
    GiveMap(m, KivTexturePurpose::Reflectivity, 8, "r.png");
    GiveMap(m, KivTexturePurpose::Bump, 9, "b.png");
    GiveMap(m, KivTexturePurpose::Shininess, 10, "s.png");
    GiveMap(m, KivTexturePurpose::Specular, 11, "sp.png");
    // The five maps just given a layer id add 2, 4, 8, 32 and 128. Bit 1 is still absent because
    // the diffuse texture remains hidden.
    EXPECT_EQ(bridge->GetTextureMask(m), 2 | 4 | 8 | 16 | 32 | 64 | 128);
}

// Installed as the state's texture size callback to prove that it is not consulted. ADD_FAILURE
// does not end the function, so a value still has to be returned.
int16_t NeverAsked(const KivMarvaneTextureKey&, RenderDrawBuffer*, void*) {
    ADD_FAILURE() << "texture requests go through the installed provider";
    return -1;
}

// Each map's texture and placement land on the parameters of its own purpose.
TEST_F(MaterialTranslationTest, EveryMapReachesItsOwnParameters) {
    struct Map {
        int purpose;
        const char* texture;
        const char* scale;
    };
    const Map maps[] = {
        {KivTexturePurpose::Diffuse, "DiffuseTexture", "DiffuseTextureScale"},
        {KivTexturePurpose::SphereEnvironment, "EnvironmentTexture", "EnvironmentTextureScale"},
        {KivTexturePurpose::Bump, "BumpTexture", "BumpTextureScale"},
        {KivTexturePurpose::Specular, "SpecularTexture", "SpecularTextureScale"},
        {KivTexturePurpose::Opacity, "OpacityTexture", "OpacityTextureScale"},
        {KivTexturePurpose::Shininess, "ShininessTexture", "ShininessTextureScale"},
        {KivTexturePurpose::SelfIllumination, "EmissiveTexture", "EmissiveTextureScale"},
        {KivTexturePurpose::Reflectivity, "ReflectionTexture", "ReflectionTextureScale"},
        {KivTexturePurpose::Normal, "NormalTexture", "NormalTextureScale"},
        {KivTexturePurpose::Roughness, "RoughnessTexture", "RoughnessTextureScale"},
    };
    KivMaterial& m = AddSceneMaterial("all maps");
    for (const Map& map : maps) {
        // All maps share one path, so only the layer id, 100 plus the purpose, tells their keys
        // apart. The scale carries the purpose number as well, which exposes a placement written
        // to another map's parameter.
        GiveMap(m, map.purpose, 100 + map.purpose, "layer.png");
        m.maps[map.purpose].scale[0] = static_cast<float>(map.purpose);
    }
    // Maps that material shaders never bind.
    GiveMap(m, KivTexturePurpose::IBL, 200, "ibl.png");
    GiveMap(m, KivTexturePurpose::Depth, 201, "depth.png");
    // Supplies the textures during Load and Update, so it must stay alive across both.
    RampTextureHost host(4, 4);
    auto state = std::make_unique<RenderState>();
    state->textureSizeCallback = &NeverAsked;
    bridge->fRenderStatePtr = state.get();
    Load();
    Update();
    const ShaderRef shader = bridge->fMaterials.fShaders[0];
    // Ten textures for the ten rows of the table: the IBL and depth maps must not have caused any
    // to be made.
    EXPECT_EQ(bridge->fTextures.Made().size(), std::size(maps));
    for (const Map& map : maps) {
        KivMarvaneTextureKey key;
        key.MakeDefaultMarvaneTextureKey(100 + map.purpose, "layer.png");
        const TulAbstractTextureKey probe(key);
        const auto made =
            std::find_if(bridge->fTextures.Made().begin(), bridge->fTextures.Made().end(),
                         [&](const KivRayTracer::InternalQuorTexture& t) {
                             return TulTextureKeysMatch(t.fKey, probe);
                         });
        ASSERT_NE(made, bridge->fTextures.Made().end()) << map.texture;
        // Compares the identity of the texture objects, not their contents.
        EXPECT_TRUE(Texture(shader, map.texture) == made->fTexture) << map.texture;
        EXPECT_EQ(Float(shader, map.scale), static_cast<float>(map.purpose)) << map.scale;
    }
    bridge->fRenderStatePtr = nullptr;
}

// The unlit style shows the texture already made for the map of the settings' purpose.
TEST_F(MaterialTranslationTest, UnlitStyleFindsTheMapsTexture) {
    KivMaterial& m = AddSceneMaterial("m");
    GiveMap(m, KivTexturePurpose::Specular, 3, "paint.png");
    Load();
    const ShaderRef shader = bridge->fMaterials.fShaders[0];
    const auto made = [&] {
        return Quor::DynamicRefCast<Quor::ITexture2D>(
            bridge->mpContext->createTexture("Texture2D4ub"));
    };
    KivMarvaneTextureKey paint;
    paint.MakeDefaultMarvaneTextureKey(3, "paint.png");
    const Quor::Ref<Quor::ITexture2D> inBetween = made();
    const Quor::Ref<Quor::ITexture2D> plain = made();
    // Two entries have the same key and differ in the flag after it. The flagged one comes first,
    // so a lookup that stopped at the first matching key would return the wrong texture.
    bridge->fTextures.Made().push_back({TulAbstractTextureKey(paint), true, {}, inBetween});
    bridge->fTextures.Made().push_back({TulAbstractTextureKey(paint), false, {}, plain});
    bridge->fLastRenderSettings.unlitTexturePurpose = KivTexturePurpose::Specular;

    LogCapture log;
    Update();
    // The texture and the purpose are already in place, but the parameter must stay empty until
    // the face style asks for it.
    EXPECT_FALSE(Texture(shader, "UnlitDiffuseTexture"));
    bridge->fLastRenderSettings.faceStyle = KivFaceStyle::UnlitTexture;
    Update();
    EXPECT_TRUE(Texture(shader, "UnlitDiffuseTexture") == plain);
    EXPECT_TRUE(log.Contains("\tQUOR: <<<RAYTRACING UNLIT RENDER MODE>>>\n"));
    // The material has no diffuse map, so the lookup finds nothing. The parameter must then be
    // emptied, not left with the texture from the previous update.
    bridge->fLastRenderSettings.unlitTexturePurpose = KivTexturePurpose::Diffuse;
    // Drops the earlier messages, so the failure texts below can come only from the next Update.
    log.Clear();
    Update();
    EXPECT_FALSE(Texture(shader, "UnlitDiffuseTexture"));
    EXPECT_TRUE(log.Contains(" FAILED\n"));
    EXPECT_TRUE(log.ContainsText("UNLIT RENDER MODE FAILURE"));
}

// A single material that is also the ground plane gives two shaders, its own and the ground
// plane's, and both must receive the switches.
TEST_F(MaterialTranslationTest, SwitchesReachEveryShaderIncludingGroundPlane) {
    AddSceneMaterial("a").groundPlane = 1;
    AddGroundPlane(0);
    Load();
    ASSERT_EQ(bridge->fMaterials.fShaders.size(), 2u);
    // The two switches of a pair get opposite values, and the second round reverses them. Neither
    // swapped arguments nor a parameter left at its default could pass both rounds.
    for (const bool on : {true, false}) {
        bridge->fMaterials.UpdateShadersWithReflectionRefractionState(on, !on);
        bridge->fMaterials.UpdateShadersWithAdvancedIlluminationState(!on, on);
        for (const ShaderRef& shader : bridge->fMaterials.fShaders) {
            EXPECT_EQ(Bool(shader, "TrueReflections"), on);
            EXPECT_EQ(Bool(shader, "TrueRefractions"), !on);
            EXPECT_EQ(Bool(shader, "Diffuse Inter-reflection"), !on);
            EXPECT_EQ(Bool(shader, "Fast Diffuse Inter-reflection"), on);
        }
    }
}

// The ground plane takes its material's values, without reflection in a print preview.
TEST_F(MaterialTranslationTest, GroundPlaneShaderFollowsItsMaterial) {
    AddSceneMaterial("box").diffuse = {1.0f, 0.0f, 0.0f};
    KivMaterial& floor = AddSceneMaterial("floor");
    floor.groundPlane = 1;
    floor.diffuse = {0.0f, 0.0f, 1.0f};
    floor.reflectivity = 0.4f;
    // Points at material 1, so a ground-plane shader that took the first material would come out
    // red instead of blue.
    AddGroundPlane(1);
    Load();
    Update();
    const ShaderRef ground = bridge->fMaterials.fGroundPlaneShader;
    EXPECT_EQ(Floats(ground, "Diffuse", 3), (std::vector<float>{0.0f, 0.0f, 1.0f}));
    EXPECT_FLOAT_EQ(Float(ground, "Reflection"), 0.4f);
    bridge->fPrintPreview.f3DPrintPreview = true;
    Update();
    EXPECT_FLOAT_EQ(Float(ground, "Reflection"), 0.0f);
    // Reflection is dropped for the shader alone: the scene's material must keep its 0.4, or
    // leaving the preview would not bring the reflection back.
    EXPECT_FLOAT_EQ(floor.reflectivity, 0.4f);
}

// No scene materials are added, so Update has to reach the edge, vertex and tool-path shaders
// without relying on a material list.
TEST_F(MaterialTranslationTest, PrimitiveShadersTakeSettingsAndToolPathMaterials) {
    bridge->fLastRenderSettings.edgeColor = {0.1f, 0.2f, 0.3f};
    bridge->fLastRenderSettings.vertexColor = {0.4f, 0.5f, 0.6f};
    bridge->fPrimitives.EdgeShader().fShader =
        bridge->mpContext->createShader("MarvaneUnshadedColorShader");
    bridge->fPrimitives.VertexShader().fShader =
        bridge->mpContext->createShader("MarvaneUnshadedColorShader");
    QuorExtraShaderForPrimitives road;
    road.fShader = bridge->mpContext->createShader("MarvaneUberShader");
    road.fMaterial.diffuse = {0.7f, 0.7f, 0.7f};
    // The list gets a copy of the entry, but both copies refer to the same shader object. That is
    // why road.fShader can be read below to see what Update wrote.
    bridge->fPrimitives.ToolPathShaders().push_back(road);
    // Vertex colours are expected for the flat and smooth styles only; constant and bounding box
    // use the colour from the settings.
    const struct {
        uint64_t style;
        bool vertexColours;
    } styles[] = {{KivEdgeStyle::Constant, false},
                  {KivEdgeStyle::Flat, true},
                  {KivEdgeStyle::Smooth, true},
                  {KivEdgeStyle::BoundingBox, false}};
    Load();
    for (const auto& s : styles) {
        bridge->fLastRenderSettings.vertexStyle = s.style;
        Update();
        EXPECT_EQ(Bool(bridge->fPrimitives.VertexShader().fShader, "UseVertexColor"),
                  s.vertexColours)
            << s.style;
    }
    // The settings' colours have three channels, and the fourth value passed is 1.
    EXPECT_EQ(Floats(bridge->fPrimitives.EdgeShader().fShader, "ConstantColor", 4),
              (std::vector<float>{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(Floats(bridge->fPrimitives.VertexShader().fShader, "ConstantColor", 4),
              (std::vector<float>{0.4f, 0.5f, 0.6f, 1.0f}));
    EXPECT_EQ(Floats(road.fShader, "Diffuse", 3), (std::vector<float>{0.7f, 0.7f, 0.7f}));
}

// A material added after loading must not take the ground plane's shader, and the preview
// list of the old count must not be read past its end.
TEST_F(MaterialTranslationTest, ChangedMaterialCountRebuildsInsteadOfSharingShaders) {
    AddSceneMaterial("box").diffuse = {1.0f, 0.0f, 0.0f};
    KivMaterial& floor = AddSceneMaterial("floor");
    floor.groundPlane = 1;
    floor.diffuse = {0.0f, 0.0f, 1.0f};
    AddGroundPlane(1);
    Load();
    ASSERT_EQ(bridge->fMaterials.fShaders.size(), 3u);
    EXPECT_FALSE(bridge->MaterialShadersOutOfStep());
    // Keeps the old ground-plane shader alive through the rebuild, so it can still be inspected
    // and compared by address.
    const ShaderRef oldGround = bridge->fMaterials.fGroundPlaneShader;

    KivMaterial& added = AddSceneMaterial("new");
    added.diffuse = {0.0f, 1.0f, 0.0f};
    GiveMap(added, KivTexturePurpose::Bump, 3, "bump.png");
    added.maps[KivTexturePurpose::Bump].strength = 0.33f;
    // There are now three materials and still three shaders, yet the last shader belongs to the
    // ground plane. The check must expect 3 + 1 = 4, since comparing the bare counts would report
    // a match.
    EXPECT_TRUE(bridge->MaterialShadersOutOfStep());
    // Index 2 is the new material in one list and the ground plane in the other. An update by
    // index alone would paint the floor green and give it the bump strength 0.33.
    Update();
    // The floor has no bump map, so only the new material could have set this.
    EXPECT_FLOAT_EQ(Float(oldGround, "Bump Strength"), 1.0f);
    EXPECT_EQ(Floats(oldGround, "Diffuse", 3), (std::vector<float>{0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(bridge->fRecreateTexturesAndShaders);

    Load();
    ASSERT_EQ(bridge->fMaterials.fShaders.size(), 4u);
    EXPECT_TRUE(bridge->fMaterials.fShaders.back() == bridge->fMaterials.fGroundPlaneShader);
    // The slot that held the ground plane's shader now belongs to the new material and must have a
    // shader of its own.
    EXPECT_FALSE(bridge->fMaterials.fShaders[2] == oldGround);
    EXPECT_FALSE(bridge->MaterialShadersOutOfStep());
    // The meshes still hold the old shaders: the next first pass rebuilds everything.
    EXPECT_TRUE(bridge->fRecreateTexturesAndShaders);
    Update();
    EXPECT_EQ(Floats(bridge->fMaterials.fShaders[2], "Diffuse", 3),
              (std::vector<float>{0.0f, 1.0f, 0.0f}));

    bridge->fPrintPreview.fGeometryPreviewMaterial = true;
    // Both entries share one material object. What matters here is the length, two against three
    // scene materials.
    bridge->fMaterials.fGeometryPreviewMaterials.assign(2, boost::make_shared<KivMaterial>());
    EXPECT_TRUE(bridge->MaterialShadersOutOfStep());
    Update();  // three materials, two copies: read nothing beyond the copies
}

// One preview copy stands for two materials, so Load must throw before it indexes the preview
// list. The code is thrown by value and caught as KivErrorCode, and ADD_FAILURE is reached only if
// Load returns normally.
TEST_F(MaterialTranslationTest, PreviewListOfAnotherSizeIsRefused) {
    AddSceneMaterial("a");
    AddSceneMaterial("b");
    bridge->fPrintPreview.fGeometryPreviewMaterial = true;
    bridge->fMaterials.fGeometryPreviewMaterials.assign(1, boost::make_shared<KivMaterial>());
    try {
        Load();
        ADD_FAILURE() << "a short preview list was accepted";
    } catch (KivErrorCode code) {
        EXPECT_EQ(code, kKivErrOutOfMemory);
    }
}

// The preview copies through the scene's material list: the host's override for material 1
// with the scene's bump, opacity and normal maps and transparency; material 0 unchanged.
TEST_F(MaterialTranslationTest, GeometryPreviewCopiesCombineOverrideAndSceneMaps) {
    KivMaterial& plain = AddSceneMaterial("plain");
    plain.diffuse = {0.3f, 0.3f, 0.3f};
    KivMaterial& textured = AddSceneMaterial("textured");
    textured.transparency = 0.6f;
    GiveMap(textured, KivTexturePurpose::Diffuse, 5, "shared.png");
    // Uses the same layer and name as the diffuse map, which sets up the case in which the copy
    // must record that opacity shares the diffuse texture.
    GiveMap(textured, KivTexturePurpose::Opacity, 5, "shared.png");
    GiveMap(textured, KivTexturePurpose::Bump, 6, "bump.png");
    GiveMap(textured, KivTexturePurpose::Specular, 7, "spec.png");
    // The word override is special only after a member function's declarator, so it is a valid
    // variable name here.
    KivMaterial override{};
    std::strcpy(override.name, "printer red");
    override.diffuse = {1.0f, 0.0f, 0.0f};
    GiveMap(override, KivTexturePurpose::Diffuse, 9, "override.png");

    auto scene = boost::make_shared<SceneWithMaterials>();
    auto list = boost::make_shared<KivMaterialListDataSourceImplementation>();
    for (KivMaterial* material : displayList.materials)
        list->AddMaterial(boost::make_shared<KivMaterialDataSourceImplementation>(material));
    scene->mMaterials = list;
    auto state = std::make_unique<RenderState>();
    KivGeometryPreviewMaterialOverride entry;
    entry.materialIndex = 1;
    entry.material = &override;
    state->geometryPreviewOverrides = &entry;
    state->geometryPreviewOverrideCount = 1;
    // The stamp is carried as the bit pattern of a double. It must be reinterpreted, not
    // converted: a numeric conversion would give about 4.6e18 instead of 3.0.
    state->geometryPreviewStamp = 0x4008000000000000ull;  // the bits of 3.0
    bridge->fSceneDataSource = scene;
    bridge->fRenderStatePtr = state.get();
    bridge->fPrintPreview.fGeometryPreviewMaterial = true;

    bridge->SynchronizeGeometryPreviewMaterialList();
    ASSERT_EQ(bridge->fMaterials.fGeometryPreviewMaterials.size(), 2u);
    EXPECT_EQ(bridge->fPrintPreview.fGeometryPreviewMaterialStamp, 3.0);
    const KivMaterial& copy0 = *bridge->fMaterials.fGeometryPreviewMaterials[0];
    // Compares every byte of the record, padding included, so the copy has to be a bytewise one.
    EXPECT_EQ(std::memcmp(&copy0, &plain, sizeof plain), 0);
    const KivMaterial& copy1 = *bridge->fMaterials.fGeometryPreviewMaterials[1];
    EXPECT_STREQ(copy1.name, "printer red");
    EXPECT_EQ(copy1.diffuse.red, 1.0f);
    EXPECT_EQ(copy1.transparency, 0.6f);
    // Both the override and the scene material have a diffuse map, and neither may appear in the
    // copy. The specular map of the scene material is left out as well.
    EXPECT_EQ(copy1.maps[KivTexturePurpose::Diffuse].path[0], '\0');
    EXPECT_EQ(copy1.maps[KivTexturePurpose::Specular].path[0], '\0');
    EXPECT_STREQ(copy1.maps[KivTexturePurpose::Bump].path, "bump.png");
    EXPECT_STREQ(copy1.maps[KivTexturePurpose::Opacity].path, "shared.png");
    // The diffuse map itself is gone from the copy, so this mark is what still tells that opacity
    // used the same texture.
    EXPECT_EQ(copy1.maps[KivTexturePurpose::Opacity].hostValues2896[0],
              kKivOpacitySharesDiffuseTexture);

    // Loading under the preview shades material 1 with the override's colours.
    Load();
    Update();
    EXPECT_EQ(Floats(bridge->fMaterials.fShaders[1], "Diffuse", 3),
              (std::vector<float>{1.0f, 0.0f, 0.0f}));

    // An override that is the scene's own record is taken unchanged; no state, no copy.
    entry.material = &textured;
    std::vector<boost::shared_ptr<const KivMaterial>> copies;
    // The state still points to entry, so the change of its material takes effect without setting
    // the state again. The specular map, dropped from the combined copy above, is present this
    // time.
    AddGeometryPreviewMaterialToMaterialVector(copies, 1, state.get(), list);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_STREQ(copies[0]->maps[KivTexturePurpose::Specular].path, "spec.png");
    AddGeometryPreviewMaterialToMaterialVector(copies, 1, nullptr, list);
    EXPECT_EQ(copies.size(), 1u);
    // Neither a scene material nor an override: a fresh material keeps the list in step.
    AddGeometryPreviewMaterialToMaterialVector(copies, 7, state.get(), list);
    // Index 7 matches nothing, yet an element is appended. Leaving it out would shift the later
    // copies away from the indices of their materials.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_FLOAT_EQ(copies[1]->diffuse.red, kKivDefaultDiffuse);

    bridge->fPrintPreview.fGeometryPreviewMaterial = false;
    // Synchronising with the preview switched off empties the list, so no copies remain for a
    // later load to pick up.
    bridge->SynchronizeGeometryPreviewMaterialList();
    EXPECT_TRUE(bridge->fMaterials.fGeometryPreviewMaterials.empty());
    // The state, the entry and the override all end with this test body, before the fixture
    // releases the bridge.
    bridge->fRenderStatePtr = nullptr;
}

}  // namespace
