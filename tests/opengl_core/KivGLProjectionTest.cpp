// Projection to window coordinates against the viewport formula and gluProject's
// definition, computed here in double precision.

#include "opengl_core/KivGLProjection.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// For a viewport of x, y, width, height = 0, 0, 100, 50 the matrix maps x to 50 + 50x, y to 25 +
// 25y and z to 0.5 + 0.5z, so the device origin lands on (50, 25, 0.5).
TEST(Projection, ViewportMatrixMapsDeviceCornersToWindowCorners) {
    const gml::Matrix4f m = ClipToViewportMatrix(gml::Vector4f(0, 0, 100, 50));
    EXPECT_EQ(m * gml::Vector4f(0, 0, 0, 1), gml::Vector4f(50, 25, 0.5f, 1));
    EXPECT_EQ(m * gml::Vector4f(1, 1, 1, 1), gml::Vector4f(100, 50, 1, 1));
    const gml::Matrix4d d = ClipToViewportMatrixDouble(gml::Vector4f(0, 0, 100, 50));
    EXPECT_EQ(d * gml::Vector4d(-1, -1, -1, 1), gml::Vector4d(0, 0, 0, 1));

    // A viewport with an offset shows that x and y are added: device x = -1 gives 10 + 100 · (1 -
    // 1) = 10, and y gives 20.
    const gml::Vector4f viewport(10, 20, 200, 100);
    EXPECT_EQ(KivProjectVertex(gml::Matrix4f::Identity(), viewport, gml::Vector4f(-1, -1, -1, 1)),
              gml::Vector4f(10, 20, 0, 1));
    // With w = 0 there is nothing to divide by, and both precisions must return (0, 0, 0, 1)
    // instead of infinities.
    gml::Matrix4f flat = gml::Matrix4f::Identity();
    flat(3, 3) = 0.0f;  // every point gets clip w = 0
    EXPECT_EQ(KivProjectVertex(flat, viewport, gml::Vector4f(3, 4, 5, 1)),
              gml::Vector4f(0, 0, 0, 1));
    gml::Matrix4d flatDouble = gml::Matrix4d::Identity();
    flatDouble(3, 3) = 0.0;
    EXPECT_EQ(KivProjectVertexDouble(flatDouble, viewport, gml::Vector4d(3, 4, 5, 1)),
              gml::Vector4d(0, 0, 0, 1));
}

TEST(Projection, GLUProjectIsTheDivisionByWThenTheViewportRoundedToFloat) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    double modelview[16], projection[16];
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal, which is lifted to [1, 3) while the other
        // entries stay in [-1, 1).
        modelview[i] = value(random) + (i % 5 == 0 ? 2.0 : 0.0);
        projection[i] = value(random) + (i % 5 == 0 ? 2.0 : 0.0);
    }
    const int viewport[4] = {5, 7, 640, 480};
    const double object[4] = {0.3, -0.2, 0.7, 1.0};
    double eye[4] = {}, clip[4] = {};
    // The arrays are column-major as in GL, so row r of column k sits at 4k + r.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            eye[r] += modelview[4 * k + r] * object[k];
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            clip[r] += projection[4 * k + r] * eye[k];
    const double expected[3] = {5 + 320 * (1 + clip[0] / clip[3]),
                                7 + 240 * (1 + clip[1] / clip[3]), 0.5 + 0.5 * clip[2] / clip[3]};
    double win[3] = {};
    KivGLUProject(object[0], object[1], object[2], modelview, projection, viewport, &win[0],
                  &win[1], &win[2]);
    for (int i = 0; i < 3; ++i) {
        // The doubles handed back must already hold float values, so a trip through float changes
        // nothing.
        EXPECT_EQ(win[i], static_cast<double>(static_cast<float>(win[i])));
        EXPECT_NEAR(win[i], expected[i], std::abs(expected[i]) * 1e-6 + 1e-6);
    }
    // Null outputs are allowed, each meaning that the value is not wanted.
    KivGLUProject(0, 0, 0, modelview, projection, viewport, nullptr, nullptr, nullptr);
}

}  // namespace
