#pragma once
// One 3D layer as the host keeps it between calls: the render record, the parameter block
// that carries it, and the plug-in's data slot, all zero at first, as the plug-in expects of
// a fresh layer. It sends the selectors; the record stays the host's, filled by the
// frame renderer. Destroying it finishes the engine (102) when one exists and
// releases the plug-in's data handle; end it (or call Finish) before the scene that the
// record points at goes.
//
// With memory hooks, the record carries the host's counting hooks (HostMemory.h); the
// caller points the host's own allocator at them too, before it builds the scene.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/HostMemory.h"
#include "host/MarvanePlugin.h"
#include "state/source/KivPluginParameterBlock.h"
#include "state/source/RenderRecord.h"

namespace marvane_host {

// One row of the engine's render-mode table.
struct RenderModeRow {
    std::string key;    // the localisation key, "@@@/…/Word=English name"
    std::string name;   // the English name after "="
    std::string group;  // "volume", "faces", "edges", "vertices" or "stereo"
    uint64_t bits = 0;
    uint64_t style = 0;
};

class HostLayer {
  public:
    HostLayer(const MarvanePlugin& plugin, bool memoryHooks);
    ~HostLayer();
    HostLayer(const HostLayer&) = delete;
    HostLayer& operator=(const HostLayer&) = delete;

    RenderRecord& Record() { return *mRecord; }
    const RenderRecord& Record() const { return *mRecord; }

    int16_t Call(int16_t selector);
    int16_t Handshake() { return Call(HostSelector::Handshake); }
    int16_t Prepare() { return Call(HostSelector::Prepare); }
    int16_t Render() { return Call(HostSelector::Render); }
    int16_t Finish() { return Call(HostSelector::Finish); }

    bool HasEngine() const { return mRecord->engine != nullptr; }
    // The table the engine reported into the record (empty before, or without one).
    std::vector<RenderModeRow> RenderModes() const;

  private:
    const MarvanePlugin& mPlugin;
    std::unique_ptr<RenderRecord> mRecord;
    std::unique_ptr<KivPluginParameterBlock> mParameters;
    intptr_t mData = 0;
};

// A host result word as one line of text.
std::string DescribeHostResult(int16_t result);

}  // namespace marvane_host
