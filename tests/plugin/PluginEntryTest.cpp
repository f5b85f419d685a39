// The plug-in's entry as the host calls it: the library loads, the handshake gates every
// selector, the data handle and the result word, the memory hooks and the about box.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/source/KivAlloc.h"
#include "platform/os/PlatformAlert.h"
#include "plugin/KivAboutBox.h"
#include "plugin/KivHostSuites.h"
#include "plugin/PluginMain.h"
#include "tests/plugin/PluginHost.h"

namespace {

// Passes the size to malloc and ignores the other arguments. The tests only compare its address
// with the installed hook, but it returns real memory because allocations can go through it while
// it is installed.
void* CountingMalloc(uint64_t size, const char*, int32_t, bool) {
    return std::malloc(size);
}
void CountingFree(void* block) {
    std::free(block);
}

// Puts the allocator back on the heap whatever a test left.
class AllocatorHooksRestorer {
  public:
    // The hooks are globals that outlive a test. A destructor resets them even when an ASSERT
    // returns early, and because the tests declare the restorer first, it runs after the host is
    // gone.
    ~AllocatorHooksRestorer() {
        g3DMallocFunction = nullptr;
        g3DFreeFunction = nullptr;
    }
};

}  // namespace

TEST(PluginEntry, LibraryLoadsAndExportsPluginMain) {
    ASSERT_NE(PluginLibrary::Get().Entry(), nullptr) << PluginLibrary::Get().Error();
}

TEST(PluginEntry, EverySelectorButTheHandshakeIsIgnoredUntilTheRecordIsStamped) {
    const AllocatorHooksRestorer restorer;
    const ScopedNoEngineFactory noEngines;
    TestHost host;
    // The hooks are set before the handshake, so that an unstamped call that took them would show
    // in the globals.
    host.record->allocationHook = &CountingMalloc;
    host.record->releaseHook = &CountingFree;
    std::vector<uint8_t> pixels(4 * 40 * 40, 0x5a);
    host.record->destination.pixels = pixels.data();
    host.record->destination.rowBytes = 4 * 40;
    host.record->destination.bitsPerChannel = 8;
    host.record->destination.tileRect = KivVRect{0, 0, 40, 40};

    for (int32_t selector : {100, 101, 102, 106, 107, 114, 116, 118, 119, 120, 122, 5, 999}) {
        // The caller's word keeps its initial value: an ignored selector writes no result at all,
        // not even a success.
        EXPECT_EQ(host.Call(selector), kUnwritten) << "selector " << selector;
        // Even an ignored call creates the data block. This is an ASSERT because the next line
        // dereferences it.
        ASSERT_NE(host.Data(), nullptr);
        EXPECT_EQ(host.Data()->result, 0) << "the data block's copy is cleared";
        EXPECT_EQ(host.record->version, 0u);
    }
    EXPECT_EQ(g3DMallocFunction, nullptr) << "no hooks are taken before the handshake";
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x5a), static_cast<long>(pixels.size()))
        << "the render selector drew nothing";

    EXPECT_EQ(host.Handshake(), 0);
    EXPECT_EQ(host.record->version, kKivHandshakeVersion);
    // The handshake call itself stamps the record and takes its hooks; no further call is needed.
    EXPECT_EQ(g3DMallocFunction, &CountingMalloc);
    EXPECT_EQ(g3DFreeFunction, &CountingFree);

    // Without an engine factory the render call now draws the cross and succeeds.
    EXPECT_EQ(host.Call(101), 0);
    // Fewer bytes with the fill value than the buffer holds means that something was painted.
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0x5a), static_cast<long>(pixels.size()));
}

TEST(PluginEntry, StampedRecordsRetakeTheHooksOnEveryCall) {
    const AllocatorHooksRestorer restorer;
    TestHost host;
    host.Handshake();
    EXPECT_EQ(g3DMallocFunction, nullptr) << "a record without hooks means the heap";
    host.record->allocationHook = &CountingMalloc;
    host.record->releaseHook = &CountingFree;
    // Selector 7 does no work of its own, so the new hooks can only come from the step that every
    // stamped call runs first.
    EXPECT_EQ(host.Call(7), 0);
    EXPECT_EQ(g3DMallocFunction, &CountingMalloc);
    // Null is copied like any other value: the globals return to the heap and don't keep the last
    // hooks they held.
    host.record->allocationHook = nullptr;
    host.record->releaseHook = nullptr;
    host.Call(120);
    EXPECT_EQ(g3DMallocFunction, nullptr);
    EXPECT_EQ(g3DFreeFunction, nullptr);
}

