/*
 * Triangulates point sets and polygon loops with GEOS and returns the triangles as indices into
 * the input. Both entry points check the coordinates, return early for inputs that can have no
 * triangle, build a GEOS geometry, triangulate it and map each corner back to an input point by
 * its exact coordinates. They share one GEOS context per thread, and owning pointers release the
 * geometries on every exit, exceptions included. Failures surface as TriangleFailure, or as
 * TriangleMemoryFailure when an allocation fails.
 */
#include "base/math/KivTriangulator.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <tuple>

namespace {

// One library context per thread; the error handler keeps the last message for the
// exception text.
struct GeosContext {
    GEOSContextHandle_t handle = nullptr;
    std::string lastError;

    GeosContext() {
        handle = GEOS_init_r();
        if (handle == nullptr) return;
        // GEOS keeps the pointer to this object and writes through it on later errors, so the
        // object must stay at its address.
        GEOSContext_setErrorMessageHandler_r(
            handle,
            [](const char* message, void* self) {
                static_cast<GeosContext*>(self)->lastError = message != nullptr ? message : "";
            },
            this);
        GEOSContext_setNoticeMessageHandler_r(
            handle, [](const char*, void*) {}, nullptr);
    }
    ~GeosContext() {
        if (handle != nullptr) GEOS_finish_r(handle);
    }
    // A copy would finish the same handle a second time, and the error handler would still write
    // to the first object.
    GeosContext(const GeosContext&) = delete;
    GeosContext& operator=(const GeosContext&) = delete;
};

GeosContext& Context() {
    // Built on a thread's first call and destroyed when the thread ends. If initialisation failed,
    // the null handle stays and later calls on that thread throw as well.
    thread_local GeosContext context;
    if (context.handle == nullptr) throw TriangleFailure("no geometry context");
    return context;
}

// Carries the context handle because the reentrant GEOS calls need it even to destroy a geometry.
struct GeometryDeleter {
    GEOSContextHandle_t handle;
    void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(handle, g); }
};
using GeometryPtr = std::unique_ptr<GEOSGeometry, GeometryDeleter>;

[[noreturn]] void Fail(GeosContext& context, const char* what) {
    std::string reason = what;
    if (!context.lastError.empty()) reason += ": " + context.lastError;
    // Cleared so that a later failure without a message of its own does not report this one.
    context.lastError.clear();
    throw TriangleFailure(reason);
}

// Takes ownership of a freshly created geometry; null means the GEOS call failed and becomes an
// exception.
GeometryPtr Own(GeosContext& context, GEOSGeometry* g, const char* what) {
    if (g == nullptr) Fail(context, what);
    return GeometryPtr(g, GeometryDeleter{context.handle});
}

// A view of x, y pairs that owns nothing, so the caller's array must outlive it. Point 2 sits at
// xy[4] and xy[5].
struct PointSet {
    std::span<const double> xy;
    int Count() const { return static_cast<int>(xy.size() / 2); }
    double X(int i) const { return xy[2 * static_cast<size_t>(i)]; }
    double Y(int i) const { return xy[2 * static_cast<size_t>(i) + 1]; }
};

// Must run before anything else uses the values: a NaN would break the sort order that IndexLookup
// depends on.
void CheckInput(std::span<const double> xy) {
    if (xy.size() % 2 != 0) throw TriangleFailure("odd number of coordinates");
    if (!std::all_of(xy.begin(), xy.end(), [](double v) { return std::isfinite(v); })) {
        throw TriangleFailure("non-finite coordinate");
    }
}

// The robust orientation of r against the directed line p → q: 1 left, −1 right, 0 on it.
int Orientation(GeosContext& context, const PointSet& s, int p, int q, int r) {
    return GEOSOrientationIndex_r(context.handle, s.X(p), s.Y(p), s.X(q), s.Y(q), s.X(r), s.Y(r));
}

bool AllCollinear(GeosContext& context, const PointSet& s) {
    // A line needs two distinct points, so this looks for the first one that differs from point 0.
    // If all coincide, the set counts as collinear.
    int other = -1;
    for (int i = 1; i < s.Count() && other < 0; ++i)
        if (s.X(i) != s.X(0) || s.Y(i) != s.Y(0)) other = i;
    if (other < 0) return true;
    for (int i = 1; i < s.Count(); ++i)
        if (Orientation(context, s, 0, other, i) != 0) return false;
    return true;
}

