// The tool path's command list, its walk and the dispatch of every command class to its
// own handler, and deep duplication.

#include "engine/print/KivPrinterCode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/print/KivPrinterCodeFDMCommands.h"
#include "engine/print/KivPrinterCodeMoveCommands.h"
#include "engine/print/KivPrinterCodeSetupCommands.h"
#include "engine/print/KivPrinterCodeTraverser.h"

namespace {

// Records the handler each command reached, by the class name the handler is for.
class HandlerLog : public KivPrinterCodeTraverser {
  public:
    // Handler names in the order of the calls, with "begin" and "end" around them.
    std::vector<std::string> calls;

    bool BeginTraverse() override { return Note("begin"); }
    bool EndTraverse() override { return Note("end"); }
    // Reached only by a command that has no handler of its own, which in the case table is the
    // plain base command. A typed command that landed here would log "generic" and spoil the
    // comparison.
    bool OnCommand(KivPrinterCodeCommand*) override { return Note("generic"); }
    bool OnCommand(KivPrinterCodeSetBuildVolumeCommand*) override { return Note("BuildVolume"); }
    bool OnCommand(KivPrinterCodeMoveCommand*) override { return Note("Move"); }
    bool OnCommand(KivPrinterCodeMoveSequenceCommand*) override { return Note("MoveSequence"); }
    bool OnCommand(KivPrinterCodeSetMoveCoordinateUnitsCommand*) override { return Note("Units"); }
    bool OnCommand(KivPrinterCodeAbsRelCoordinatesCommand*) override { return Note("AbsRel"); }
    bool OnCommand(KivPrinterCodeMoveToOriginCommand*) override { return Note("MoveToOrigin"); }
    bool OnCommand(KivPrinterCodeSetOriginCommand*) override { return Note("Origin"); }
    bool OnCommand(KivPrinterCodeHomingMoveCommand*) override { return Note("Homing"); }
    bool OnCommand(KivPrinterCodeSetExtrusionPerLengthCommandFDM*) override {
        return Note("ExtrusionPerLengthFDM");
    }
    bool OnCommand(KivPrinterCodeExtrudeFilamentCommandFDM*) override { return Note("ExtrudeFDM"); }
    bool OnCommand(KivPrinterCodeFilamentRetractionCommandFDM*) override {
        return Note("RetractionFDM");
    }
    bool OnCommand(KivPrinterCodeMoveCommandFDM*) override { return Note("MoveFDM"); }
    bool OnCommand(KivPrinterCodeMoveSequenceCommandFDM*) override {
        return Note("MoveSequenceFDM");
    }
    bool OnCommand(KivPrinterCodeSetOriginCommandFDM*) override { return Note("OriginFDM"); }
    bool OnCommand(KivPrinterCodeSetExtruderTemperatureCommandFDM*) override {
        return Note("TemperatureFDM");
    }
    bool OnCommand(KivPrinterCodeWaitForTemperatureCommandFDM*) override { return Note("WaitFDM"); }
    bool OnCommand(KivPrinterCodeCoolingFanSwitchCommandFDM*) override { return Note("FanFDM"); }

