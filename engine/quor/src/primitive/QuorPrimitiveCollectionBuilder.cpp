/*
 * Collects polyline points and turns them, or a sphere description, into filled-in primitives that
 * the owning collection takes over through add(). Points of both polyline kinds land in mPoints,
 * and the end call decides whether they become cylinders or cones. The active pre-shader is looked
 * up when primitives are made, so a shader must be registered and made active before the end call
 * or addSphere; one polyline gets one pre-shader for all its segments. Nothing here builds the
 * tree or gives a primitive its final index.
 */
#include "engine/quor/src/primitive/QuorPrimitiveCollectionBuilder.h"

#include <cmath>
#include <new>

#include "engine/quor/src/asset/QuorAssert.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollectionPreShader.h"
#include "engine/quor/src/primitive/QuorRoundedCone.h"
#include "engine/quor/src/primitive/QuorRoundedCylinder.h"
#include "engine/quor/src/primitive/QuorSphere.h"
#include "engine/quor/src/shaders/QuorShader.h"

namespace Quor {

namespace {

// Thrown when a primitive cannot be allocated.
constexpr int kOutOfPrimitives = -1;
// A cone whose radii differ by less than this has no apex.
constexpr float kSmallestTaper = 1e-10f;

// Positions get w = 1 and directions w = 0, so the difference of two positions is a direction and
// Dot4 with a direction leaves w out.
float4 PointOf(const float p[3]) {
    return float4(p[0], p[1], p[2], 1.0f);
}
float4 DirectionOf(const float d[3]) {
    return float4(d[0], d[1], d[2], 0.0f);
}
float4 TexCoordOf(const float t[2]) {
    return float4(t[0], t[1], 0.0f, 1.0f);
}

// to − from and its length; the direction is of unit length whenever it has any length, so that
// short segments keep a true axis.
float4 SegmentAxis(const float4& from, const float4& to, float* length) {
    const float4 e = WithW(to - from, 0.0f);
    // The squares are summed in double because they could underflow in float: a component of 1e-25
    // squares to 1e-50, below float's range, and the length would come out as zero.
    const double4 wide = Widen(e);
    const double l = std::sqrt(gml::Dot4(wide, wide));
    *length = static_cast<float>(l);
    // Written as !(l > 0.0) so that NaN is caught too. Such a segment, or one whose ends coincide,
    // keeps the raw difference as its axis, so the axis is not of unit length there.
    if (!(l > 0.0) || !std::isfinite(l)) return e;
    return float4(wide[0] / l, wide[1] / l, wide[2] / l, 0.0);
}

// Calls make(first, second, isLastOfOpen) for each segment of a polyline of n points.
template <class Make>
void ForEachSegment(int n, bool closed, Make make) {
    if (n < 1) return;
    // Four points give three segments when open, (2, 3) being the last, and four when closed,
    // ending with (3, 0). A single point gives none when open but the zero-length segment (0, 0)
    // when closed.
    const int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; ++i)
        make(i, (i + 1) % n, !closed && i == segments - 1);
}

template <class P>
P* NewPrimitive() {
    P* primitive = new P;
    if (primitive == nullptr) throw kOutOfPrimitives;
    return primitive;
}

bool Finite(float v) {
    return std::isfinite(v);
}

}  // namespace

PrimitiveCollectionBuilder::PrimitiveCollectionBuilder(PrimitiveCollection* owner)
    : mpOwner(owner) {}

// Defined here because destroying the table's unique_ptrs needs the complete pre-shader type,
// which the header only declares.
PrimitiveCollectionBuilder::~PrimitiveCollectionBuilder() = default;

void PrimitiveCollectionBuilder::addCylinderPoint(const PrimitivePointSpec& point) {
    appendPoint(point);
}

void PrimitiveCollectionBuilder::addConePolyPoint(const PrimitivePointSpec& point) {
    appendPoint(point);
}

void PrimitiveCollectionBuilder::appendPoint(const PrimitivePointSpec& point) {
    // The caller is not told about a dropped point; its neighbours in the buffer are then joined
    // directly by one segment.
    if (!mPoints.append(point)) QUOR_KIV_REPORT("[ false ]", "polyline point dropped: no memory");
}

void PrimitiveCollectionBuilder::endCylinderPoly() {
    generateRoundedCylinderPrimitivesFromPolyline();
}

void PrimitiveCollectionBuilder::endConePoly() {
    generateRoundedConePrimitivesFromPolyline();
}

PreShader* PrimitiveCollectionBuilder::activePreShader() const {
    // An id that is out of range or not registered is no error: primitives are then made with a
    // null preShader, and registering the id later does not change them.
    if (mnActiveShaderId < 0 || mnActiveShaderId >= shaderTableSize()) return nullptr;
    return mPreShaders[mnActiveShaderId].get();
}

