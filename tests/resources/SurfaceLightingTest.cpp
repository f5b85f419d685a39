// The main surface program against the closed forms of the renderer's shading: Lambert plus
// Blinn-Phong per light, the spot cone and the distance window, several lights at once,
// back faces, flat shading, the viewer direction of both cameras and the lighting-effects
// scales. A 64 x 64 square facing the viewer fills the view; lights sit in world space,
// which the identity camera makes eye space too.

#include <cmath>
#include <string>
#include <vector>

#include "tests/resources/GLSLProgramFixture.h"
#include "tests/resources/ShadingOracle.h"

namespace {

using kivglsl::AttributeStream;
using kivglsl::DefinePrefix;
using kivglsl::LightKind;
using kivglsl::OracleLight;
using kivglsl::V3;

constexpr double kDegree = 3.14159265358979 / 180.0;

OracleLight Infinite(V3 towardsLight, V3 color) {
    OracleLight l;
    l.position = towardsLight;
    l.color = color;
    return l;
}

OracleLight Point(V3 position, V3 color) {
    OracleLight l;
    l.kind = LightKind::Point;
    l.position = position;
    l.color = color;
    return l;
}

// A spot with full cone angles in degrees, as the light cacher derives its cone terms.
OracleLight Spot(V3 position, V3 target, double outer, double inner, double power, V3 color) {
    OracleLight l;
    l.kind = LightKind::Spot;
    l.position = position;
    l.target = target;
    l.color = color;
    const double half = outer * 0.5 * kDegree;
    l.cone[0] = std::cos(half);
    l.cone[1] = std::cos(inner * 0.5 * kDegree);
    l.cone[2] = 1.0 / std::tan(half);
    l.cone[3] = half;
    l.attenuation[3] = power;
    return l;
}

struct LightingCase {
    const char* name;
    std::vector<OracleLight> lights;
    V3 normal{0, 0, 1};        // the normal stream at every corner
    bool flatShading = false;  // the face normal (0, 0, 1) shades instead
    bool orthographic = true;  // V = (0, 0, 1); else towards the eye
    double diffuseScale = 1, specularScale = 1, exponentScale = 1;
};

class SurfaceLighting : public GLSLProgram {
  protected:
    void PassLight(const OracleLight& l, int index) {
        const char* kinds[] = {"infiniteLights", "spotLights", "pointLights"};
        const std::string base =
            std::string(kinds[static_cast<int>(l.kind)]) + "[" + std::to_string(index) + "].";
        const float w = l.kind == LightKind::Infinite ? 0.0f : 1.0f;
        Set(base + "position", float(l.position.x), float(l.position.y), float(l.position.z), w);
        Set(base + "diffuse", float(l.color.x), float(l.color.y), float(l.color.z), 1.0f);
        SetIfPresent(base + "specular", float(l.color.x), float(l.color.y), float(l.color.z), 1.0f);
        if (l.kind == LightKind::Spot) {
            Set(base + "direction", float(l.target.x), float(l.target.y), float(l.target.z), 1.0f);
            Set(base + "angle_cos", float(l.cone[0]), float(l.cone[1]), float(l.cone[2]),
                float(l.cone[3]));
        }
        if (l.kind != LightKind::Infinite)
            Set(base + "attenuation", float(l.attenuation[0]), float(l.attenuation[1]),
                float(l.attenuation[2]), float(l.attenuation[3]));
    }

