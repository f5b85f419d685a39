// The reading process's memory bound as the steps before the read meet it: a step that only
// saves the reader time or checks the file (an OBJ respelled, its materials shared, a glb
// laid out, a zip entry read for a check) and whose memory runs out leaves the file to the
// reader as it is, and leaves the read unmarked, so that the reader goes on to read the file
// as it is. Each step runs in a reading process of its own, the test program started afresh,
// whose free heap is taken before the bound is set, so that the step's blocks need address
// space past the bound.

#include "host/model/ReadingMemoryBound.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "host/model/ObjBadFaceLines.h"
#include "host/model/ObjMaterialSharing.h"
#include "host/model/ZipEntry.h"
#include "tests/host/model/LimitedAddressSpace.h"
#include "tests/host/model/ZipFiles.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

using namespace marvane_host;

// What a step did in a reading process, as the exit status of that process.
enum StepOutcome { kMade = 10, kLeftAsItIs, kMadeShortOfMemory, kLeftAsItIsShortOfMemory };

std::uint64_t AddressSpacePages() {
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages;
}

// Holds blocks of 64 KB, never given back, until the address space grows, the heap then
// grown by no more than it is asked for: no free block of that size is left.
void TakeTheFreeHeap() {
    constexpr std::size_t kBlock = 64 << 10;
    mallopt(M_TOP_PAD, 0);
    for (const std::uint64_t before = AddressSpacePages(); AddressSpacePages() == before;)
        if (std::malloc(kBlock) == nullptr) return;
}

[[noreturn]] void StepInAReadingProcess(const std::function<bool()>& step,
                                        std::uint64_t allowance) {
    TakeTheFreeHeap();
    BoundReadingMemory(allowance);
    const bool made = step();
    const bool shortOfMemory = ReadingMemoryRanOut();
    std::_Exit(made ? (shortOfMemory ? kMadeShortOfMemory : kMade)
                    : (shortOfMemory ? kLeftAsItIsShortOfMemory : kLeftAsItIs));
}

// An OBJ of a megabyte and more: parts under object lines, which the reader takes as groups
// once respelled, each with a material of a library beside it.
std::string ObjOfManyParts() {
    std::string obj = "mtllib parts.mtl\n";
    for (int p = 0; p < 40000; ++p)
        obj += "o part" + std::to_string(p) + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m" +
               std::to_string(p % 3) + "\nf -3 -2 -1\n";
    return obj;
}

TEST(ReadingMemoryBound, AStepBeforeTheReadKeepsItsShortageToItself) {
    if (!host_tests::kAddressSpaceLimitsWork) GTEST_SKIP() << "no address-space limit here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScopedTempFolder folder;
    const std::string obj = folder.Write("parts.obj", ObjOfManyParts());
    folder.Write("parts.mtl", "newmtl m0\nKd 1 0 0\nnewmtl m1\nKd 0 1 0\nnewmtl m2\nKd 0 0 1\n");
    const std::string package = folder.Write(
        "package.3mf",
        host_tests::ZipArchive({{"3D/3dmodel.model", std::string(std::size_t{1} << 20, 'x')}}));
    const struct {
        const char* name;
        std::function<bool()> step;
        bool madeWithMemoryEnough;
    } steps[] = {
        {"an OBJ respelled", [&] { return ObjFileRespelled(obj).text.has_value(); }, true},
        {"an OBJ's materials shared",
         [&] { return ObjFilesWithMaterialsShared(obj, std::nullopt).has_value(); }, false},
        {"a zip entry read for a check",
         [&] { return ZipEntry(package, "3D/3dmodel.model").has_value(); }, true},
    };
    for (const auto& s : steps) {
        EXPECT_EXIT(StepInAReadingProcess(s.step, std::uint64_t{4} << 10),
                    testing::ExitedWithCode(kLeftAsItIs), "")
            << s.name;
        EXPECT_EXIT(StepInAReadingProcess(s.step, std::uint64_t{512} << 20),
                    testing::ExitedWithCode(s.madeWithMemoryEnough ? kMade : kLeftAsItIs), "")
            << s.name;
    }
}

}  // namespace
