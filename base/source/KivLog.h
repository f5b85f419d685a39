#pragma once
// The engine's log sinks and the small writers that format engine values for them.
//
// writelog (free text) and writeXMLlog (XML text) are function pointers that do nothing
// until KivSetLogMode switches logging on; then writelog formats each message (cut to
// 1,023 characters), puts the current KivLogPrefix text and a blank in front of it and
// hands it to the render-core log, which writes to a file in the user's documents folder
// or to the standard error stream. Messages carry their own line ends.
//
// A separate render-server log (_logRSFile) appends to the file the host names in
// gRSLogFileName, with a formatter of its own.
//
// Threads: writelog may be called from any thread; each message is formatted in a buffer
// of its own and the render-core log serialises the writing. The prefix, the mode, the log
// paths, the suppression counter and GetNiceByteNumber's text are process-wide and
// unguarded: they change only on the host's calling thread.

#include <cstddef>

#include "base/math/KivValueTypes.h"

typedef void (*KivLogFunction)(const char* format, ...) __attribute__((format(printf, 1, 2)));

extern KivLogFunction writelog;
extern KivLogFunction writeXMLlog;

inline constexpr size_t kKivLogMessageBytes = 1024;
inline constexpr size_t kKivLogPrefixBytes = 1024;
inline constexpr size_t kKivLogPrefixPieceLength = 255;
inline constexpr size_t kKivLogPathBytes = 4096;
inline constexpr size_t kKivRSLogFileNameBytes = 2048;

enum KivLogMode : int { kKivLogOff = 0, kKivLogStdErr = 1, kKivLogFile = 2 };

// The render-server log file, set by the host (empty: that log is off).
extern char gRSLogFileName[kKivRSLogFileNameBytes];

// Mode 2 logs to the file "<documents folder><name>_<t>.txt" and needs a name (without
// one nothing changes at all); mode 1 logs to the standard error stream; any other mode
// switches writelog off (the render-core log keeps its mode). Each call that gets that far
// also recomputes the XML log path with the name "kivxmllog" and switches writeXMLlog off.
void KivSetLogMode(int mode, const char* name);

// Set the log path or the XML log path to "<documents folder><name>_<t>.txt", t being the
// time in seconds as an unsigned 32-bit value modulo 10,000,000 (cut to 4,095 bytes).
void writelogSetLogPath(const char* name);
void writeXMLlogSetLogPath(const char* name);
const char* writelogGetLogPath();
const char* writeXMLlogGetLogPath();

// The one process-wide prefix of log messages, at most 1,023 characters. Constructing a
// scope object, or Clear(), empties it. Append() remembers the current length and then
// adds at most 255 characters; destroying a scope object cuts the prefix back to the
// length before the last Append().
class KivLogPrefix {
  public:
    KivLogPrefix();
    ~KivLogPrefix();
    KivLogPrefix(const KivLogPrefix&) = delete;
    KivLogPrefix& operator=(const KivLogPrefix&) = delete;

    static void Clear();
    static void Append(const char* text);
    static const char* Text();
};

// Raises a process-wide counter while it lives, when constructed with true. No sink reads
// the counter: it marks the operations whose messages could be silenced.
class KivLogSuppressor {
  public:
    explicit KivLogSuppressor(bool suppress);
    ~KivLogSuppressor();
    KivLogSuppressor(const KivLogSuppressor&) = delete;
    KivLogSuppressor& operator=(const KivLogSuppressor&) = delete;

    static int Level();

  private:
    bool mRaised;
};

// A 4x4 matrix stored by columns, printed by rows: four lines "%f %f %f %f\n", line i
// holding elements i, i + 4, i + 8 and i + 12; doubles are narrowed to floats first.
void LogGLMatrix(const float* matrix);
void LogGLMatrix(const double* matrix);
// Reading GL's own matrices has no meaning here: the engine emulates its matrix stacks.
void LogGLMatrix(unsigned int matrixMode);
void writelogFrameBufferStatus(unsigned int status);

// "<label> (LRTB) [left right] [top bottom]\n".
void writelogRect(const char* label, const KivVRect& rect);
// "<label> (3D Bounding Box) [xMin yMin zMin] [xMax yMax zMax]\n".
void writelogBoundingBox(const char* label, const KivBoundingBox& box);

// The count with a comma before every group of three digits after the first group, and
// at most three groups ("1,000", "1000,000,000"). The text is shared and overwritten by
// the next call.
const char* GetNiceByteNumber(unsigned long long count);

// Does nothing: gRSLogFileName stays as the host set it.
void SetRenderServerLogFileName(const char* name);
// Appends "\nPID <pid> <local time> > " and the message to gRSLogFileName, flushed and
// closed at once. Its formatter knows "%d", "%i", "%x", "%X", "%f" (written as "%.5f") and
// "%s"; a backslash and the character after it become one line end. Any other "%" flag is
// reported in the file and ends the message.
void _logRSFile(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the local time to the render-server log.
void logRSTimestamp();
