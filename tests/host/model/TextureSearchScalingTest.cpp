// The texture search of a model as a user's odd files need it: a model that names many
// missing textures beside a folder of many files, or one through hundreds of levels of
// "X/../" in another letter case, costs a listing of each folder, not one for every name
// and level, and a missing bare name no call to the system of its own.

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/HostImage.h"
#include "host/HostTextures.h"
#include "host/model/ModelTextures.h"
#include "host/model/TextureFileSearch.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

// A folder of many files and a folder "X" beside a 1 × 1 "Wanted.png".
class FolderOfFiles {
  public:
    explicit FolderOfFiles(int files) {
        fs::create_directories(Path() / "X");
        for (int i = 0; i < files; ++i)
            std::ofstream(Path() / ("file" + std::to_string(i) + ".png"));
        RgbaImage texture;
        texture.width = texture.height = 1;
        texture.pixels = {10, 200, 30, 255};
        std::string error;
        EXPECT_TRUE(WritePNGFile((Path() / "Wanted.png").string(), texture, error)) << error;
    }
    fs::path Path() const { return mRoot.Path(); }

  private:
    const ScopedTempFolder mRoot;
};

std::string LevelsUpAndDown(int levels) {
    std::string path;
    for (int level = 0; level < levels; ++level)
        path += "x/../";
    return path;
}

// 300 names missing from a folder of 2,000 files, in another letter case than any file there,
// then one that walks 200 levels of "x/../" (the folder is "X") to the texture: the model's
// folder is listed once, however many names and levels lead into it ("X" is only stepped
// through, never searched).
TEST(TextureFileSearch, EachFolderIsListedOnceForManyNamesAndLevels) {
    const FolderOfFiles folder(2000);
    FolderListings listings;
    for (int i = 0; i < 300; ++i)
        EXPECT_TRUE(
            FindTextureFile(folder.Path(), "FILE" + std::to_string(i) + ".PNG.missing", listings)
                .empty());
    const fs::path found =
        FindTextureFile(folder.Path(), LevelsUpAndDown(200) + "WANTED.png", listings);
    EXPECT_EQ(found.filename(), "Wanted.png");
    EXPECT_EQ(listings.Listed(), 1u);
}

// The same through a model's textures: the missing names are one warning that counts them,
// and the texture at the end of the walk is found and decoded.
TEST(TextureFileSearch, ManyMissingNamesAndADeepPathAreWarnedAndFound) {
    const FolderOfFiles folder(2000);
    const aiScene model;
    HostTextureStore store;
    std::vector<std::string> warnings;
    ModelTextures textures(model, folder.Path() / "model.obj", store, warnings);
    for (int i = 0; i < 300; ++i)
        EXPECT_FALSE(textures.Find("FILE" + std::to_string(i) + ".PNG.missing"));
    const std::optional<ModelTextures::Layer> wanted =
        textures.Find(LevelsUpAndDown(200) + "WANTED.png");
    textures.AppendWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "300 textures are missing, FILE0.PNG.missing, FILE1.PNG.missing, "
              "FILE2.PNG.missing and 297 more; their materials keep their colour");
    ASSERT_TRUE(wanted);
    EXPECT_EQ(wanted->name, "Wanted.png");
    EXPECT_EQ(textures.Count(), 1);
}

// A bare name is answered from the model's folder as first listed: one that it holds in no
// letter case is missing without a question to the system for it (a file made since is not
// seen), one that it holds in another case is found.
TEST(TextureFileSearch, BareNamesAreAnsweredFromTheFolderAsListed) {
    const FolderOfFiles folder(3);
    FolderListings listings;
    EXPECT_EQ(FindTextureFile(folder.Path(), "WANTED.PNG", listings).filename(), "Wanted.png");
    std::ofstream(folder.Path() / "late.png") << "made after the listing";
    EXPECT_TRUE(FindTextureFile(folder.Path(), "late.png", listings).empty());
    EXPECT_EQ(FindTextureFile(folder.Path(), "File2.PNG", listings).filename(), "file2.png");
    EXPECT_EQ(FindTextureFile(folder.Path(), "late.png").filename(), "late.png");
    EXPECT_EQ(listings.Listed(), 1u);
}

}  // namespace
