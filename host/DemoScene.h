#pragma once
// The built-in scene that the renderer draws when it is given no model: a glass sphere,
// a mirror sphere and a textured box standing on a checkered ground, lit by a soft-shadowed
// point light, a dim fill light and a sky-blue environment light, which the mirror and the
// glass reflect. Units are metres, Y up, the ground at y = 0.

#include <string>

#include "host/FrameRenderer.h"
#include "host/HostScene.h"

namespace marvane_host {

class HostTextureStore;

// Adds the demo's meshes, materials, lights and textures, the checkered ground unless told
// otherwise; the caller finishes the scene.
bool AddDemoScene(HostScene& scene, HostTextureStore& textures, std::string& error,
                  bool ground = true);
// The share of the scene that the demo's ground mirrors by default.
inline constexpr float kDemoGroundReflection = 0.15f;
// The demo's sky as the scene's environment image, on the ground-plane material: a blue sky
// over a warm horizon and a grey ground. With a reflection above 0 the engine's ground plane
// lies on the checkered ground and mirrors the scene by that share. False when memory ran
// out.
bool AddDemoEnvironment(HostScene& scene, HostTextureStore& textures,
                        float groundReflection = 0.0f);
// A spot light above and right of the demo's box, aimed at it.
HostLightData DemoSpotLight();
HostCamera DemoCamera();

// The material preview's scene: one sphere on a small floor, its material (named "sphere",
// as the engine looks it up) the demo's picture material.
bool AddPreviewSphereScene(HostScene& scene, HostTextureStore& textures, std::string& error);
HostCamera PreviewSphereCamera();

// Shapes with one index per corner, in world coordinates.
HostMeshData SphereMesh(const std::string& name, Float3 centre, float radius, int rings,
                        int segments, int32_t material);
// A box of the given size turned by yawDegrees about its vertical axis; each side its own
// four corners with the whole texture on it.
HostMeshData BoxMesh(const std::string& name, Float3 centre, Float3 size, float yawDegrees,
                     int32_t material);
// A light floor just below a model's box, three times as wide as the box, for its shadow.
bool AddFloorUnder(HostScene& scene, const KivBoundingBox& box);

// A square in the plane y = height, facing up.
HostMeshData GroundMesh(const std::string& name, float halfSize, float height, int32_t material);

}  // namespace marvane_host
