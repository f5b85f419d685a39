/*
 * Builds ready-made scene content in memory: pictures are painted pixel by pixel, shapes are
 * generated as indexed triangles, and both are registered with a HostTextureStore and a HostScene.
 * Indexes fix the order: a texture is added first because its material stores the returned index,
 * and a material before the mesh that carries its index. When a material or mesh is refused, the
 * building functions return false and leave what was already added in place, so a retry on the
 * same scene would add those parts twice. Cameras and the spot light are only returned, for the
 * caller to use.
 */
#include "host/DemoScene.h"

#include <algorithm>
#include <cmath>

#include "host/HostTextures.h"

namespace marvane_host {

namespace {

constexpr float kPi = static_cast<float>(M_PI);
// The floor under a model lies this fraction of the model's extent below its lowest point.
constexpr float kFloorGap = 1e-3f;
// The extent taken for a model that has none (all its points in one place).
constexpr float kSmallestFloorExtent = 1e-3f;
// The demo's checkered ground: half its side, at height 0.
constexpr float kDemoGroundHalfSize = 8.0f;
// The engine's ground plane lies this far above the checkered ground, so that the checker
// does not hide it in the depth test.
constexpr float kDemoGroundPlaneLift = 2e-3f;

// A checkerboard of squares of two colours, squares a side.
RgbaImage Checkerboard(int side, int squares, const uint8_t (&a)[3], const uint8_t (&b)[3]) {
    RgbaImage image;
    image.width = image.height = side;
    // The first factor is widened to std::size_t, so the whole product is computed in that type
    // rather than in int. At four bytes a pixel, a side of 1024 takes 4,194,304 bytes.
    image.pixels.resize(std::size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Multiplying before dividing gives the square's column and row even when side is no
            // multiple of squares. With side 1024 and 24 squares, x = 42 gives 1008 / 1024 = 0 and
            // x = 43 gives 1032 / 1024 = 1, so squares are 42 or 43 pixels wide. The top-left
            // square has an even sum and takes colour b.
            const bool odd = ((x * squares / side) + (y * squares / side)) % 2 != 0;
            uint8_t* p = image.At(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = odd ? a[c] : b[c];
            p[3] = 255;
        }
    return image;
}

// A picture that shows which way up it is: a warm gradient top to bottom, a blue band down
// the left side and a white dot in the top-left quarter.
RgbaImage OrientationPicture(int side) {
    RgbaImage image;
    image.width = image.height = side;
    image.pixels.resize(std::size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Dividing by side - 1 makes v exactly 0 on the first row and 1 on the last, so side
            // must be at least 2. The gradient runs from (230, 150, 40) to (110, 60, 80).
            const float v = static_cast<float>(y) / static_cast<float>(side - 1);
            const float dx = static_cast<float>(x) - side * 0.3f,
                        dy = static_cast<float>(y) - side * 0.3f;
            uint8_t* p = image.At(x, y);
            p[0] = static_cast<uint8_t>(230 - 120 * v);
            p[1] = static_cast<uint8_t>(150 - 90 * v);
            p[2] = static_cast<uint8_t>(40 + 40 * v);
            // The band and the dot are painted over the gradient, so they must come after it. At
            // side 512 the band covers x from 0 to 84.
            if (x < side / 6) {
                p[0] = 30;
                p[1] = 70;
                p[2] = 200;
            }
            // Comparing squared distances avoids a square root: the radius is a tenth of the side.
            // At side 512 the dot is centred on 153.6 with radius 51.2, so its left edge, near x =
            // 102, stays clear of the band.
            if (dx * dx + dy * dy < side * side * 0.01f) p[0] = p[1] = p[2] = 250;
            p[3] = 255;
        }
    return image;
}

// A latitude-longitude sky, rows from the zenith: blue above, pale at the horizon, grey below.
RgbaImage SkyPicture(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // The horizon falls between two rows when height is even: with 256 rows, row 127 has v =
        // 0.498 and is the last of the sky, row 128 has v = 0.502 and is the first of the ground.
        // The height must be at least 2.
        const float v = static_cast<float>(y) / static_cast<float>(height - 1);
        const float sky = std::clamp(v * 2.0f, 0.0f, 1.0f);  // 0 at the zenith, 1 at the horizon
        // For the clouds, x * 8 / width numbers the eighths of the width from 0 to 7, and the even
        // ones are painted. At width 512 that makes four bands of 64 pixels each.
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.At(x, y);
            if (v < 0.5f) {
                p[0] = static_cast<uint8_t>(60 + 180 * sky);
                p[1] = static_cast<uint8_t>(110 + 120 * sky);
                p[2] = static_cast<uint8_t>(200 + 30 * sky);
            } else {
                // The grey darkens from 150 at the horizon to 110 at the lowest row.
                p[0] = p[1] = p[2] = static_cast<uint8_t>(150 - 80 * (v - 0.5f));
            }
            // Sun-lit clouds in bands, so that a turn of the environment shows.
            if (v < 0.45f && ((x * 8 / width) % 2 == 0) && v > 0.2f) p[0] = p[1] = p[2] = 245;
            p[3] = 255;
        }
    }
    return image;
}

}  // namespace

