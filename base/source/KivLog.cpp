/*
 * Sends log text through the function pointers writelog and writeXMLlog, which start at a function
 * that does nothing, so callers need not test them. KivSetLogMode points writelog at
 * LogWithPrefix, which formats the message, puts the shared prefix in front and passes it to
 * tulLog. Prefix, suppression level and log paths live in gLog, so the small prefix and suppressor
 * objects act on the whole process. The render-server log is separate: _logRSFile appends to the
 * file named in gRSLogFileName and has its own format interpreter.
 */
#include "base/source/KivLog.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "base/source/KivPaths.h"
#include "log/TulLog.h"

namespace {

// Keeps the number in the file name to at most seven digits: 1700000123 seconds gives "_123.txt".
// The numbers repeat after 10,000,000 seconds, about 115 days.
constexpr uint32_t kFileNameTimeModulus = 10000000;
constexpr const char* kXMLLogName = "kivxmllog";
constexpr size_t kLogMatrixRows = 4;

// What the log keeps between calls: one record for the process, written on the host's
// thread (worker threads only read the prefix while they log).
struct LogState {
    char prefix[kKivLogPrefixBytes] = {};
    int prefixLength = 0;
    int prefixRestoreLength = 0;  // the length before the last Append
    int suppressionLevel = 0;
    char logPath[kKivLogPathBytes] = {};
    char xmlLogPath[kKivLogPathBytes] = {};
    char niceByteNumber[32] = {};  // GetNiceByteNumber's answer
};
constinit LogState gLog;

void LogNothing(const char*, ...) {}

// The target of writelog while logging is on. Every call formats into its own buffer.
void LogWithPrefix(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWithPrefix(const char* format, ...) {
    if (format == nullptr) return;
    char message[kKivLogMessageBytes];
    va_list arguments;
    va_start(arguments, format);
    // A message too long for the buffer is cut but still logged; only a negative result, a
    // formatting error, drops it.
    const int formatted = std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    if (formatted < 0) return;
    // The finished message goes in as an argument, not as the format, so a percent sign in it is
    // not interpreted again.
    tulLog("%s %s", gLog.prefix, message);
}

void SetTimedLogPath(char (&path)[kKivLogPathBytes], const char* name) {
    // A null name leaves the earlier path in place.
    if (name == nullptr) return;
    char folder[kKivPathBufferBytes];
    KivGetCurrentUserDocFolder(folder, sizeof(folder));
    const auto seconds = static_cast<uint32_t>(std::time(nullptr));
    char suffix[24];
    std::snprintf(suffix, sizeof(suffix), "_%ld.txt",
                  static_cast<long>(seconds % kFileNameTimeModulus));
    const std::string full = std::string(folder) + name + suffix;
    // An overlong path is cut so that the terminator always fits.
    const size_t length = std::min(full.size(), sizeof(path) - 1);
    std::memcpy(path, full.data(), length);
    path[length] = '\0';
}

// Element i + 4 * j is printed in row i, column j, so the first line shows elements 0, 4, 8 and
// 12. Doubles are narrowed to float first, which makes both overloads print the same precision.
template <typename Element>
void LogMatrixByRows(const Element* matrix) {
    if (matrix == nullptr) return;
    for (size_t row = 0; row < kLogMatrixRows; ++row)
        writelog("%f %f %f %f\n", static_cast<double>(static_cast<float>(matrix[row])),
                 static_cast<double>(static_cast<float>(matrix[row + 4])),
                 static_cast<double>(static_cast<float>(matrix[row + 8])),
                 static_cast<double>(static_cast<float>(matrix[row + 12])));
}

struct FileCloser {
    void operator()(FILE* file) const {
        std::fflush(file);
        std::fclose(file);
    }
};

// asctime's text of the local time ("Wed Jun 30 21:49:08 1993\n"); empty when it does
// not fit asctime's 26 bytes.
std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[26];
    if (localtime_r(&now, &local) == nullptr || asctime_r(&local, text) == nullptr) return {};
    return text;
}

// Writes the message of the render-server log's own format language; see the header.
void WriteRenderServerMessage(FILE* file, const char* format, va_list arguments) {
    for (const char* c = format; *c != '\0'; ++c) {
        // A backslash and whatever character follows it become one newline, so the two characters
        // "\n" and "\t" have the same effect here.
        if (*c == '\\') {
            if (c[1] == '\0') return;  // a final backslash has no character to pair with
            std::fputc('\n', file);
            ++c;
            continue;
        }
        if (*c != '%') {
            std::fputc(*c, file);
            continue;
        }
        // The flag is the single character after the percent sign. Widths and "%%" are not known:
        // "%5d" stops at '5' as an unsupported flag.
        const char flag = *++c;
        switch (flag) {
            case 'd':
            case 'i':
                std::fprintf(file, "%d", va_arg(arguments, int));
                break;
            case 'x':
                std::fprintf(file, "%x", va_arg(arguments, unsigned int));
                break;
            case 'X':
                std::fprintf(file, "%X", va_arg(arguments, unsigned int));
                break;
            case 'f':
                // A float argument arrives as a double in a variadic call; 1.5 is written as
                // "1.50000".
                std::fprintf(file, "%.5f", va_arg(arguments, double));
                break;
            case 's': {
                const char* text = va_arg(arguments, const char*);
                std::fputs(text != nullptr ? text : "(null)", file);
                break;
            }
            case '\0':
                // Returning here also keeps the loop from stepping past the terminator.
                return;  // a final "%": the message ends
            default:
                std::fprintf(file, "unsupported format flag '%c'\n", flag);
                // The type of the argument is unknown, so it cannot be skipped and later flags
                // would read the wrong ones; the message ends instead.
                return;
        }
    }
}

}  // namespace

