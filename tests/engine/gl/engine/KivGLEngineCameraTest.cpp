// The point-projection request through the frame call: the camera matrices, view rays and
// ground points under the host's screen points, light-widget positions, and the material
// preview that leaves the main scene's bridge alone.

#include "engine/gl/engine/KivGLEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/gl/engine/KivBarycentricCoordinates.h"
#include "engine/gl/renderer/KivGLRenderer.h"
#include "scene/source/KivDisplayListNode.h"
#include "scene/source/KivMaterial.h"
#include "state/source/KivMeshConstraint.h"
#include "state/source/KivMeshConstraintsData.h"
#include "tests/engine/gl/engine/EngineFrameKit.h"
#include "tests/opengl_core/ResourceFolderProvider.h"

namespace {

using EngineFrameKit::Frame;
using EngineFrameKit::TwoQuads;

struct Request {
    explicit Request(RenderState& state, int count)
        : points(count), directions(count), ids(count, kKivNoFaceID) {
        state.settings.faceStyle = KivFaceStyle::ProjectScreenCoords;
        state.faceIDCount = count;
        state.faceIDs = ids.data();
        state.projectionPoints = reinterpret_cast<float(*)[3]>(points.data());
        state.projectionDirections = reinterpret_cast<float(*)[3]>(directions.data());
    }
    std::vector<std::array<float, 3>> points, directions;
    std::vector<uint32_t> ids;
};

}  // namespace

