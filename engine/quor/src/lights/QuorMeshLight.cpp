/*
 * Turns a set of emissive triangles into a light that can be sampled in proportion to emitted
 * energy. addTriangle gathers the triangles, then buildBoundingVolumeHierarchy must run before
 * rendering, because it orders them into a tree and drops the values of the previous one. While
 * rendering, getCellIndexBuildTree maps a point to a grid cell and, on the first visit, fills a
 * slot with one energy and one probability per tree node. Readers follow published entries without
 * a lock, and mGridMutex serialises the filling.
 */
#include "engine/quor/src/lights/QuorMeshLight.h"

#include <climits>
#include <cmath>
#include <new>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/lights/QuorMeshLightCommon.h"
#include "engine/quor/src/preshaders/QuorPreShader.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"

namespace Quor {

using namespace meshlight;

constinit const MeshLight::type_t MeshLight::mType;

namespace {

// Footprint of the energy estimate's emission lookups.
constexpr float kEnergyFootprint = 0.1f;
// Below this a pair of children counts as black and is split evenly.
constexpr float kTinyEnergy = 1e-8f;

}  // namespace

MeshLight::MeshLight() {
    mbCastsShadows = true;
    mbEvaluateHighlights = true;
    mfRadius = 10.0f;
    mnSamples = 4;
    mfIntensity = 1.0f;
    registerParam("Casts Shadows", &mbCastsShadows, 1, INTERP_VALUES);
    registerParam("Transparent Shadows", &mbTransparentShadows, 1, INTERP_VALUES);
    registerParam("Evaluate Highlights", &mbEvaluateHighlights, 1, INTERP_VALUES);
    registerParam("Evaluate Diffuse", &mbEvaluateDiffuse, 1, INTERP_VALUES);
    registerParam("Use Gather", &mbUseGather, 1, INTERP_VALUES);
    registerParam("Use Virtual Lights", &mbUseVirtualLights, 1, INTERP_VALUES);
    registerParam("Radius", &mfRadius, 1, INTERP_VALUES);
    registerParam("Samples", &mnSamples, 1, INTERP_VALUES);
    registerParam("Position", mvPosition.data(), 3, INTERP_VALUES);
    registerParam("Intensity", &mfIntensity, 1, INTERP_VALUES);
    setSamples(4);
    MeshLight::clearGrid();
}

MeshLight::~MeshLight() = default;

// Resets the intensity to 1 so that the emitted colour stays colour × intensity; an intensity set
// earlier is lost, so callers must set it after the colour.
void MeshLight::setColor(float r, float g, float b) {
    mvColor = float4(r, g, b, 0.0f);
    mvEmittedColor = mvColor;
    mfIntensity = 1.0f;
}

bool MeshLight::inSilhouette(const float4&, const float4&, const float4&) const {
    return true;
}

bool MeshLight::fastShadingReject(const float4&, const float4&, const float4&) const {
    return mfIntensity <= 0.0f;
}

// Leaves the whole estimate to the reflectance model, so the base class's own sampling, shadow and
// attenuation steps do not run here. Highlights need both the caller's flag and
// mbEvaluateHighlights.
void MeshLight::evaluateSample(float u, float v, const RayQueryContext& query, const float4& P,
                               const float4& N, const float4& Vw, const MaterialBRDF& brdf,
                               RenderContext& context, bool castShadows, bool backFacing,
                               bool diffuse, bool specular, float4* result) const {
    *result += brdf.lit(this, u, v, query, P, N, Vw, context, castShadows, backFacing, diffuse,
                        specular && mbEvaluateHighlights);
}

// The returned position is the insertion index. The build may reorder the records, so from then on
// getPrimitiveIndex has to translate it into an array index.
int MeshLight::addTriangle(int faceIndex, const float4* T0, const float4* T1, const float4* T2,
                           PreShader* preShader) {
    const int position = mMeshLightPrimitives.size();
    MeshLightPrimitive record;
    record.T0 = *T0;
    record.T1 = *T1;
    record.T2 = *T2;
    record.mpPreShader = preShader;
    record.mFaceIndex = faceIndex;
    record.mInsertionIndex = position;
    record.mLeafNode = -1;
    record.mEmittedColor = kNoLight;
    mMeshLightPrimitives.append(record);
    mBVHDirty = true;
    return position;
}

void MeshLight::clearVirtualLights() {
    mMeshLightPrimitives.resize(0, false);
    mBVH.clear();
    clearGrid();
}

// Replaces, without taking the lock, the arrays that lookups read lock-free, so no thread may be
// looking up cells meanwhile. Slot indices handed out earlier become invalid.
void MeshLight::clearGrid() {
    const int cells = cellCount();
    // The first half is indexed by cell, the second serves split cells, at most one extra entry
    // each. With 8 cells the capacity is 16 and the first split cell takes entry 8.
    mnGridCapacity = 2 * cells;
    mGridIndices.reset(new (std::nothrow) std::atomic<int32_t>[mnGridCapacity]());
    mGridEntryIsSplit.reset(new (std::nothrow) std::atomic<int32_t>[mnGridCapacity]());
    if (!mGridIndices || !mGridEntryIsSplit) {
        // If either array is missing, both go, and capacity 0 makes getCellIndexBuildTree answer
        // slot 0 before it touches them.
        mGridIndices.reset();
        mGridEntryIsSplit.reset();
        mnGridCapacity = 0;
    }
    mnGridEntries = mnGridCapacity == 0 ? 0 : cells;
    mnCellSlots = 0;
    mSlots.clear();
    mSlots.shrink_to_fit();
    // One slot per cell is enough, as a cell fills at most one, split or not.
    mSlots.resize(static_cast<std::size_t>(cells));
    mbReportedOutside.store(false, std::memory_order_relaxed);
}

void MeshLight::setGridSize(int nx, int ny, int nz) {
    const long long x = nx < 1 ? 1 : nx, y = ny < 1 ? 1 : ny, z = nz < 1 ? 1 : nz;
    if (x * y * z > INT_MAX / 2) {
        QUOR_KIV_REPORT("[ false ]", "Grid too large: keeping the current cells");
        return;
    }
    mGridDims[0] = static_cast<int32_t>(x);
    mGridDims[1] = static_cast<int32_t>(y);
    mGridDims[2] = static_cast<int32_t>(z);
    clearGrid();
}

void MeshLight::buildBoundingVolumeHierarchy() {
    if (!mBVHDirty) return;
    mBVHDirty = false;
    const int n = mMeshLightPrimitives.size();
    if (!mBVH.build(n, mMeshLightPrimitives.data())) return;
    if (n > 0) mBVH.computeBoundsOfChildren(0, mMeshLightPrimitives.data());
    // The links are made after the build because it may have moved the records. If the triangle
    // added first now sits at position 2, mPrimitiveIndexMap[0] is 2.
    for (int i = 0; i < mBVH.getNumberOfNodes(); ++i) {
        const int p = mBVH.getTreeNode(i)->mPrimitiveIndex;
        if (p >= 0 && p < n) mMeshLightPrimitives[p].mLeafNode = i;
    }
    mPrimitiveIndexMap.setSize(n);
    for (int j = 0; j < n; ++j) {
        const int k = mMeshLightPrimitives[j].mInsertionIndex;
        if (k >= 0 && k < n) mPrimitiveIndexMap[k] = j;
    }
    // Slots hold one value per node of the tree they were computed for.
    clearGrid();
}

void MeshLight::setGridBounds(const float4& min, const float4& max) {
    mGridMin = min;
    mGridMax = max;
    mbReportedOutside.store(false, std::memory_order_relaxed);
}

void MeshLight::reportOutsidePoint() const {
    // Offset sample origins leave the box often, from every thread at once: say it once.
    if (!mbReportedOutside.exchange(true, std::memory_order_relaxed))
        QUOR_KIV_REPORT("[ false ]", "position outiside of scene bbox!");
}

void MeshLight::getCellIndices(const float4& p, int* ix, int* iy, int* iz, int* index) const {
    for (int axis = 0; axis < 3; ++axis) {
        // Written as a negated test so that a NaN coordinate counts as outside. Such a point gets
        // index 0 and leaves ix, iy and iz as the caller set them.
        if (!(p[axis] >= mGridMin[axis] && p[axis] <= mGridMax[axis])) {
            reportOutsidePoint();
            *index = 0;
            return;
        }
    }
    int cell[3];
    for (int axis = 0; axis < 3; ++axis) {
        const int n = mGridDims[axis];
        // computeCellEntry uses the same kCellScale to get a cell's box back from its indices, so
        // the two formulas must change together.
        const float q = (p[axis] - mGridMin[axis]) * static_cast<float>(n) * kCellScale /
                        (mGridMax[axis] - mGridMin[axis]);
        // A zero extent makes q undefined; the clamp then gives 0.
        cell[axis] = q >= 0.0f ? (q < static_cast<float>(n) ? static_cast<int>(q) : n - 1) : 0;
    }
    *ix = cell[0];
    *iy = cell[1];
    *iz = cell[2];
    *index = (cell[2] * mGridDims[1] + cell[1]) * mGridDims[0] + cell[0];
}

int MeshLight::getCellIndexBuildTree(const float4& p, RenderContext& context) const {
    int ix = 0, iy = 0, iz = 0, base = 0;
    getCellIndices(p, &ix, &iy, &iz, &base);
    if (base < 0 || base >= cellCount()) {
        QUOR_KIV_REPORT("[ false ]", "Bad baseCellIndex: out of bounds!");
        return 0;
    }
    if (base >= mnGridCapacity) {
        QUOR_KIV_REPORT("[ false ]", "Bad baseCellIndex: out of bounds!");
        return 0;
    }
    // The lock-free path: an entry once published never changes until clearGrid.
    const int entry = mGridIndices[base].load(std::memory_order_acquire);
    // Entries hold an index plus 1, and 0 means not computed yet. An unsplit cell stores its slot,
    // so 1 means slot 0; a split cell stores a second-level entry, which in turn stores the slot.
    // The flag can be read relaxed, because it was written before the release store that published
    // the entry.
    if (entry != 0) {
        if (mGridEntryIsSplit[base].load(std::memory_order_relaxed) == 0) return entry - 1;
        const int e = entry - 1;
        if (e >= 1 && e < mnGridCapacity) {
            const int sub = mGridIndices[e].load(std::memory_order_acquire);
            if (sub != 0) return sub - 1;
        }
    }
    std::lock_guard<std::mutex> lock(mGridMutex);
    return computeCellEntry(base, ix, iy, iz, context);
}

// The caller must hold mGridMutex. The entry is read again here, since another thread may have
// filled the cell during the wait for the lock. A failure answers slot 0 and publishes no slot, so
// the next visit tries again.
int MeshLight::computeCellEntry(int base, int ix, int iy, int iz, RenderContext& context) const {
    int entry = mGridIndices[base].load(std::memory_order_relaxed);
    if (entry == 0) {
        const int index[3] = {ix, iy, iz};
        float4 d, cellMin = mGridMin;
        for (int axis = 0; axis < 3; ++axis) {
            d[axis] = (mGridMax[axis] - mGridMin[axis]) /
                      (static_cast<float>(mGridDims[axis]) * kCellScale);
            cellMin[axis] = mGridMin[axis] + static_cast<float>(index[axis]) * d[axis];
        }
        d[3] = 0.0f;
        const float4 cellMax = cellMin + d;
        // The box tested for triangles grows by half a cell on each side: a cell from 2 to 4 is
        // tested from 1 to 5.
        const float4 half = 0.5f * d;
        if (!cellContainsTriangles(0, cellMin - half, cellMax + half)) {
            const int s = computeSlot(context);
            if (s < 0) return 0;
            // The index goes last, with release: a reader that sees it also sees the flag and the
            // slot's values.
            mGridEntryIsSplit[base].store(0, std::memory_order_relaxed);
            mGridIndices[base].store(s + 1, std::memory_order_release);
            return s;
        }
        if (mnGridEntries >= mnGridCapacity) {
            QUOR_KIV_REPORT("[ subCellIndex < mGridIndices.getSize() ]");
            return 0;
        }
        // If cell 3 of 8 is split first, it gets entry 8 and stores 9. The new entry holds 0 until
        // its slot is ready, which sends readers arriving in between to the lock.
        const int e = mnGridEntries++;
        mGridIndices[e].store(0, std::memory_order_relaxed);
        mGridEntryIsSplit[e].store(1, std::memory_order_relaxed);
        mGridEntryIsSplit[base].store(1, std::memory_order_relaxed);
        mGridIndices[base].store(e + 1, std::memory_order_release);
        entry = e + 1;
    }
    if (mGridEntryIsSplit[base].load(std::memory_order_relaxed) == 0) return entry - 1;

    const int e = entry - 1;
    if (e < 1 || e >= mnGridCapacity) {
        QUOR_KIV_REPORT("[ subCellIndex > 0 ]");
        return 0;
    }
    const int sub = mGridIndices[e].load(std::memory_order_relaxed);
    if (sub != 0) return sub - 1;
    // A split cell's values are those of the whole cell: the cell box enters no computation.
    const int s = computeSlot(context);
    if (s < 0) return 0;
    mGridEntryIsSplit[e].store(0, std::memory_order_relaxed);
    mGridIndices[e].store(s + 1, std::memory_order_release);
    return s;
}

int MeshLight::computeSlot(RenderContext& context) const {
    const int s = mnCellSlots;
    if (s < 0 || s >= static_cast<int>(mSlots.size())) {
        QUOR_KIV_REPORT("[ false ]", "cellIndex > mpEnergyArray->getSize()");
        return -1;
    }
    const int nodes = mBVH.getNumberOfNodes();
    // One block holds both tables, the energies of all nodes first and their probabilities after
    // them: with 7 nodes, the probability of node 2 sits at 7 + 2 = 9.
    SlotValues values(new (std::nothrow) float[2 * static_cast<std::size_t>(nodes) + 1]());
    if (!values) return -1;
    if (nodes > 0) {
        computeEnergyOfChildren(0, values.get(), context);
        computeProbabilityOfChildren(1.0f, 0, values.get(), values.get() + nodes);
    }
    mSlots[static_cast<std::size_t>(s)] = std::move(values);
    // Raised only now, since computeEnergyOfTriangle takes a count of 0 as the sign that the first
    // slot is being computed.
    mnCellSlots = s + 1;
    return s;
}

// Multiplies twice the area by a weighted sum of the average colour. A right triangle with legs 1
// and 2 and average (1, 1, 1) gives 2 · (0.5 + 1 + 0.5) = 4.
float MeshLight::computeEnergyOfTriangle(int t, RenderContext& context) const {
    if (t < 0 || t >= mMeshLightPrimitives.size()) return 0.0f;
    const MeshLightPrimitive& record = mMeshLightPrimitives[t];
    const float4 e1 = record.T1 - record.T0, e2 = record.T2 - record.T0;
    const float4 n = gml::Cross(e1, e2);
    const float doubleArea = std::sqrt(Dot3(n, n));
    const float4 average = sampleLightTriangle(record, context);
    // Later slots estimate the same colour again; only the first writes it, so that no
    // reader ever sees the record change.
    if (mnCellSlots == 0) const_cast<MeshLightPrimitive&>(record).mEmittedColor = average;
    return doubleArea * (0.5f * average[0] + average[1] + 0.5f * average[2]);
}

float4 MeshLight::sampleLightTriangle(const MeshLightPrimitive& triangle,
                                      RenderContext& context) const {
    float4 sum = kNoLight;
    const float4 origin = kNoLight;
    constexpr float kInvStrata = 1.0f / static_cast<float>(kEnergyStrata);
    for (int a = 0; a < kEnergyStrata; ++a) {
        for (int b = 0; b < kEnergyStrata; ++b) {
            const float r1 = context.nextRandomFloat();
            const float r2 = context.nextRandomFloat();
            // The square root spreads the points evenly over the triangle's area; without it they
            // would crowd where w0 is near 1. Stratum positions 0.25 and 0.5 give s = 0.5 and the
            // weights 0.5, 0.25 and 0.25.
            const float s = std::sqrt((static_cast<float>(b) + r1) * kInvStrata);
            const float w0 = 1.0f - s;
            const float w1 = (static_cast<float>(a) + r2) * kInvStrata * s;
            const float w2 = 1.0f - (w0 + w1);
            if (triangle.mpPreShader != nullptr)
                sum += triangle.mpPreShader->evaluateEmission(triangle.mFaceIndex,
                                                              float4(w0, w1, w2, 0.0f), origin,
                                                              context, kEnergyFootprint);
        }
    }
    return sum * (1.0f / static_cast<float>(kEnergyStrata * kEnergyStrata));
}

// Sums bottom up over a tree stored like a heap, with the children of node i at 2i + 1 and 2i + 2,
// and records each node's sum on the way back.
float MeshLight::computeEnergyOfChildren(int node, float* energies, RenderContext& context) const {
    const BVH<MeshLightPrimitive>::Node* n = mBVH.getTreeNode(node);
    if (n == nullptr) {
        QUOR_KIV_REPORT("[ false ]", "Bad index into tree node array from getTreeNode");
        return 0.0f;
    }
    const float energy = n->isLeaf() ? computeEnergyOfTriangle(n->mPrimitiveIndex, context)
                                     : computeEnergyOfChildren(2 * node + 1, energies, context) +
                                           computeEnergyOfChildren(2 * node + 2, energies, context);
    energies[node] = energy;
    return energy;
}

// Hands the parent's probability down in proportion to energy. Below a root at 1, children of
// energy 3 and 1 get 0.75 and 0.25; if the left one's own children hold 2 and 1, they get 0.5 and
// 0.25.
void MeshLight::computeProbabilityOfChildren(float probability, int node, const float* energies,
                                             float* probabilities) const {
    const BVH<MeshLightPrimitive>::Node* n = mBVH.getTreeNode(node);
    if (n == nullptr) return;
    probabilities[node] = probability;
    if (n->isLeaf()) return;
    const int left = 2 * node + 1, right = 2 * node + 2;
    const int nodes = mBVH.getNumberOfNodes();
    const float eL = left < nodes ? energies[left] : 0.0f;
    const float eR = right < nodes ? energies[right] : 0.0f;
    const float total = eL + eR;
    // Children of a black parent still get 0.5 each, not 0.5 × the parent's share.
    const float pL = total <= kTinyEnergy ? 0.5f : eL * probability / total;
    const float pR = total <= kTinyEnergy ? 0.5f : eR * probability / total;
    computeProbabilityOfChildren(pL, left, energies, probabilities);
    computeProbabilityOfChildren(pR, right, energies, probabilities);
}

const float* MeshLight::slotValues(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(mSlots.size())) return nullptr;
    return mSlots[static_cast<std::size_t>(slot)].get();
}

