// Models read into a host scene: the sample models' invalid files are each refused with one
// line of reason and add nothing; a textured model brings its texture along; and the
// renderer program, run as a user runs it, answers a bad model or option with one line and
// a failure status and leaves an existing picture alone.

#include "host/ModelImport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostMemory.h"
#include "host/HostScene.h"
#include "host/HostTextures.h"

extern char** environ;

namespace {

using namespace marvane_host;
namespace fs = std::filesystem;

// The sample models' folder (the project's package list installs them), or empty when they
// are missing, which fails the tests that need them.
fs::path SampleModels() {
    for (const char* folder : {"/usr/share/assimp-testmodels/models", "/usr/share/assimp/models"})
        if (fs::is_directory(folder)) return folder;
    return {};
}

std::vector<fs::path> InvalidModels() {
    std::vector<fs::path> files;
    const fs::path root = SampleModels();
    if (root.empty()) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "invalid"))
        if (entry.is_regular_file() && entry.path().filename() != "readme.txt")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ModelImport, EveryInvalidSampleIsRefusedWithOneLine) {
    const std::vector<fs::path> files = InvalidModels();
    ASSERT_FALSE(files.empty()) << "the sample models (assimp-testmodels) are not installed";
    const ScopedHostMemoryHooks hooks;
    for (const fs::path& file : files) {
        HostScene scene;
        HostTextureStore textures;
        ModelSummary summary;
        std::string error;
        EXPECT_FALSE(ImportModel(file.string(), scene, textures, summary, error)) << file;
        EXPECT_FALSE(error.empty()) << file;
        EXPECT_EQ(error.find('\n'), std::string::npos) << file << ": " << error;
        EXPECT_EQ(scene.MeshCount(), 0) << file;
    }
}

TEST(ModelImport, MissingAndEmptyFilesAreRefused) {
    HostScene scene;
    HostTextureStore textures;
    ModelSummary summary;
    std::string error;
    EXPECT_FALSE(ImportModel("/no/such/model.obj", scene, textures, summary, error));
    EXPECT_NE(error.find("no such model"), std::string::npos) << error;
    const fs::path empty =
        fs::temp_directory_path() / ("marvane-empty-" + std::to_string(getpid()) + ".obj");
    std::ofstream{empty};
    EXPECT_FALSE(ImportModel(empty.string(), scene, textures, summary, error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
    fs::remove(empty);
}

TEST(ModelImport, ATexturedModelBringsItsTextureAndPreparesCleanly) {
    const fs::path root = SampleModels();
    ASSERT_TRUE(!root.empty() && fs::exists(root / "OBJ" / "spider.obj"))
        << "the sample models (assimp-testmodels) are not installed";
    HostScene scene;
    HostTextureStore textures;
    ModelSummary summary;
    std::string error;
    ASSERT_TRUE(
        ImportModel((root / "OBJ" / "spider.obj").string(), scene, textures, summary, error))
        << error;
    EXPECT_GT(summary.meshes, 1);
    EXPECT_GT(summary.textures, 0) << "the texture named with a backslash path is found";
    ASSERT_TRUE(scene.Finish(error)) << error;
    EXPECT_EQ(scene.MeshCount(), summary.meshes);
    EXPECT_GE(scene.TriangleCount(), summary.triangles);
    EXPECT_LT(scene.Box().xMin, scene.Box().xMax);
}

// Runs the program with the arguments; its exit status, and its standard error in err.
int RunRenderer(const std::vector<std::string>& arguments, std::string& err) {
    const fs::path errFile =
        fs::temp_directory_path() / ("marvane-render-err-" + std::to_string(getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all = {MARVANE_RENDER_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, MARVANE_RENDER_PATH, &actions, nullptr, argv.data(), environ) == 0)
        waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    err = Slurp(errFile);
    fs::remove(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MarvaneRenderProgram, FailuresAreOneLineAndLeaveThePictureAlone) {
    const fs::path picture =
        fs::temp_directory_path() / ("marvane-kept-" + std::to_string(getpid()) + ".png");
    const std::string kept = "an earlier picture";
    std::ofstream(picture, std::ios::binary) << kept;

    std::vector<std::vector<std::string>> runs = {
        {"/no/such/model.obj", "-o", picture.string()},
        {"-o", picture.string(), "--size", "0x10"},
        {"-o", picture.string(), "--size", "wide"},
        {"-o", picture.string(), "--passes", "0"},
        {"-o", picture.string(), "--mode", "No Such Mode"},
        {"-o", picture.string(), "--no-such-option"},
    };
    // The importer takes long over the file that asks for more memory than there is; the
    // library test above reads it, this one takes the other kinds of invalid file.
    for (const char* name : {"empty.obj", "malformed.obj", "malformed2.obj", "emptyIrrMesh.xml"})
        if (const fs::path root = SampleModels(); !root.empty())
            runs.push_back(
                {(root / "invalid" / name).string(), "-o", picture.string(), "--size", "32x24"});
    for (const std::vector<std::string>& run : runs) {
        std::string err;
        const int status = RunRenderer(run, err);
        const std::string what = run.front() + " " + run.back();
        EXPECT_NE(status, 0) << what;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << what << ": " << err;
        EXPECT_EQ(Slurp(picture), kept) << what;
    }
    fs::remove(picture);
}

}  // namespace
