#pragma once
// A shader that the ray tracer bridge owns for the ray-traced primitives (edges, vertices,
// tool-path roads), with its id in the current primitive collection (-1 while it has none).
// The shader is made once and kept across loads; each load gives it a fresh id.

#include <cstdint>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/shaders/QuorIShader.h"
#include "scene/source/KivMaterial.h"

struct QuorExtraShaderForPrimitives {
    Quor::Ref<Quor::IShader> fShader;
    int32_t fShaderID = -1;
    KivMaterial fMaterial{};  // the tool-path entries' material; edges and vertices ignore it
};
