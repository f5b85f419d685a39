#pragma once
// How the geometry classes report a fault: the message goes to the ray tracer's structured log
// at error severity (and the printers are flushed), then an assertion report with our own
// location and the expression "[ 0 ]" goes through quorlog. Neither stops the caller.

#include <string>

#include "engine/quor/src/asset/QuorAssert.h"

namespace Quor {

void LogGeometryError(const std::string& message);

}  // namespace Quor

#define QUOR_GEOMETRY_ERROR(message)       \
    do {                                   \
        ::Quor::LogGeometryError(message); \
        QUOR_KIV_REPORT("[ 0 ]");          \
    } while (false)
