#pragma once
// An OBJ file's faces that name a vertex the file does not have, left out before the
// importer's OBJ reader sees them: the reader refuses the whole model for one such face. A
// face's vertex index names a vertex of the whole file when positive (vertices defined after
// the face line count too), one of those defined before the line when negative (-1 the last
// of them), and none when 0.
//
// A face line is left out by turning its keyword into a comment mark, so that no line is
// added or removed and the reader's messages name the same lines; the reader then makes the
// very scene it would make of the file without those lines. The text is respelled only where
// the vertices the reader counts are known for sure (every vertex line a keyword, one blank
// and three, four or six plain decimal numbers; no line continued on the next; lines split
// as ObjObjectLines.h splits them), and only face lines known for sure are left out: "f",
// blanks, and corners of one to three slash-parted plain integers, the vertex's among them
// out of range. Any other face line stays as it is, for the reader to meet.
//
// The file is then handed on for its object lines to be respelled too (ObjObjectLines.h).

#include <cstddef>
#include <optional>
#include <string>

namespace marvane_host {

// The text with the bad face lines turned into comments; answers how many it left out.
std::size_t LeaveOutFacesNamingNoVertex(std::string& text);

// An OBJ file as the reader is to read it: its bad faces left out and its object lines
// respelled, or nullopt for the file as it is.
struct RespelledObj {
    std::optional<std::string> text;
    std::size_t facesLeftOut = 0;
};

// The text respelled so in place: whether it changed, and how many faces it left out.
struct ObjRespelling {
    bool changed = false;
    std::size_t facesLeftOut = 0;
};
ObjRespelling RespellObj(std::string& text);

// Whether the host takes the file at path for an OBJ: its name ends in ".obj" (in any letter
// case).
bool NamedAsObj(const std::string& path);

// The same for the file at path, when it is NamedAsObj; the file as it is when it cannot be
// read whole, for the importer to meet that itself.
RespelledObj ObjFileRespelled(const std::string& path);

// The warning for the faces left out, or empty for none.
std::string FacesNamingNoVertexWarning(std::size_t leftOut);

}  // namespace marvane_host
