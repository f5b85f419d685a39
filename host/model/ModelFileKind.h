#pragma once
// What a model file is when it is a kind that the importer reads as an empty model: a file
// compressed with gzip, bzip2 or xz or packed in a zip archive and given a model's name, or text
// saved in UTF-16, whose every other byte the text readers take for the end of a line. The host
// says so in place of a reason that would mislead ("it has no faces").

#include <string>

namespace marvane_host {

// The end of a refusal line ("it is compressed with gzip; uncompress it first"), or empty
// when the file is none of those kinds. Formats that are zip archives themselves (3MF, a
// zipped COLLADA) are not taken for one.
std::string MisnamedFileKind(const std::string& path);

}  // namespace marvane_host
