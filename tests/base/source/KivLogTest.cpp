/*
 * Checks the log sinks, the prefix put before messages, the value writers and a separate
 * render-server log. A message is formatted behind the current prefix and a space, cut to a fixed
 * size and passed on to standard error or to a file in the documents folder. Mode and prefix
 * outlive a single test, so the tests reset them. The render-server log has its own file name and
 * its own small formatter, and appends an entry with process id and time for each message.
 */
#include "base/source/KivLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/TulLog.h"
#include "platform/os/PlatformFolders.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

std::string CapturedStderr(const std::function<void()>& write) {
    testing::internal::CaptureStderr();
    write();
    return testing::internal::GetCapturedStderr();
}

// prefix, one to seven digits, ".txt": the shape of a timed log name.
bool IsTimedName(const std::string& text, const std::string& prefix) {
    const std::string suffix = ".txt";
    // Demands at least one digit and also guards the subtraction below, which would wrap around
    // for a shorter text.
    if (text.size() <= prefix.size() + suffix.size() ||
        text.compare(0, prefix.size(), prefix) != 0 ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string digits =
        text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    return digits.size() <= 7 && std::all_of(digits.begin(), digits.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c));
           });
}

// asctime's shape: "Wed Jun 30 21:49:08 1993\n".
bool IsAsctimeText(const std::string& text) {
    // A is a letter, 9 a digit and _ a space or digit, because asctime pads the day with a blank.
    // Other characters must match exactly.
    const std::string shape = "AAA AAA _9 99:99:99 9999\n";
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool fits = shape[i] == 'A'   ? std::isalpha(c) != 0
                          : shape[i] == '9' ? std::isdigit(c) != 0
                          : shape[i] == '_' ? (c == ' ' || std::isdigit(c) != 0)
                                            : c == static_cast<unsigned char>(shape[i]);
        if (!fits) return false;
    }
    return true;
}

// Logging to the standard error stream with an empty prefix; everything off afterwards.
class KivLogTest : public ::testing::Test {
  protected:
    KivLogTest() {
        // A prefix left by another test would appear in front of the expected texts, so it is
        // cleared before the mode is set.
        KivLogPrefix::Clear();
        KivSetLogMode(kKivLogStdErr, "");
    }
    ~KivLogTest() override {
        KivLogPrefix::Clear();
        KivSetLogMode(kKivLogOff, "");
        // Switching the Kiv log off leaves the render-core log running, so that one has to be
        // switched off separately.
        tulSetLogMode(kTulLogOff, "", nullptr);
    }
};

TEST_F(KivLogTest, SinksAreSilentUntilLoggingIsSwitchedOn) {
    KivSetLogMode(kKivLogOff, "");
    EXPECT_EQ(CapturedStderr([] {
                  writelog("off %d\n", 1);
                  writeXMLlog("<off/>");
              }),
              "")
        << "the render-core log is still on: nothing reached it";

    KivSetLogMode(kKivLogStdErr, "");
    EXPECT_EQ(CapturedStderr([] {
                  writelog("on %d\n", 2);
                  writeXMLlog("<on/>");
              }),
              " on 2\n");
}

TEST_F(KivLogTest, FileModeWithoutANameChangesNothing) {
    // The sentinel makes any change of the path visible, where comparing with a default could hide
    // one.
    writeXMLlogSetLogPath("sentinel");
    const std::string xmlPath = writeXMLlogGetLogPath();
    KivSetLogMode(kKivLogFile, nullptr);
    EXPECT_EQ(std::string(writeXMLlogGetLogPath()), xmlPath);
    // Standard error still receives the message, so the mode was left alone as well as the path.
    EXPECT_EQ(CapturedStderr([] { writelog("still %s\n", "on"); }), " still on\n");
}

TEST_F(KivLogTest, PrefixReturnsToItsLengthBeforeTheLastAppend) {
    const auto line = [] { return CapturedStderr([] { writelog("m"); }); };
    {
        KivLogPrefix scope;
        scope.Append("a");
        scope.Append("b");
        EXPECT_EQ(line(), "ab m");
    }
    // Leaving the scope takes back the last Append alone, not both: "ab" becomes "a". Code that
    // appends twice in one scope leaves the first piece behind.
    EXPECT_EQ(line(), "a m");
    // Constructing a new object brings the prefix back to empty, so the leftover "a" is gone.
    KivLogPrefix fresh;
    EXPECT_EQ(line(), " m");
}

