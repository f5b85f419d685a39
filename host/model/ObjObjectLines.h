#pragma once
// An OBJ file's object lines ("o NAME") as the importer's OBJ reader can take them fast. The
// reader looks each object line's name up among all objects before it, to reopen an object
// named again; a file of n objects costs it n squared over two name comparisons (100,000
// objects: tens of seconds). A group line ("g NAME") that differs from the group before makes
// a new object as an object line of a new name does, without that look-up, and makes its name
// the current group, which the reader compares the next group line with.
//
// So the file is handed to the reader with the first line of each object name spelled as a
// group line, where that makes the very objects and meshes the object line would: the name is
// one that no object before has and the reader would read the same from both spellings (a
// plain word after one space), and the current group that the reader now keeps differs only
// where no later group line depends on it (a group line that the reader would have skipped is
// turned into a comment; one that it must now skip although it was to make an object leaves
// the whole file as it is). An object line that reopens an object, and every line once the
// names of the file's objects are not known for sure (a line that the reader parses in ways
// not matched here), stay as they are. No line is added or removed: the reader's messages name
// the same lines.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marvane_host {

// A byte of a name that the reader reads alike in every spelling here: no blank, control,
// comment or escape.
bool IsPlainNameByte(char c);

// Whether the reader splits the text into lines as "\n" and "\r\n" do: no other encoding's
// mark, no NUL, no lone "\r".
bool LinesAreReadAsSplitHere(std::string_view text);

// The text for the reader, and how many object lines are left for it to look up.
struct ObjForTheReader {
    std::string text;
    std::size_t lookups = 0;
};

// The text with the object lines respelled in place, or nullopt where no line changes (or the
// text is one whose lines are not read here for sure: another encoding, continued lines).
std::optional<ObjForTheReader> ObjWithObjectLinesAsGroups(std::string text);

// The same in place: the object lines left for the reader to look up, or nullopt with the text
// as it was.
std::optional<std::size_t> RespellObjectLinesAsGroups(std::string& text);

}  // namespace marvane_host
