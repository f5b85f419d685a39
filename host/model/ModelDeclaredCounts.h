#pragma once
// A check made before a model file is imported: what a file declares (how many elements,
// values or bytes follow) is held to what the rest of the file could give. The importer
// reserves memory for what is declared before it reads a single element, so a file of a few
// bytes could otherwise claim many gigabytes; the memory that a sound file needs is not
// bounded by its size, and is left to the machine (ReadingMemoryBound.h).
//
// - OFF and PLY headers: the elements they declare, each at the fewest bytes it can take: in
//   text, one character and one separator for each of its numbers (three numbers for an OFF
//   vertex, one for a face); in a binary PLY body, one byte for each property.
// - A PLY body's lists: each list's count against the bytes after it, an item at one
//   character and a separator in text, at its type's size in binary.
// - A binary glTF's chunks: each chunk's length against the bytes after its header.
// - A binary FBX's arrays (FbxArrayLengths.h) and a B3D's chunks (B3dChunkLengths.h).
//
// A file that fits may still be malformed; that is left to the importer. Files of other
// formats, and files this check cannot follow, pass. The file is mapped, not read: a check
// that reads nothing but headers touches nothing else; a PLY body with lists is walked
// once.

#include <string>
#include <string_view>

namespace marvane_host {

// False with the reason (one line) when the file's declared counts cannot fit its size.
bool DeclaredCountsFit(const std::string& path, std::string& reason);

// The same for a file's bytes (mapped, ModelFile.h).
bool DeclaredCountsFit(std::string_view file, std::string& reason);

}  // namespace marvane_host
