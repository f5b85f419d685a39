// What the selector handlers do with the engine of a record: creation, initialisation and
// its failures, the render call, finish, the engine calls of every selector, and the host
// result of every kind of failure, exceptions included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "plugin/PluginMain.h"
#include "tests/plugin/PluginHost.h"

namespace {

using Calls = std::vector<std::string>;

// The scripted engine logs each call by name, and the tests compare whole lists, so an extra,
// missing or reordered call fails them. This is the log of one preparation from an empty slot. A
// render that finds no engine runs the same six calls first, and a second prepare runs them after
// a Destroy.
const Calls kPrepareCalls = {"Construct",  "Bind", "QueryVideoRAM",
                             "Initialize", "Bind", "UpdateCrossSection"};

// The first list is taken by value, so kPrepareCalls can be passed and stays unchanged.
Calls Join(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A record with a destination buffer of 8-bit pixels, stamped by the handshake.
struct DrawingHost {
    static constexpr int kSide = 48;
    // The fill 0x5a is neither 0xff nor 0, the two values CrossDrawn looks for, so an unpainted
    // buffer can't pass as a cross.
    DrawingHost() : pixels(4 * kSide * kSide, 0x5a) {
        RenderDrawBuffer& destination = host.record->destination;
        destination.pixels = pixels.data();
        destination.rowBytes = 4 * kSide;
        destination.bitsPerChannel = 8;
        destination.tileRect = KivVRect{0, 0, kSide, kSide};
        // Without the stamp, the selectors return early and leave the result word unwritten, so
        // none of the engine behaviour would be reached.
        host.Handshake();
    }
    // Samples two pixels of the top row: the corner, which lies on the cross, and pixel 24, at the
    // middle of the edge, which lies off it. The second sample is byte 4 * 24 + 1 = 97, within the
    // first row of 192 bytes.
    bool CrossDrawn() const { return pixels[1] == 0xff && pixels[4 * (kSide / 2) + 1] == 0; }
    bool Untouched() const {
        return std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0x5a; });
    }

    TestHost host;
    std::vector<uint8_t> pixels;
};

}  // namespace

TEST(PluginEngineLifecycle, PrepareBuildsInitialisesAndKeepsTheEngine) {
    // Declared before the host, so it is destroyed after it: the record and its engine go while
    // the script still exists.
    const ScopedScriptedEngines engines;
    TestHost host;
    host.Handshake();
    // Taken before the call, so that startTime being no earlier shows that this prepare set it,
    // and not an earlier test.
    const double before = GetTimeAsDouble();
    EXPECT_EQ(host.Call(100), 0);
    EXPECT_EQ(engines.Script().calls, kPrepareCalls);
    EXPECT_EQ(engines.Script().lastBound, host.record.get());
    EXPECT_NE(host.record->engine, nullptr);
    EXPECT_EQ(host.record->engineReady[0], 1);
    EXPECT_EQ(host.record->engineReady[1], 1);
    EXPECT_EQ(host.record->shadedMode, 1);
    EXPECT_GE(startTime, before);
    EXPECT_EQ(engines.Script().live, 1);
}

// Preparation fails on a false Initialize, and also on a reported code when Initialize returns
// true. The last row fails only after a good Initialize, in the cross-section step, and must clean
// up just the same.
TEST(PluginEngineLifecycle, FailedPreparationLeavesNoEngineAndReportsTheCode) {
    struct Case {
        const char* what;
        bool initializeResult;
        const char* failingCall;
        int code;
        int16_t result;
    };
    const Case cases[] = {
        // A false Initialize without a code of its own is a failure.
        {"false without code", false, "Initialize", 0, -50},
        {"false with out of memory", false, "Initialize", kKivErrOutOfMemory, -108},
        {"true with bad input", true, "Initialize", kKivErrBadInput, -30501},
        {"cross section fails", true, "UpdateCrossSection", kKivErrInvalidCamera, -50},
    };
    for (const Case& c : cases) {
        const ScopedScriptedEngines engines;
        engines.Script().initializeResult = c.initializeResult;
        // The code is reported at the call named here; a code of 0 reports nothing, which leaves
        // the false return value as the only sign of failure.
        engines.Script().codes[c.failingCall] = c.code;
        TestHost host;
        host.Handshake();
        EXPECT_EQ(host.Call(100), c.result) << c.what;
        EXPECT_EQ(host.record->engine, nullptr) << c.what;
        EXPECT_EQ(engines.Script().live, 0) << c.what;
        // A last call of Destroy shows that the engine was built and then torn down, not that it
        // was never made.
        EXPECT_EQ(engines.Script().calls.back(), "Destroy") << c.what;
    }
}

