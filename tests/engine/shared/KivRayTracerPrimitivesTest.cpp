// Edges, vertices and the scene's bounding box as ray-traced primitives, through whole
// passes: their widths on screen against the pinhole projection, the twelve edges and eight
// corners of the box, hidden-edge removal, and the collection the bridge builds.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/quor/src/preshaders/QuorPreShader.h"
#include "engine/quor/src/primitive/QuorPrimitiveCollection.h"
#include "engine/quor/src/primitive/QuorRoundedCone.h"
#include "engine/quor/src/primitive/QuorRoundedCylinder.h"
#include "engine/quor/src/primitive/QuorSphere.h"
#include "engine/quor/src/scene/QuorScene.h"
#include "engine/quor/src/shaders/QuorShader.h"
#include "state/source/KivRenderStyle.h"
#include "tests/engine/shared/BridgeProbe.h"
#include "tests/engine/shared/BridgeSceneKit.h"

namespace {

using BridgeSceneKit::Float3;
using BridgeSceneKit::HostFrame;
using BridgeSceneKit::HostScene;
using BridgeSceneKit::MeshShape;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr float kFieldOfView = 40.0f;
// Pixels per world unit at distance 1 of the pinhole camera.
const float kFocal = (kHeight / 2.0f) / std::tan(kFieldOfView / 2.0f * 0.017453292f);

// The projected column of world x at depth -distance, through the centre of pixel columns.
float ColumnOf(float x, float distance) {
    return kWidth / 2.0f + kFocal * x / distance - 0.5f;
}
float RowOf(float y, float distance) {
    return kHeight / 2.0f - kFocal * y / distance - 0.5f;
}

// A cube of half-size h centred on (cx, cy, cz), faces counter-clockwise from outside.
MeshShape Cube(float h, float cx, float cy, float cz) {
    MeshShape cube;
    for (int i = 0; i < 8; ++i)
        cube.positions.push_back(
            {cx + ((i & 1) ? h : -h), cy + ((i & 2) ? h : -h), cz + ((i & 4) ? h : -h)});
    cube.triangles = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                      {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return cube;
}

bool Covered(const HostFrame& frame, int x, int y) {
    if (x < 0 || y < 0 || x >= frame.Width() || y >= frame.Height()) return false;
    return frame.Pixel(x, y)[3] > 0.5f;
}

float Coverage(const HostFrame& frame, int x, int y) {
    if (x < 0 || y < 0 || x >= frame.Width() || y >= frame.Height()) return 0.0f;
    return frame.Pixel(x, y)[3];
}

// The width in pixels of a vertical line at column c: the coverage summed across the row
// within half pixels of c, averaged over the rows from y0 to y1. Each pixel holds one
// jittered sample, so single rows vary by a pixel where the line's sides cut pixels.
float LineWidth(const HostFrame& frame, float c, float y0, float y1, float half) {
    const int first = static_cast<int>(std::ceil(std::min(y0, y1)));
    const int last = static_cast<int>(std::floor(std::max(y0, y1)));
    float sum = 0.0f;
    for (int y = first; y <= last; ++y)
        for (int x = static_cast<int>(std::floor(c - half)); x <= static_cast<int>(c + half); ++x)
            sum += Coverage(frame, x, y);
    return sum / static_cast<float>(last - first + 1);
}

// The diameter in pixels of a disc centred near (cx, cy), from its covered area.
float DiscDiameter(const HostFrame& frame, float cx, float cy, int half) {
    float area = 0.0f;
    const int x0 = static_cast<int>(std::lround(cx)), y0 = static_cast<int>(std::lround(cy));
    for (int y = y0 - half; y <= y0 + half; ++y)
        for (int x = x0 - half; x <= x0 + half; ++x)
            area += Coverage(frame, x, y);
    return 2.0f * std::sqrt(area / 3.14159265f);
}

// The length of the run of covered pixels along the column through the covered pixel
// nearest to row y (within three pixels); 0 when there is none.
int RunAcrossColumn(const HostFrame& frame, int x, float y) {
    const int centre = static_cast<int>(std::lround(y));
    for (int offset : {0, -1, 1, -2, 2, -3, 3}) {
        int start = centre + offset;
        if (!Covered(frame, x, start)) continue;
        int end = start;
        while (Covered(frame, x, start - 1))
            --start;
        while (Covered(frame, x, end + 1))
            ++end;
        return end - start + 1;
    }
    return 0;
}

// Two quads facing the camera at the origin, faces off, so that only their edges or
// vertices show: a near one at distance 4 over x in [-1.7, -0.1], y in [-0.5, 0.5], and a far
// one at distance 12 over x in [0.7, 4.7], y in [-1.5, 1.5]. The near one's right side and
// the far one's left side run close to the middle of the view, where a pixel spans the same
// world length across the line of sight as along the screen; they are measured on rows clear
// of the other edges.
struct TwoQuads {
    HostScene scene;
    HostFrame frame{kWidth, kHeight, kFieldOfView};
    static constexpr float kNear = 4.0f;
    static constexpr float kFar = 12.0f;
    static constexpr float kNearRight = -0.1f;
    static constexpr float kNearBottom = -0.5f;
    static constexpr float kFarLeft = 0.7f;
    static constexpr float kFarBottom = -1.5f;

    TwoQuads() {
        const int material = scene.AddMaterial("grey");
        scene.AddMesh(BridgeSceneKit::Quad(1.6f, 1.0f, -kNear, -0.9f, 0.0f), material);
        scene.AddMesh(BridgeSceneKit::Quad(4.0f, 3.0f, -kFar, 2.7f, 0.0f), material);
        scene.Finish();
        KivRenderSettings& settings = frame.state->settings;
        settings.facesOn = 0;
        settings.edgeColor = {1.0f, 1.0f, 1.0f};
        settings.vertexColor = {1.0f, 1.0f, 1.0f};
    }
};

Quor::PrimitiveCollection* CollectionOf(BridgeProbe& bridge) {
    auto* scene = dynamic_cast<Quor::Scene*>(bridge.mpScene.get());
    return scene != nullptr ? scene->getPrimitiveCollectionRawPtr() : nullptr;
}

template <class Kind>
std::vector<const Kind*> PrimitivesOf(BridgeProbe& bridge) {
    std::vector<const Kind*> found;
    Quor::PrimitiveCollection* collection = CollectionOf(bridge);
    if (collection == nullptr) return found;
    for (int i = 0; i < collection->getNumberOfPrimitives(); ++i)
        if (const auto* p = dynamic_cast<const Kind*>(collection->getPrimitive(i)))
            found.push_back(p);
    return found;
}

}  // namespace

TEST(KivRayTracerPrimitives, PixelSizedEdgesMeasureTheirWidthNearAndFarInBothProjections) {
    for (const bool orthographic : {false, true}) {
        for (const float width : {3.0f, 7.0f}) {
            TwoQuads quads;
            KivRenderSettings& settings = quads.frame.state->settings;
            settings.edgesOn = 1;
            settings.edgeWidth = width;
            // An orthographic view 3 units high: 40 pixels a unit at every depth, about the
            // near quad's scale in perspective, so that its measured rows stay clear of its
            // bottom side and its diagonal.
            quads.frame.state->orthographic = orthographic ? 1 : 0;
            quads.frame.state->orthographicScale = 3.0f;
            const auto column = [&](float x, float distance) {
                return orthographic ? kWidth / 2.0f + 40.0f * x - 0.5f : ColumnOf(x, distance);
            };
            const auto row = [&](float y, float distance) {
                return orthographic ? kHeight / 2.0f - 40.0f * y - 0.5f : RowOf(y, distance);
            };
            BridgeProbe bridge;
            ASSERT_TRUE(quads.frame.MeanOfPasses(bridge, quads.scene, 4));
            const float half = width / 2.0f + 3.0f;
            const float nearWidth =
                LineWidth(quads.frame, column(TwoQuads::kNearRight, TwoQuads::kNear),
                          row(-0.3f, TwoQuads::kNear), row(-0.05f, TwoQuads::kNear), half);
            const float farWidth =
                LineWidth(quads.frame, column(TwoQuads::kFarLeft, TwoQuads::kFar),
                          row(0.3f, TwoQuads::kFar), row(1.0f, TwoQuads::kFar), half);
            const char* projection = orthographic ? "orthographic" : "perspective";
            EXPECT_NEAR(nearWidth, width, 1.0) << projection;
            EXPECT_NEAR(farWidth, width, 1.0) << projection;
            quads.frame.Keep(orthographic ? "edges_orthographic.png" : "edges_perspective.png");
        }
    }
}

TEST(KivRayTracerPrimitives, WorldSizedEdgesShrinkWithDistance) {
    TwoQuads quads;
    KivRenderSettings& settings = quads.frame.state->settings;
    settings.edgesOn = 1;
    settings.edgeWorldSize = 1;
    settings.edgeWidth = 0.12f;  // the diameter of mesh edges, in world units
    BridgeProbe bridge;
    ASSERT_TRUE(quads.frame.Pass(bridge, quads.scene));
    const float nearWidth =
        LineWidth(quads.frame, ColumnOf(TwoQuads::kNearRight, TwoQuads::kNear),
                  RowOf(-0.3f, TwoQuads::kNear), RowOf(-0.05f, TwoQuads::kNear), 6.0f);
    const float farWidth =
        LineWidth(quads.frame, ColumnOf(TwoQuads::kFarLeft, TwoQuads::kFar),
                  RowOf(0.3f, TwoQuads::kFar), RowOf(1.0f, TwoQuads::kFar), 6.0f);
    EXPECT_NEAR(nearWidth, 0.12f * kFocal / TwoQuads::kNear, 1.0);  // about 4.9 pixels
    EXPECT_NEAR(farWidth, 0.12f * kFocal / TwoQuads::kFar, 1.0);    // about 1.6 pixels
    EXPECT_GT(nearWidth, 2.0f * farWidth);
    // Every mesh edge is one cylinder of radius width / 2.
    const auto cylinders = PrimitivesOf<Quor::RoundedCylinder>(bridge);
    EXPECT_EQ(cylinders.size(), 10u);  // two quads of four sides and a diagonal
    for (const Quor::RoundedCylinder* cylinder : cylinders)
        EXPECT_FLOAT_EQ(cylinder->mfRadius0, 0.06f);
}

TEST(KivRayTracerPrimitives, PixelSizedVerticesMeasureTheirSizeNearAndFarInBothProjections) {
    for (const bool orthographic : {false, true}) {
        TwoQuads quads;
        KivRenderSettings& settings = quads.frame.state->settings;
        settings.verticesOn = 1;
        settings.vertexSize = 6.0f;
        quads.frame.state->orthographic = orthographic ? 1 : 0;
        quads.frame.state->orthographicScale = 6.0f;  // 20 pixels a unit
        BridgeProbe bridge;
        ASSERT_TRUE(quads.frame.Pass(bridge, quads.scene));
        EXPECT_EQ(PrimitivesOf<Quor::Sphere>(bridge).size(), 8u);
        // The lower inner corners of both quads.
        const struct {
            float x, y, distance;
        } corners[] = {{TwoQuads::kNearRight, TwoQuads::kNearBottom, TwoQuads::kNear},
                       {TwoQuads::kFarLeft, TwoQuads::kFarBottom, TwoQuads::kFar}};
        for (const auto& corner : corners) {
            const float x = orthographic ? kWidth / 2.0f + 20.0f * corner.x - 0.5f
                                         : ColumnOf(corner.x, corner.distance);
            const float y = orthographic ? kHeight / 2.0f - 20.0f * corner.y - 0.5f
                                         : RowOf(corner.y, corner.distance);
            EXPECT_NEAR(DiscDiameter(quads.frame, x, y, 7), 6.0, 1.0)
                << corner.distance << (orthographic ? " orthographic" : " perspective");
        }
    }
}

TEST(KivRayTracerPrimitives, VerticesTakeTheMaterialOfTheFirstFaceThatUsesThem) {
    HostScene scene;
    for (const char* name : {"zero", "one", "two"})
        scene.AddMaterial(name);
    KivMesh* quad = scene.AddMesh(BridgeSceneKit::Quad(2.0f, 2.0f, -6.0f), 0);
    scene.Finish();
    // The first face in the mesh's order takes material 2, the second material 0.
    quad->faces[0].materialIndex = 2;
    quad->faces[1].materialIndex = 0;
    HostFrame frame(kWidth, kHeight, kFieldOfView);
    KivRenderSettings& settings = frame.state->settings;
    settings.verticesOn = 1;
    settings.vertexStyle = KivEdgeStyle::Smooth;
    settings.vertexSize = 4.0f;
    BridgeProbe bridge;
    ASSERT_TRUE(frame.Pass(bridge, scene));

    // Brute force: each vertex's first face, in face order.
    std::vector<int> expected(quad->vertexCount, -1);
    for (int f = 0; f < quad->faceCount; ++f)
        for (int k = 0; k < quad->faces[f].cornerCount; ++k) {
            int& m = expected[quad->faces[f].vertexIndices[k]];
            if (m < 0) m = quad->faces[f].materialIndex;
        }
    const auto spheres = PrimitivesOf<Quor::Sphere>(bridge);
    ASSERT_EQ(spheres.size(), static_cast<std::size_t>(quad->vertexCount));
    for (const Quor::Sphere* sphere : spheres) {
        // The vertex the sphere stands for: the nearest, as it was pulled towards the eye.
        int nearest = 0;
        float best = 1e30f;
        for (int v = 0; v < quad->vertexCount; ++v) {
            const float dx = sphere->mvCenter[0] - quad->vertices[v][0];
            const float dy = sphere->mvCenter[1] - quad->vertices[v][1];
            const float dz = sphere->mvCenter[2] - quad->vertices[v][2];
            if (dx * dx + dy * dy + dz * dz < best) {
                best = dx * dx + dy * dy + dz * dz;
                nearest = v;
            }
        }
        ASSERT_NE(sphere->preShader, nullptr);
        EXPECT_EQ(sphere->preShader->getShader(),
                  dynamic_cast<Quor::Shader*>(bridge.fMaterials.fShaders[expected[nearest]].get()))
            << "vertex " << nearest;
        // Without one colour per vertex the spheres are white.
        EXPECT_EQ(sphere->mvColor, (Quor::float4{1.0f, 1.0f, 1.0f, 1.0f}));
    }
}

TEST(KivRayTracerPrimitives, BoxStyleDrawsTwelveEdgesAndEightCornersAtTheProjectedBox) {
    HostScene scene;
    scene.AddMesh(Cube(1.0f, 0.0f, 0.0f, -6.0f), scene.AddMaterial("grey"));
    scene.Finish();
    HostFrame frame(kWidth, kHeight, kFieldOfView);
    KivRenderSettings& settings = frame.state->settings;
    settings.facesOn = 0;
    settings.edgeColor = settings.vertexColor = {1.0f, 1.0f, 1.0f};
    settings.edgesOn = 1;
    settings.edgeStyle = KivEdgeStyle::BoundingBox;
    settings.edgeWidth = 3.0f;
    settings.verticesOn = 1;
    settings.vertexStyle = KivEdgeStyle::BoundingBox;
    settings.vertexSize = 3.0f;
    // Else the cube would hide the back of its box.
    settings.hideOccludedEdges = 0;
    settings.hideOccludedVertices = 0;
    BridgeProbe bridge;
    ASSERT_TRUE(frame.Pass(bridge, scene));
    frame.Keep("bounding_box.png");
    EXPECT_EQ(PrimitivesOf<Quor::RoundedCone>(bridge).size(), 12u);
    EXPECT_EQ(PrimitivesOf<Quor::Sphere>(bridge).size(), 8u);
    EXPECT_TRUE(PrimitivesOf<Quor::RoundedCylinder>(bridge).empty());  // no mesh edges

    // The front square at distance 5 and the back one at distance 7, both drawn; corners
    // are spheres of twice the vertex size.
    for (const float distance : {5.0f, 7.0f}) {
        EXPECT_GT(RunAcrossColumn(frame, kWidth / 2, RowOf(1.0f, distance)), 0) << distance;
        EXPECT_NEAR(LineWidth(frame, ColumnOf(-1.0f, distance), RowOf(0.2f, distance),
                              RowOf(-0.2f, distance), 5.0f),
                    3.0, 1.0)
            << distance;
    }
    // A side of the front square, 3 pixels wide.
    EXPECT_NEAR(LineWidth(frame, ColumnOf(1.0f, 5.0f), RowOf(0.3f, 5.0f), RowOf(-0.3f, 5.0f), 5.0f),
                3.0, 1.0);
    // Nothing but the box: the middle of the image and its centre row between the squares.
    EXPECT_FALSE(Covered(frame, kWidth / 2, kHeight / 2));
    EXPECT_FALSE(Covered(frame, static_cast<int>(ColumnOf(-0.5f, 6.0f)), kHeight / 2 + 5));
}

TEST(KivRayTracerPrimitives, HiddenEdgeRemovalHidesTheBackOfTheBox) {
    const auto backEdgeShown = [](bool hideOccluded) {
        HostScene scene;
        scene.AddMesh(Cube(1.0f, 0.0f, 0.0f, -6.0f), scene.AddMaterial("grey"));
        scene.Finish();
        HostFrame frame(kWidth, kHeight, kFieldOfView);
        KivRenderSettings& settings = frame.state->settings;
        settings.facesOn = 0;
        settings.edgeColor = {1.0f, 1.0f, 1.0f};
        settings.edgesOn = 1;
        settings.edgeStyle = KivEdgeStyle::BoundingBox;
        settings.edgeWidth = 3.0f;
        settings.hideOccludedEdges = hideOccluded ? 1 : 0;
        settings.hideOccludedVertices = 0;
        BridgeProbe bridge;
        EXPECT_TRUE(frame.Pass(bridge, scene));
        frame.Keep(hideOccluded ? "box_hidden_edges.png" : "box_all_edges.png");
        const bool front = RunAcrossColumn(frame, kWidth / 2, RowOf(1.0f, 5.0f)) > 0;
        EXPECT_TRUE(front);
        return RunAcrossColumn(frame, kWidth / 2, RowOf(1.0f, 7.0f)) > 0;
    };
    EXPECT_TRUE(backEdgeShown(false));
    EXPECT_FALSE(backEdgeShown(true));
}

TEST(KivRayTracerPrimitives, WorldSizedBoxEdgesTakeTheWidthAsRadiusAndCornersTwiceTheSize) {
    HostScene scene;
    scene.AddMesh(Cube(1.0f, 0.0f, 0.0f, -6.0f), scene.AddMaterial("grey"));
    scene.Finish();
    HostFrame frame(kWidth, kHeight, kFieldOfView);
    KivRenderSettings& settings = frame.state->settings;
    settings.edgesOn = 1;
    settings.edgeStyle = KivEdgeStyle::BoundingBox;
    settings.edgeWorldSize = 1;
    settings.edgeWidth = 0.05f;
    settings.verticesOn = 1;
    settings.vertexStyle = KivEdgeStyle::BoundingBox;
    settings.vertexWorldSize = 1;
    settings.vertexSize = 0.04f;
    BridgeProbe bridge;
    ASSERT_TRUE(frame.Pass(bridge, scene));
    const auto cones = PrimitivesOf<Quor::RoundedCone>(bridge);
    ASSERT_EQ(cones.size(), 12u);
    for (const Quor::RoundedCone* cone : cones) {
        EXPECT_FLOAT_EQ(cone->mfRadius0, 0.05f);
        EXPECT_FLOAT_EQ(cone->mfRadius1, 0.05f);
    }
    const auto spheres = PrimitivesOf<Quor::Sphere>(bridge);
    ASSERT_EQ(spheres.size(), 8u);
    for (const Quor::Sphere* sphere : spheres)
        EXPECT_FLOAT_EQ(sphere->mfRadius, 0.08f);
}

TEST(KivRayTracerPrimitives, EdgeAndVertexShadersAreMadeOnceAndNumberedAfterTheMaterials) {
    TwoQuads quads;
    KivRenderSettings& settings = quads.frame.state->settings;
    settings.edgesOn = 1;
    settings.verticesOn = 1;
    BridgeProbe bridge;
    ASSERT_TRUE(quads.frame.Pass(bridge, quads.scene));
    const Quor::IShader* edgeShader = bridge.fPrimitives.EdgeShader().fShader.get();
    const Quor::IShader* vertexShader = bridge.fPrimitives.VertexShader().fShader.get();
    ASSERT_NE(edgeShader, nullptr);
    ASSERT_NE(vertexShader, nullptr);
    // One material shader before the primitives are loaded.
    EXPECT_EQ(bridge.fPrimitives.EdgeShader().fShaderID, 1 + 4096);
    EXPECT_EQ(bridge.fPrimitives.VertexShader().fShaderID, 1 + 4097);

    settings.edgeWidth = 2.0f;  // a change of the edges rebuilds the whole scene
    ASSERT_TRUE(quads.frame.Pass(bridge, quads.scene));
    EXPECT_EQ(bridge.fPrimitives.EdgeShader().fShader.get(), edgeShader);
    EXPECT_EQ(bridge.fPrimitives.VertexShader().fShader.get(), vertexShader);
    EXPECT_EQ(bridge.fPrimitives.EdgeShader().fShaderID, 1 + 4096);
}
