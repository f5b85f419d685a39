/*
 * Receives every call from the host and turns it into one Dispatch call. It finds or creates the
 * data block behind the host's slot, publishes the basic suite for the call, and keeps the block
 * locked while Dispatch runs. The block outlives the call through the slot, while the lock does
 * not.
 */
#include "plugin/PluginMain.h"

#include "platform/os/PlatformHandles.h"
#include "plugin/KivDispatch.h"
#include "plugin/KivSelectorHandlers.h"
#include "state/source/KivPluginData.h"
#include "state/source/KivPluginParameterBlock.h"

KivHostBasicSuite* gHostBasicSuite = nullptr;
double startTime = 0.0;
double frameStartTime = 0.0;

namespace {

// Locks the plug-in's data handle for one call.
class LockedDataHandle {
  public:
    // Data() dereferences the handle, and the pointer it gives is good only while the block cannot
    // move, so the lock spans the object's whole life.
    explicit LockedDataHandle(PlatformHandle handle) : mHandle(handle) {
        if (mHandle != nullptr) PlatformHLockHi(mHandle);
    }
    // Runs on the exception path too, so a throw out of Dispatch still unlocks the block.
    ~LockedDataHandle() {
        if (mHandle != nullptr) PlatformHUnlock(mHandle);
    }
    // A copy would unlock the same handle a second time.
    LockedDataHandle(const LockedDataHandle&) = delete;
    LockedDataHandle& operator=(const LockedDataHandle&) = delete;

    KivPluginData* Data() const {
        return mHandle != nullptr ? reinterpret_cast<KivPluginData*>(*mHandle) : nullptr;
    }

  private:
    PlatformHandle mHandle;
};

// The about box's parameter block may end after its suite pointer.
KivHostBasicSuite* BasicSuiteOf(int16_t selector, const KivPluginParameterBlock* parameters) {
    if (parameters == nullptr) return nullptr;
    // Reading basicSuite for the about selector could run past the end of the shorter block.
    return selector == static_cast<int16_t>(KivSelector::About) ? parameters->aboutBasicSuite
                                                                : parameters->basicSuite;
}

}  // namespace

extern "C" void PluginMain(int16_t selector, KivPluginParameterBlock* parameters, intptr_t* data,
                           int16_t* result) {
    try {
        PlatformHandle handle = nullptr;
        if (data != nullptr) {
            if (*data == 0) {
                handle = PlatformNewHandleClear(sizeof(KivPluginData));
                if (handle == nullptr) {
                    // The slot is still 0 at this point, so the next call tries the allocation
                    // again.
                    if (result != nullptr) *result = PlatformMemError();
                    return;
                }
                *data = reinterpret_cast<intptr_t>(handle);
            }
            handle = reinterpret_cast<PlatformHandle>(*data);
        }
        // Set before Dispatch so that code under it sees the suite of this call; it becomes null
        // when there is no parameter block.
        gHostBasicSuite = BasicSuiteOf(selector, parameters);
        const LockedDataHandle locked(handle);
        Dispatch(selector, parameters, locked.Data(), result);
    } catch (...) {
        // Dispatch guards every handler; this keeps anything else from reaching the host.
        if (result != nullptr) *result = kKivHostFailure;
    }
}
