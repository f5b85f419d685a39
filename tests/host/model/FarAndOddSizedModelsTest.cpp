// Models far from the origin and of extreme sizes.
//
// Through the program: a cube far from the origin, as building, plant and survey models
// lie, is drawn as the same cube at the origin in the OpenGL modes and by the ray tracer;
// a cube of each size is drawn as the 10-unit cube is, or refused in one line that says
// why, the picture left alone.
//
// Through PluginMain, with the scene built far out as another host might hand it over: the
// engine draws what its float camera can hold as it draws the scene at the origin and
// refuses the rest as bad input, never as memory that ran out and never with a blank frame.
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
#include "tests/host/RunRenderer.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr double kCubeSide = 10.0;
// Mean difference per channel (0 to 255) that two frames of one view may show: the OpenGL
// modes draw the same pixels but for a few on edges; the ray tracer's two passes are noisy
// (about 5 between two frames of the same scene), while a blank or misplaced frame differs
// by 50 and more.
constexpr double kMostOpenGLDifference = 2.0;
constexpr double kMostRayTracedDifference = 12.0;

// An OBJ cube of that side around centre, its corners written to the last digit.
std::string WriteCube(const ScopedTempFolder& shop, const std::string& name,
                      const std::array<double, 3>& centre, double side) {
    const std::string path = shop.File(name);
    std::ofstream obj(path);
    char line[128];
    for (int corner = 0; corner < 8; ++corner) {
        std::snprintf(line, sizeof line, "v %.17g %.17g %.17g\n",
                      centre[0] + (corner & 1 ? 0.5 : -0.5) * side,
                      centre[1] + (corner & 2 ? 0.5 : -0.5) * side,
                      centre[2] + (corner & 4 ? 0.5 : -0.5) * side);
        obj << line;
    }
    obj << "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
    return path;
}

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

struct ProgramRun {
    int status = -1;
    std::string err;
    bool pictureKept = false;  // the earlier picture is as it was
    RgbaImage picture;
};

// The program on the model in the mode, a small frame of two passes, over an earlier picture.
ProgramRun Render(const std::string& model, const std::string& mode, const std::string& picture) {
    const std::string kept = "an earlier picture";
    std::ofstream(picture, std::ios::binary) << kept;
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    ProgramRun run;
    run.status = host_tests::RunProgram(
        MARVANE_RENDER_PATH,
        {model, "-o", picture, "--size", size, "--passes", "2", "--mode", mode}, {}, run.err);
    run.pictureKept = host_tests::Slurp(picture) == kept;
    std::string error;
    if (!run.pictureKept) ReadImageFile(picture, run.picture, error);
    return run;
}

const std::vector<std::string> kProgramModes = {"Solid", "Depth Map", "Ray Traced"};

}  // namespace

// Building, plant and survey coordinates: each axis far out, and a survey's easting and
// northing. Solid draws the floor and its shadow, Depth Map leaves the floor out.
TEST(FarAndOddSizedModels, ACubeFarFromTheOriginIsDrawnAsTheCubeAtTheOrigin) {
    const ScopedTempFolder shop;
    const std::string picture = shop.File("frame.png");
    const std::string origin = WriteCube(shop, "origin.obj", {0, 0, 0}, kCubeSide);
    for (const std::string& mode : kProgramModes) {
        const ProgramRun reference = Render(origin, mode, picture);
        ASSERT_EQ(reference.status, 0) << mode << ": " << reference.err;
        Look("far-origin-" + ModeFileName(mode), reference.picture);
        const std::array<double, 3> offsets[] = {{1e6, 0, 0}, {0, 1e6, 0}, {0, 0, 1e6},
                                                 {1e5, 0, 0}, {0, 0, 1e5}, {5e5, 5e6, 100}};
        for (const auto& offset : offsets) {
            char name[96];
            std::snprintf(name, sizeof name, "far-%g-%g-%g", offset[0], offset[1], offset[2]);
            const ProgramRun far =
                Render(WriteCube(shop, "far.obj", offset, kCubeSide), mode, picture);
            const std::string label = std::string(name) + " " + mode;
            ASSERT_EQ(far.status, 0) << label << ": " << far.err;
            Look(std::string(name) + "-" + ModeFileName(mode), far.picture);
            EXPECT_LE(MeanDifference(far.picture, reference.picture), MostDifference(mode))
                << label;
        }
    }
}

