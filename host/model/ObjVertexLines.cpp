/*
 * Scans an OBJ text line by line and words a message for the first vertex line whose count is not
 * in the table. Text that cannot be had counts as empty, so it gives the empty answer too.
 */
#include "host/model/ObjVertexLines.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "host/model/LowerCase.h"
#include "host/model/ModelFile.h"

namespace marvane_host {

namespace {

constexpr std::array<std::size_t, 3> kNumbersTaken = {3, 4, 6};

}  // namespace

std::string ObjVertexLineTheReaderCannotTake(const std::string& path) {
    if (Lower(std::filesystem::path(path).extension().string()) != ".obj") return {};
    ModelFile file(path);
    const std::string_view text = file.Mapped().value_or(std::string_view());
    for (std::size_t start = 0, number = 1; start < text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::istringstream words(std::string(text.substr(start, end - start)));
        start = end + 1;
        std::string word;
        // Comparing the whole first word keeps `vn` and `vt` lines out; a blank line yields no
        // word at all.
        if (!(words >> word) || word != "v") continue;
        std::size_t numbers = 0;
        // Words are counted without being parsed, up to a comment: `v 1 2 3 #a` counts 3.
        while (words >> word && !word.starts_with('#'))
            ++numbers;
        if (std::find(kNumbersTaken.begin(), kNumbersTaken.end(), numbers) == kNumbersTaken.end())
            return "line " + std::to_string(number) + " is a vertex of " + std::to_string(numbers) +
                   " numbers; the reader takes 3 (x y z), 4 (and a weight) or 6 (and a colour)";
    }
    return {};
}

}  // namespace marvane_host
