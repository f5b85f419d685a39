#include "host/model/ObjVertexLines.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/model/LowerCase.h"

namespace marvane_host {

namespace {

constexpr std::array<std::size_t, 3> kNumbersTaken = {3, 4, 6};

}  // namespace

std::string ObjVertexLineTheReaderCannotTake(const std::string& path) {
    if (Lower(std::filesystem::path(path).extension().string()) != ".obj") return {};
    std::ifstream file(path, std::ios::binary);
    std::string line;
    for (std::size_t number = 1; std::getline(file, line); ++number) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != "v") continue;
        std::size_t numbers = 0;
        while (words >> word && !word.starts_with('#'))
            ++numbers;
        if (std::find(kNumbersTaken.begin(), kNumbersTaken.end(), numbers) == kNumbersTaken.end())
            return "line " + std::to_string(number) + " is a vertex of " + std::to_string(numbers) +
                   " numbers; the reader takes 3 (x y z), 4 (and a weight) or 6 (and a colour)";
    }
    return {};
}

}  // namespace marvane_host
