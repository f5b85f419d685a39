/*
 * Covers the log and its stream printers: filtering by severity, line endings, ownership of
 * streams and printers, and null arguments. A message given to the log goes to each printer whose
 * mask contains its severity, and the printer writes it with a newline to its stream. String
 * streams capture the output, and reference counts or a destruction counter show who keeps what
 * alive.
 */
#include "engine/quor/src/Core/QuorLog.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using Quor::LOG_ENTRY_ERROR;
using Quor::LOG_ENTRY_INFO;
using Quor::LOG_ENTRY_WARNING;
using Quor::Ref;

// A stream that counts its own destruction, to see who owns it.
struct CountedStream : std::ostringstream {
    explicit CountedStream(int* destroyed) : mpDestroyed(destroyed) {}
    ~CountedStream() override { ++*mpDestroyed; }
    int* mpDestroyed;
};

TEST(QuorLog, PrintersSeeOnlyTheSeveritiesOfTheirMask) {
    std::ostringstream infoOnly, both, warnings;
    Quor::Log log;
    log.addPrinter(Quor::CreateStreamLogPrinter(&infoOnly, false, false, LOG_ENTRY_INFO));
    // The expected text shows that this mask lets information and errors through but not warnings.
    log.addPrinter(Quor::CreateStreamLogPrinter(&both, false, true, 1049600u));
    log.addPrinter(Quor::CreateStreamLogPrinter(&warnings, false, false, LOG_ENTRY_WARNING));
    log.print(LOG_ENTRY_INFO, std::string("loaded 12 faces"));
    log.print(LOG_ENTRY_ERROR, std::string("bad stream"));
    std::stringstream composed;
    composed << "IOR stack " << 3;
    // The log accepts a string stream as well as a string, so a message can be composed piecewise
    // first.
    log.print(LOG_ENTRY_WARNING, composed);
    EXPECT_EQ(infoOnly.str(), "loaded 12 faces\n");
    EXPECT_EQ(both.str(), "loaded 12 faces\nbad stream\n");
    EXPECT_EQ(warnings.str(), "IOR stack 3\n");
}

TEST(QuorLog, NullPrintersAndEmptyListsAreHarmless) {
    Quor::Log log;
    log.print(LOG_ENTRY_ERROR, std::string("nobody listens"));
    log.addPrinter(nullptr);
    EXPECT_EQ(log.getNumberOfPrinters(), 0);
    // A printer without a stream must cope with both printing and flushing.
    log.addPrinter(Quor::CreateStreamLogPrinter(nullptr, false, false, ~0u));
    log.print(LOG_ENTRY_ERROR, std::string("no stream"));
    log.flushPrinters();
    log.removeAllPrinters();
    EXPECT_EQ(log.getNumberOfPrinters(), 0);
}

TEST(QuorLog, APrinterOwningItsStreamDestroysItWithItself) {
    int destroyed = 0;
    // Both streams raise the same counter, so a final value of 1 proves that only the owned one
    // was destroyed; the test deletes this one itself.
    auto* kept = new CountedStream(&destroyed);
    {
        Ref<Quor::ILogPrinter> owning =
            Quor::CreateStreamLogPrinter(new CountedStream(&destroyed), true, false, ~0u);
        Ref<Quor::ILogPrinter> borrowing = Quor::CreateStreamLogPrinter(kept, false, false, ~0u);
        borrowing->print(LOG_ENTRY_INFO, "still here");
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(kept->str(), "still here\n");
    delete kept;
}

TEST(QuorLog, ANullTextSetsTheStreamBad) {
    std::ostringstream stream;
    Ref<Quor::ILogPrinter> printer = Quor::CreateStreamLogPrinter(&stream, false, false, ~0u);
    printer->print(LOG_ENTRY_INFO, nullptr);
    EXPECT_TRUE(stream.bad());
}

TEST(QuorLog, TheLogHoldsItsPrintersAndThereIsOneGlobalLog) {
    std::ostringstream stream;
    Quor::ILogPrinter* printer = Quor::CreateStreamLogPrinter(&stream, false, false, ~0u);
    Ref<Quor::ILogPrinter> held(printer);
    {
        Quor::Log log;
        log.addPrinter(held);
        // One reference belongs to held and one to the log; the log gives its own back when it
        // goes out of scope.
        EXPECT_EQ(printer->getReferenceCount(), 2u);
    }
    EXPECT_EQ(printer->getReferenceCount(), 1u);
    EXPECT_EQ(Quor::GlobalLog(), Quor::GlobalLog());
    // Holds only as long as nothing else in the test process has left a printer on the shared log.
    EXPECT_EQ(Quor::GlobalLog()->getNumberOfPrinters(), 0);
}

}  // namespace
