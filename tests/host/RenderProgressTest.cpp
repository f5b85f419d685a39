// What a user waiting for a render is shown: the time left estimated from the passes done
// after the first (which also builds the engine's scene), none before; on a terminal, what
// model is being read and how long that took, then the bar; and a closing line that counts
// the model's reading in the run's time and says "1 pass".

#include "host/RenderProgress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/RunRenderer.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;

// The lines the program left, split at line ends and at the carriage returns that rewrite a
// terminal line in place.
std::vector<std::string> ShownLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (!line.empty()) lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// A small model file: two triangles of a square.
std::string SquareModel(const ScopedTempFolder& folder) {
    const std::string path = folder.File("square.obj");
    std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";
    return path;
}

}  // namespace

// A render of 10 passes of 4 tiles whose first pass takes 5 s and every later one 1 s: no
// estimate while the first two passes run, then the time that is truly left at every tile.
TEST(RenderProgress, TheTimeLeftComesFromThePassesAfterTheFirst) {
    constexpr int kPasses = 10, kTiles = 4;
    constexpr double kFirst = 5.0, kLater = 1.0;
    const double total = kFirst + (kPasses - 1) * kLater;
    PassProgress progress(0.0, kPasses);
    EXPECT_FALSE(progress.SecondsLeft(0.0));
    for (int pass = 0; pass < kPasses; ++pass)
        for (int tile = 0; tile < kTiles; ++tile) {
            const double took = pass == 0 ? kFirst : kLater;
            const double passStart = pass == 0 ? 0.0 : kFirst + (pass - 1) * kLater;
            const double now = passStart + took * (tile + 1) / kTiles;
            progress.TileDone(now, pass, tile, kTiles);
            const std::string where =
                "pass " + std::to_string(pass) + " tile " + std::to_string(tile);
            EXPECT_NEAR(progress.Fraction(), (pass + (tile + 1.0) / kTiles) / kPasses, 1e-12)
                << where;
            const std::string bar = ProgressBarText(progress, now);
            const bool secondDone = pass > 1 || (pass == 1 && tile + 1 == kTiles);
            if (!secondDone) {
                EXPECT_FALSE(progress.SecondsLeft(now)) << where;
                EXPECT_EQ(bar.find("left"), std::string::npos) << where << ": " << bar;
                continue;
            }
            ASSERT_TRUE(progress.SecondsLeft(now)) << where;
            // Between tiles the time left is what the schedule still holds.
            EXPECT_NEAR(*progress.SecondsLeft(now), total - now, 1e-9) << where;
            EXPECT_NE(bar.find("about " + FormatDuration(total - now) + " left"), std::string::npos)
                << where << ": " << bar;
        }
    EXPECT_NE(ProgressBarText(progress, total).find("pass 10/10"), std::string::npos);
}

TEST(RenderProgress, DurationsAndPassCountsReadAsWords) {
    const struct {
        double seconds;
        const char* text;
    } durations[] = {{0.04, "0.0 s"}, {10.9, "10.9 s"}, {59.94, "59.9 s"},
                     {59.96, "1:00"}, {87.0, "1:27"},   {3725.0, "62:05"}};
    for (const auto& d : durations)
        EXPECT_EQ(FormatDuration(d.seconds), d.text) << d.seconds;
    EXPECT_EQ(CountOfPasses(1), "1 pass");
    EXPECT_EQ(CountOfPasses(0), "0 passes");
    EXPECT_EQ(CountOfPasses(24), "24 passes");
}

// The closing line counts the passes in words and the model's reading in the run's time,
// which is never shorter than the reading.
TEST(RenderProgressProgram, TheLastLineCountsThePassesAndTheReading) {
    const ScopedTempFolder folder;
    const std::string model = SquareModel(folder);
    const std::string picture = folder.File("square.png");
    const std::regex closing(
        "marvane-render: (\\d+) (pass|passes) in ([0-9.]+) s \\(([0-9.]+) s reading the "
        "model\\), wrote (.*)\n");
    for (const char* mode : {"Solid", "Ray Traced"}) {
        std::string err, out;
        ASSERT_EQ(host_tests::RunRenderer(
                      {model, "--mode", mode, "--passes", "2", "--size", "32x24", "-o", picture},
                      err, &out),
                  0)
            << err;
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(out, parts, closing)) << mode << ": " << out;
        const int passes = std::stoi(parts[1]);
        EXPECT_EQ(passes, std::string(mode) == "Solid" ? 1 : 2) << out;
        EXPECT_EQ(parts[2], passes == 1 ? "pass" : "passes") << out;
        EXPECT_LE(std::stod(parts[4]), std::stod(parts[3]) + 0.05) << out;
        EXPECT_EQ(parts[5], picture) << out;
    }
}

// On a terminal the model's reading is a line that names it and then gives its triangles and
// time; the bar that follows counts the passes and shows no estimate before the second pass
// has finished, and one after.
TEST(RenderProgressProgram, ATerminalShowsTheReadingThenTheBar) {
    const ScopedTempFolder folder;
    const std::string model = SquareModel(folder);
    std::string terminal;
    ASSERT_EQ(
        host_tests::RunRendererOnTerminal(
            {model, "--passes", "5", "--size", "32x24", "-o", folder.File("square.png")}, terminal),
        0)
        << terminal;
    const std::vector<std::string> lines = ShownLines(terminal);
    ASSERT_GE(lines.size(), 4u) << terminal;
    EXPECT_EQ(lines[0], "marvane-render: reading " + model + " ...");
    EXPECT_TRUE(std::regex_match(
        lines[1],
        std::regex("marvane-render: read " + std::regex_replace(model, std::regex("[.]"), "[.]") +
                   " \\(2 triangles\\) in [0-9.]+ s")))
        << lines[1];
    const std::regex bar(
        "marvane-render: \\[[#.]{40}\\] pass (\\d)/5  [0-9.]+ s(, about [0-9.]+ s "
        "left)?");
    int bars = 0, estimates = 0;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::smatch parts;
        if (!std::regex_match(lines[i], parts, bar)) continue;
        ++bars;
        const int pass = std::stoi(parts[1]);
        const bool estimate = parts[2].matched;
        estimates += estimate;
        // "pass 3/5" is shown from the moment the second pass has finished.
        EXPECT_EQ(estimate, pass >= 3) << lines[i];
    }
    EXPECT_EQ(bars, 5) << terminal << " (one host tile a pass)";
    EXPECT_GE(estimates, 3);
}