    void DrawCase(const LightingCase& c, V3 kd, V3 ks, float exponent) {
        DefinePrefix prefix;
        for (const OracleLight& l : c.lights) {
            (l.kind == LightKind::Infinite ? prefix.infiniteLights
             : l.kind == LightKind::Spot   ? prefix.spotLights
                                           : prefix.pointLights)++;
            prefix.attenuation = prefix.attenuation || l.attenuation[0] > 0;
        }
        Build("main_vertex.glsl", "main_smooth_fragment.glsl", prefix.Text());
        if (HasFatalFailure()) return;
        SetPlainSurface(float(kd.x), float(kd.y), float(kd.z));
        Set("material.Ks", float(ks.x), float(ks.y), float(ks.z), 1.0f);
        Set("material.shininess", exponent);
        Set("material.le_params", 1.0f, float(c.diffuseScale), float(c.specularScale),
            float(c.exponentScale));
        Set("kiv_force_flat_shading", c.flatShading ? 1.0f : 0.0f, c.orthographic ? 1.0f : 0.0f);
        int counts[3] = {0, 0, 0};
        for (const OracleLight& l : c.lights)
            PassLight(l, counts[static_cast<int>(l.kind)]++);
        AttributeStream normals{kivglsl::kNormal, 3, {}};
        for (int v = 0; v < 6; ++v)
            normals.values.insert(normals.values.end(),
                                  {float(c.normal.x), float(c.normal.y), float(c.normal.z)});
        DrawScreenSquare(-1.0f, {normals});
    }
};

TEST_F(SurfaceLighting, MatchesLambertPlusBlinnPhongForEveryLightKind) {
    const V3 kd{0.55, 0.4, 0.3};
    const V3 ks{0.3, 0.25, 0.2};
    const float exponent = 12.0f;
    const V3 warm{0.9, 0.8, 0.7};
    const std::vector<LightingCase> cases = {
        {"infinite light", {Infinite({0.4, 0.3, 0.8}, warm)}},
        {"point light", {Point({0.3, -0.2, -0.4}, warm)}},
        {"spot light, smooth edge",
         {Spot({0.1, 0.0, 0.5}, {0.3, 0.1, -1.0}, 70.0, 40.0, 0.0, warm)}},
        {"spot light, power-law edge",
         {Spot({0.1, 0.0, 0.5}, {0.3, 0.1, -1.0}, 70.0, 40.0, 2.0, warm)}},
        {"mixed lights",
         {Infinite({-0.5, 0.2, 0.6}, {0.3, 0.3, 0.4}), Point({-0.4, 0.5, -0.5}, {0.4, 0.2, 0.2}),
          Spot({0.2, -0.3, 0.2}, {0.0, 0.0, -1.0}, 90.0, 50.0, 0.0, {0.2, 0.3, 0.2}),
          Point({0.6, 0.6, -0.3}, {0.2, 0.3, 0.1})}},
        {"tilted normal", {Infinite({0.4, 0.3, 0.8}, warm)}, V3{0.3, -0.2, 0.93}},
        {"back face seen from behind", {Infinite({0.4, 0.3, 0.8}, warm)}, V3{0, 0, -1}},
        {"flat shading ignores the normal stream",
         {Infinite({0.4, 0.3, 0.8}, warm)},
         V3{0.6, 0.0, 0.8},
         true},
        {"perspective viewer", {Point({0.3, -0.2, -0.4}, warm)}, V3{0, 0, 1}, false, false},
        {"lighting-effects scales",
         {Infinite({0.4, 0.3, 0.8}, warm)},
         V3{0, 0, 1},
         false,
         true,
         0.5,
         1.5,
         2.0},
    };
    const int samples[][2] = {{5, 5}, {20, 44}, {32, 32}, {50, 12}, {60, 60}, {40, 20}};
    for (const LightingCase& c : cases) {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawCase(c, kd, ks, exponent);
        Keep(std::string("lighting_") + std::to_string(&c - cases.data()) + ".png");
        for (const auto& s : samples) {
            const gml::Vector4f eye = EyePointOfPixel(s[0], s[1]);
            const V3 P{eye.x(), eye.y(), eye.z()};
            V3 N = c.flatShading ? V3{0, 0, 1} : kivglsl::Unit(c.normal);
            if (N.z < 0) N = -1.0 * N;
            const V3 V = c.orthographic ? V3{0, 0, 1} : kivglsl::Unit(-1.0 * P);
            const V3 expected = kivglsl::Shade(P, N, V, c.diffuseScale * kd, c.specularScale * ks,
                                               exponent * c.exponentScale, c.lights);
            ExpectPixelNear(s[0], s[1], float(expected.x), float(expected.y), float(expected.z),
                            1.0f, 3.0f / 255.0f);
        }
    }
}

// The edges of the spot cone and the distance window, where a fault shows first: full light
// inside the inner cone and the start distance, none beyond the outer cone and the end.
TEST_F(SurfaceLighting, ConeAndDistanceWindowReachTheirLimits) {
    OracleLight spot = Spot({0.0, 0.0, 0.0}, {0.0, 0.0, -1.0}, 60.0, 30.0, 0.0, {1, 1, 1});
    LightingCase cone{"cone", {spot}};
    DrawCase(cone, {0.8, 0.8, 0.8}, {0, 0, 0}, 1.0f);
    // Centre: on the axis, fully lit at N.L = 1; a corner is 54.7 degrees off the axis.
    ExpectPixelNear(32, 32, 0.8f, 0.8f, 0.8f, 1.0f, 3.0f / 255.0f);
    ExpectPixelNear(0, 0, 0.0f, 0.0f, 0.0f, 1.0f);

    OracleLight point = Point({0.0, 0.0, 0.0}, {1, 1, 1});
    point.attenuation[0] = 1;
    point.attenuation[1] = 1.1;
    point.attenuation[2] = 1.5;
    LightingCase window{"window", {point}};
    glClear(GL_COLOR_BUFFER_BIT);
    DrawCase(window, {0.8, 0.8, 0.8}, {0, 0, 0}, 1.0f);
    ExpectPixelNear(32, 32, 0.8f, 0.8f, 0.8f, 1.0f, 3.0f / 255.0f);  // distance 1: before start
    ExpectPixelNear(0, 0, 0.0f, 0.0f, 0.0f, 1.0f);                   // distance 1.7: beyond the end
}

}  // namespace

