// Tiles drawn through the camera in the real context: each tile's GL rows, stored in read
// order at the tile's place in a top-down image, give the untiled image mirrored
// vertically (GL's first row is the tile's top row).

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "engine/rendercore/source/camera/TulCamera.h"
#include "opengl_core/KivGLDefaultShader.h"
#include "opengl_core/KivGLVertexStreamer.h"
#include "state/source/RenderDrawBuffer.h"
#include "tests/engine/rendercore/source/camera/CameraTestScenes.h"
#include "tests/opengl_core/GLDrawingFixture.h"

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr float kSpread = 1.6f;

using Image = std::vector<uint8_t>;

// Coloured triangles around the origin, at different depths, drawn in order.
void DrawScene() {
    struct Triangle {
        float corners[3][3];
        float colour[3];
    };
    const Triangle triangles[] = {
        {{{-2.0f, -1.5f, 0.0f}, {1.5f, -1.2f, -0.5f}, {-0.3f, 1.8f, 0.2f}}, {1.0f, 0.2f, 0.1f}},
        {{{0.2f, -0.4f, 1.0f}, {2.4f, 0.3f, 0.5f}, {1.0f, 1.6f, 1.2f}}, {0.1f, 0.9f, 0.3f}},
        {{{-2.5f, 0.5f, -1.0f}, {-0.8f, 0.2f, 1.5f}, {-1.6f, 2.2f, 0.0f}}, {0.2f, 0.3f, 1.0f}},
        {{{-0.5f, -2.0f, 0.8f}, {0.9f, -2.2f, 0.0f}, {0.3f, -0.6f, 0.4f}}, {0.9f, 0.9f, 0.2f}},
    };
    KivActivateDefaultShader();
    KivDisableTextureForDefaultShader();
    KivEnableVertexColorsInDefaultShader();
    KivGLVertexStreamer streamer(kKivStreamerTriangles, kKivStreamColors);
    for (const Triangle& t : triangles) {
        for (const auto& corner : t.corners) {
            streamer.SetColor(t.colour[0], t.colour[1], t.colour[2]);
            streamer.AddVertex(kSpread * corner[0], kSpread * corner[1], kSpread * corner[2]);
        }
    }
    streamer.PushOntoGPU();
    streamer.Draw();
    KivDisableVertexColorsInDefaultShader();
}

// The viewport's pixels in GL's order: the first row is the bottom one.
Image DrawAndRead(int width, int height) {
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawScene();
    Image pixels(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

class TulCameraTiledDrawing : public GLDrawing {};

TEST_F(TulCameraTiledDrawing, TilesJoinToTheVerticallyMirroredUntiledImage) {
    glDisable(GL_CULL_FACE);  // the flipped tile projection turns the triangles around
    camtest::Scene scene;
    scene.Add("box", gml::Point(-2, -2, -1), gml::Point(2, 2, 1), TulNodeVisibility::CastsShadows);
    for (const bool orthographic : {false, true}) {
        TulCamera camera = camtest::RebuiltCamera(
            scene, camtest::PositionLookingAt(gml::Point(0, 0, 0), 9, -10, 15), orthographic,
            kWidth, kHeight, 45.0f, 6.0f);
        camera.SetOpenGLCamera(true, false);
        const Image untiled = DrawAndRead(kWidth, kHeight);

        // Tiles of uneven sizes covering the image, stored top-down by host rows.
        const KivVRect tiles[] = {
            {0, 0, 24, 40}, {0, 40, 24, 96}, {24, 0, 64, 56}, {24, 56, 50, 96}, {50, 56, 64, 96}};
        Image joined(untiled.size(), 0);
        RenderDrawBuffer buffer;
        buffer.imageWidth = kWidth;
        buffer.imageHeight = kHeight;
        for (const KivVRect& tile : tiles) {
            buffer.tileRect = tile;
            camera.SetViewParameters(&buffer, true, 0, false, false, nullptr);
            camera.SetOpenGLCamera(false, false);
            const int width = tile.right - tile.left, height = tile.bottom - tile.top;
            const Image part = DrawAndRead(width, height);
            for (int row = 0; row < height; ++row)
                std::copy_n(
                    &part[static_cast<std::size_t>(row) * width * 4], width * 4,
                    &joined[(static_cast<std::size_t>(tile.top + row) * kWidth + tile.left) * 4]);
        }

        int differing = 0, covered = 0;
        std::set<uint32_t> colours;
        for (int row = 0; row < kHeight; ++row) {
            for (int column = 0; column < kWidth; ++column) {
                const uint8_t* a = &joined[(static_cast<std::size_t>(row) * kWidth + column) * 4];
                const uint8_t* b =
                    &untiled[(static_cast<std::size_t>(kHeight - 1 - row) * kWidth + column) * 4];
                bool same = true;
                for (int c = 0; c < 4; ++c)
                    same = same && std::abs(a[c] - b[c]) <= 2;
                differing += same ? 0 : 1;
                if (b[3] != 0) ++covered;
                colours.insert(uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2]);
            }
        }
        // Only pixels on triangle edges may round the other way.
        EXPECT_LE(differing, kWidth * kHeight / 100) << "orthographic " << orthographic;
        EXPECT_GT(covered, kWidth * kHeight / 5);
        EXPECT_GE(colours.size(), 5u);
    }
    KivLoadSSEIdentityMatrixAsGL(kKivProjectionMatrixMode);
    KivLoadSSEIdentityMatrixAsGL(kKivModelviewMatrixMode);
    ExpectNoGLError();
}

}  // namespace
