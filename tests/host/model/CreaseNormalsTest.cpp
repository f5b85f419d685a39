// Crease normals against their definition, corner by corner by brute force: seeded fans of
// many faces with copies, flattened faces, a vertex written twice a hair apart and faces a
// hair either side of the crease angle; where many faces meet at one vertex (a cone's tip,
// thousands of faces on three vertices); and where many points crowd within the same-point
// distance of one another (a bumpy grid a hundredth of the model wide). The work of the last
// two is counted, not timed (its time is measured in bench/).

#include "host/model/CreaseNormals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace marvane_host;

// The definition, corner by corner over every corner: the normalised sum of the unit normals
// of the faces with a corner within the same-point distance whose normal lies within the
// crease angle of the corner's own, and its own face's.
Float3 BruteForceNormal(const std::vector<Float3>& positions,
                        const std::vector<std::array<int32_t, 3>>& triangles,
                        const std::vector<Float3>& faceNormals, float sameDistance, float cosLimit,
                        std::size_t corner) {
    const Float3& at = positions[std::size_t(triangles[corner / 3][corner % 3])];
    const Float3& own = faceNormals[corner / 3];
    double sum[3] = {0, 0, 0};
    for (std::size_t other = 0; other < 3 * triangles.size(); ++other) {
        const Float3& p = positions[std::size_t(triangles[other / 3][other % 3])];
        double squared = 0.0;
        for (int a = 0; a < 3; ++a)
            squared += double(p[a] - at[a]) * double(p[a] - at[a]);
        const Float3& n = faceNormals[other / 3];
        const float dot = n[0] * own[0] + n[1] * own[1] + n[2] * own[2];
        if (other != corner && (squared > double(sameDistance) * sameDistance || dot < cosLimit))
            continue;
        for (int a = 0; a < 3; ++a)
            sum[a] += n[a];
    }
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    if (length == 0.0) return {0, 0, 0};
    return {float(sum[0] / length), float(sum[1] / length), float(sum[2] / length)};
}

std::vector<Float3> UnitFaceNormals(const std::vector<Float3>& positions,
                                    const std::vector<std::array<int32_t, 3>>& triangles) {
    std::vector<Float3> normals;
    for (const auto& t : triangles) {
        const Float3 &a = positions[std::size_t(t[0])], &b = positions[std::size_t(t[1])],
                     &c = positions[std::size_t(t[2])];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        normals.push_back(
            length > 0.0 ? Float3{float(n[0] / length), float(n[1] / length), float(n[2] / length)}
                         : Float3{0, 0, 0});
    }
    return normals;
}

