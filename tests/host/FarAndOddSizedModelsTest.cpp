// Scenes far from the origin, through PluginMain, built far out as a host might hand them
// over: the engine draws what its float camera can hold as it draws the scene at the origin
// and refuses the rest as bad input, never as memory that ran out and never with a blank
// frame.
//
// The frames are small; with MARVANE_LOOK_DIR set they are written there to be looked at.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/DemoScene.h"
#include "host/FrameRenderer.h"
#include "host/HostImage.h"
#include "host/HostLayer.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"
#include "host/MarvanePlugin.h"
#include "host/RenderModes.h"

namespace {

using namespace marvane_host;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr double kCubeSide = 10.0;
// Mean difference per channel (0 to 255) that two frames of one view may show: the OpenGL
// modes draw the same pixels but for a few on edges; the ray tracer's two passes are noisy
// (about 5 between two frames of the same scene), while a blank or misplaced frame differs
// by 50 and more.
constexpr double kMostOpenGLDifference = 2.0;
constexpr double kMostRayTracedDifference = 12.0;

void Look(const std::string& name, const RgbaImage& picture) {
    const char* folder = std::getenv("MARVANE_LOOK_DIR");
    if (folder == nullptr || picture.pixels.empty()) return;
    std::string error;
    WritePNGFile(std::string(folder) + "/" + name + ".png", picture, error);
}

// The mean difference of the colour channels; infinite for frames of different sizes.
double MeanDifference(const RgbaImage& a, const RgbaImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return INFINITY;
    double sum = 0.0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::fabs(double(a.At(x, y)[c]) - double(b.At(x, y)[c]));
    return sum / (3.0 * a.width * a.height);
}

double MostDifference(const std::string& mode) {
    return mode == "Ray Traced" ? kMostRayTracedDifference : kMostOpenGLDifference;
}

}  // namespace

namespace {

// A 10-unit cube around centre as the host builds a model's scene, but left where it lies,
// with the floor under it when asked for.
bool BuildCubeScene(HostScene& scene, const Float3& centre, bool floor, KivBoundingBox& box,
                    std::string& error) {
    HostMaterialData grey;
    grey.name = "Grey";
    const int32_t material = scene.AddMaterial(grey);
    const float half = 0.5f * static_cast<float>(kCubeSide);
    if (!scene.AddMesh(BoxMesh("Cube", centre, {2 * half, 2 * half, 2 * half}, 0.0f, material))) {
        error = "the cube was refused";
        return false;
    }
    box = {centre[0] - half, centre[0] + half, centre[0],        centre[1] - half, centre[1] + half,
           centre[1],        centre[2] - half, centre[2] + half, centre[2]};
    if (floor && !AddFloorUnder(scene, box)) {
        error = "the floor was refused";
        return false;
    }
    return scene.Finish(error);
}

// One frame of the cube scene in the named mode through the engine's entry point alone.
RenderOutcome RenderCubeScene(MarvanePlugin& plugin, const Float3& centre, bool floor,
                              const std::string& mode) {
    HostScene scene;
    HostTextureStore textures;
    KivBoundingBox box{};
    RenderOutcome failed;
    if (!BuildCubeScene(scene, centre, floor, box, failed.error)) return failed;
    HostLayer layer(plugin, false);
    RenderOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.passes = 2;
    options.camera = FramingCamera(box, 35.0f, float(kWidth) / kHeight);
    options.faceStyle = kRayTracedStyle;
    if (mode != "Ray Traced") {
        // The table is reported once the engine is made: a first frame makes it.
        if (layer.RenderModes().empty()) RenderFrame(layer, scene, textures, options);
        const std::optional<TableMode> row = TableModeOfName(mode, layer.RenderModes());
        if (!row) {
            failed.error = "no mode " + mode;
            return failed;
        }
        ApplyTableMode(*row, options);
    }
    RenderOutcome outcome = RenderFrame(layer, scene, textures, options);
    layer.Finish();
    return outcome;
}

}  // namespace

// Far out, the float depths that OpenGL computes from world coordinates fight when the
// near plane is small beside the coordinates (a floor brings the near plane close): such a
// frame is refused as bad input. Without the floor the near plane lies far enough out for
// Depth Map to draw the cube as at the origin, though the view's frustum cannot be held in
// world floats there; near the origin everything is drawn. The ray tracer draws such a
// scene too, with more speckle the farther out it lies; the program moves a model to the
// origin, where every mode draws it (above).
TEST(FarAndOddSizedModels, TheEngineDrawsAFarSceneRightOrRefusesItAsBadInput) {
    std::string error;
    const std::unique_ptr<MarvanePlugin> plugin =
        MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
    ASSERT_NE(plugin, nullptr) << error;
    struct FarCase {
        Float3 centre;
        bool floor;
        const char* mode;
        bool drawn;
    };
    const FarCase cases[] = {
        {{1e6f, 0, 0}, true, "Solid", false},     {{0, 1e6f, 0}, true, "Solid", false},
        {{0, 0, 1e5f}, true, "Flat", false},      {{1e6f, 0, 0}, false, "Depth Map", true},
        {{0, 1e6f, 0}, false, "Depth Map", true}, {{300.0f, 0, 300.0f}, true, "Solid", true},
    };
    for (const FarCase& c : cases) {
        char label[96];
        std::snprintf(label, sizeof label, "(%g, %g, %g)%s %s", c.centre[0], c.centre[1],
                      c.centre[2], c.floor ? " over the floor" : "", c.mode);
        const RenderOutcome far = RenderCubeScene(*plugin, c.centre, c.floor, c.mode);
        EXPECT_NE(far.engineResult, -108) << label << ": no allocation failed";
        if (!c.drawn) {
            EXPECT_FALSE(far.succeeded) << label << ": drawn where its depths fight";
            EXPECT_EQ(far.engineResult, -30501) << label << ": " << far.error;
            continue;
        }
        ASSERT_TRUE(far.succeeded) << label << ": " << far.error;
        const RenderOutcome origin = RenderCubeScene(*plugin, {0, 0, 0}, c.floor, c.mode);
        ASSERT_TRUE(origin.succeeded) << label << " at the origin: " << origin.error;
        Look(std::string("engine-") + label, far.picture);
        EXPECT_LE(MeanDifference(far.picture, origin.picture), MostDifference(c.mode)) << label;
    }
}