KivLogFunction writelog = LogNothing;
KivLogFunction writeXMLlog = LogNothing;
char gRSLogFileName[kKivRSLogFileNameBytes] = {};

void KivSetLogMode(int mode, const char* name) {
    switch (mode) {
        case kKivLogFile:
            // Returns before anything changes, so the previous mode and the XML log path stay as
            // they were.
            if (name == nullptr) return;
            writelog = LogWithPrefix;
            tulSetLogMode(kTulLogFile, name, nullptr);
            break;
        case kKivLogStdErr:
            writelog = LogWithPrefix;
            tulSetLogMode(kTulLogStdErr, std::string(), nullptr);
            break;
        default:
            writelog = LogNothing;
            break;
    }
    // Each accepted call gives the XML log a path with the current time, though writeXMLlog itself
    // stays on the function that does nothing.
    writeXMLlogSetLogPath(kXMLLogName);
    writeXMLlog = LogNothing;
}

void writelogSetLogPath(const char* name) {
    SetTimedLogPath(gLog.logPath, name);
}
void writeXMLlogSetLogPath(const char* name) {
    SetTimedLogPath(gLog.xmlLogPath, name);
}
const char* writelogGetLogPath() {
    return gLog.logPath;
}
const char* writeXMLlogGetLogPath() {
    return gLog.xmlLogPath;
}

// The text is shared, so constructing an object wipes whatever an earlier one had appended.
KivLogPrefix::KivLogPrefix() {
    Clear();
}

// Takes back the last Append only. After "ab" and then "cd" the restore length is 2, so "ab"
// remains.
KivLogPrefix::~KivLogPrefix() {
    gLog.prefixLength = gLog.prefixRestoreLength;
    gLog.prefix[gLog.prefixLength] = '\0';
}

void KivLogPrefix::Clear() {
    gLog.prefix[0] = '\0';
    gLog.prefixLength = 0;
    gLog.prefixRestoreLength = 0;
}

void KivLogPrefix::Append(const char* text) {
    // Set before the null test, so after a null Append the destructor removes nothing.
    gLog.prefixRestoreLength = gLog.prefixLength;
    if (text == nullptr) return;
    const size_t room = kKivLogPrefixBytes - 1 - static_cast<size_t>(gLog.prefixLength);
    // Text is cut at the piece limit or at the room left, whichever is smaller; with a full buffer
    // the length is 0 and nothing is added.
    const size_t length = strnlen(text, std::min(kKivLogPrefixPieceLength, room));
    std::memcpy(gLog.prefix + gLog.prefixLength, text, length);
    gLog.prefixLength += static_cast<int>(length);
    gLog.prefix[gLog.prefixLength] = '\0';
}

