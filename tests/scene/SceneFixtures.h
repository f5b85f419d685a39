#pragma once
// Small host scenes for the scene-preparation and scene-query tests, built from the records
// as the host builds them: meshes from the standard allocator, materials, lights and key
// frames from the engine allocator, all owned by the scene and released with it.
//
//   SceneFixtures::ScenePtr scene = SceneFixtures::SceneOf({SceneFixtures::Quad(0, 2)});
//   SceneFixtures::AddMaterial(*scene, "red");
//   KivLight* light = SceneFixtures::AddLight(*scene, "", KivLightKind::Point);

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <vector>

#include "scene/source/KivKeyFrame.h"
#include "scene/source/KivKeyFrameRecord.h"
#include "scene/source/KivLight.h"
#include "scene/source/KivLightRecord.h"
#include "scene/source/KivMaterial.h"
#include "scene/source/KivMaterialRecord.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"
#include "scene/source/KivSceneLists.h"
#include "scene/source/KivSceneRecord.h"
#include "tests/scene/MeshShapes.h"

namespace SceneFixtures {

struct SceneDeleter {
    void operator()(KivScene* scene) const { KivKillScene(scene); }
};
using ScenePtr = std::unique_ptr<KivScene, SceneDeleter>;

inline ScenePtr SceneOf(std::initializer_list<KivMesh*> meshes) {
    ScenePtr scene(KivCreateAndInitializeScene());
    for (KivMesh* mesh : meshes)
        scene->meshes.push_back(mesh);
    return scene;
}

inline void Name(char (&field)[256], const char* name) {
    std::snprintf(field, sizeof(field), "%s", name);
}

// A unit square in the plane z = 0 as quads (or triangles) of the given materials, one face
// per material, named name; each face a copy of the same four (three) corners.
inline KivMesh* Faces(const char* name, const std::vector<int>& materials, bool triangles = false) {
    std::vector<std::vector<int>> polygons;
    for (std::size_t f = 0; f < materials.size(); ++f)
        polygons.push_back(triangles ? std::vector<int>{0, 1, 2} : std::vector<int>{0, 1, 2, 3});
    KivMesh* mesh =
        MeshShapes::FromPolygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, polygons).release();
    Name(mesh->name, name);
    for (std::size_t f = 0; f < materials.size(); ++f)
        mesh->faces[f].materialIndex = materials[f];
    return mesh;
}

inline KivMaterial* AddMaterial(KivScene& scene, const char* name) {
    KivMaterial* material = KivCreateMaterial();
    Name(material->name, name);
    scene.materials.push_back(material);
    return material;
}

inline KivLight* AddLight(KivScene& scene, const char* name, KivLightKind kind, bool on = true) {
    KivLight* light = KivCreateLight();
    Name(light->list.name, name);
    light->kind = kind;
    light->on = on ? 1 : 0;
    KivListAdd(KivListHead(scene.lights), &light->list);
    return light;
}

inline KivKeyFrame* AddKeyFrame(KivScene& scene, const char* name, uint32_t node,
                                uint32_t parent = kKivNoParentNode) {
    KivKeyFrame* keyFrame = KivCreateKeyframe();
    Name(keyFrame->list.name, name);
    keyFrame->nodeID = node;
    keyFrame->parentNodeID = parent;
    KivListAdd(KivListHead(scene.keyFrames), &keyFrame->list);
    return keyFrame;
}

inline std::vector<const KivKeyFrame*> KeyFrames(const KivScene& scene) {
    std::vector<const KivKeyFrame*> all;
    for (const KivKeyFrame* k = scene.keyFrames; k != nullptr; k = KivListNext(k))
        all.push_back(k);
    return all;
}

}  // namespace SceneFixtures