const PrimitiveCollectionPreShader* PrimitiveCollectionBuilder::preShaderAt(int id) const {
    if (id < 0 || id >= shaderTableSize()) return nullptr;
    return mPreShaders[id].get();
}

bool PrimitiveCollectionBuilder::addShader(int id, Ref<IShader> shader) {
    Shader* concrete = dynamic_cast<Shader*>(shader.get());
    if (concrete == nullptr || id < 0) return false;
    try {
        // Ids may arrive in any order and with gaps: id 5 on an empty table makes six entries, all
        // null so far. Growing moves only the unique_ptrs, so pre-shader pointers already stored
        // in primitives stay valid.
        if (id >= shaderTableSize()) mPreShaders.resize(static_cast<std::size_t>(id) + 1);
    } catch (const std::exception&) {
        return false;
    }
    // Replacing an entry would delete a pre-shader that primitives may already point to, so the
    // first one registered stays.
    if (mPreShaders[id] != nullptr) {
        QUOR_KIV_REPORT("[ false ]", "Shader With This ID Already Exists!");
        return false;
    }
    mPreShaders[id].reset(new (std::nothrow) PrimitiveCollectionPreShader(concrete, mpOwner));
    return mPreShaders[id] != nullptr;
}

void PrimitiveCollectionBuilder::addSphere(const SphereSpec& sphere) {
    generateSpherePrimitiveFromSphereSpec(sphere);
}

void PrimitiveCollectionBuilder::generateRoundedCylinderPrimitivesFromPolyline() {
    // The buffer is emptied whether or not every segment could be made.
    struct EmptyWhenDone {
        GrowableArray<PrimitivePointSpec>& points;
        ~EmptyWhenDone() { points.clear(); }
    } emptyWhenDone{mPoints};

    PreShader* preShader = activePreShader();
    ForEachSegment(mPoints.size(), mbClosed, [&](int first, int second, bool lastOfOpen) {
        const PrimitivePointSpec& a = mPoints[first];
        const PrimitivePointSpec& b = mPoints[second];
        RoundedCylinder* cylinder = NewPrimitive<RoundedCylinder>();
        cylinder->preShader = preShader;
        cylinder->mpOwner = mpOwner;
        // A non-finite radius leaves the geometry fields as constructed, yet the cylinder is still
        // added, so there is one primitive per segment.
        if (!Finite(a.radius)) {
            QUOR_KIV_REPORT("[ false ]", "RoundedCylinder: BAD RADIUS?");
        } else {
            // One radius, the first point's.
            cylinder->mfRadius0 = a.radius;
            cylinder->mfRadius0Squared = a.radius * a.radius;
            cylinder->mvEnd0 = PointOf(a.position);
            cylinder->mvEnd1 = PointOf(b.position);
            cylinder->mvTexCoord0 = TexCoordOf(a.texCoord);
            cylinder->mvTexCoord1 = TexCoordOf(b.texCoord);
            // The first point's flag decides for both ends; the second point's own flag is not
            // looked at.
            if (a.hasNormal != 0) {
                cylinder->mvNormal0 = DirectionOf(a.normal);
                cylinder->mvNormal1 = DirectionOf(b.normal);
                cylinder->mbHasNormal = true;
            }
            cylinder->mvAxis = SegmentAxis(cylinder->mvEnd0, cylinder->mvEnd1, &cylinder->mfLength);
            cylinder->mbCap0 = 1;
            cylinder->mbCap1 = lastOfOpen ? 1 : 0;
        }
        mpOwner->add(cylinder);
    });
}

void PrimitiveCollectionBuilder::generateRoundedConePrimitivesFromPolyline() {
    // The destructor also runs while the integer thrown by NewPrimitive or add unwinds. Since
    // beginConePoly does not empty the buffer, points left here would become the start of the next
    // polyline.
    struct EmptyWhenDone {
        GrowableArray<PrimitivePointSpec>& points;
        ~EmptyWhenDone() { points.clear(); }
    } emptyWhenDone{mPoints};

    PreShader* preShader = activePreShader();
    ForEachSegment(mPoints.size(), mbClosed, [&](int first, int second, bool lastOfOpen) {
        // Copies, because the cap flags are written into them and b is also the next segment's
        // first point. The flags travel with their points when SetUpCone swaps the ends: a middle
        // segment with radii 3 to 1 gets mbCap0 = 0 at its small end and mbCap1 = 1 at its big
        // one.
        PrimitivePointSpec a = mPoints[first];
        PrimitivePointSpec b = mPoints[second];
        a.roundedEnd = 1;
        b.roundedEnd = lastOfOpen ? 1 : 0;
        RoundedCone* cone = NewPrimitive<RoundedCone>();
        cone->preShader = preShader;
        cone->mpOwner = mpOwner;
        SetUpCone(*cone, a, b);
        mpOwner->add(cone);
    });
}

