// The extrusion tool's question through the plug-in: where an object's constraint points fall
// in the picture, placed by the object's node and seen by the host's camera.

#include "host/HostConstraintProjection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "host/HostLayer.h"
#include "host/HostProgress.h"
#include "host/MarvanePlugin.h"
#include "scene/source/KivDisplayListNode.h"
#include "state/source/KivMeshConstraint.h"
#include "tests/host/HostTestScenes.h"

namespace {

using namespace marvane_host;

TEST(HostConstraintProjection, PointsArePlacedByTheNamedNodeAndAnUnnamedNodeFails) {
    ResetCancel();
    std::string error;
    const std::unique_ptr<MarvanePlugin> plugin =
        MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
    ASSERT_NE(plugin, nullptr) << error;
    HostScene scene;
    HostTextureStore textures;
    ASSERT_TRUE(host_tests::BuildSmallScene(scene, textures, error)) << error;
    HostLayer layer(*plugin, true);

    RenderOptions options;
    options.width = 96;
    options.height = 64;
    options.camera = HostCamera{{0.0f, 1.0f, 6.0f}, {0.0f, 1.0f, 0.0f}, 30.0f};

    // One active constraint of two points about the object's origin, one inactive of one.
    float active[2][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    float inactive[1][3] = {{0.5f, 0.0f, 0.0f}};
    KivMeshConstraint constraints[2];
    constraints[0].active = 1;
    constraints[0].pointCount = 2;
    constraints[0].points = active;
    constraints[1].pointCount = 1;
    constraints[1].points = inactive;
    KivMeshConstraintsData data;
    data.constraintCount = 2;
    data.constraints = constraints;

    const ConstraintProjection unnamed =
        ProjectExtrusionConstraints(layer, scene, textures, options, nullptr, {&data});
    EXPECT_FALSE(unnamed.succeeded);
    EXPECT_NE(unnamed.engineResult, 0);

    // The object stands at the camera's target: its origin lands in the picture's middle
    // (within a pixel: window rows count from the top pixel's edge), the point one unit up
    // above it.
    KivDisplayListNode node;
    for (int i = 0; i < 4; ++i)
        node.matrix[i][i] = 1.0f;
    node.matrix[3][1] = 1.0f;
    const ConstraintProjection named =
        ProjectExtrusionConstraints(layer, scene, textures, options, &node, {&data});
    ASSERT_TRUE(named.succeeded) << named.error;
    ASSERT_EQ(named.points.size(), 3u);
    EXPECT_NEAR(named.points[0][0], 48.0f, 1.0f);
    EXPECT_NEAR(named.points[0][1], 32.0f, 1.0f);
    EXPECT_NEAR(named.points[1][0], 48.0f, 1.0f);
    // One unit at distance 6 under a 30-degree view of 64 rows: 64 / (2 tan 15° · 6) rows.
    const float rows = 64.0f / (2.0f * std::tan(15.0f * 3.14159265f / 180.0f) * 6.0f);
    EXPECT_NEAR(std::fabs(named.points[1][1] - named.points[0][1]), rows, 1.0f);
    EXPECT_EQ(named.directions[0][0], 0.0f) << "constraint 0";
    EXPECT_EQ(named.points[2][0], -1e6f) << "inactive";
    EXPECT_EQ(layer.Record().state.extrusionConstraintNode, nullptr);
    EXPECT_EQ(layer.Record().overlaySettings.constraintData, nullptr);
    EXPECT_EQ(layer.Finish(), 0);
}

}  // namespace
