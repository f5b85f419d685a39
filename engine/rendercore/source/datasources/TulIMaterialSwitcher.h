#pragma once
// The renderers' hook into shading. A renderer announces each mesh (after applying its
// matrix to the modelview) and each material group; the switcher binds shaders, textures
// and uniforms. Used on the rendering thread only.

#include <boost/shared_ptr.hpp>

class TulITransformedMeshDataSource;

class TulIMaterialSwitcher {
  public:
    // A mesh starts to draw, or a GPU-skinned mesh is about to draw with its bone matrices
    // published: bind the shading state.
    virtual void InitializeShadingState() = 0;
    // Prepares drawing the triangles of one material; false skips them.
    virtual bool SwitchMaterial(int material) = 0;
    // The mesh about to be drawn.
    virtual void SwitchMesh(const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh) = 0;
    // True draws material group by material group, false all triangles in one call.
    virtual bool IsMaterialSwitchNeeded() const = 0;
    virtual bool IsFlatShadingMode() const = 0;
    virtual ~TulIMaterialSwitcher() = default;
};