// Lays a grid of rings + 1 rows by segments + 1 columns over the sphere and joins neighbouring
// grid points with triangles. With 48 rings and 96 segments that is 49 * 97 = 4753 vertices and 2
// * 96 * 47 = 9024 triangles. Both counts are divisors and must be above 0.
HostMeshData SphereMesh(const std::string& name, Float3 centre, float radius, int rings,
                        int segments, int32_t material) {
    HostMeshData mesh;
    mesh.name = name;
    mesh.material = material;
    for (int r = 0; r <= rings; ++r) {
        const float theta = kPi * static_cast<float>(r) / rings;  // from the north pole
        // The last column repeats the positions of the first, because the seam needs u = 0 on one
        // side and u = 1 on the other. Sharing those vertices would squeeze the whole picture
        // backwards into the last segment.
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2.0f * kPi * static_cast<float>(s) / segments;
            // The unit normal doubles as the direction from the centre to the vertex. The minus on
            // z makes u grow to the right when seen from outside, which keeps the picture
            // unmirrored and the winding below correct.
            const Float3 n = {std::sin(theta) * std::cos(phi), std::cos(theta),
                              -std::sin(theta) * std::sin(phi)};
            mesh.normals.push_back(n);
            mesh.positions.push_back(
                {centre[0] + radius * n[0], centre[1] + radius * n[1], centre[2] + radius * n[2]});
            mesh.uvs.push_back(
                {static_cast<float>(s) / segments, 1.0f - static_cast<float>(r) / rings});
        }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // Vertex a lies on ring r and b directly below it on ring r + 1; adding 1 moves one
            // column on. At the north pole a and a + 1 coincide, and at the south pole b and b + 1
            // do, so the triangle that would have no area there is left out.
            const int a = r * row + s, b = a + row;
            // Counter-clockwise seen from outside.
            if (r > 0) mesh.triangles.push_back({a, b, a + 1});
            if (r < rings - 1) mesh.triangles.push_back({a + 1, b, b + 1});
        }
    return mesh;
}

