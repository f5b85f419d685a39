#pragma once
// The first vertex line of an OBJ file that the importer's reader cannot take: it reads a
// vertex ("v") of 3 numbers (x y z), 4 (and a weight) or 6 (and a red, green and blue), and
// of any other count (a colour with alpha, "v x y z r g b a") miscounts the file's vertices
// and refuses it for "vertex index out of range", a face's fault where the vertex line is.

#include <string>

namespace marvane_host {

// "line 12 is a vertex of 7 numbers; the reader takes 3 (x y z), 4 (and a weight) or 6 (and a
// colour)", or empty when every vertex line is one it takes or the file is not an OBJ.
std::string ObjVertexLineTheReaderCannotTake(const std::string& path);

}  // namespace marvane_host
