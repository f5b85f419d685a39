// The reference host's pictures as a user gets them: the program run with a mode, its PNG
// read back and checked as a picture. The demo's mirror reflects the sky in OpenGL, the host's
// transfer function colours the volume where Alpha Blended shows its greys, the solid shaded
// volume is an opaque surface, the paint mask of a textured model falls off towards its
// silhouette, a model's depth map is not flattened by the floor, a model casts its shadow on
// the floor in Solid where the ray tracer casts it, and the demo's glass lets the empty canvas
// through in the sketch and cartoon looks as in Solid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/DemoScene.h"
#include "host/HostImage.h"
#include "tests/host/RunRenderer.h"
#include "tests/platform/LookPNG.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

constexpr int kWidth = 120;
constexpr int kHeight = 90;

fs::path SampleModels() {
    for (const char* folder : {"/usr/share/assimp-testmodels/models", "/usr/share/assimp/models"})
        if (fs::is_directory(folder)) return folder;
    return {};
}

// The program's picture for the arguments, kWidth × kHeight with the layer's transparency;
// empty (with a test failure) when the run fails.
RgbaImage Picture(const ScopedTempFolder& folder, const std::string& name,
                  std::vector<std::string> arguments) {
    const std::string file = folder.File(name + ".png");
    arguments.insert(arguments.end(), {"-o", file, "--transparent", "--size",
                                       std::to_string(kWidth) + "x" + std::to_string(kHeight)});
    std::string err;
    EXPECT_EQ(host_tests::RunRenderer(arguments, err), 0) << name << ": " << err;
    RgbaImage image;
    std::string error;
    if (!ReadImageFile(file, image, error)) ADD_FAILURE() << name << ": " << error;
    kivtest::KeepLookPNG("host-picture-" + name + ".png", image.pixels.data(), image.width,
                         image.height);
    return image;
}

struct Covered {
    int pixels = 0;
    double mean[3] = {0, 0, 0};
};

// The mean colour of the pixels drawn (alpha above 0) that the test accepts.
template <typename Accept>
Covered MeanOfDrawn(const RgbaImage& image, Accept accept) {
    Covered covered;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            if (p[3] == 0 || !accept(x, y)) continue;
            ++covered.pixels;
            for (int c = 0; c < 3; ++c)
                covered.mean[c] += p[c];
        }
    for (double& m : covered.mean)
        m /= std::max(covered.pixels, 1);
    return covered;
}

// Where a point lands in the picture seen from the camera (vertical field of view), and the
// radius in pixels of a sphere of the given radius there.
struct Projected {
    double x, y, radius;
};

Projected Project(const HostCamera& camera, const double (&point)[3], double radius) {
    double forward[3], right[3], up[3];
    double length = 0;
    for (int a = 0; a < 3; ++a) {
        forward[a] = camera.target[a] - camera.eye[a];
        length += forward[a] * forward[a];
    }
    for (double& f : forward)
        f /= std::sqrt(length);
    // right = forward × (0, 1, 0), up = right × forward.
    right[0] = -forward[2];
    right[1] = 0;
    right[2] = forward[0];
    const double r = std::hypot(right[0], right[2]);
    right[0] /= r;
    right[2] /= r;
    up[0] = right[1] * forward[2] - right[2] * forward[1];
    up[1] = right[2] * forward[0] - right[0] * forward[2];
    up[2] = right[0] * forward[1] - right[1] * forward[0];
    double v[3], depth = 0, across = 0, above = 0;
    for (int a = 0; a < 3; ++a) {
        v[a] = point[a] - camera.eye[a];
        depth += v[a] * forward[a];
        across += v[a] * right[a];
        above += v[a] * up[a];
    }
    const double scale = 0.5 * kHeight / std::tan(0.5 * camera.fieldOfView * M_PI / 180.0);
    return {0.5 * kWidth + scale * across / depth, 0.5 * kHeight - scale * above / depth,
            scale * radius / depth};
}

