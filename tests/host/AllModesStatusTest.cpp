// How a run of every mode ends: Ctrl-C stops it at the mode being drawn, no later mode is
// drawn and the run ends with the cancel status; a run in which a mode failed ends with a
// failure status, its summary counting the failures; the help says the size of the pictures
// of a run of every mode and of one.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostImage.h"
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

// The picture's size as WIDTHxHEIGHT, or empty when there is none.
std::string SizeOf(const std::string& picture) {
    marvane_host::RgbaImage image;
    std::string unread;
    if (!marvane_host::ReadImageFile(picture, image, unread)) return {};
    return std::to_string(image.width) + "x" + std::to_string(image.height);
}

// The help's words for the option, from the line that begins with its name to the next
// option's.
std::string HelpOf(const std::string& help, const std::string& option) {
    const std::size_t at = help.find("\n  " + option + " ");
    if (at == std::string::npos) return {};
    return help.substr(at + 1, help.find("\n  -", at + 1) - at - 1);
}

// The sizes that the help gives for a picture of one mode and for a run of every mode are the
// sizes the program draws at when no --size is given.
TEST(AllModesRun, TheHelpSaysTheSizeOfEachRun) {
    const ScopedTempFolder folder;
    std::string err, help;
    ASSERT_EQ(host_tests::RunRenderer({"--help"}, err, &help), 0) << err;
    const std::string one = folder.File("one.png");
    ASSERT_EQ(host_tests::RunRenderer({"--mode", "Solid", "--passes", "1", "-o", one}, err), 0)
        << err;
    // The model cannot be read: the modes that draw their own scenes are drawn alone.
    std::string out;
    host_tests::RunRenderer(
        {folder.File("missing.obj"), "--all-modes", folder.Path(), "--passes", "1"}, err, &out);
    const AllModesOutput run = ReadOutput(out);
    ASSERT_FALSE(run.files.empty()) << out;
    const std::string oneSize = SizeOf(one), allSize = SizeOf(folder.File(run.files.front()));
    ASSERT_FALSE(oneSize.empty());
    ASSERT_FALSE(allSize.empty()) << run.files.front();
    EXPECT_NE(oneSize, allSize);
    const std::string size = HelpOf(help, "--size"), allModes = HelpOf(help, "--all-modes");
    EXPECT_NE(size.find("default " + oneSize), std::string::npos) << size;
    EXPECT_NE(size.find("with --all-modes " + allSize), std::string::npos) << size;
    EXPECT_NE(allModes.find(allSize + " unless --size is given"), std::string::npos) << allModes;
}

}  // namespace
