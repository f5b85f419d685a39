#pragma once
// The seven surface shaders of one material, as the shader cacher last built them: three
// lighting variants (soft shadows, no shadows, hard shadows), the shadow-buffer shader, the
// unlit shader, the paint-mask shader and untextured lighting. Weak references: the shader
// cacher's shader cache owns the programs, and a slot whose program could not be made, or
// was released with the cache, reads as expired. Users lock a slot per use.

#include <boost/weak_ptr.hpp>

class KivCgSurfaceShader;

class KivGLMaterialShaders {
  public:
    virtual ~KivGLMaterialShaders() = default;

    void Clear() { *this = KivGLMaterialShaders(); }

    boost::weak_ptr<KivCgSurfaceShader> fSoftShadowShader;
    boost::weak_ptr<KivCgSurfaceShader> fNoShadowShader;
    boost::weak_ptr<KivCgSurfaceShader> fHardShadowShader;
    boost::weak_ptr<KivCgSurfaceShader> fShadowCasterShader;
    boost::weak_ptr<KivCgSurfaceShader> fUnlitShader;
    boost::weak_ptr<KivCgSurfaceShader> fPaintMaskShader;
    boost::weak_ptr<KivCgSurfaceShader> fLightingOnlyShader;
};
