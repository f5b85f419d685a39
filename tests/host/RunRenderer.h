#pragma once
// The renderer program run as a user runs it, for the host tests: its exit status, what it
// wrote to standard error, and the files it wrote.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs the program at path with the arguments, and the variables ("NAME=value") added to
// the environment; its exit status (-1 when a signal ended it), and its standard error in err.
inline int RunProgram(const char* path, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& variables, std::string& err) {
    namespace fs = std::filesystem;
    const fs::path errFile =
        fs::temp_directory_path() / ("marvane-render-err-" + std::to_string(getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all = {path};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment(variables);
    for (char** e = environ; *e != nullptr; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, path, &actions, nullptr, argv.data(), envp.data()) == 0)
        waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    err = Slurp(errFile);
    fs::remove(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the renderer program with the arguments; its exit status, and its standard error in
// err.
inline int RunRenderer(const std::vector<std::string>& arguments, std::string& err) {
    return RunProgram(MARVANE_RENDER_PATH, arguments, {}, err);
}

}  // namespace host_tests
