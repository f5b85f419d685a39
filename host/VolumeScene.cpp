/*
 * Builds a volume from computed greyscale slices, each a textured quad in one shared mesh. Density
 * gives the grey at a point, Layer samples it over one slice, and AddVolumeScene stores each layer
 * as a texture with its own material. Once the mesh is in the scene, its faces are pointed at
 * those materials one by one. The order of materials, quads and faces must therefore agree.
 */
#include "host/VolumeScene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/HostImage.h"
#include "host/HostTextures.h"
#include "scene/source/KivMesh.h"
#include "scene/source/KivScene.h"

namespace marvane_host {

namespace {

constexpr float kHalfSize = 1.0f;
constexpr float kShellRadius = 0.8f;
constexpr float kShellWidth = 0.08f;
constexpr float kCoreRadius = 0.25f;

// The grey level at a point of [-1, 1]^3: a faint sphere, a dense shell and a bright core.
uint8_t Density(float x, float y, float z) {
    const float r = std::sqrt(x * x + y * y + z * z);
    // The veil fades outward from the centre: at r = 0.4 it gives 0.25 * 0.5 + 0.1 = 0.225, or
    // grey 57.
    float value = r < kShellRadius ? 0.25f * (1.0f - r / kShellRadius) + 0.1f : 0.0f;
    // The shell is a peak of 1 at r = 0.8 that falls to 0 at 0.72 and 0.88; the maximum keeps the
    // veil where it is the brighter of the two.
    value = std::max(value, 1.0f - std::fabs(r - kShellRadius) / kShellWidth);
    if (r < kCoreRadius) value = 1.0f;
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Layer z as an opaque grey image, rows from the top.
RgbaImage Layer(int z, int edge) {
    RgbaImage image;
    image.width = image.height = edge;
    image.pixels.resize(static_cast<size_t>(edge) * edge * 4);
    // Samples lie at cell centres: an edge of 4 gives -0.75, -0.25, 0.25 and 0.75, symmetric about
    // the origin.
    const auto coordinate = [edge](int i) { return (i + 0.5f) / edge * 2.0f - 1.0f; };
    for (int row = 0; row < edge; ++row) {
        for (int column = 0; column < edge; ++column) {
            // The row is negated because rows run downward while Y points up.
            const uint8_t grey = Density(coordinate(column), -coordinate(row), coordinate(z));
            uint8_t* pixel = image.At(column, row);
            pixel[0] = pixel[1] = pixel[2] = grey;
            pixel[3] = 255;
        }
    }
    return image;
}

}  // namespace

bool AddVolumeScene(HostScene& scene, HostTextureStore& textures, std::string& error, int edge) {
    // Tested before anything is added, so this failure leaves the scene and the textures
    // unchanged.
    if (edge < 2) {
        error = "a volume needs at least two slices";
        return false;
    }
    HostMaterialData none;
    none.name = "volume";
    // This untextured material is meant to take index 0. The face indices set at the end count on
    // it, so the scene must hold no materials before the call.
    scene.AddMaterial(none);

    HostMeshData mesh;
    mesh.name = "volume";
    for (int z = 0; z < edge; ++z) {
        const std::string name = "slice " + std::to_string(z);
        HostMaterialData material;
        material.name = name;
        material.diffuse = {1.0f, 1.0f, 1.0f};
        material.diffuseTexture = textures.Add(name, Layer(z, edge));
        material.diffuseTextureName = name;
        const int32_t index = scene.AddMaterial(material);

        // The same cell centre that Layer sampled, so the quad lies at the depth its image shows:
        // slice 0 of 64 is at -0.984375.
        const float depth = (z + 0.5f) / edge * 2.0f * kHalfSize - kHalfSize;
        // Each slice has its own four corners, and its triangles count from the first of them.
        const auto first = static_cast<int32_t>(mesh.positions.size());
        mesh.positions.push_back({-kHalfSize, -kHalfSize, depth});
        mesh.positions.push_back({kHalfSize, -kHalfSize, depth});
        mesh.positions.push_back({kHalfSize, kHalfSize, depth});
        mesh.positions.push_back({-kHalfSize, kHalfSize, depth});
        for (const Float2 uv : {Float2{0, 0}, Float2{1, 0}, Float2{1, 1}, Float2{0, 1}})
            mesh.uvs.push_back(uv);
        for (int k = 0; k < 4; ++k)
            mesh.normals.push_back({0.0f, 0.0f, 1.0f});
        // The two faces of a slice share its material; the mesh's material is the first.
        mesh.triangles.push_back({first, first + 1, first + 2});
        mesh.triangles.push_back({first, first + 2, first + 3});
        if (z == 0) mesh.material = index;
    }
    if (!scene.AddMesh(mesh)) {
        error = "out of memory for the volume mesh";
        return false;
    }
    // The mesh just added is expected to be the last in the scene's list.
    KivMesh* added = scene.Scene()->meshes.back();
    added->volume = 1;
    // Two triangles were pushed per slice, so faces 0 and 1 get material 1, and faces 6 and 7 get
    // material 4. Changing the number of triangles per slice breaks this division.
    for (int f = 0; f < added->faceCount; ++f)
        added->faces[f].materialIndex = 1 + f / 2;
    return true;
}

HostCamera VolumeCamera() {
    HostCamera camera;
    // About 5.8 units from the centre, well outside the volume, whose corners lie about 1.73 from
    // it.
    camera.eye = {2.8f, 2.2f, 4.6f};
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.fieldOfView = 35.0f;
    return camera;
}

}  // namespace marvane_host
