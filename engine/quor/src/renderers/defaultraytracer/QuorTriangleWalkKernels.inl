// The walks' kernels, compiled once for each instruction set the ray tracer can choose between
// (QuorTriangleWalksBaseline.cpp, QuorTriangleWalksAvx2.cpp). Everything here has internal
// linkage, so each build keeps its own copy; the including file has already included the
// headers below, before it chose its instruction set, so that every function shared with the
// rest of the program is compiled for the baseline. Floating-point contraction stays off: both
// builds evaluate every expression in the same order with the same roundings, and answer alike
// to the bit. QUOR_WALK_EIGHT_WIDE, set by the including file, tests a node's eight children in
// one pass of 256-bit registers.

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "engine/quor/src/primitive/QuorTriangleRayTest.h"
#include "engine/quor/src/rayquerystructs/QuorRayQueryStruct.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorTriangleWalkKernels.h"

namespace Quor {

namespace {

using Tree = PackedTriangleTree;
constexpr int kNodeWidth = Tree::kNodeWidth;
constexpr int kPackWidth = Tree::kPackWidth;

// Box distances come from an approximate reciprocal; this much slack on either end keeps every
// box that holds a hit (their own rounding is a few parts in 10^7).
constexpr float kNearScale = 1.0f - 1.0f / (1 << 17);
constexpr float kFarScale = 1.0f + 1.0f / (1 << 17);
// Seven pending slots per level of at most 61 levels.
constexpr int kStackSize = 7 * 61 + 1;

// Nearest: the nearest hit of a cast ray. Any: the first hit of an occlusion ray. Camera: the
// nearest hit with the camera-ray test of the tile loop's packets.
enum class Walk { Nearest, Any, Camera };

struct RayLanes {
    __m128 origin[3];
    __m128 direction[3];
    __m128 inverse[3];
    int nearRow[3];
    int farRow[3];
#if QUOR_WALK_EIGHT_WIDE
    __m256 origin8[3];
    __m256 inverse8[3];
#endif
    __m128i visibilityBit;
    __m128i visibilityExpected;
    const Primitive* ignore;
};

// origin, direction and inverse are three floats each; transparent selects the rule of rays of
// kind 2 (flag bit 0 needed), else flag bit 3 hides.
RayLanes MakeRayLanes(const float* origin, const float* direction, const float* inverse,
                      bool transparent, const Primitive* ignore) {
    RayLanes ray;
    for (int a = 0; a < 3; ++a) {
        ray.origin[a] = _mm_set1_ps(origin[a]);
        ray.direction[a] = _mm_set1_ps(direction[a]);
        ray.inverse[a] = _mm_set1_ps(inverse[a]);
#if QUOR_WALK_EIGHT_WIDE
        ray.origin8[a] = _mm256_set1_ps(origin[a]);
        ray.inverse8[a] = _mm256_set1_ps(inverse[a]);
#endif
        const int negative = direction[a] < 0.0f ? 1 : 0;
        ray.nearRow[a] = 2 * a + negative;
        ray.farRow[a] = 2 * a + 1 - negative;
    }
    // The visibility rule as one test: (flags & bit) == expected.
    const uint32_t bit =
        transparent ? kTriangleSeenByTransparentRays : kTriangleHiddenFromOtherRays;
    ray.visibilityBit = _mm_set1_epi32(static_cast<int>(bit << Tree::kLaneFlagShift));
    ray.visibilityExpected =
        _mm_set1_epi32(transparent ? static_cast<int>(bit << Tree::kLaneFlagShift) : 0);
    ray.ignore = ignore;
    return ray;
}

// The exit distance from the root bounds, as ray casting has always computed it: the far
// corner on each axis, with the ray's own reciprocal.
float ExitDistance(const BBox& bounds, const float* origin, const float* direction,
                   const float* inverse) {
    float exit = std::numeric_limits<float>::infinity();
    for (int a = 0; a < 3; ++a) {
        const float corner = direction[a] >= 0.0f ? bounds.mvMax[a] : bounds.mvMin[a];
        exit = std::min(exit, (corner - origin[a]) * inverse[a]);
    }
    return exit;
}

inline __m128 Select(__m128 m0, __m128 m1, __m128 m2, __m128 a, __m128 b, __m128 c) {
    return _mm_or_ps(_mm_or_ps(_mm_and_ps(m0, a), _mm_and_ps(m1, b)), _mm_and_ps(m2, c));
}

// Reports the lanes of mask whose triangle is not the one to ignore.
template <class Report>
void ReportLanes(Triangle* const* records, int mask, const Primitive* ignore, Report report) {
    for (; mask != 0; mask &= mask - 1) {
        const int lane = std::countr_zero(static_cast<unsigned>(mask));
        if (records[lane] != ignore) report();
    }
}

struct PackResult {
    __m128 t;
    __m128 beta;
    __m128 gamma;
};

// The triangle test on the four lanes of a pack (the expressions of TestTriangle, or for camera
// rays of TestTriangleForCameraRay, in their order); the mask of lanes that hit within
// [tmin, tmax], the ignored triangle removed.
template <bool kCull, Walk kWalk>
[[gnu::always_inline]] inline int TestPack(const Tree::TrianglePack& pack, Triangle* const* records,
                                           const RayLanes& ray, __m128 tmin, __m128 tmax,
                                           PackResult& result) {
    const __m128i word = _mm_load_si128(reinterpret_cast<const __m128i*>(pack.lane));
    const __m128 visible = _mm_castsi128_ps(
        _mm_cmpeq_epi32(_mm_and_si128(word, ray.visibilityBit), ray.visibilityExpected));
    const __m128i k = _mm_and_si128(word, _mm_set1_epi32(Tree::kLaneAxisMask));
    const __m128 m0 = _mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_setzero_si128()));
    const __m128 m1 = _mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_set1_epi32(1)));
    const __m128 m2 = _mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_set1_epi32(2)));
    const __m128 validAxis = _mm_or_ps(_mm_or_ps(m0, m1), m2);
    __m128 alive = _mm_and_ps(visible, validAxis);
    constexpr bool kCamera = kWalk == Walk::Camera;
    if (!kCamera)
        if (const int bad = _mm_movemask_ps(_mm_andnot_ps(validAxis, visible)); bad != 0)
            ReportLanes(records, bad, ray.ignore, ReportBadDominantAxis);

    const __m128 dk = Select(m0, m1, m2, ray.direction[0], ray.direction[1], ray.direction[2]);
    const __m128 du = Select(m0, m1, m2, ray.direction[1], ray.direction[2], ray.direction[0]);
    const __m128 dv = Select(m0, m1, m2, ray.direction[2], ray.direction[0], ray.direction[1]);
    const __m128 nu = _mm_load_ps(pack.nu);
    const __m128 nv = _mm_load_ps(pack.nv);
    const __m128 denominator = _mm_add_ps(_mm_add_ps(dk, _mm_mul_ps(nu, du)), _mm_mul_ps(nv, dv));
    // sign × x, exactly: the sign bit flipped where the normal's sign is −1.
    const __m128 signBit = _mm_castsi128_ps(
        _mm_and_si128(word, _mm_set1_epi32(static_cast<int>(Tree::kLaneNegativeNormal))));
    __m128 reciprocal;
    if (kCamera) {
        const __m128 r0 = _mm_rcp_ps(denominator);
        reciprocal = _mm_mul_ps(r0, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(denominator, r0)));
        if (kCull)
            alive =
                _mm_and_ps(alive, _mm_cmplt_ps(_mm_xor_ps(reciprocal, signBit), _mm_setzero_ps()));
    } else {
        if (kCull)
            alive = _mm_and_ps(alive,
                               _mm_cmpngt_ps(_mm_xor_ps(denominator, signBit), _mm_setzero_ps()));
        const __m128 magnitude =
            _mm_and_ps(denominator, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
        const __m128 vanishing = _mm_cmplt_ps(magnitude, _mm_set1_ps(kTriangleDivisionGuard));
        if (const int tiny = _mm_movemask_ps(_mm_and_ps(alive, vanishing)); tiny != 0) {
            ReportLanes(records, tiny, ray.ignore, ReportVanishingDenominator);
            alive = _mm_andnot_ps(vanishing, alive);
        }
        reciprocal = _mm_div_ps(_mm_set1_ps(1.0f), denominator);
    }

    const __m128 ok = Select(m0, m1, m2, ray.origin[0], ray.origin[1], ray.origin[2]);
    const __m128 ou = Select(m0, m1, m2, ray.origin[1], ray.origin[2], ray.origin[0]);
    const __m128 ov = Select(m0, m1, m2, ray.origin[2], ray.origin[0], ray.origin[1]);
    const __m128 au = _mm_load_ps(pack.au);
    const __m128 av = _mm_load_ps(pack.av);
    const __m128 numerator = _mm_add_ps(
        _mm_add_ps(_mm_sub_ps(_mm_load_ps(pack.ak), ok), _mm_mul_ps(nu, _mm_sub_ps(au, ou))),
        _mm_mul_ps(nv, _mm_sub_ps(av, ov)));
    const __m128 t =
        kCamera ? _mm_mul_ps(reciprocal, numerator) : _mm_mul_ps(numerator, reciprocal);
    alive = _mm_and_ps(alive, _mm_and_ps(_mm_cmpge_ps(t, tmin), _mm_cmple_ps(t, tmax)));

    const __m128 hu = _mm_sub_ps(_mm_add_ps(ou, _mm_mul_ps(t, du)), au);
    const __m128 hv = _mm_sub_ps(_mm_add_ps(ov, _mm_mul_ps(t, dv)), av);
    const __m128 beta = _mm_add_ps(_mm_mul_ps(_mm_load_ps(pack.beta0), hu),
                                   _mm_mul_ps(_mm_load_ps(pack.beta1), hv));
    const __m128 gamma = _mm_add_ps(_mm_mul_ps(_mm_load_ps(pack.gamma0), hu),
                                    _mm_mul_ps(_mm_load_ps(pack.gamma1), hv));
    const __m128 det = _mm_load_ps(pack.det);
    const __m128 low = kCamera ? _mm_mul_ps(_mm_set1_ps(kCameraRayEdgeLow), det) : _mm_setzero_ps();
    const __m128 high = kCamera ? _mm_mul_ps(_mm_set1_ps(kCameraRayEdgeHigh), det) : det;
    alive = _mm_and_ps(alive, _mm_and_ps(_mm_cmpge_ps(beta, low), _mm_cmpge_ps(gamma, low)));
    alive = _mm_and_ps(alive, _mm_cmple_ps(_mm_add_ps(beta, gamma), high));

    int mask = _mm_movemask_ps(alive);
    if (mask != 0 && ray.ignore != nullptr)
        for (int lane = 0; lane < kPackWidth; ++lane)
            if (records[lane] == ray.ignore) mask &= ~(1 << lane);
    result.t = t;
    result.beta = beta;
    result.gamma = gamma;
    return mask;
}