TEST(PluginEngineLifecycle, RenderCreatesTheEngineWhenTheSlotIsEmpty) {
    const ScopedScriptedEngines engines;
    // Only the handshake has run here, no prepare, so the first render has to fill the slot
    // itself.
    DrawingHost drawing;
    const double before = GetTimeAsDouble();
    EXPECT_EQ(drawing.host.Call(101), 0);
    EXPECT_EQ(engines.Script().calls, Join(kPrepareCalls, {"Bind", "Render"}));
    EXPECT_EQ(engines.Script().lastRenderValue, 0.0f);
    EXPECT_GE(frameStartTime, before);
    // The scripted Render paints nothing, so an unchanged buffer means that the fallback cross was
    // not drawn over a successful frame.
    EXPECT_TRUE(drawing.Untouched());

    engines.Script().calls.clear();
    EXPECT_EQ(drawing.host.Call(101), 0);
    EXPECT_EQ(engines.Script().calls, (Calls{"Bind", "Render"})) << "the engine is kept";
}

// A failed creation is handled differently here than by prepare. Without a factory, or with a
// false Initialize that gives no code, prepare answers -50 but render answers 0. Where there is a
// code, both answer it, -108 or -30501, and render still draws the cross.
TEST(PluginEngineLifecycle, RenderDrawsTheCrossWhenCreationFailsAndKeepsTheCode) {
    struct Case {
        bool factory;
        bool initializeResult;
        int code;
        int16_t result;
    };
    // The render selector keeps the prepare step's code: a false Initialize without code
    // still succeeds.
    const Case cases[] = {{false, true, 0, 0},
                          {true, false, 0, 0},
                          {true, false, kKivErrOutOfMemory, -108},
                          {true, true, kKivErrBadInput, -30501}};
    for (const Case& c : cases) {
        const ScopedScriptedEngines engines;
        // Must follow the scripted engines, since it clears the factory they installed. Each row
        // creates them anew, so the next row has a factory again.
        if (!c.factory) KivInstalledGLEngineFactory() = nullptr;
        engines.Script().initializeResult = c.initializeResult;
        engines.Script().codes["Initialize"] = c.code;
        DrawingHost drawing;
        EXPECT_EQ(drawing.host.Call(101), c.result);
        EXPECT_TRUE(drawing.CrossDrawn());
        EXPECT_EQ(drawing.host.record->engine, nullptr);
        EXPECT_EQ(engines.Script().live, 0);
    }
}

TEST(PluginEngineLifecycle, FinishDestroysWithoutBindingAndARenderThenBuildsAnew) {
    const ScopedScriptedEngines engines;
    TestHost host;
    host.Handshake();
    host.Call(100);
    engines.Script().calls.clear();
    EXPECT_EQ(host.Call(102), 0);
    // The list holds no Bind: finish destroys the engine without binding it to the record first.
    EXPECT_EQ(engines.Script().calls, (Calls{"Destroy"}));
    EXPECT_EQ(host.record->engine, nullptr);
    EXPECT_EQ(host.Call(101), 0);
    // Clearing the call list does not reset this counter: one engine came from the prepare and one
    // from the render after finish.
    EXPECT_EQ(engines.Script().constructed, 2);
    EXPECT_EQ(engines.Script().live, 1);
}

