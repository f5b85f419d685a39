#pragma once
// How deep a model's node tree may go. The importer reads, checks, flattens and frees a node
// tree by recursion, and so do its parsers for text nested in brackets or tags; the host
// runs the import on a stack that holds kMostNestingLevels levels of the hungriest of them
// (LargeStackThread.h) and refuses, in one line, a model that goes deeper:
//   - before the import, from the file's content whatever its name: the nesting of its
//     elements (XML, as COLLADA is written, after any white space), of its brackets and
//     braces (JSON, which the importer reads as glTF, and binary glTF's JSON chunk) or of its
//     braces (other text), and a glTF's chain of nodes that name their children by index;
//   - after the read and before any import step, the node tree as read, whatever the format.

#include <cstddef>
#include <string>
#include <string_view>

struct aiNode;

namespace marvane_host {

inline constexpr std::size_t kMostNestingLevels = 100000;
// The reading stack: a level of the hungriest reader (COLLADA's) takes about 1.3 KB of it,
// several times that in a build with sanitizers.
inline constexpr std::size_t kReadingStackBytes = std::size_t{1} << 30;

// False with the reason (one line) when the file nests deeper than kMostNestingLevels.
// Files that cannot be read pass; the import reports them.
bool NestingFits(const std::string& path, std::string& reason);

// The same for a file's bytes (mapped, ModelFile.h).
bool NestingFits(std::string_view file, std::string& reason);

// False with the reason (one line) when the node tree from root goes deeper than
// kMostNestingLevels; a scene without a root fits.
bool NodeTreeFits(const aiNode* root, std::string& reason);

// The number of nodes on the longest path from the root down, counted without recursion;
// more than kMostNestingLevels stops the count there.
std::size_t NodeTreeDepth(const aiNode& root);

}  // namespace marvane_host
