#pragma once
// Flat quads rendered straight through a bridge's own ray-tracer objects, for tests of the
// camera, light and clip-plane objects the bridge hands to the ray tracer before the mesh
// and material translation is involved. Each quad carries every vertex stream the
// engine's shaders read; the arrays live as long as the kit.

#include <array>
#include <deque>
#include <vector>

#include "engine/quor/src/Core/QuorProgressCallback.h"
#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/framebuffer/QuorIFilm.h"
#include "engine/quor/src/framebuffer/QuorIFramebuffer.h"
#include "engine/quor/src/geometry/QuorDataStream.h"
#include "engine/quor/src/geometry/QuorIGeometryGroupInst.h"
#include "engine/quor/src/geometry/QuorIGeometryInst.h"
#include "engine/quor/src/geometry/QuorITriangleMesh.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorIRenderer.h"
#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/quor/src/shaders/QuorIShader.h"

class RayTracedQuads {
  public:
    using Point = std::array<float, 3>;

    explicit RayTracedQuads(Quor::IContext& context)
        : mContext(context), mRoot(context.createGeometryGroupInst()) {}

    // An unlit shader that shows the colour exactly.
    Quor::Ref<Quor::IShader> Unlit(float r, float g, float b) {
        Quor::Ref<Quor::IShader> shader = mContext.createShader("MarvaneUnshadedColorShader");
        const float colour[4] = {r, g, b, 1.0f};
        shader->setParam("ConstantColor", colour, 4);
        return shader;
    }
    // A matte material of the engine's shader.
    Quor::Ref<Quor::IShader> Matte(float grey) {
        Quor::Ref<Quor::IShader> shader = mContext.createShader("MarvaneUberShader");
        const float diffuse[4] = {grey, grey, grey, 1.0f};
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        shader->setParam("Diffuse", diffuse, 4);
        shader->setParam("Specular", black, 4);
        shader->setParam("Ambient", black, 4);
        shader->setParam("Reflection", black, 4);
        return shader;
    }

    // The quad a, b, c, d (counter-clockwise seen from the side normal points to).
    void Add(const Point& a, const Point& b, const Point& c, const Point& d, const Point& normal,
             const Quor::Ref<Quor::IShader>& shader,
             const Quor::Ref<Quor::ILightCollection>& lights = nullptr) {
        Arrays& kept = mArrays.emplace_back();
        for (const Point* p : {&a, &b, &c, &d}) {
            kept.positions.insert(kept.positions.end(), p->begin(), p->end());
            kept.normals.insert(kept.normals.end(), normal.begin(), normal.end());
            kept.tangents.insert(kept.tangents.end(), {1.0f, 0.0f, 0.0f});
            kept.binormals.insert(kept.binormals.end(), {0.0f, 1.0f, 0.0f});
            kept.colours.insert(kept.colours.end(), {1.0f, 1.0f, 1.0f});
        }
        kept.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
        kept.indices = {0, 1, 2, 0, 2, 3};
        auto mesh =
            Quor::DynamicRefCast<Quor::ITriangleMesh>(mContext.createGeometry("TriangleMesh"));
        mesh->setSize(4, 2);
        mesh->setVertexStream(Quor::eVertexPosition, 3, Quor::FLOAT, kept.positions.data(), 0);
        mesh->setVertexStream(Quor::eVertexNormal, 3, Quor::FLOAT, kept.normals.data(), 0);
        mesh->setVertexStream(Quor::eVertexTangent, 3, Quor::FLOAT, kept.tangents.data(), 0);
        mesh->setVertexStream(Quor::eVertexBinormal, 3, Quor::FLOAT, kept.binormals.data(), 0);
        mesh->setVertexStream(Quor::eVertexColor0, 3, Quor::FLOAT, kept.colours.data(), 0);
        mesh->setVertexStream(Quor::eVertexUV0, 2, Quor::FLOAT, kept.uvs.data(), 0);
        mesh->setFaceStream(Quor::eFaceIndices, 3, Quor::UNSIGNED_INT, kept.indices.data(), 0);
        Quor::Ref<Quor::IGeometryInst> instance = mContext.createGeometryInst();
        instance->setGeometry(mesh);
        instance->setShader(shader);
        if (lights) instance->setLightCollection(lights);
        mRoot->addChild(instance);
    }

    // Renders the whole width × height frame once (one sample a pixel) and returns RGBA
    // floats, row 0 first.
    std::vector<float> Render(Quor::IScene& scene, Quor::IRenderer& renderer,
                              const Quor::Ref<Quor::IFilm>& film,
                              const Quor::Ref<Quor::IFramebuffer>& framebuffer, int width,
                              int height) {
        scene.setGeometry(mRoot);
        framebuffer->setSizeAndFormat(width, height, Quor::PIXEL_FORMAT_RGBA, Quor::FLOAT,
                                      Quor::DEPTH_FORMAT_NONE, Quor::FLOAT, nullptr, 0);
        renderer.setFilm(film);
        renderer.setFramebuffer(framebuffer);
        std::vector<float> pixels;
        if (!renderer.render(Quor::Ref<Quor::IScene>(&scene), 0, 0, width, height, 0, 0, width,
                             height, nullptr, nullptr, nullptr))
            return pixels;
        const auto* base = static_cast<const unsigned char*>(framebuffer->getRawData());
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const float*>(base + y * framebuffer->getRowBytes());
            pixels.insert(pixels.end(), row, row + 4 * width);
        }
        return pixels;
    }

  private:
    struct Arrays {
        std::vector<float> positions, normals, tangents, binormals, colours, uvs;
        std::vector<uint32_t> indices;
    };
    Quor::IContext& mContext;
    Quor::Ref<Quor::IGeometryGroupInst> mRoot;
    std::deque<Arrays> mArrays;
};
