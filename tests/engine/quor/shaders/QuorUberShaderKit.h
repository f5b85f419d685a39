#pragma once
// Renders for the uber-shader tests: meshes with the real pre-shaders, a light collection on
// every instance, a float RGBA frame buffer and a renderer with the progressive film (or the
// one-sample box film), rendered pass by pass through the DefaultRayTracer.

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/framebuffer/QuorFilm.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/shaders/QuorMarvaneUberShader.h"
#include "tests/engine/quor/geometry/QuorSceneKit.h"
#include "tests/engine/quor/renderers/defaultraytracer/QuorRenderKit.h"

namespace quor_test {

// Opaque, the hit's world position as its colour.
class PositionShader : public Quor::Shader {
  public:
    uint32_t getRequiredVertexAttributes() const override { return 0; }
    Quor::ColorPCA shade(const Quor::RayQueryContext&, const Quor::SurfaceContext& surface,
                         Quor::RenderContext&) const override;
};

// A plain uber shader: "Diffuse" kd, no specular and no reflection, so that a test adds only
// what it looks at.
Quor::Ref<Quor::MarvaneUberShader> PlainUber(float kd = 0.5f);

class UberWorld {
  public:
    // progressive: the incremental film with blending, else the one-sample box film; threads
    // as MakeRenderer takes them (0: all).
    UberWorld(int width, int height, bool progressive = true, int threads = 1);

    // A mesh instance with shader and the world's light collection; returns the mesh.
    Quor::Ref<Quor::TriangleMesh> add(const std::vector<float>& positions,
                                      const std::vector<uint32_t>& indices,
                                      const Quor::Ref<Quor::Shader>& shader);
    // The square [−s, s]² at height z, facing +z (or −z when down).
    Quor::Ref<Quor::TriangleMesh> addSquare(float s, float z, const Quor::Ref<Quor::Shader>& shader,
                                            bool down = false);
    void addLight(const Quor::Ref<Quor::Light>& light);
    // The global environment: a constant colour.
    void setEnvironment(const Quor::float4& colour);
    // Passes 0 … n − 1 (the first resets the tile statistics).
    void render(int passes = 1);

    Quor::float4 pixel(int x, int y) const { return pixels.pixel(x, y); }

    Quor::Ref<Quor::Scene> scene{new Quor::Scene};
    Quor::Ref<Quor::GeometryGroupInst> root{new Quor::GeometryGroupInst};
    Quor::Ref<Quor::LightCollection> lights{new Quor::LightCollection};
    GuardedPixels pixels;
    Quor::Ref<Quor::DefaultRayTracer> renderer;
    Quor::Ref<Quor::Film> film;
    Quor::Ref<Quor::Framebuffer> fb;

  private:
    SceneKit mKit;
    bool mbFinished = false;
};

}  // namespace quor_test
