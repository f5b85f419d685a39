#pragma once
// A check made before a B3D file is imported: the file is chunks, each a tag, a length and
// that many bytes, and some chunks (the file's own, a node, a mesh) hold chunks after their
// own fields. The reader takes a chunk's length as the count of what it holds (a vertex
// chunk's length gives how many vertices follow) and allocates that much before it reads
// them, so a chunk is refused when its length passes the end of the chunk that holds it, or
// of the file.
//
// A chunk whose own fields cannot be read (a node's name without its end), and whatever
// follows a chunk's last whole child, are left to the importer. Files of other formats pass.
// Cost: linear in the chunks; the walk keeps a list of the open chunks, not a recursion.

#include <string>
#include <string_view>

namespace marvane_host {

// False with the reason (one line) when a chunk of the B3D file declares more bytes than the
// chunk that holds it.
bool B3dChunksFit(std::string_view file, std::string& reason);

}  // namespace marvane_host
