#pragma once
// Where a text stops being JSON, in words a user can mend the file by: "a trailing comma at
// line 3, column 12", "\"NaN\", which JSON does not have, at line 1, column 30", "the text
// ends at line 40 before the JSON does". The importer refuses a glTF whose JSON does not
// parse as a file that no reader knows; this says what is wrong with it. Lines and columns
// count from 1, a column in bytes.
//
// The check walks the text once without recursion: a file nested however deep takes no more
// of the thread's stack.

#include <string>
#include <string_view>

namespace marvane_host {

// The first fault of the text as JSON, or empty when it is one JSON value and white space.
std::string JsonSyntaxFault(std::string_view text);

}  // namespace marvane_host
