/*
 * Prints a message to the global log, then flushes so that it is out on return.
 */
#include "engine/quor/src/geometry/QuorGeometryReport.h"

#include "engine/quor/src/Core/QuorLog.h"

namespace Quor {

void LogGeometryError(const std::string& message) {
    Log* log = GlobalLog();
    log->print(LOG_ENTRY_ERROR, message);
    log->flushPrinters();
}

}  // namespace Quor
