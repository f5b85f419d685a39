// The main of every test program. Under LeakSanitizer the leak check runs as soon as the
// tests are done, while every thread still waits idle: the check at exit stops the world
// while the graphics driver's worker threads are ending, and it can crash on a thread
// that is halfway gone.

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define MARVANE_CHECK_LEAKS_EARLY 1
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#if defined(MARVANE_CHECK_LEAKS_EARLY)
    // Ends the process with the sanitizer's exit code when something leaked; the check
    // at exit is then skipped.
    __lsan_do_leak_check();
#endif
    return result;
}
