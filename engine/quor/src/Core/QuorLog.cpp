/*
 * Passes each message to the attached printers one after another on the calling thread, with no
 * queue between. The stringstream overload reduces to the string one, and printers receive a
 * borrowed C string, so one that keeps the text must copy it. StreamLogPrinter filters by its mask
 * before writing.
 */
#include "engine/quor/src/Core/QuorLog.h"

#include <ostream>
#include <sstream>

namespace Quor {

Log::~Log() {
    removeAllPrinters();
}

void Log::addPrinter(Ref<ILogPrinter> printer) {
    // A list that cannot grow drops the printer: a log has no way to report its own failure.
    if (printer) mPrinters.append(printer);
}

void Log::removeAllPrinters() {
    mPrinters.clear();
}

void Log::flushPrinters() {
    // Indexed, and bounds read anew, so a printer may change the list from inside its call.
    for (int i = 0; i < mPrinters.size(); ++i) {
        // The local reference keeps the printer alive if its own call empties the list.
        const Ref<ILogPrinter> printer = mPrinters[i];
        printer->flush();
    }
}

void Log::print(LOG_ENTRY_SEVERITY severity, const std::string& text) {
    for (int i = 0; i < mPrinters.size(); ++i) {
        const Ref<ILogPrinter> printer = mPrinters[i];
        printer->print(severity, text.c_str());
    }
}

void Log::print(LOG_ENTRY_SEVERITY severity, const std::stringstream& text) {
    print(severity, text.str());
}

StreamLogPrinter::StreamLogPrinter(std::ostream* stream, bool ownsStream, bool flushAlways,
                                   uint32_t mask)
    : stream(stream),
      ownedStream(ownsStream ? stream : nullptr),
      flushAlways(flushAlways),
      mask(mask) {}

// Defined here because deleting the owned stream needs the complete std::ostream, which the header
// only forward-declares.
StreamLogPrinter::~StreamLogPrinter() = default;

void StreamLogPrinter::print(LOG_ENTRY_SEVERITY severity, const char* text) {
    // A mask of 0x108000 passes warnings and errors but drops information (0x400).
    if ((mask & severity) == 0 || stream == nullptr) return;
    if (text != nullptr) {
        *stream << text;
    } else {
        // With badbit set, the newline below writes nothing either, nor do later messages until
        // the state is cleared.
        stream->setstate(std::ios_base::badbit);
    }
    *stream << '\n';
    stream->flush();
    if (flushAlways) stream->flush();
}

void StreamLogPrinter::flush() {
    if (stream != nullptr) stream->flush();
}

Log* GlobalLog() {
    static Log* const log = new Log;
    return log;
}

ILogPrinter* CreateStreamLogPrinter(std::ostream* stream, bool ownsStream, bool flushAlways,
                                    uint32_t mask) {
    return new StreamLogPrinter(stream, ownsStream, flushAlways, mask);
}

}  // namespace Quor