// The entry and exit distances of [tmin, tmax] into the boxes of child slots c0 .. c0 + 3; the
// range enters a slot where entry <= exit.
[[gnu::always_inline]] inline void QuarterRange(const Tree::Node& node, int c0, const RayLanes& ray,
                                                __m128 tmin, __m128 tmax, __m128& nearest,
                                                __m128& farthest) {
    const float(*bounds)[kNodeWidth] = node.mvBounds;
    auto distance = [&](int row, int axis) {
        return _mm_mul_ps(_mm_sub_ps(_mm_load_ps(bounds[row] + c0), ray.origin[axis]),
                          ray.inverse[axis]);
    };
    const __m128 nx = distance(ray.nearRow[0], 0);
    const __m128 ny = distance(ray.nearRow[1], 1);
    const __m128 nz = distance(ray.nearRow[2], 2);
    const __m128 fx = distance(ray.farRow[0], 0);
    const __m128 fy = distance(ray.farRow[1], 1);
    const __m128 fz = distance(ray.farRow[2], 2);
    nearest =
        _mm_max_ps(_mm_mul_ps(_mm_max_ps(_mm_max_ps(nx, ny), nz), _mm_set1_ps(kNearScale)), tmin);
    farthest =
        _mm_min_ps(_mm_mul_ps(_mm_min_ps(_mm_min_ps(fx, fy), fz), _mm_set1_ps(kFarScale)), tmax);
}

