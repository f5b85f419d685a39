/*
 * Opens the engine library, finds its entry point and forwards calls to it. A plug-in made by
 * FromEntry carries a null handle, which tells the destructor that there is nothing to close.
 */
#include "host/MarvanePlugin.h"

#include <dlfcn.h>

#include <cstdlib>

namespace marvane_host {

std::unique_ptr<MarvanePlugin> MarvanePlugin::Load(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        // dlerror may return null, which must not be appended to a string.
        const char* reason = dlerror();
        error = "cannot load the engine plug-in " + path + ": " + (reason ? reason : "unknown");
        return nullptr;
    }
    auto entry = reinterpret_cast<PluginMainFunction>(dlsym(handle, "PluginMain"));
    if (entry == nullptr) {
        error = "the engine plug-in " + path + " has no PluginMain";
        dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<MarvanePlugin>(new MarvanePlugin(handle, entry));
}

std::unique_ptr<MarvanePlugin> MarvanePlugin::FromEntry(PluginMainFunction entry) {
    return std::unique_ptr<MarvanePlugin>(new MarvanePlugin(nullptr, entry));
}

std::string MarvanePlugin::DefaultPath() {
    // A variable that is set but empty counts as unset.
    if (const char* path = std::getenv("MARVANE_PLUGIN"); path != nullptr && *path != 0)
        return path;
    return MARVANE_PLUGIN_PATH;
}

MarvanePlugin::~MarvanePlugin() {
    if (mHandle != nullptr) dlclose(mHandle);
}

int16_t MarvanePlugin::Call(int16_t selector, KivPluginParameterBlock& parameters,
                            intptr_t& data) const {
    // Filled in beforehand so that the caller can tell an untouched result word from a written 0.
    int16_t result = kNotWritten;
    mEntry(selector, &parameters, &data, &result);
    return result;
}

}  // namespace marvane_host