TEST(PluginEntry, ResultCodesOfSelectorsWithoutEngine) {
    struct Case {
        int32_t selector;
        int16_t result;
    };
    // Unknown selectors succeed; begin-render needs an engine; prepare cannot create one.
    const ScopedNoEngineFactory noEngines;
    const Case cases[] = {{0x7fff, 0}, {-1, 0},  {5, 0},      {102, 0},   {106, 0},
                          {107, 0},    {114, 0}, {116, 0},    {118, 0},   {120, 0},
                          {122, 0},    {123, 0}, {119, -108}, {100, -50}, {101, 0}};
    for (const Case& c : cases) {
        // A new host for each row, so that no result or engine carries over from the row before.
        TestHost host;
        host.Handshake();
        EXPECT_EQ(host.Call(c.selector), c.result) << "selector " << c.selector;
        EXPECT_EQ(host.Data()->result, c.result) << "selector " << c.selector;
        EXPECT_EQ(host.record->engine, nullptr);
    }
}

TEST(PluginEntry, CallsWithoutRecordSucceedExceptBeginRender) {
    TestHost host;
    // With no record there is no stamp to check, so these calls are not ignored: they write a
    // result, although no handshake was made.
    host.parameters->record = nullptr;
    for (int32_t selector : {100, 101, 102, 106, 107, 114, 116, 118, 120, 122, 123})
        EXPECT_EQ(host.Call(selector), 0) << "selector " << selector;
    EXPECT_EQ(host.Call(119), -108);
}

TEST(PluginEntry, DataHandleHoldsTheCallAndIsUnlockedBetweenCalls) {
    TestHost host;
    host.Handshake();
    // The handshake was the first call with a data slot, and it already made the handle.
    ASSERT_NE(host.data, 0);
    EXPECT_EQ(PlatformGetHandleSize(host.DataHandle()), int64_t{sizeof(KivPluginData)});
    EXPECT_FALSE(PlatformHandleIsLocked(host.DataHandle()));
    EXPECT_EQ(host.Data()->parameters, host.parameters.get());

    const intptr_t first = host.data;
    EXPECT_EQ(host.Call(119), -108);
    EXPECT_EQ(host.data, first) << "the handle is made once and kept by the host";
    EXPECT_EQ(host.Data()->result, -108);
    EXPECT_FALSE(PlatformHandleIsLocked(host.DataHandle()));
}

