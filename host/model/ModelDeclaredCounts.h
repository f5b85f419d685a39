#pragma once
// A check made before a model file is imported: formats whose header declares how many
// vertices and faces follow (OFF and PLY) are refused when those elements cannot fit in the
// rest of the file. The importer reserves memory for what the header declares before it
// reads a single element, so a header of a few bytes could otherwise claim many gigabytes.
//
// The bound is the fewest bytes an element can take: in text, one character and one
// separator for each of its numbers (three numbers for an OFF vertex, one for a face); in a
// binary PLY body, one byte for each property. A file that fits the bound may still be
// malformed; that is left to the importer. Files of other formats, and headers this check
// cannot read, pass.

#include <string>

namespace marvane_host {

// False with the reason (one line) when the file's declared counts cannot fit its size.
bool DeclaredCountsFit(const std::string& path, std::string& reason);

}  // namespace marvane_host
