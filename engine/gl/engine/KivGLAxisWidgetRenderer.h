#pragma once
// KivGLAxisWidgetRenderer draws the axis widget with which the user moves, rotates and scales
// the selected object: the host models it as a small scene of its own (the overlay settings'
// axis-widget block names it) whose meshes are handles or decorations by name
// (ui/source/widgets/KivGLUIAxisWidget.h). It draws into the current target with the current
// matrices and viewport: the handles, larger where a group is hidden, the highlighted ones in
// the highlight colour, and rings with the block's rotation sectors on highlighted rotation
// handles. In the face-ID pass it draws the handles in face-ID colours, larger than they look,
// and writes screen-space pick vectors back into the block for the host's dragging code.
//
// Two roads use it: the engine's own, which sets up camera and viewport and calls DoRender on
// the frame, and the overlay's, KivRenderAxisWidgetAsPartOfOverlay below, which renders the
// widget into the host's offscreen buffer and shows it as a screen-facing square at a
// widget's origin. The engine owns one renderer; its geometry is cached afresh every render.
// Host thread only, GL context current.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "engine/rendercore/source/datasources/TulIMaterialSwitcher.h"
#include "ui/source/gldraw/KivGLSupplementalRenderer.h"
#include "ui/source/widgets/KivGLUIAxisWidget.h"

class KivCgSurfaceShader;
class TulGeometryCacher;
struct AxisWidgetColorScheme;
struct KivAxisWidgetBlock;
struct KivBoundingBox;
struct KivMaterial;
struct KivOverlayProjectionState;

// Shading of the widget's meshes: the axis-widget program in a handle's material colour (or
// the highlight colour), or the face-ID program in the face-ID pass.
class KivGLUIAxisWidgetMaterialSwitcher : public TulIMaterialSwitcher {
  public:
    KivGLUIAxisWidgetMaterialSwitcher(const boost::weak_ptr<KivCgSurfaceShader>& shader,
                                      const boost::weak_ptr<KivCgSurfaceShader>& faceIDShader,
                                      const std::vector<KivMaterial*>* materials,
                                      const std::string& cacherKey);

    void InitializeShadingState() override;
    bool SwitchMaterial(int material) override;
    void SwitchMesh(const boost::shared_ptr<const TulITransformedMeshDataSource>&) override {}
    bool IsMaterialSwitchNeeded() const override { return !mFaceIDMode; }
    bool IsFlatShadingMode() const override { return false; }

    // Either program is gone.
    bool ShadersExpired() const { return mShader.expired() || mFaceIDShader.expired(); }
    void ActivateAxisWidgetShader(const gml::Vector4f& colour);

    boost::weak_ptr<KivCgSurfaceShader> mShader;
    boost::weak_ptr<KivCgSurfaceShader> mFaceIDShader;
    const std::vector<KivMaterial*>* mMaterials;  // the widget scene's, borrowed
    std::string mCacherKey;                       // the shader cacher's at creation
    bool mFaceIDMode = false;
    bool mHighlighted = false;
};

class KivGLAxisWidgetRenderer : public KivGLSupplementalRenderer {
  public:
    KivGLAxisWidgetRenderer(KivGLEngine* engine, KivGLRenderer* renderer);
    ~KivGLAxisWidgetRenderer() override;

    // Draws the block mBlock names (nothing without one, its display list or its root).
    void DoRender() override { RenderAxisWidget(); }
    // Drops the geometry cacher and its vertex buffers.
    void ReleaseGPUResources() override;
    void RenderAxisWidget();

    void ClearExtraAxisWidgetHandlesToHighlight() { mExtraHighlights.clear(); }
    void AddExtraAxisWidgetHandleToHighlight(KivAxisWidgetHandleType h) {
        mExtraHighlights.insert(h);
    }
    // False for no handle or without a block; the block's active handle, or one of the extra
    // highlights.
    bool NeedToHighlightAxisWidgetControl(KivAxisWidgetHandleType h) const;

    KivAxisWidgetBlock* mBlock = nullptr;
    boost::shared_ptr<TulGeometryCacher> mGeometryCacher;
    boost::shared_ptr<KivGLUIAxisWidgetMaterialSwitcher> mMaterialSwitcher;
    float mRingRadius = 0.0f;  // reset by every render
    // Above 1, replaces the enlargement of handles that are not highlighted.
    float mHandleScale = 1.0f;
    const AxisWidgetColorScheme* mScheme = nullptr;  // set by the overlay road and kept
    std::set<KivAxisWidgetHandleType> mExtraHighlights;
    // While the overlay road renders: the written vectors' y flipped, rings in one pass.
    bool mOffscreenMode = false;

  private:
    bool FaceIDPass() const;
    void DrawPlainAxes();
    void WritePickVectors();
    void WalkCachedNodeListAndRenderAxisWidget();
    void DrawRings();
};

// The overlay road: the widget of the overlay's settings copy rendered into the host's
// offscreen buffer along widgetToWorld's axes (the handles of hiddenHandles and of the
// settings' extra mask hidden; hover highlights from the hovered face-ID type while the
// record's block has no active handle) and drawn as a screen-facing square of 128 pixels
// times the size factor and the device scale at widgetToWorld's origin, whose window
// position and depth go into the copy's block. Nothing without a renderer or widget scene.
void KivRenderAxisWidgetAsPartOfOverlay(KivGLAxisWidgetRenderer* renderer,
                                        KivOverlayProjectionState& state,
                                        const AxisWidgetColorScheme* scheme,
                                        uint32_t recordActiveHandle, bool faceIDPass,
                                        const gml::Matrix4f& widgetToWorld, unsigned hiddenHandles);
// Its first half: the widget rendered into the host's offscreen buffer.
void RenderAxisWidgetIntoOffscreenBuffer(KivGLAxisWidgetRenderer* renderer,
                                         KivOverlayProjectionState& state,
                                         const AxisWidgetColorScheme* scheme,
                                         uint32_t recordActiveHandle, bool faceIDPass,
                                         const gml::Matrix4f& orientation, unsigned mask);
// One line through the centre of box along direction (four floats, a direction whose squared
// length is below 1e-6 counting as zero), reaching 1.5 times the box's diagonal to each side,
// in colour under the current matrices; nothing when a component is not finite.
void DrawCenterSceneAxis(const KivBoundingBox& box, const void* direction,
                         const gml::Vector4f& colour);
// The extra highlights for a hovered face-ID type of the mesh cage (80 to 115).
void KivAddAxisWidgetHighlightsForHoveredType(KivGLAxisWidgetRenderer& renderer,
                                              int32_t hoveredType);
