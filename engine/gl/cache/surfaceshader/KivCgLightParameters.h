#pragma once
// The uniform handles of one light in a generated surface shader. The GLSL sources declare
// one array of light structures per kind ("infiniteLights", "spotLights", "pointLights"),
// sized by the shader's light tally; block i of a kind holds the handles of element i.
// Handles follow the surface shader's rule: location + 1, 0 for a uniform the program
// lacks, and every pass to 0 does nothing. A point light has one shadow-map face per cube
// face; infinite and spot lights use face 0 only.

#include <array>

#include "engine/gl/cache/KivCachedLightParameters.h"

class TulIGLSLShader;

class KivCgLightParameters {
  public:
    virtual ~KivCgLightParameters() = default;
    // Every handle back to 0.
    virtual void reset() { *this = KivCgLightParameters(); }

    int diffuse = 0;
    int specular = 0;
    int position = 0;
    int shadowFactor = 0;

  protected:
    // The four base handles of element index of array (for example "spotLights").
    void LookUpBase(const TulIGLSLShader& shader, const char* array, int index);
};

// The handles of one shadow-map face.
struct KivCgShadowFaceHandles {
    int worldToShadowMapMatrix = 0;
    int shadowMapToWorldMatrix = 0;
    int localShadowBufferToGlobalShadowBufferUVTransformationMatrix = 0;
    int uvLocalShadowBoundaries = 0;
};

class KivCgInfiniteLightParameters : public KivCgLightParameters {
  public:
    void reset() override { *this = KivCgInfiniteLightParameters(); }
    void LookUp(const TulIGLSLShader& shader, int index);

    KivCgShadowFaceHandles face;
};

class KivCgSpotLightParameters : public KivCgLightParameters {
  public:
    void reset() override { *this = KivCgSpotLightParameters(); }
    void LookUp(const TulIGLSLShader& shader, int index);

    int direction = 0;
    int angle_cos = 0;
    int attenuation = 0;
    KivCgShadowFaceHandles face;
};

class KivCgPointLightParameters : public KivCgLightParameters {
  public:
    void reset() override { *this = KivCgPointLightParameters(); }
    void LookUp(const TulIGLSLShader& shader, int index);

    int attenuation = 0;
    std::array<KivCgShadowFaceHandles, kKivShadowFaceCount> faces{};
};
