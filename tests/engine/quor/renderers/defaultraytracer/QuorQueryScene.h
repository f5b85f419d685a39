#pragma once
// Scenes for the render context's queries: flat quads of one constant shading result each
// (a colour, a per-channel coverage and whether the shader counts as transparent), each its
// own mesh so that each can have its own shadow opacity and face flags, all under one group.
// The scene is handed to a render context prepared as a render would prepare it (no frame
// buffer, no integrators: samplers fall back to the context's generator).

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/scene/QuorScene.h"
#include "engine/quor/src/shaders/QuorColorPCA.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "tests/engine/quor/geometry/QuorSceneKit.h"

namespace quor_test {

// Answers one result for every hit.
class ConstantShader final : public Quor::Shader {
  public:
    ConstantShader(const Quor::float4& color, const Quor::float4& alpha, bool transparent)
        : mbTransparent(transparent) {
        mResult.color = color;
        mResult.alpha = alpha;
    }
    Quor::ColorPCA shade(const Quor::RayQueryContext&, const Quor::SurfaceContext&,
                         Quor::RenderContext&) const override {
        return mResult;
    }
    uint32_t getRequiredVertexAttributes() const override { return 0; }
    bool hasTransparency() const override { return mbTransparent; }

    Quor::ColorPCA mResult;
    bool mbTransparent;
};

class QueryScene {
  public:
    QueryScene() : mpGroup(new Quor::GeometryGroupInst) {}

    // The quad with corners a, b, c, d (in order round it), two triangles.
    Quor::Ref<ConstantShader> addQuad(const Quor::float4& a, const Quor::float4& b,
                                      const Quor::float4& c, const Quor::float4& d,
                                      const Quor::Ref<ConstantShader>& shader,
                                      float shadowOpacity = 1.0f, uint32_t faceFlags = 0) {
        Arrays& kept = mArrays.emplace_back();
        for (const Quor::float4* p : {&a, &b, &c, &d})
            kept.positions.insert(kept.positions.end(), {(*p)[0], (*p)[1], (*p)[2]});
        kept.indices = {0, 1, 2, 0, 2, 3};
        Quor::Ref<Quor::TriangleMesh> mesh(new Quor::TriangleMesh);
        mesh->setSize(4, 2);
        mesh->setVertexStream(Quor::eVertexPosition, 3, Quor::FLOAT, kept.positions.data(), 0);
        mesh->setFaceStream(Quor::eFaceIndices, 3, Quor::UNSIGNED_INT, kept.indices.data(), 0);
        if (faceFlags != 0) {
            kept.flags = {faceFlags, faceFlags};
            mesh->setFaceStream(Quor::eFaceFlags, 1, Quor::UNSIGNED_INT, kept.flags.data(), 0);
        }
        mesh->setShadowOpacity(shadowOpacity);
        Quor::Ref<Quor::GeometryInst> instance(new Quor::GeometryInst);
        instance->setGeometry(mesh);
        instance->setShader(shader);
        mpGroup->addChild(instance);
        return shader;
    }
    // The square [x0, x1] × [y0, y1] at height z.
    Quor::Ref<ConstantShader> addPane(float x0, float y0, float x1, float y1, float z,
                                      const Quor::Ref<ConstantShader>& shader,
                                      float shadowOpacity = 1.0f, uint32_t faceFlags = 0) {
        return addQuad(Quor::float4(x0, y0, z, 1), Quor::float4(x1, y0, z, 1),
                       Quor::float4(x1, y1, z, 1), Quor::float4(x0, y1, z, 1), shader,
                       shadowOpacity, faceFlags);
    }

    // count squares [−1, 1]² at heights z0, z0 + dz, …, in one mesh with one shader.
    void addStack(int count, float z0, float dz, const Quor::Ref<ConstantShader>& shader) {
        Arrays& kept = mArrays.emplace_back();
        for (int k = 0; k < count; ++k) {
            const float z = z0 + dz * static_cast<float>(k);
            kept.positions.insert(kept.positions.end(), {-1, -1, z, 1, -1, z, 1, 1, z, -1, 1, z});
            const auto base = static_cast<uint32_t>(4 * k);
            kept.indices.insert(kept.indices.end(),
                                {base, base + 1, base + 2, base, base + 2, base + 3});
        }
        Quor::Ref<Quor::TriangleMesh> mesh(new Quor::TriangleMesh);
        mesh->setSize(4 * count, 2 * count);
        mesh->setVertexStream(Quor::eVertexPosition, 3, Quor::FLOAT, kept.positions.data(), 0);
        mesh->setFaceStream(Quor::eFaceIndices, 3, Quor::UNSIGNED_INT, kept.indices.data(), 0);
        Quor::Ref<Quor::GeometryInst> instance(new Quor::GeometryInst);
        instance->setGeometry(mesh);
        instance->setShader(shader);
        mpGroup->addChild(instance);
    }

    // Puts the geometry into the scene and prepares the context for it; false when the
    // context refuses.
    bool prepare() {
        mpScene->setGeometry(mpGroup);
        return mpContext->prepareRender(0, 0, 16, 16, 0, 0, 16, 16, mpScene.get(), nullptr, false,
                                        false, 1.0f, 1);
    }

    Quor::Scene& scene() { return *mpScene; }
    Quor::RenderContext& context() { return *mpContext; }

  private:
    struct Arrays {
        std::vector<float> positions;
        std::vector<uint32_t> indices;
        std::vector<uint32_t> flags;
    };
    PlainPreShaders mPreShaders;
    std::deque<Arrays> mArrays;
    Quor::Ref<Quor::GeometryGroupInst> mpGroup;
    Quor::Ref<Quor::Scene> mpScene{new Quor::Scene};
    std::unique_ptr<Quor::RenderContext> mpContext{new Quor::RenderContext};
};

// A ray record as a shader hands it to the queries: from origin along direction, no hit.
inline Quor::RayQueryContext QueryRay(const Quor::float4& origin, const Quor::float4& direction,
                                      float distance = 1e16f, uint32_t kindBits = 0) {
    Quor::RayQueryContext ray;
    ray.mvOrigin = origin;
    ray.setDirection(direction);
    ray.mfTMin = 0.0f;
    ray.mfTMax = distance;
    ray.mnKindBits = kindBits;
    return ray;
}

}  // namespace quor_test
