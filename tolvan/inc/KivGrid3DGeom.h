#pragma once
// An adaptive 3D grid of distance values around geometry. Every node carries a distance
// (kUnknownDistance until known) and two byte values. A refined node hands its distance to its
// eight new children; a node whose eight children are all leaves may be coarsened back to their
// mean, as long as no cell of its 26-neighbourhood is refined two levels deeper than the node
// would then be. Distances are read back anywhere by cell-value interpolation in grid
// coordinates (root-cell units, root cell (0, 0, 0) spanning 0 to 1 on each axis).
//
// Coarsening only records the node in the grid's coarsening list (the first node list of the
// first bank) with the children's mean; whoever reads the list releases the children.
//
// Single-threaded, like its tree array.

#include "tolvan/inc/KivGrid3D.h"
#include "tolvan/inc/TreeDataPool.h"

// Told about changes of a 3D tree's cells.
template <typename Id>
class KivTolvan3DCallback {
  public:
    virtual ~KivTolvan3DCallback() = default;
    virtual void OnTreeChanged() {}
    virtual void OnCellRefined(Id node) = 0;
};

class KivGrid3DGeom : public Tlv::KivGrid3D {
  public:
    static constexpr float kUnknownDistance = 1e10f;

    KivGrid3DGeom();
    ~KivGrid3DGeom() override = default;

    // Every leaf of every base cell, border included, gets kUnknownDistance; nodes with
    // children keep theirs.
    bool InitData() override;
    // From another KivGrid3DGeom: the distance and the second byte value, and the first byte
    // value when the source's copy flag is set. From any other grid nothing.
    void CopyCellData(unsigned int node, Tlv::KivGrid3D* source, unsigned int sourceNode) override;

    float InterpolateDistance21_GridCoord(float x, float y, float z) const;
    float InterpolateDistance255_GridCoord(float x, float y, float z) const;
    float GetOccupancy(float x, float y, float z) const;

    // The eight children child0 .. child0 + 7 get kUnknownDistance and the parent's border bit.
    void generateChildren(unsigned int parent, unsigned int child0);
    void assignChildren(unsigned int node);
    void coarsen(unsigned int node);
    bool CanCoarsen(unsigned int node) const;

    Tlv::TreeDataPool<float, unsigned int, 8>& Distances() { return mDistance; }
    const Tlv::TreeDataPool<float, unsigned int, 8>& Distances() const { return mDistance; }
    Tlv::TreeDataPool<unsigned char, unsigned int, 8>& FirstBytes() { return mFirstByte; }
    Tlv::TreeDataPool<unsigned char, unsigned int, 8>& SecondBytes() { return mSecondByte; }
    bool CopiesFirstByte() const { return mCopyFirstByte; }
    void SetCopiesFirstByte(bool copy) { mCopyFirstByte = copy; }
    Tlv::TreeNodeList<unsigned int>& CoarseningList() { return NodeList(0, 0); }

  private:
    // The node exists, has children, and one of them has children.
    bool RefinedTwice(unsigned int node) const { return node != kNone && HasGrandchildren(node); }

    Tlv::TreeDataPool<float, unsigned int, 8> mDistance;
    Tlv::TreeDataPool<unsigned char, unsigned int, 8> mFirstByte;
    bool mCopyFirstByte = true;
    Tlv::TreeDataPool<unsigned char, unsigned int, 8> mSecondByte;
};

// Hands a refined node's distance to its eight children.
class KivGrid3DGeomCallback : public KivTolvan3DCallback<unsigned int> {
  public:
    explicit KivGrid3DGeomCallback(KivGrid3DGeom* grid) : mGrid(grid) {}
    void OnCellRefined(unsigned int node) override;

  private:
    KivGrid3DGeom* mGrid;
};