#if QUOR_WALK_EIGHT_WIDE
// The same for all eight slots at once; each slot sees the same operations in the same order.
[[gnu::always_inline]] inline void NodeRange(const Tree::Node& node, const RayLanes& ray,
                                             __m256 tmin, __m256 tmax, __m256& nearest,
                                             __m256& farthest) {
    const float(*bounds)[kNodeWidth] = node.mvBounds;
    auto distance = [&](int row, int axis) {
        return _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(bounds[row]), ray.origin8[axis]),
                             ray.inverse8[axis]);
    };
    const __m256 nx = distance(ray.nearRow[0], 0);
    const __m256 ny = distance(ray.nearRow[1], 1);
    const __m256 nz = distance(ray.nearRow[2], 2);
    const __m256 fx = distance(ray.farRow[0], 0);
    const __m256 fy = distance(ray.farRow[1], 1);
    const __m256 fz = distance(ray.farRow[2], 2);
    nearest = _mm256_max_ps(
        _mm256_mul_ps(_mm256_max_ps(_mm256_max_ps(nx, ny), nz), _mm256_set1_ps(kNearScale)), tmin);
    farthest = _mm256_min_ps(
        _mm256_mul_ps(_mm256_min_ps(_mm256_min_ps(fx, fy), fz), _mm256_set1_ps(kFarScale)), tmax);
}
#endif

// All eight child slots of the node that [tmin, tmax] enters, with their entry distances in
// low (slots 0 to 3) and high (4 to 7). The wide build tests the eight at once.
[[gnu::always_inline]] inline int TestNode(const Tree::Node& node, const RayLanes& ray, __m128 tmin,
                                           __m128 tmax, __m128& low, __m128& high) {
#if QUOR_WALK_EIGHT_WIDE
    __m256 nearest, farthest;
    NodeRange(node, ray, _mm256_set_m128(tmin, tmin), _mm256_set_m128(tmax, tmax), nearest,
              farthest);
    low = _mm256_castps256_ps128(nearest);
    high = _mm256_extractf128_ps(nearest, 1);
    return _mm256_movemask_ps(_mm256_cmp_ps(nearest, farthest, _CMP_LE_OQ));
#else
    __m128 farLow, farHigh;
    QuarterRange(node, 0, ray, tmin, tmax, low, farLow);
    QuarterRange(node, 4, ray, tmin, tmax, high, farHigh);
    return _mm_movemask_ps(_mm_cmple_ps(low, farLow)) | _mm_movemask_ps(_mm_cmple_ps(high, farHigh))
                                                            << 4;
#endif
}

// A child slot waiting to be walked; plain, so that the stack costs nothing to set up.
struct StackEntry {
    int32_t child;
    uint32_t packs;
    float entry;

