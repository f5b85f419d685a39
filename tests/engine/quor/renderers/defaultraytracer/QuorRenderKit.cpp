/*
 * Builds small scenes with known answers and the pixel memory to render them into. The add methods
 * record each shape in double precision beside what the engine is given, and bruteForce reads
 * those records alone, so a fault in the engine's trees cannot hide in the expected answer.
 * Spheres wait in a list until finish hands them over, so finish has to follow the last addSphere.
 * GuardedPixels places the image inside a larger block and passes on its start and row length, so
 * that a write outside the image lands in cells guardsIntact can check.
 */
#include "tests/engine/quor/renderers/defaultraytracer/QuorRenderKit.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/primitive/QuorPrimitiveSpecs.h"
#include "engine/quor/src/primitive/QuorTriangle.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorConstantColorBackground.h"
#include "engine/quor/src/transformers/QuorConstTransformer.h"

namespace quor_test {

using namespace Quor;

namespace {

ColorPCA Opaque(const float4& colour) {
    ColorPCA result;
    result.color = colour;
    result.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
    return result;
}

using V3 = std::array<double, 3>;

V3 Sub(const V3& a, const V3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
V3 Cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const V3& a, const V3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

ColorPCA HitShader::shade(const RayQueryContext& ray, const SurfaceContext& surface,
                          RenderContext&) const {
    // The cast gives null for anything but a triangle, a null hit included, so all of that is
    // coded as a sphere.
    const bool triangle = dynamic_cast<const Quor::Triangle*>(ray.mpHit) != nullptr;
    // Triangle 7 hit at distance 2.5 with tint 0.25 shows (7, 2.5, 1.25, 1). Such values need
    // float pixels, since byte pixels read back as at most 1. The tint has to stay in [0, 1) for
    // triangle and sphere codes to remain apart.
    return Opaque(float4(static_cast<float>(surface.mPrimitiveIndex), ray.mfTMax,
                         (triangle ? kHitTriangle : kHitSphere) + mfTint, 1.0f));
}

ColorPCA FlatShader::shade(const RayQueryContext&, const SurfaceContext&, RenderContext&) const {
    return Opaque(mvColour);
}

ColorPCA NoiseShader::shade(const RayQueryContext&, const SurfaceContext&,
                            RenderContext& context) const {
    // One draw serves all three channels, so the noise is grey and each shaded hit advances the
    // generator by one call.
    const float v = context.nextRandomFloat();
    return Opaque(float4(v, v, v, 1.0f));
}

RenderScene::RenderScene() {
    // A black, transparent background: misses read as zero.
    Ref<ConstantColorBackground> black(new ConstantColorBackground);
    black->setParam("Background Color", 0.0f, 0.0f, 0.0f, 0.0f);
    scene->setEyeBackgroundShader(black);
}

void RenderScene::addMesh(const std::vector<float>& positions, const std::vector<uint32_t>& indices,
                          Ref<Shader> meshShader) {
    Ref<GeometryInst> inst = mKit.instance(mKit.mesh(positions, indices));
    inst->setShader(meshShader ? meshShader : Ref<Shader>(shader));
    root->addChild(inst);
    // Has to be noted before the triangles are appended. If a quad came first, this mesh starts at
    // 2 and its face k is triangle 2 + k in bruteForce.
    meshFirstTriangle.push_back(static_cast<int>(triangles.size()));
    // Written as f + 2 < size so that an empty list does not wrap round; one or two indices left
    // over at the end are ignored.
    for (std::size_t f = 0; f + 2 < indices.size(); f += 3) {
        Triangle3 t;
        for (int k = 0; k < 3; ++k) {
            const std::size_t v = 3 * indices[f + static_cast<std::size_t>(k)];
            std::array<double, 3>& p = k == 0 ? t.a : (k == 1 ? t.b : t.c);
            p = {positions[v], positions[v + 1], positions[v + 2]};
        }
        triangles.push_back(t);
    }
}

void RenderScene::addQuad(float x0, float y0, float x1, float y1, float z, Ref<Shader> quadShader) {
    // Counter-clockwise seen from +z as long as x0 < x1 and y0 < y1; swapping one pair turns the
    // quad round. It adds two triangles, the lower right one first.
    addMesh({x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z}, {0, 1, 2, 0, 2, 3}, quadShader);
}

void RenderScene::addBox(const std::array<float, 3>& lo, const std::array<float, 3>& hi) {
    std::vector<float> p;
    // Bits 0, 1 and 2 of the corner number choose hi over lo in x, y and z: corner 5 is (hi, lo,
    // hi).
    for (int i = 0; i < 8; ++i)
        p.insert(p.end(),
                 {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
    // Two triangles per face in the order −z, +z, −y, +y, −x, +x, so the box's triangles 4 and 5
    // are its −y side.
    addMesh(p, {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5});
}

void RenderScene::addSphere(float x, float y, float z, float radius) {
    spheres.push_back(Sphere3{{x, y, z}, radius});
}

void RenderScene::finish() {
    scene->setGeometry(root);
    // Without spheres, primitives stays null and the scene is given no collection.
    if (spheres.empty()) return;
    primitives = new PrimitiveCollection;
    primitives->beginCollectionConstruction();
    primitives->addShader(0, shader);
    primitives->setActiveShaderId(0);
    // Added in list order, the order by which bruteForce numbers them.
    for (const Sphere3& s : spheres) {
        SphereSpec spec{};
        for (int k = 0; k < 3; ++k)
            spec.position[k] = static_cast<float>(s.centre[static_cast<std::size_t>(k)]);
        spec.radius = static_cast<float>(s.radius);
        spec.color[3] = 1.0f;
        primitives->addSphere(spec);
    }
    primitives->endCollectionConstruction();
    scene->setPrimitiveCollection(primitives);
}

// Distances are in units of the direction's length, so doubling the direction halves t. Both sides
// of a triangle count, sphere numbers start again from 0, and an empty result means a miss.
std::optional<BruteHit> RenderScene::bruteForce(const V3& origin, const V3& direction) const {
    std::optional<BruteHit> best;
    auto offer = [&](double t, int index, bool sphere) {
        // The strict comparison keeps the first of equal hits, and triangles are offered before
        // spheres.
        if (t > 1e-9 && (!best || t < best->t)) best = BruteHit{t, index, sphere};
    };
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const Triangle3& tri = triangles[i];
        // The Möller–Trumbore test: u and v are the weights of corners b and c, and points on an
        // edge count as inside.
        const V3 e1 = Sub(tri.b, tri.a), e2 = Sub(tri.c, tri.a);
        const V3 p = Cross(direction, e2);
        const double det = Dot(e1, p);
        // A ray parallel to the plane, or a triangle without area, would divide by zero below.
        if (std::fabs(det) < 1e-300) continue;
        const V3 s = Sub(origin, tri.a);
        const double u = Dot(s, p) / det;
        const V3 q = Cross(s, e1);
        const double v = Dot(direction, q) / det;
        if (u < 0 || v < 0 || u + v > 1) continue;
        offer(Dot(e2, q) / det, static_cast<int>(i), false);
    }
    for (std::size_t i = 0; i < spheres.size(); ++i) {
        const V3 oc = Sub(origin, spheres[i].centre);
        // b is half the usual linear coefficient, which removes the factors 4 and 2. From the
        // origin along −z to a unit sphere at z = −5: b = −5, c = 24, disc = 1, so t0 = 4 and t1 =
        // 6.
        const double a = Dot(direction, direction), b = Dot(oc, direction);
        const double c = Dot(oc, oc) - spheres[i].radius * spheres[i].radius;
        const double disc = b * b - a * c;
        if (disc < 0) continue;
        const double root = std::sqrt(disc);
        const double t0 = (-b - root) / a, t1 = (-b + root) / a;
        // From inside the sphere t0 is negative and the far root is the hit; with the sphere
        // behind, both are negative and offer refuses t1.
        offer(t0 > 1e-9 ? t0 : t1, static_cast<int>(i), true);
    }
    return best;
}

Ref<PerspectiveCamera> Perspective(float l, float r, float b, float t, float near) {
    Ref<PerspectiveCamera> camera(new PerspectiveCamera);
    camera->set(l, r, b, t, near, 1000.0f, 0.0f, 0.0f);
    camera->setTransformer(Ref<ConstTransformer>(new ConstTransformer));
    return camera;
}

Ref<OrthographicCamera> Orthographic(float l, float r, float b, float t, float near) {
    Ref<OrthographicCamera> camera(new OrthographicCamera);
    camera->set(l, r, b, t, near, 1000.0f);
    camera->setTransformer(Ref<ConstTransformer>(new ConstTransformer));
    return camera;
}

GuardedPixels::GuardedPixels(int w, int h, bool f) : width(w), height(h), floats(f) {
    const std::size_t cells = static_cast<std::size_t>(stride()) * (h + 2 * kGuard);
    // Byte pixels are packed four to a float4, rounded up: a 3 × 1 image has 9 × 7 = 63 cells and
    // takes 16 float4s, whose last word is spare.
    mCells.resize(f ? cells : (cells + 3) / 4);
    uint32_t* words = reinterpret_cast<uint32_t*>(mCells.data());
    const std::size_t count = f ? 4 * cells : cells;
    for (std::size_t i = 0; i < count; ++i)
        words[i] = kPattern;
}

uint32_t* GuardedPixels::cell(int x, int y) const {
    // Coordinates start at −kGuard, so (−3, −3) is index 0; in an image 5 wide, pixel (0, 0) is
    // index 3 × 11 + 3 = 36.
    const std::size_t index = static_cast<std::size_t>(y + kGuard) * stride() + (x + kGuard);
    auto* words = reinterpret_cast<uint32_t*>(const_cast<float4*>(mCells.data()));
    return floats ? words + 4 * index : words + index;
}

Ref<Framebuffer> GuardedPixels::framebuffer() const {
    Ref<Framebuffer> fb(new Framebuffer);
    // Rows advance by the full stride, guards included: 11 cells for width 5, which is 176 bytes
    // in float and 44 in byte format. The memory remains owned by mCells, so this object has to
    // outlive use of the frame buffer.
    const int rowBytes = stride() * (floats ? 16 : 4);
    EXPECT_TRUE(fb->setSizeAndFormat(width, height, PIXEL_FORMAT_RGBA,
                                     floats ? FLOAT : UNSIGNED_BYTE, DEPTH_FORMAT_NONE, FLOAT,
                                     cell(0, 0), rowBytes));
    return fb;
}

bool GuardedPixels::guardsIntact() const {
    for (int y = -kGuard; y < height + kGuard; ++y)
        for (int x = -kGuard; x < width + kGuard; ++x) {
            if (x >= 0 && x < width && y >= 0 && y < height) continue;
            const uint32_t* c = cell(x, y);
            // Compared as integers, because a float comparison could not match a pattern that
            // reads as NaN.
            for (int k = 0; k < (floats ? 4 : 1); ++k)
                if (c[k] != kPattern) return false;
        }
    return true;
}

float4 GuardedPixels::pixel(int x, int y) const {
    const uint32_t* c = cell(x, y);
    float4 v;
    if (floats) {
        std::memcpy(v.data(), c, 16);
    } else {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c);
        for (int k = 0; k < 4; ++k)
            v[static_cast<std::size_t>(k)] = bytes[k] / 255.0f;
    }
    return v;
}

std::vector<uint32_t> GuardedPixels::words() const {
    std::vector<uint32_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t* c = cell(x, y);
            out.insert(out.end(), c, c + (floats ? 4 : 1));
        }
    return out;
}

void GuardedPixels::fill(const float4& value) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t* c = cell(x, y);
            if (floats) {
                std::memcpy(c, value.data(), 16);
            } else {
                auto* bytes = reinterpret_cast<uint8_t*>(c);
                // The conversion truncates: 0.5 becomes 127, which pixel reads back as about
                // 0.498. Values have to lie in [0, 1] to fit a byte.
                for (int k = 0; k < 4; ++k)
                    bytes[k] = static_cast<uint8_t>(value[static_cast<std::size_t>(k)] * 255.0f);
            }
        }
}

// With 0 the parameter is not set and the renderer keeps its own default.
Ref<DefaultRayTracer> MakeRenderer(int threads) {
    Ref<DefaultRayTracer> renderer(new DefaultRayTracer);
    if (threads > 0) renderer->setParam("max number of threads", threads);
    return renderer;
}

}  // namespace quor_test