TEST(HostPictures, TheDemosMirrorInSolidShowsTheSky) {
    ScopedTempFolder folder;
    const RgbaImage solid = Picture(folder, "demo-solid", {"--mode", "Solid"});
    ASSERT_EQ(solid.width, kWidth);
    // The mirror sphere of the demo reflects the sky: bright, and much of it its blue.
    const double centre[3] = {1.25, 1.0, -0.9};
    const Projected mirror = Project(DemoCamera(), centre, 1.0);
    const auto onMirror = [&](int x, int y) {
        const double dx = x + 0.5 - mirror.x, dy = y + 0.5 - mirror.y;
        return dx * dx + dy * dy < 0.64 * mirror.radius * mirror.radius;
    };
    const Covered disc = MeanOfDrawn(solid, onMirror);
    const Covered blue = MeanOfDrawn(solid, [&](int x, int y) {
        const uint8_t* p = solid.At(x, y);
        return onMirror(x, y) && p[2] > p[0] + 40;
    });
    ASSERT_GT(disc.pixels, 100);
    EXPECT_GT(blue.pixels, disc.pixels / 6) << "the sky's blue in the mirror";
    EXPECT_GT((disc.mean[0] + disc.mean[1] + disc.mean[2]) / 3.0, 100.0) << "a bright sky";
}

// Where the demo's glass sphere lies over nothing, Solid leaves it nearly transparent; the
// multi-pass looks must cover those pixels only as far as the glass is opaque, not draw it
// as an opaque grey.
TEST(HostPictures, TheDemosGlassOverTheEmptyCanvasStaysTransparentInTheLooks) {
    ScopedTempFolder folder;
    const RgbaImage solid = Picture(folder, "glass-solid", {"--mode", "Solid"});
    ASSERT_EQ(solid.width, kWidth);
    const double centre[3] = {-1.35, 1.0, 0.2};
    const Projected glass = Project(DemoCamera(), centre, 1.0);
    // Inside the sphere's outline, where Solid shows the glass over the empty canvas.
    const auto overNothing = [&](int x, int y) {
        const double dx = x + 0.5 - glass.x, dy = y + 0.5 - glass.y;
        return dx * dx + dy * dy < 0.72 * glass.radius * glass.radius && solid.At(x, y)[3] < 128;
    };
    const auto meanAlpha = [&](const RgbaImage& image) {
        double sum = 0;
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (overNothing(x, y)) {
                    sum += image.At(x, y)[3];
                    ++count;
                }
        return std::pair{count, sum / std::max(count, 1)};
    };
    const auto [pixels, solidAlpha] = meanAlpha(solid);
    ASSERT_GT(pixels, 5) << "the glass reaches above the floor's horizon";
    for (const char* mode : {"Cartoon", "Sketch"}) {
        const RgbaImage look = Picture(folder, std::string("glass-") + mode, {"--mode", mode});
        ASSERT_EQ(look.width, kWidth) << mode;
        EXPECT_NEAR(meanAlpha(look).second, solidAlpha, 40.0) << mode;
    }
}

TEST(HostPictures, TheVolumesTransferFunctionColoursWhatAlphaBlendedShowsGrey) {
    ScopedTempFolder folder;
    const RgbaImage function =
        Picture(folder, "volume-transfer", {"--mode", "Volume Transfer Function"});
    const RgbaImage blended = Picture(folder, "volume-blended", {"--mode", "Volume Alpha Blended"});
    ASSERT_EQ(function.width, blended.width);
    ASSERT_EQ(function.height, blended.height);
    int drawn = 0, coloured = 0;
    double difference = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* f = function.At(x, y);
            const uint8_t* b = blended.At(x, y);
            if (f[3] == 0 && b[3] == 0) continue;
            ++drawn;
            for (int c = 0; c < 3; ++c)
                difference += std::abs(f[c] - b[c]) / 3.0;
            coloured += std::abs(f[0] - f[2]) > 40;
        }
    ASSERT_GT(drawn, kWidth * kHeight / 10);
    EXPECT_GT(difference / drawn, 20.0) << "levels of 255, on the pixels either draws";
    EXPECT_GT(coloured, drawn / 2) << "the heat map's hues";
}

TEST(HostPictures, TheSolidShadedVolumeIsAnOpaqueSurface) {
    ScopedTempFolder folder;
    const RgbaImage solid =
        Picture(folder, "volume-solid", {"--mode", "Volume Solid Shaded Volume"});
    ASSERT_EQ(solid.width, kWidth);
    // The shell seen face-on in the middle, and the surface's shading from there to its rim.
    EXPECT_GE(solid.At(kWidth / 2, kHeight / 2)[3], 250);
    int opaque = 0, drawn = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            drawn += solid.At(x, y)[3] > 0;
            opaque += solid.At(x, y)[3] >= 250;
        }
    EXPECT_GT(opaque, drawn * 3 / 4);
}

