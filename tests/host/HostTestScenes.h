#pragma once
// Small scenes for the host tests, built with the host's own scene code: a textured ground
// square under a sphere and a box, lit by one soft point light.

#include <string>

#include "host/DemoScene.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"

namespace host_tests {

// An 8 × 8 checkerboard of two greys, side pixels a side.
inline marvane_host::RgbaImage Checker(int side) {
    marvane_host::RgbaImage image;
    image.width = image.height = side;
    image.pixels.resize(std::size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool odd = ((x * 8 / side) + (y * 8 / side)) % 2 != 0;
            uint8_t* p = image.At(x, y);
            p[0] = p[1] = p[2] = odd ? 40 : 220;
            p[3] = 255;
        }
    return image;
}

// False with the reason in error.
inline bool BuildSmallScene(marvane_host::HostScene& scene,
                            marvane_host::HostTextureStore& textures, std::string& error) {
    using namespace marvane_host;
    HostMaterialData ground;
    ground.name = "Ground";
    ground.diffuseTexture = textures.Add("checker", Checker(64));
    ground.diffuseTextureName = "checker";
    HostMaterialData red;
    red.name = "Red";
    red.diffuse = {0.8f, 0.1f, 0.1f};
    const int32_t g = scene.AddMaterial(ground);
    const int32_t r = scene.AddMaterial(red);
    if (!scene.AddMesh(GroundMesh("Ground", 4.0f, 0.0f, g)) ||
        !scene.AddMesh(SphereMesh("Ball", {0.0f, 1.0f, 0.0f}, 1.0f, 12, 24, r)) ||
        !scene.AddMesh(BoxMesh("Box", {1.8f, 0.5f, 0.5f}, {1, 1, 1}, 20.0f, g))) {
        error = "the test meshes were refused";
        return false;
    }
    HostLightData light;
    light.kind = KivLightKind::Point;
    light.position = {-3.0f, 6.0f, 3.0f};
    light.shadowSoftness = 5.0f;
    scene.AddLight(light);
    return scene.Finish(error);
}

}  // namespace host_tests