// Returns an unowned sequence that must go straight into a GEOS geometry constructor, which takes
// it over. closeLoop repeats the first point because a linear ring has to end where it starts.
GEOSCoordSequence* Coordinates(GeosContext& context, const PointSet& s, bool closeLoop) {
    std::vector<double> buffer(s.xy.begin(), s.xy.end());
    if (closeLoop) {
        buffer.push_back(s.X(0));
        buffer.push_back(s.Y(0));
    }
    GEOSCoordSequence* seq =
        GEOSCoordSeq_copyFromBuffer_r(context.handle, buffer.data(), buffer.size() / 2, 0, 0);
    if (seq == nullptr) Fail(context, "coordinate sequence");
    return seq;
}

// Touching boxes count as overlapping, so no real crossing is filtered out.
bool BoxesOverlap(const PointSet& s, int a, int b, int c, int d) {
    return std::max(s.X(a), s.X(b)) >= std::min(s.X(c), s.X(d)) &&
           std::max(s.X(c), s.X(d)) >= std::min(s.X(a), s.X(b)) &&
           std::max(s.Y(a), s.Y(b)) >= std::min(s.Y(c), s.Y(d)) &&
           std::max(s.Y(c), s.Y(d)) >= std::min(s.Y(a), s.Y(b));
}

// Pairs of loop edges that cross at a point interior to both; touching at a vertex or
// overlapping along a line needs no new point and does not count. The box test is exact
// and spares the robust predicate for most pairs.
int CountProperCrossings(GeosContext& context, const PointSet& s) {
    const int n = s.Count();
    int crossings = 0;
    for (int i = 0; i < n; ++i) {
        const int a = i, b = (i + 1) % n;
        // Starting at i + 2 skips the next edge, which shares a corner, and the d == a test below
        // skips the pair of last and first edge. In a four-point loop just the pairs 0–2 and 1–3
        // remain.
        for (int j = i + 2; j < n; ++j) {
            const int c = j, d = (j + 1) % n;
            if (d == a || !BoxesOverlap(s, a, b, c, d)) continue;
            const int oc = Orientation(context, s, a, b, c), od = Orientation(context, s, a, b, d);
            // A negative product puts c and d strictly on opposite sides of a–b; zero means a
            // touch. The same test the other way round is needed because c–d may cross the line of
            // a–b beyond its ends.
            if (oc * od >= 0) continue;
            const int oa = Orientation(context, s, c, d, a), ob = Orientation(context, s, c, d, b);
            if (oa * ob < 0) ++crossings;
        }
    }
    return crossings;
}

// Input coordinates to input indices; equal coordinates resolve to the lowest index.
class IndexLookup {
  public:
    explicit IndexLookup(const PointSet& s) {
        entries_.reserve(static_cast<size_t>(s.Count()));
        for (int i = 0; i < s.Count(); ++i)
            entries_.push_back({s.X(i), s.Y(i), i});
        // The index is the last sort key, so among equal coordinates the binary search lands on
        // the lowest one.
        std::sort(entries_.begin(), entries_.end(), [](const Entry& p, const Entry& q) {
            return std::tie(p.x, p.y, p.index) < std::tie(q.x, q.y, q.index);
        });
    }
    int Find(double x, double y) const {
        const auto it = std::lower_bound(
            entries_.begin(), entries_.end(), std::pair{x, y}, [](const Entry& e, auto key) {
                return std::tie(e.x, e.y) < std::tie(key.first, key.second);
            });
        // lower_bound may stop at the next larger entry, so both coordinates are compared exactly;
        // −1 reports a point that is not in the input.
        if (it == entries_.end() || it->x != x || it->y != y) return -1;
        return it->index;
    }

  private:
    struct Entry {
        double x, y;
        int index;
    };
    std::vector<Entry> entries_;
};

