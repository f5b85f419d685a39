#pragma once
// Text in lower case, byte by byte as the C locale lowers ASCII letters: how the host
// compares file names, extensions, keywords and the importer's messages whatever their case.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace marvane_host {

inline std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace marvane_host
