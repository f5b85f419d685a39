/*
 * Builds one shader string from a prefix and named sources. The overloads and shorter forms all
 * end in the std::string version, which fetches each text through the cache and expands its
 * includes.
 */
#include "opengl_core/shadersources/KivShaderLoading.h"

#include <algorithm>

#include "opengl_core/shadersources/KivShaderCodeCache.h"
#include "opengl_core/shadersources/KivShaderIncludes.h"

int KivLoadShaderChainWithDefinePrefix(std::string& out, const std::string& prefix,
                                       const std::vector<std::string>& names) {
    // The sources are gathered apart from out, so a failure on a later name cannot leave half a
    // chain in it.
    std::string chain;
    for (const std::string& name : names) {
        std::string text;
        if (const int result = ShaderCodeCacheSingleton()->GetShaderCodeString(text, name);
            result != 0)
            return result;
        chain += ResolveIncludes(text, 0);
        chain += '\n';
    }
    out += prefix;
    out += '\n';
    out += chain;
    return 0;
}

int KivLoadShaderChainWithDefinePrefix(std::string& out, const char* prefix,
                                       const std::vector<std::string>& names) {
    return KivLoadShaderChainWithDefinePrefix(out, std::string(prefix != nullptr ? prefix : ""),
                                              names);
}

int KivLoadShaderChainFromNameList(std::string& out, const char* prefix, const char* const* names,
                                   std::size_t count) {
    std::vector<std::string> list;
    // The limit is tested before names[i] is read, so a full array needs no null at its end. With
    // 40 non-null names, 32 are taken.
    for (std::size_t i = 0; i < std::min(count, kKivMaxShaderChainNames) && names[i] != nullptr;
         ++i)
        list.emplace_back(names[i]);
    return KivLoadShaderChainWithDefinePrefix(out, prefix, list);
}

int KivLoadShaderWithDefinePrefix(std::string& out, const char* prefix, const char* name) {
    // A null name gives an empty list, which succeeds and adds just the prefix and a newline.
    return KivLoadShaderChainWithDefinePrefix(out, prefix, name, nullptr);
}

int KivLoadShader(std::string& out, const char* name) {
    return KivLoadShaderWithDefinePrefix(out, nullptr, name);
}
