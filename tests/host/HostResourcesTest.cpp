// The resource provider over a folder of its own: texts within the capacity, PNG images
// decoded into a draw buffer whose pixels the engine's allocator gives back, the
// high-resolution variant, and names that would leave the folder.

#include "host/HostResources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "host/HostImage.h"
#include "host/HostMemory.h"
#include "state/source/RenderDrawBuffer.h"

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

// Each test gets a folder with the served files in "inner" and a secret one level above it, so a
// name that climbs out would reach a real file.
class HostResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. Tests in one
        // process reuse the path, which is why TearDown removes it.
        folder = fs::temp_directory_path() / ("marvane-resources-" + std::to_string(getpid()));
        fs::create_directories(folder / "inner");
        // Read before the folder is replaced, so that TearDown can put the process-wide setting
        // back for later tests.
        previous = ResourceFolder();
        SetResourceFolder((folder / "inner").string());
        std::ofstream(folder / "inner" / "main_vertex.glsl") << "void main() {}\n";
        std::ofstream(folder / "secret.txt") << "outside";
        std::string error;
        // The two images differ in size and in base value, so a test can tell which of them was
        // decoded.
        ASSERT_TRUE(WritePNGFile((folder / "inner" / "icon.png").string(), Image(3, 2, 10), error));
        ASSERT_TRUE(
            WritePNGFile((folder / "inner" / "icon@2x.png").string(), Image(6, 4, 20), error));
    }
    void TearDown() override {
        SetResourceFolder(previous);
        fs::remove_all(folder);
    }
    static RgbaImage Image(int width, int height, uint8_t base) {
        RgbaImage image;
        image.width = width;
        image.height = height;
        // Byte c of pixel i is base + 4 * i + c. The 6 × 4 image from 20 ends at 115, so no value
        // wraps and each byte is distinct.
        for (int i = 0; i < width * height; ++i)
            for (int c = 0; c < 4; ++c)
                image.pixels.push_back(static_cast<uint8_t>(base + 4 * i + c));
        return image;
    }

    fs::path folder;
    std::string previous;
};

TEST_F(HostResourcesTest, TextArrivesWholeWithinTheCapacity) {
    std::vector<char> buffer(64, 0);
    // The text has 15 characters. Offering 63 of the 64 zeroed bytes leaves a final zero for the
    // string comparison.
    ASSERT_EQ(ProvideResource("main_vertex.glsl", buffer.data(), 63), 0);
    EXPECT_STREQ(buffer.data(), "void main() {}\n");
    std::vector<char> small(8, 0);
    EXPECT_EQ(ProvideResource("main_vertex.glsl", small.data(), 7), kResourceTooLarge);
    EXPECT_EQ(ProvideResource("missing.glsl", buffer.data(), 63), kResourceMissing);
}

TEST_F(HostResourcesTest, NamesWithAFolderPartAreRefused) {
    std::vector<char> buffer(64, 0);
    // The provider already serves from "inner", so the second name leads to no file, yet the
    // answer must be refused and not missing: the name is judged first.
    for (const char* name : {"../secret.txt", "inner/main_vertex.glsl", "/etc/passwd", "..", ""})
        EXPECT_EQ(ProvideResource(name, buffer.data(), 63), kResourceRefused) << name;
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(HostResourcesTest, ImagesArriveAsRGBAInEngineMemory) {
    const ScopedHostMemoryHooks hooks;
    const HostMemoryCounts before = HostMemoryCountsNow();
    for (const int32_t request : {0, kHighResolutionRequest}) {
        RenderDrawBuffer buffer;
        // rowBytes carries the request in and the row stride out: 0 comes back as 12, the
        // high-resolution request as 24.
        buffer.rowBytes = request;
        ASSERT_EQ(ProvideResource("icon.png", reinterpret_cast<char*>(&buffer), sizeof buffer), 0);
        const RgbaImage expected = request == 0 ? Image(3, 2, 10) : Image(6, 4, 20);
        EXPECT_EQ(buffer.imageWidth, expected.width);
        EXPECT_EQ(buffer.imageHeight, expected.height);
        EXPECT_EQ(buffer.rowBytes, expected.width * 4);
        EXPECT_EQ(buffer.bitsPerChannel, 8);
        EXPECT_EQ(buffer.tileRect.right, expected.width);
        EXPECT_EQ(buffer.tileRect.bottom, expected.height);
        ASSERT_NE(buffer.pixels, nullptr);
        EXPECT_EQ(std::memcmp(buffer.pixels, expected.pixels.data(), expected.pixels.size()), 0);
        KivMemoryFree(buffer.pixels);  // as the engine releases it
    }
    const HostMemoryCounts after = HostMemoryCountsNow();
    // One block per image and nothing else. Differences are compared, so blocks from before the
    // test don't matter.
    EXPECT_EQ(after.allocations - before.allocations, 2);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    RenderDrawBuffer tooSmall;
    // For an image the capacity measures the record and not the pixels; falling short gives
    // refused, where a text gives too large.
    EXPECT_EQ(ProvideResource("icon.png", reinterpret_cast<char*>(&tooSmall), 100),
              kResourceRefused);
}

}  // namespace