float MeshLight::getEnergy(int node, int slot) const {
    const float* values = slotValues(slot);
    if (values == nullptr) {
        QUOR_KIV_REPORT("[ false ]", "mpEnergyArray is NULL");
        return 0.0f;
    }
    if (node < 0 || node >= mBVH.getNumberOfNodes()) {
        QUOR_KIV_REPORT("[ false ]", "Bad index into tree node array from getTreeNode");
        return 0.0f;
    }
    return values[node];
}

float MeshLight::getProbability(int node, int slot) const {
    const float* values = slotValues(slot);
    if (values == nullptr) {
        QUOR_KIV_REPORT("[ false ]", "mpProbabilityArray is NULL");
        return 0.0f;
    }
    const int nodes = mBVH.getNumberOfNodes();
    if (node < 0 || node >= nodes) {
        QUOR_KIV_REPORT("[ false ]", "Bad index into tree node array from getTreeNode");
        return 0.0f;
    }
    return values[nodes + node];
}

// Descends only into nodes whose bounds meet the box, and touching counts. Leaves compare the
// triangle's bounds, not its surface, so a triangle that just misses the box can still answer
// true.
bool MeshLight::cellContainsTriangles(int node, const float4& boxMin, const float4& boxMax) const {
    const BVH<MeshLightPrimitive>::Node* n = mBVH.getTreeNode(node);
    if (n == nullptr) return false;
    for (int axis = 0; axis < 3; ++axis)
        if (!(n->mvMin[axis] <= boxMax[axis] && n->mvMax[axis] >= boxMin[axis])) return false;
    if (n->isLeaf()) return cellContainsTriangle(n->mPrimitiveIndex, boxMin, boxMax);
    return cellContainsTriangles(2 * node + 1, boxMin, boxMax) ||
           cellContainsTriangles(2 * node + 2, boxMin, boxMax);
}

