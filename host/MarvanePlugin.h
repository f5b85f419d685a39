#pragma once
// The engine plug-in as the host sees it: a shared library loaded by path with dlopen,
// whose one entry point, PluginMain, is found by name. Nothing else of the library is
// called. The library is never unmapped: its worker threads and static objects end with
// the process, not with this object.

#include <cstdint>
#include <memory>
#include <string>

struct KivPluginParameterBlock;

namespace marvane_host {

using PluginMainFunction = void (*)(int16_t selector, KivPluginParameterBlock* parameters,
                                    intptr_t* data, int16_t* result);

// The selectors the host sends.
struct HostSelector {
    static constexpr int16_t Prepare = 100;
    static constexpr int16_t Render = 101;
    static constexpr int16_t Finish = 102;
    static constexpr int16_t Handshake = 123;
};

class MarvanePlugin {
  public:
    // The library at path, or null with the reason in error.
    static std::unique_ptr<MarvanePlugin> Load(const std::string& path, std::string& error);
    // An entry point that is already in the process (a stand-in engine for tests); nothing
    // is loaded or unloaded.
    static std::unique_ptr<MarvanePlugin> FromEntry(PluginMainFunction entry);
    // The plug-in built with this host: the environment's MARVANE_PLUGIN when set.
    static std::string DefaultPath();

    ~MarvanePlugin();
    MarvanePlugin(const MarvanePlugin&) = delete;
    MarvanePlugin& operator=(const MarvanePlugin&) = delete;

    // One call of the entry point; the result word the plug-in wrote (kNotWritten when it
    // left the word alone, as it does before the handshake).
    int16_t Call(int16_t selector, KivPluginParameterBlock& parameters, intptr_t& data) const;

    static constexpr int16_t kNotWritten = 0x7777;

  private:
    MarvanePlugin(void* handle, PluginMainFunction entry) : mHandle(handle), mEntry(entry) {}

    void* mHandle;
    PluginMainFunction mEntry;
};

}  // namespace marvane_host