namespace {

// A tessellated sphere under a perspective camera, shaded pixel by pixel against a ray cast
// of the exact sphere: position, normal and viewer direction all vary across the view.
TEST_F(SurfaceLighting, PerspectiveSphereMatchesARayCastOfTheExactSphere) {
    const V3 centre{0.2, -0.1, -3.0};
    const double radius = 1.0;
    const std::vector<OracleLight> lights = {Infinite({-0.5, 0.6, 0.6}, {0.6, 0.55, 0.5}),
                                             Point({1.5, 1.0, -1.0}, {0.5, 0.4, 0.6})};
    DefinePrefix prefix;
    prefix.infiniteLights = 1;
    prefix.pointLights = 1;
    Build("main_vertex.glsl", "main_smooth_fragment.glsl", prefix.Text());
    SetPlainSurface(0.5f, 0.45f, 0.4f);
    Set("material.Ks", 0.35f, 0.35f, 0.35f, 1.0f);
    Set("material.shininess", 10.0f);
    Set("kiv_force_flat_shading", 0.0f, 0.0f);
    PassLight(lights[0], 0);
    PassLight(lights[1], 0);
    // Perspective: 45 degrees vertically, near 1, far 10.
    const double t = std::tan(22.5 * kDegree), n = 1, f = 10;
    gml::Matrix4f projection{};
    projection(0, 0) = float(1 / t);
    projection(1, 1) = float(1 / t);
    projection(2, 2) = float(-(f + n) / (f - n));
    projection(2, 3) = float(-2 * f * n / (f - n));
    projection(3, 2) = -1.0f;
    SetMatrix("modelViewProj", projection);

    // Latitude-longitude tessellation with exact normals at the vertices.
    const int rings = 48, segments = 96;
    AttributeStream position{kivglsl::kPosition, 3, {}}, normal{kivglsl::kNormal, 3, {}};
    auto vertex = [&](int ring, int segment) {
        const double theta = 3.14159265358979 * ring / rings;
        const double phi = 2 * 3.14159265358979 * segment / segments;
        const V3 d{std::sin(theta) * std::cos(phi), std::cos(theta),
                   std::sin(theta) * std::sin(phi)};
        const V3 p = centre + radius * d;
        position.values.insert(position.values.end(), {float(p.x), float(p.y), float(p.z)});
        normal.values.insert(normal.values.end(), {float(d.x), float(d.y), float(d.z)});
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            for (const auto& [dr, ds] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}})
                vertex(r + dr, s + ds);
        }
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Draw({position, normal}, rings * segments * 6);
    glDisable(GL_DEPTH_TEST);
    Keep("sphere.png");

    int compared = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const V3 dir = kivglsl::Unit({((x + 0.5) / 32 - 1) * t, ((y + 0.5) / 32 - 1) * t, -1});
            // |s dir - centre| = radius: the nearer root.
            const double b = kivglsl::Dot(dir, centre);
            const double disc = b * b - kivglsl::Dot(centre, centre) + radius * radius;
            if (disc <= 0) continue;
            const V3 P = (b - std::sqrt(disc)) * dir;
            const V3 N = kivglsl::Unit(P - centre);
            const V3 V = -1.0 * dir;
            if (kivglsl::Dot(N, V) < 0.3) continue;  // keep clear of the silhouette
            const V3 expected =
                kivglsl::Shade(P, N, V, {0.5, 0.45, 0.4}, {0.35, 0.35, 0.35}, 10.0, lights);
            ExpectPixelNear(x, y, float(expected.x), float(expected.y), float(expected.z), 1.0f,
                            0.02f);
            ++compared;
        }
    EXPECT_GT(compared, 600);
}

}  // namespace