    Tree::Ref ref() const { return Tree::Ref{child, packs}; }
    bool isLeaf() const { return packs != 0; }
};

// The number of set bits of each byte.
constexpr auto kBitCounts = [] {
    std::array<uint8_t, 256> counts{};
    for (int i = 0; i < 256; ++i)
        counts[static_cast<std::size_t>(i)] =
            static_cast<uint8_t>(std::popcount(static_cast<unsigned>(i)));
    return counts;
}();

// Pushes the slots of mask so that the nearest ends on top and the farthest at the bottom
// (ties in slot order); the rank of each slot among the others comes from four-wide compares,
// so that the order costs no unpredictable branch. The number of slots pushed.
inline int PushNearestLast(const Tree::Node& node, int mask, __m128 low, __m128 high,
                           const float entry[kNodeWidth], StackEntry* out) {
    const int count = kBitCounts[static_cast<std::size_t>(mask)];
    for (int bits = mask; bits != 0; bits &= bits - 1) {
        const int c = std::countr_zero(static_cast<unsigned>(bits));
        const __m128 d = _mm_set1_ps(entry[c]);
        const int nearer =
            _mm_movemask_ps(_mm_cmplt_ps(low, d)) | (_mm_movemask_ps(_mm_cmplt_ps(high, d)) << 4);
        const int equal =
            _mm_movemask_ps(_mm_cmpeq_ps(low, d)) | (_mm_movemask_ps(_mm_cmpeq_ps(high, d)) << 4);
        const int rank =
            kBitCounts[static_cast<std::size_t>(mask & (nearer | (equal & ((1 << c) - 1))))];
        out[count - 1 - rank] = StackEntry{node.mnChild[c], node.mnPackCount[c], entry[c]};
    }
    return count;
}

// Pushes the slots of mask with the first one on top: an any-hit walk needs no order.
inline int PushInOrder(const Tree::Node& node, int mask, const float entry[kNodeWidth],
                       StackEntry* out) {
    const int count = kBitCounts[static_cast<std::size_t>(mask)];
    int at = count;
    for (int bits = mask; bits != 0; bits &= bits - 1) {
        const int c = std::countr_zero(static_cast<unsigned>(bits));
        out[--at] = StackEntry{node.mnChild[c], node.mnPackCount[c], entry[c]};
    }
    return count;
}

// At most this many packs of a leaf are fetched ahead of their tests, so that a leaf of many
// coincident triangles does not flush what the walk still needs.
constexpr uint32_t kPrefetchedPacks = 4;

// Asks for every cache line that [start, start + bytes) touches at once, so that a node's or a
// leaf's later lines do not wait for the loads of its first one.
inline void PrefetchLines(const void* start, std::size_t bytes) {
    constexpr uintptr_t kLine = 64;
    const auto first = reinterpret_cast<uintptr_t>(start) & ~(kLine - 1);
    const auto end = reinterpret_cast<uintptr_t>(start) + bytes;
    for (uintptr_t line = first; line < end; line += kLine)
        _mm_prefetch(reinterpret_cast<const char*>(line), _MM_HINT_T0);
}

// What a walk found: the triangle and its weights; the distance is the walk's far end.
struct WalkHit {
    Triangle* triangle = nullptr;
    float u = 0.0f;
    float v = 0.0f;
};

