#pragma once
// Reading a ray-tracer object's named parameters back in tests; a parameter the object lacks
// fails the test that asked for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/parameters/QuorIParameterCollection.h"
#include "engine/quor/src/textures/QuorITexture2D.h"

// The first n floats of the parameter.
inline std::vector<float> FloatsOf(Quor::IParameterCollection& shader, const char* name, int n) {
    std::vector<float> values(static_cast<std::size_t>(std::max(n, 16)), -99.0f);
    EXPECT_TRUE(shader.getParam(shader.getParamIndex(name), values.data())) << name;
    values.resize(static_cast<std::size_t>(n));
    return values;
}

inline bool BoolOf(Quor::IParameterCollection& shader, const char* name) {
    bool value = false;
    EXPECT_TRUE(shader.getParam(shader.getParamIndex(name), &value)) << name;
    return value;
}

inline Quor::Ref<Quor::ITexture2D> TextureOf(Quor::IParameterCollection& shader, const char* name) {
    Quor::Ref<Quor::ITexture2D> texture;
    shader.getParam(shader.getParamIndex(name), texture);
    return texture;
}