// Builds each side from its normal and two axes on a cube reaching from -1 to 1, then scales,
// turns and moves the corners into place. Corners are not shared between sides, since each side
// needs its own normal and texture coordinates: 24 vertices and 12 triangles.
HostMeshData BoxMesh(const std::string& name, Float3 centre, Float3 size, float yawDegrees,
                     int32_t material) {
    HostMeshData mesh;
    mesh.name = name;
    mesh.material = material;
    const float c = std::cos(yawDegrees * kPi / 180.0f), s = std::sin(yawDegrees * kPi / 180.0f);
    // Scaling comes before the turn, so size is measured along the box's own axes. A positive yaw
    // swings the +z side towards +x.
    auto place = [&](Float3 p) {
        const float x = p[0] * size[0] * 0.5f, y = p[1] * size[1] * 0.5f, z = p[2] * size[2] * 0.5f;
        return Float3{centre[0] + c * x + s * z, centre[1] + y, centre[2] - s * x + c * z};
    };
    // Normals are only turned: each lies along one axis of the box, so scaling could not change
    // its direction, and the result keeps unit length.
    auto turn = [&](Float3 n) { return Float3{c * n[0] + s * n[2], n[1], -s * n[0] + c * n[2]}; };
    // Each side: its outward normal and two axes u, v with u × v = normal.
    const Float3 sides[6][3] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const auto& side : sides) {
        const Float3 &n = side[0], &u = side[1], &v = side[2];
        const int base = static_cast<int>(mesh.positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& k : corners) {
            mesh.positions.push_back(
                place({n[0] + k[0] * u[0] + k[1] * v[0], n[1] + k[0] * u[1] + k[1] * v[1],
                       n[2] + k[0] * u[2] + k[1] * v[2]}));
            mesh.normals.push_back(turn(n));
            // v runs up the picture, 0 at its bottom row: the picture stands upright.
            mesh.uvs.push_back({(k[0] + 1) * 0.5f, (k[1] + 1) * 0.5f});
        }
        // The corners run counter-clockwise in the u, v plane, and since u × v is the normal, both
        // triangles face outwards.
        mesh.triangles.push_back({base, base + 1, base + 2});
        mesh.triangles.push_back({base, base + 2, base + 3});
    }
    return mesh;
}

HostMeshData GroundMesh(const std::string& name, float halfSize, float height, int32_t material) {
    HostMeshData mesh;
    mesh.name = name;
    mesh.material = material;
    // The corners run counter-clockwise seen from above, starting at -x, +z, so both triangles
    // face up like the normals. Reversing the order would turn the face down.
    mesh.positions = {{-halfSize, height, halfSize},
                      {halfSize, height, halfSize},
                      {halfSize, height, -halfSize},
                      {-halfSize, height, -halfSize}};
    mesh.normals.assign(4, Float3{0, 1, 0});
    mesh.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
    return mesh;
}

// Sizes the floor by the largest of the box's three extents, so a tall, thin model also gets room
// for its shadow. A box of 2 by 1 by 4 has extent 4, which gives a half side of 6 and a floor
// 0.004 below the lowest point.
bool AddFloorUnder(HostScene& scene, const KivBoundingBox& box) {
    HostMaterialData floor;
    floor.name = "Floor";
    floor.diffuse = {0.78f, 0.78f, 0.76f};
    floor.specular = {0.05f, 0.05f, 0.05f};
    const int32_t material = scene.AddMaterial(floor);
    const float extent = std::max({box.xMax - box.xMin, box.zMax - box.zMin, box.yMax - box.yMin});
    // A little below the lowest point, so that a flat model lying there is not drawn into
    // the floor's own plane.
    const float height = box.yMin - kFloorGap * std::max(extent, kSmallestFloorExtent);
    HostMeshData mesh = GroundMesh("Floor", 1.5f * extent, height, material);
    // GroundMesh centres its square on the origin, so it is shifted under the middle of the box;
    // the height is already right.
    for (Float3& p : mesh.positions) {
        p[0] += box.xCenter;
        p[2] += box.zCenter;
    }
    // The material is tested first, so a mesh carrying a negative material index is never added.
    return material >= 0 && scene.AddMesh(mesh);
}