// Walks the tree over [tmin, tmax]; tmax becomes the distance of what is found.
// Kept whole: split into inlined steps, it measured 13 to 17% slower on a million triangles.
template <bool kCull, Walk kWalk>
bool WalkTree(const Tree& tree, const RayLanes& ray, float tminValue, float& tmax, WalkHit& hit) {
    const Tree::Ref root = tree.getRoot();
    const Tree::Node* nodes = tree.getNodes();
    const Tree::TrianglePack* packs = tree.getPacks();
    Triangle* const* records = tree.getTriangles();
    const __m128 tmin = _mm_set1_ps(tminValue);
    // The record of the nearest hit so far, looked up once the walk is over.
    int32_t hitRecord = -1;

    StackEntry stack[kStackSize];
    int pending = 0;
    Tree::Ref current = root;
    if (root.isEmpty()) return false;
    while (true) {
        if (!current.isLeaf()) {
            const Tree::Node& node = nodes[current.child];
            const __m128 far = _mm_set1_ps(tmax);
            __m128 low, high;
            int mask = TestNode(node, ray, tmin, far, low, high);
            if (mask != 0) {
                alignas(16) float entry[kNodeWidth];
                _mm_store_ps(entry, low);
                _mm_store_ps(entry + 4, high);
                const int first = std::countr_zero(static_cast<unsigned>(mask));
                mask &= mask - 1;
                if (mask == 0) {
                    current = Tree::Ref{node.mnChild[first], node.mnPackCount[first]};
                    continue;
                }
                mask |= 1 << first;
                const int pushed =
                    kWalk != Walk::Any
                        ? PushNearestLast(node, mask, low, high, entry, stack + pending)
                        : PushInOrder(node, mask, entry, stack + pending);
                pending += pushed;
                // Whatever waits is needed soon: fetch it while the first one is walked.
                for (int h = pending - pushed; h < pending - 1; ++h) {
                    if (stack[h].isLeaf())
                        PrefetchLines(&packs[stack[h].child],
                                      sizeof(Tree::TrianglePack) *
                                          std::min(stack[h].packs, kPrefetchedPacks));
                    else
                        PrefetchLines(&nodes[stack[h].child], sizeof(Tree::Node));
                }
                current = stack[--pending].ref();
                continue;
            }
        } else {
            if (current.packs > 1)
                PrefetchLines(
                    &packs[current.child + 1],
                    sizeof(Tree::TrianglePack) * (std::min(current.packs, kPrefetchedPacks) - 1));
            // The records are read only for a hit, but a load that misses holds up every later
            // step of the walk until it arrives.
            _mm_prefetch(reinterpret_cast<const char*>(records + kPackWidth * current.child),
                         _MM_HINT_T0);
            for (uint32_t p = 0; p < current.packs; ++p) {
                const int32_t index = current.child + static_cast<int32_t>(p);
                const Tree::TrianglePack& pack = packs[index];
                Triangle* const* lanes = records + kPackWidth * index;
                PackResult result;
                int mask =
                    TestPack<kCull, kWalk>(pack, lanes, ray, tmin, _mm_set1_ps(tmax), result);
                if (mask == 0) continue;
                alignas(16) float t[kPackWidth], beta[kPackWidth], gamma[kPackWidth];
                _mm_store_ps(t, result.t);
                _mm_store_ps(beta, result.beta);
                _mm_store_ps(gamma, result.gamma);
                int lane;
                if (kWalk == Walk::Any) {
                    lane = std::countr_zero(static_cast<unsigned>(mask));
                } else {
                    // The nearest lane; on equal distances the later one, as a loop in leaf
                    // order keeps it.
                    lane = -1;
                    for (; mask != 0; mask &= mask - 1) {
                        const int l = std::countr_zero(static_cast<unsigned>(mask));
                        if (lane < 0 || t[l] <= t[lane]) lane = l;
                    }
                }
                tmax = t[lane];
                hit.u = beta[lane] * pack.invDet[lane];
                hit.v = gamma[lane] * pack.invDet[lane];
                if (kWalk == Walk::Any) {
                    hit.triangle = lanes[lane];
                    return true;
                }
                hitRecord = kPackWidth * index + lane;
            }
        }
        // Pop the next slot that still starts before the nearest hit.
        bool resumed = false;
        while (pending > 0) {
            const StackEntry& top = stack[--pending];
            if (top.entry <= tmax) {
                current = top.ref();
                resumed = true;
                break;
            }
        }
        if (!resumed) break;
    }
    if (hitRecord < 0) return false;
    hit.triangle = records[hitRecord];
    return true;
}

// One ray of a cast or an occlusion test: narrowed to the root bounds, walked, recorded.
template <bool kCull, Walk kWalk>
bool WalkQuery(const RayQueryStruct& structure, RayQueryContext& query) {
    if (!structure.hasTree() || !query.isFinite()) return false;
    const float* origin = query.mvOrigin.data();
    const float* direction = query.mvDirection.data();
    const float* inverse = query.mvInvDirection.data();
    const float exit = ExitDistance(structure.getRootBounds(), origin, direction, inverse);
    if (exit < 0.0f) return false;
    query.mfTMax = std::min(query.mfTMax, exit);

    const bool transparent =
        kWalk == Walk::Nearest && (query.mnKindBits & kRayKindMask) == kRayKindTransparent;
    const RayLanes ray = MakeRayLanes(origin, direction, inverse, transparent, query.mpIgnore);
    WalkHit hit;
    float tmax = query.mfTMax;
    if (!WalkTree<kCull, kWalk>(structure.getTree(), ray, query.mfTMin, tmax, hit)) return false;
    query.mfTMax = tmax;
    query.mvBarycentric[1] = hit.u;
    query.mvBarycentric[2] = hit.v;
    query.mpHit = hit.triangle;
    return true;
}

// A pending child of the packet walk: the lanes that enter it and their entry distances.
struct PacketStackEntry {
    int32_t child;
    uint32_t packs;
    int lanes;
    __m128 entry;
};

// Seven pending children per level, as for one ray.
constexpr int kPacketStackSize = kStackSize;

// One node's children as the packet's lanes enter them: column c holds the four lanes' entry
// distances into child c, +inf for a lane that does not enter it or is not walked there, and
// first[c] the nearest of the four. Vector stores fill it and vector loads read it back, so
// that no load waits on four scalar stores.
struct PacketChildren {
    static constexpr int kLanes = TrianglePacket::kLanes;
    alignas(32) float column[4][2][kLanes];  // child c at [c % 4][c / 4]
    alignas(32) float first[kNodeWidth];