TEST(PluginEngineLifecycle, SecondPrepareReplacesTheEngine) {
    const ScopedScriptedEngines engines;
    TestHost host;
    host.Handshake();
    host.Call(100);
    engines.Script().calls.clear();
    EXPECT_EQ(host.Call(100), 0);
    // Destroy comes first, so the old engine is gone before the new one is constructed and two
    // never exist together.
    EXPECT_EQ(engines.Script().calls, Join({"Destroy"}, kPrepareCalls));
    EXPECT_EQ(engines.Script().live, 1);
    EXPECT_NE(host.record->engine, nullptr);
}

TEST(PluginEngineLifecycle, EachSelectorMakesItsEngineCalls) {
    struct Case {
        int32_t selector;
        Calls calls;
    };
    // Begin and end render reach the engine without a Bind, while 123 and the unknown selector 7
    // succeed without touching it.
    const Case cases[] = {
        {106, {"Bind", "UpdateRenderMode", "ForceUpdateTransferFunction"}},
        {107, {"Bind", "UpdateCrossSection"}},
        {114, {"Bind", "UpdateTexture"}},
        {116, {"Bind", "ReleaseGPUResources"}},
        {118, {"Bind", "ScreenBBox"}},
        {119, {"BeginRender"}},
        {120, {"EndRender"}},
        {122, {"Bind", "VolumeSupport"}},
        {123, {}},
        {7, {}},
    };
    for (const Case& c : cases) {
        const ScopedScriptedEngines engines;
        // The buffer matters for 119 and 120, which don't reach the engine when the destination
        // has no pixels.
        DrawingHost drawing;
        drawing.host.Call(100);
        engines.Script().calls.clear();
        // The prepare has already bound this record. Without the reset, the check below would pass
        // on that old value even if the selector bound nothing.
        engines.Script().lastBound = nullptr;
        EXPECT_EQ(drawing.host.Call(c.selector), 0) << "selector " << c.selector;
        EXPECT_EQ(engines.Script().calls, c.calls) << "selector " << c.selector;
        if (!c.calls.empty() && c.calls.front() == "Bind") {
            EXPECT_EQ(engines.Script().lastBound, drawing.host.record.get());
        }
    }
}

TEST(PluginEngineLifecycle, BeginAndEndRenderNeedTheDestinationPixels) {
    const ScopedScriptedEngines engines;
    TestHost host;
    host.Handshake();
    host.Call(100);
    engines.Script().calls.clear();
    // Without pixels the two ends of a frame differ: begin answers out of memory, end succeeds
    // quietly, and neither calls the engine.
    EXPECT_EQ(host.Call(119), -108);
    EXPECT_EQ(host.Call(120), 0);
    EXPECT_TRUE(engines.Script().calls.empty());

    uint8_t pixel[4] = {};
    host.record->destination.pixels = pixel;
    EXPECT_EQ(host.Call(120), 0);
    EXPECT_TRUE(engines.Script().lastReadBack);
}

TEST(PluginEngineLifecycle, UpdateTextureKeyIsCutToItsField) {
    const ScopedScriptedEngines engines;
    TestHost host;
    host.Handshake();
    host.Call(100);
    host.record->state.textureKeyID = 77;
    // Fills the field to its last byte and leaves no terminator, so the copy has to stop and
    // terminate by itself: 2047 characters and a zero.
    std::memset(host.record->state.textureKeyName, 'a', sizeof host.record->state.textureKeyName);
    EXPECT_EQ(host.Call(114), 0);
    EXPECT_EQ(engines.Script().lastKey.layerID, 77);
    EXPECT_EQ(std::strlen(engines.Script().lastKey.name), 2047u);

    // Overwrites only the first nine bytes; the rest of the field is still 'a'. The key must
    // therefore end at the terminator, and nothing of the longer name may remain in it.
    std::strcpy(host.record->state.textureKeyName, "wood.png");
    host.record->state.textureKeyID = 3;
    host.Call(114);
    EXPECT_STREQ(engines.Script().lastKey.name, "wood.png");
    EXPECT_EQ(engines.Script().lastKey.layerID, 3);
}