void PrimitiveCollectionBuilder::SetUpCone(RoundedCone& cone, const PrimitivePointSpec& a,
                                           const PrimitivePointSpec& b) {
    // Putting the smaller end first keeps the taper from being negative and places the apex behind
    // end 0. The negated comparison leaves a first on a tie or a NaN radius.
    const bool firstIsSmall = !(b.radius < a.radius);
    const PrimitivePointSpec& small = firstIsSmall ? a : b;
    const PrimitivePointSpec& big = firstIsSmall ? b : a;

    cone.index = 0;
    cone.flags = 0;
    cone.mfRadius0 = small.radius;
    cone.mfRadius0Squared = small.radius * small.radius;
    cone.mfRadius1 = big.radius;
    cone.mfRadius1Squared = big.radius * big.radius;
    cone.mfBoundsRadius = big.radius;
    cone.mvEnd0 = PointOf(small.position);
    cone.mvEnd1 = PointOf(big.position);
    cone.mvTexCoord0 = TexCoordOf(small.texCoord);
    cone.mvTexCoord1 = TexCoordOf(big.texCoord);
    if (small.hasNormal != 0) {
        cone.mvNormal0 = DirectionOf(small.normal);
        cone.mvNormal1 = DirectionOf(big.normal);
        cone.mbHasNormal = true;
    } else {
        cone.mvNormal0 = float4{};
        cone.mvNormal1 = float4{};
        cone.mbHasNormal = false;
    }
    cone.mbCap0 = small.roundedEnd;
    cone.mbCap1 = big.roundedEnd;
    cone.mvAxis = SegmentAxis(cone.mvEnd0, cone.mvEnd1, &cone.mfLength);

    cone.mbValidCone = false;
    const float taper = cone.mfRadius1 - cone.mfRadius0;
    // Equal radii would divide by zero below. The apex, quadric and apex distances are filled in
    // only past this point, so they mean something only while mbValidCone is true.
    if (taper < kSmallestTaper) return;

    const float4& d = cone.mvAxis;
    // By similar triangles x / radius0 = length / taper. Radii 1 and 3 over a length of 4 give x =
    // 1 * 4 / 2 = 2, so the apex lies 2 before the small end and 6 before the big one.
    const float x = cone.mfRadius0 * cone.mfLength / taper;  // apex to the small end
    cone.mvApex = cone.mvEnd0 - d * x;
    cone.mfHalfAngle = std::atan2(cone.mfRadius0, x);
    const float cosine = std::cos(cone.mfHalfAngle);
    const float c = cosine * cosine;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            cone.mQuadric[i][j] = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            cone.mQuadric[i][j] = static_cast<double>(d[i] * d[j] - (i == j ? c : 0.0f));
    cone.mQuadric[3][3] = static_cast<double>(-c);
    cone.mvConeAxis = d;
    cone.mfApexPlaneOffset = -gml::Dot4(cone.mvApex, d);
    cone.mfApexToEnd0 = x;
    cone.mfApexToEnd1 = cone.mfLength + x;
    // This also catches NaN radii, which get past the taper test because a comparison with NaN is
    // false.
    if (!Finite(cone.mfApexPlaneOffset) || !Finite(x) || !Finite(cone.mfApexToEnd1)) {
        QUOR_KIV_REPORT("[ false ]", "cannot do the cone math properly");
        return;
    }
    cone.mbValidCone = true;
}

// Spheres bypass the point buffer and enter the collection at once, so adding one between two
// polyline points does not disturb the polyline.
void PrimitiveCollectionBuilder::generateSpherePrimitiveFromSphereSpec(const SphereSpec& spec) {
    Sphere* sphere = NewPrimitive<Sphere>();
    sphere->mvCenter = PointOf(spec.position);
    sphere->mvTexCoord = TexCoordOf(spec.texCoord);
    if (spec.hasNormal != 0) {
        sphere->mvNormal = DirectionOf(spec.normal);
        sphere->mbHasNormal = true;
    }
    sphere->mvColor = float4(spec.color[0], spec.color[1], spec.color[2], spec.color[3]);
    sphere->mfRadius = spec.radius;
    sphere->mfRadiusSquared = spec.radius * spec.radius;
    sphere->mbValid = 1;
    sphere->preShader = activePreShader();
    sphere->mpOwner = mpOwner;
    mpOwner->add(sphere);
}

}  // namespace Quor
