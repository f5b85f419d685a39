/*
 * Checks the log's modes by sending real messages through tulLog and reading them back from a file
 * or from captured standard error. The file tests share a fixture that points the documents folder
 * at a temporary one, turns file mode on before the test body and off after it. LogText reads the
 * text back and depends on the folder holding exactly one file. The threaded tests take the same
 * path from several threads and look for torn, lost or reordered lines.
 */
#include "log/TulLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/PlatformFolders.h"
#include "tests/platform/ScopedTestEnvironment.h"

namespace {

// File logging into a fresh documents folder; the log is switched off afterwards.
class TulLogFileTest : public ::testing::Test {
  protected:
    TulLogFileTest() : mDocsVariable(kPlatformDocumentsDirVariable, mDocs.Path()) {
        // Taken before file mode is set, so it is a lower bound for the time stamp in the file's
        // name.
        mStartSeconds = static_cast<uint32_t>(std::time(nullptr));
        tulSetLogMode(kTulLogFile, "tultest", nullptr);
    }
    ~TulLogFileTest() override { tulSetLogMode(kTulLogOff, "", nullptr); }

    // The one log file the folder holds, or an empty text.
    std::string LogFile() const {
        const std::vector<std::string> names = EntriesOf(mDocs.Path());
        // Two or more files also give an empty text, so a log that spilled into a second file
        // fails the test instead of being half read.
        return names.size() == 1 ? mDocs.File(names[0]) : std::string();
    }
    std::string LogText() const { return ReadWholeFile(LogFile()).value_or(""); }

    // Keep this order: members are built as declared, and mDocsVariable needs mDocs.Path(). They
    // are destroyed in reverse, so the variable goes before the folder.
    ScopedTempFolder mDocs;
    ScopedEnvironmentVariable mDocsVariable;
    uint32_t mStartSeconds = 0;
};

TEST_F(TulLogFileTest, FileIsNamedAfterTheNameAndTheTime) {
    tulLog("first %d,", 1);
    const auto endSeconds = static_cast<uint32_t>(std::time(nullptr));
    const std::string file = LogFile();
    ASSERT_FALSE(file.empty());
    long stamp = -1;
    ASSERT_EQ(std::sscanf(file.c_str(), (mDocs.Folder() + "tultest_%ld.txt").c_str(), &stamp), 1);
    // The name carries the seconds modulo 10000000: 1712345678 would give 2345678.
    EXPECT_GE(stamp, static_cast<long>(mStartSeconds % 10000000));
    EXPECT_LE(stamp, static_cast<long>(endSeconds % 10000000));
    // sscanf returns 1 as soon as the number is read, whatever follows it; rebuilding the whole
    // name also checks the ending and rules out leading zeros.
    EXPECT_EQ(file, mDocs.Folder() + "tultest_" + std::to_string(stamp) + ".txt");
}

TEST_F(TulLogFileTest, MessagesAreAppendedInOrderWithoutAddedLineEnds) {
    tulLog("first %d,", 1);
    tulLog("%s\n", "second");
    tulLog(nullptr);
    EXPECT_EQ(LogText(), "first 1,second\n");
}

TEST_F(TulLogFileTest, LongMessageIsCutTo1023Characters) {
    const std::string message(2000, 'q');
    tulLog("%s", message.c_str());
    // The byte count includes the terminating zero, hence one character less.
    EXPECT_EQ(LogText(), message.substr(0, kTulLogMessageBytes - 1));
}

TEST_F(TulLogFileTest, UnknownModeLeavesThePreviousModeInForce) {
    tulSetLogMode(static_cast<TulLogMode>(3), "other", nullptr);
    tulLog("still here");
    EXPECT_EQ(LogText(), "still here");
}

TEST_F(TulLogFileTest, OffModeWritesNothing) {
    tulLog("before ");
    tulSetLogMode(kTulLogOff, "", nullptr);
    tulLog("while off");
    EXPECT_EQ(LogText(), "before ");
}

TEST(TulLogStdErr, StandardErrorModeWritesTheMessageAlone) {
    tulSetLogMode(kTulLogStdErr, "ignored", nullptr);
    testing::internal::CaptureStderr();
    tulLog(nullptr);
    tulLog("%d apples\n", 3);
    tulSetLogMode(kTulLogOff, "", nullptr);
    tulLog("silent\n");
    tulLogEmpty("discarded %d\n", 4);
    // Only the apples line may arrive: the null format adds nothing, "silent" comes after the
    // switch to off, and tulLogEmpty discards its arguments.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "3 apples\n");
}

class TulLogThreaded : public TulLogFileTest {};

TEST_F(TulLogThreaded, MessagesAreNeverInterleaved) {
    constexpr int kThreads = 8;
    constexpr int kMessages = 200;
    const std::string padding(100, '.');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kMessages; ++i)
                tulLog("thread %d message %d %s\n", t, i, padding.c_str());
        });
    for (std::thread& thread : threads)
        thread.join();

    std::istringstream lines(LogText());
    std::vector<int> nextMessage(kThreads, 0);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        int t = -1;
        int i = -1;
        char tail[128] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d message %d %127s", &t, &i, tail), 3) << line;
        // Checked before t is used as an index into nextMessage.
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(i, nextMessage[t]++) << "each thread's messages stay in order";
        EXPECT_EQ(std::string(tail), padding);
        ++count;
    }
    // Catches messages lost at a thread's end, which the order check cannot notice: 8 * 200 = 1600
    // lines.
    EXPECT_EQ(count, kThreads * kMessages);
}

TEST_F(TulLogThreaded, ModeChangesWaitForTheMessageBeingWritten) {
    constexpr int kMessages = 300;
    std::thread writer([] {
        for (int i = 0; i < kMessages; ++i)
            tulLog("message %d\n", i);
    });
    std::thread switcher([] {
        for (int i = 0; i < kMessages; ++i)
            tulSetLogMode(kTulLogFile, "tultest", nullptr);
    });
    writer.join();
    switcher.join();

    // A switch within another second starts a second file: count the lines of all of them.
    std::vector<std::string> lines;
    for (const std::string& name : EntriesOf(mDocs.Path())) {
        std::istringstream text(ReadWholeFile(mDocs.File(name)).value_or(""));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
    }
    // Only presence is tested here, not order. With 300 lines in total and 300 different texts
    // found, each message was written exactly once.
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), static_cast<size_t>(kMessages));
    for (int i = 0; i < kMessages; ++i)
        EXPECT_TRUE(std::binary_search(lines.begin(), lines.end(), "message " + std::to_string(i)));
}

}  // namespace
