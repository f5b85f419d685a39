// The process that reads a model apart from the program, seen from outside: it ends with the
// program however the program ends, even one stopped in the middle of a read; and a fault in
// the host's own code, in the program after the fork or in the child, prints its report on
// standard error rather than vanishing into the capture of what the importer prints.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/RunRenderer.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The state letter of a process ('R', 'S', 'T', 'Z', ...), its parent and the processor
// time it has had in clock ticks, from /proc/ID/stat: "ID (NAME) STATE PARENT ...", the name
// in parentheses free to hold any sign. Read with the system's own calls: a stream's read of
// the file of a process that ends meanwhile throws.
struct ProcessStatus {
    char state = 0;
    pid_t parent = 0;
    long ticks = 0;
};

std::optional<ProcessStatus> StatusOf(pid_t id) {
    const int descriptor = open(("/proc/" + std::to_string(id) + "/stat").c_str(), O_RDONLY);
    if (descriptor < 0) return std::nullopt;
    char buffer[1024];
    const ssize_t length = read(descriptor, buffer, sizeof buffer);
    close(descriptor);
    if (length <= 0) return std::nullopt;
    const std::string text(buffer, static_cast<std::size_t>(length));
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(nameEnd + 1));
    ProcessStatus status;
    rest >> status.state >> status.parent;
    // Fields 5 to 13 come before the user and system times.
    std::string skipped;
    for (int field = 5; field <= 13; ++field)
        rest >> skipped;
    long user = 0, system = 0;
    rest >> user >> system;
    if (!rest) return std::nullopt;
    status.ticks = user + system;
    return status;
}

// Whether the process has run for at least ticks clock ticks within seconds: well past the
// first steps of a child, where it ties its life to its parent's.
bool HasRunFor(pid_t id, long ticks, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        const std::optional<ProcessStatus> status = StatusOf(id);
        if (!status || status->state == 'Z') return false;
        if (status->ticks >= ticks) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The first process found whose parent is parent, within seconds; 0 when none is.
pid_t FirstChildOf(pid_t parent, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const pid_t id = static_cast<pid_t>(std::stol(name));
            if (const std::optional<ProcessStatus> status = StatusOf(id);
                status && status->parent == parent && status->state != 'Z')
                return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

// Whether the process has ended (gone, or a zombie that nobody has reaped yet) within
// seconds.
bool EndsWithin(pid_t id, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const std::optional<ProcessStatus> status = StatusOf(id);
        if (!status || status->state == 'Z' || status->state == 'X') return true;
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A strip of triangles long enough that the importer takes a good part of a second over it.
std::string SlowModel(const ScopedTempFolder& folder) {
    constexpr int kVertices = 300000;
    const std::string path = folder.File("slow.obj");
    std::ofstream file(path);
    for (int v = 0; v < kVertices; ++v)
        file << "v " << v % 1000 << ' ' << v / 1000 << ' ' << v % 7 << '\n';
    for (int v = 1; v + 2 <= kVertices; ++v)
        file << "f " << v << ' ' << v + 1 << ' ' << v + 2 << '\n';
    return path;
}

// The reading child, stopped in the middle of its read so that it would never end by
// itself, ends with the program however the program is ended.
TEST(ReadingChild, EndsWithTheProgramEvenWhenStopped) {
    const ScopedTempFolder folder;
    const std::string model = SlowModel(folder);
    for (const int ending : {SIGTERM, SIGKILL}) {
        host_tests::StartedProgram program(
            MARVANE_RENDER_PATH,
            {model, "--mode", "Solid", "--size", "32x24", "-o", folder.File("slow.png")});
        ASSERT_TRUE(program.Started());
        const pid_t child = FirstChildOf(program.Id(), 60.0);
        ASSERT_NE(child, 0) << "no reading child was seen: " << program.Err();
        // Stopped only once it reads: a child stopped in the instant between the fork and
        // its first step has not yet asked to end with its parent.
        ASSERT_TRUE(HasRunFor(child, 2, 60.0)) << "the reading child did not read";
        kill(child, SIGSTOP);
        program.Signal(ending);
        program.Wait();
        EXPECT_EQ(program.EndingSignal(), ending) << program.Err();
        const bool ended = EndsWithin(child, 10.0);
        EXPECT_TRUE(ended) << strsignal(ending) << ": the reading child " << child
                           << " outlived the program";
        if (!ended) kill(child, SIGKILL);
    }
}

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// A check that fails in the host's own code, after the program forked its reading child
// (while it takes the scene back and prepares it) or in the child outside the importer,
// prints its report as a line of its own. The program's own fault ends it, as a failed
// check does; the child's is a refusal that names the program's code, not the importer.
TEST(ReadingChild, AFaultInTheHostsOwnCodePrintsItsReport) {
    const ScopedTempFolder folder;
    const std::string model = folder.File("square.obj");
    std::ofstream(model) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";
    const std::string report = "check failed: the program's own fault";
    for (const char* side : {"program", "child"}) {
        std::string err;
        const int status = host_tests::RunProgram(
            MARVANE_RENDER_FAULTING_PATH,
            {model, "--mode", "Solid", "--size", "32x24", "-o", folder.File("square.png")},
            {std::string("MARVANE_FAULT_IN=") + side}, err);
        const std::vector<std::string> lines = Lines(err);
        // Its own line, not the last message quoted in a refusal.
        const bool reported = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(report) != std::string::npos && !l.starts_with("marvane-render:");
        });
        EXPECT_TRUE(reported) << side << ": " << err;
        if (std::string(side) == "program") {
            EXPECT_EQ(status, -1) << err;
            continue;
        }
        EXPECT_EQ(status, 1) << err;
        EXPECT_NE(err.find("marvane-render: cannot read the model " + model +
                           ": the program's own code failed while reading it"),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find("the importer failed"), std::string::npos) << err;
    }
}

}  // namespace
