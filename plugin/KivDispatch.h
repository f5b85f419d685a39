#pragma once
// The plug-in's dispatch of one host call: the version handshake of the render record, the
// host's memory hooks for the engine allocator, the selector's handler inside one
// exception guard, and the host's result code.

#include <cstdint>

#include "state/source/KivPluginData.h"
#include "state/source/KivPluginParameterBlock.h"

// The host's 16-bit result codes.
inline constexpr int16_t kKivHostNoError = 0;
inline constexpr int16_t kKivHostFailure = -50;
inline constexpr int16_t kKivHostBadInput = -30501;
inline constexpr int16_t kKivHostOutOfMemory = -108;

// Internal codes 0, 1, 2 and 3 become 0, -50, -30501 and -108; every other code -50.
int16_t KivHostResultCode(int64_t internalCode);

// Stores the parameter block in the data block (either may be null) and clears its result.
// A record (never read for the about box) must have been stamped with the handshake version
// unless the selector is the handshake itself; otherwise nothing more happens and neither
// result word is written. Then the record's hooks become the allocator's, the handler runs,
// and its code (a kiv_exception supplies its own; any other exception means -50) goes to
// the result word and the data block.
void Dispatch(int32_t selector, KivPluginParameterBlock* parameters, KivPluginData* data,
              int16_t* result);
