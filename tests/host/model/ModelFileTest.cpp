// The one reader of a model file's bytes beside the importer: whole or not at all, and its
// look at the first bytes past any length of skipped ones.

#include "host/model/ModelFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;

TEST(ModelFile, ReadsARegularFileWholeAndNothingElse) {
    const ScopedTempFolder folder;
    // Bytes of every value, a NUL among them, over more than one look's worth.
    std::string bytes;
    for (int i = 0; i < 10000; ++i)
        bytes.push_back(static_cast<char>(i * 7 % 256));
    const std::string file = folder.Write("m.bin", bytes);
    const std::string empty = folder.Write("empty.obj", "");
    std::filesystem::create_directory(folder.File("dir.obj"));
    // Opened without a writer, a named pipe would keep the reader waiting.
    ASSERT_EQ(mkfifo(folder.File("pipe.mtl").c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string path;
        std::optional<std::string> whole;
    } cases[] = {
        {"a file", file, bytes},
        {"an empty file", empty, std::string()},
        {"a folder", folder.File("dir.obj"), std::nullopt},
        {"a named pipe", folder.File("pipe.mtl"), std::nullopt},
        {"no file", folder.File("gone.obj"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WholeModelFile(c.path), c.whole);
        const ModelFile opened(c.path);
        EXPECT_EQ(opened.Readable(), c.whole.has_value());
        EXPECT_EQ(opened.Head(4), c.whole ? c.whole->substr(0, 4) : std::string());
    }
}

TEST(ModelFile, FindsTheFirstByteNotSkippedWhereverItLies) {
    const ScopedTempFolder folder;
    for (const std::size_t blanks : {0, 3, 4095, 4096, 4097, 20000}) {
        SCOPED_TRACE(blanks);
        const ModelFile opened(folder.Write("m.gltf", std::string(blanks, ' ') + "{}"));
        EXPECT_EQ(opened.FirstByteNotIn(" \t"), '{');
        const ModelFile blank(folder.Write("b.gltf", std::string(blanks, ' ')));
        EXPECT_EQ(blank.FirstByteNotIn(" \t"), std::nullopt);
    }
}

}  // namespace
