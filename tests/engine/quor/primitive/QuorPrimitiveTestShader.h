#pragma once
// Stand-ins for the shader and light objects that a primitive collection keeps: a Shader of the ray
// tracer's own family, an IShader that is not one, and light collections of both kinds.

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/lights/QuorLightCollection.h"
#include "engine/quor/src/parameters/QuorParameterCollection.h"
#include "engine/quor/src/shaders/QuorShader.h"

namespace quor_test {

class TestShader : public Quor::Shader {
  public:
    uint32_t getRequiredVertexAttributes() const override { return 0; }
    Quor::ColorPCA shade(const Quor::RayQueryContext&, const Quor::SurfaceContext&,
                         Quor::RenderContext&) const override {
        return {};
    }
};

// An IShader of no family of ours: a parameter collection without parameters.
class ForeignShader : public Quor::IShader, public Quor::ParameterCollection {};

// Shaders outlive the collections that borrow them: make them before the collection.
inline Quor::Ref<Quor::IShader> NewShader() {
    return Quor::Ref<Quor::IShader>(new TestShader);
}

inline Quor::Ref<Quor::IShader> NotAShader() {
    return Quor::Ref<Quor::IShader>(new ForeignShader);
}

inline Quor::Ref<Quor::LightCollection> NewLightCollection() {
    return Quor::Ref<Quor::LightCollection>(new Quor::LightCollection);
}

class ForeignLights : public Quor::ILightCollection {
    void add(Quor::Ref<Quor::IBaseLight>) override {}
    void remove(Quor::Ref<Quor::IBaseLight>) override {}
    int getNumLights() const override { return 0; }
    Quor::Ref<Quor::IBaseLight> getLight(int) const override { return {}; }
    void clear() override {}
};

inline Quor::Ref<Quor::ILightCollection> NotALightCollection() {
    return Quor::Ref<Quor::ILightCollection>(new ForeignLights);
}

}  // namespace quor_test
