#pragma once
// A value as text, the way a standard output string stream writes it with default
// formatting (42 becomes "42", -7 becomes "-7").

#include <sstream>
#include <string>

template <class T>
std::string MakeStdStringFrom(const T& value) {
    std::ostringstream text;
    text << value;
    return text.str();
}
