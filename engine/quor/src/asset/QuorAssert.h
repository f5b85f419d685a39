#pragma once
// The ray tracer's printf-style log function and its assertion reports. Every assertion and
// message of the ray tracer goes through the writable function pointer quorlog, which starts as
// quorlog_no_printout (silent); the application points it at its own sink. Progress messages
// begin "\tQUORLOG: ". A failed assertion writes one line in one of two formats and never stops
// the program: the code goes on after the report.
//
//     QUOR_KIV_ASSERT(nNumValues > 0);                       expression text from the code
//     QUOR_KIV_ASSERT_MSG(nNumValues > 0, "Invalid value count!");
//     QUOR_KIV_REPORT("[ nNumValues>0 ]", "Invalid value count!");   text given as is
//
// The location is our own __FILE__ and __LINE__, written "path:line: ". Messages and expression
// texts are arguments, never format strings. The pointer is read by render workers too; set it
// between renders.

namespace Quor {

using LogFunction = void (*)(const char* format, ...);

void quorlog_no_printout(const char* format, ...);

extern LogFunction quorlog;

// Writes "\tQUORLOG: ERROR!!! FAILED QUOR_KIV_ASSERT: <location>, <expression>\n", followed by
// " - <message> -\n" when there is a message.
void ReportFailedAssertion(const char* file, int line, const char* expression,
                           const char* message = nullptr);

}  // namespace Quor

#define QUOR_KIV_ASSERT(condition)                                                                 \
    do {                                                                                           \
        if (!(condition)) ::Quor::ReportFailedAssertion(__FILE__, __LINE__, "[ " #condition " ]"); \
    } while (false)

#define QUOR_KIV_ASSERT_MSG(condition, message)                                               \
    do {                                                                                      \
        if (!(condition))                                                                     \
            ::Quor::ReportFailedAssertion(__FILE__, __LINE__, "[ " #condition " ]", message); \
    } while (false)

#define QUOR_KIV_REPORT(expressionText, ...) \
    ::Quor::ReportFailedAssertion(__FILE__, __LINE__, expressionText __VA_OPT__(, ) __VA_ARGS__)
