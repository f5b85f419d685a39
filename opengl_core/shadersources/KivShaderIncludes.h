#pragma once
// Expansion of "//kiv_include" lines in GLSL text. A line such as
//     //kiv_include "lighting_common.glsl"
// puts the named resource's text, itself expanded, in front of the file that names it.
// The include lines stay where they are: being comments, they compile to nothing. Texts
// come through the shader source cache, so a file included by many shaders is read from
// the host once.

#include <string>

// Include lines nested this deep are left unexpanded, which ends self-inclusion.
inline constexpr int kKivMaxIncludeDepth = 8;
// Longest include name accepted; a longer one makes the line malformed.
inline constexpr std::size_t kKivMaxIncludeNameLength = 254;

// With no include line: "\n" + source. With include names N1..Nk: "\n" + expanded N1 ...
// "\n" + expanded Nk, then "\n" + source. A malformed include line, a name that cannot be
// fetched, or a depth of kKivMaxIncludeDepth or more gives source unchanged. Never fails.
std::string ResolveIncludes(const std::string& source, int depth);
