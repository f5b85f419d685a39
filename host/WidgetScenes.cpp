/*
 * Assembles three small widget scenes from boxes, frustums and spheres: axis handles, a
 * directional light's trackball and an image-based light's pair of balls. Each builder adds a
 * material first, since a mesh carries the index that AddMaterial returned. A mesh that cannot be
 * added ends the build with an out-of-memory message. Finish comes last, after everything has been
 * added, and its result is the builder's.
 */
#include "host/WidgetScenes.h"

#include <cmath>

#include "host/DemoScene.h"

namespace marvane_host {

namespace {

constexpr float kPi = static_cast<float>(M_PI);

// An axis-aligned box, low to high; the preparation gives it its normals.
HostMeshData AlignedBoxMesh(const char* name, const Float3& low, const Float3& high,
                            int32_t material) {
    HostMeshData mesh;
    mesh.name = name;
    mesh.material = material;
    // The bits of i choose the corner: bit 0 is x, bit 1 is y and bit 2 is z, so corner 5 is high
    // x, low y, high z. The triangle table below relies on this numbering.
    for (int i = 0; i < 8; ++i)
        mesh.positions.push_back(
            {i & 1 ? high[0] : low[0], i & 2 ? high[1] : low[1], i & 4 ? high[2] : low[2]});
    // Two triangles a side, in the order -Z, +Z, -Y, +Y, -X, +X, all counter-clockwise seen from
    // outside. Swapping two indices would turn a triangle inward.
    mesh.triangles = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                      {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return mesh;
}

// A closed frustum about the z axis from (0, 0, z0) with radius r0 to (0, 0, z1) with radius
// r1 (0 makes a cone's point), z1 above z0; its side and each cap have their own normals.
HostMeshData FrustumMesh(const char* name, float z0, float r0, float z1, float r1, int segments,
                         int32_t material) {
    HostMeshData mesh;
    mesh.name = name;
    mesh.material = material;
    // A side that widens upward tilts its normal down: radius 0 to 0.12 over a height of 0.3 gives
    // -0.4, and length about 1.077 brings the normal back to unit size. Equal heights would divide
    // by zero.
    const float slope = (r0 - r1) / (z1 - z0);  // the side normal's z per unit of radius
    const float length = std::sqrt(1.0f + slope * slope);
    // The last step repeats the place of the first, so 16 segments make 17 pairs of vertices and
    // the side triangles can use a + 2 and a + 3 without wrapping.
    for (int s = 0; s <= segments; ++s) {
        const float phi = 2.0f * kPi * static_cast<float>(s) / segments;
        const float c = std::cos(phi), n = std::sin(phi);
        mesh.positions.push_back({r0 * c, r0 * n, z0});
        mesh.positions.push_back({r1 * c, r1 * n, z1});
        mesh.normals.push_back({c / length, n / length, slope / length});
        mesh.normals.push_back({c / length, n / length, slope / length});
    }
    for (int s = 0; s < segments; ++s) {
        const int a = 2 * s;  // counter-clockwise seen from outside
        mesh.triangles.push_back({a, a + 2, a + 1});
        mesh.triangles.push_back({a + 1, a + 2, a + 3});
    }
    const auto cap = [&](float z, float r, float facing) {
        // A cone's point has no area to close, so it gets no cap.
        if (r <= 0.0f) return;
        // Taken before the centre is pushed, so it is that vertex's index. The cap has its own rim
        // vertices because the side's carry slanted normals.
        const int centre = static_cast<int>(mesh.positions.size());
        mesh.positions.push_back({0.0f, 0.0f, z});
        mesh.normals.push_back({0.0f, 0.0f, facing});
        for (int s = 0; s < segments; ++s) {
            const float phi = 2.0f * kPi * static_cast<float>(s) / segments;
            mesh.positions.push_back({r * std::cos(phi), r * std::sin(phi), z});
            mesh.normals.push_back({0.0f, 0.0f, facing});
        }
        for (int s = 0; s < segments; ++s) {
            // The rim holds no repeated vertex, so the last segment wraps: with 16 segments, s =
            // 15 joins centre + 16 to centre + 1.
            const int a = centre + 1 + s, b = centre + 1 + (s + 1) % segments;
            // The lower cap is seen from below, so its order is reversed to stay counter-clockwise
            // from outside.
            mesh.triangles.push_back(facing > 0.0f ? std::array<int32_t, 3>{centre, a, b}
                                                   : std::array<int32_t, 3>{centre, b, a});
        }
    };
    cap(z0, r0, -1.0f);
    cap(z1, r1, 1.0f);
    return mesh;
}

int32_t AddPlainMaterial(HostScene& widget, const char* name, KivColor diffuse,
                         float transparency = 0.0f) {
    HostMaterialData material;
    material.name = name;
    material.diffuse = diffuse;
    material.specular = {0.3f, 0.3f, 0.3f};
    material.shininess = 0.5f;
    material.transparency = transparency;
    return widget.AddMaterial(material);
}

// Returns false so that a builder can set the message and leave in one statement.
bool OutOfMemory(const char* widget, std::string& error) {
    error = std::string("out of memory for the ") + widget;
    return false;
}

}  // namespace

bool BuildAxisWidgetScene(HostScene& widget, std::string& error) {
    static constexpr const char* kTranslate[3] = {
        "kiv_widget_x_translate", "kiv_widget_y_translate", "kiv_widget_z_translate"};
    static constexpr const char* kScale[3] = {"kiv_widget_x_scale", "kiv_widget_y_scale",
                                              "kiv_widget_z_scale"};
    constexpr float kShaft = 0.04f, kLength = 1.0f, kCube = 0.09f;
    for (int axis = 0; axis < 3; ++axis) {
        const std::string name = std::string("kiv_widget_axis_") + char('x' + axis);
        // The shaft and the end cube of an axis share this one material.
        const int32_t index = AddPlainMaterial(
            widget, name.c_str(),
            {axis == 0 ? 0.9f : 0.1f, axis == 1 ? 0.8f : 0.1f, axis == 2 ? 0.9f : 0.1f});
        Float3 low = {-kShaft, -kShaft, -kShaft}, high = {kShaft, kShaft, kShaft};
        // Only the extent along the axis is replaced: the x shaft runs from (0.15, -0.04, -0.04)
        // to (1, 0.04, 0.04). Starting at 0.15 leaves a gap of 0.06 to the centre cube, which ends
        // at 0.09.
        high[axis] = kLength;
        low[axis] = 0.15f;
        Float3 cubeLow = {-kCube, -kCube, -kCube}, cubeHigh = {kCube, kCube, kCube};
        // The cube moves to the tip, from 0.91 to 1.09 along the axis, so the shaft's end at 1 is
        // hidden inside it.
        cubeLow[axis] += kLength;
        cubeHigh[axis] += kLength;
        if (!widget.AddMesh(AlignedBoxMesh(kTranslate[axis], low, high, index)) ||
            !widget.AddMesh(AlignedBoxMesh(kScale[axis], cubeLow, cubeHigh, index)))
            return OutOfMemory("axis widget", error);
    }
    const int32_t centre = AddPlainMaterial(widget, "kiv_widget_centre", {0.8f, 0.8f, 0.8f});
    if (!widget.AddMesh(AlignedBoxMesh("kiv_widget_uniform_scale", {-kCube, -kCube, -kCube},
                                       {kCube, kCube, kCube}, centre)))
        return OutOfMemory("axis widget", error);
    return widget.Finish(error);
}

bool BuildInfiniteLightWidgetScene(HostScene& widget, std::string& error) {
    // Every size and place below is a multiple of r, so changing the radius scales the whole
    // widget.
    constexpr float r = kInfiniteLightWidgetRadius;
    const int32_t ball = AddPlainMaterial(widget, "Trackball", {0.55f, 0.7f, 0.95f}, 0.7f);
    const int32_t sun = AddPlainMaterial(widget, "Sun", {1.0f, 0.8f, 0.15f});
    const int32_t arrow = AddPlainMaterial(widget, "Light Direction", {0.85f, 0.85f, 0.9f});
    // The sun reaches from 0.96 r to 1.28 r and so cuts through the ball's surface, with the shaft
    // ending just under it at 0.95 r. The chain stops at the first mesh that fails.
    if (!widget.AddMesh(SphereMesh("Sphere", {0.0f, 0.0f, 0.0f}, r, 24, 48, ball)) ||
        !widget.AddMesh(SphereMesh("Sun", {0.0f, 0.0f, 1.12f * r}, 0.16f * r, 12, 24, sun)) ||
        !widget.AddMesh(
            FrustumMesh("Light Shaft", -0.7f * r, 0.04f * r, 0.95f * r, 0.04f * r, 16, arrow)) ||
        // The head's point at −r, its base where the shaft begins.
        !widget.AddMesh(FrustumMesh("Light Head", -r, 0.0f, -0.7f * r, 0.12f * r, 24, arrow)))
        return OutOfMemory("infinite light's widget", error);
    // The engine puts the widget's lights at the origin, unturned: a directional light then
    // shines down −Z, from the viewer's side, whatever its stated place.
    HostLightData headlight;
    headlight.name = "Trackball Light";
    headlight.kind = KivLightKind::Infinite;
    headlight.position = {0.0f, 0.0f, 1.0f};
    widget.AddLight(headlight);
    return widget.Finish(error);
}

bool BuildImageBasedLightWidgetScene(HostScene& widget, std::string& error) {
    HostMaterialData outer;
    outer.name = "outer_sphere_mat";
    HostMaterialData inner;
    inner.name = "inner_sphere_mat";
    // Full reflectivity is given only to the inner ball; the outer material keeps its defaults
    // apart from the name.
    inner.reflectivity = 1.0f;
    const int32_t outerIndex = widget.AddMaterial(outer);
    const int32_t innerIndex = widget.AddMaterial(inner);
    // Held in a variable because it must be turned inside out before it is added; at radius 3 it
    // encloses the inner ball of radius 1.
    HostMeshData outerBall =
        SphereMesh("outer_sphere", {0.0f, 0.0f, 0.0f}, 3.0f, 24, 48, outerIndex);
    // Seen from inside: the triangles turned and the normals pointing in.
    for (auto& t : outerBall.triangles)
        std::swap(t[1], t[2]);
    // Winding and normals have to be turned together, or the two would disagree about which side
    // is the front.
    for (Float3& n : outerBall.normals)
        n = {-n[0], -n[1], -n[2]};
    if (!widget.AddMesh(outerBall) ||
        !widget.AddMesh(SphereMesh("inner_sphere", {0.0f, 0.0f, 0.0f}, 1.0f, 32, 64, innerIndex)))
        return OutOfMemory("image-based light's widget", error);
    return widget.Finish(error);
}

}  // namespace marvane_host
