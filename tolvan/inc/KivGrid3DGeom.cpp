/*
 * Maintains the per-node distances of an adaptive 3D grid while its cells are refined and merged.
 * New children start out unknown and receive their parent's distance through the callback; coarsen
 * goes the other way, storing the children's mean in the parent and queuing it. CanCoarsen guards
 * that step by inspecting the children and the surrounding cells.
 */
#include "tolvan/inc/KivGrid3DGeom.h"

#include "tolvan/inc/KivCellValueInterpolation.h"

KivGrid3DGeom::KivGrid3DGeom()
    : mDistance(mNodePool, ""), mFirstByte(mNodePool, ""), mSecondByte(mNodePool, "") {}

bool KivGrid3DGeom::InitData() {
    VisitBaseCells(false, [this](unsigned int base) {
        VisitSubtree(base, [this](unsigned int n) {
            if (!HasChildren(n)) mDistance[n] = kUnknownDistance;
        });
    });
    return true;
}

// The cast yields null for a null source as well as for another grid type, and both leave the node
// untouched. The copy flag consulted is the source's, not this grid's.
void KivGrid3DGeom::CopyCellData(unsigned int node, Tlv::KivGrid3D* source,
                                 unsigned int sourceNode) {
    const auto* geom = dynamic_cast<const KivGrid3DGeom*>(source);
    if (geom == nullptr) return;
    mDistance[node] = geom->mDistance[sourceNode];
    mSecondByte[node] = geom->mSecondByte[sourceNode];
    if (geom->mCopyFirstByte) mFirstByte[node] = geom->mFirstByte[sourceNode];
}

// Cell values sit at cell centres, so the half-cell shift puts them on whole coordinates: 0.5, the
// centre of root cell 0, becomes 0.
float KivGrid3DGeom::InterpolateDistance21_GridCoord(float x, float y, float z) const {
    return InterpolateCellValues21(this, &mDistance, x - 0.5f, y - 0.5f, z - 0.5f);
}

float KivGrid3DGeom::InterpolateDistance255_GridCoord(float x, float y, float z) const {
    return InterpolateCellValues255(this, &mDistance, x - 0.5f, y - 0.5f, z - 0.5f);
}

float KivGrid3DGeom::GetOccupancy(float /*x*/, float /*y*/, float /*z*/) const {
    return 0.0f;
}

// Has to run before OnCellRefined for the same node; run afterwards, it would overwrite the
// distances handed down. The border bit is OR-ed in, so other flags of the children survive.
void KivGrid3DGeom::generateChildren(unsigned int parent, unsigned int child0) {
    const uint32_t border = Flags(parent).bits & Tlv::TreeFlags::kBorder;
    for (unsigned int k = 0; k < 8; ++k) {
        mDistance[child0 + k] = kUnknownDistance;
        Flags(child0 + k).bits |= border;
    }
}

void KivGrid3DGeom::assignChildren(unsigned int /*node*/) {}

void KivGrid3DGeom::coarsen(unsigned int node) {
    if (Flags(node).Has(Tlv::TreeFlags::kSkipCoarsening) || !CanCoarsen(node)) return;
    float sum = 0.0f;
    for (int k = 0; k < 8; ++k)
        sum += mDistance[Child(node, k)];
    mDistance[node] = sum * 0.125f;
    CoarseningList().Append(node);
}

// The 26 cells around the node at its level are reached by chains of face steps; a chain
// whose first step finds no cell skips the cells behind it.
bool KivGrid3DGeom::CanCoarsen(unsigned int node) const {
    if (Flags(node).Has(Tlv::TreeFlags::kKeepRefined) || !HasChildren(node)) return false;
    // One refined or unmergeable child is enough to keep the node as it is.
    for (int k = 0; k < 8; ++k) {
        const unsigned int child = Child(node, k);
        if (HasChildren(child) || !Flags(child).Has(Tlv::TreeFlags::kMergeable)) return false;
    }
    constexpr int kX = 0, kY = 1, kZ = 2;
    // The face neighbours in x and y of `cell` and, from its x neighbours, their y neighbours.
    const auto layerIsCoarsenable = [this](unsigned int cell) {
        // Only the x neighbours step on in y, which reaches each of the four diagonal cells by a
        // single path.
        for (int axis : {kX, kY})
            for (int d : {-1, 1}) {
                const unsigned int n = FindNeighbour(cell, axis, d);
                if (n == kNone) continue;
                if (RefinedTwice(n)) return false;
                if (axis == kX)
                    for (int dy : {-1, 1})
                        if (RefinedTwice(FindNeighbour(n, kY, dy))) return false;
            }
        return true;
    };
    if (!layerIsCoarsenable(node)) return false;
    // The layer test looks around a cell but not at the cell itself, so the cells below and above
    // are tested separately. The three layers contribute 8 + 9 + 9 = 26 cells.
    const unsigned int below = FindNeighbour(node, kZ, -1);
    if (below != kNone && (RefinedTwice(below) || !layerIsCoarsenable(below))) return false;
    const unsigned int above = FindNeighbour(node, kZ, 1);
    if (above == kNone) return true;
    return !RefinedTwice(above) && layerIsCoarsenable(above);
}

void KivGrid3DGeomCallback::OnCellRefined(unsigned int node) {
    auto& distance = mGrid->Distances();
    const unsigned int child0 = mGrid->Child0(node);
    if (child0 == Tlv::KivGrid3D::kNone) return;
    for (unsigned int k = 0; k < 8; ++k)
        distance[child0 + k] = distance[node];
}
