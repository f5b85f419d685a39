// The bridge's lifetime: what construction makes, the logged order of the teardown, and
// the allocator adapter through which the ray tracer gets the engine's memory.

#include "engine/shared/KivRayTracer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "engine/quor/src/asset/QuorAssert.h"
#include "tests/engine/shared/BridgeProbe.h"

namespace {

TEST(KivRayTracerLifetime, ConstructionMakesTheLongLivedObjectsAndLeavesTheSceneEmpty) {
    BridgeProbe bridge;
    EXPECT_TRUE(bridge.mpContext);
    EXPECT_TRUE(bridge.mpFramebuffer);
    EXPECT_TRUE(bridge.mpAllocedFramebuffer);
    // Two separate objects are expected, not one framebuffer held through two pointers.
    EXPECT_NE(bridge.mpFramebuffer.get(), bridge.mpAllocedFramebuffer.get());
    EXPECT_TRUE(bridge.mpLoResFilm && bridge.mpHiResFilm && bridge.mpMitchellFilm);
    EXPECT_TRUE(bridge.mpRenderer);
    EXPECT_TRUE(bridge.mpLightCollection);
    EXPECT_TRUE(bridge.mpCameraTransformer);
    // The scene and the clipper are the two members here that construction leaves empty.
    EXPECT_FALSE(bridge.mpScene);
    EXPECT_FALSE(bridge.mpClipper);
    EXPECT_EQ(bridge.fViewLayout.fHorizontalViews, 1);
    EXPECT_TRUE(bridge.fEnvironment.fGroundPlaneEnvironmentVisible);
    EXPECT_TRUE(bridge.fPrimitives.PullsTowardsEye());
    EXPECT_EQ(bridge.fPrimitives.EdgeShader().fShaderID, -1);
    EXPECT_EQ(bridge.fPrimitives.VertexShader().fShaderID, -1);
    EXPECT_EQ(bridge.fPrintPreview.fGeometryPreviewMaterialStamp, -1.0);
    EXPECT_EQ(bridge.GetPassStateWord(), 0);
    EXPECT_FALSE(bridge.IsMaterialPreview());
}

TEST(KivRayTracerLifetime, TeardownOfAFreshBridgeLogsFifteenStepsInOrder) {
    // Created on the heap and before the log capture, so that the captured messages come from the
    // deletion and not from construction.
    auto* bridge = new KivRayTracer(KivRayTracerViewServices());
    LogCapture log;
    delete bridge;
    // A fresh bridge has neither scene nor clipper, yet their release steps are logged too, so the
    // list does not depend on what was rendered.
    const std::vector<std::string> expected = {
        "\tQUOR: ClearTexturesAndShaders() calling...\n",
        "\tQUOR: mpScene release calling...\n",
        "\tQUOR: mpFramebuffer release calling...\n",
        "\tQUOR: mpAllocedFramebuffer release calling...\n",
        "\tQUOR: mpRenderer release calling...\n",
        "\tQUOR: mpLoResFilm release calling...\n",
        "\tQUOR: mpHiResFilm release calling...\n",
        "\tQUOR: mpMitchellFilm release calling...\n",
        "\tQUOR: mpLightCollection release calling...\n",
        "\tQUOR: mpCameraTransformer release calling...\n",
        "\tQUOR: mpClipper release calling...\n",
        "\tQUOR: ClearMeshes calling...\n",
        "\tQUOR: Context release calling...\n",
        "\tQUOR: Deallocating MeshRepairTypeColorScheme...\n",
        "\tQUOR: Deallocate Done!\n",
    };
    std::vector<std::string> teardown;
    for (const std::string& m : log.Messages()) {
        // Keeps the messages that begin with the prefix and ignores other logging. Because the
        // whole list is compared, an extra, missing or swapped step fails the test.
        if (m.rfind("\tQUOR: ", 0) == 0) teardown.push_back(m);
    }
    EXPECT_EQ(teardown, expected);
}

TEST(KivRayTracerLifetime, RayTracerMessagesFollowTheLogOfTheLatestConstruction) {
    LogCapture log;
    KivRayTracer first{KivRayTracerViewServices()};
    // Cast to plain addresses, so that the two functions can be compared whatever their declared
    // types.
    EXPECT_EQ(reinterpret_cast<void*>(Quor::quorlog), reinterpret_cast<void*>(writelog));
}

// Host hooks that count the adapter's blocks; the throwing one stands for a host that
// raises instead of answering null.
struct HookCounts {
    int allocations = 0;
    int releases = 0;
    uint64_t lastSize = 0;
    std::string lastFile;
    bool fail = false;
    bool throwOnRelease = false;
};
// Global because the hooks are plain functions and have no other way to reach a test's counters.
HookCounts gHooks;

void* CountingMalloc(uint64_t size, const char* file, int32_t, bool) {
    // Counted before the result is known, so a refused request is an allocation here as well.
    ++gHooks.allocations;
    gHooks.lastSize = size;
    // A null file name is stored as an empty string, since a std::string must not be built from
    // null.
    gHooks.lastFile = file != nullptr ? file : "";
    return gHooks.fail ? nullptr : std::malloc(size);
}
void CountingFree(void* block) {
    ++gHooks.releases;
    // The block is freed before the throw, so the failing case does not leak.
    std::free(block);
    if (gHooks.throwOnRelease) throw 7;
}

// Installs the counting hooks for one scope and restores the former ones at its end. Declare it
// before any bridge, so that blocks obtained from CountingMalloc go back through CountingFree.
class HostHooks {
  public:
    HostHooks() : mMalloc(g3DMallocFunction), mFree(g3DFreeFunction) {
        // Clears counts and failure switches left by an earlier test.
        gHooks = {};
        g3DMallocFunction = &CountingMalloc;
        g3DFreeFunction = &CountingFree;
    }
    ~HostHooks() {
        g3DMallocFunction = mMalloc;
        g3DFreeFunction = mFree;
    }

