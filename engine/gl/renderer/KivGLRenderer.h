#pragma once
// The OpenGL scene renderer: what one scene pass needs (render state, camera, capability
// record, the cross-section inputs) and the cross-section clip plane that it owns. The engine
// creates one when it initialises and binds fresh state into it before every frame and
// section; the ray tracer bridge reads the clip plane through GetClipPlane.
//
// Binding is plain stores and borrows: the render state, the cross-section record and the
// boxes belong to the host's record, the capability record to the context manager. Never
// copied; host thread only.

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "base/math/KivValueTypes.h"
#include "engine/gl/KivHardwareSupportFlags.h"
#include "engine/shared/KivClipPlane.h"

class TulCamera;
struct KivCrossSection;
struct RenderState;

class KivGLRenderer {
  public:
    KivGLRenderer() = default;
    ~KivGLRenderer() = default;
    KivGLRenderer(const KivGLRenderer&) = delete;
    KivGLRenderer& operator=(const KivGLRenderer&) = delete;

    // The camera reference replaces the previous one.
    void BindEngineInfo(const boost::shared_ptr<TulCamera>& camera, RenderState* renderState,
                        const KivHardwareSupportFlags* supports);
    void SetCamera(const boost::shared_ptr<TulCamera>& camera) { fCamera = camera; }
    // The cross section and the two boxes the clip plane is computed over: the render state's
    // box (plane box) and the scene's (scene box, null without a scene).
    void BindCrossSectionInputs(KivCrossSection* crossSection, const KivBoundingBox* renderStateBox,
                                const KivBoundingBox* sceneBox);
    // Recomputes the clip plane from the bound cross section; error is always 0. Nothing
    // happens while the lighting-effects tool runs, without the record or a box, or when the
    // record is unusable.
    void UpdateClipPlane(int& error);

    KivClipPlane& GetClipPlane() { return fClipPlane; }
    const KivClipPlane& GetClipPlane() const { return fClipPlane; }
    RenderState* GetRenderStatePtr() const { return fRenderState; }
    const KivHardwareSupportFlags* EngineSupports() const { return fHardwareSupportFlags; }
    const boost::shared_ptr<TulCamera>& GetGLCamera() const { return fCamera; }
    // Whether RenderScene can draw a section's faces, edges and vertices. This renderer
    // holds only the clip plane and the frame's inputs: the engine hands every section to
    // the ray tracer instead, so that no frame succeeds with an empty picture.
    bool DrawsScenes() const { return false; }
    void SetUseVertexBufferObjects(bool use) { fUseVertexBufferObjects = use; }
    bool UsesVertexBufferObjects() const { return fUseVertexBufferObjects; }

  private:
    RenderState* fRenderState = nullptr;
    boost::shared_ptr<TulCamera> fCamera;
    const KivHardwareSupportFlags* fHardwareSupportFlags = nullptr;
    KivCrossSection* fCrossSection = nullptr;
    const KivBoundingBox* fRenderStateBoundingBox = nullptr;
    const KivBoundingBox* fSceneBoundingBox = nullptr;
    KivClipPlane fClipPlane;
    bool fUseVertexBufferObjects = false;
};