bool MeshLight::cellContainsTriangle(int t, const float4& boxMin, const float4& boxMax) const {
    const MeshLightPrimitive* record = getTriangle(t);
    if (record == nullptr) return false;
    const float4 lo = record->getBoundsMin(), hi = record->getBoundsMax();
    for (int axis = 0; axis < 3; ++axis)
        if (!(lo[axis] <= boxMax[axis] && hi[axis] >= boxMin[axis])) return false;
    return true;
}

// Measures to the centroid, not to the nearest point; a bad index gives 0, the same as a point at
// the centroid.
float MeshLight::distanceToTriangleSquared(int t, const float4& p) const {
    const MeshLightPrimitive* record = getTriangle(t);
    if (record == nullptr) return 0.0f;
    return gml::LengthSquared(p - record->getCentroid());
}

// Raises a running maximum: the caller sets it before the first triangle and passes the same
// variable for the rest. A bad index leaves it unchanged.
void MeshLight::solidAngleFromPosition(int t, const float4& p, float* maxSolidAngle) const {
    const MeshLightPrimitive* record = getTriangle(t);
    if (record == nullptr) return;
    const float omega = 2.0f * HalfSolidAngle(record->T0, record->T1, record->T2, p);
    if (omega > *maxSolidAngle) *maxSolidAngle = omega;
}

const MeshLightPrimitive* MeshLight::getTriangle(int i) const {
    return i >= 0 && i < mMeshLightPrimitives.size() ? &mMeshLightPrimitives[i] : nullptr;
}

// Relies on the map of the last build; a triangle appended since then lies past its end and gives
// −1.
int MeshLight::getPrimitiveIndex(int insertionIndex) const {
    if (insertionIndex < 0 || insertionIndex >= mPrimitiveIndexMap.size()) return -1;
    return mPrimitiveIndexMap[insertionIndex];
}

// The counter is a plain int written under the lock, so reading it takes the lock too. The cells
// themselves are included: 8 cells, two of them split, give 10.
int MeshLight::getGridEntryCount() const {
    std::lock_guard<std::mutex> lock(mGridMutex);
    return mnGridEntries;
}

int MeshLight::getNumCellSlots() const {
    std::lock_guard<std::mutex> lock(mGridMutex);
    return mnCellSlots;
}

}  // namespace Quor