  private:
    // Every handler goes through here, begin and end included, so the whole walk is answered with
    // false.
    bool Note(const char* name) {
        calls.emplace_back(name);
        return false;  // the walk must go on regardless
    }
};

// Overrides the generic handler only: every typed default must forward to it.
class GenericOnly : public KivPrinterCodeTraverser {
  public:
    using KivPrinterCodeTraverser::OnCommand;
    int seen = 0;
    // Declaring this overload alone would hide the base's typed ones, hence the using declaration
    // above. Each typed default that forwards here adds one to the count.
    bool OnCommand(KivPrinterCodeCommand*) override {
        ++seen;
        return true;
    }
};

// Ties a command class to the name HandlerLog notes for it; the two strings must match exactly.
struct CommandCase {
    const char* handler;
    // Makes a new command on every call, and the caller must take it over, either with AddCommand
    // or in a unique_ptr.
    std::function<KivPrinterCodeCommand*()> make;
};

// One case per handler of HandlerLog. A new command class needs a row here and an overload there,
// or the dispatch and duplication tests pass it by.
const std::vector<CommandCase>& EveryCommandClass() {
    // Built once and kept for the whole run, so the returned reference stays valid.
    static const std::vector<CommandCase> cases = {
        {"generic", [] { return new KivPrinterCodeCommand; }},
        {"BuildVolume", [] { return new KivPrinterCodeSetBuildVolumeCommand; }},
        {"Move", [] { return new KivPrinterCodeMoveCommand(0); }},
        {"MoveSequence", [] { return new KivPrinterCodeMoveSequenceCommand(0); }},
        {"Units", [] { return new KivPrinterCodeSetMoveCoordinateUnitsCommand; }},
        {"AbsRel", [] { return new KivPrinterCodeAbsRelCoordinatesCommand; }},
        {"MoveToOrigin", [] { return new KivPrinterCodeMoveToOriginCommand(true, false, true); }},
        {"Origin", [] { return new KivPrinterCodeSetOriginCommand; }},
        {"Homing", [] { return new KivPrinterCodeHomingMoveCommand; }},
        {"ExtrusionPerLengthFDM",
         [] { return new KivPrinterCodeSetExtrusionPerLengthCommandFDM(1, 0.5); }},
        {"ExtrudeFDM", [] { return new KivPrinterCodeExtrudeFilamentCommandFDM(1, 2.0, 30.0f); }},
        {"RetractionFDM", [] { return new KivPrinterCodeFilamentRetractionCommandFDM(1, 2); }},
        {"MoveFDM", [] { return new KivPrinterCodeMoveCommandFDM(1); }},
        {"MoveSequenceFDM", [] { return new KivPrinterCodeMoveSequenceCommandFDM(1); }},
        {"OriginFDM", [] { return new KivPrinterCodeSetOriginCommandFDM(1.5, 3); }},
        {"TemperatureFDM",
         [] { return new KivPrinterCodeSetExtruderTemperatureCommandFDM(0, 210); }},
        {"WaitFDM", [] { return new KivPrinterCodeWaitForTemperatureCommandFDM; }},
        {"FanFDM", [] { return new KivPrinterCodeCoolingFanSwitchCommandFDM(true, 0, 255); }},
    };
    return cases;
}

}  // namespace

TEST(KivPrinterCodeTest, EveryCommandClassReachesItsOwnHandlerAndFalseAnswersDoNotStopTheWalk) {
    KivPrinterCode code;
    std::vector<std::string> expected = {"begin"};
    for (const CommandCase& command : EveryCommandClass()) {
        // The code takes ownership of the command, and the expected log grows in the same order.
        code.AddCommand(command.make());
        expected.emplace_back(command.handler);
    }
    expected.emplace_back("end");
    HandlerLog log;
    // The walk itself answers true, although every handler answered false.
    EXPECT_TRUE(code.TraverseCode(&log));
    EXPECT_EQ(log.calls, expected);
}

TEST(KivPrinterCodeTest, TypedDefaultsForwardToTheGenericHandler) {
    KivPrinterCode code;
    for (const CommandCase& command : EveryCommandClass())
        code.AddCommand(command.make());
    GenericOnly visitor;
    code.TraverseCode(&visitor);
    // Only the commands are counted, since this visitor does not override the begin and end calls.
    EXPECT_EQ(visitor.seen, static_cast<int>(EveryCommandClass().size()));

    // A visitor that overrides nothing rejects every command.
    KivPrinterCodeTraverser plain;
    // Calls the dispatch directly, without the walk, because ProcessTraverser passes on the
    // handler's own answer and TraverseCode does not.
    for (const auto& command : code.Commands())
        EXPECT_FALSE(command->ProcessTraverser(&plain));
}

TEST(KivPrinterCodeTest, EmptyCodeOnlyBeginsAndEnds) {
    KivPrinterCode code;
    HandlerLog log;
    EXPECT_TRUE(code.TraverseCode(&log));
    // No command means no handler call, but the begin and end calls still come as a pair.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "end"}));
}

TEST(KivPrinterCodeTest, InsertsBeforeAPlaceAndRefusesOnePastTheEnd) {
    KivPrinterCode code;
    // Both ways of adding answer the place the command took. Inserting at 0 pushes the homing move
    // to 1, and place 2 then equals the size, which is still allowed.
    EXPECT_EQ(code.AddCommand(new KivPrinterCodeHomingMoveCommand), 0);
    EXPECT_EQ(code.InsertCommandAtPos(0, new KivPrinterCodeAbsRelCoordinatesCommand), 0);
    EXPECT_EQ(code.InsertCommandAtPos(2, new KivPrinterCodeMoveCommand(0)), 2);  // appends

    // Held by a unique_ptr because a refused command is not taken over; it is freed here when the
    // test ends.
    auto stray = std::make_unique<KivPrinterCodeWaitForTemperatureCommandFDM>();
    // With three commands, 3 would be the last place allowed, so 4 is refused.
    EXPECT_EQ(code.InsertCommandAtPos(4, stray.get()), KivPrinterCode::kRefused);
    ASSERT_EQ(code.Commands().size(), 3u);  // the refused command stays the caller's

    HandlerLog log;
    code.TraverseCode(&log);
    // The order of the list, not the order of the calls that built it.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "AbsRel", "Homing", "Move", "end"}));

    code.Clear();
    EXPECT_TRUE(code.Commands().empty());
}

