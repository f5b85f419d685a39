#pragma once
// The document's 3D scene as the host hands it over: lights and cameras as linked lists,
// meshes and materials as vectors of pointers (storage from the standard allocator), the
// key frames, the scene box and a few scene-wide values. 960 bytes. The scene owns all of
// it; its release is the scene model's. The default constructor gives the state in which
// scene creation leaves a new scene; kKivBlankRecord gives the bare zero fill.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/math/KivValueTypes.h"
#include "scene/source/KivBlankRecord.h"
#include "scene/source/KivSceneAuxiliaryLists.h"

struct KivCamera;
struct KivKeyFrame;
struct KivLight;
struct KivMaterial;
struct KivMesh;

inline constexpr float kKivDefaultFrameRate = 30.0f;

struct KivScene {
    explicit KivScene(KivBlankRecord) {}
    KivScene() : KivScene(kKivBlankRecord) {
        hostFloat84 = 1.0f;
        frameRate = kKivDefaultFrameRate;
        std::strcpy(name, "Scene");
    }
    // The scene owns its objects through these pointers; it is never copied as a whole.
    KivScene(const KivScene&) = delete;
    KivScene& operator=(const KivScene&) = delete;

    KivLight* lights = nullptr;    // head of the light list
    KivCamera* cameras = nullptr;  // head of the camera list
    std::vector<KivMesh*> meshes;
    std::vector<KivMaterial*> materials;    // a face's material index indexes it
    KivKeyFrame* keyFrames = nullptr;       // head of the key-frame list
    KivColor ambient = {0.0f, 0.0f, 0.0f};  // the frame's ambient is this plus ambient2
    float hostFloat84 = 0.0f;               // 1.0 in a new scene; not read
    char hostText88[256] = {};              // not read
    int32_t hostValue344 = 0;               // not read
    int32_t hostValue348 = 0;               // not read
    float frameRate = 0.0f;                 // frames per second
    KivColor ambient2 = {0.0f, 0.0f, 0.0f};
    char name[256] = {};
    KivBoundingBox boundingBox = {};                   // over all meshes but ground planes
    int32_t faceTotal = 0;                             // written by scene preparation
    char* hostString = nullptr;                        // owned, released with the scene
    KivSceneAuxiliaryLists* auxiliaryLists = nullptr;  // owned, released with the scene
    uint8_t groundPlaneOff = 0;  // no invisible shadow catchers and reflectors
    // The scene contains a super-resolution lighting-effect texture: no cross-section
    // update, no invisible shadow catchers and reflectors.
    uint8_t lightingEffectTextureContainer = 0;
    uint8_t hostData682[2] = {};
    uint8_t hostFlag684 = 0;
    uint8_t reserved685[3] = {};
    KivUpDirection up = kKivYUp;
    uint8_t hostFlag692 = 0;
    uint8_t reserved693[3] = {};
    int32_t hostValue696 = 0;
    int32_t hostValue700 = 0;
    char hostText704[256] = {};  // not read
};
static_assert(sizeof(KivScene) == 960);
static_assert(offsetof(KivScene, lights) == 0);
static_assert(offsetof(KivScene, cameras) == 8);
static_assert(offsetof(KivScene, meshes) == 16);
static_assert(offsetof(KivScene, materials) == 40);
static_assert(offsetof(KivScene, keyFrames) == 64);
static_assert(offsetof(KivScene, ambient) == 72);
static_assert(offsetof(KivScene, hostFloat84) == 84);
static_assert(offsetof(KivScene, hostText88) == 88);
static_assert(offsetof(KivScene, hostValue344) == 344);
static_assert(offsetof(KivScene, hostValue348) == 348);
static_assert(offsetof(KivScene, frameRate) == 352);
static_assert(offsetof(KivScene, ambient2) == 356);
static_assert(offsetof(KivScene, name) == 368);
static_assert(offsetof(KivScene, boundingBox) == 624);
static_assert(offsetof(KivScene, faceTotal) == 660);
static_assert(offsetof(KivScene, hostString) == 664);
static_assert(offsetof(KivScene, auxiliaryLists) == 672);
static_assert(offsetof(KivScene, groundPlaneOff) == 680);
static_assert(offsetof(KivScene, lightingEffectTextureContainer) == 681);
static_assert(offsetof(KivScene, hostData682) == 682);
static_assert(offsetof(KivScene, hostFlag684) == 684);
static_assert(offsetof(KivScene, reserved685) == 685);
static_assert(offsetof(KivScene, up) == 688);
static_assert(offsetof(KivScene, hostFlag692) == 692);
static_assert(offsetof(KivScene, reserved693) == 693);
static_assert(offsetof(KivScene, hostValue696) == 696);
static_assert(offsetof(KivScene, hostValue700) == 700);
static_assert(offsetof(KivScene, hostText704) == 704);
