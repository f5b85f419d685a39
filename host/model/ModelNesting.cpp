#include "host/model/ModelNesting.h"

#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "host/model/BinaryGlTF.h"
#include "host/model/ModelFile.h"

namespace marvane_host {

namespace {

// Deeper than the host reads; the counts below stop here.
constexpr std::size_t kTooDeep = kMostNestingLevels + 1;
// A file is read as text, for its nesting, when its first bytes hold no zero byte.
constexpr std::size_t kSniffBytes = 512;

// Skips past the first occurrence of the end marker; false when it never comes.
bool SkipPast(std::string_view text, std::size_t& at, std::string_view end) {
    const std::size_t found = text.find(end, at);
    if (found == std::string_view::npos) return false;
    at = found + end.size();
    return true;
}

// The deepest nesting of elements: comments, character data, declarations and
// processing instructions are skipped, and an element that closes itself adds no level.
std::size_t XmlNesting(std::string_view text) {
    std::size_t depth = 0, deepest = 0, at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos && deepest < kTooDeep) {
        const std::string_view rest = text.substr(at);
        bool skipped = true;
        if (rest.starts_with("<!--"))
            skipped = SkipPast(text, at, "-->");
        else if (rest.starts_with("<![CDATA["))
            skipped = SkipPast(text, at, "]]>");
        else if (rest.starts_with("<?"))
            skipped = SkipPast(text, at, "?>");
        else if (rest.starts_with("<!"))
            skipped = SkipPast(text, at, ">");
        else if (rest.starts_with("</")) {
            depth -= depth > 0 ? 1 : 0;
            skipped = SkipPast(text, at, ">");
        } else {
            // An element's start tag, whose attribute values may hold '>'.
            char quote = 0;
            std::size_t end = at + 1;
            for (; end < text.size(); ++end) {
                const char c = text[end];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (end >= text.size()) break;
            if (text[end - 1] != '/') deepest = std::max(deepest, ++depth);
            at = end + 1;
        }
        if (!skipped) break;
    }
    return deepest;
}

// glTF's JSON: the nesting of its brackets, and for every node of the top-level "nodes"
// array the indices that its "children" array names.
struct GlTFStructure {
    std::size_t nesting = 0;
    std::vector<std::vector<std::size_t>> children;
};

GlTFStructure ReadGlTFStructure(std::string_view json) {
    struct Level {
        bool object = false;
        bool expectKey = false;
        std::string_view key;
        std::size_t objects = 0;  // objects opened directly inside this level
    };
    GlTFStructure structure;
    std::vector<Level> levels;
    std::string_view lastString;
    // Inside the root's "nodes" array, in one node's "children" array.
    const auto inChildren = [&] {
        return levels.size() == 4 && levels[0].object && levels[0].key == "nodes" &&
               !levels[1].object && levels[2].object && levels[2].key == "children" &&
               !levels[3].object;
    };
    for (std::size_t at = 0; at < json.size() && structure.nesting < kTooDeep; ++at) {
        const char c = json[at];
        if (c == '"') {
            const std::size_t start = at + 1;
            for (++at; at < json.size() && json[at] != '"'; ++at)
                if (json[at] == '\\') ++at;
            lastString = json.substr(start, std::min(at, json.size()) - start);
        } else if (c == '{' || c == '[') {
            if (!levels.empty()) levels.back().objects += c == '{' ? 1 : 0;
            if (c == '{' && levels.size() == 2 && levels[0].key == "nodes" && !levels[1].object)
                structure.children.emplace_back();
            levels.push_back(Level{c == '{', c == '{', {}, 0});
            structure.nesting = std::max(structure.nesting, levels.size());
        } else if (c == '}' || c == ']') {
            if (!levels.empty()) levels.pop_back();
        } else if (c == ':') {
            if (!levels.empty() && levels.back().object && levels.back().expectKey) {
                levels.back().key = lastString;
                levels.back().expectKey = false;
            }
        } else if (c == ',') {
            if (!levels.empty() && levels.back().object) levels.back().expectKey = true;
        } else if (c >= '0' && c <= '9') {
            std::size_t value = 0;
            bool fits = true;
            for (; at < json.size() && json[at] >= '0' && json[at] <= '9'; ++at) {
                fits = fits && value < (SIZE_MAX - 9) / 10;
                value = value * 10 + static_cast<std::size_t>(json[at] - '0');
            }
            const bool whole =
                at >= json.size() || (json[at] != '.' && json[at] != 'e' && json[at] != 'E');
            if (fits && whole && inChildren() && !structure.children.empty())
                structure.children.back().push_back(value);
            --at;
        }
    }
    return structure;
}

// The nodes on the longest chain of children, without recursion. A child that is its own
// ancestor ends the chain there: the importer meets such a loop, and refuses it, at its first
// turn.
std::size_t LongestChain(const std::vector<std::vector<std::size_t>>& children) {
    enum : uint8_t { kUnvisited, kOnPath, kDone };
    std::vector<uint8_t> state(children.size(), kUnvisited);
    std::vector<std::size_t> depth(children.size(), 1);
    std::vector<std::pair<std::size_t, std::size_t>> path;  // node, next child to visit
    std::size_t longest = 0;
    for (std::size_t root = 0; root < children.size() && longest < kTooDeep; ++root) {
        if (state[root] != kUnvisited) continue;
        path.emplace_back(root, 0);
        state[root] = kOnPath;
        while (!path.empty()) {
            auto& [node, next] = path.back();
            if (next < children[node].size()) {
                const std::size_t child = children[node][next++];
                if (child >= children.size()) continue;
                if (state[child] == kOnPath) continue;
                if (state[child] == kUnvisited) {
                    state[child] = kOnPath;
                    path.emplace_back(child, 0);
                }
                continue;
            }
            for (const std::size_t child : children[node])
                if (child < children.size() && state[child] == kDone)
                    depth[node] = std::max(depth[node], std::min(depth[child] + 1, kTooDeep));
            state[node] = kDone;
            longest = std::max(longest, depth[node]);
            path.pop_back();
        }
    }
    return longest;
}

std::size_t GlTFNesting(std::string_view json) {
    const GlTFStructure structure = ReadGlTFStructure(json);
    return std::max(structure.nesting, LongestChain(structure.children));
}

// The JSON chunk of a binary glTF, as much of it as the file holds; empty when the file is not
// one.
std::string_view BinaryGlTFJson(std::string_view file) {
    constexpr std::size_t kJsonAt = kGlbHeaderBytes + kGlbChunkHeaderBytes;
    if (file.size() < kJsonAt || GlbWord(file.data()) != kGlbMagic ||
        GlbWord(file.data() + kGlbHeaderBytes + kGlbChunkTypeAt) != kGlbJsonChunk)
        return {};
    // The chunk's length is the header's claim: it is held to what follows it.
    return file.substr(kJsonAt, GlbWord(file.data() + kGlbHeaderBytes + kGlbChunkLengthAt));
}

// The deepest nesting of braces outside double-quoted strings.
std::size_t BraceNesting(std::string_view file) {
    std::size_t depth = 0, deepest = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < file.size() && deepest < kTooDeep; ++i) {
        const char c = file[i];
        if (c == '"' || (quoted && c == '\n'))
            quoted = c == '"' && !quoted;
        else if (!quoted && c == '{')
            deepest = std::max(deepest, ++depth);
        else if (!quoted && c == '}' && depth > 0)
            --depth;
    }
    return deepest;
}

std::optional<std::size_t> FileNesting(std::string_view file) {
    if (file.empty()) return std::nullopt;
    const std::string_view start = file.substr(0, kSniffBytes);
    if (start.size() >= 4 && GlbWord(start.data()) == kGlbMagic)
        return GlTFNesting(BinaryGlTFJson(file));
    if (start.find('\0') != std::string_view::npos) return std::nullopt;
    const std::size_t text = file.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (text == std::string_view::npos) return std::nullopt;
    const char opening = file[text];
    if (opening == '<') return XmlNesting(file);
    // The importer tries a file that no reader claims by its name as glTF, parsing it as JSON:
    // whatever the name, JSON's brackets count.
    if (opening == '{' || opening == '[') return GlTFNesting(file);
    return BraceNesting(file);
}

}  // namespace

bool NestingFits(const std::string& path, std::string& reason) {
    ModelFile file(path);
    const std::optional<std::string_view> bytes = file.Mapped();
    return !bytes || NestingFits(*bytes, reason);
}

bool NestingFits(std::string_view file, std::string& reason) {
    const std::optional<std::size_t> nesting = FileNesting(file);
    if (!nesting || *nesting <= kMostNestingLevels) return true;
    reason = "it nests more than " + std::to_string(kMostNestingLevels) + " levels deep";
    return false;
}

std::size_t NodeTreeDepth(const aiNode& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const aiNode*, std::size_t>> pending = {{&root, 1}};
    while (!pending.empty() && deepest < kTooDeep) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (unsigned c = 0; node->mChildren != nullptr && c < node->mNumChildren; ++c)
            if (node->mChildren[c] != nullptr) pending.emplace_back(node->mChildren[c], depth + 1);
    }
    return std::min(deepest, kTooDeep);
}

bool NodeTreeFits(const aiNode* root, std::string& reason) {
    if (root == nullptr || NodeTreeDepth(*root) <= kMostNestingLevels) return true;
    reason = "its node tree is more than " + std::to_string(kMostNestingLevels) + " levels deep";
    return false;
}

}  // namespace marvane_host