TEST(KivPrinterCodeTest, NullEntriesAreSkippedByTheWalk) {
    KivPrinterCode code;
    // A null is accepted into the list; the walk passes over it without calling even the generic
    // handler.
    code.AddCommand(nullptr);
    code.AddCommand(new KivPrinterCodeHomingMoveCommand);
    HandlerLog log;
    code.TraverseCode(&log);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "Homing", "end"}));
}

TEST(KivPrinterCodeTest, EmbeddedSettingsStartZeroed) {
    // Allocated over a dirty block, so that a missing initialiser shows.
    alignas(KivPrinterCode) unsigned char storage[sizeof(KivPrinterCode)];
    std::fill(std::begin(storage), std::end(storage), 0xAB);
    // The missing parentheses matter: with KivPrinterCode() the language could zero the members
    // first and hide a forgotten initialiser. As written, such a member would keep its 0xAB bytes.
    auto* code = new (storage) KivPrinterCode;
    EXPECT_EQ(code->fPrintSettings.extentSelection, 0);
    EXPECT_EQ(code->fPrintSettings.firstExtents[0], 0u);
    EXPECT_EQ(code->fPrintSettings.printerName[0], '\0');
    // The object lives in the local block, so its destructor is called by hand; delete would try
    // to free stack memory.
    code->~KivPrinterCode();
}

TEST(KivPrinterCodeTest, DuplicateKeepsTheClassOfEveryCommand) {
    for (const CommandCase& command : EveryCommandClass()) {
        // Original and copy each have their own owner, so a Duplicate that returned the same
        // object would be freed twice as well as fail the next check.
        std::unique_ptr<KivPrinterCodeCommand> original(command.make());
        std::unique_ptr<KivPrinterCodeCommand> copy(original->Duplicate());
        EXPECT_NE(copy.get(), original.get());
        // typeid of the dereferenced pointer gives the class of the object itself. A class that
        // merely inherited its base's Duplicate would come back as the base and fail here.
        EXPECT_EQ(typeid(*copy), typeid(*original)) << command.handler;
    }
}

TEST(KivPrinterCodeTest, DuplicateOfAFilamentSequenceIsDeep) {
    KivPrinterCodeMoveSequenceCommandFDM original(2);
    original.AddPoint(gml::Vector3f(1.0f, 2.0f, 3.0f));
    original.AddPoint(gml::Vector3f(4.0f, 6.0f, 3.0f));
    original.fSpeedData.fSpeed = 600.0f;
    original.fSpeedData.AddSpeedPoint(5.0f, 1200.0f);
    // Arbitrary values other than zero, so that a member left out of the copy shows.
    original.fMoveType = 3;
    original.fDrawMode = 7;
    original.fOffset = gml::Vector3f(0.5f, 0.0f, 0.0f);

    std::unique_ptr<KivPrinterCodeCommand> duplicate(original.Duplicate());
    // Duplicate answers the base class, and the cast is needed to reach the sequence's members. It
    // gives null if the copy is of another class.
    auto* copy = dynamic_cast<KivPrinterCodeMoveSequenceCommandFDM*>(duplicate.get());
    ASSERT_NE(copy, nullptr);
    // The original's lists are emptied before the copy is read; if the two shared their points,
    // the copy would be empty too.
    original.ClearAll();
    original.fSpeedData.fSpeedPoints.clear();

    ASSERT_EQ(copy->fPoints.size(), 2u);
    EXPECT_EQ(copy->fPoints[1], gml::Vector3f(4.0f, 6.0f, 3.0f));
    ASSERT_EQ(copy->fSpeedData.fSpeedPoints.size(), 1u);
    EXPECT_EQ(copy->fSpeedData.fSpeedPoints[0].speed, 1200.0f);
    EXPECT_EQ(copy->GetSpeed(), 600.0f);
    // The extruder comes from the constructor's argument, 2, and has to survive the copy like the
    // members set afterwards.
    EXPECT_EQ(copy->fExtruder, 2);
    EXPECT_EQ(copy->fMoveType, 3);
    EXPECT_EQ(copy->fDrawMode, 7);
    // The first point (1, 2, 3) plus the copied offset of 0.5 in x, which shows that the offset
    // came along.
    EXPECT_EQ(copy->GetStartPosition(), gml::Vector3f(1.5f, 2.0f, 3.0f));
}
