#pragma once
// Back-to-front drawing of the transparent triangles of the cached scene. The handler
// collects every triangle that its geometry marks for transparency processing, sorts them
// by window depth with a bucket (counting) sort on the centre depth, cuts the sorted list
// into streams of one mesh and one material, and draws the streams with alpha blending
// through the meshes' vertex buffers and the current material switcher.
//
// The GL scene renderer rebuilds the handler when the cached geometry changes (construct,
// count, set the keep flag, Allocate, construct the list, update the breakers) and each
// frame sets 256 buckets, sorts with the camera's matrices, updates the breakers and draws.
// The node list is the geometry cacher's enumerated list; it must outlive the handler.
// Nodes whose mesh has expired are passed over; the modelview is balanced whatever happens.
//
// Depths are window depths in [0, 1], 0 at the near plane. GL thread only; the sort uses
// two process-wide values, so one sort at a time.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

#include "base/math/GmlMatrix.h"
#include "engine/rendercore/source/datasources/TulIMaterialSwitcher.h"
#include "engine/rendercore/source/geometry/TulGeometryCacher.h"
#include "engine/rendercore/source/geometry/TulVertexBuffer.h"

struct KivTransparentTriangle {
    int16_t nodeIndex;   // index of the mesh in the node list
    int16_t materialID;  // 0 for ids of 32767 or more (and negative ones)
};
static_assert(sizeof(KivTransparentTriangle) == 4);

struct ProjectedTriangleLite {
    float minimumDepth;
    float maximumDepth;
    float centreDepth;
};

class TulSortedTransparencyHandler {
  public:
    using NodeList = std::vector<boost::shared_ptr<TulCachedGeometryNode>>;

    static constexpr int kMaxNodes = 32767;
    static constexpr int kFrameBuckets = 256;

    explicit TulSortedTransparencyHandler(const NodeList& nodes);
    ~TulSortedTransparencyHandler() = default;
    TulSortedTransparencyHandler(const TulSortedTransparencyHandler&) = delete;
    TulSortedTransparencyHandler& operator=(const TulSortedTransparencyHandler&) = delete;

    int CountTransparentTrianglesInCachedScene() const;
    // Room for n triangles; on failure everything is dropped and the count is 0.
    void Allocate(int n);
    void ConstructTransparentTriangleListFromCachedScene();
    // Appends one triangle while the capacity allows.
    void AddTransparentTriangle(int triangle, short nodeIndex,
                                const boost::shared_ptr<const TulIGeometryDataSource>& geometry);
    void UpdateStreamBreakerArray();
    void Deallocate();

    void SetBucketCount(int n) { fBucketCount = n; }
    void VisibilitySortTrianglesBucketSort(const gml::Matrix4f& projection,
                                           const gml::Matrix4f& modelview);
    void RenderSortedTransparencyTrianglesVertexBuffers(TulIMaterialSwitcher* switcher);
    // floor((z maximum − z) × scale) clamped to the buckets; -1 without buckets.
    int ZBucketNumber(double z) const;
    void RenderSingleMaterialStream(const boost::shared_ptr<TulVertexBuffer>& buffer, int start,
                                    int* vertexIndices, int triangleCount, bool flat);
    void RenderCustomTriangleStreamFlatShaded(const boost::shared_ptr<TulVertexBuffer>& buffer,
                                              int start, int* vertexIndices, int triangleCount);

    // Read access.
    int Count() const { return fCount; }
    int Capacity() const { return fCapacity; }
    const KivTransparentTriangle* Entries() const { return fEntries.data(); }
    const int32_t* VertexIndices() const { return fVertexIndices.data(); }
    const int32_t* MeshTriangleIndices() const {
        return fMeshTriangleIndices.empty() ? nullptr : fMeshTriangleIndices.data();
    }
    int BreakerCount() const { return fBreakerCount; }
    const int32_t* StreamBreakers() const { return fStreamBreakers.data(); }
    double ZMinimum() const { return fZMinimum; }
    double ZMaximum() const { return fZMaximum; }

    // Set by the owner before Allocate: the flat-shaded drawing needs the mesh triangles.
    bool fKeepMeshTriangleIndices = false;

  private:
    // Calls visit(node index, geometry, triangle) for every triangle of the walk.
    template <class Visit>
    void WalkTransparentTriangles(Visit visit) const;

    const NodeList* fNodes;
    int fBucketCount = 0;
    std::vector<KivTransparentTriangle> fEntries;
    std::vector<int32_t> fVertexIndices;
    std::vector<int32_t> fMeshTriangleIndices;
    int fCount = 0;
    int fCapacity = 0;
    double fZMinimum = 0.0;
    double fZMaximum = 0.0;
    double fBucketWidth = 0.0;
    double fBucketScale = 0.0;
    std::vector<int32_t> fStreamBreakers;
    int fBreakerCount = 0;
};

// The node list and projection × modelview (in double precision) of the sort in progress;
// written by VisibilitySortTrianglesBucketSort before it projects, read by
// ProjectTriangleLite. The projection matrix is the identity until the first sort.
extern const TulSortedTransparencyHandler::NodeList* gCachedNodesList;
extern gml::Matrix4d gMVPSSEMatrix;

// The depths of one listed triangle of gCachedNodesList under gMVPSSEMatrix; false when its
// node, buffer or vertices are gone.
bool ProjectTriangleLite(const KivTransparentTriangle* triangle, const int* vertexIndices,
                         ProjectedTriangleLite* out);
