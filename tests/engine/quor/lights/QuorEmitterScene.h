#pragma once
// Emitters for the mesh light tests: a shader whose emission a test sets per face (or takes
// from the barycentric weights of the point), a pre-shader that tells it which face and where,
// and scenes of emissive meshes prepared as a render prepares them, so that the scene fills its
// mesh light and emission rays can be traced through a render context.

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/geometry/QuorGeometryGroupInst.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/lights/QuorMeshLight.h"
#include "engine/quor/src/preshaders/QuorPreShader.h"
#include "engine/quor/src/preshaders/QuorTriMeshPreShaderMaker.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/scene/QuorScene.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "engine/quor/src/transformedgeometry/QuorTransformedTriMesh.h"

namespace quor_test {

// Emits mvEmission, or mFaceEmission[face] where a face has its own; with mbBarycentric the
// point's weights (w0², w1, w2) instead. Shades every ray with its emission, opaque.
class EmitterShader : public Quor::Shader {
  public:
    explicit EmitterShader(const Quor::float4& emission, bool emits = true)
        : mvEmission(emission), mbEmits(emits) {}

    Quor::float4 emissionAt(const Quor::SurfaceContext& surface) const {
        if (mbBarycentric) {
            const Quor::float4& w = surface.mTexCoord[0];
            return Quor::float4(w[0] * w[0], w[1], w[2], 0.0f);
        }
        const int face = surface.mPrimitiveIndex;
        if (face >= 0 && face < static_cast<int>(mFaceEmission.size())) return mFaceEmission[face];
        return mvEmission;
    }
    Quor::float4 getEmission(const Quor::float4&, float, const Quor::SurfaceContext& surface,
                             Quor::RenderContext&) const override {
        return emissionAt(surface);
    }
    Quor::ColorPCA shade(const Quor::RayQueryContext&, const Quor::SurfaceContext& surface,
                         Quor::RenderContext&) const override {
        Quor::ColorPCA result;
        result.color = emissionAt(surface);
        result.alpha = Quor::float4(1.0f, 1.0f, 1.0f, 0.0f);
        return result;
    }
    uint32_t getRequiredVertexAttributes() const override { return 0; }
    bool isLightSource() override { return mbEmits; }

    Quor::float4 mvEmission;
    std::vector<Quor::float4> mFaceEmission;
    bool mbBarycentric = false;
    bool mbEmits;
};

// Writes the face number and the weights (into texture set 0) of the point it is asked about.
class FacePreShader : public Quor::PreShader {
  public:
    using Quor::PreShader::PreShader;
    void preShade(int index, const Quor::float4& barycentric, const Quor::float4& point,
                  Quor::SurfaceContext* surface) const override {
        surface->mPrimitiveIndex = index;
        surface->mTexCoord[0] = barycentric;
        surface->mPosition = point;
    }
};

// Registers FacePreShader as the triangle meshes' pre-shader family for as long as it lives.
class FacePreShaders {
  public:
    FacePreShaders() : mpPrevious(Quor::GetTriMeshPreShaderMaker()) {
        Quor::SetTriMeshPreShaderMaker(&Make);
    }
    ~FacePreShaders() { Quor::SetTriMeshPreShaderMaker(mpPrevious); }
    FacePreShaders(const FacePreShaders&) = delete;
    FacePreShaders& operator=(const FacePreShaders&) = delete;

