// The texture search of a model as a user's odd files need it: a model that names many
// missing textures beside a folder of many files, or one through hundreds of levels of
// "X/../" in another letter case, costs a listing of each folder, not one for every name
// and level.

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/HostImage.h"
#include "host/HostTextures.h"
#include "host/ModelTextures.h"
#include "tests/host/CpuSeconds.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;
using host_tests::CpuSeconds;
using host_tests::kModelStepBudgetSeconds;
namespace fs = std::filesystem;

// 300 names missing from a folder of 20,000 files, in another letter case than any file
// there, then one that walks 200 levels of "x/../" (the folder is "X") to the texture: each
// missing name is one warning, the walk finds the texture, and the folder is not read again
// for every name and level.
TEST(TextureFileSearch, ManyMissingNamesAndDeepPathsBesideManyFilesTakeLinearTime) {
    const ScopedTempFolder root;
    const fs::path folder = root.Path();
    fs::create_directories(folder / "X");
    for (int i = 0; i < 20000; ++i)
        std::ofstream(folder / ("file" + std::to_string(i) + ".png"));
    RgbaImage texture;
    texture.width = texture.height = 1;
    texture.pixels = {10, 200, 30, 255};
    std::string error;
    ASSERT_TRUE(WritePNGFile((folder / "Wanted.png").string(), texture, error)) << error;
    std::string deep;
    for (int level = 0; level < 200; ++level)
        deep += "x/../";

    const aiScene model;
    HostTextureStore store;
    std::vector<std::string> warnings;
    ModelTextures textures(model, folder, store, warnings);
    std::optional<ModelTextures::Layer> wanted;
    const double seconds = CpuSeconds([&] {
        for (int i = 0; i < 300; ++i)
            EXPECT_FALSE(textures.Find("FILE" + std::to_string(i) + ".PNG.missing"));
        wanted = textures.Find(deep + "WANTED.png");
    });
    EXPECT_LT(seconds, kModelStepBudgetSeconds);
    EXPECT_EQ(warnings.size(), 300u);
    ASSERT_TRUE(wanted);
    EXPECT_EQ(wanted->name, "Wanted.png");
    EXPECT_EQ(textures.Count(), 1);
}

}  // namespace