    __m128 entries(int c) const { return _mm_load_ps(column[c & 3][c >> 2]); }
    // The place of child c among the children of mask ordered farthest first, ties in slot
    // order: the order in which the walk has always stacked them, nearest on top.
    int farthestFirstPlace(int mask, int c) const {
#if QUOR_WALK_EIGHT_WIDE
        const __m256 all = _mm256_load_ps(first);
        const __m256 d = _mm256_set1_ps(first[c]);
        const int farther = _mm256_movemask_ps(_mm256_cmp_ps(all, d, _CMP_GT_OQ));
        const int same = _mm256_movemask_ps(_mm256_cmp_ps(all, d, _CMP_EQ_OQ));
#else
        const __m128 low = _mm_load_ps(first), high = _mm_load_ps(first + 4);
        const __m128 d = _mm_set1_ps(first[c]);
        const int farther =
            _mm_movemask_ps(_mm_cmpgt_ps(low, d)) | _mm_movemask_ps(_mm_cmpgt_ps(high, d)) << 4;
        const int same =
            _mm_movemask_ps(_mm_cmpeq_ps(low, d)) | _mm_movemask_ps(_mm_cmpeq_ps(high, d)) << 4;
#endif
        return kBitCounts[static_cast<std::size_t>(mask & (farther | (same & ((1 << c) - 1))))];
    }
};

// Tests the node's children for each lane of lanes over the lane's own [tmin, far], as TestNode
// tests them for a lone ray, and turns the lanes' rows of entries into the children's columns.
// The children that some lane enters, as a mask.
[[gnu::always_inline]] inline int TestNodeForLanes(const Tree::Node& node,
                                                   const RayLanes (&rays)[TrianglePacket::kLanes],
                                                   int lanes, const float* tmin, const float* far,
                                                   PacketChildren& out) {
    constexpr float kNone = std::numeric_limits<float>::infinity();
#if QUOR_WALK_EIGHT_WIDE
    const __m256 none = _mm256_set1_ps(kNone);
    __m256 row[TrianglePacket::kLanes];
#pragma GCC unroll 4
    for (int lane = 0; lane < TrianglePacket::kLanes; ++lane) {
        row[lane] = none;
        if ((lanes >> lane & 1) == 0) continue;
        __m256 nearest, farthest;
        NodeRange(node, rays[lane], _mm256_set1_ps(tmin[lane]), _mm256_set1_ps(far[lane]), nearest,
                  farthest);
        row[lane] = _mm256_blendv_ps(none, nearest, _mm256_cmp_ps(nearest, farthest, _CMP_LE_OQ));
    }
    const __m256 t0 = _mm256_unpacklo_ps(row[0], row[1]);
    const __m256 t1 = _mm256_unpackhi_ps(row[0], row[1]);
    const __m256 t2 = _mm256_unpacklo_ps(row[2], row[3]);
    const __m256 t3 = _mm256_unpackhi_ps(row[2], row[3]);
    _mm256_store_ps(out.column[0][0], _mm256_shuffle_ps(t0, t2, 0x44));
    _mm256_store_ps(out.column[1][0], _mm256_shuffle_ps(t0, t2, 0xEE));
    _mm256_store_ps(out.column[2][0], _mm256_shuffle_ps(t1, t3, 0x44));
    _mm256_store_ps(out.column[3][0], _mm256_shuffle_ps(t1, t3, 0xEE));
    const __m256 first =
        _mm256_min_ps(_mm256_min_ps(row[0], row[1]), _mm256_min_ps(row[2], row[3]));
    _mm256_store_ps(out.first, first);
    return _mm256_movemask_ps(_mm256_cmp_ps(first, none, _CMP_LT_OQ));
#else
    const __m128 none = _mm_set1_ps(kNone);
    auto entered = [&](__m128 nearest, __m128 farthest) {
        const __m128 in = _mm_cmple_ps(nearest, farthest);
        return _mm_or_ps(_mm_and_ps(in, nearest), _mm_andnot_ps(in, none));
    };
    __m128 low[TrianglePacket::kLanes], high[TrianglePacket::kLanes];
#pragma GCC unroll 4
    for (int lane = 0; lane < TrianglePacket::kLanes; ++lane) {
        low[lane] = high[lane] = none;
        if ((lanes >> lane & 1) == 0) continue;
        const __m128 laneMin = _mm_set1_ps(tmin[lane]), laneFar = _mm_set1_ps(far[lane]);
        __m128 nearest, farthest;
        QuarterRange(node, 0, rays[lane], laneMin, laneFar, nearest, farthest);
        low[lane] = entered(nearest, farthest);
        QuarterRange(node, 4, rays[lane], laneMin, laneFar, nearest, farthest);
        high[lane] = entered(nearest, farthest);
    }
    const __m128 firstLow = _mm_min_ps(_mm_min_ps(low[0], low[1]), _mm_min_ps(low[2], low[3]));
    const __m128 firstHigh = _mm_min_ps(_mm_min_ps(high[0], high[1]), _mm_min_ps(high[2], high[3]));
    _mm_store_ps(out.first, firstLow);
    _mm_store_ps(out.first + 4, firstHigh);
    _MM_TRANSPOSE4_PS(low[0], low[1], low[2], low[3]);
    _MM_TRANSPOSE4_PS(high[0], high[1], high[2], high[3]);
    for (int c = 0; c < 4; ++c) {
        _mm_store_ps(out.column[c][0], low[c]);
        _mm_store_ps(out.column[c][1], high[c]);
    }
    return _mm_movemask_ps(_mm_cmplt_ps(firstLow, none)) |
           _mm_movemask_ps(_mm_cmplt_ps(firstHigh, none)) << 4;
#endif
}

