#pragma once
// All mesh placements of a scene, keyed by the placement's unique id (walks go in key
// order), with the scene's box and up axis, and the whole-scene queries that the camera
// and the clip plane need. The scene adapter copies the box and the up axis from the scene
// on every synchronisation. Not copyable. Rendering thread only.

#include <boost/shared_ptr.hpp>
#include <map>
#include <memory>
#include <string>

#include "base/math/GmlVector.h"
#include "base/math/KivBoundingBoxes.h"
#include "base/math/KivValueTypes.h"
#include "engine/rendercore/source/datasources/TulClipPlaneSegments.h"
#include "engine/rendercore/source/datasources/TulIDataSource.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSource.h"

class TulITransformedMeshDataSourceList : public TulIDataSource {
  public:
    TulITransformedMeshDataSourceList() = default;
    TulITransformedMeshDataSourceList(const TulITransformedMeshDataSourceList&) = delete;
    // Leaves the target unchanged: lists are never copied.
    TulITransformedMeshDataSourceList& operator=(const TulITransformedMeshDataSourceList&) {
        return *this;
    }

    // Sets the hash to kTulConstantHash.
    void UpdateHash() override;

    // Releases every mesh, then empties the map.
    void Clear();

    // The mean of GetTransformedBBOXCenter over the meshes that are not the ground plane,
    // with w = 1; (0, 0, 0, 1) when there are none.
    gml::Vector4f FastCalculateSceneCenter() const;

    // Near and far planes for a camera at eye looking at the scene (see the source for the
    // rule). box is the scene's box, widened for the ground plane when includeGround is set;
    // mSceneBoundingBox gives the scene's radius. Writes near, far, the distance from the
    // eye to the scene centre and the radius used.
    void FastCalculateCameraNearFarPlanes(const KivBoundingBox& box, const gml::Vector4f& eye,
                                          bool ortho, float fovDegrees, bool includeGround,
                                          float& near, float& far, float& distance,
                                          float& radius) const;

    // The world box of the meshes whose visibility mask shares a bit with mask (the ground
    // plane only with includeGroundPlane). False, with out reset, when none is selected.
    bool FastCalculateSelectiveBoundingBox(KivSSEBoundingBox& out, unsigned mask,
                                           bool includeGroundPlane) const;

    // The segments where the plane (A, B, C, D: A·x + B·y + C·z + D = 0, world space) cuts
    // the visible triangles that pass the face-id filter, through the installed skin
    // transformer. Throws the int 1 for a vertex index outside a mesh's vertices, and
    // std::bad_alloc when memory runs out.
    std::unique_ptr<TulClipPlaneSegments> AllocateAndCalculateClipPlaneIntersection(
        const gml::Vector4f& plane) const;

    std::map<std::string, boost::shared_ptr<TulITransformedMeshDataSource>> mMeshes;
    KivBoundingBox mSceneBoundingBox{};
    int32_t mUpAxis = kKivYUp;  // 0: Y up (ground in X–Z); any other value: Z up (X–Y)
};
