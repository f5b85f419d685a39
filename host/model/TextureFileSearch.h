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
//
// Cost: each folder is listed and resolved to its canonical path at most once per
// FolderListings, however many names and however many levels of a path ("X/../X/../...")
// lead into it; the rest is one look-up per level of each name, and none for a bare name
// that the model's folder holds in no letter case. One FolderListings serves one model's
// read: a folder that changes meanwhile is seen as it was first listed. Not thread-safe.

#include <filesystem>
#include <string>
#include <unordered_map>

namespace marvane_host {

// The entries of the folders that the searches have listed, by the folder's canonical path:
// each entry's lower-case name and the entry that it names in any case.
class FolderListings {
  public:
    // The folder's entry with this name in any letter case: the exact name first, else the
    // first in name order. Empty when there is none or the folder cannot be listed. A folder
    // is known by its path as given: give it canonical, so that it is listed once.
    std::filesystem::path EntryInAnyCase(const std::filesystem::path& folder,
                                         const std::string& name);
    // The folder's canonical path, resolved the first time it is asked; empty when it cannot
    // be resolved.
    std::filesystem::path Canonical(const std::filesystem::path& folder);
    // Whether the folder, listed whole, has no entry of this name in any letter case: then
    // no file of that name is there to ask the system for.
    bool ListsNoEntry(const std::filesystem::path& folder, const std::string& name);
    // Folders listed so far.
    std::size_t Listed() const { return mByFolder.size(); }

  private:
    struct Listing {
        std::unordered_map<std::string, std::string> byLowerCase;  // lower case: first name
        bool whole = false;                                        // every entry was read
    };
    const Listing& ListingOf(const std::filesystem::path& canonicalFolder);

    std::unordered_map<std::string, Listing> mByFolder;
    std::unordered_map<std::string, std::filesystem::path> mCanonical;  // by the path as asked
};

// The file, or an empty path when none is found.
std::filesystem::path FindTextureFile(const std::filesystem::path& modelFolder,
                                      const std::string& written, FolderListings& listings);
// The same with listings of its own, for one name.
std::filesystem::path FindTextureFile(const std::filesystem::path& modelFolder,
                                      const std::string& written);

}  // namespace marvane_host
