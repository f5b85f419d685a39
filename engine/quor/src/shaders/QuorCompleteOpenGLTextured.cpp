/*
 * Copies its parameters into a material record on every call and leaves the whole lighting
 * computation to ShadeTexturedOpenGL. The record lives on the stack and shade is const, so
 * concurrent calls share nothing they write to.
 */
#include "engine/quor/src/shaders/QuorCompleteOpenGLTextured.h"

#include "engine/quor/src/shaders/QuorOpenGLShading.h"
#include "engine/quor/src/textures/QuorTexture2D.h"

namespace Quor {

constinit const CompleteOpenGLTextured::type_t CompleteOpenGLTextured::mType;

CompleteOpenGLTextured::CompleteOpenGLTextured() {
    registerParam("Diffuse", mvDiffuse.data(), 4, INTERP_COLOR);
    registerParam("Specular", mvSpecular.data(), 4, INTERP_COLOR);
    registerParam("Ambient", mvAmbient.data(), 4, INTERP_COLOR);
    registerParam("Shininess", &mfShininess, 1, INTERP_VALUES);
    registerParam("DiffuseTexture", &mDiffuseTexture);
    registerParam("Reflections", &mbReflections, 1, INTERP_VALUES);
    registerParam("Reflectivity", mvReflectivity.data(), 4, INTERP_COLOR);
    registerParam("Diffuse Inter-reflection", &mbDiffuseInterreflection, 1, INTERP_VALUES);
}

// Defined where Texture2D is complete, since the header only forward-declares the type held by the
// Ref.
CompleteOpenGLTextured::~CompleteOpenGLTextured() = default;

ColorPCA CompleteOpenGLTextured::shade(const RayQueryContext& ray, const SurfaceContext& surface,
                                       RenderContext& context) const {
    TexturedOpenGLMaterial material;
    material.diffuse = mvDiffuse;
    material.specular = mvSpecular;
    material.ambient = mvAmbient;
    material.shininess = mfShininess;
    // A borrowed pointer, null when no texture is set; the member Ref keeps the texture alive, so
    // it must not be replaced while a call is running.
    material.diffuseTexture = mDiffuseTexture.get();
    material.reflections = mbReflections;
    material.reflectivity = mvReflectivity;
    material.interreflection = mbDiffuseInterreflection;
    return ShadeTexturedOpenGL(material, ray, surface, context);
}

}  // namespace Quor
