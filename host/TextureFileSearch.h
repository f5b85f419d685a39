#pragma once
// Where the texture file that a model names lies. Models made on other machines write their
// paths with backslashes, from a root or a drive of that machine, and in a letter case that
// their file system ignored. A name is looked for, in this order:
// - as written, with '/' for '\', under the model's folder;
// - the same path with each folder and the file matched in any letter case (an exact match
//   first, else the first in name order);
// - its file name alone beside the model, in any letter case.
//
// The name is only looked up, never expanded: "~", "$HOME" and "%DIR%" are names like any
// other. A root or a drive ("C:") is dropped, so that every path starts from the model's
// folder; ".." steps up from there as the model asks. Only regular files are found (a link
// to one too), never a folder or a device.

#include <filesystem>
#include <string>

namespace marvane_host {

// The file, or an empty path when none is found.
std::filesystem::path FindTextureFile(const std::filesystem::path& modelFolder,
                                      const std::string& written);

}  // namespace marvane_host