TEST(KivGLEngineCamera, CameraMatricesAreTheMainCamerasAndNothingIsDrawn) {
    TwoQuads kit;
    Frame frame(kit.scene, 32, 24, 8);
    ASSERT_TRUE(frame.Prepare());
    RenderState& state = frame.record->state;
    Request request(state, 0);
    state.projectionKind = KivProjectionKind::CameraMatrices;
    KivLegacyMatrix projection = {}, modelview = {};
    state.projectionMatrixTarget = &projection;
    state.modelviewMatrixTarget = &modelview;
    EXPECT_EQ(frame.Render(), kKivNoError);
    EXPECT_TRUE(frame.Untouched());
    EXPECT_EQ(state.rayTraceOnly, 0) << "the request's ray-trace-only byte is put back";
    gml::Matrix4f expected;
    frame.engine->fFrame.fCameras.fCenterCamera->GetCameraModelViewMatrix(expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(modelview[i / 4][i % 4], expected.data()[i]);
    frame.engine->fFrame.fCameras.fCenterCamera->GetCameraProjectionMatrix(expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(projection[i / 4][i % 4], expected.data()[i]);
}

// A view ray through a screen point (y downwards) starts on the near plane, and the world
// point it reaches projects back to that screen point; non-finite input gets the marker.
TEST(KivGLEngineCamera, ViewRaysProjectBackToTheirScreenPoints) {
    TwoQuads kit;
    Frame frame(kit.scene, 40, 30, 8);
    ASSERT_TRUE(frame.Prepare());
    RenderState& state = frame.record->state;
    Request request(state, 3);
    state.projectionKind = KivProjectionKind::ViewRays;
    request.points[0] = {0.3f, 0.25f, 0.0f};
    request.points[1] = {0.75f, 0.6f, 0.0f};
    request.points[2] = {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.0f};
    ASSERT_EQ(frame.Render(), kKivNoError);
    const float expected[2][2] = {{0.3f, 0.25f}, {0.75f, 0.6f}};
    for (int i = 0; i < 2; ++i) {
        const auto& p = request.points[i];
        const auto& d = request.directions[i];
        const float along[3] = {p[0] + 0.5f * d[0], p[1] + 0.5f * d[1], p[2] + 0.5f * d[2]};
        float window[4];
        frame.engine->fFrame.fCameras.fCenterCamera->ProjectVertex(along, window);
        // Within a pixel: the camera's projection counts rows from the top pixel's edge.
        EXPECT_NEAR(window[0] / 40.0f, expected[i][0], 1.2f / 40.0f) << i;
        EXPECT_NEAR(window[1] / 30.0f, expected[i][1], 1.2f / 30.0f) << i;
    }
    EXPECT_EQ(request.points[2][0], -1e25f);
    EXPECT_EQ(request.directions[2][2], -1e25f);
}

// Without a light-id list, two sibling lights are reported in reverse sibling order; point and
// spot lights get their projected positions, other kinds the no-widget marker.
TEST(KivGLEngineCamera, LightWidgetsAreReportedInWalkOrder) {
    BridgeSceneKit::HostScene scene;
    scene.AddMesh(BridgeSceneKit::Quad(4.0f, 3.0f, -2.0f), scene.AddMaterial("back"));
    scene.AddLight(KivLightKind::Point, {0.5f, 0.5f, -1.0f}, {0.0f, 0.0f, -2.0f});
    scene.AddLight(KivLightKind::Infinite, {0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    scene.Finish();
    Frame frame(scene, 40, 30, 8);
    ASSERT_TRUE(frame.Prepare());
    RenderState& state = frame.record->state;
    Request request(state, 2);
    state.projectionKind = KivProjectionKind::LightWidgets;
    ASSERT_EQ(frame.Render(), kKivNoError);
    EXPECT_EQ(request.points[0][0], -1e32f) << "the later sibling (infinite) comes first";
    const float at[3] = {0.5f, 0.5f, -1.0f};
    float window[4];
    frame.engine->fFrame.fCameras.fCenterCamera->ProjectVertex(at, window);
    EXPECT_NEAR(request.points[1][0], window[0], 1e-2f);
    EXPECT_NEAR(request.points[1][1], window[1], 1e-2f);
}

// The preview sphere's material is ray traced by the preview bridge into the record's buffer,
// on every pass of the preview: the record keeps asking for a preview, the document view's
// bridge is not made, and the pixels read in the channel order the engine reports.
TEST(KivGLEngineCamera, MaterialPreviewUsesItsOwnBridgeOnEveryPass) {
    BridgeSceneKit::HostScene scene;
    scene.AddMesh(BridgeSceneKit::Quad(3.0f, 3.0f, -2.0f),
                  scene.AddMaterial("sphere", {0.9f, 0.1f, 0.1f}));
    scene.Finish();
    Frame frame(scene, 24, 24, 32);
    ASSERT_TRUE(frame.Prepare());
    RenderState& state = frame.record->state;
    state.settings.faceStyle = KivFaceStyle::MaterialPreview;
    for (int pass = 0; pass < 3; ++pass) {
        state.progressivePass = pass;
        EXPECT_EQ(frame.Render(), kKivNoError) << "pass " << pass;
        EXPECT_EQ(state.settings.faceStyle, KivFaceStyle::MaterialPreview) << "pass " << pass;
        EXPECT_GT(frame.Channel32(12, 12, 0), 2.0f * frame.Channel32(12, 12, 2))
            << "pass " << pass << ": the red material reads red";
    }
    EXPECT_NE(frame.engine->fRaytrace.PreviewBridge(), nullptr);
    EXPECT_EQ(frame.engine->fRaytrace.SceneBridge(), nullptr);
}

// A preview pass that the bridge cannot render (a later pass with no first one before it) is
// reported as a failure, not as a finished preview.
TEST(KivGLEngineCamera, MaterialPreviewPassThatFailsIsNoFinishedPreview) {
    BridgeSceneKit::HostScene scene;
    scene.AddMesh(BridgeSceneKit::Quad(3.0f, 3.0f, -2.0f),
                  scene.AddMaterial("sphere", {0.9f, 0.1f, 0.1f}));
    scene.Finish();
    Frame frame(scene, 24, 24, 32);
    ASSERT_TRUE(frame.Prepare());
    RenderState& state = frame.record->state;
    state.settings.faceStyle = KivFaceStyle::MaterialPreview;
    state.progressivePass = 1;
    EXPECT_EQ(frame.Render(), kKivErrOutOfMemory);
    state.progressivePass = 0;
    EXPECT_EQ(frame.Render(), kKivNoError) << "a first pass builds the preview's scene again";
}

// A triangle at one depth: its projected corners get all the weight, its projected centroid
// equal thirds, and a point outside a negative weight.
TEST(KivGLEngineCamera, BarycentricWeightsOfProjectedCorners) {
    TwoQuads kit;
    Frame frame(kit.scene, 40, 30, 8);
    ASSERT_TRUE(frame.Prepare());
    ASSERT_EQ(frame.Render(), kKivNoError);
    const boost::shared_ptr<const TulCamera> camera = frame.engine->fFrame.fCameras.fCenterCamera;
    const KivMesh* mesh = kit.scene.Scene()->meshes[0];
    const KivFace& face = mesh->faces[0];
    float window[3][4];
    for (int c = 0; c < 3; ++c)
        camera->ProjectVertex(mesh->vertices[face.vertexIndices[c]], window[c]);
    float weights[3];
    float depth = 0.0f;
    for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(KivGetBarycentricCoordinates(camera, window[c], mesh, 0, weights, &depth));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(weights[k], k == c ? 1.0f : 0.0f, 1e-4f);
    }
    EXPECT_NEAR(depth, (window[0][2] + window[1][2] + window[2][2]) / 3.0f, 1e-6f);
    const float centroid[2] = {(window[0][0] + window[1][0] + window[2][0]) / 3.0f,
                               (window[0][1] + window[1][1] + window[2][1]) / 3.0f};
    ASSERT_TRUE(KivGetBarycentricCoordinates(camera, centroid, mesh, 0, weights, nullptr));
    for (float w : weights)
        EXPECT_NEAR(w, 1.0f / 3.0f, 1e-4f);
    const float outside[2] = {2.0f * window[0][0] - centroid[0], 2.0f * window[0][1] - centroid[1]};
    ASSERT_TRUE(KivGetBarycentricCoordinates(camera, outside, mesh, 0, weights, nullptr));
    EXPECT_NEAR(weights[0], 5.0f / 3.0f, 1e-3f);
    EXPECT_LT(weights[1], 0.0f);
    EXPECT_FALSE(KivGetBarycentricCoordinates(camera, centroid, mesh, 7, weights, nullptr));
}

// A screen point over a known face answers the world point there (and the face's normal),
// and its texture coordinates in the texture-coordinate kind.
TEST(KivGLEngineCamera, PointOverAFaceAnswersTheSurfacePointUnderIt) {
    TwoQuads kit;
    Frame frame(kit.scene, 40, 30, 8);
    ASSERT_TRUE(frame.Prepare());
    ASSERT_EQ(frame.Render(), kKivNoError);
    const float world[3] = {1.2f, -1.0f, -2.0f};  // inside the back quad's first triangle
    float window[4];
    frame.engine->fFrame.fCameras.fCenterCamera->ProjectVertex(world, window);
    for (const auto kind :
         {static_cast<KivProjectionKind>(1), KivProjectionKind::TextureCoordinates}) {
        RenderState& state = frame.record->state;
        Request request(state, 1);
        request.ids[0] = 0;
        request.points[0] = {window[0] / 40.0f, window[1] / 30.0f, 0.0f};
        state.projectionKind = kind;
        state.projectionResultSpace = KivProjectionResultSpace::World;
        ASSERT_EQ(frame.Render(), kKivNoError);
        const auto& p = request.points[0];
        if (kind == KivProjectionKind::TextureCoordinates) {
            // The kit's texture coordinates are the x and y of the vertices, v flipped.
            EXPECT_NEAR(p[0], 1.0f, 1e-6f) << "clamped to 0..1";
            EXPECT_NEAR(p[1], 1.0f, 1e-6f);
        } else {
            // Within a row (about 0.18 here): the camera's window projection and its
            // unprojection count rows one apart.
            EXPECT_NEAR(p[0], 1.2f, 1e-3f);
            EXPECT_NEAR(p[1], -1.0f, 0.2f);
            EXPECT_NEAR(p[2], -2.0f, 1e-4f);
            EXPECT_NEAR(request.directions[0][2], 1.0f, 1e-4f) << "the quad faces +z";
        }
    }
}

// A surface point projected with the camera matrices the host asks for (kind 6) and sent
// back as a screen point over its face is the same point again.
TEST(KivGLEngineCamera, CameraMatricesAndSurfacePointsRoundTrip) {
    TwoQuads kit;
    Frame frame(kit.scene, 40, 30, 8);
    ASSERT_TRUE(frame.Prepare());
    RenderState& state = frame.record->state;
    KivLegacyMatrix projection = {}, modelview = {};
    {
        Request request(state, 0);
        state.projectionKind = KivProjectionKind::CameraMatrices;
        state.projectionMatrixTarget = &projection;
        state.modelviewMatrixTarget = &modelview;
        ASSERT_EQ(frame.Render(), kKivNoError);
    }
    const float worlds[][3] = {{1.2f, -1.0f, -2.0f}, {-1.5f, 0.9f, -2.0f}, {0.3f, 0.1f, -2.0f}};
    for (const auto& world : worlds) {
        // Column-major legacy matrices: element [c][r].
        double eye[4] = {0, 0, 0, 0}, clip[4] = {0, 0, 0, 0};
        const double w4[4] = {world[0], world[1], world[2], 1.0};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                eye[r] += modelview[c][r] * w4[c];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                clip[r] += projection[c][r] * eye[c];
        const double x = 0.5 * (clip[0] / clip[3] + 1.0);
        const double yDown = 0.5 * (1.0 - clip[1] / clip[3]);
        Request request(state, 1);
        request.ids[0] = 0;
        request.points[0] = {float(x), float(yDown), 0.0f};
        state.projectionKind = static_cast<KivProjectionKind>(1);
        state.projectionResultSpace = KivProjectionResultSpace::World;
        state.projectionMatrixTarget = nullptr;
        state.modelviewMatrixTarget = nullptr;
        ASSERT_EQ(frame.Render(), kKivNoError);
        const auto& p = request.points[0];
        EXPECT_NEAR(p[0], world[0], 1e-3f) << x << " " << yDown;
        EXPECT_NEAR(p[1], world[1], 1e-3f) << x << " " << yDown;
        EXPECT_NEAR(p[2], world[2], 1e-3f);
    }
}

// The scene renderer sorts the transparent triangles again whenever the engine marks them
// stale (the list rebuilt, the camera moved), and clears the mark once it has.
TEST(KivGLEngineCamera, StaleTransparentTrianglesAreSortedAgainInTheNextFrame) {
    TwoQuads quads;
    quads.scene.Material(1)->transparency = 0.5f;
    Frame frame(quads.scene, 16, 16, 8);
    RenderState& state = frame.record->state;
    state.resourceProvider = kivtest::ServeResourceFolder;
    state.settings.faceStyle = KivFaceStyle::Smooth;
    // Sorted transparency is drawn from quality 1 up.
    state.renderQuality = KivRenderQuality::Interactive;
    ASSERT_TRUE(frame.Prepare());
    GLEngineProbe& engine = *frame.engine;
    ASSERT_EQ(frame.Render(), kKivNoError);
    ASSERT_NE(engine.fRenderers.GL(), nullptr);
    EXPECT_EQ(engine.fRenderers.GL()->fVisibilitySortPending,
              &engine.fRenderers.TransparencyStateChanged());
    EXPECT_EQ(engine.fRenderers.TransparencyStateChanged(), 0)
        << "the first frame's list was sorted";
    for (int moved = 0; moved < 2; ++moved) {
        engine.fRenderers.TransparencyStateChanged() = 1;
        ASSERT_EQ(frame.Render(), kKivNoError);
        EXPECT_EQ(engine.fRenderers.TransparencyStateChanged(), 0) << "stale mark " << moved;
    }
}

// Extrusion constraint points are placed by the node the request names and projected by the
// main camera; inactive constraints get the marker. A request that names no node fails.
TEST(KivGLEngineCamera, ExtrusionConstraintsAreProjectedThroughTheNamedNode) {
    TwoQuads kit;
    Frame frame(kit.scene, 40, 30, 8);
    ASSERT_TRUE(frame.Prepare());
    RenderState& state = frame.record->state;
    Request request(state, 3);
    state.projectionKind = KivProjectionKind::ExtrusionConstraints;
    float activePoints[2][3] = {{0.5f, 0.25f, 0.0f}, {-0.5f, 0.0f, 0.0f}};
    float inactivePoints[1][3] = {{0.0f, 0.0f, 0.0f}};
    KivMeshConstraint constraints[2];
    constraints[0].active = 1;
    constraints[0].pointCount = 2;
    constraints[0].points = activePoints;
    constraints[1].pointCount = 1;
    constraints[1].points = inactivePoints;
    KivMeshConstraintsData data;
    data.constraintCount = 2;
    data.constraints = constraints;
    KivMeshConstraintsData* entries[] = {&data};
    frame.record->overlaySettings.constraintData = entries;
    frame.record->overlaySettings.constraintDataCount = 1;

    const std::array<float, 3> untouched = {7.0f, 7.0f, 7.0f};
    request.points.assign(3, untouched);
    EXPECT_EQ(frame.Render(), kKivErrBadInput) << "no node named";
    EXPECT_EQ(request.points[0], untouched);

    // A node that moves the object by (0, 0, -2).
    KivDisplayListNode node;
    for (int i = 0; i < 4; ++i)
        node.matrix[i][i] = 1.0f;
    node.matrix[3][2] = -2.0f;
    state.extrusionConstraintNode = &node;
    ASSERT_EQ(frame.Render(), kKivNoError);
    for (int i = 0; i < 2; ++i) {
        const float world[3] = {activePoints[i][0], activePoints[i][1], -2.0f};
        float window[4];
        frame.engine->fFrame.fCameras.fCenterCamera->ProjectVertex(world, window);
        EXPECT_FLOAT_EQ(request.points[i][0], window[0]) << i;
        EXPECT_FLOAT_EQ(request.points[i][1], window[1]) << i;
        EXPECT_FLOAT_EQ(request.points[i][2], window[2]) << i;
        EXPECT_EQ(request.directions[i][0], 0.0f) << "constraint 0";
        EXPECT_EQ(request.directions[i][1], -1000.0f);
    }
    EXPECT_EQ(request.points[2][0], -1e6f);
    EXPECT_EQ(request.directions[2][0], -1000.0f);
}
