#pragma once
// Work run in a child process of its own whose address space may grow by only so many bytes
// past what it holds when it starts, for tests of what the host does when memory runs out
// (an allocation past the limit fails). A build with a sanitizer reserves terabytes of
// address space, which no such limit allows: kAddressSpaceLimitsWork is false there, and the
// tests that need a limit skip.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>

namespace host_tests {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressSpaceLimitsWork = false;
#else
inline constexpr bool kAddressSpaceLimitsWork = true;
#endif

// What work answers in the child, "threw std::bad_alloc" when memory ran out past it, or how
// the child ended when it did not answer.
inline std::string RunWithAddressSpaceHeadroom(std::uint64_t headroom,
                                               const std::function<std::string()>& work) {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        unsigned long long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit limit{};
        std::string answer = "no limit";
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + headroom);
        if (limit.rlim_cur <= limit.rlim_max && setrlimit(RLIMIT_AS, &limit) == 0) {
            try {
                answer = work();
            } catch (const std::bad_alloc&) {
                answer = "threw std::bad_alloc";
            }
        }
        const ssize_t written = write(ends[1], answer.data(), answer.size());
        _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    close(ends[1]);
    std::string answer;
    char chunk[4096];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;)
        answer.append(chunk, static_cast<std::size_t>(got));
    close(ends[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return "no child";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return answer + " (the child ended with status " + std::to_string(status) + ")";
    return answer;
}

}  // namespace host_tests