// The lanes of a coherent packet (every axis's direction sign shared by all four) walked
// together: one visit of a node tests its children against all lanes at once, and a child is
// walked for the lanes that enter it, the child that some lane enters first on top. Leaves test
// each of those lanes as a lone ray would, over the lane's own range [tmin, far], so the hits
// are those of the lane-by-lane walk. A hit's record is looked up once the walk is over: most
// candidates are passed by nearer ones, and a record that misses the cache would hold up the
// walk.
// Kept whole like WalkTree, whose split into inlined steps cost the walk its speed.
template <bool kCull>
void WalkCoherentLanes(const Tree& tree, TrianglePacket& packet, int active,
                       const RayLanes (&rays)[TrianglePacket::kLanes], WalkHit (&hits)[4]) {
    constexpr int kLanes = TrianglePacket::kLanes;
    const Tree::Node* nodes = tree.getNodes();
    const Tree::TrianglePack* packs = tree.getPacks();
    Triangle* const* records = tree.getTriangles();
    const __m128 none = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128i laneNumbers = _mm_setr_epi32(0, 1, 2, 3);
    __m128 far = _mm_loadu_ps(packet.mvTHit);
    int32_t hitRecord[kLanes] = {-1, -1, -1, -1};

    PacketStackEntry stack[kPacketStackSize];
    int pending = 0;
    Tree::Ref current = tree.getRoot();
    int lanes = active;
    if (current.isEmpty()) return;
    while (true) {
        if (!current.isLeaf()) {
            const Tree::Node& node = nodes[current.child];
            alignas(16) float farLanes[kLanes];
            _mm_store_ps(farLanes, far);
            PacketChildren children;
            const int any = TestNodeForLanes(node, rays, lanes, packet.mvTMin, farLanes, children);
            if (any != 0) {
                const int top = kBitCounts[static_cast<std::size_t>(any)] - 1;
                for (int bits = any; bits != 0; bits &= bits - 1) {
                    const int c = std::countr_zero(static_cast<unsigned>(bits));
                    const int place = children.farthestFirstPlace(any, c);
                    const __m128 entry = children.entries(c);
                    const int enter = _mm_movemask_ps(_mm_cmplt_ps(entry, none));
                    if (place == top) {
                        current = Tree::Ref{node.mnChild[c], node.mnPackCount[c]};
                        lanes = enter;
                    } else {
                        stack[pending + place] =
                            PacketStackEntry{node.mnChild[c], node.mnPackCount[c], enter, entry};
                    }
                }
                pending += top;
                continue;
            }
        } else {
            alignas(16) float farLanes[kLanes];
            _mm_store_ps(farLanes, far);
            for (int bits = lanes; bits != 0; bits &= bits - 1) {
                const int lane = std::countr_zero(static_cast<unsigned>(bits));
                const __m128 laneMin = _mm_set1_ps(packet.mvTMin[lane]);
                float tmax = farLanes[lane];
                bool found = false;
                for (uint32_t p = 0; p < current.packs; ++p) {
                    const int32_t index = current.child + static_cast<int32_t>(p);
                    const Tree::TrianglePack& pack = packs[index];
                    Triangle* const* leafRecords = records + kPackWidth * index;
                    PackResult result;
                    int mask = TestPack<kCull, Walk::Camera>(pack, leafRecords, rays[lane], laneMin,
                                                             _mm_set1_ps(tmax), result);
                    if (mask == 0) continue;
                    alignas(16) float t[kPackWidth], beta[kPackWidth], gamma[kPackWidth];
                    _mm_store_ps(t, result.t);
                    _mm_store_ps(beta, result.beta);
                    _mm_store_ps(gamma, result.gamma);
                    int best = -1;
                    for (; mask != 0; mask &= mask - 1) {
                        const int l = std::countr_zero(static_cast<unsigned>(mask));
                        if (best < 0 || t[l] <= t[best]) best = l;
                    }
                    tmax = t[best];
                    hits[lane].u = beta[best] * pack.invDet[best];
                    hits[lane].v = gamma[best] * pack.invDet[best];
                    hitRecord[lane] = kPackWidth * index + best;
                    found = true;
                }
                if (found) {
                    const __m128 mine =
                        _mm_castsi128_ps(_mm_cmpeq_epi32(laneNumbers, _mm_set1_epi32(lane)));
                    far = _mm_or_ps(_mm_and_ps(mine, _mm_set1_ps(tmax)), _mm_andnot_ps(mine, far));
                }
            }
        }
        // Resume with the next pending child some lane still needs before its nearest hit.
        bool resumed = false;
        while (pending > 0) {
            const PacketStackEntry& top = stack[--pending];
            const int still = top.lanes & _mm_movemask_ps(_mm_cmple_ps(top.entry, far));
            if (still != 0) {
                current = Tree::Ref{top.child, top.packs};
                lanes = still;
                resumed = true;
                break;
            }
        }
        if (!resumed) break;
    }
    _mm_storeu_ps(packet.mvTHit, far);
    for (int lane = 0; lane < kLanes; ++lane)
        if (hitRecord[lane] >= 0) hits[lane].triangle = records[hitRecord[lane]];
}