TEST(PluginEntry, NullDataSlotAndResultWordAreTolerated) {
    TestHost host;
    int16_t result = kUnwritten;
    // With no slot to keep a handle in, the call must still stamp the record and report its
    // result.
    PluginLibrary::Get().Entry()(kHandshake, host.parameters.get(), nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(host.record->version, kKivHandshakeVersion);
    // The first call stored no handle, so this one creates it. With no result word to write, the
    // code is found only in the data block.
    PluginLibrary::Get().Entry()(119, host.parameters.get(), &host.data, nullptr);
    EXPECT_NE(host.data, 0);
    EXPECT_EQ(host.Data()->result, -108);
    PluginLibrary::Get().Entry()(101, nullptr, nullptr, &result);
    EXPECT_EQ(result, 0);
}

// The host of the about box: its utilities suite answers localised texts.
namespace about {

struct Seen {
    int acquired = 0;
    int released = 0;
    bool releasedWithSameName = false;
    int alerts = 0;
    std::string message;
    std::string informative;
    std::string button;
};
// A global, because the suite functions and the presenter are plain function pointers with no
// argument for a context.
Seen gSeen;

// Prefixes the default text, so a text from the host can be told from a built-in one: "OK" becomes
// "localised OK". The copy is cut to the given size and always terminated when that size is above
// zero.
int32_t LocalizedText(const char* key, char* destination, int32_t size) {
    const std::string text = std::string("localised ") + KivLocalizationKeyDefault(key);
    std::snprintf(destination, static_cast<size_t>(size), "%s", text.c_str());
    return 0;
}
const KivMarvaneUtilitiesSuite kUtilities{&LocalizedText};

int32_t Acquire(const char* name, int32_t version, const void** suite) {
    if (std::strcmp(name, kKivUtilitiesSuiteName) != 0 || version != 1) return -1;
    ++gSeen.acquired;
    *suite = &kUtilities;
    return 0;
}
int32_t Release(const char* name, int32_t version) {
    ++gSeen.released;
    gSeen.releasedWithSameName = std::strcmp(name, kKivUtilitiesSuiteName) == 0 && version == 1;
    // Checked inside the callback, since the order of alert and release can't be seen from the
    // final counts. EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(gSeen.alerts, 1) << "the suite is held until the alert closes";
    return 0;
}
KivHostBasicSuite kBasic{&Acquire, &Release};

// Stands in for the real alert: copies its texts and answers at once with the default button, so
// no window waits for a user.
int Present(const PlatformAlert& alert) {
    ++gSeen.alerts;
    gSeen.message = alert.message;
    gSeen.informative = alert.informativeText;
    gSeen.button = alert.defaultButton;
    return kPlatformAlertDefaultButton;
}

class ScopedPresenter {
  public:
    ScopedPresenter() {
        // Clears what an earlier about test recorded before the presenter can be called.
        gSeen = Seen{};
        PlatformSetAlertPresenter(&Present);
    }
    ~ScopedPresenter() { PlatformSetAlertPresenter(nullptr); }
};

}  // namespace about

TEST(PluginEntry, AboutBoxShowsTheHostsTextsFromASmallParameterBlock) {
    const about::ScopedPresenter presenter;
    // The about call's block may end after its suite pointer: nothing beyond is read.
    auto block = std::make_unique<unsigned char[]>(16);
    std::memset(block.get(), 0, 16);
    KivHostBasicSuite* basic = &about::kBasic;
    // The suite pointer lies at byte 8, and with 8-byte pointers it fills the block exactly to its
    // end at 16.
    std::memcpy(block.get() + 8, &basic, sizeof basic);
    intptr_t data = 0;
    int16_t result = kUnwritten;
    PluginLibrary::Get().Entry()(0, reinterpret_cast<KivPluginParameterBlock*>(block.get()), &data,
                                 &result);
    // The entry was called directly, without a TestHost, so the test itself disposes of the handle
    // that the call made.
    PlatformDisposeHandle(reinterpret_cast<PlatformHandle>(data));

    EXPECT_EQ(result, 0);
    EXPECT_EQ(gHostBasicSuite, &about::kBasic);
    EXPECT_EQ(about::gSeen.acquired, 1);
    EXPECT_EQ(about::gSeen.released, 1);
    EXPECT_TRUE(about::gSeen.releasedWithSameName);
    EXPECT_EQ(about::gSeen.alerts, 1);
    EXPECT_EQ(about::gSeen.message, "localised Marvane 3D Engine");
    EXPECT_EQ(about::gSeen.button, "localised OK");
    EXPECT_EQ(about::gSeen.informative,
              std::string("localised ") + KivLocalizationKeyDefault(kKivAboutNoticeKey));
}

TEST(PluginEntry, AboutBoxWithoutHostSuiteShowsTheDefaultTexts) {
    const about::ScopedPresenter presenter;
    KivPluginParameterBlock block;
    intptr_t data = 0;
    int16_t result = kUnwritten;
    PluginLibrary::Get().Entry()(0, &block, &data, &result);
    PlatformDisposeHandle(reinterpret_cast<PlatformHandle>(data));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(about::gSeen.alerts, 1);
    // The same text as with a host suite, but without the "localised " prefix.
    EXPECT_EQ(about::gSeen.message, "Marvane 3D Engine");
    EXPECT_EQ(about::gSeen.button, "OK");
    EXPECT_FALSE(about::gSeen.informative.empty());
}

TEST(PluginEntry, BasicSuiteComesFromTheSelectorsOwnSlot) {
    TestHost host;
    KivHostBasicSuite other{};
    host.parameters->basicSuite = &other;
    // No handshake was made, so the suite pointer is taken even from a call whose record is not
    // stamped yet.
    host.Call(7);
    EXPECT_EQ(gHostBasicSuite, &other);
}
