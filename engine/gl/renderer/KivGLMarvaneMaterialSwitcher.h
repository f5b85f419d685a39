#pragma once
// The engine's material switcher for the render core's cached-geometry renderer: a thin
// adapter that forwards each mesh and material group to the GL scene renderer and decides two
// things itself: which groups wait for sorted transparency and which styles need no material
// switch at all. Made per walk or per mesh with shared ownership and handed to the render
// core with the geometry; borrows the renderer, which outlives it. Host thread only.

#include <boost/shared_ptr.hpp>

#include "engine/rendercore/source/datasources/TulIMaterialSwitcher.h"

class KivGLRenderer;

class KivGLMarvaneMaterialSwitcher : public TulIMaterialSwitcher {
  public:
    explicit KivGLMarvaneMaterialSwitcher(KivGLRenderer* renderer) : fRenderer(renderer) {}

    // The mode's fill, depth and single shader; in the face-ID style the face-ID shader.
    void InitializeShadingState() override;
    // False for a transparent material's group while transparency is sorted: it is drawn
    // later, back to front.
    bool SwitchMaterial(int materialID) override;
    // The mesh's vertex colours, shadow opacity and shadow-catcher weight.
    void SwitchMesh(const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh) override;
    // False only in the constant-colour style.
    bool IsMaterialSwitchNeeded() const override;
    // True only in the flat style.
    bool IsFlatShadingMode() const override;

  private:
    KivGLRenderer* fRenderer;
};

// The transparency handling mode in which transparent groups are deferred to the sort.
inline constexpr int kKivSortedTransparency = 1;
