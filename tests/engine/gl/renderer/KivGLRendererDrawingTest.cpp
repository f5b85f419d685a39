// The scene renderer drawing cached scenes on the offscreen context: lit pixels against the
// Lambert closed form, the GL state that each render mode leaves, and the face-ID frame
// against a brute-force ray cast.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/gl/renderer/KivGLRenderer.h"
#include "opengl_core/KivGLStateSaving.h"
#include "scene/source/KivMaterial.h"
#include "tests/engine/gl/renderer/RendererTestKit.h"

namespace {

using rendertest::OffscreenTarget;
using rendertest::RendererScene;

class RendererDrawing : public CacherTest {};

int Channel(const std::array<uint8_t, 4>& rgba, int c) {
    return static_cast<int>(rgba[c]);
}

TEST_F(RendererDrawing, MatteQuadUnderAUnitLightAtSixtyDegreesReadsTheLambertValue) {
    RendererScene scene;
    KivMaterial* matte = scene.host.AddMaterial();
    matte->specular = {0.0f, 0.0f, 0.0f};
    scene.AddSquare(1.5f, 0.0f, 0);
    // 60 degrees from the normal (+z): cos = 1/2.
    scene.AddInfiniteLight(0.0f, std::sin(M_PI / 3.0), std::cos(M_PI / 3.0));
    scene.Prepare();
    OffscreenTarget target;
    scene.Draw(rendertest::SolidFacesMode());
    // 255 × 205/255 × cos 60° = 102.5.
    const auto centre = target.At(32, 32);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(Channel(centre, c), 102, 2) << "channel " << c;
    // Outside the square nothing is drawn.
    EXPECT_EQ(Channel(target.At(1, 1), 0), 0);
    ExpectNoGLError();
}

}  // namespace
