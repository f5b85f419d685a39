#pragma once
// Scenes and cameras for the camera tests: boxes as fake geometry sources in a mesh list,
// camera positions aimed at a point, and the projections of a point worked out directly
// from a camera's matrices.

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "base/math/KivMatrixConstruction.h"
#include "base/math/KivValueTypes.h"
#include "engine/rendercore/source/camera/TulCamera.h"
#include "engine/rendercore/source/datasources/TulITransformedMeshDataSourceList.h"
#include "tests/engine/rendercore/source/datasources/FakeMeshSources.h"

namespace camtest {

// A box of eight corners and twelve triangles.
inline boost::shared_ptr<fake::Geometry> BoxGeometry(const gml::Vector4f& low,
                                                     const gml::Vector4f& high, unsigned mask,
                                                     bool groundPlane = false) {
    auto g = boost::make_shared<fake::Geometry>();
    for (int corner = 0; corner < 8; ++corner) {
        g->positions.push_back((corner & 1) != 0 ? high.x() : low.x());
        g->positions.push_back((corner & 2) != 0 ? high.y() : low.y());
        g->positions.push_back((corner & 4) != 0 ? high.z() : low.z());
    }
    g->indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                  2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    g->mask = mask;
    g->groundPlane = groundPlane;
    return g;
}

// World-space corners of a geometry (placements here are the identity).
inline std::vector<gml::Vector4f> Corners(const fake::Geometry& g) {
    std::vector<gml::Vector4f> points;
    for (std::size_t v = 0; v + 2 < g.positions.size(); v += 3)
        points.push_back(gml::Point(g.positions[v], g.positions[v + 1], g.positions[v + 2]));
    return points;
}

class Scene {
  public:
    Scene() : mList(boost::make_shared<TulITransformedMeshDataSourceList>()) {}

    boost::shared_ptr<fake::Geometry> Add(const std::string& id, const gml::Vector4f& low,
                                          const gml::Vector4f& high, unsigned mask,
                                          bool groundPlane = false) {
        auto g = BoxGeometry(low, high, mask, groundPlane);
        mList->mMeshes[id] = fake::MakeMesh(g);
        Grow(low, high);
        return g;
    }
    boost::shared_ptr<const TulITransformedMeshDataSourceList> List() const { return mList; }
    const KivBoundingBox& Box() const { return mList->mSceneBoundingBox; }

  private:
    void Grow(const gml::Vector4f& low, const gml::Vector4f& high) {
        KivBoundingBox& b = mList->mSceneBoundingBox;
        if (mEmpty) {
            b = KivBoundingBox{low.x(), high.x(), 0, low.y(), high.y(), 0, low.z(), high.z(), 0};
            mEmpty = false;
        } else {
            b.xMin = std::min(b.xMin, low.x());
            b.xMax = std::max(b.xMax, high.x());
            b.yMin = std::min(b.yMin, low.y());
            b.yMax = std::max(b.yMax, high.y());
            b.zMin = std::min(b.zMin, low.z());
            b.zMax = std::max(b.zMax, high.z());
        }
        b.xCenter = 0.5f * (b.xMin + b.xMax);
        b.yCenter = 0.5f * (b.yMin + b.yMax);
        b.zCenter = 0.5f * (b.zMin + b.zMax);
    }

    boost::shared_ptr<TulITransformedMeshDataSourceList> mList;
    bool mEmpty = true;
};

// A camera position rotated by the angles (degrees) and moved back from target along its
// own +Z axis, so that it looks at target from distance.
inline KivPosition PositionLookingAt(const gml::Vector4f& target, float distance, float rotX,
                                     float rotY, float rotZ = 0.0f) {
    KivPosition p{0.0f, 0.0f, 0.0f, rotX, rotY, rotZ};
    gml::Matrix4f turn;
    KivPositionToSSEMatrix(turn, p);
    const gml::Vector4f eye = target + turn.col[2] * distance;
    p.x = eye.x();
    p.y = eye.y();
    p.z = eye.z();
    return p;
}

// A camera rebuilt on the scene as the engine does it: screen size, then UpdateCamera.
inline TulCamera RebuiltCamera(const Scene& scene, const KivPosition& position, bool orthographic,
                               int width, int height, float fieldOfView = 40.0f,
                               float orthographicHeight = 8.0f, float widthScale = 1.0f) {
    TulCamera camera;
    camera.AdjustBase3DLayerSize(KivVPoint{height, width});
    camera.AdjustTileRect(KivVRect{0, 0, height, width});
    float stereoOffset = 0.0f;
    camera.UpdateCamera(scene.List(), scene.Box(), position, orthographic, orthographicHeight,
                        fieldOfView, stereoOffset, widthScale, false);
    return camera;
}

// Normalised device coordinates of p under projection × modelview, in double.
inline gml::Vector4d Ndc(const gml::Matrix4f& projection, const gml::Matrix4f& modelview,
                         const gml::Vector4f& p) {
    const gml::Vector4d c = gml::Convert<double>(projection) *
                            (gml::Convert<double>(modelview) * gml::Convert<double>(p));
    return gml::Vector4d(c.x() / c.w(), c.y() / c.w(), c.z() / c.w(), c.w());
}

}  // namespace camtest
