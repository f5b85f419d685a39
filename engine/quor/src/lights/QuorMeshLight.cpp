#include "engine/quor/src/lights/QuorMeshLight.h"

#include <climits>
#include <cmath>
#include <new>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/lights/QuorUtilsSampling.h"
#include "engine/quor/src/preshaders/QuorPreShader.h"
#include "engine/quor/src/primitive/QuorPrimitive.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayCasting.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorMaterialBRDF.h"

namespace Quor {

constinit const MeshLight::type_t MeshLight::mType;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr double kPiSingle = 3.1415927410125732;
constexpr float kDistanceShortening = 0.9999f;
constexpr float kEmissionRaySpread = 1e-4f;
// Footprints of the emission lookups: the light-selection hit, and the energy estimate.
constexpr float kSampleFootprint = 1e-4f;
constexpr float kEnergyFootprint = 0.1f;
constexpr float kMinProbability = 1e-12f;
constexpr float kMaxInverseProbability = 1e12f;
constexpr float kTinyEnergy = 1e-8f;
constexpr float kTiny = 1e-22f;
constexpr double kTinyDeterminant = 1e-12;
constexpr float kMinCosine = 1e-6f;
constexpr float kLowLimit = 1e-6f;
constexpr float kHighLimit = 0.9999f;
// The single-precision 1e-22, the threshold of the double-precision normalisations.
constexpr double kTinySquared = static_cast<double>(1e-22f);

const float4 kNoLight(0.0f, 0.0f, 0.0f, 0.0f);
const float4 kBlackOpaque(0.0f, 0.0f, 0.0f, 1.0f);
const float4 kNeutralDirection(1.0f, 0.0f, 0.0f, 0.0f);

bool IsBlack(const float4& c) {
    return c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f;
}

bool IsFinite(float x) {
    return std::isfinite(x);
}

float Dot3(const float4& a, const float4& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float LimitToOpenUnit(float x) {
    if (x < kLowLimit) return kLowLimit;
    return x < kHighLimit ? x : kHighLimit;
}

// Three doubles and the few operations the exact sampling needs.
struct D3 {
    double x, y, z;
};

D3 Widen(const float4& v) {
    return {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
}
D3 operator-(const D3& a, const D3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3 operator+(const D3& a, const D3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
D3 operator*(double s, const D3& a) {
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(const D3& a, const D3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 Cross(const D3& a, const D3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const D3& a) {
    return std::sqrt(Dot(a, a));
}
// Unit length, or zero below the tiny threshold.
D3 Unit(const D3& a) {
    const double s = Dot(a, a);
    if (s < kTinySquared) return {0.0, 0.0, 0.0};
    return (1.0 / std::sqrt(s)) * a;
}
// acos of a cosine that rounding may have pushed just outside [−1, 1].
double SafeAcos(double c) {
    if (!(c > -1.0)) return M_PI;
    return c < 1.0 ? std::acos(c) : 0.0;
}

// Half the solid angle of the triangle a, b, c (relative to the eye), in double precision.
double HalfSolidAngleD(const D3& a, const D3& b, const D3& c) {
    const double la = Length(a), lb = Length(b), lc = Length(c);
    const double numerator = std::fabs(Dot(a, Cross(b, c)));
    const double denominator =
        la * lb * lc + Dot(a, b) * lc + Dot(a, c) * lb + Dot(b, c) * la;
    return std::atan2(numerator, denominator);
}

// Möller and Trumbore in double precision: the ray parameter and the weights of T1 and T2
// where the ray from P along d meets the triangle; false when it misses or runs parallel.
bool IntersectTriangle(const MeshLightPrimitive& t, const float4& P, const float4& d,
                       double* tau, double* b1, double* b2) {
    const D3 T0 = Widen(t.T0);
    const D3 e1 = Widen(t.T1) - T0, e2 = Widen(t.T2) - T0;
    const D3 dir = Widen(d);
    const D3 pv = Cross(dir, e2);
    const double det = Dot(e1, pv);
    if (det > -kTinyDeterminant && det < kTinyDeterminant) return false;
    const D3 tv = Widen(P) - T0;
    *b1 = Dot(tv, pv) / det;
    if (*b1 < 0.0 || *b1 > 1.0) return false;
    const D3 qv = Cross(tv, e1);
    *b2 = Dot(dir, qv) / det;
    if (*b2 < 0.0 || *b1 + *b2 > 1.0) return false;
    *tau = Dot(e2, qv) / det;
    return true;
}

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

void MeshLight::evaluateSample(float u, float v, const RayQueryContext& query, const float4& P,
                               const float4& N, const float4& Vw, const MaterialBRDF& brdf,
                               RenderContext& context, bool castShadows, bool backFacing,
                               bool diffuse, bool specular, float4* result) const {
    *result += brdf.lit(this, u, v, query, P, N, Vw, context, castShadows, backFacing, diffuse,
                        specular && mbEvaluateHighlights);
}

// ---------------------------------------------------------------------------------------------
// Triangles, tree and grid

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

void MeshLight::clearGrid() {
    const int cells = cellCount();
    mnGridCapacity = 2 * cells;
    mGridIndices.reset(new (std::nothrow) std::atomic<int32_t>[mnGridCapacity]());
    mGridEntryIsSplit.reset(new (std::nothrow) std::atomic<int32_t>[mnGridCapacity]());
    if (!mGridIndices || !mGridEntryIsSplit) {
        mGridIndices.reset();
        mGridEntryIsSplit.reset();
        mnGridCapacity = 0;
    }
    mnGridEntries = mnGridCapacity == 0 ? 0 : cells;
    mnCellSlots = 0;
    mSlots.clear();
    mSlots.shrink_to_fit();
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
        if (!(p[axis] >= mGridMin[axis] && p[axis] <= mGridMax[axis])) {
            reportOutsidePoint();
            *index = 0;
            return;
        }
    }
    int cell[3];
    for (int axis = 0; axis < 3; ++axis) {
        const int n = mGridDims[axis];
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
        const float4 half = 0.5f * d;
        if (!cellContainsTriangles(0, cellMin - half, cellMax + half)) {
            const int s = computeSlot(context);
            if (s < 0) return 0;
            mGridEntryIsSplit[base].store(0, std::memory_order_relaxed);
            mGridIndices[base].store(s + 1, std::memory_order_release);
            return s;
        }
        if (mnGridEntries >= mnGridCapacity) {
            QUOR_KIV_REPORT("[ subCellIndex < mGridIndices.getSize() ]");
            return 0;
        }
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
    SlotValues values(new (std::nothrow) float[2 * static_cast<std::size_t>(nodes) + 1]());
    if (!values) return -1;
    if (nodes > 0) {
        computeEnergyOfChildren(0, values.get(), context);
        computeProbabilityOfChildren(1.0f, 0, values.get(), values.get() + nodes);
    }
    mSlots[static_cast<std::size_t>(s)] = std::move(values);
    mnCellSlots = s + 1;
    return s;
}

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

bool MeshLight::cellContainsTriangles(int node, const float4& boxMin,
                                      const float4& boxMax) const {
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

float MeshLight::distanceToTriangleSquared(int t, const float4& p) const {
    const MeshLightPrimitive* record = getTriangle(t);
    if (record == nullptr) return 0.0f;
    return gml::LengthSquared(p - record->getCentroid());
}

void MeshLight::solidAngleFromPosition(int t, const float4& p, float* maxSolidAngle) const {
    const MeshLightPrimitive* record = getTriangle(t);
    if (record == nullptr) return;
    const float omega = 2.0f * HalfSolidAngle(record->T0, record->T1, record->T2, p);
    if (omega > *maxSolidAngle) *maxSolidAngle = omega;
}

// ---------------------------------------------------------------------------------------------
// Selection and triangle sampling

float MeshLight::HalfSolidAngle(const float4& T0, const float4& T1, const float4& T2,
                                const float4& P) {
    float4 a = T0 - P, b = T1 - P, c = T2 - P;
    a[3] = b[3] = c[3] = 0.0f;
    const float la = std::sqrt(Dot3(a, a)), lb = std::sqrt(Dot3(b, b)), lc = std::sqrt(Dot3(c, c));
    const float numerator = std::fabs(Dot3(a, gml::Cross(b, c)));
    const float denominator =
        la * lb * lc + Dot3(a, b) * lc + Dot3(a, c) * lb + Dot3(b, c) * la;
    return std::atan2(numerator, denominator);
}

void MeshLight::selectLightDiffuse(const float4& P, const float4&, int* triangle,
                                   float* inverseProbability, float4& colour,
                                   RenderContext& context) const {
    selectLight(P, false, triangle, inverseProbability, colour, context);
}

void MeshLight::selectLightPhong(const float4& P, const float4&, const float4&, float,
                                 int* triangle, float* inverseProbability, float4& colour,
                                 RenderContext& context) const {
    selectLight(P, true, triangle, inverseProbability, colour, context);
}

void MeshLight::selectLight(const float4& P, bool stopWhereBlack, int* triangle,
                            float* inverseProbability, float4& colour,
                            RenderContext& context) const {
    const int s = getCellIndexBuildTree(P, context);
    int i = 0;
    for (;;) {
        const BVH<MeshLightPrimitive>::Node* node = mBVH.getTreeNode(i);
        if (node == nullptr) {
            QUOR_KIV_REPORT("[ false ]", "Bad index into tree node array from getTreeNode");
            *triangle = 0;
            *inverseProbability = 0.0f;
            colour = kNoLight;
            return;
        }
        if (node->isLeaf()) {
            const int k = node->mPrimitiveIndex;
            *triangle = k;
            const MeshLightPrimitive* record = getTriangle(k);
            colour = record != nullptr ? record->mEmittedColor : kNoLight;
            const float p = getProbability(i, s);
            *inverseProbability = p < kMinProbability ? kMaxInverseProbability : 1.0f / p;
            return;
        }
        const float eL = getEnergy(2 * i + 1, s);
        const float eR = getEnergy(2 * i + 2, s);
        if (stopWhereBlack && eL == 0.0f && eR == 0.0f) {
            *triangle = 0;
            *inverseProbability = 0.0f;
            colour = kNoLight;
            return;
        }
        const float r = context.nextRandomFloat();
        i = eL > (eL + eR) * r ? 2 * i + 1 : 2 * i + 2;
    }
}

void MeshLight::sampleSphericalTriangle(const double a[3], const double b[3], const double c[3],
                                        float u, float v, double out[4]) {
    const D3 A = Unit({a[0], a[1], a[2]});
    const D3 B = Unit({b[0], b[1], b[2]});
    const D3 C = Unit({c[0], c[1], c[2]});
    const D3 nAB = Unit(Cross(A, B)), nAC = Unit(Cross(A, C));
    const D3 nCB = Unit(Cross(C, B)), nBC = Unit(Cross(B, C));
    const double alpha = SafeAcos(Dot(nAB, nAC));
    const double beta = SafeAcos(Dot(nCB, nAB));
    const double gamma = SafeAcos(Dot(nAC, nBC));
    const double area = alpha + beta + gamma - kPiSingle;
    const double areaHat = static_cast<double>(u) * area;
    const double s = std::sin(areaHat - alpha), t = std::cos(areaHat - alpha);
    const double cosAlpha = std::cos(alpha), sinAlpha = std::sin(alpha);
    const double uu = t - cosAlpha;
    const double vv = s + sinAlpha * Dot(A, B);
    double q = ((vv * t - uu * s) * cosAlpha - vv) / ((vv * s + uu * t) * sinAlpha);
    // Degenerate triangles divide by zero: NaN takes the lower bound like any other stray value.
    q = q > 1.0 ? 1.0 : (q >= -1.0 ? q : -1.0);
    const D3 Cp = q * A + std::sqrt(1.0 - q * q) * Unit(C - Dot(C, A) * A);
    double z = 1.0 - static_cast<double>(v) * (1.0 - Dot(Cp, B));
    z = z > 1.0 ? 1.0 : (z >= -1.0 ? z : -1.0);
    const D3 D = z * B + std::sqrt(1.0 - z * z) * Unit(Cp - Dot(Cp, B) * B);
    out[0] = D.x;
    out[1] = D.y;
    out[2] = D.z;
    out[3] = 0.0;
}

void MeshLight::radianceSamplefromUVForATriangluarLight(const float4& T0, const float4& T1,
                                                        const float4& T2, const float4& colour,
                                                        float u, float v, const float4& P,
                                                        const float4& N, float4* direction,
                                                        float* distance, float4* radiance,
                                                        float* valid,
                                                        float* solidAngleFraction) const {
    *radiance = kBlackOpaque;
    const D3 a = Widen(T0 - P), b = Widen(T1 - P), c = Widen(T2 - P);
    const double f = HalfSolidAngleD(a, b, c) / M_PI;
    if (!(f > 0.0)) {
        *direction = float4(0.0f, 0.0f, 1.0f, 0.0f);
        *distance = 1e-12f;
        *valid = 0.0f;
        return;
    }
    *solidAngleFraction = static_cast<float>(f);
    const double ad[3] = {a.x, a.y, a.z}, bd[3] = {b.x, b.y, b.z}, cd[3] = {c.x, c.y, c.z};
    double sampled[4];
    sampleSphericalTriangle(ad, bd, cd, u, v, sampled);
    float4 d(static_cast<float>(sampled[0]), static_cast<float>(sampled[1]),
             static_cast<float>(sampled[2]), 0.0f);
    const float lengthSquared = gml::LengthSquared(d);
    d = lengthSquared < 1e-11f ? kNoLight : d * (1.0f / std::sqrt(lengthSquared));
    *direction = d;
    *distance = kFarDistance;
    *valid = 0.0f;
    if (Dot3(N, d) >= 0.0f) {
        const D3 nd = Cross(b - a, c - a);
        const float4 n(static_cast<float>(nd.x), static_cast<float>(nd.y),
                       static_cast<float>(nd.z), 0.0f);
        const float den = Dot3(n, d);
        if (std::fabs(den) > 1e-12f) {
            const double na = Dot(Widen(n), a);
            *distance = static_cast<float>(static_cast<double>(kDistanceShortening) * na /
                                           static_cast<double>(den));
            *valid = 1.0f;
            *radiance = float4(colour[0], colour[1], colour[2], 1.0f);
            return;
        }
    }
    *distance = 1e-12f;
}

void MeshLight::radiance(const float4& P, const float4& direction, float4* radiance,
                         float* distance, const RayQueryContext& query, RenderContext& context,
                         Primitive** hit) const {
    RayQueryContext child;
    child.initChildRay(query, P, direction);
    child.mnKindBits = (child.mnKindBits & ~kRayKindMask) | kEmissionRayKind;
    child.mfFootprintSpread = kEmissionRaySpread;
    *hit = nullptr;
    if (traceRayQuery(context, child, nullptr)) {
        *radiance = child.mResult.color;
        *hit = child.mpHit;
        *distance = child.mfTMax * kDistanceShortening;
        return;
    }
    *radiance = kNoLight;
    *distance = kFarDistance;
}

float MeshLight::leafProbability(int t, int slot) const {
    const MeshLightPrimitive* record = getTriangle(t);
    if (record == nullptr) return 0.0f;
    return getProbability(record->mLeafNode, slot);
}

bool MeshLight::emissionAlong(int t, const float4& P, const float4& d, RenderContext& context,
                              float4* emission, double* distanceAlong) const {
    const MeshLightPrimitive& record = mMeshLightPrimitives[t];
    double tau = 0.0, b1 = 0.0, b2 = 0.0;
    if (!IntersectTriangle(record, P, d, &tau, &b1, &b2)) return false;
    const float w1 = static_cast<float>(b1), w2 = static_cast<float>(b2);
    const float w0 = 1.0f - w1 - w2;
    const float4 X = w0 * record.T0 + w1 * record.T1 + w2 * record.T2;
    *emission = record.mpPreShader != nullptr
                    ? record.mpPreShader->evaluateEmission(
                          record.mFaceIndex, float4(w0, w1, 1.0f - (w1 + w0), 0.0f), X, context,
                          kSampleFootprint)
                    : kNoLight;
    *distanceAlong = tau;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Diffuse and Phong-lobe samples

void MeshLight::radianceSamplefromUV(float, float, const float4& P, const float4& N,
                                     const float4&, const RayQueryContext& query,
                                     RenderContext& context, const MaterialBRDF&,
                                     float4* direction, float* distance, float4* radiance,
                                     int sampleIndex) const {
    // Samples that end early leave these neutral values for the reflectance model to read.
    *direction = kNeutralDirection;
    *distance = 0.0f;
    if (!mbEvaluateDiffuse) {
        *radiance = kNoLight;
        return;
    }
    *radiance = kBlackOpaque;
    const float twoI = 2.0f * mfIntensity;

    if (sampleIndex == 0 && mbUseGather) {
        const float r1 = context.nextRandomFloat();
        const float r2 = context.nextRandomFloat();
        *direction = PointOnHemisphereUniform(r1, r2, N);
        Primitive* hit = nullptr;
        this->radiance(P, *direction, radiance, distance, query, context, &hit);
        const int k = hit != nullptr ? hit->lightIndex : -1;
        const int t = getPrimitiveIndex(k);
        if (hit == nullptr || IsBlack(*radiance) || t < 0 || t >= mMeshLightPrimitives.size()) {
            *distance = 0.0f;
            *radiance = kNoLight;
            return;
        }
        if (!mbUseVirtualLights) {
            *radiance = twoI * *radiance;
            return;
        }
        const int s = getCellIndexBuildTree(P, context);
        const MeshLightPrimitive& record = mMeshLightPrimitives[t];
        const float omega = 2.0f * HalfSolidAngle(record.T0, record.T1, record.T2, P);
        const float f = omega > 0.0f ? omega / kTwoPi : 0.0f;
        float q = leafProbability(t, s);
        if (!(q >= kMinProbability)) q = kMinProbability;
        *radiance = (twoI * (f / (q + f))) * *radiance;
        return;
    }

    if (sampleIndex == 1 && mbUseVirtualLights) {
        if (mMeshLightPrimitives.size() == 0) return;
        int t = 0;
        float inv = 0.0f;
        float4 colour;
        selectLightDiffuse(P, N, &t, &inv, colour, context);
        if (inv == 0.0f || t < 0 || t >= mMeshLightPrimitives.size()) return;
        const float r1 = context.nextRandomFloat();
        const float r2 = context.nextRandomFloat();
        const MeshLightPrimitive& record = mMeshLightPrimitives[t];
        float valid = 0.0f, f = 0.0f;
        float4 d;
        radianceSamplefromUVForATriangluarLight(record.T0, record.T1, record.T2, colour, r1, r2,
                                                P, N, &d, distance, radiance, &valid, &f);
        *direction = float4(d[0], d[1], d[2], 0.0f);
        float4 emission;
        double tau = 0.0;
        if (Dot3(N, d) < 0.0f || valid <= 0.0f ||
            !emissionAlong(t, P, *direction, context, &emission, &tau)) {
            *distance = 0.0f;
            *radiance = kBlackOpaque;
            return;
        }
        *radiance = f * (inv * emission);
        *distance = static_cast<float>(tau) * kDistanceShortening;
        if (mbUseGather) {
            const float pi1 = 1.0f / inv;
            *radiance = (pi1 / (f + pi1)) * *radiance;
        }
        if (gml::Dot4(N, *direction) < kMinCosine) {
            *distance = 0.0f;
            *radiance = kBlackOpaque;
            return;
        }
        *radiance = twoI * *radiance;
        (*radiance)[3] = 1.0f;
        return;
    }
}

bool MeshLight::phongLobeWeightedRadianceSamplefromUV(float u, float v, const float4& P,
                                                      const float4& N, const float4& axis,
                                                      float exponent,
                                                      const RayQueryContext& query,
                                                      RenderContext& context, const MaterialBRDF&,
                                                      float4* direction, float* distance,
                                                      float4* radiance, int sampleIndex) const {
    if (radiance == nullptr) {
        QUOR_KIV_REPORT("[ false ]", "Bad pColor pointer");
        return false;
    }
    if (direction == nullptr) {
        QUOR_KIV_REPORT("[ false ]", "Bad pDirection pointer");
        return false;
    }
    if (distance == nullptr) {
        QUOR_KIV_REPORT("[ false ]", "Bad pDistance pointer");
        return false;
    }
    if (!IsFinite(u) || !IsFinite(v)) QUOR_KIV_REPORT("[ false ]", "Bad UVs!");
    *direction = kNeutralDirection;
    *distance = 0.0f;
    *radiance = kNoLight;
    if (!mbEvaluateHighlights) return false;
    if (exponent < kTiny) QUOR_KIV_REPORT("[ false ]", "Bad phongPower ");

    const float cosHalf = std::pow(0.5f, 1.0f / exponent);
    const float coneSolidAngle = 2.0f * std::acos(0.0f) * std::sqrt(1.0f - cosHalf * cosHalf);
    if (!IsFinite(coneSolidAngle)) QUOR_KIV_REPORT("[ false ]", "Bad coneSolidAngle math ");

    if (sampleIndex == 0 && mbUseGather)
        return EvaluateUsingGatherLobeIndex0(u, v, P, N, axis, exponent, query, context,
                                             direction, distance, radiance, coneSolidAngle);
    if (sampleIndex != 1 || !mbUseVirtualLights) return false;

    *radiance = kBlackOpaque;
    if (mMeshLightPrimitives.size() == 0) return false;
    int t = 0;
    float inv = 0.0f;
    float4 colour;
    selectLightPhong(P, N, axis, exponent, &t, &inv, colour, context);
    if (std::fabs(inv) < kTiny) {
        *radiance = kNoLight;
        return false;
    }
    if (t < 0 || t >= mMeshLightPrimitives.size()) {
        QUOR_KIV_REPORT("[ false ]", "Bad mMeshLightPrimitives index!");
        return false;
    }
    if (!IsFinite(cosHalf) || std::fabs(cosHalf) > 1.0f)
        QUOR_KIV_REPORT("[ false ]", "Bad cosConeHalfAngle math ");

    const float r1 = LimitToOpenUnit(context.nextRandomFloat());
    const float r2 = LimitToOpenUnit(context.nextRandomFloat());
    const MeshLightPrimitive& record = mMeshLightPrimitives[t];
    float valid = 0.0f, f = 0.0f;
    radianceSamplefromUVForATriangluarLight(record.T0, record.T1, record.T2, colour, r1, r2, P, N,
                                            direction, distance, radiance, &valid, &f);
    float4 emission;
    double tau = 0.0;
    if (Dot3(N, *direction) < 0.0f || valid <= 0.0f ||
        !emissionAlong(t, P, *direction, context, &emission, &tau)) {
        *distance = 0.0f;
        *radiance = kBlackOpaque;
        return false;
    }
    if (record.mpPreShader == nullptr)
        QUOR_KIV_REPORT("[ false ]",
                        "BAD - mMeshLightPrimitives[iTriangleIndex].mpPreShader is missing");
    // The distance stays the plane distance the triangle sampling wrote.
    *radiance = f * emission;

    if (mbUseGather) {
        if (std::fabs(coneSolidAngle) < kTiny) QUOR_KIV_REPORT("[ false ]", "Bad coneSolidAngle math ");
        const float pi1 = 1.0f / inv;
        const float pg = 1.0f - std::exp(-2.0f * kPi * f / coneSolidAngle);
        const float total = pg + pi1;
        if (std::fabs(total) < kTiny) QUOR_KIV_REPORT("[ false ]", "Bad totalProbability math ");
        const float w = pi1 / total;
        if (!IsFinite(w)) QUOR_KIV_REPORT("[ false ]", "Bad colorMultiplier math ");
        *radiance = w * *radiance;
    }

    const float cosine = gml::Dot4(*direction, axis);
    if (cosine < kMinCosine) {
        *distance = 0.0f;
        *radiance = kBlackOpaque;
        return false;
    }
    const float m = inv * 0.5f * (exponent + 2.0f) * std::pow(cosine, exponent) * mfIntensity;
    if (!IsFinite(m)) QUOR_KIV_REPORT("[ false ]", "Bad colorMultiplier math ");
    *radiance = m * *radiance;
    (*radiance)[3] = 1.0f;
    return true;
}

bool MeshLight::EvaluateUsingGatherLobeIndex0(float u, float v, const float4& P, const float4& N,
                                              const float4& axis, float exponent,
                                              const RayQueryContext& query,
                                              RenderContext& context, float4* direction,
                                              float* distance, float4* radiance,
                                              float coneSolidAngle) const {
    *direction = PointOnHemispherePhongWeighted(u, v, axis, N, exponent);
    Primitive* hit = nullptr;
    this->radiance(P, *direction, radiance, distance, query, context, &hit);
    if (hit == nullptr || IsBlack(*radiance)) {
        *distance = 0.0f;
        *radiance = kNoLight;
        return false;
    }
    if (!mbUseVirtualLights) {
        *radiance = mfIntensity * *radiance;
        return true;
    }
    const int k = hit->lightIndex;
    if (k < 0) {
        *distance = 0.0f;
        *radiance = kNoLight;
        return false;
    }
    if (k >= mPrimitiveIndexMap.size()) {
        QUOR_KIV_REPORT("[ false ]", "Bad meshLightNodeIndex from pHitPrimitive->getMeshNodeID() ");
        return false;
    }
    const int t = mPrimitiveIndexMap[k];
    const int s = getCellIndexBuildTree(P, context);
    if (t < 0 || t >= mMeshLightPrimitives.size()) {
        QUOR_KIV_REPORT("[ false ]",
                        "Bad meshLightNodeIndex index (out of bounds for mMeshLightPrimitives "
                        "array)!");
        return false;
    }
    const MeshLightPrimitive& record = mMeshLightPrimitives[t];
    const float omega = 2.0f * HalfSolidAngle(record.T0, record.T1, record.T2, P);
    if (std::fabs(coneSolidAngle) < kTiny) {
        QUOR_KIV_REPORT("[ false ]", "Bad coneSolidAngle math ");
        return false;
    }
    const float x = omega > 0.0f ? -omega : -0.0f;
    const float pg = 1.0f - std::exp(x / coneSolidAngle);
    if (mBVH.getTreeNode(record.mLeafNode) == nullptr) {
        QUOR_KIV_REPORT("[ false ]", "Bad index into tree node array from getMutableTreeNode");
        QUOR_KIV_REPORT("[ false ]", "NULL mBVH Node!");
        return false;
    }
    const float q = leafProbability(t, s);
    if (!IsFinite(q) || !IsFinite(pg)) {
        QUOR_KIV_REPORT("[ false ]",
                        "Bad probabilityOfIrradianceHit/probabilityOfVirtualLight math ");
        return false;
    }
    *radiance = pg == 0.0f ? kNoLight : (pg / (q + pg)) * *radiance;
    *radiance = mfIntensity * *radiance;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Accessors

const MeshLightPrimitive* MeshLight::getTriangle(int i) const {
    return i >= 0 && i < mMeshLightPrimitives.size() ? &mMeshLightPrimitives[i] : nullptr;
}

int MeshLight::getPrimitiveIndex(int insertionIndex) const {
    if (insertionIndex < 0 || insertionIndex >= mPrimitiveIndexMap.size()) return -1;
    return mPrimitiveIndexMap[insertionIndex];
}

int MeshLight::getGridEntryCount() const {
    std::lock_guard<std::mutex> lock(mGridMutex);
    return mnGridEntries;
}

int MeshLight::getNumCellSlots() const {
    std::lock_guard<std::mutex> lock(mGridMutex);
    return mnCellSlots;
}

}  // namespace Quor
