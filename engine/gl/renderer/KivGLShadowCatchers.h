#pragma once
// Shadow catchers: meshes that show the shadows (and, for the ground plane, the planar
// reflection) that fall on them instead of their own shading. They are the scene's ground
// plane and every mesh whose node carries the invisible-shadow-catcher bit. The stream walk
// leaves them out unless the renderer is told to include them; at the end of a full scene
// pass they are drawn in a pass of their own with the shader cacher's shadow-catcher shader.
// Also here: the shadow-catcher material switch, and the streaming of the shadow casters into
// one shadow buffer for the shadow-map pass.
//
// The surface shader keeps the addresses of what it is given, so the altered material, the
// ground-plane matrix and the reflection matrix live in the renderer
// (KivGLRenderer::fCatchers.fShadowCatcherInputs), overwritten by each switch that needs them.
// Bound style, lit flag, clip plane and matrices are restored on every way out, exceptions
// included. GL errors are only logged. The shadow manager streams its casters through this object.
// Borrows the renderer; host thread, with the renderer's context current.

#include <boost/shared_ptr.hpp>

#include "base/math/GmlMatrix.h"
#include "engine/gl/renderer/KivIShadowPassRenderer.h"

class KivCgSurfaceShader;
class KivGLCacher;
class KivGLCachedImageBasedLight;
class KivGLLightCacher;
class KivGLRenderer;
class KivVisiblePortionOfGroundPlane;
class TulCamera;
class TulITransformedMeshDataSource;
struct KivMaterial;
struct RenderState;

using KivConstMeshSource = boost::shared_ptr<const TulITransformedMeshDataSource>;

class KivGLShadowCatchers : public KivIShadowPassRenderer {
  public:
    explicit KivGLShadowCatchers(KivGLRenderer& renderer) : fRenderer(renderer) {}
    ~KivGLShadowCatchers() override = default;
    KivGLShadowCatchers(const KivGLShadowCatchers&) = delete;
    KivGLShadowCatchers& operator=(const KivGLShadowCatchers&) = delete;

    // Whether the stream walk leaves out the ground plane and the invisible catchers: always
    // unless the renderer includes them, and then while the ground reflects nothing and no
    // light casts GL shadows.
    bool NeedToSkipInvisibleShadowCatchers() const;
    // The catcher pass at the end of a full scene pass, with the first pass's mode bound.
    void RenderInvisibleShadowCatchingObjects();
    void RenderInvisibleShadowCatchingGroundPlane(const KivConstMeshSource& mesh);
    void RenderShadowCatcherMesh(const KivConstMeshSource& mesh);
    // A temporary vertex buffer without a material switcher: the shader set up before draws
    // every group.
    void RenderUncachedMeshVertexBufferNoMaterialSwitch(const KivConstMeshSource& mesh);
    // Activates and sets up the shadow-catcher shader for a material, or for the ground plane
    // with a negative index; false when there is no valid shader or no material to copy.
    bool SwitchMaterialForShadowCatcher(int materialIndex);
    // Every shadow caster in style 0x88 under the light's view (null keeps the clip plane's
    // eye-space equation); both sides of an enabled cross section cast.
    void StreamTrianglesForShadowBufferRendering(const gml::Matrix4f* lightView) override;
    const RenderState* ShadowPassRenderState() const override;
    // Through the engine; nothing without one.
    void ZeroGLState() override;
    // The reflection renderer's pass for camera, its visible ground plane through out when
    // given; nothing with the no-output flag or without a reflection renderer.
    void RenderPlanarReflections(const boost::shared_ptr<TulCamera>& camera,
                                 KivVisiblePortionOfGroundPlane** out);
    // May be null.
    const KivMaterial* GetGroundPlaneMaterial() const;

  private:
    const KivMaterial* ChooseCatcherMaterial(int materialIndex) const;
    bool SwitchMaterialSteps(int materialIndex);
    boost::shared_ptr<KivCgSurfaceShader> ChooseCatcherShader(KivGLCacher& cacher,
                                                              const KivGLLightCacher* lights) const;
    void ActivateCatcherShader(KivCgSurfaceShader& shader);
    // Returns the ground plane's equation for the reflection step.
    gml::Vector4f PassCatcherGroundInputs(KivCgSurfaceShader& shader,
                                          const KivGLLightCacher* lights);
    boost::shared_ptr<KivGLCachedImageBasedLight> PassCatcherLighting(
        KivCgSurfaceShader& shader, const KivGLLightCacher* lights, const KivMaterial* material);
    void PassCatcherMaterial(KivCgSurfaceShader& shader, const KivMaterial& material);
    void PassCatcherReflection(KivCgSurfaceShader& shader, const gml::Vector4f& groundPlane);
    void PassCatcherEnvironment(KivCgSurfaceShader& shader,
                                const KivGLCachedImageBasedLight& imageBased,
                                const KivGLLightCacher& lights);
    bool BindCatcherMaps(KivCgSurfaceShader& shader, int materialIndex, const KivMaterial* ground,
                         const KivMaterial* material);
    void DrawInvisibleCatcherMeshes();
    void DrawGroundPlane(uint64_t savedStyle);

    KivGLRenderer& fRenderer;
};

// The skip test of a renderer, which it only reads.
bool KivNeedToSkipInvisibleShadowCatchers(const KivGLRenderer& renderer);
// The ground plane's material, null when there is none.
const KivMaterial* KivGroundPlaneMaterial(const KivGLRenderer& renderer);
