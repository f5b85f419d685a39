#include "opengl_core/shadersources/KivShaderIncludes.h"

#include <optional>
#include <string_view>
#include <vector>

#include "opengl_core/shadersources/KivShaderCodeCache.h"

namespace {

constexpr std::string_view kIncludeMarker = "//kiv_include";

// The quoted name of the include line whose marker starts at markerStart; nothing when the
// line is malformed (no opening quote on the line, no closing quote on it, or a name that
// is too long).
std::optional<std::string> IncludeNameAt(const std::string& source, std::size_t markerStart) {
    const std::size_t open = source.find_first_of("\"\n", markerStart);
    if (open == std::string::npos || source[open] == '\n') return std::nullopt;
    const std::size_t close = source.find_first_of("\"\n", open + 1);
    if (close == std::string::npos || source[close] == '\n') return std::nullopt;
    const std::size_t length = close - open - 1;
    if (length > kKivMaxIncludeNameLength) return std::nullopt;
    return source.substr(open + 1, length);
}

// Every include name in order of appearance (repeats kept); nothing when a line is
// malformed.
std::optional<std::vector<std::string>> IncludeNames(const std::string& source) {
    std::vector<std::string> names;
    for (std::size_t at = source.find(kIncludeMarker); at != std::string::npos;
         at = source.find(kIncludeMarker, at + kIncludeMarker.size())) {
        std::optional<std::string> name = IncludeNameAt(source, at);
        if (!name) return std::nullopt;
        names.push_back(std::move(*name));
    }
    return names;
}

}  // namespace

std::string ResolveIncludes(const std::string& source, int depth) {
    if (depth >= kKivMaxIncludeDepth) return source;
    const std::optional<std::vector<std::string>> names = IncludeNames(source);
    if (!names) return source;
    std::string included;
    for (const std::string& name : *names) {
        std::string text;
        if (ShaderCodeCacheSingleton()->GetShaderCodeString(text, name) != 0) return source;
        included += '\n';
        included += ResolveIncludes(text, depth + 1);
    }
    return included + '\n' + source;
}
