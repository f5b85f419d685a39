// How a run of every mode ends: Ctrl-C stops it at the mode being drawn, no later mode is
// drawn and the run ends with the cancel status; a run in which a mode failed ends with a
// failure status, its summary counting the failures.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/RunRenderer.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCancelledStatus = 130;  // as a shell reports a program that Ctrl-C ended

struct AllModesOutput {
    std::vector<std::string> files;  // the picture that each mode's row names, in order
    std::string summary;             // the last line
};

AllModesOutput ReadOutput(const std::string& out) {
    AllModesOutput read;
    std::istringstream lines(out);
    const std::regex picture("\\S+\\.png");
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("marvane-render: ")) {
            read.summary = line;
            continue;
        }
        std::smatch file;
        if (std::regex_search(line, file, picture)) read.files.push_back(file.str());
    }
    return read;
}

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Ctrl-C once the first mode is drawn: the run stops at the mode it finds, its summary says
// so, and the folder holds the pictures of the modes listed and the contact sheet alone.
TEST(AllModesRun, CtrlCStopsTheLaterModesWithTheCancelStatus) {
    const ScopedTempFolder folder;
    host_tests::StartedProgram program(
        MARVANE_RENDER_PATH, {"--all-modes", folder.Path(), "--size", "48x32", "--passes", "2"});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForOutput("\n", 120.0)) << program.Err();
    program.Signal(SIGINT);
    EXPECT_EQ(program.Wait(), kCancelledStatus) << program.Output() << program.Err();
    const AllModesOutput out = ReadOutput(program.Output());
    std::smatch counts;
    ASSERT_TRUE(std::regex_match(
        out.summary, counts,
        std::regex("marvane-render: cancelled after (\\d+) of (\\d+) modes, 0 failed, wrote .*")))
        << program.Output();
    EXPECT_EQ(std::stoul(counts[1]), out.files.size());
    EXPECT_LT(out.files.size(), std::stoul(counts[2])) << program.Output();
    std::set<std::string> expected(out.files.begin(), out.files.end());
    expected.insert("all.png");
    EXPECT_EQ(FilesIn(folder.Path()), expected) << program.Output();
}

// A model that cannot be read fails every mode that shows it; the modes that draw their own
// scenes are drawn all the same, and the run ends with a failure status.
TEST(AllModesRun, AFailedModeGivesAFailureStatus) {
    const ScopedTempFolder folder;
    std::string err, out;
    const int status = host_tests::RunRenderer({folder.File("missing.obj"), "--all-modes",
                                                folder.Path(), "--size", "48x32", "--passes", "1"},
                                               err, &out);
    EXPECT_EQ(status, 1) << out << err;
    const AllModesOutput read = ReadOutput(out);
    std::smatch counts;
    ASSERT_TRUE(std::regex_match(
        read.summary, counts, std::regex("marvane-render: (\\d+) modes, (\\d+) failed, wrote .*")))
        << out;
    EXPECT_GT(std::stoi(counts[2]), 0);
    EXPECT_LT(std::stoi(counts[2]), std::stoi(counts[1])) << "the volume modes and the preview";
    EXPECT_NE(err.find("no such model"), std::string::npos) << err;
}

}  // namespace
