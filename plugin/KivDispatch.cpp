/*
 * Carries one host call through fixed stages: note the parameter block, check the record, install
 * its allocator hooks, run the handler, then narrow its code to the host's 16 bits. The hooks are
 * engine variables that are left set on return.
 */
#include "plugin/KivDispatch.h"

#include "base/source/KivAlloc.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivException.h"
#include "plugin/KivSelectorHandlers.h"
#include "state/source/RenderRecord.h"

namespace {

RenderRecord* RecordOf(int32_t selector, const KivPluginParameterBlock* parameters) {
    // Without a record, Dispatch skips both the version check and the hooks, and the handler
    // receives null.
    if (parameters == nullptr || selector == static_cast<int32_t>(KivSelector::About))
        return nullptr;
    return parameters->record;
}

// The handler's code; exceptions end here.
int64_t RunGuarded(int32_t selector, RenderRecord* record) {
    // The handler reports through this reference, so one that leaves it alone counts as a success.
    int error = kKivNoError;
    try {
        KivRunSelectorHandler(selector, error, record);
    } catch (const kiv_exception& exception) {
        return exception.Code();
    } catch (...) {
        return kKivErrFailure;
    }
    return error;
}

}  // namespace

int16_t KivHostResultCode(int64_t internalCode) {
    switch (internalCode) {
        case kKivNoError:
            return kKivHostNoError;
        case kKivErrFailure:
            return kKivHostFailure;
        case kKivErrBadInput:
            return kKivHostBadInput;
        case kKivErrOutOfMemory:
            return kKivHostOutOfMemory;
        default:
            return kKivHostFailure;
    }
}

void Dispatch(int32_t selector, KivPluginParameterBlock* parameters, KivPluginData* data,
              int16_t* result) {
    if (data != nullptr) {
        data->parameters = parameters;
        data->result = kKivHostNoError;
    }

    RenderRecord* record = RecordOf(selector, parameters);
    if (record != nullptr) {
        // Leaving here keeps the hooks of an unstamped record away from the allocator.
        if (selector != static_cast<int32_t>(KivSelector::Handshake) &&
            record->version != kKivHandshakeVersion)
            return;
        record->version = kKivHandshakeVersion;
        // Installed before the handler runs, so that its engine allocations already use them.
        g3DMallocFunction = record->allocationHook;
        g3DFreeFunction = record->releaseHook;
    }

    const int16_t hostResult = KivHostResultCode(RunGuarded(selector, record));
    if (result != nullptr) *result = hostResult;
    if (data != nullptr) data->result = hostResult;
}