TEST_F(KivLogTest, PrefixPiecesAndTotalAreBounded) {
    KivLogPrefix scope;
    scope.Append(std::string(300, 'p').c_str());
    // A single piece is cut to its own limit before it is added, whatever room the whole prefix
    // still has.
    EXPECT_EQ(std::strlen(KivLogPrefix::Text()), kKivLogPrefixPieceLength);
    for (int i = 0; i < 4; ++i)
        scope.Append(std::string(300, 'q').c_str());
    // Further pieces are cut to the room that is left. The last byte of the buffer belongs to the
    // terminator, hence the minus one.
    EXPECT_EQ(std::strlen(KivLogPrefix::Text()), kKivLogPrefixBytes - 1);
}

TEST_F(KivLogTest, LongMessageIsCutTo1023Characters) {
    KivLogPrefix scope;
    scope.Append("MESH 'box'>");
    const std::string message(2000, 'x');
    const std::string line = CapturedStderr([&] { writelog("%s", message.c_str()); });
    // The limit covers the whole line. Prefix and space take 12 characters here, so the message
    // loses that many more at its end.
    EXPECT_EQ(line, ("MESH 'box'> " + message).substr(0, kKivLogMessageBytes - 1));
}

TEST_F(KivLogTest, MatrixIsPrintedByRows) {
    float columns[16];
    double wide[16];
    // The element at index i holds i, so the output shows the storage order: the first printed row
    // is 0, 4, 8, 12, which means columns are stored one after another.
    for (int i = 0; i < 16; ++i) {
        columns[i] = static_cast<float>(i);
        wide[i] = i;
    }
    wide[0] = 16777217.0;  // 2^24 + 1 has no float: it narrows to 2^24
    const std::string rows =
        " 0.000000 4.000000 8.000000 12.000000\n 1.000000 5.000000 9.000000 13.000000\n"
        " 2.000000 6.000000 10.000000 14.000000\n 3.000000 7.000000 11.000000 15.000000\n";
    EXPECT_EQ(CapturedStderr([&] { LogGLMatrix(columns); }), rows);
    const std::string narrowed = CapturedStderr([&] { LogGLMatrix(wide); });
    // The search starts at 1 to skip the leading space and so cuts out the first number. Printed
    // as a double it would end in 217.
    EXPECT_EQ(narrowed.substr(0, narrowed.find(' ', 1)), " 16777216.000000");
    EXPECT_EQ(CapturedStderr([] {
                  // The overload that takes an unsigned value writes nothing in this setup, and
                  // neither does the frame buffer writer.
                  LogGLMatrix(0x1700u);
                  writelogFrameBufferStatus(0x8CD5u);
              }),
              "");
}

TEST_F(KivLogTest, RectangleAndBoxWritersLabelTheirValues) {
    KivVRect rect;
    rect.top = 1;
    rect.left = 2;
    rect.bottom = 3;
    rect.right = 4;
    EXPECT_EQ(CapturedStderr([&] { writelogRect("TileRect", rect); }),
              " TileRect (LRTB) [2 4] [1 3]\n");
    const KivBoundingBox box{-1.0f, 1.0f, 0.0f, -2.0f, 2.0f, 0.0f, -3.5f, 3.5f, 0.0f};
    // The first bracket gathers the three minima and the second the three maxima; the centres are
    // not printed.
    EXPECT_EQ(CapturedStderr([&] { writelogBoundingBox("Scene BBOX", box); }),
              " Scene BBOX (3D Bounding Box) [-1.000000 -2.000000 -3.500000] "
              "[1.000000 2.000000 3.500000]\n");
}

