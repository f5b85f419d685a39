// The process that reads a model apart from the program, seen from outside: it ends with the
// program however the program ends, even one stopped in the middle of a read; a fault in the
// host's own code, in the program after the fork or in the child, prints its report on
// standard error rather than vanishing into the capture of what the importer prints; a fork
// that the system refuses is said as such; and what the importer logs crosses with its
// repeats counted and its flood bounded.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/model/ImporterLog.h"
#include "host/model/IsolatedModelRead.h"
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

// The system's calls of this machine as a filter knows them; none where the test has no
// filter for it.
#if defined(__x86_64__)
constexpr uint32_t kFilteredArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kFilteredArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kFilteredArchitecture = 0;
#endif

// The status of a test's child that could not set its filter.
constexpr int kNoFilter = 125;

// Refuses every fork of the calling process and of what it runs, as a machine at its limit of
// processes does (EAGAIN): a clone that shares no memory with its caller. Threads (a clone
// that does) pass; clone3, whose flags a filter cannot see, answers that it is not there, and
// the C library makes its threads with clone instead. False when the system sets no filter.
bool RefuseForks() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFilteredArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_VM, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
    };
    const sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The renderer program run with its forks refused (RefuseForks); its exit status (-1 when a
// signal ended it) and its standard error in err, or none when no filter could be set.
std::optional<int> RenderWithForksRefused(const std::vector<std::string>& arguments,
                                          std::string& err) {
    const fs::path errFile =
        fs::temp_directory_path() / ("marvane-forkless-" + std::to_string(getpid()) + "-err");
    std::vector<std::string> all;
    std::vector<char*> argv = host_tests::RendererArguments(arguments, all);
    const pid_t child = fork();
    if (child == 0) {
        // Only calls that are safe in the child of a process with threads.
        const int errors = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nothing = open("/dev/null", O_WRONLY);
        if (errors < 0 || nothing < 0 || dup2(errors, STDERR_FILENO) < 0 ||
            dup2(nothing, STDOUT_FILENO) < 0 || kFilteredArchitecture == 0 || !RefuseForks())
            _exit(kNoFilter);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    err = host_tests::Slurp(errFile);
    fs::remove(errFile);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoFilter) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fork that the system refuses is a refusal that says that the reading process could not be
// started, with the system's reason; the program's memory is not in question.
TEST(ReadingChild, AForkRefusedIsSaidWithTheSystemsReason) {
    const ScopedTempFolder folder;
    const std::string model =
        folder.Write("square.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n");
    std::string err;
    const std::optional<int> status = RenderWithForksRefused(
        {model, "--mode", "Solid", "--size", "32x24", "-o", folder.File("square.png")}, err);
    if (!status) GTEST_SKIP() << "the system sets no filter on a process's calls: " << err;
    EXPECT_EQ(*status, 1) << err;
    EXPECT_NE(
        err.find("marvane-render: cannot read the model " + model +
                 ": the reading process could not be started: " + std::strerror(EAGAIN) + "\n"),
        std::string::npos)
        << err;
    EXPECT_EQ(err.find("memory"), std::string::npos) << err;
}

// An FBX of one triangle and count geometries of too few vertices for their one face, each of
// its own model: the importer logs a few messages for each, which name its lines and so never
// repeat the one before.
std::string FbxOfShortGeometries(int count) {
    std::string objects, connections;
    const auto geometry = [&](int g, const char* vertices) {
        const std::string id = std::to_string(1000000 + g), model = std::to_string(2000000 + g);
        objects +=
            "\tGeometry: " + id + ", \"Geometry::g\", \"Mesh\" {\n\t\tVertices: " + vertices +
            "\n\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n\tModel: " + model +
            ", \"Model::m\", \"Mesh\" {\n\t}\n";
        connections += "\tC: \"OO\"," + id + "," + model + "\n\tC: \"OO\"," + model + ",0\n";
    };
    geometry(0, "*9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}");
    for (int g = 1; g <= count; ++g)
        geometry(g, "*6 {\n\t\t\ta: 0,0,0,1,0,0\n\t\t}");
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n" +
           objects + "}\nConnections:  {\n" + connections + "}\n";
}

// The number in the text's first match of the pattern, whose one group is a count with commas
// between thousands; none when nothing matches.
std::optional<long> CountIn(const std::string& text, const std::string& pattern) {
    std::smatch found;
    if (!std::regex_search(text, found, std::regex(pattern))) return std::nullopt;
    std::string digits = found[1];
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return std::stol(digits);
}

// What the importer logs takes a bounded part of the reading process's reports, whatever the
// file makes it say: the messages past it are not kept but counted, in one warning, and what
// is said of the losses holds with them. A file that says less says all.
TEST(ReadingChild, MessagesPastTheirBoundAreCountedNotKept) {
    const ScopedTempFolder folder;
    const std::string kLosses =
        "polygon vertex index out of range \\(and ([0-9,]+) more like it\\)\n";
    const std::string kDropped =
        "warning: the importer logged ([0-9,]+) more messages past the first 4 MB, which were "
        "not read; any losses they tell of are not counted\n";
    for (const int shortGeometries : {5, 40000}) {
        const std::string model = folder.Write("short-" + std::to_string(shortGeometries) + ".fbx",
                                               FbxOfShortGeometries(shortGeometries));
        std::string err;
        const int status = host_tests::RunRenderer(
            {model, "--mode", "Solid", "--size", "32x24", "-o", folder.File("short.png")}, err);
        EXPECT_EQ(status, 0) << err.substr(0, 2000);
        const std::optional<long> lossesSaid = CountIn(err, kLosses);
        const std::optional<long> dropped = CountIn(err, kDropped);
        ASSERT_TRUE(lossesSaid) << shortGeometries << ": " << err.substr(0, 2000);
        const long heard = *lossesSaid + 1;
        if (shortGeometries < 10) {
            EXPECT_EQ(heard, shortGeometries) << err;
            EXPECT_FALSE(dropped) << err;
            continue;
        }
        ASSERT_TRUE(dropped) << err.substr(0, 2000);
        EXPECT_LT(heard, shortGeometries) << err.substr(0, 2000);
        EXPECT_GE(heard + *dropped, shortGeometries) << err.substr(0, 2000);
        EXPECT_EQ(err.find(kDropped.substr(0, 30), err.find(kDropped.substr(0, 30)) + 1),
                  std::string::npos)
            << "said twice: " << err.substr(0, 2000);
    }
}

// A message that the importer logs many times in a row (the OFF reader's, once for each face of
// more than 9 corners it leaves out) reaches the program's log from the reading process in one
// call with its count; and every message reaches it as many times as the importer logs it
// reading the file in the program itself.
TEST(ReadingChild, RepeatedMessagesReachTheLogOnceWithTheirCount) {
    const ScopedTempFolder folder;
    constexpr int kDroppedFaces = 1000;
    std::string off = "OFF\n4 " + std::to_string(2 + kDroppedFaces) +
                      " 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n";
    for (int f = 0; f < kDroppedFaces; ++f)
        off += "10 0 1 2 3 0 1 2 3 0 1\n";
    const std::string model = folder.Write("dropped.off", off);
    // For each message, the calls that said it and the times they told.
    using Heard = std::map<std::pair<marvane_host::ImporterLogLevel, std::string>,
                           std::pair<std::size_t, std::size_t>>;
    const auto hear = [&](marvane_host::ReadPlace place) {
        Heard heard;
        const marvane_host::ScopedImporterLog log(
            [&](marvane_host::ImporterLogLevel level, std::string_view text, std::size_t times) {
                auto& [calls, told] = heard[{level, std::string(text)}];
                ++calls;
                told += times;
            });
        Assimp::Importer importer;
        std::vector<std::string> warnings;
        std::string refusal;
        EXPECT_NE(marvane_host::ReadModelIsolated(importer, model, warnings, refusal, place),
                  nullptr)
            << refusal;
        return heard;
    };
    const Heard here = hear(marvane_host::ReadPlace::ThisProcess);
    const Heard apart = hear(marvane_host::ReadPlace::ChildProcess);
    const auto most = std::max_element(here.begin(), here.end(), [](const auto& a, const auto& b) {
        return a.second.second < b.second.second;
    });
    ASSERT_NE(most, here.end());
    EXPECT_GE(most->second.second, std::size_t{kDroppedFaces}) << most->first.second;
    ASSERT_EQ(apart.count(most->first), 1u) << most->first.second;
    EXPECT_EQ(apart.at(most->first), std::make_pair(std::size_t{1}, most->second.second))
        << most->first.second;
    for (const auto& [message, said] : here) {
        ASSERT_EQ(apart.count(message), 1u) << message.second;
        EXPECT_EQ(apart.at(message).second, said.second) << message.second;
    }
}

}  // namespace
