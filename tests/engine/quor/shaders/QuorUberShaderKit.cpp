/*
 * Builds a small scene around one root group and renders it into a float pixel buffer that tests
 * read back. The constructor wires film, frame buffer and renderer together and sets both
 * backgrounds. Meshes and lights then go into the shared root and light collection, and the first
 * render call attaches the root to the scene before any pass runs.
 */
#include "tests/engine/quor/shaders/QuorUberShaderKit.h"

#include "engine/quor/src/framebuffer/QuorFilmBoxFilter.h"
#include "engine/quor/src/framebuffer/QuorFilmBoxFilter1x1Inc.h"
#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/shaders/QuorConstantColorBackground.h"

namespace quor_test {

using namespace Quor;

ColorPCA PositionShader::shade(const RayQueryContext&, const SurfaceContext& surface,
                               RenderContext&) const {
    ColorPCA result;
    result.color = float4(surface.mPosition[0], surface.mPosition[1], surface.mPosition[2], 0.0f);
    result.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
    return result;
}

Ref<MarvaneUberShader> PlainUber(float kd) {
    Ref<MarvaneUberShader> uber(new MarvaneUberShader);
    uber->setParam("Diffuse", kd, kd, kd, 1.0f);
    uber->setParam("Specular", 0.0f, 0.0f, 0.0f, 1.0f);
    uber->setParam("Reflection", 0.0f, 0.0f, 0.0f, 0.0f);
    return uber;
}

UberWorld::UberWorld(int width, int height, bool progressive, int threads)
    : pixels(width, height), renderer(MakeRenderer(threads)) {
    if (progressive)
        film = new FilmBoxFilter1x1Inc;
    else
        film = new FilmBoxFilter1x1;
    // Blending follows the film choice: on for the incremental film, off for the box film.
    film->setBlendRender(progressive);
    fb = pixels.framebuffer();
    renderer->setFilm(film);
    renderer->setFramebuffer(fb);
    pixels.fill(float4());
    Ref<ConstantColorBackground> black(new ConstantColorBackground);
    black->setParam("Background Color", 0.0f, 0.0f, 0.0f, 0.0f);
    // The eye background is set apart from the environment, so setEnvironment replaces only the
    // latter and leaves this black with alpha 0.
    scene->setEyeBackgroundShader(black);
    setEnvironment(float4(0.0f, 0.0f, 0.0f, 1.0f));
}

Ref<TriangleMesh> UberWorld::add(const std::vector<float>& positions,
                                 const std::vector<uint32_t>& indices, const Ref<Shader>& shader) {
    Ref<TriangleMesh> mesh = mKit.mesh(positions, indices);
    Ref<GeometryInst> inst = mKit.instance(mesh);
    inst->setShader(shader);
    inst->setLightCollection(lights);
    root->addChild(inst);
    return mesh;
}

Ref<TriangleMesh> UberWorld::addSquare(float s, float z, const Ref<Shader>& shader, bool down) {
    const std::vector<float> p = {-s, -s, z, s, -s, z, s, s, z, -s, s, z};
    // Swapping the last two corners of each triangle reverses the winding: 0, 1, 2 runs
    // counter-clockwise seen from +z, 0, 2, 1 clockwise, which turns the face to −z.
    return down ? add(p, {0, 2, 1, 0, 3, 2}, shader) : add(p, {0, 1, 2, 0, 2, 3}, shader);
}

void UberWorld::addLight(const Ref<Light>& light) {
    lights->add(light);
}

void UberWorld::setEnvironment(const float4& colour) {
    Ref<ConstantColorBackground> environment(new ConstantColorBackground);
    environment->setParam("Background Color", colour[0], colour[1], colour[2], colour[3]);
    scene->setGlobalEnvironmentShader(environment);
}

void UberWorld::render(int passes) {
    if (!mbFinished) {
        scene->setGeometry(root);
        mbFinished = true;
    }
    for (int n = 0; n < passes; ++n) {
        // Numbering restarts at 0 on every call, so a second render(4) runs iterations 0 to 3
        // again, not 4 to 7.
        film->setBlendIteration(n);
        if (n == 0) fb->resetTileStats();
        // A failed assertion returns from this function only; the calling test carries on.
        ASSERT_TRUE(renderer->render(scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr));
    }
}

}  // namespace quor_test
