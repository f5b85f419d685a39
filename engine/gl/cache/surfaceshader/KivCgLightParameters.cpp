/*
 * Turns the uniform names of one light into stored handles. A LookUp call builds names of the form
 * array[index].member in a local buffer and asks the shader for each, so the shader is only read
 * and the results land in the block's own fields. The base fields come first through a shared
 * helper, then those of the light kind. Each call overwrites every handle of its block, so a
 * second lookup needs no reset before it.
 */
#include "engine/gl/cache/surfaceshader/KivCgLightParameters.h"

#include <cstdio>

#include "engine/rendercore/source/shaders/TulIGLSLShader.h"

namespace {

// Room for "pointLights[31].localShadowBufferToGlobalShadowBufferUVTransformationMatrix[5]".
constexpr std::size_t kNameBytes = 128;

// The handle of "<array>[index].<member>".
int MemberHandle(const TulIGLSLShader& shader, const char* array, int index, const char* member) {
    // The longest name here has 78 characters and a terminator. A name over 127 characters would
    // be cut by snprintf and would ask for a different uniform.
    char name[kNameBytes];
    std::snprintf(name, sizeof name, "%s[%d].%s", array, index, member);
    return shader.GetParameter(name);
}

// The handle of "<array>[index].<member>[face]".
int FaceHandle(const TulIGLSLShader& shader, const char* array, int index, const char* member,
               int face) {
    char name[kNameBytes];
    std::snprintf(name, sizeof name, "%s[%d].%s[%d]", array, index, member, face);
    return shader.GetParameter(name);
}

constexpr const char* kWorldToShadowMap = "worldToShadowMapMatrix";
constexpr const char* kShadowMapToWorld = "shadowMapToWorldMatrix";
constexpr const char* kLocalToGlobalUV =
    "localShadowBufferToGlobalShadowBufferUVTransformationMatrix";
constexpr const char* kUVBoundaries = "uvLocalShadowBoundaries";

// The values must stand in the member order of KivCgShadowFaceHandles. All four are ints, so a
// swapped pair would still compile and send one matrix to the other's uniform.
KivCgShadowFaceHandles SingleFace(const TulIGLSLShader& shader, const char* array, int index) {
    return {MemberHandle(shader, array, index, kWorldToShadowMap),
            MemberHandle(shader, array, index, kShadowMapToWorld),
            MemberHandle(shader, array, index, kLocalToGlobalUV),
            MemberHandle(shader, array, index, kUVBoundaries)};
}

constexpr const char* kInfiniteLights = "infiniteLights";
constexpr const char* kSpotLights = "spotLights";
constexpr const char* kPointLights = "pointLights";

}  // namespace

void KivCgLightParameters::LookUpBase(const TulIGLSLShader& shader, const char* array, int index) {
    position = MemberHandle(shader, array, index, "position");
    diffuse = MemberHandle(shader, array, index, "diffuse");
    specular = MemberHandle(shader, array, index, "specular");
    shadowFactor = MemberHandle(shader, array, index, "shadowFactor");
}

void KivCgInfiniteLightParameters::LookUp(const TulIGLSLShader& shader, int index) {
    LookUpBase(shader, kInfiniteLights, index);
    // These members carry no face index, as in "infiniteLights[2].worldToShadowMapMatrix".
    face = SingleFace(shader, kInfiniteLights, index);
}

void KivCgSpotLightParameters::LookUp(const TulIGLSLShader& shader, int index) {
    LookUpBase(shader, kSpotLights, index);
    direction = MemberHandle(shader, kSpotLights, index, "direction");
    angle_cos = MemberHandle(shader, kSpotLights, index, "angle_cos");
    attenuation = MemberHandle(shader, kSpotLights, index, "attenuation");
    face = SingleFace(shader, kSpotLights, index);
}

void KivCgPointLightParameters::LookUp(const TulIGLSLShader& shader, int index) {
    LookUpBase(shader, kPointLights, index);
    attenuation = MemberHandle(shader, kPointLights, index, "attenuation");
    // Here the shadow members are arrays themselves: light 2, face 4 asks for
    // "pointLights[2].worldToShadowMapMatrix[4]". The face number is also the index into faces.
    for (int f = 0; f < kKivShadowFaceCount; ++f) {
        KivCgShadowFaceHandles& handles = faces[static_cast<std::size_t>(f)];
        handles.worldToShadowMapMatrix =
            FaceHandle(shader, kPointLights, index, kWorldToShadowMap, f);
        handles.shadowMapToWorldMatrix =
            FaceHandle(shader, kPointLights, index, kShadowMapToWorld, f);
        handles.localShadowBufferToGlobalShadowBufferUVTransformationMatrix =
            FaceHandle(shader, kPointLights, index, kLocalToGlobalUV, f);
        handles.uvLocalShadowBoundaries = FaceHandle(shader, kPointLights, index, kUVBoundaries, f);
    }
}
