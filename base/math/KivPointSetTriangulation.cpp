/*
 * Flattens each point to a (u, v) pair of doubles, has KivTriangulatePoints triangulate the pairs,
 * and uses the returned corner indices to copy the original 3D points to out. Pairs are pushed in
 * input order, one per point, so a corner index addresses points directly.
 */
#include "base/math/KivPointSetTriangulation.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/math/KivTriangulator.h"

namespace {

// The two coordinates of p in the plane that the projection selects, as doubles.
std::pair<double, double> Projected(const gml::Vector4f& p, int projection) {
    switch (projection) {
        case kKivProjectAlongZ:
            return {p.x(), p.y()};
        case kKivProjectAlongY:
            return {p.x(), p.z()};
        default:
            return {p.y(), p.z()};
    }
}

// A runaway triangulation of the library fails beyond this many triangles.
int TriangleBound(int count, int capacity) {
    // Three points with capacity 6 give max(9, 24) = 24; 32 points with the same capacity give 96.
    return std::max(3 * count, 4 * capacity);
}

}  // namespace

bool KivTriangulateABunchOfPoints(gml::Vector4f* points, int count, int projection,
                                  gml::Vector4f* out, int* outCount, int capacity) {
    if (outCount == nullptr) return false;
    *outCount = 0;
    if (points == nullptr || out == nullptr || count < kKivMinPointSetSize ||
        count > kKivMaxPointSetSize || capacity < kKivMinPointSetCapacity) {
        return false;
    }
    try {
        std::vector<double> xy;
        xy.reserve(2 * static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const auto [u, v] = Projected(points[i], projection);
            xy.push_back(u);
            xy.push_back(v);
        }
        const KivTriangulation result = KivTriangulatePoints(xy, TriangleBound(count, capacity));
        int entry = 0;
        for (const auto& triangle : result.triangles) {
            for (int corner : triangle) {
                // With capacity 7, a third triangle writes out[6] and then fails here, leaving
                // *outCount at 2.
                if (entry >= capacity) return false;
                out[entry++] = points[corner];
            }
            ++*outCount;
        }
        return true;
    } catch (const std::bad_alloc&) {
        // Rethrown ahead of the catch-all, which would otherwise turn exhausted memory into a
        // plain false.
        throw;
    } catch (const TriangleMemoryFailure&) {
        throw std::bad_alloc();
    } catch (...) {
        return false;
    }
}