TEST(HostPictures, ThePaintMaskOfATexturedModelFallsOffTowardsItsSilhouette) {
    const fs::path root = SampleModels();
    ASSERT_FALSE(root.empty()) << "the sample models (assimp-testmodels) are not installed";
    ScopedTempFolder folder;
    const RgbaImage mask =
        Picture(folder, "paint-mask",
                {(root / "OBJ" / "spider.obj").string(), "--mode", "Paint Mask", "--no-floor"});
    int drawn = 0, full = 0, between = 0;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            const uint8_t* p = mask.At(x, y);
            if (p[3] == 0) continue;
            ++drawn;
            full += p[0] >= 250;
            between += p[0] > 20 && p[0] < 230;
        }
    ASSERT_GT(drawn, 200);
    EXPECT_GT(full, drawn / 20) << "what faces the viewer takes full paint";
    EXPECT_GT(between, drawn / 5) << "and less towards the silhouette";
}

TEST(HostPictures, AModelsDepthMapLeavesTheFloorOut) {
    ScopedTempFolder folder;
    const std::string bunny = "/usr/share/glmark2/models/bunny.obj";
    ASSERT_TRUE(fs::exists(bunny)) << "the glmark2 models (glmark2-data) are not installed";
    const RgbaImage depth = Picture(folder, "depth", {bunny, "--mode", "Depth Map"});
    const Covered drawn = MeanOfDrawn(depth, [](int, int) { return true; });
    ASSERT_GT(drawn.pixels, 200);
    EXPECT_LT(drawn.pixels, kWidth * kHeight / 2) << "the bunny alone";
    EXPECT_GT(drawn.mean[0], 20.0) << "its depth, not the floor's range";
}

// The floor's pixels (grey, drawn) that lie in shadow: darker than 0.7 of the floor's bright
// end (its 90th percentile of luminance).
std::vector<bool> ShadowedFloor(const RgbaImage& image, int& floorPixels) {
    std::vector<double> luminance;
    std::vector<int> floor;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            if (p[3] == 0 || std::abs(p[0] - p[2]) > 24 || std::abs(p[1] - p[2]) > 24) continue;
            floor.push_back(y * image.width + x);
            luminance.push_back((p[0] + p[1] + p[2]) / 3.0);
        }
    floorPixels = static_cast<int>(floor.size());
    std::vector<bool> shadowed(static_cast<std::size_t>(image.width) * image.height, false);
    if (floor.empty()) return shadowed;
    std::vector<double> sorted = luminance;
    std::sort(sorted.begin(), sorted.end());
    const double bright = sorted[sorted.size() * 9 / 10];
    for (std::size_t i = 0; i < floor.size(); ++i)
        shadowed[static_cast<std::size_t>(floor[i])] = luminance[i] < 0.7 * bright;
    return shadowed;
}

TEST(HostPictures, AModelCastsItsShadowOnTheFloorInSolidWhereTheRayTracerCastsIt) {
    ScopedTempFolder folder;
    const fs::path models = SampleModels();
    ASSERT_FALSE(models.empty()) << "the importer's sample models are not installed";
    const std::string duck = (models / "Collada" / "duck.dae").string();
    const RgbaImage solid = Picture(folder, "duck-solid", {duck, "--mode", "Solid"});
    const RgbaImage traced = Picture(folder, "duck-traced", {duck, "--passes", "8"});
    ASSERT_EQ(solid.width, traced.width);
    int solidFloor = 0, tracedFloor = 0;
    const std::vector<bool> inSolid = ShadowedFloor(solid, solidFloor);
    const std::vector<bool> inTraced = ShadowedFloor(traced, tracedFloor);
    ASSERT_GT(tracedFloor, 2000) << "the floor fills much of the picture";
    int both = 0, either = 0, traced_ = 0;
    for (std::size_t i = 0; i < inSolid.size(); ++i) {
        both += inSolid[i] && inTraced[i];
        either += inSolid[i] || inTraced[i];
        traced_ += inTraced[i];
    }
    ASSERT_GT(traced_, 150) << "the ray tracer's duck casts a shadow";
    EXPECT_GT(both, either / 2) << "the two shadows overlap: " << both << " of " << either;
}

}  // namespace
