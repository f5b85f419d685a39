// The engine's offscreen contexts with each of their requests for memory refused in turn:
// a creation that runs out of memory throws std::bad_alloc or answers null, and leaves no
// context (record, EGL context or pbuffer) behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "platform/os/KivCocoaOpenGLOffscreenContext.h"
#include "platform/os/PlatformGLContext.h"
#include "tests/pluginalloc/FailingEngineNew.h"

TEST(OffscreenContextAllocation, RefusedRequestsLeaveNoContextBehind) {
    ASSERT_TRUE(failing_new::FindLibrary("libMarvane3DEngine.so"));
    const int32_t contextsBefore = PlatformLiveGLContexts();
    const int32_t ownedBefore = KivLiveCocoaOpenGLOffscreenContexts();

    failing_new::Arm(failing_new::kNever);
    CGLContextObj clean = KivInitCocoaOpenGLOffscreenContext(false);
    failing_new::Disarm();
    const int64_t requests = failing_new::Counted();
    ASSERT_NE(clean, nullptr);
    EXPECT_EQ(PlatformLiveGLContexts(), contextsBefore + 1);
    KivDestroyCocoaOpenGLOffscreenContext(clean);
    ASSERT_GE(requests, 2) << "the platform record and its owner";

    int refusals = 0;
    for (int64_t failing = 0; failing < requests; ++failing) {
        CGLContextObj made = nullptr;
        bool threw = false;
        failing_new::Arm(failing);
        try {
            made = KivInitCocoaOpenGLOffscreenContext(false);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        failing_new::Disarm();
        // The list of live contexts keeps the room it grew to: later creations ask less.
        const bool refused = failing_new::Failed();
        refusals += refused ? 1 : 0;
        EXPECT_TRUE(!refused || threw || made == nullptr) << "request " << failing;
        KivDestroyCocoaOpenGLOffscreenContext(made);
        EXPECT_EQ(PlatformLiveGLContexts(), contextsBefore) << "request " << failing;
        EXPECT_EQ(KivLiveCocoaOpenGLOffscreenContexts(), ownedBefore) << "request " << failing;
    }
    EXPECT_GE(refusals, 2) << "the platform record and its owner";
}
