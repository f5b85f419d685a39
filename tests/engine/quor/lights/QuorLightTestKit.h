#pragma once
// Evaluating a light at a point of a flat surface as a shader would, pass after pass, with the
// Phong model of a plain diffuse material (kd = 0.5, no highlight, no 1/π). The value is the
// red channel of the mean over the passes.

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/lights/QuorLight.h"
#include "engine/quor/src/preshaders/QuorSurfaceContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"

namespace quor_test {

inline Quor::PhongBRDF DiffuseMaterial(float kd = 0.5f, float ks = 0.0f) {
    Quor::PhongBRDF brdf;
    brdf.mDiffuse = Quor::float4(kd, kd, kd, 1.0f);
    brdf.mSpecular = Quor::float4(ks, ks, ks, 1.0f);
    return brdf;
}

struct LitPoint {
    Quor::float4 P{0.0f, 0.0f, 0.0f, 1.0f};
    Quor::float4 N{0.0f, 0.0f, 1.0f, 0.0f};
    Quor::float4 Vw{0.0f, 0.0f, 1.0f, 0.0f};
    bool castShadows = true;
    int pixelX = 3;
    int pixelY = 5;
};

// The light's evaluate in passes 0 … passes − 1 of one pixel, the jitter pair redrawn for each,
// averaged.
inline Quor::float4 MeanLight(const Quor::Light& light, Quor::RenderContext& context,
                              const Quor::MaterialBRDF& brdf, int passes, const LitPoint& at = {}) {
    Quor::float4 sum(0.0f, 0.0f, 0.0f, 0.0f);
    Quor::SurfaceContext surface{};
    surface.mPosition = at.P;
    surface.mNormal = at.N;
    surface.mFaceNormal = at.N;
    for (int pass = 0; pass < passes; ++pass) {
        Quor::RayQueryContext query;
        query.mnPass = pass;
        query.mnPixelX = at.pixelX;
        query.mnPixelY = at.pixelY;
        context.drawJitter();
        Quor::float4 shadowOrigin;
        bool shadowOriginReady = false;
        Quor::float4 result(0.0f, 0.0f, 0.0f, 0.0f);
        light.evaluate(at.P, shadowOrigin, shadowOriginReady, at.N, at.N, at.Vw, query, surface,
                       context, brdf, at.castShadows, false, true, true, &result);
        sum += result;
    }
    return sum * (1.0f / static_cast<float>(passes));
}

}  // namespace quor_test