// The lanes whose origin and direction are finite: x × 0 is 0 for those and NaN otherwise.
int FiniteLanes(const TrianglePacket& packet) {
    const __m128 zero = _mm_setzero_ps();
    __m128 sum = zero;
    for (int a = 0; a < 3; ++a) {
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(packet.mvOrigin[a]), zero));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(packet.mvDirection[a]), zero));
    }
    return _mm_movemask_ps(_mm_cmpeq_ps(sum, zero));
}

template <bool kCull>
int WalkPacket(const RayQueryStruct& structure, TrianglePacket& packet) {
    for (Triangle*& hit : packet.mpHits)
        hit = nullptr;
    packet.mnHitMask = 0;
    if (!structure.hasTree()) return 0;
    const float4* bounds = structure.getRootBoundsByAxis();
    RayLanes rays[TrianglePacket::kLanes];
    const int finite = FiniteLanes(packet);
    int active = 0;
    for (int lane = 0; lane < TrianglePacket::kLanes; ++lane) {
        float origin[3], direction[3], inverse[3];
        float entry = -std::numeric_limits<float>::infinity();
        float exit = std::numeric_limits<float>::infinity();
        for (int a = 0; a < 3; ++a) {
            origin[a] = packet.mvOrigin[a][lane];
            direction[a] = packet.mvDirection[a][lane];
            inverse[a] = packet.mvInvDirection[a][lane];
            const float t0 = (bounds[2 * a][0] - origin[a]) * inverse[a];
            const float t1 = (bounds[2 * a + 1][0] - origin[a]) * inverse[a];
            entry = std::max(entry, std::min(t0, t1));
            exit = std::min(exit, std::max(t0, t1));
        }
        float& near = packet.mvTNear[lane];
        float& far = packet.mvTHit[lane];
        near = std::max(entry, packet.mvTMin[lane]);
        far = std::min(exit, packet.mvTMax[lane]);
        rays[lane] = MakeRayLanes(origin, direction, inverse, false, nullptr);
        if ((finite >> lane & 1) == 0) {
            // Its distances are NaN: the lane is left out, and reads as one that missed the
            // bounds.
            near = std::numeric_limits<float>::infinity();
            far = -std::numeric_limits<float>::infinity();
        }
        if (near <= far) active |= 1 << lane;
    }
    if (active == 0) return 0;

    WalkHit hits[TrianglePacket::kLanes];
    bool coherent = true;
    for (int a = 0; a < 3; ++a) {
        const int negative =
            _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(packet.mvDirection[a]), _mm_setzero_ps()));
        coherent = coherent && (negative == 0 || negative == 0xF);
    }
    if (coherent) {
        WalkCoherentLanes<kCull>(structure.getTree(), packet, active, rays, hits);
    } else {
        // Each lane alone, over its own range: the near end stays the lane's own, so that a
        // triangle lying on a box face is not lost to the two distances' rounding.
        for (int bits = active; bits != 0; bits &= bits - 1) {
            const int lane = std::countr_zero(static_cast<unsigned>(bits));
            WalkTree<kCull, Walk::Camera>(structure.getTree(), rays[lane], packet.mvTMin[lane],
                                          packet.mvTHit[lane], hits[lane]);
        }
    }
    for (int lane = 0; lane < TrianglePacket::kLanes; ++lane) {
        if (hits[lane].triangle == nullptr) continue;
        packet.mvU[lane] = hits[lane].u;
        packet.mvV[lane] = hits[lane].v;
        packet.mpHits[lane] = hits[lane].triangle;
        packet.mnHitMask |= 1 << lane;
    }
    return packet.mnHitMask;
}

bool FindNearest(const RayQueryStruct& structure, RayQueryContext& query, bool cullBackFaces) {
    return cullBackFaces ? WalkQuery<true, Walk::Nearest>(structure, query)
                         : WalkQuery<false, Walk::Nearest>(structure, query);
}

bool FindAny(const RayQueryStruct& structure, RayQueryContext& query, bool cullBackFaces) {
    return cullBackFaces ? WalkQuery<true, Walk::Any>(structure, query)
                         : WalkQuery<false, Walk::Any>(structure, query);
}

int FindNearestInPacket(const RayQueryStruct& structure, TrianglePacket& packet,
                        bool cullBackFaces) {
    return cullBackFaces ? WalkPacket<true>(structure, packet)
                         : WalkPacket<false>(structure, packet);
}

}  // namespace

}  // namespace Quor