const char* KivLogPrefix::Text() {
    return gLog.prefix;
}

// mRaised lets the destructor lower only what this object raised, so nested suppressors add up and
// come undone one by one.
KivLogSuppressor::KivLogSuppressor(bool suppress) : mRaised(suppress) {
    if (mRaised) ++gLog.suppressionLevel;
}

KivLogSuppressor::~KivLogSuppressor() {
    if (mRaised && gLog.suppressionLevel > 0) --gLog.suppressionLevel;
}

int KivLogSuppressor::Level() {
    return gLog.suppressionLevel;
}

void LogGLMatrix(const float* matrix) {
    LogMatrixByRows(matrix);
}
void LogGLMatrix(const double* matrix) {
    LogMatrixByRows(matrix);
}
void LogGLMatrix(unsigned int) {}
void writelogFrameBufferStatus(unsigned int) {}

void writelogRect(const char* label, const KivVRect& rect) {
    // Prints left and right, then top and bottom. A null label becomes empty text because "%s"
    // must not be given null.
    writelog("%s (LRTB) [%d %d] [%d %d]\n", label != nullptr ? label : "", rect.left, rect.right,
             rect.top, rect.bottom);
}

void writelogBoundingBox(const char* label, const KivBoundingBox& box) {
    writelog("%s (3D Bounding Box) [%f %f %f] [%f %f %f]\n", label != nullptr ? label : "",
             static_cast<double>(box.xMin), static_cast<double>(box.yMin),
             static_cast<double>(box.zMin), static_cast<double>(box.xMax),
             static_cast<double>(box.yMax), static_cast<double>(box.zMax));
}

// Groups thousands: 1234567 gives "1,234,567". Only the last six digits are grouped, so 1234567890
// gives "1234,567,890". The answer sits in one shared buffer that the next call overwrites, so
// copy it before asking for a second number.
const char* GetNiceByteNumber(unsigned long long count) {
    const auto group = [](unsigned long long value) { return static_cast<int>(value % 1000); };
    if (count < 1000)
        std::snprintf(gLog.niceByteNumber, sizeof(gLog.niceByteNumber), "%d", group(count));
    else if (count < 1000000)
        std::snprintf(gLog.niceByteNumber, sizeof(gLog.niceByteNumber), "%d,%03d",
                      static_cast<int>(count / 1000), group(count));
    else
        std::snprintf(gLog.niceByteNumber, sizeof(gLog.niceByteNumber), "%llu,%03d,%03d",
                      count / 1000000, group(count / 1000), group(count));
    return gLog.niceByteNumber;
}

// Ignores its argument; the log file is chosen by the contents of gRSLogFileName alone.
void SetRenderServerLogFileName(const char*) {}

void _logRSFile(const char* format, ...) {
    // An empty file name means this log is off.
    if (format == nullptr || gRSLogFileName[0] == '\0') return;
    // The bounded length keeps the read inside the array even if its last byte is not a
    // terminator.
    const std::string path(gRSLogFileName, strnlen(gRSLogFileName, sizeof(gRSLogFileName) - 1));
    // The file is opened for appending and closed again on every call, so each message is handed
    // over in full before the function returns.
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "a"));
    if (!file) return;
    // The time text ends in its own newline, so " > " and the message start on the line after the
    // process number and time.
    std::fprintf(file.get(), "\nPID %d %s > ", static_cast<int>(getpid()), LocalTimeText().c_str());
    va_list arguments;
    va_start(arguments, format);
    WriteRenderServerMessage(file.get(), format, arguments);
    va_end(arguments);
}

void logRSTimestamp() {
    // The time appears twice in this entry: once in the heading that _logRSFile writes and once as
    // the message.
    _logRSFile("%s", LocalTimeText().c_str());
}