bool AddDemoScene(HostScene& scene, HostTextureStore& textures, std::string& error,
                  bool withGround) {
    const int32_t checker =
        textures.Add("demo-ground-checker", Checkerboard(1024, 24, {236, 232, 222}, {70, 74, 84}));
    const int32_t picture = textures.Add("demo-box-picture", OrientationPicture(512));

    HostMaterialData ground;
    ground.name = "Ground";
    ground.diffuse = {0.9f, 0.9f, 0.9f};
    ground.specular = {0.05f, 0.05f, 0.05f};
    ground.diffuseTexture = checker;
    ground.diffuseTextureName = "demo-ground-checker";
    HostMaterialData glass;
    glass.name = "Glass";
    glass.diffuse = {0.95f, 0.97f, 1.0f};
    glass.specular = {1.0f, 1.0f, 1.0f};
    glass.shininess = 0.9f;
    glass.transparency = 0.92f;
    glass.reflectivity = 0.08f;
    glass.indexOfRefraction = 1.5f;
    HostMaterialData mirror;
    mirror.name = "Mirror";
    mirror.diffuse = {0.05f, 0.05f, 0.05f};
    mirror.specular = {1.0f, 1.0f, 1.0f};
    mirror.shininess = 1.0f;
    mirror.reflectivity = 0.95f;
    HostMaterialData box;
    box.name = "Picture Box";
    box.diffuse = {1.0f, 1.0f, 1.0f};
    box.specular = {0.25f, 0.25f, 0.25f};
    box.shininess = 0.4f;
    box.diffuseTexture = picture;
    box.diffuseTextureName = "demo-box-picture";
    HostMaterialData clay;
    clay.name = "Red Clay";
    clay.diffuse = {0.75f, 0.16f, 0.12f};
    clay.specular = {0.3f, 0.3f, 0.3f};
    clay.shininess = 0.5f;

    // The ground's material is added even when its mesh is left out.
    const int32_t groundIndex = scene.AddMaterial(ground);
    const int32_t glassIndex = scene.AddMaterial(glass);
    const int32_t mirrorIndex = scene.AddMaterial(mirror);
    const int32_t boxIndex = scene.AddMaterial(box);
    const int32_t clayIndex = scene.AddMaterial(clay);
    if (groundIndex < 0 || glassIndex < 0 || mirrorIndex < 0 || boxIndex < 0 || clayIndex < 0) {
        error = "out of memory for the demo's materials";
        return false;
    }
    // The chain stops at the first mesh that is refused. Each object rests on y = 0 because its
    // centre is as high as its radius or half height: 1.0 for the large spheres, 0.6 for the box
    // and 0.45 for the ball.
    const bool meshes =
        (!withGround ||
         scene.AddMesh(GroundMesh("Ground", kDemoGroundHalfSize, 0.0f, groundIndex))) &&
        scene.AddMesh(SphereMesh("Glass Sphere", {-1.35f, 1.0f, 0.2f}, 1.0f, 48, 96, glassIndex)) &&
        scene.AddMesh(
            SphereMesh("Mirror Sphere", {1.25f, 1.0f, -0.9f}, 1.0f, 48, 96, mirrorIndex)) &&
        scene.AddMesh(
            BoxMesh("Picture Box", {0.55f, 0.6f, 1.55f}, {1.2f, 1.2f, 1.2f}, 28.0f, boxIndex)) &&
        scene.AddMesh(SphereMesh("Clay Ball", {-0.2f, 0.45f, -2.3f}, 0.45f, 24, 48, clayIndex));
    if (!meshes) {
        error = "out of memory for the demo's meshes";
        return false;
    }

    HostLightData key;
    key.name = "Key Light";
    key.kind = KivLightKind::Point;
    key.position = {-4.0f, 7.0f, 4.5f};
    key.target = {0.0f, 0.0f, 0.0f};
    key.color = {1.0f, 0.96f, 0.9f};
    key.intensity = 1.1f;
    key.shadowSoftness = 6.0f;
    scene.AddLight(key);
    HostLightData fill;
    fill.name = "Fill Light";
    fill.kind = KivLightKind::Infinite;
    fill.position = {5.0f, 4.0f, -2.0f};
    fill.target = {0.0f, 0.0f, 0.0f};
    fill.color = {0.55f, 0.62f, 0.75f};
    fill.intensity = 0.35f;
    fill.shadowSoftness = 20.0f;
    scene.AddLight(fill);
    HostLightData sky;
    sky.name = "Sky";
    sky.kind = KivLightKind::ImageBased;
    sky.color = {0.62f, 0.74f, 0.9f};
    sky.intensity = 0.3f;
    scene.AddLight(sky);
    return true;
}