// Every mode draws cubes of sides from about 0.012 to 2e8 as it draws the 10-unit cube; the
// program draws those of 0.02 to 1e8 and refuses the others, which some mode would draw
// blank, cut or misplaced, in one line that gives the size and the sizes it draws.
TEST(FarAndOddSizedModels, ACubeOfEverySizeIsDrawnRightOrRefusedWithTheSizesThatDraw) {
    const ScopedTempFolder shop;
    const std::string picture = shop.File("frame.png");
    std::vector<RgbaImage> references;
    for (const std::string& mode : kProgramModes) {
        const ProgramRun reference =
            Render(WriteCube(shop, "ten.obj", {0, 0, 0}, kCubeSide), mode, picture);
        ASSERT_EQ(reference.status, 0) << mode << ": " << reference.err;
        references.push_back(reference.picture);
    }
    struct SizeCase {
        double side;
        const char* refusal;  // null: drawn
    };
    const SizeCase cases[] = {{1e-30, "below what the engine can frame"},
                              {1e-20, "below what the engine can frame"},
                              {0.01, "below what the engine can frame"},
                              {0.02, nullptr},
                              {1e8, nullptr},
                              {1e9, "beyond what the engine can frame"},
                              {1e11, "beyond what the engine can frame"}};
    for (const SizeCase& size : cases) {
        const std::string model = WriteCube(shop, "cube.obj", {0, 0, 0}, size.side);
        for (std::size_t m = 0; m < kProgramModes.size(); ++m) {
            const std::string& mode = kProgramModes[m];
            char label[96];
            std::snprintf(label, sizeof label, "side %g %s", size.side, mode.c_str());
            const ProgramRun run = Render(model, mode, picture);
            if (size.refusal != nullptr) {
                EXPECT_GT(run.status, 0) << label << ": " << run.err;
                EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << label << run.err;
                EXPECT_NE(run.err.find(size.refusal), std::string::npos) << label << run.err;
                EXPECT_NE(run.err.find("0.02 to 1e+08"), std::string::npos) << label << run.err;
                EXPECT_TRUE(run.pictureKept) << label;
                continue;
            }
            ASSERT_EQ(run.status, 0) << label << ": " << run.err;
            Look(std::string("side-") + std::to_string(size.side) + "-" + ModeFileName(mode),
                 run.picture);
            EXPECT_LE(MeanDifference(run.picture, references[m]), MostDifference(mode)) << label;
        }
    }
}

namespace {

// An OBJ sphere of that radius around centre, 24 segments around and 12 from pole to pole.
std::string WriteSphere(const ScopedTempFolder& shop, const std::string& name,
                        const std::array<double, 3>& centre, double radius) {
    constexpr int kAround = 24, kRings = 12;
    const std::string path = shop.File(name);
    std::ofstream obj(path);
    char line[128];
    for (int ring = 0; ring <= kRings; ++ring)
        for (int step = 0; step < kAround; ++step) {
            const double polar = M_PI * ring / kRings, azimuth = 2.0 * M_PI * step / kAround;
            std::snprintf(line, sizeof line, "v %.17g %.17g %.17g\n",
                          centre[0] + radius * std::sin(polar) * std::cos(azimuth),
                          centre[1] + radius * std::cos(polar),
                          centre[2] + radius * std::sin(polar) * std::sin(azimuth));
            obj << line;
        }
    for (int ring = 0; ring < kRings; ++ring)
        for (int step = 0; step < kAround; ++step) {
            const int a = ring * kAround + step + 1, b = ring * kAround + (step + 1) % kAround + 1;
            obj << "f " << a << " " << a + kAround << " " << b + kAround << " " << b << "\n";
        }
    return path;
}

}  // namespace

// The importer holds coordinates in single-precision floats, about 7 digits: far out they
// step by more than a small model can lose. The step at the farthest coordinate, against the
// model's largest side, decides: above a thousandth a warning names it and the model is drawn,
// above a tenth the model is refused in one line that names it; below, nothing is said.
TEST(FarAndOddSizedModels, CoordinatesRoundedVisiblyByTheReaderAreWarnedOfOrRefused) {
    const ScopedTempFolder shop;
    const std::string picture = shop.File("frame.png");
    enum class Said { Nothing, Warning, Refusal };
    struct Case {
        const char* what;
        std::string model;
        Said said;
        const char* step;  // as the line gives it
    } cases[] = {
        {"a 0.02-unit cube at x = 1e6", WriteCube(shop, "a.obj", {1e6, 0, 0}, 0.02), Said::Refusal,
         "step by 0.0625,"},
        {"a 10-unit cube at x = 1e8", WriteCube(shop, "b.obj", {1e8, 0, 0}, kCubeSide),
         Said::Refusal, "step by 8,"},
        {"a 10-unit cube at y = 1e8", WriteCube(shop, "c.obj", {0, 1e8, 0}, kCubeSide),
         Said::Refusal, "step by 8,"},
        {"a sphere of radius 5 at a survey's coordinates",
         WriteSphere(shop, "d.obj", {500000.37, 5000000.61, 100.13}, 5.0), Said::Warning,
         "step by 0.5,"},
        {"a 10-unit cube at x = 1e6", WriteCube(shop, "e.obj", {1e6, 0, 0}, kCubeSide),
         Said::Warning, "step by 0.0625,"},
        {"a 10-unit cube at x = 1e5", WriteCube(shop, "f.obj", {1e5, 0, 0}, kCubeSide),
         Said::Nothing, nullptr},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Render(c.model, "Solid", picture);
        if (c.said == Said::Nothing) {
            EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
            EXPECT_EQ(run.err, "") << c.what;
            continue;
        }
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << run.err;
        EXPECT_NE(run.err.find(c.step), std::string::npos) << c.what << ": " << run.err;
        if (c.said == Said::Warning) {
            EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
            EXPECT_EQ(run.err.rfind("marvane-render: warning: the model's coordinates reach", 0),
                      0u)
                << c.what << ": " << run.err;
            EXPECT_FALSE(run.pictureKept) << c.what << ": drawn";
        } else {
            EXPECT_EQ(run.status, 1) << c.what << ": " << run.err;
            EXPECT_NE(run.err.find("cannot frame the model"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("its shape is lost"), std::string::npos) << run.err;
            EXPECT_TRUE(run.pictureKept) << c.what;
        }
    }
}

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
