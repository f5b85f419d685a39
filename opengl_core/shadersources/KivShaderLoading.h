#pragma once
// Loading named GLSL resources into one shader string: a define prefix, then each named
// source with its includes expanded, in order. For a file F without includes and prefix P
// the string gains P "\n" "\n" F "\n"; when F includes G it gains P "\n" "\n" "\n" G "\n"
// F "\n".
//
// Every loader returns 0, or the first failing code of the source cache (-1 without a
// provider, else the provider's own result); on failure the out string is left exactly as
// it was. Host calling thread only.

#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <vector>

// The C-string list form reads at most this many names.
inline constexpr std::size_t kKivMaxShaderChainNames = 32;

// Appends prefix, "\n" and the expanded sources to out (what out held stays in front).
int KivLoadShaderChainWithDefinePrefix(std::string& out, const std::string& prefix,
                                       const std::vector<std::string>& names);
// A null prefix is an empty one.
int KivLoadShaderChainWithDefinePrefix(std::string& out, const char* prefix,
                                       const std::vector<std::string>& names);
// The names up to the first null pointer among names[0 .. count), and at most
// kKivMaxShaderChainNames of them.
int KivLoadShaderChainFromNameList(std::string& out, const char* prefix, const char* const* names,
                                   std::size_t count);

// The list form: names end at a null pointer; at most kKivMaxShaderChainNames are read
// and later arguments are ignored.
template <typename... MoreNames>
requires(std::convertible_to<MoreNames, const char*>&&...) int KivLoadShaderChainWithDefinePrefix(
    std::string& out, const char* prefix, const char* firstName, MoreNames... moreNames) {
    const std::array<const char*, 1 + sizeof...(MoreNames)> names{
        firstName, static_cast<const char*>(moreNames)...};
    return KivLoadShaderChainFromNameList(out, prefix, names.data(), names.size());
}

int KivLoadShaderWithDefinePrefix(std::string& out, const char* prefix, const char* name);
int KivLoadShader(std::string& out, const char* name);
