#pragma once
// Draws the whole cached scene: walks the geometry cacher's enumerated nodes, places each
// mesh with its mesh matrix on the emulated modelview, announces it to the material
// switcher and draws it with a TulTriMeshRenderer. Three walks: the main geometry pass, a
// plain pass and the streaming of shadow casters into a shadow buffer. A node whose mesh
// has expired is passed over; the walk goes on with the next.
//
// Holds the cacher and the switcher weakly; an expired one makes a walk draw nothing. The
// modelview is the same after every walk as before. GL thread only; walks must not
// interleave with other users of the emulated matrix stack.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>

#include "engine/rendercore/source/datasources/TulIMaterialSwitcher.h"
#include "engine/rendercore/source/geometry/TulColorLookupTable.h"
#include "engine/rendercore/source/geometry/TulGeometryCacher.h"

class TulTriMeshRenderer;

class TulSceneRenderer {
  public:
    TulSceneRenderer(const boost::shared_ptr<TulGeometryCacher>& cacher,
                     const boost::shared_ptr<TulIMaterialSwitcher>& switcher);
    virtual ~TulSceneRenderer() = default;

    // Every mesh whose hidden bit is clear; with skipShadowCatchers, neither the ground
    // plane nor hidden shadow catchers. With a repair table the meshes show repair colours.
    void WalkDisplayListTreeStreamGeometry(
        bool skipShadowCatchers, unsigned long long renderMode,
        const boost::shared_ptr<const TulColorLookupTable>& repairColors);
    // Every mesh but the ground plane, with the default pass settings (visible meshes only).
    void WalkDisplayListTreeSimpleRender();
    // Shadow casters, the hidden ones too, but not the ground plane.
    void StreamTrianglesForShadowBufferRendering();
    void RenderInvisibleShadowCatchingObjects() {}

  private:
    template <class Select, class Configure>
    void Walk(Select select, Configure configure);

    boost::weak_ptr<TulGeometryCacher> fCacher;
    boost::weak_ptr<TulIMaterialSwitcher> fMaterialSwitcher;
};
