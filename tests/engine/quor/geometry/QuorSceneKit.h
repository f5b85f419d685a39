#pragma once
// Small scenes for the instance and render tree tests: triangle meshes over arrays the kit
// keeps alive, a shader whose attribute needs and light-source answer a test chooses, a
// pre-shader family that makes plain pre-shaders (the real family belongs to the shaders), and
// constant transformers.

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/geometry/QuorGeometryInst.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "engine/quor/src/preshaders/QuorTriMeshPreShaderMaker.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "engine/quor/src/transformers/QuorConstTransformer.h"

namespace quor_test {

class SceneShader : public Quor::Shader {
  public:
    uint32_t getRequiredVertexAttributes() const override { return mnRequired; }
    Quor::ColorPCA shade(const Quor::RayQueryContext&, const Quor::SurfaceContext&,
                         Quor::RenderContext&) const override {
        return {};
    }
    bool isLightSource() override { return mIsLightSource; }
    // Flags a change when the answer flips.
    void setLightSource(bool emits);
    bool getIsLightSourceChanged() override;

    uint32_t mnRequired = 0;
    int mnChangeQueries = 0;
};

// Registers the plain pre-shader family for as long as it lives.
class PlainPreShaders {
  public:
    PlainPreShaders();
    ~PlainPreShaders();
    PlainPreShaders(const PlainPreShaders&) = delete;
    PlainPreShaders& operator=(const PlainPreShaders&) = delete;

  private:
    Quor::TriMeshPreShaderMaker mpPrevious;
};

class SceneKit {
  public:
    // A mesh with the given corners (x, y, z each) and faces (three indices each).
    Quor::Ref<Quor::TriangleMesh> mesh(std::vector<float> positions, std::vector<uint32_t> indices);
    // The two triangles of the unit square [0, 1]² at z = 0.
    Quor::Ref<Quor::TriangleMesh> unitSquare();
    // An n × n grid of squares over [0, 1]², two triangles each, lifted by a bump of height
    // 0.25 so that rays meet it at every angle.
    Quor::Ref<Quor::TriangleMesh> bumpyGrid(int n);
    // An instance of mesh with the kit's shader, and optionally a transformer.
    Quor::Ref<Quor::GeometryInst> instance(
        const Quor::Ref<Quor::TriangleMesh>& mesh,
        const Quor::Ref<Quor::ConstTransformer>& placement = nullptr);

    Quor::Ref<SceneShader> shader{new SceneShader};

  private:
    struct Arrays {
        std::vector<float> positions;
        std::vector<uint32_t> indices;
    };
    std::deque<Arrays> arrays;
};

Quor::Ref<Quor::ConstTransformer> Translation(float x, float y, float z);
Quor::Ref<Quor::ConstTransformer> Scaling(float x, float y, float z);

}  // namespace quor_test
