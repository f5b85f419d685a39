#pragma once
// The renderer program run as a user runs it, for the host tests: its exit status, what it
// wrote to standard error (to a file, or to a terminal of its own) and to standard output,
// and the files it wrote.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace host_tests {

inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The command line of the program at path with the arguments, as argv wants it (pointing
// into all).
inline std::vector<char*> ProgramArguments(const char* path,
                                           const std::vector<std::string>& arguments,
                                           std::vector<std::string>& all) {
    all = {path};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// The renderer program's command line for the arguments.
inline std::vector<char*> RendererArguments(const std::vector<std::string>& arguments,
                                            std::vector<std::string>& all) {
    return ProgramArguments(MARVANE_RENDER_PATH, arguments, all);
}

// The environment with the variables ("NAME=value") added, as envp wants it (pointing into
// all).
inline std::vector<char*> EnvironmentWith(const std::vector<std::string>& variables,
                                          std::vector<std::string>& all) {
    all = variables;
    for (char** e = environ; *e != nullptr; ++e)
        all.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : all)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    return envp;
}

// Runs the program at path with the arguments, and the variables ("NAME=value") added to
// the environment; its exit status (-1 when a signal ended it), its standard error in err
// and, when out is given, its standard output there.
inline int RunProgram(const char* path, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& variables, std::string& err,
                      std::string* out = nullptr) {
    namespace fs = std::filesystem;
    const std::string stem = "marvane-render-" + std::to_string(getpid());
    const fs::path errFile = fs::temp_directory_path() / (stem + "-err");
    const fs::path outFile = fs::temp_directory_path() / (stem + "-out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                     out != nullptr ? outFile.c_str() : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all;
    std::vector<char*> argv = ProgramArguments(path, arguments, all);
    std::vector<std::string> environment;
    std::vector<char*> envp = EnvironmentWith(variables, environment);
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, path, &actions, nullptr, argv.data(), envp.data()) == 0)
        waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    err = Slurp(errFile);
    fs::remove(errFile);
    if (out != nullptr) {
        *out = Slurp(outFile);
        fs::remove(outFile);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the renderer program with the arguments; its exit status, its standard error in err
// and, when out is given, its standard output there.
inline int RunRenderer(const std::vector<std::string>& arguments, std::string& err,
                       std::string* out = nullptr) {
    return RunProgram(MARVANE_RENDER_PATH, arguments, {}, err, out);
}

// The program at path started with the arguments and the variables added to the
// environment, for a test that acts on it while it runs (signals it, looks at its children):
// its standard output is read as it comes, its standard error kept for the end. One that
// still runs when the object ends is killed.
class StartedProgram {
  public:
    StartedProgram(const char* path, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& variables = {})
        : mErrFile(std::filesystem::temp_directory_path() /
                   ("marvane-started-" + std::to_string(getpid()) + "-" +
                    std::to_string(reinterpret_cast<uintptr_t>(this)) + "-err")) {
        int output[2];
        if (pipe(output) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        posix_spawn_file_actions_addclose(&actions, output[1]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, mErrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> all, environment;
        std::vector<char*> argv = ProgramArguments(path, arguments, all);
        std::vector<char*> envp = EnvironmentWith(variables, environment);
        if (posix_spawn(&mId, path, &actions, nullptr, argv.data(), envp.data()) != 0) mId = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        mOutput = output[0];
    }
    ~StartedProgram() {
        if (mId > 0 && !mEnded) {
            kill(mId, SIGKILL);
            Wait();
        }
        if (mOutput >= 0) close(mOutput);
        std::error_code ignored;
        std::filesystem::remove(mErrFile, ignored);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t Id() const { return mId; }
    bool Started() const { return mId > 0; }

    // Reads its standard output until it holds text, it ends, or seconds pass; whether it
    // holds text.
    bool WaitForOutput(const std::string& text, double seconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (mOut.find(text) == std::string::npos && std::chrono::steady_clock::now() < until)
            if (!ReadSome(20)) return mOut.find(text) != std::string::npos;
        return mOut.find(text) != std::string::npos;
    }

    void Signal(int signal) const {
        if (mId > 0 && !mEnded) kill(mId, signal);
    }

    // Waits for its end, reading its output meanwhile and then what is left of it (a child
    // that outlives it may hold the pipe open): its exit status, -1 when a signal ended it.
    int Wait() {
        while (mId > 0 && !mEnded) {
            const pid_t ended = waitpid(mId, &mStatus, WNOHANG);
            mEnded = ended == mId || (ended < 0 && errno != EINTR);
            if (!mEnded) ReadSome(20);
        }
        while (ReadSome(0) && Readable()) {
        }
        return WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1;
    }
    // The signal that ended it, else 0; once it has ended.
    int EndingSignal() const { return WIFSIGNALED(mStatus) ? WTERMSIG(mStatus) : 0; }

    const std::string& Output() const { return mOut; }
    std::string Err() const { return Slurp(mErrFile); }

  private:
    bool Readable() const {
        pollfd ready = {mOutput, POLLIN, 0};
        return mOutput >= 0 && poll(&ready, 1, 0) > 0;
    }
    // Reads what comes within milliseconds; false at the end.
    bool ReadSome(int milliseconds) {
        if (mOutput < 0) return false;
        pollfd ready = {mOutput, POLLIN, 0};
        if (poll(&ready, 1, milliseconds) <= 0) return true;
        char buffer[4096];
        const ssize_t got = read(mOutput, buffer, sizeof buffer);
        if (got <= 0) {
            close(mOutput);
            mOutput = -1;
            return false;
        }
        mOut.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    std::filesystem::path mErrFile;
    pid_t mId = -1;
    int mOutput = -1;
    bool mEnded = false;
    int mStatus = -1;
    std::string mOut;
};

// Runs the program with its standard error on a terminal of its own (a pseudo-terminal), as
// a user at a terminal sees it; its exit status, and all it wrote there in terminal.
inline int RunRendererOnTerminal(const std::vector<std::string>& arguments, std::string& terminal) {
    terminal.clear();
    const int controller = posix_openpt(O_RDWR | O_NOCTTY);
    if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) {
        if (controller >= 0) close(controller);
        return -1;
    }
    const std::string side = ptsname(controller);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, side.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all;
    std::vector<char*> argv = RendererArguments(arguments, all);
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, MARVANE_RENDER_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        // Read as it comes, so that the program never waits on a full terminal.
        bool running = true;
        while (running) {
            running = waitpid(child, &status, WNOHANG) == 0;
            pollfd ready = {controller, POLLIN, 0};
            while (poll(&ready, 1, running ? 20 : 0) > 0) {
                char buffer[4096];
                const ssize_t got = read(controller, buffer, sizeof buffer);
                if (got <= 0) break;
                terminal.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    close(controller);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace host_tests
