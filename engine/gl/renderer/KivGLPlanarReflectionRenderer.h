#pragma once
// The scene mirrored about the ground plane, drawn into a colour texture so that the ground
// plane and the shadow catchers can show the reflection in the main pass. The engine makes
// one for its lifetime; each frame that needs ground reflections the invisible
// shadow-catcher pass hands it the main camera and calls DoRender, and the catchers' material
// switching then reads the reflection texture, its depth texture, its size and
// fViewProjection, which projects a ground point to where its reflection lies in the texture.
//
// The texture is the engine's reusable extra colour buffer (RGBA8, the size of the persistent
// depth buffer), borrowed for the pass, with the persistent depth texture as depth; this
// renderer owns only its framebuffer name. A pass restores the GL matrices, viewport,
// framebuffer binding, the render state it changes, the clip plane's flip and every
// process-wide switch it sets, also when the walk throws. Matrices are gml (column vectors).
// Host thread only, the engine's context current.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <memory>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "ui/source/gldraw/KivGLSupplementalRenderer.h"

class KivIGLRendererEngine;
class TulCamera;
struct KivVisiblePortionOfGroundPlane;

// A GL name the renderer has not created.
inline constexpr uint32_t kKivReflectionNoGLName = 47789;

// The mirror set-up of one pass: the world plane with the eye on its negative side, R (the
// reflection of world space about the ground), the mirrored modelview MV·R, the plane in the
// eye space of MV and P·MV.
struct KivPlanarReflectionView {
    gml::Vector4f worldPlane;
    gml::Vector4f eyeSpaceMirrorPlane;
    gml::Matrix4f reflection;
    gml::Matrix4f mirroredModelview;
    gml::Matrix4f viewProjection;
};

// The set-up for an eye at eye (w = 1) with modelview and projection, over the ground plane
// through point with normal (w = 0). False when the eye lies in the plane (|plane · eye| below
// 1e-8) or the modelview cannot be inverted; out is then untouched.
bool KivComputePlanarReflectionView(KivPlanarReflectionView& out, const gml::Vector4f& eye,
                                    const gml::Matrix4f& modelview, const gml::Matrix4f& projection,
                                    const gml::Vector4f& point, const gml::Vector4f& normal);

// Borrows what it needs of the engine through the renderer's narrow interface (services may
// be null: then a pass draws nothing), so it is bound to no engine object of its own.
class KivGLPlanarReflectionRenderer : public KivGLSupplementalRenderer {
  public:
    KivGLPlanarReflectionRenderer(KivIGLRendererEngine* services, KivGLRenderer* renderer);
    // Deletes no GL object: the release selector does.
    ~KivGLPlanarReflectionRenderer() override;

    // One reflection pass with the camera set last. Nothing without the persistent depth
    // texture; a busy extra buffer logs and draws nothing; an incomplete framebuffer logs the
    // alert and abandons the pass, and the buffer still gets its mipmaps.
    void DoRender() override;
    // Deletes the framebuffer; the next pass makes it again.
    void ReleaseGPUResources() override;

    void SetCamera(const boost::shared_ptr<TulCamera>& camera) { fCamera = camera; }

    uint32_t GetReflectionTextureID() const;
    uint32_t GetReflectionDepthTextureID() const;
    // -1 without an extra buffer.
    int GetReflectionTextureWidth() const;
    int GetReflectionTextureHeight() const;

    int32_t fReflectionFBO = static_cast<int32_t>(kKivReflectionNoGLName);
    boost::weak_ptr<TulCamera> fCamera;
    // P·MV of the main camera's tile at the last pass that drew; the identity before.
    gml::Matrix4f fViewProjection = gml::Matrix4f::Identity();
    // Handed to whoever draws the visible ground; a pass never makes one.
    std::unique_ptr<KivVisiblePortionOfGroundPlane> fVisibleGroundPlane;

  private:
    // Clears the bound target and draws the mirrored scene; throws what the walk throws.
    void RenderReflection(int32_t width, int32_t height);
    void StreamMirroredGeometry(const KivPlanarReflectionView& view, int32_t width, int32_t height);

    KivIGLRendererEngine* mServices;
};
