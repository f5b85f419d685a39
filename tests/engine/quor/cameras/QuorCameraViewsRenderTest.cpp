// Stereo and multi-view cameras rendered through the renderer, its tile loop and the
// progressive film: each anaglyph eye reaches only its own colour channels and each lenticular
// view only its own pixel columns.

#include <gtest/gtest.h>

#include <vector>

#include "engine/quor/src/Core/QuorProgressCallback.h"
#include "engine/quor/src/asset/QuorContext.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/cameras/QuorPerspectiveCamera.h"
#include "engine/quor/src/framebuffer/QuorFramebuffer.h"
#include "engine/quor/src/framebuffer/QuorIFilm.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorIRenderer.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayQueryContext.h"
#include "engine/quor/src/scene/QuorIScene.h"
#include "engine/quor/src/shaders/QuorBackgroundShader.h"
#include "engine/quor/src/transformers/QuorConstTransformer.h"

namespace {

using namespace Quor;

// The parallax puts the eyes 100 units left or right of the camera; the background tells them
// apart by where the ray starts: left 0.25, centre 0.5, right 1.
class EyeSideBackground : public BackgroundShader {
  public:
    ColorPCA shade(RayQueryContext& ray, RenderContext&) const override {
        return evaluate(ray.mvOrigin, ray.mvDirection, false);
    }
    ColorPCA evaluate(const float4& origin, const float4&, bool) const override {
        // Rays start close to their eye at x = -100, 0 or 100, so thresholds at ±50 leave wide
        // room. The three values are exact in binary, which lets the tests compare pixels for
        // equality.
        const float side = origin[0] < -50.0f ? 0.25f : (origin[0] > 50.0f ? 1.0f : 0.5f);
        ColorPCA result;
        result.color = float4(side, side, side, 0.0f);
        result.alpha = float4(1.0f, 1.0f, 1.0f, 0.0f);
        return result;
    }
};

// 20 columns don't divide by 3, so the side-by-side bands are uneven: columns 0 to 5, 6 to 12 and
// 13 to 19.
constexpr int kWidth = 20;
constexpr int kHeight = 6;
// An eye offset of ±1 moves the lens by half the parallax, here 100 units.
constexpr float kParallax = 200.0f;

// The finished image, row by row with four floats per pixel: at(3, 2, 1) reads element (2 * 20 +
// 3) * 4 + 1 = 173. There is no range check, so callers first make sure that pixels isn't empty.
struct Rendered {
    std::vector<float> pixels;
    float at(int x, int y, int channel) const {
        return pixels[static_cast<std::size_t>((y * kWidth + x) * 4 + channel)];
    }
};

// Renders the background alone, as no object is added to the scene, through a camera that
// configure adjusts before the scene gets it. The pixels come back empty if an object couldn't be
// created: a function that returns a value can use EXPECT but not ASSERT, so the caller has to
// stop the test.
template <class Configure>
Rendered Render(Configure configure) {
    Ref<IContext> context = CreateContext(&GlobalAllocator::mAllocator);
    Ref<IScene> scene = context->createScene();
    Ref<ICamera> camera = context->createCamera("PerspectiveCamera");
    Ref<IRenderer> renderer = context->createRenderer("DefaultRayTracer");
    Ref<IFilm> film = context->createFilm("FilmBoxFilter1x1Inc");
    Ref<IFramebuffer> framebuffer = context->createFramebuffer();
    EXPECT_TRUE(scene && camera && renderer && film && framebuffer);
    Rendered out;
    if (!(scene && camera && renderer && film && framebuffer)) return out;
    camera->setTransformer(context->createTransformer("ConstTransformer"));
    camera->setParam("Parallax", kParallax);
    configure(*camera);
    scene->setCamera(camera);
    scene->setEyeBackgroundShader(Ref<IBackgroundShader>(new EyeSideBackground));
    // The buffer gets its full size before the framebuffer takes its address, and mustn't be
    // resized until rendering ends. -1 is no background colour, so a pixel left unwritten fails
    // the tests.
    out.pixels.assign(kWidth * kHeight * 4, -1.0f);
    EXPECT_TRUE(framebuffer->setSizeAndFormat(kWidth, kHeight, PIXEL_FORMAT_RGBA, FLOAT,
                                              DEPTH_FORMAT_NONE, FLOAT, out.pixels.data(),
                                              kWidth * 4 * static_cast<int>(sizeof(float))));
    renderer->setFilm(film);
    renderer->setFramebuffer(framebuffer);
    EXPECT_TRUE(renderer->render(scene, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr));
    return out;
}

TEST(CameraViewsRenderThreaded, AnaglyphEyesLandInTheirOwnChannels) {
    struct Case {
        int scheme;
        float rgb[3];  // left eye 0.25, right eye 1
    };
    // Scheme 0 gives red to the left eye and the other two channels to the right; scheme 1 gives
    // red and green to the left and blue to the right.
    for (const Case& c : {Case{0, {0.25f, 1.0f, 1.0f}}, Case{1, {0.25f, 0.25f, 1.0f}}}) {
        const Rendered image = Render([&](ICamera& camera) {
            camera.setParam("Render anaglyph stereo", true);
            camera.setParam("Anaglyph stereo scheme", c.scheme);
        });
        ASSERT_FALSE(image.pixels.empty());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int channel = 0; channel < 3; ++channel)
                    ASSERT_EQ(image.at(x, y, channel), c.rgb[channel])
                        << "scheme " << c.scheme << " pixel " << x << ", " << y << " channel "
                        << channel;
    }
}

TEST(CameraViewsRenderThreaded, LenticularViewsLandInTheirOwnColumns) {
    // Three views: offsets +1, 0, −1, so view 0 sees 1, view 1 sees 0.5 and view 2 sees 0.25.
    const float seen[3] = {1.0f, 0.5f, 0.25f};
    for (bool sideBySide : {false, true}) {
        const Rendered image = Render([&](ICamera& camera) {
            camera.setParam("Horizontal Views", 3);
            camera.setParam("Horizontal Side By Side", sideBySide);
        });
        ASSERT_FALSE(image.pixels.empty());
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Side by side, view v owns the band W·v / 3 ≤ x < W·(v + 1) / 3.
                int view = x % 3;
                // Steps on until x lies before the end of the band: x = 6 isn't below 20 / 3 = 6,
                // so it goes on to view 1, which ends before 13. The loop stops at view 2 at the
                // latest, as x is below 20.
                if (sideBySide)
                    for (view = 0; x >= kWidth * (view + 1) / 3; ++view) {
                    }
                ASSERT_EQ(image.at(x, y, 0), seen[view])
                    << (sideBySide ? "side by side" : "interleaved") << " column " << x;
            }
        }
    }
}

}  // namespace
