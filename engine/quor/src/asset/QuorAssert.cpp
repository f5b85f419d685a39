/*
 * Formats a failed check and hands it to whatever sink quorlog points at.
 */
#include "engine/quor/src/asset/QuorAssert.h"

#include <cstdio>

namespace Quor {

void quorlog_no_printout(const char*, ...) {}

LogFunction quorlog = &quorlog_no_printout;

void ReportFailedAssertion(const char* file, int line, const char* expression,
                           const char* message) {
    char location[1024];
    std::snprintf(location, sizeof location, "%s:%d: ", file != nullptr ? file : "", line);
    const char* shownExpression = expression != nullptr ? expression : "";
    if (message != nullptr) {
        quorlog("\tQUORLOG: ERROR!!! FAILED QUOR_KIV_ASSERT: %s, %s\n - %s -\n", location,
                shownExpression, message);
    } else {
        quorlog("\tQUORLOG: ERROR!!! FAILED QUOR_KIV_ASSERT: %s, %s\n", location, shownExpression);
    }
}

}  // namespace Quor