  private:
    static Quor::PreShader* Make(uint32_t, Quor::Shader* shader, Quor::TriangleMesh* mesh,
                                 Quor::TransformedTriMesh* owner) {
        return new FacePreShader(shader, mesh, owner);
    }
    Quor::TriMeshPreShaderMaker mpPrevious;
};

// Emissive triangles handed straight to a mesh light, all over one shader and pre-shader.
struct Emitters {
    explicit Emitters(const Quor::float4& emission)
        : shader(new EmitterShader(emission)), preShader(shader.get(), nullptr, nullptr) {}
    void add(Quor::MeshLight& light, const Quor::float4& a, const Quor::float4& b,
             const Quor::float4& c, int face) {
        light.addTriangle(face, &a, &b, &c, &preShader);
    }
    Quor::Ref<EmitterShader> shader;
    FacePreShader preShader;
};

// The form factor (without 1/π in the diffuse term) of a square of side s centred at height
// 1 above the point: (4/π)·a·atan(a), a = X/√(1 + X²), X = s/2.
inline double SquareFormFactor(double side) {
    const double X = side / 2.0;
    const double a = X / std::sqrt(1.0 + X * X);
    return 4.0 / M_PI * a * std::atan(a);
}

class EmitterScene {
  public:
    EmitterScene() : mpGroup(new Quor::GeometryGroupInst) {}

    // A mesh of the given corners (x, y, z each) and faces (three indices each).
    void addMesh(std::vector<float> positions, std::vector<uint32_t> indices,
                 const Quor::Ref<Quor::Shader>& shader) {
        Arrays& kept = mArrays.emplace_back(Arrays{std::move(positions), std::move(indices)});
        Quor::Ref<Quor::TriangleMesh> mesh(new Quor::TriangleMesh);
        mesh->setSize(static_cast<int>(kept.positions.size() / 3),
                      static_cast<int>(kept.indices.size() / 3));
        mesh->setVertexStream(Quor::eVertexPosition, 3, Quor::FLOAT, kept.positions.data(), 0);
        mesh->setFaceStream(Quor::eFaceIndices, 3, Quor::UNSIGNED_INT, kept.indices.data(), 0);
        Quor::Ref<Quor::GeometryInst> instance(new Quor::GeometryInst);
        instance->setGeometry(mesh);
        instance->setShader(shader);
        mpGroup->addChild(instance);
    }
    // The square of the given side centred above the origin at height 1, as two triangles, or
    // as four unequal ones meeting at an inner point off centre.
    void addSquare(float side, const Quor::Ref<Quor::Shader>& shader, bool unequal = false) {
        const float h = 0.5f * side;
        if (!unequal) {
            addMesh({-h, -h, 1, h, -h, 1, h, h, 1, -h, h, 1}, {0, 1, 2, 0, 2, 3}, shader);
            return;
        }
        addMesh({-h, -h, 1, h, -h, 1, h, h, 1, -h, h, 1, 0.3f * h, -0.45f * h, 1},
                {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4}, shader);
    }

    // Puts the geometry into the scene and prepares `contexts` render contexts for it.
    bool prepare(int contexts = 1) {
        mpScene->setGeometry(mpGroup);
        for (int i = 0; i < contexts; ++i) {
            mContexts.emplace_back(new Quor::RenderContext);
            if (!mContexts.back()->prepareRender(0, 0, 16, 16, 0, 0, 16, 16, mpScene.get(), nullptr,
                                                 false, false, 1.0f, 1))
                return false;
        }
        return true;
    }

    Quor::Scene& scene() { return *mpScene; }
    Quor::MeshLight& light() { return *mpScene->getMeshLightPtr(); }
    Quor::RenderContext& context(int i = 0) { return *mContexts[static_cast<std::size_t>(i)]; }

  private:
    struct Arrays {
        std::vector<float> positions;
        std::vector<uint32_t> indices;
    };
    FacePreShaders mPreShaders;
    std::deque<Arrays> mArrays;
    Quor::Ref<Quor::GeometryGroupInst> mpGroup;
    Quor::Ref<Quor::Scene> mpScene{new Quor::Scene};
    std::vector<std::unique_ptr<Quor::RenderContext>> mContexts;
};

// A ray record as a shader hands it to a light: a primary ray that hit at origin.
inline Quor::RayQueryContext ShadingRay(const Quor::float4& origin) {
    Quor::RayQueryContext ray;
    ray.mvOrigin = origin;
    ray.setDirection(Quor::float4(0.0f, 0.0f, 1.0f, 0.0f));
    ray.mfTMin = 0.0f;
    ray.mfTMax = 0.0f;
    return ray;
}

}  // namespace quor_test