TEST(KivLogWriters, NiceByteNumberGroupsThreeDigits) {
    const struct {
        unsigned long long count;
        const char* text;
    } cases[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1,000"},
                 {1001, "1,001"},
                 {999999, "999,999"},
                 {1000000, "1,000,000"},
                 {134217728, "134,217,728"},
                 {1234567890123ULL, "1234567,890,123"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GetNiceByteNumber(c.count), c.text) << c.count;
}

TEST(KivLogWriters, SuppressorCountsOnlyTheScopesThatRaisedIt) {
    // Levels are compared with the starting value, so the test also holds when something outside
    // has raised it.
    const int base = KivLogSuppressor::Level();
    {
        KivLogSuppressor outer(true);
        // Built with false, the object must not lower the level on leaving either, or the last
        // check would find base - 1.
        KivLogSuppressor idle(false);
        EXPECT_EQ(KivLogSuppressor::Level(), base + 1);
        {
            KivLogSuppressor inner(true);
            EXPECT_EQ(KivLogSuppressor::Level(), base + 2);
        }
        EXPECT_EQ(KivLogSuppressor::Level(), base + 1);
    }
    EXPECT_EQ(KivLogSuppressor::Level(), base);
}

TEST(KivLogFiles, FileModeLogsIntoTheDocumentsFolder) {
    ScopedTempFolder docs;
    ScopedEnvironmentVariable redirect(kPlatformDocumentsDirVariable, docs.Path());
    KivLogPrefix::Clear();
    // The redirect has to stand before this call for the log to land in the temporary folder.
    KivSetLogMode(kKivLogFile, "kivgl");
    writelog("frame %d\n", 1);
    KivSetLogMode(kKivLogOff, "");
    tulSetLogMode(kTulLogOff, "", nullptr);

    const std::vector<std::string> names = EntriesOf(docs.Path());
    // A single file is expected although the XML log also has a path by now: no XML was written,
    // so none was created.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsTimedName(names[0], "kivgl_")) << names[0];
    EXPECT_EQ(ReadWholeFile(docs.File(names[0])), " frame 1\n");
    EXPECT_TRUE(IsTimedName(writeXMLlogGetLogPath(), docs.Folder() + "kivxmllog_"));
    writelogSetLogPath("kivlog");
    EXPECT_TRUE(IsTimedName(writelogGetLogPath(), docs.Folder() + "kivlog_"));
}

// The render-server log redirected to a file of a fresh folder.
class KivRenderServerLogTest : public ::testing::Test {
  protected:
    // Members are initialised before the body runs, so mFile is ready here. The name goes into a
    // global buffer that the logger reads.
    KivRenderServerLogTest() { std::strcpy(gRSLogFileName, mFile.c_str()); }
    ~KivRenderServerLogTest() override { gRSLogFileName[0] = '\0'; }

    // The text after the header "\nPID <pid> <asctime text, line end included> > ".
    std::string Message() const {
        // A missing file reads as empty text and ends in the marker "<no header>", so a failed
        // comparison tells what went wrong.
        const std::string text = ReadWholeFile(mFile).value_or("");
        const std::string start = "\nPID " + std::to_string(getpid()) + " ";
        if (text.compare(0, start.size(), start) != 0) return "<no header>";
        // The line end belongs to the time text, so the match covers it and the three characters
        // after it, four in all. What follows is returned whole, including any later entries.
        const size_t timeEnd = text.find("\n > ", start.size());
        if (timeEnd == std::string::npos) return "<no time>";
        return text.substr(timeEnd + 4);
    }

    ScopedTempFolder mFolder;
    // Must stay below mFolder: members are initialised in order of declaration, and this one uses
    // the folder.
    std::string mFile = mFolder.File("rs.log");
};

TEST_F(KivRenderServerLogTest, BackslashPairsBecomeLineEnds) {
    // The doubled backslash puts a real backslash and an n into the format, and the logger, not
    // the compiler, turns the pair into a line end.
    _logRSFile("a\\nb %d\\n", 7);
    EXPECT_EQ(Message(), "a\nb 7\n");
}

TEST_F(KivRenderServerLogTest, FormatterKnowsItsSixFlags) {
    _logRSFile("%d %i %x %X %f %s|", -3, 12, 255u, 255u, 1.5, "text");
    // The formatter differs from printf: %f gives five decimals, not six.
    EXPECT_EQ(Message(), "-3 12 ff FF 1.50000 text|");
}

TEST_F(KivRenderServerLogTest, MessageEndsAtAnUnknownFlagOrAtTheTerminator) {
    const struct {
        const char* format;
        const char* message;
    } cases[] = {{"one %ld two", "one unsupported format flag 'l'\n"},
                 {"ends in a backslash\\", "ends in a backslash"},
                 {"ends in 50%", "ends in 50"}};
    for (const auto& c : cases) {
        // Message reads from the start of the file, so without removing it the later cases would
        // see the first entry again.
        std::remove(mFile.c_str());
        // The argument is passed to all three formats; those without a flag leave it unread.
        _logRSFile(c.format, 1L);
        EXPECT_EQ(Message(), c.message) << c.format;
    }
}

TEST_F(KivRenderServerLogTest, EveryMessageAppendsAHeaderedEntry) {
    _logRSFile("first");
    logRSTimestamp();
    const std::string text = ReadWholeFile(mFile).value_or("");
    const std::string pid = "\nPID " + std::to_string(getpid()) + " ";
    constexpr size_t kTimeLength = 25;
    // header, time, " > ", body: the body of the first entry is "first", of the second the time
    size_t at = 0;
    for (int entry = 0; entry < 2; ++entry) {
        ASSERT_EQ(text.compare(at, pid.size(), pid), 0) << text;
        at += pid.size();
        EXPECT_TRUE(IsAsctimeText(text.substr(at, kTimeLength))) << text.substr(at, kTimeLength);
        at += kTimeLength;
        ASSERT_EQ(text.compare(at, 3, " > "), 0) << text;
        at += 3;
        if (entry == 0) {
            ASSERT_EQ(text.compare(at, 5, "first"), 0) << text;
            at += 5;
        }
    }
    // The second entry is a timestamp, so its body has asctime's shape as well as its header.
    EXPECT_TRUE(IsAsctimeText(text.substr(at))) << text.substr(at);

    // An empty name switches this log off: the message is dropped and the old file stays as it
    // was.
    gRSLogFileName[0] = '\0';
    _logRSFile("nowhere");
    EXPECT_EQ(ReadWholeFile(mFile).value_or(""), text);
}

TEST(KivLogThreaded, EveryMessageIsFormattedInItsOwnBuffer) {
    ScopedTempFolder docs;
    ScopedEnvironmentVariable redirect(kPlatformDocumentsDirVariable, docs.Path());
    KivLogPrefix::Clear();
    KivSetLogMode(kKivLogFile, "threads");
    constexpr int kThreads = 8;
    constexpr int kMessages = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Each thread writes its own letter, from a to h, so a foreign character in a line
            // reveals mixed buffers.
            const std::string body(300, static_cast<char>('a' + t));
            for (int i = 0; i < kMessages; ++i)
                writelog("%s\n", body.c_str());
        });
    for (std::thread& thread : threads)
        thread.join();
    // The threads are joined before logging stops, so no message comes too late for the file.
    KivSetLogMode(kKivLogOff, "");
    tulSetLogMode(kTulLogOff, "", nullptr);

    const std::vector<std::string> names = EntriesOf(docs.Path());
    ASSERT_EQ(names.size(), 1u);
    std::istringstream lines(ReadWholeFile(docs.File(names[0])).value_or(""));
    std::vector<int> counts(kThreads, 0);
    std::string line;
    while (std::getline(lines, line)) {
        // One space and 300 letters, without the line end that getline removes. Stopping here on a
        // wrong size also protects the access to line[1].
        ASSERT_EQ(line.size(), 301u);
        const int t = line[1] - 'a';
        // The letter becomes an index into counts, so one out of range must end the test before it
        // is used.
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(line, " " + std::string(300, line[1])) << "a message mixed with another";
        ++counts[t];
    }
    // Equal counts of 100 show that none of the 800 messages was lost or written twice.
    EXPECT_EQ(counts, std::vector<int>(kThreads, kMessages));
}

}  // namespace