bool AddPreviewSphereScene(HostScene& scene, HostTextureStore& textures, std::string& error) {
    HostMaterialData sphere;
    sphere.name = "sphere";
    sphere.diffuse = {1.0f, 1.0f, 1.0f};
    sphere.specular = {0.4f, 0.4f, 0.4f};
    sphere.shininess = 0.6f;
    sphere.diffuseTexture = textures.Add("preview-picture", OrientationPicture(256));
    sphere.diffuseTextureName = "preview-picture";
    HostMaterialData floor;
    floor.name = "Preview Floor";
    floor.diffuseTexture =
        textures.Add("preview-floor", Checkerboard(256, 8, {200, 200, 200}, {120, 120, 120}));
    floor.diffuseTextureName = "preview-floor";
    const int32_t sphereIndex = scene.AddMaterial(sphere);
    const int32_t floorIndex = scene.AddMaterial(floor);
    // The materials are tested before the meshes that use them, so no mesh gets a negative index.
    // The sphere's centre height equals its radius, which sets it on the floor.
    if (sphereIndex < 0 || floorIndex < 0 ||
        !scene.AddMesh(
            SphereMesh("Preview Sphere", {0.0f, 1.0f, 0.0f}, 1.0f, 48, 96, sphereIndex)) ||
        !scene.AddMesh(GroundMesh("Preview Floor", 2.5f, 0.0f, floorIndex))) {
        error = "out of memory for the preview sphere scene";
        return false;
    }
    HostLightData key;
    key.name = "Preview Light";
    key.kind = KivLightKind::Point;
    key.position = {-3.0f, 5.0f, 4.0f};
    key.shadowSoftness = 8.0f;
    scene.AddLight(key);
    return true;
}

// The eye is about 5.4 units from the target, where 34 degrees span about 3.3 units, enough for
// the sphere's diameter of 2.
HostCamera PreviewSphereCamera() {
    HostCamera camera;
    camera.eye = {0.0f, 2.2f, 5.2f};
    camera.target = {0.0f, 0.9f, 0.0f};
    camera.fieldOfView = 34.0f;
    return camera;
}

bool AddDemoEnvironment(HostScene& scene, HostTextureStore& textures, float groundReflection) {
    HostMaterialData environment;
    environment.name = "Environment";
    environment.groundPlane = true;
    environment.environmentTexture = textures.Add("demo-sky", SkyPicture(512, 256));
    environment.environmentTextureName = "demo-sky";
    if (groundReflection > 0.0f) {
        // A black mirror, opaque by the reflection's share: over the checker it lays the
        // mirrored scene by that share, in the ray tracer as in the engine's ground-plane
        // pass, which both weigh the mirror image by the ground's opacity times its
        // reflectivity.
        environment.diffuse = {0.0f, 0.0f, 0.0f};
        environment.specular = {1.0f, 1.0f, 1.0f};
        environment.reflectivity = 1.0f;
        // A share of 0.15 gives a transparency of 0.85. Shares above 1 would make it negative, so
        // callers keep to at most 1.
        environment.transparency = 1.0f - groundReflection;
    }
    const int32_t material = scene.AddMaterial(environment);
    if (material < 0) return false;
    // Without a reflection the material alone is enough, as it carries the sky picture; no plane
    // mesh is added.
    if (groundReflection <= 0.0f) return true;
    HostMeshData plane =
        GroundMesh("Ground Plane", kDemoGroundHalfSize, kDemoGroundPlaneLift, material);
    // RenderFrame sets up the mirrored image only when it finds both a reflecting ground-plane
    // material and a ground-plane mesh, so this flag is needed as well as the one on the material.
    plane.groundPlane = true;
    return scene.AddMesh(plane);
}

// The target repeats the box's centre from AddDemoScene and must follow it if the box moves. The
// caller adds the light to the scene.
HostLightData DemoSpotLight() {
    HostLightData spot;
    spot.name = "Spot Light";
    spot.kind = KivLightKind::Spot;
    spot.position = {2.8f, 3.2f, 3.0f};
    spot.target = {0.55f, 0.6f, 1.55f};
    spot.intensity = 0.6f;
    spot.coneAngle = 30.0f;
    spot.hotspotAngle = 20.0f;
    return spot;
}

HostCamera DemoCamera() {
    HostCamera camera;
    camera.eye = {2.6f, 3.4f, 7.6f};
    camera.target = {-0.1f, 0.7f, -0.2f};
    camera.fieldOfView = 38.0f;
    return camera;
}

}  // namespace marvane_host