TEST(PluginEngineLifecycle, NoExceptionLeavesPluginMain) {
    struct Case {
        const char* what;
        std::function<void()> thrower;
        int16_t result;
        // A frame that runs out of memory says so, however the memory failure is thrown.
        int16_t renderResult;
    };
    // The type thrown decides as much as the code. A kiv_exception with the bad-input code gives
    // -30501, but the same code thrown bare gives -50. Memory failures that aren't a kiv_exception
    // give -50 during creation and -108 inside the frame.
    const Case cases[] = {
        {"kiv_exception out of memory", [] { throw kiv_exception(kKivErrOutOfMemory); }, -108,
         -108},
        {"kiv_exception bad input", [] { throw kiv_exception(kKivErrBadInput); }, -30501, -30501},
        {"kiv_exception 7", [] { throw kiv_exception(7); }, -50, -50},
        {"kiv_exception 0", [] { throw kiv_exception(kKivNoError); }, 0, 0},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, -50, -108},
        {"std::runtime_error", [] { throw std::runtime_error("no"); }, -50, -50},
        {"bare out-of-memory code", [] { throw kKivErrOutOfMemory; }, -50, -108},
        {"bare bad-input code", [] { throw kKivErrBadInput; }, -50, -50},
        {"an int", [] { throw 42; }, -50, -50},
    };
    for (const char* at : {"Render", "Construct", "Initialize", "UpdateCrossSection"}) {
        // Converted to a string because comparing two const char pointers would compare addresses,
        // not text.
        const bool inTheFrame = std::string(at) == "Render";
        for (const Case& c : cases) {
            const ScopedScriptedEngines engines;
            engines.Script().throwAt = at;
            engines.Script().thrower = c.thrower;
            DrawingHost drawing;
            EXPECT_EQ(drawing.host.Call(101), inTheFrame ? c.renderResult : c.result)
                << c.what << " at " << at;
            // The exception must not skip the unlocking of the data handle.
            EXPECT_FALSE(PlatformHandleIsLocked(drawing.host.DataHandle()));
            // When Render throws, the engine is already complete and stays in the record for the
            // next frame. The other three calls belong to its creation, so a throw there leaves
            // neither an engine nor a filled slot.
            const bool created = inTheFrame;
            EXPECT_EQ(engines.Script().live, created ? 1 : 0) << c.what << " at " << at;
            EXPECT_EQ(drawing.host.record->engine != nullptr, created) << c.what << " at " << at;
            EXPECT_TRUE(drawing.Untouched()) << "an exception is not a failed creation";
        }
    }
}

TEST(PluginEngineLifecycle, ExceptionsOfEverySelectorBecomeResults) {
    struct Case {
        int32_t selector;
        const char* throwingCall;
    };
    const Case cases[] = {{106, "UpdateRenderMode"}, {107, "UpdateCrossSection"},
                          {114, "UpdateTexture"},    {116, "ReleaseGPUResources"},
                          {118, "ScreenBBox"},       {119, "BeginRender"},
                          {120, "EndRender"},        {122, "VolumeSupport"}};
    for (const Case& c : cases) {
        for (const bool engineException : {true, false}) {
            const ScopedScriptedEngines engines;
            DrawingHost drawing;
            // The prepare must run before throwAt is set: it calls UpdateCrossSection too, so the
            // row for 107 would otherwise throw here and leave no engine to test.
            drawing.host.Call(100);
            engines.Script().throwAt = c.throwingCall;
            if (engineException)
                engines.Script().thrower = [] { throw kiv_exception(kKivErrBadInput); };
            else
                engines.Script().thrower = [] { throw std::bad_alloc(); };
            // A std::bad_alloc becomes -50 in these selectors, unlike in the render call, where it
            // becomes -108.
            EXPECT_EQ(drawing.host.Call(c.selector), engineException ? -30501 : -50)
                << "selector " << c.selector;
            EXPECT_EQ(drawing.host.Data()->result, engineException ? -30501 : -50);
        }
    }
}