float SameDistance(const std::vector<Float3>& positions) {
    Float3 low = positions[0], high = positions[0];
    for (const Float3& p : positions)
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    const float d[3] = {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
    return 1e-4f * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The corners' normals agree with the definition at every step-th corner, within the
// tolerance. Where thousands of faces meet, a few of them lie within float rounding of the
// crease angle and may count on one side and not on the other.
void ExpectTheDefinition(const std::vector<Float3>& positions,
                         const std::vector<std::array<int32_t, 3>>& triangles,
                         const std::vector<Float3>& normals, std::size_t step, float tolerance,
                         const std::string& what) {
    constexpr float kCos60 = 0.5f;
    const std::vector<Float3> faceNormals = UnitFaceNormals(positions, triangles);
    const float same = SameDistance(positions);
    ASSERT_EQ(normals.size(), 3 * triangles.size()) << what;
    int wrong = 0;
    for (std::size_t corner = 0; corner < normals.size(); corner += step) {
        const Float3 expected =
            BruteForceNormal(positions, triangles, faceNormals, same, kCos60, corner);
        bool agrees = true;
        for (int a = 0; a < 3; ++a)
            agrees = agrees && std::fabs(normals[corner][a] - expected[a]) <= tolerance;
        if (!agrees && ++wrong <= 3)
            ADD_FAILURE() << what << ": corner " << corner << " has (" << normals[corner][0] << ", "
                          << normals[corner][1] << ", " << normals[corner][2] << "), not ("
                          << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
    }
    EXPECT_EQ(wrong, 0) << what;
}

struct Mesh {
    std::string what;
    std::vector<Float3> positions;
    std::vector<std::array<int32_t, 3>> triangles;
};

// A cone of unit height and radius: its tip and its base centre each with a corner of every
// segment, their faces' normals all apart at the tip and all the same at the centre.
Mesh Cone(int32_t segments) {
    Mesh cone{"cone of " + std::to_string(segments), {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, {}};
    for (int32_t i = 0; i < segments; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / segments;
        cone.positions.push_back({float(std::cos(angle)), 0.0f, float(std::sin(angle))});
        const int32_t here = 2 + i, next = 2 + (i + 1) % segments;
        cone.triangles.push_back({0, next, here});
        cone.triangles.push_back({1, here, next});
    }
    return cone;
}

// Faces on three vertices, half of them facing the other way.
Mesh FacesOnThreeVertices(int faces) {
    Mesh stacked{
        std::to_string(faces) + " faces on three vertices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}};
    for (int f = 0; f < faces; ++f)
        stacked.triangles.push_back(f % 2 == 0 ? std::array<int32_t, 3>{0, 1, 2}
                                               : std::array<int32_t, 3>{0, 2, 1});
    return stacked;
}

// A grid of n x n points, width wide, two triangles to each square, with heights drawn
// within bumps of the plane z = 0, and one triangle from its corner to a vertex 100 units
// away: the grid's points lie within the same-point distance (a ten-thousandth of the box's
// diagonal, 0.01) of one another when width is under 0.007, and most of them at 0.01.
Mesh CrowdedGrid(int32_t n, float width, float bumps, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> height(-bumps, bumps);
    Mesh grid{std::to_string(n) + " x " + std::to_string(n) + " points " + std::to_string(width) +
                  " wide" + (bumps > 0.0f ? ", bumpy" : ", flat"),
              {},
              {}};
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            grid.positions.push_back(
                {width * float(x) / float(n - 1), width * float(y) / float(n - 1), height(random)});
    for (int32_t y = 0; y + 1 < n; ++y)
        for (int32_t x = 0; x + 1 < n; ++x) {
            const int32_t corner = y * n + x;
            grid.triangles.push_back({corner, corner + 1, corner + n + 1});
            grid.triangles.push_back({corner, corner + n + 1, corner + n});
        }
    grid.positions.push_back({0.0f, 0.0f, 100.0f});
    grid.triangles.push_back({0, n - 1, n * n});
    return grid;
}

// Every corner of crowds of points all near one another, or most of them, their faces'
// normals spread over the crease angle and beyond, beside an ordinary mesh in the same box.
TEST(CreaseNormals, CrowdedPointsGetTheSumOverTheirReachAndCreaseAngle) {
    for (const float width : {0.006f, 0.01f, 0.03f}) {
        Mesh mesh = CrowdedGrid(30, width, 0.5f * width / 29.0f, 7);
        const Mesh cone = Cone(40);
        const auto offset = static_cast<int32_t>(mesh.positions.size());
        for (const Float3& p : cone.positions)
            mesh.positions.push_back({50.0f + p[0], p[1], p[2]});
        for (const auto& t : cone.triangles)
            mesh.triangles.push_back({offset + t[0], offset + t[1], offset + t[2]});
        ExpectTheDefinition(mesh.positions, mesh.triangles,
                            CreaseNormals(mesh.positions, mesh.triangles, 60.0f), 1, 1e-5f,
                            mesh.what);
    }
}

// The work over flat grids of n points crowded within the same-point distance, counted in
// the sums over the crease angle, their steps and the tests of the search for the points
// near each point. Where the grid lies wholly within every point's reach, the search takes it
// in a few groups and the work is at most 8 n log2 n; where the reach's edge crosses the
// grid, the points along that edge are tested one by one, about the square root of n for each
// point, so that 16 times the points take about 16^1.5 = 64 times the work (52 here), and
// at most 100 times. A sum for each pair of points would take n^2, 256 times the work.
TEST(CreaseNormals, TheWorkOverACrowdOfPointsGrowsAsNLogN) {
    const auto workOf = [](const Mesh& grid) {
        CreaseNormalsWork work;
        CreaseNormals(grid.positions, grid.triangles, 60.0f, work);
        return double(work.sums + work.steps + work.nearbyTests);
    };
    for (const int32_t n : {40, 160}) {
        const Mesh grid = CrowdedGrid(n, 0.006f, 0.0f, 1);
        const double points = double(n) * n;
        EXPECT_LE(workOf(grid), 8.0 * points * std::log2(points)) << grid.what;
    }
    const double small = workOf(CrowdedGrid(40, 0.01f, 0.0f, 1));
    const double large = workOf(CrowdedGrid(160, 0.01f, 0.0f, 1));
    EXPECT_LE(large, 100.0 * small) << "the reach's edge crossing the grid";
}

// The definition at every 1999th corner of a cone of 40,000 segments and of 30,000 faces on
// three vertices.
TEST(CreaseNormals, ManyFacesAtOneVertexGetTheSumOverTheirCreaseAngle) {
    for (const Mesh& mesh : {Cone(40000), FacesOnThreeVertices(30000)}) {
        const std::vector<Float3> normals = CreaseNormals(mesh.positions, mesh.triangles, 60.0f);
        ExpectTheDefinition(mesh.positions, mesh.triangles, normals, 1999, 1e-3f, mesh.what);
    }
}

// The work where many faces meet at one vertex, counted in the steps of the sums over the
// crease angle. At a cone's tip each of its n distinct normals sums over a tree of them whose
// cap's rim cuts their circle twice, visiting nodes that grow with log2 n, and the base's
// points take a few steps each: about 5 n log2 n in all (at most 8 here), where a tree that
// stopped pruning or tested every normal would take n for each sum, n^2 in all. Faces on three
// vertices have two distinct normals at each: six sums of two steps, however many the faces, where
// a sum for each corner would grow with the faces.
TEST(CreaseNormals, TheWorkWhereManyFacesMeetGrowsWithTheLogarithmOfTheirNumber) {
    for (const int32_t segments : {1000, 30000}) {
        const Mesh cone = Cone(segments);
        CreaseNormalsWork work;
        CreaseNormals(cone.positions, cone.triangles, 60.0f, work);
        EXPECT_GE(work.sums, std::size_t(segments)) << cone.what;
        EXPECT_LE(double(work.steps), 8.0 * segments * std::log2(double(segments))) << cone.what;
    }
    for (const int faces : {1000, 100000}) {
        const Mesh stacked = FacesOnThreeVertices(faces);
        CreaseNormalsWork work;
        CreaseNormals(stacked.positions, stacked.triangles, 60.0f, work);
        EXPECT_EQ(work.sums, 6u) << stacked.what;
        EXPECT_EQ(work.steps, 12u) << stacked.what;
    }
}

// Seeded fans of many faces around shared vertices, with copies of faces, flattened faces,
// a vertex written twice a hair apart and faces within a hair of the crease angle: every
// corner's normal is the definition's.
TEST(CreaseNormals, EveryCornerIsTheSumOverTheCreaseAngleAtItsPoint) {
    std::mt19937 random(42);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Float3> positions = {{0, 0, 0}, {0, 0, 1e-6f}, {3, 0, 0}};
    std::vector<std::array<int32_t, 3>> triangles;
    const auto add = [&](const Float3& p) {
        positions.push_back(p);
        return static_cast<int32_t>(positions.size() - 1);
    };
    // Around the origin (vertex 0 or its copy 1) and around vertex 2.
    for (int f = 0; f < 300; ++f) {
        const int32_t hub = f % 3 == 2 ? 2 : f % 3;
        const Float3 h = positions[std::size_t(hub)];  // a copy: add() moves the points
        const int32_t a = add({h[0] + unit(random), h[1] + unit(random), h[2] + unit(random)});
        const int32_t b = add({h[0] + unit(random), h[1] + unit(random), h[2] + unit(random)});
        triangles.push_back({hub, a, b});
        if (f % 10 == 0) triangles.push_back({hub, a, b});  // a copy
        if (f % 25 == 0) triangles.push_back({hub, a, a});  // flattened
    }
    // Fans whose neighbouring faces meet a hair inside and a hair outside the crease angle.
    for (const double step : {59.99, 60.01}) {
        const float x = step < 60.0 ? 6.0f : 9.0f;
        const int32_t tip = add({x, 0, 0});
        for (int k = 0; k < 6; ++k) {
            const double angle = step * k * std::numbers::pi / 180.0;
            const float y = float(std::cos(angle)), z = float(std::sin(angle));
            triangles.push_back({tip, add({x, y, z}), add({x + 1.0f, y, z})});
        }
    }
    ExpectTheDefinition(positions, triangles, CreaseNormals(positions, triangles, 60.0f), 1, 1e-5f,
                        "fans");
}

}  // namespace
