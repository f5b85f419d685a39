// Where a text stops being JSON, against texts whose fault and its place are plain to see, and
// texts that are JSON however deep they nest.

#include "host/model/JsonSyntax.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using marvane_host::JsonSyntaxFault;

// The whole message is compared, so wording, line and column are all fixed here. Both count from
// 1, and a text that ends too early is given a line but no column.
TEST(JsonSyntax, TheFirstFaultIsNamedWhereItIs) {
    // The column is that of the byte at fault: in {"a":1,} the comma is the seventh byte, so
    // column 7, not the brace after it. An unknown escape is placed at its backslash (column 3), a
    // bad hex digit at the digit itself (column 7).
    const struct {
        std::string text;
        std::string fault;  // empty for JSON
    } cases[] = {
        {R"({"a":[1,-2.5e+3,0,true,false,null],"b":{},"c":[],"d":"\"\\\/\b\f\n\r\t\u00e9"})", ""},
        {" \n[ ]\n ", ""},
        {"{\"a\":1,}", "a trailing comma at line 1, column 7"},
        {"[1,\n 2,\n]", "a trailing comma at line 2, column 3"},
        {"{\"a\":[1,2", "the text ends at line 1 before the JSON does"},
        {"{\"a\":\"b\n", "a line break or control character inside a string at line 1, column 8"},
        {"{\"a\":\"b", "the text ends at line 1 before the JSON does"},
        {"", "the text ends at line 1 before the JSON does"},
        {"[1,\n\n NaN]", "\"NaN\", which JSON does not have, at line 3, column 2"},
        {"[-Infinity]", "\"-Infinity\", which JSON does not have, at line 1, column 2"},
        {"[01]", "\"01\", which JSON does not have, at line 1, column 2"},
        {"[1.]", "\"1.\", which JSON does not have, at line 1, column 2"},
        {"[tru]", "\"tru\", which JSON does not have, at line 1, column 2"},
        {"{\"a\" 1}", "an unexpected \"1\" where a colon belongs at line 1, column 6"},
        {"{1:2}", "an unexpected \"1\" where a member's name belongs at line 1, column 2"},
        {"{\"a\":1 \"b\":2}",
         "an unexpected \"\"\" where a comma or a closing bracket belongs at line 1, column 8"},
        {"[1]]", "more after the end of the JSON at line 1, column 4"},
        {"[\"\\x\"]", "a bad escape in a string at line 1, column 3"},
        {"[\"\\u12g4\"]", "a bad escape in a string at line 1, column 7"},
        {"[,]", "an unexpected \",\" where a value belongs at line 1, column 2"},
        {"[\x01]", "an unexpected byte where a value belongs at line 1, column 2"},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the streamed text tells which one
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(JsonSyntaxFault(c.text), c.fault) << c.text;
}

// Far deeper than any stack of recursive calls holds.
TEST(JsonSyntax, DeepNestingIsWalkedWithoutRecursion) {
    // Even at 16 bytes a call, this many levels would take 32 MB of stack.
    constexpr std::size_t kDepth = 2'000'000;
    const std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
    EXPECT_EQ(JsonSyntaxFault(arrays), "");
    std::string objects;
    for (std::size_t i = 0; i < kDepth; ++i)
        objects += "{\"a\":";
    // The innermost colon still needs a value, hence the 1 before the closing braces.
    objects += "1" + std::string(kDepth, '}');
    EXPECT_EQ(JsonSyntaxFault(objects), "");
    // Without its first bracket the text has one closing bracket too many, the last byte of a
    // single line: at depth 2, "[]]" fails at column 3, which is 2 * 2 - 1.
    EXPECT_EQ(JsonSyntaxFault(arrays.substr(1)),
              "more after the end of the JSON at line 1, column " + std::to_string(2 * kDepth - 1));
}

}  // namespace