// Rotating keeps the winding, which sorting the corners could reverse: (5, 2, 7) becomes (2, 7,
// 5).
std::array<int, 3> StartAtSmallest(std::array<int, 3> t) {
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// Reads the triangles of a collection of triangular polygons as input indices, turned
// counter-clockwise, zero-area ones dropped, in canonical order.
KivTriangulation CollectTriangles(GeosContext& context, const PointSet& s,
                                  const GEOSGeometry* collection, int maxTriangles) {
    const int parts = GEOSGetNumGeometries_r(context.handle, collection);
    if (parts < 0) Fail(context, "triangle count");
    // The limit applies to the raw count, before zero-area triangles are dropped.
    if (parts > maxTriangles) throw TriangleFailure("too many triangles");
    const IndexLookup lookup(s);
    KivTriangulation result;
    result.pointCount = s.Count();
    result.triangles.reserve(static_cast<size_t>(parts));
    for (int p = 0; p < parts; ++p) {
        // The triangle, its ring and the sequence all belong to the collection and must not be
        // destroyed here.
        const GEOSGeometry* triangle = GEOSGetGeometryN_r(context.handle, collection, p);
        const GEOSGeometry* ring =
            triangle != nullptr ? GEOSGetExteriorRing_r(context.handle, triangle) : nullptr;
        const GEOSCoordSequence* seq =
            ring != nullptr ? GEOSGeom_getCoordSeq_r(context.handle, ring) : nullptr;
        unsigned int size = 0;
        if (seq == nullptr || !GEOSCoordSeq_getSize_r(context.handle, seq, &size) || size < 3) {
            Fail(context, "triangle ring");
        }
        std::array<int, 3> t{};
        // A closed triangle ring has four positions, the last repeating the first, so three are
        // enough.
        for (unsigned int k = 0; k < 3; ++k) {
            double x = 0.0, y = 0.0;
            if (!GEOSCoordSeq_getXY_r(context.handle, seq, k, &x, &y)) Fail(context, "corner");
            t[k] = lookup.Find(x, y);
            if (t[k] < 0) throw TriangleFailure("triangulation added a point");
        }
        const int turn = Orientation(context, s, t[0], t[1], t[2]);
        if (turn == 0) continue;
        // Swapping two corners reverses a clockwise triangle.
        if (turn < 0) std::swap(t[1], t[2]);
        result.triangles.push_back(StartAtSmallest(t));
    }
    // Sorting makes the output independent of the order in which GEOS lists the triangles.
    std::sort(result.triangles.begin(), result.triangles.end());
    return result;
}

KivTriangulation EmptyResult(int pointCount) {
    KivTriangulation result;
    result.pointCount = pointCount;
    return result;
}

// Turns a failed allocation anywhere in the body into the module's own exception; other exceptions
// pass through unchanged.
template <typename Body>
KivTriangulation Guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw TriangleMemoryFailure();
    }
}

}  // namespace

KivTriangulation KivTriangulatePoints(std::span<const double> xy, int maxTriangles) {
    return Guarded([&] {
        CheckInput(xy);
        const PointSet s{xy};
        if (s.Count() < 3) return EmptyResult(s.Count());
        GeosContext& context = Context();
        if (AllCollinear(context, s)) return EmptyResult(s.Count());
        // The line string merely carries the points; the Delaunay call uses its vertices and
        // ignores the segments.
        GeometryPtr points = Own(
            context, GEOSGeom_createLineString_r(context.handle, Coordinates(context, s, false)),
            "point list");
        GeometryPtr triangles =
            Own(context, GEOSDelaunayTriangulation_r(context.handle, points.get(), 0.0, 0),
                "Delaunay triangulation");
        return CollectTriangles(context, s, triangles.get(), maxTriangles);
    });
}

KivTriangulation KivTriangulatePolygon(std::span<const double> xy, int maxTriangles) {
    return Guarded([&] {
        CheckInput(xy);
        const PointSet s{xy};
        if (s.Count() < 3) return EmptyResult(s.Count());
        GeosContext& context = Context();
        if (AllCollinear(context, s)) return EmptyResult(s.Count());
        // A self-crossing loop would need new points at its crossings, so it gets no triangles and
        // a raised point count. The bow tie (0,0), (1,1), (1,0), (0,1) has one crossing and
        // reports 4 + 1 = 5.
        if (const int crossings = CountProperCrossings(context, s); crossings > 0) {
            return EmptyResult(s.Count() + crossings);
        }
        GeometryPtr ring =
            Own(context, GEOSGeom_createLinearRing_r(context.handle, Coordinates(context, s, true)),
                "polygon loop");
        GeometryPtr polygon =
            Own(context, GEOSGeom_createPolygon_r(context.handle, ring.release(), nullptr, 0),
                "polygon");
        GeometryPtr triangles =
            Own(context, GEOSConstrainedDelaunayTriangulation_r(context.handle, polygon.get()),
                "constrained triangulation");
        return CollectTriangles(context, s, triangles.get(), maxTriangles);
    });
}
