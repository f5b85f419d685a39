// Models made on other machines, as a user gets them from the reference host: texture paths
// written with backslashes, from another machine's root or drive and in another letter case
// are found from the model's folder (and nowhere else), so that the sample Collada globe that
// asks for "\..\LWO\LWO2\MappingModes\EarthCylindric.jpg" is drawn with its map.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/HostImage.h"
#include "host/TextureFileSearch.h"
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

// The program's picture of the model in the mode, without a floor and with the layer's
// transparency; the warnings it printed go to err. Empty (with a failure) when the run fails.
RgbaImage Picture(const ScopedTempFolder& folder, const fs::path& model, const std::string& mode,
                  std::string& err) {
    const std::string name = model.stem().string() + "-" + mode;
    const std::string file = folder.File(name + ".png");
    EXPECT_EQ(host_tests::RunRenderer(
                  {model.string(), "--mode", mode, "--no-floor", "--transparent", "--passes", "6",
                   "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-o", file},
                  err),
              0)
        << name << ": " << err;
    RgbaImage image;
    std::string error;
    if (!ReadImageFile(file, image, error)) ADD_FAILURE() << name << ": " << error;
    kivtest::KeepLookPNG("other-machines-" + name + ".png", image.pixels.data(), image.width,
                         image.height);
    return image;
}

void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "texels";
}

}  // namespace

// A model folder with textures in it, in a subfolder and in a sibling folder, the names in
// another case than the model writes them. Every written form finds the file its model
// meant, through the model's own folder: a root or drive of the other machine does not lead
// out of it, nothing is expanded, and a folder or a missing file is no texture.
TEST(TextureFileSearch, PathsWrittenOnOtherMachinesAreFoundFromTheModelsFolder) {
    const ScopedTempFolder root;
    const fs::path models = fs::path(root.Path()) / "models";
    Touch(models / "Textures" / "Wood.PNG");
    Touch(models / "Textures" / "wood.png");
    Touch(models / "beside.png");
    Touch(models / "$HOME" / "notes.png");
    Touch(fs::path(root.Path()) / "maps" / "earthCylindric.jpg");
    fs::create_directories(models / "folder.png");
    struct Case {
        const char* written;
        const char* found;  // under the temporary root; empty: none
    } cases[] = {
        {"beside.png", "models/beside.png"},
        {"Textures\\Wood.PNG", "models/Textures/Wood.PNG"},
        {"./Textures/wood.png", "models/Textures/wood.png"},
        // No exact match: the first of the names that match in any case.
        {"textures\\WOOD.png", "models/Textures/Wood.PNG"},
        {"\\..\\MAPS\\EarthCylindric.jpg", "maps/earthCylindric.jpg"},
        {"..\\maps\\earthCylindric.jpg", "maps/earthCylindric.jpg"},
        // Another machine's root, drive or folders: the file name beside the model.
        {"C:\\Users\\someone\\Desktop\\BESIDE.png", "models/beside.png"},
        {"/home/someone/beside.png", "models/beside.png"},
        {"D:beside.png", "models/beside.png"},
        {"~/beside.png", "models/beside.png"},
        {"$HOME/notes.png", "models/$HOME/notes.png"},
        // A root does not reach this machine's files.
        {"/etc/hostname", ""},
        {"\\\\server\\share\\hostname", ""},
        {"folder.png", ""},
        {"Textures", ""},
        {"missing.png", ""},
        {"", ""},
        {"\\", ""},
    };
    for (const Case& c : cases) {
        const fs::path found = FindTextureFile(models, c.written);
        if (*c.found == 0) {
            EXPECT_TRUE(found.empty()) << c.written << " found " << found;
            continue;
        }
        std::error_code code;
        EXPECT_TRUE(fs::equivalent(found, fs::path(root.Path()) / c.found, code))
            << c.written << " found " << found << ", not " << c.found;
        EXPECT_EQ(found.filename(), fs::path(c.found).filename()) << c.written;
    }
}

// The sample globes' map is named with backslashes, from a root and in another case: found,
// it colours them in OpenGL as in the ray tracer (a white globe without it), and no warning
// calls it missing.
TEST(ModelsFromOtherMachines, ABackslashPathInAnotherCaseTexturesTheModel) {
    const fs::path model = SampleModels() / "Collada" / "earthCylindrical.DAE";
    ASSERT_TRUE(fs::is_regular_file(model)) << "the sample models are not installed";
    const ScopedTempFolder folder;
    struct Share {
        int drawn = 0;
        double ocean = 0.0;  // of the drawn pixels, where blue leads red clearly
        double mean[3] = {0.0, 0.0, 0.0};
    };
    const auto measure = [](const RgbaImage& image) {
        Share share;
        int ocean = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = image.At(x, y);
                if (p[3] < 250) continue;
                ++share.drawn;
                ocean += p[2] > p[0] + 30;
                for (int c = 0; c < 3; ++c)
                    share.mean[c] += p[c];
            }
        share.ocean = double(ocean) / std::max(share.drawn, 1);
        for (double& m : share.mean)
            m /= std::max(share.drawn, 1);
        return share;
    };
    std::string solidErr, tracedErr;
    const Share solid = measure(Picture(folder, model, "Solid", solidErr));
    const Share traced = measure(Picture(folder, model, "Ray Traced", tracedErr));
    EXPECT_EQ(solidErr.find("missing"), std::string::npos) << solidErr;
    EXPECT_EQ(tracedErr.find("missing"), std::string::npos) << tracedErr;
    ASSERT_GT(solid.drawn, 1000);
    ASSERT_GT(traced.drawn, 1000);
    EXPECT_GT(solid.ocean, 0.25) << "the map's oceans in Solid";
    EXPECT_GT(traced.ocean, 0.25) << "the map's oceans in the ray tracer";
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(solid.mean[c], traced.mean[c], 25.0) << "channel " << c;
}
