#pragma once
// Whole renders for the renderer tests: a scene of triangle meshes and analytic spheres, a
// test shader that shows what each camera ray hit, cameras looking down −z from the origin,
// and frame buffers over memory with guard cells round them. Brute-force answers come from
// double-precision intersections of every triangle and sphere, independent of the trees.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/quor/src/Core/QuorProgressCallback.h"
#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/cameras/QuorOrthographicCamera.h"
#include "engine/quor/src/cameras/QuorPerspectiveCamera.h"
#include "engine/quor/src/framebuffer/QuorFramebuffer.h"
#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorDefaultRayTracer.h"
#include "engine/quor/src/scene/QuorScene.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "tests/engine/quor/geometry/QuorSceneKit.h"

namespace quor_test {

// What a pixel shows under HitShader: red = the hit's primitive index, green = the hit
// distance, blue = kHitTriangle or kHitSphere plus the shader's tint; a miss shows the eye
// background.
inline constexpr float kHitTriangle = 1.0f;
inline constexpr float kHitSphere = 2.0f;

class HitShader : public Quor::Shader {
  public:
    explicit HitShader(float tint = 0.0f) : mfTint(tint) {}
    uint32_t getRequiredVertexAttributes() const override { return 0; }
    Quor::ColorPCA shade(const Quor::RayQueryContext& ray, const Quor::SurfaceContext& surface,
                         Quor::RenderContext& context) const override;
    float mfTint;
};

// A flat colour, opaque.
class FlatShader : public Quor::Shader {
  public:
    explicit FlatShader(const Quor::float4& colour) : mvColour(colour) {}
    uint32_t getRequiredVertexAttributes() const override { return 0; }
    Quor::ColorPCA shade(const Quor::RayQueryContext&, const Quor::SurfaceContext&,
                         Quor::RenderContext&) const override;
    Quor::float4 mvColour;
};

// A colour drawn afresh from the worker's generator for every ray: a noisy surface.
class NoiseShader : public Quor::Shader {
  public:
    uint32_t getRequiredVertexAttributes() const override { return 0; }
    Quor::ColorPCA shade(const Quor::RayQueryContext&, const Quor::SurfaceContext&,
                         Quor::RenderContext& context) const override;
};

struct Triangle3 {
    std::array<double, 3> a, b, c;
};
struct Sphere3 {
    std::array<double, 3> centre;
    double radius;
};

// What a ray meets first, found by trying everything.
struct BruteHit {
    double t = 0.0;
    int index = -1;  // triangle number in the list, or sphere number
    bool sphere = false;
};

// A scene under construction: meshes (kept also as plain triangles for brute force) and
// spheres (one primitive collection).
class RenderScene {
  public:
    RenderScene();

    // A mesh instance with its own shader (HitShader when null).
    void addMesh(const std::vector<float>& positions, const std::vector<uint32_t>& indices,
                 Quor::Ref<Quor::Shader> shader = nullptr);
    // The axis-aligned quad [x0, x1] × [y0, y1] at depth z, facing +z.
    void addQuad(float x0, float y0, float x1, float y1, float z,
                 Quor::Ref<Quor::Shader> shader = nullptr);
    // The twelve triangles of the box [lo, hi], faces outwards.
    void addBox(const std::array<float, 3>& lo, const std::array<float, 3>& hi);
    void addSphere(float x, float y, float z, float radius);
    // Builds the primitive collection and hands everything to the scene.
    void finish();

    std::optional<BruteHit> bruteForce(const std::array<double, 3>& origin,
                                       const std::array<double, 3>& direction) const;

    Quor::Ref<Quor::Scene> scene{new Quor::Scene};
    Quor::Ref<Quor::GeometryGroupInst> root{new Quor::GeometryGroupInst};
    Quor::Ref<Quor::PrimitiveCollection> primitives;
    Quor::Ref<HitShader> shader{new HitShader};
    std::vector<Triangle3> triangles;  // in face order within each mesh
    std::vector<int> meshFirstTriangle;
    std::vector<Sphere3> spheres;

  private:
    SceneKit mKit;
};

// A perspective camera at the origin looking down −z through the window [l, r] × [b, t] at
// distance `near`; an orthographic one through the same window.
Quor::Ref<Quor::PerspectiveCamera> Perspective(float l, float r, float b, float t, float near);
Quor::Ref<Quor::OrthographicCamera> Orthographic(float l, float r, float b, float t, float near);

// Caller memory for a frame buffer: width × height pixels inside a border of guard cells,
// all cells starting as a fixed pattern.
class GuardedPixels {
  public:
    static constexpr int kGuard = 3;
    static constexpr uint32_t kPattern = 0x7FC0DEADu;

    GuardedPixels(int width, int height, bool floats = true);
    // Wraps the pixels in a frame buffer (RGBA, 8-bit or float).
    Quor::Ref<Quor::Framebuffer> framebuffer() const;
    // Every guard cell still holds the pattern.
    bool guardsIntact() const;
    Quor::float4 pixel(int x, int y) const;
    // The pixels as raw words, for bit-for-bit comparison within one machine.
    std::vector<uint32_t> words() const;
    void fill(const Quor::float4& value);

    int width, height;
    bool floats;

  private:
    int stride() const { return width + 2 * kGuard; }
    std::vector<Quor::float4> mCells;  // one per float pixel; four byte pixels each
    uint32_t* cell(int x, int y) const;
};

// A progress callback that answers true to its first n reports and false from then on (never
// false when n < 0). The pool's first report, made as the run starts, is not asked to cancel.
class CancelAfter : public Quor::IProgressCallback {
  public:
    explicit CancelAfter(int n) : mnLimit(n) {}
    bool progress(int, int) override { return mnLimit < 0 || mnReports++ < mnLimit; }
    uint32_t getPollInterval() override { return 50; }
    int mnLimit;
    int mnReports = 0;
};

// A renderer with its default one-sample box film, using `threads` workers (0: all).
Quor::Ref<Quor::DefaultRayTracer> MakeRenderer(int threads = 0);

// The image-window position of pixel centre (x, y): x from the left, y from the bottom row
// (the frame buffer's first row).
inline std::array<double, 2> PixelCentre(int x, int y, int width, int height) {
    return {(x + 0.5) / width, (y + 0.5) / height};
}

}  // namespace quor_test