  private:
    KivMallocHook mMalloc;
    KivFreeHook mFree;
};

TEST(QuortoMarvaneAllocatorTest, BlocksComeFromTheHostHooksWithTheBridgeFileRecorded) {
    HostHooks hooks;
    void* block = QuortoMarvaneAllocator::Instance().allocate(100);
    ASSERT_NE(block, nullptr);
    // Writes to all 100 bytes, to show that the block is usable over its full size.
    std::memset(block, 0xAB, 100);
    EXPECT_EQ(gHooks.allocations, 1);
    EXPECT_EQ(gHooks.lastSize, 100u);
    EXPECT_NE(gHooks.lastFile.find("KivRayTracer"), std::string::npos);
    QuortoMarvaneAllocator::Instance().free(block);
    EXPECT_EQ(gHooks.releases, 1);
}

TEST(QuortoMarvaneAllocatorTest, FailuresReachTheRayTracerAsNullAndNeverAsExceptions) {
    HostHooks hooks;
    const QuorAllocationFailureWatch watch;
    // The allocator is one shared instance and its count runs on across tests, so the check is
    // made against this starting value.
    const uint64_t failures = QuortoMarvaneAllocator::Instance().Failures();
    gHooks.fail = true;
    EXPECT_EQ(QuortoMarvaneAllocator::Instance().allocate(64), nullptr);
    // Every refusal is counted, so that a bridge learns of those the ray tracer swallows.
    EXPECT_EQ(QuortoMarvaneAllocator::Instance().Failures(), failures + 1);
    EXPECT_TRUE(watch.Happened());

    gHooks.fail = false;
    gHooks.throwOnRelease = true;
    LogCapture log;
    // Created after the refusal above, which it must not report: a watch sees only what fails
    // during its own lifetime.
    const QuorAllocationFailureWatch laterWatch;
    void* block = QuortoMarvaneAllocator::Instance().allocate(64);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(laterWatch.Happened());
    // The hook throws an int, which has to be caught and logged inside the adapter.
    EXPECT_NO_THROW(QuortoMarvaneAllocator::Instance().free(block));
    EXPECT_TRUE(
        log.Contains("\tQUOR: QuortoMarvaneAllocator, memory free failed, exception caught.\n"));
}

TEST(QuortoMarvaneAllocatorTest, TwoBridgesShareTheAllocatorAndOwnTheirObjects) {
    // Stands outside the inner block, so that both bridges are gone before the totals are
    // compared.
    HostHooks hooks;
    {
        BridgeProbe main;
        BridgeProbe preview;
        EXPECT_NE(main.mpContext.get(), preview.mpContext.get());
        EXPECT_NE(main.mpRenderer.get(), preview.mpRenderer.get());
        // Without this, the comparison at the end would also hold if no block had passed through
        // the hooks.
        EXPECT_GT(gHooks.allocations, 0);
    }
    EXPECT_EQ(gHooks.allocations, gHooks.releases);
}

}  // namespace
