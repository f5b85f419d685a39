/*
 * Casts the same rays twice, one at a time through castRayQuery and in packets through
 * RenderContext::traceRayPacket, and expects both to find the same primitive at nearly the same
 * distance. Scenes come from RenderScene and must be finished and have their culling, clipper and
 * ray epsilon set before PreparedContext is built, because the context is prepared from the scene
 * at that moment. Packet and SingleRay then turn one origin and direction into the two forms.
 * Further tests cover rays through shared edges, primitives beyond the mesh bounds, the ray
 * epsilon, backgrounds and back faces.
 */
#include "engine/quor/src/renderers/defaultraytracer/QuorRayCasting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/quor/src/primitive/QuorTriangle.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayPacketQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRenderContext.h"
#include "engine/quor/src/shaders/QuorConstantColorBackground.h"
#include "engine/quor/src/transformers/QuorClipper.h"
#include "engine/quor/src/transformers/QuorClippingPlane.h"
#include "tests/engine/quor/renderers/defaultraytracer/QuorRenderKit.h"

namespace {

using namespace Quor;
using quor_test::RenderScene;
using V3 = std::array<double, 3>;

// Several tests list four rays by hand, so a smaller lane count would not compile and a larger one
// would leave the extra lanes with default vectors.
constexpr int kLanes = RayPacketQueryContext::kLanes;

// A render context prepared for the scene, as a render would prepare it.
struct PreparedContext {
    RenderContext context;
    // A constructor cannot use the ASSERT macros, which return a value, so a failed preparation is
    // recorded and the test still runs on.
    explicit PreparedContext(Scene& scene) {
        EXPECT_TRUE(context.prepareRender(0, 0, 16, 16, 0, 0, 16, 16, &scene, nullptr, false, false,
                                          1.0f / 25.6f, 8192));
    }
};

// The direction is passed on without normalising it here, so a ray built as target minus origin
// reaches its target at distance 1. The range 0 to 1e16 leaves a cast free to accept the first
// surface it meets; on a hit the tests read the distance back from mfTMax.
RayQueryContext SingleRay(const float4& origin, const float4& direction) {
    RayQueryContext ray;
    ray.mvOrigin = origin;
    ray.setDirection(direction);
    ray.mfTMin = 0.0f;
    ray.mfTMax = 1e16f;
    return ray;
}

// The packet a camera would hand the tile loop, directions and reciprocals as the loop makes
// them, clipped like the loop clips.
RayPacketQueryContext Packet(const float4 (&origins)[kLanes], const float4 (&directions)[kLanes],
                             RenderContext& context) {
    RayPacketQueryContext packet;
    for (int k = 0; k < kLanes; ++k)
        for (int a = 0; a < 3; ++a) {
            // The packet is indexed by axis first and lane second, the reverse of the float4
            // arrays.
            packet.mvStart[a][k] = origins[k][a];
            packet.mvDirection[a][k] = directions[k][a];
        }
    // Must follow the loop above, since it works from the directions just stored, and must precede
    // clipping.
    RenderContext::preparePacketRays(packet);
    // The context has a clipper only when the scene enabled one; without it the packet keeps its
    // full range.
    if (Clipper* clipper = context.getClipper()) clipper->clip4(packet);
    return packet;
}

// Each coordinate is drawn on its own, so points fill a cube of half-width scale around the
// origin. With w = 1, the difference of two such points has w = 0, as a direction needs.
float4 RandomPoint(std::mt19937& rng, float scale) {
    std::uniform_real_distribution<float> u(-scale, scale);
    return float4(u(rng), u(rng), u(rng), 1.0f);
}

// The smallest barycentric weight of the ray's crossing with the plane of triangle t.
double EdgeDistance(const quor_test::Triangle3& t, const V3& o, const V3& d) {
    auto sub = [](const V3& a, const V3& b) { return V3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    auto cross = [](const V3& a, const V3& b) {
        return V3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    // Worked in double so that the verdict on a disagreement is finer than the float casts it
    // judges.
    const V3 e1 = sub(t.b, t.a), e2 = sub(t.c, t.a), p = cross(d, e2);
    const double det = dot(e1, p);
    const V3 s = sub(o, t.a), q = cross(s, e1);
    const double u = dot(s, p) / det, v = dot(d, q) / det;
    // Zero means the crossing lies on an edge and a negative value means it lies outside: u = 0.5,
    // v = 0.5 gives a third weight of 0. A ray parallel to the plane has det = 0, and the infinite
    // or NaN result never passes the caller's test for being below 1e-3.
    return std::min({u, v, 1.0 - u - v});
}

struct CastCase {
    // When set, the lanes share one eye and the sign of every direction component; otherwise each
    // lane has its own origin and target, and the signs must differ somewhere.
    bool coherent;
    bool cull;
    bool clip;
};

class PacketCasts : public ::testing::TestWithParam<CastCase> {};

TEST_P(PacketCasts, PacketAndSingleRayCastsAgree) {
    const CastCase c = GetParam();
    // The fixed seed gives every case the same triangles and spheres, so the cases differ only in
    // their settings and rays.
    std::mt19937 rng(1234);
    RenderScene world;
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    for (int i = 0; i < 300; ++i) {
        const float4 centre = RandomPoint(rng, 1.0f);
        for (int k = 0; k < 3; ++k) {
            // The sum has w = 2, which does no harm because only x, y and z are stored.
            const float4 p = centre + RandomPoint(rng, 0.25f);
            positions.insert(positions.end(), {p[0], p[1], p[2]});
            // The size is read before the push, so the indices run 0, 1, 2 and on to 899 and no
            // two triangles share a vertex.
            indices.push_back(static_cast<uint32_t>(indices.size()));
        }
    }
    world.addMesh(positions, indices);
    for (int i = 0; i < 6; ++i) {
        const float4 centre = RandomPoint(rng, 1.2f);
        world.addSphere(centre[0], centre[1], centre[2], 0.15f);
    }
    world.finish();
    if (c.cull) world.scene->enable(RENDER_MODE_BACKFACE_CULLING);
    if (c.clip) {
        Ref<ClippingPlane> plane(new ClippingPlane);
        plane->setParam("Plane Equation", 0.3f, 1.0f, 0.2f, 0.1f);
        world.scene->setClipper(plane);
        world.scene->enableClipper(true);
    }
    PreparedContext prepared(*world.scene);
    RenderContext& context = prepared.context;
    // Without these two checks a setting that failed to reach the context would leave both casts
    // agreeing on the plain case, and the test would pass without covering cull or clip.
    ASSERT_EQ(context.isBackfaceCulling(), c.cull);
    ASSERT_EQ(context.getClipper() != nullptr, c.clip);

    int lanes = 0, hits = 0, edgeCases = 0, sphereHits = 0;
    std::normal_distribution<float> jitter(0.0f, 0.05f);
    for (int n = 0; n < 1500; ++n) {
        float4 origins[kLanes], directions[kLanes];
        const float4 eye = RandomPoint(rng, 3.0f);
        const float4 target = RandomPoint(rng, 0.8f);
        for (int k = 0; k < kLanes; ++k) {
            origins[k] = c.coherent ? eye : RandomPoint(rng, 3.0f);
            float4 d = (c.coherent ? target : RandomPoint(rng, 0.8f)) - origins[k];
            // The jitter spreads the lanes a little around the common target, so they stay close
            // without being identical.
            if (c.coherent) d = d + float4(jitter(rng), jitter(rng), jitter(rng), 0.0f);
            d[3] = 0.0f;
            directions[k] = d;
        }
        // Compares the sign of each lane with lane 0 on each axis. The x components 0.2, 0.1,
        // -0.01 and 0.3 make a packet mixed; zero counts as positive.
        bool mixed = false;
        for (int a = 0; a < 3; ++a)
            for (int k = 1; k < kLanes; ++k)
                mixed = mixed || ((directions[k][a] < 0) != (directions[0][a] < 0));
        // Drops mixed packets from the coherent cases and unmixed ones from the others, so each
        // case holds only the kind it is named for.
        if (mixed == c.coherent) continue;

        RayPacketQueryContext packet = Packet(origins, directions, context);
        context.traceRayPacket(packet, context.isBackfaceCulling());
        for (int k = 0; k < kLanes; ++k) {
            // This ray is not clipped here, whereas Packet clips its lanes, so the clip cases
            // agree only if castRayQuery applies the context's clipper itself.
            RayQueryContext single = SingleRay(origins[k], directions[k]);
            const bool singleHit = castRayQuery(context, single);
            ++lanes;
            // mpHits is read only for a lane that reports a hit, so a miss compares as null
            // whatever the array holds.
            const Primitive* packetHit = packet.laneHit(k) ? packet.mpHits[k] : nullptr;
            EXPECT_EQ(singleHit, single.mpHit != nullptr);
            if (!singleHit && packetHit == nullptr) continue;
            if (single.mpHit == packetHit) {
                ++hits;
                // Adds one for a hit that is not a triangle, which in this scene is a sphere.
                sphereHits += dynamic_cast<const Quor::Triangle*>(packetHit) == nullptr;
                EXPECT_NEAR(packet.mvTHit[k], single.mfTMax, 1e-4f * single.mfTMax);
                continue;
            }
            // Only a ray grazing an edge may see the packet's wider edges decide otherwise.
            const V3 o{origins[k][0], origins[k][1], origins[k][2]};
            const V3 d{directions[k][0], directions[k][1], directions[k][2]};
            bool grazing = false;
            // Either pointer may be null, and dynamic_cast then yields null, so a hit seen by one
            // cast alone is judged by that triangle. A sphere against a miss never counts as
            // grazing and fails.
            for (const Primitive* p : {packetHit, static_cast<const Primitive*>(single.mpHit)})
                if (const auto* t = dynamic_cast<const Quor::Triangle*>(p))
                    grazing = grazing || std::fabs(EdgeDistance(
                                             world.triangles[static_cast<std::size_t>(t->index)], o,
                                             d)) < 1e-3;
            EXPECT_TRUE(grazing) << "lane " << k << " of packet " << n << " single " << singleHit
                                 << " " << single.mpHit << " t " << single.mfTMax << " packet "
                                 << packetHit << " t " << packet.mvTHit[k] << " near "
                                 << packet.mvTNear[k];
            ++edgeCases;
        }
    }
    // These floors stop the test from passing on skipped packets or empty rays. With 2400 lanes,
    // more than 240 must agree on a hit and fewer than 12 may be edge cases.
    EXPECT_GT(lanes, 2000);
    EXPECT_GT(hits, lanes / 10);
    EXPECT_GT(sphereHits, 10);
    EXPECT_LT(edgeCases, lanes / 200);
}

// Culling and clipping are each tried with coherent and mixed packets, but not both together.
INSTANTIATE_TEST_SUITE_P(
    QuorRayCasting, PacketCasts,
    ::testing::Values(CastCase{true, false, false}, CastCase{false, false, false},
                      CastCase{true, true, false}, CastCase{false, true, false},
                      CastCase{true, false, true}, CastCase{false, true, true}));

// Floors and boxes whose faces lie on the tree's split planes, hit exactly at their vertices
// and along their shared edges: every such ray must find a face, singly and in packets.
TEST(QuorRayCasting, AxisAlignedFloorsAndBoxesShowNoHoles) {
    RenderScene world;
    // Every cell below is a mesh of its own, so neighbours meet at equal positions without sharing
    // vertices.
    constexpr int kGrid = 8;
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j)
            world.addMesh({float(i), 0, float(j), float(i + 1), 0, float(j), float(i + 1), 0,
                           float(j + 1), float(i), 0, float(j + 1)},
                          {0, 2, 1, 0, 3, 2});
    // The box stands on the floor and hides some of its vertices, such as (3, 0, 3). Rays aimed
    // there strike the box first, which still counts, as only hit or miss is recorded.
    world.addBox({2.0f, 0.0f, 2.0f}, {4.0f, 2.0f, 4.0f});
    world.finish();
    PreparedContext prepared(*world.scene);
    RenderContext& context = prepared.context;

    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int missed = 0, cast = 0;
    auto castAt = [&](const float4& target) {
        float4 origins[kLanes], directions[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            // Origins lie at heights from 3 to 8, above the box top at 2, so every ray runs
            // downwards to its target.
            origins[k] =
                float4(-3.0f + 14.0f * u(rng), 3.0f + 5.0f * u(rng), -3.0f + 14.0f * u(rng), 1.0f);
            directions[k] = target - origins[k];
            directions[k][3] = 0.0f;
        }
        RayPacketQueryContext packet = Packet(origins, directions, context);
        context.traceRayPacket(packet, false);
        for (int k = 0; k < kLanes; ++k) {
            RayQueryContext single = SingleRay(origins[k], directions[k]);
            missed += castRayQuery(context, single) ? 0 : 1;
            missed += packet.laneHit(k) ? 0 : 1;
            cast += 2;
        }
    };
    // Grid vertices and edge midpoints of the floor, the box's corners and edge points above it.
    for (int i = 1; i < kGrid; ++i)
        for (int j = 1; j < kGrid; ++j) {
            // Starts at 1 and ends at 7 to keep slanted rays off the floor's rim, where rounding
            // could rightly carry them past it.
            castAt(float4(float(i), 0.0f, float(j), 1.0f));
            castAt(float4(float(i) + 0.5f, 0.0f, float(j), 1.0f));
            castAt(float4(float(i), 0.0f, float(j) + 0.5f, 1.0f));
        }
    for (float x : {2.0f, 3.0f, 4.0f})
        for (float z : {2.0f, 2.5f, 3.0f, 4.0f})
            castAt(float4(x, 2.0f, z, 1.0f));
    // Straight down, axis-aligned rays onto the floor's vertices and the box's top edges.
    for (int i = 0; i <= kGrid; ++i)
        for (int j = 0; j <= kGrid; ++j) {
            const float4 origins[kLanes] = {
                float4(float(i), 5.0f, float(j), 1.0f), float4(float(i), 6.0f, float(j), 1.0f),
                float4(float(i), 7.0f, float(j), 1.0f), float4(float(i), 8.0f, float(j), 1.0f)};
            const float4 down[kLanes] = {float4(0, -1, 0, 0), float4(0, -1, 0, 0),
                                         float4(0, -1, 0, 0), float4(0, -1, 0, 0)};
            RayPacketQueryContext packet = Packet(origins, down, context);
            // Overwritten after Packet has run, so the reciprocals made from the exact zeros stay.
            // Falling at most 8 units shifts x and z by only 8e-16, towards the inside at the rim
            // where they are 0.
            for (int a : {0, 2})
                for (int k = 0; k < kLanes; ++k)
                    packet.mvDirection[a][k] = 1e-16f;
            context.traceRayPacket(packet, false);
            for (int k = 0; k < kLanes; ++k) {
                RayQueryContext single = SingleRay(origins[k], down[k]);
                missed += castRayQuery(context, single) ? 0 : 1;
                missed += packet.laneHit(k) ? 0 : 1;
                cast += 2;
            }
        }
    // With four lanes, 159 aimed and 81 vertical packets make 240 × 8 = 1920 casts.
    EXPECT_EQ(missed, 0) << "of " << cast;
}

// Edges, vertex marks and print volumes lie outside the meshes: a ray that leaves the mesh
// tree's bounds still finds them, singly and in packets.
TEST(QuorRayCasting, PrimitivesOutsideTheMeshBoundsAreFound) {
    RenderScene world;
    world.addQuad(-1.0f, -1.0f, 1.0f, 1.0f, -5.0f);
    world.addSphere(0.0f, 6.0f, -20.0f, 1.0f);  // far beyond the quad's bounds
    world.addSphere(6.0f, 0.0f, -5.0f, 1.0f);   // beside them
    world.finish();
    PreparedContext prepared(*world.scene);
    RenderContext& context = prepared.context;

    const float4 eye(0.0f, 0.0f, 0.0f, 1.0f);
    // Past the quad's corner to the far sphere; to the side sphere; through the quad.
    const float4 directions[kLanes] = {
        float4(0.0f, 0.3f, -1.0f, 0.0f), float4(6.0f, 0.0f, -5.0f, 0.0f),
        float4(0.0f, 0.0f, -1.0f, 0.0f), float4(0.1f, -0.1f, -1.0f, 0.0f)};
    const float4 eyes[kLanes] = {eye, eye, eye, eye};
    RayPacketQueryContext packet = Packet(eyes, directions, context);
    context.traceRayPacket(packet, false);
    for (int k = 0; k < kLanes; ++k) {
        const V3 o{0, 0, 0}, d{directions[k][0], directions[k][1], directions[k][2]};
        // The reference for both casts. Lane 0 passes the quad's plane at y = 1.5, above its top
        // at 1, and is at y = 6 when z = -20, the centre of the far sphere.
        const std::optional<quor_test::BruteHit> expected = world.bruteForce(o, d);
        ASSERT_TRUE(expected);
        RayQueryContext single = SingleRay(eye, directions[k]);
        ASSERT_TRUE(castRayQuery(context, single)) << k;
        ASSERT_TRUE(packet.laneHit(k)) << k;
        EXPECT_EQ(dynamic_cast<Quor::Triangle*>(single.mpHit) == nullptr, expected->sphere);
        EXPECT_EQ(packet.mpHits[k], single.mpHit);
        EXPECT_NEAR(single.mfTMax, expected->t, 1e-4 * expected->t);
        EXPECT_NEAR(packet.mvTHit[k], expected->t, 1e-4 * expected->t);
    }
}

// The quad at distance 0.3 lies before the epsilon of 0.5, so the trace must pass it and report
// the one at 2. The colour channels then show that shading ran with that hit, its distance in
// channel 1.
TEST(QuorRayCasting, TraceStartsAtTheRayEpsilonAndShadesWhatItFinds) {
    RenderScene world;
    world.addQuad(-1.0f, -1.0f, 1.0f, 1.0f, -0.3f);
    world.addQuad(-1.0f, -1.0f, 1.0f, 1.0f, -2.0f);
    world.finish();
    world.scene->setRayEpsilon(0.5f);
    PreparedContext prepared(*world.scene);
    RenderContext& context = prepared.context;

    RayQueryContext ray = SingleRay(float4(0.1f, 0.2f, 0.0f, 1.0f), float4(0, 0, -1, 0));
    EXPECT_TRUE(traceRayQuery(context, ray, nullptr));
    EXPECT_EQ(ray.mfTMin, 0.5f);
    EXPECT_NEAR(ray.mfTMax, 2.0f, 1e-5f);  // the quad nearer than the epsilon is skipped
    EXPECT_EQ(ray.mpIgnore, ray.mpHit);
    EXPECT_EQ(ray.mResult.color[2], quor_test::kHitTriangle);
    EXPECT_NEAR(ray.mResult.color[1], 2.0f, 1e-5f);

    Ref<ConstantColorBackground> blue(new ConstantColorBackground);
    blue->setParam("Background Color", 0.0f, 0.0f, 1.0f, 1.0f);
    // Points away from both quads, so the result is the background's colour; the fourth component
    // is 0 although the parameter was set to 1.
    RayQueryContext away = SingleRay(float4(0, 0, 0, 1), float4(0, 0, 1, 0));
    EXPECT_FALSE(traceRayQuery(context, away, blue.get()));
    EXPECT_EQ(away.mResult.color, float4(0, 0, 1, 0));
    RayQueryContext nothing = SingleRay(float4(0, 0, 0, 1), float4(0, 0, 1, 0));
    EXPECT_FALSE(traceRayQuery(context, nothing, nullptr));
    EXPECT_EQ(nothing.mResult.color, float4());
    EXPECT_EQ(nothing.mResult.alpha, float4());
}

// The scene is shared by both passes and culling is never switched off again, so the pass without
// it has to come first. Each pass prepares a new context to pick up the setting.
TEST(QuorRayCasting, CullingHidesBackFacesFromSingleRaysAndPackets) {
    RenderScene world;
    world.addQuad(-1.0f, -1.0f, 1.0f, 1.0f, -2.0f);  // faces +z, towards the eye
    world.finish();
    for (bool cull : {false, true}) {
        if (cull) world.scene->enable(RENDER_MODE_BACKFACE_CULLING);
        PreparedContext prepared(*world.scene);
        RenderContext& context = prepared.context;
        const float4 front(0, 0, 0, 1), back(0, 0, -4, 1);
        RayQueryContext seen = SingleRay(front, float4(0, 0, -1, 0));
        RayQueryContext behind = SingleRay(back, float4(0, 0, 1, 0));
        EXPECT_TRUE(castRayQuery(context, seen));
        EXPECT_EQ(castRayQuery(context, behind), !cull);
        // Front and back views alternate within one packet, so culling must be decided for each
        // lane. The slanted lanes cross the quad at x = 0.2, well inside it.
        const float4 eyes[kLanes] = {front, back, front, back};
        const float4 dirs[kLanes] = {float4(0, 0, -1, 0), float4(0, 0, 1, 0),
                                     float4(0.1f, 0, -1, 0), float4(0.1f, 0, 1, 0)};
        RayPacketQueryContext packet = Packet(eyes, dirs, context);
        context.traceRayPacket(packet, context.isBackfaceCulling());
        EXPECT_TRUE(packet.laneHit(0));
        EXPECT_TRUE(packet.laneHit(2));
        EXPECT_EQ(packet.laneHit(1), !cull);
        EXPECT_EQ(packet.laneHit(3), !cull);
    }
}

}  // namespace
