// The reference host on this machine's full OpenGL tier: the program lists the engine's 31
// render modes and renders them all, and a frame in a GL mode (Solid) through the host's own
// frame renderer comes back with the scene in it.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/FrameRenderer.h"
#include "host/HostLayer.h"
#include "host/HostProgress.h"
#include "host/MarvanePlugin.h"
#include "host/RenderModes.h"
#include "tests/host/HostTestScenes.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

// A mode's name with a hyphen for each run of characters other than letters and digits, and
// none at either end.
std::string FileStem(const std::string& name) {
    std::string stem;
    bool gap = false;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            gap = true;
            continue;
        }
        if (gap && !stem.empty()) stem += '-';
        stem += c;
        gap = false;
    }
    return stem;
}

using namespace marvane_host;

// The program's standard output for the arguments (a fixed command, no outside text).
std::string ProgramOutput(const char* arguments) {
    const std::string command = std::string(MARVANE_RENDER_PATH) + " " + arguments + " 2>/dev/null";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
        out += chunk;
    pclose(pipe);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::istringstream lines(text);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    return rows;
}

// The mode names of a listing whose lines begin with the name in a column of 36.
std::vector<std::string> ModeNames(const std::vector<std::string>& rows) {
    std::vector<std::string> names;
    for (const std::string& row : rows) {
        std::string name = row.substr(0, 36);
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
    }
    return names;
}

constexpr std::size_t kTableModes = 31;
constexpr std::size_t kRayTracedModes = 2 + 3;  // Ray Traced, the preview, with primitives

}  // namespace

// A header line, the engine's rows as --mode names them, the two styles every host offers,
// then the ray-traced styles with primitives.
TEST(HostGLTier, ListModesPrintsTheFullTable) {
    const std::vector<std::string> rows = Lines(ProgramOutput("--list-modes"));
    ASSERT_EQ(rows.size(), 1u + kTableModes + kRayTracedModes);
    EXPECT_EQ(rows[1].rfind("Volume Normal ", 0), 0u) << rows[1];
    EXPECT_EQ(rows[6].rfind("Solid ", 0), 0u) << rows[6];
    EXPECT_NE(rows[6].find("faces"), std::string::npos) << "Solid: " << rows[6];
    EXPECT_EQ(rows[31].rfind("Sketch", 0), 0u) << rows[31];
    EXPECT_EQ(rows[32].rfind("Ray Traced", 0), 0u) << rows[32];
}

TEST(HostGLTier, SolidFrameOfTheReferenceHostShowsTheScene) {
    ResetCancel();
    std::string error;
    std::unique_ptr<MarvanePlugin> plugin =
        MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
    ASSERT_NE(plugin, nullptr) << error;
    HostScene scene;
    HostTextureStore textures;
    ASSERT_TRUE(host_tests::BuildSmallScene(scene, textures, error)) << error;
    HostLayer layer(*plugin, false);
    RenderOptions options;
    options.width = 64;
    options.height = 48;
    options.faceStyle = 4;  // Solid, a row of the faces group
    options.camera = HostCamera{{0.0f, 1.0f, 6.0f}, {0.0f, 1.0f, 0.0f}, 30.0f};
    const RenderOutcome outcome = RenderFrame(layer, scene, textures, options);
    ASSERT_TRUE(outcome.succeeded) << outcome.error;
    EXPECT_EQ(layer.RenderModes().size(), 31u);
    EXPECT_EQ(layer.Record().gpuUsable, 1);
    const uint8_t* middle = outcome.picture.At(32, 24);
    EXPECT_EQ(middle[3], 255);
    EXPECT_GT(middle[0], 2 * middle[1]) << "the red ball";
    EXPECT_EQ(layer.Finish(), 0);
}

// Every mode, the table's rows and the ray tracer's, into its own picture and the contact
// sheet, a line a mode under the name that --list-modes gives it and with the file it wrote:
// all succeed, the two styles of the multi-pass graph too, on the demo and on a model.
TEST(HostGLTier, AllModesRendersEveryModeAndTheContactSheet) {
    const std::vector<std::string> listed = Lines(ProgramOutput("--list-modes"));
    ASSERT_GT(listed.size(), 1u);
    const std::vector<std::string> names =
        ModeNames(std::vector<std::string>(listed.begin() + 1, listed.end()));
    for (const char* model : {"", "/usr/share/glmark2/models/cube.3ds"}) {
        ScopedTempFolder folder;
        const std::vector<std::string> rows = Lines(ProgramOutput(
            (std::string(model) + " --all-modes " + folder.Path() + " --size 48x32 --passes 2")
                .c_str()));
        ASSERT_EQ(rows.size(), kTableModes + kRayTracedModes + 1u) << model;
        EXPECT_EQ(ModeNames(std::vector<std::string>(rows.begin(), rows.end() - 1)), names)
            << model;
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            const bool fine = rows[i].size() >= 2 && rows[i].substr(rows[i].size() - 2) == "ok";
            EXPECT_TRUE(fine) << model << ": " << rows[i];
            // The row names its file, the mode's name with a hyphen for each run of spaces and
            // signs, as the README says, and the file is there.
            const std::string file = FileStem(names[i]) + ".png";
            EXPECT_NE(rows[i].find("  " + file + " "), std::string::npos) << rows[i];
            EXPECT_TRUE(std::filesystem::is_regular_file(folder.File(file))) << file;
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                std::filesystem::directory_iterator()),
                  static_cast<std::ptrdiff_t>(rows.size()))
            << model << ": a picture a mode and the contact sheet, nothing else";
        for (const char* name :
             {"Solid", "Depth-Map", "Volume-Normal", "Edges-Constant", "Vertices-Bounding-Box",
              "Stereo-Red-Blue", "Sketch", "Cartoon", "Ray-Traced", "Material-Preview",
              "Ray-Traced-Bounding-Box", "all"})
            EXPECT_TRUE(std::filesystem::exists(folder.File(std::string(name) + ".png")))
                << model << ": " << name;
    }
}

// Faces rows go by their own names, the other groups' rows with the group in front.
TEST(HostGLTier, TableModesAreNamedWithTheirGroup) {
    const std::vector<RenderModeRow> table = {
        {"@@@/x/Flat=Flat", "Flat", "faces", 0, 2},
        {"@@@/x/Flat=Flat", "Flat", "edges", 0, 2},
        {"@@@/x/Anaglyph=Red/Blue", "Red/Blue", "stereo", 0, 0x4000},
    };
    const auto faces = TableModeOfName("flat", table);
    ASSERT_TRUE(faces);
    EXPECT_EQ(faces->group, "faces");
    const auto edges = TableModeOfName("Edges Flat", table);
    ASSERT_TRUE(edges);
    EXPECT_EQ(edges->group, "edges");
    const auto stereo = TableModeOfName("stereo red-blue", table);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->style, 0x4000u);
    EXPECT_EQ(ModeFileName(stereo->name), "Stereo-Red-Blue");
    EXPECT_FALSE(TableModeOfName("Vertices Flat", table));
}
