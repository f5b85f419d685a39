#pragma once
// The loose octree over the vertices of one host mesh, the spatial index of the vertex welder.
// The grid is a cube 1.1 times the mesh's largest box extent around the box's centre, in the
// mesh's own coordinates or, with the mesh matrix, in the coordinates that matrix maps to; every
// vertex index is inserted at its position (zero extent), so each leaf holds at most five
// vertices except at the depth limit.
//
// The octree borrows the mesh; the mesh must outlive it and keep its vertices. Single-threaded.

#include <span>

#include "base/math/GmlMatrix.h"
#include "base/math/GmlVector.h"
#include "scene/source/KivMesh.h"
#include "tolvan/inc/KivGrid3DSettings.h"
#include "tolvan/inc/KivLooseOctree.h"

class KivLooseMeshVertexOctree : public KivLooseOctree<unsigned int, true> {
  public:
    // A grid cube never shrinks below this edge, so that a mesh without extent (one repeated
    // point) still gets an invertible grid.
    static constexpr float kMinimumGridSize = 1e-6f;
    static constexpr float kGridMargin = 1.1f;

    explicit KivLooseMeshVertexOctree(float looseness) : KivLooseOctree(looseness) {}
    ~KivLooseMeshVertexOctree() override = default;

    // Sizes the grid from the mesh and inserts every vertex. A mesh without a vertex array gets
    // an empty octree. Returns true.
    bool InitFromMesh(KivMesh* mesh, bool useMeshMatrix, int maxDepth);
    // The same grid, holding only the listed vertices (each a valid index, in list order).
    bool InitFromMesh(KivMesh* mesh, bool useMeshMatrix, int maxDepth,
                      std::span<const unsigned int> vertices);
    // The cube around the box of the vertices (transformed by the mesh's own transform when it
    // applies and useMeshMatrix is set), without a border band. Refreshes the mesh's two
    // bounding boxes on the way; a mesh without vertices keeps them and is sized from them.
    static KivGrid3DSettings GenerateSettingsFromMesh(KivMesh* mesh, bool useMeshMatrix,
                                                      unsigned int maxDepth);
    // Inserts vertex `index` of `mesh` through the current grid transform; false for an index
    // outside the mesh's vertices or when it could not be stored.
    bool InsertVertexToGrid(KivMesh* mesh, int index);
    void Clear() {}

    const gml::Matrix4f& GridTransform() const { return mGridTransform; }
    const gml::Matrix4f& MeshMatrix() const { return mMeshMatrix; }
    const KivMesh* Mesh() const { return mMesh; }
    bool UsesMeshMatrix() const { return mUseMeshMatrix; }

    // Squared distances from the octree's vertices (under the mesh matrix when it is used).
    struct Distance {
        const KivLooseMeshVertexOctree* octree = nullptr;
        unsigned int lastIndex = 0;

        explicit Distance(const KivLooseMeshVertexOctree* tree) : octree(tree) {}
        float ComputeDistanceSq(unsigned int index, const Vec3& point);
    };

  private:
    // Sets the grid from the mesh's box and the transforms; inserts nothing.
    void SizeGridFromMesh(KivMesh* mesh, bool useMeshMatrix, int maxDepth);
    gml::Vector4f VertexPosition(const KivMesh* mesh, int index) const;

    gml::Matrix4f mGridTransform = gml::Matrix4f::Identity();
    gml::Matrix4f mMeshMatrix = gml::Matrix4f::Identity();
    KivMesh* mMesh = nullptr;
    bool mUseMeshMatrix = true;
};
