#pragma once
// For a test case whose premise is a process that has run nothing else (the engine keeps each
// text it reads, and the ray tracer's worker pool, for the rest of the process): run among
// others, such a case runs itself again, in this test program started anew with a filter
// that names the one case, and takes that run's result as its own. ctest runs every case
// alone, so there it runs in place. Linux only.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace kivtest {

// Whether this run of the program runs only the current case.
inline bool RunningAlone() {
    return testing::UnitTest::GetInstance()->test_to_run_count() == 1;
}

enum class AloneRun { Passed, Skipped, Failed };

// The current case run alone in a new process of this program, with what it printed in
// output. The new process has this one's environment but for a report file, which it would
// write over.
inline AloneRun RunAlone(std::string& output) {
    const testing::TestInfo& current = *testing::UnitTest::GetInstance()->current_test_info();
    std::string program = "/proc/self/exe";
    std::string filter =
        std::string("--gtest_filter=") + current.test_suite_name() + "." + current.name();
    char* const arguments[] = {program.data(), filter.data(), nullptr};
    std::vector<char*> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::string(*variable).rfind("GTEST_OUTPUT=", 0) != 0) variables.push_back(*variable);
    variables.push_back(nullptr);

    int ends[2];
    if (pipe(ends) != 0) return AloneRun::Failed;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    pid_t child = -1;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, variables.data());
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    char chunk[4096];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;)
        output.append(chunk, static_cast<std::size_t>(got));
    close(ends[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return AloneRun::Failed;
    // The summary Google Test prints for the one case.
    if (output.find("[  SKIPPED ] 1 test") != std::string::npos) return AloneRun::Skipped;
    return output.find("[  PASSED  ] 1 test.") != std::string::npos ? AloneRun::Passed
                                                                    : AloneRun::Failed;
}

// Runs the current case alone and records its result as the current case's: a failure with
// what the case printed there, or its skip. The caller returns at once.
inline void TakeTheResultOfARunAlone() {
    std::string output;
    const AloneRun run = RunAlone(output);
    if (run == AloneRun::Skipped) GTEST_SKIP() << "skipped when run alone:\n" << output;
    EXPECT_EQ(run, AloneRun::Passed) << "run alone:\n" << output;
}

}  // namespace kivtest
