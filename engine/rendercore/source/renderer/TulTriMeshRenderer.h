#pragma once
// Draws one transformed mesh for one pass. Short-lived: the caller builds one per mesh and
// pass, sets the public pass settings, calls RenderMesh() and destroys it. It finds the
// mesh's cached vertex buffer in the geometry cacher, brings it up to date for the pass
// (visibility tags, repair colours, flat or smooth layout, skinning) and draws it through
// the material switcher; without a cached buffer it draws through a temporary one; and it
// draws the face-id pass for picking, as triangles or as bounding boxes.
//
// The caller has applied the mesh matrix to the emulated modelview. GL thread only.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>

#include "base/math/KivValueTypes.h"
#include "engine/rendercore/source/datasources/TulIMaterialSwitcher.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSource.h"
#include "engine/rendercore/source/geometry/TulColorLookupTable.h"
#include "engine/rendercore/source/geometry/TulGeometryCacher.h"
#include "engine/rendercore/source/geometry/TulVertexBuffer.h"

// The render-mode values the renderer itself tells apart; the others draw smooth.
inline constexpr uint64_t kTulRenderModeFlat = 2;
inline constexpr uint64_t kTulRenderModeFaceIDs = 64;
inline constexpr uint64_t kTulRenderModeShadowBuffer = 136;

class TulTriMeshRenderer {
  public:
    TulTriMeshRenderer(const boost::shared_ptr<const TulITransformedMeshDataSource>& mesh,
                       const boost::shared_ptr<TulGeometryCacher>& cacher,
                       const boost::shared_ptr<TulIMaterialSwitcher>& switcher);
    virtual ~TulTriMeshRenderer() = default;
    TulTriMeshRenderer(const TulTriMeshRenderer&) = delete;
    TulTriMeshRenderer& operator=(const TulTriMeshRenderer&) = delete;

    void RenderMesh();
    // No cached buffer for the mesh's geometry, or the face-id pass.
    bool AreVertexBuffersDisabled() const;
    // The cached buffer brought up to date; null when there is none or its tags cannot be
    // allocated.
    boost::shared_ptr<TulVertexBuffer> CacheVertexBufferIfNeeded();
    void IterateMeshVertexBuffer();
    void RenderMeshFaceIDs(const boost::shared_ptr<const TulVertexBuffer>& cached);
    void RenderUncachedMeshVertexBuffer();
    void IterateFaceIDsBBOX();
    void EmitBoundingBoxSides(const KivBoundingBox* box);

    boost::shared_ptr<const TulITransformedMeshDataSource> fMesh;
    boost::shared_ptr<TulGeometryCacher> fCacher;
    boost::shared_ptr<TulIMaterialSwitcher> fMaterialSwitcher;
    // Pass settings.
    uint64_t fRenderMode = 1;
    bool fShowRepairColors = false;
    boost::weak_ptr<const TulColorLookupTable> fRepairColorTable;
    bool fKeepLayout = false;      // the render mode leaves the cached layout alone
    bool fFaceIDsAsBoxes = false;  // the face-id pass draws a hidden mesh's box
    // 0: draw a visible mesh; otherwise draw when the visibility mask shares a bit.
    unsigned fVisibilityFilter = 0;

  private:
    boost::shared_ptr<const TulIGeometryDataSource> Geometry() const;
};
