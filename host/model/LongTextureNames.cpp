/*
 * Scans a material library for diffuse map statements and words the warnings about texture names
 * over kImporterNameBytes. WarnOfLongLibraryTextureNames drives the scan: ReadLine yields a line,
 * a newmtl statement sets the material for the statements after it, TextureName strips the
 * options, and TooLongWarning formats what is too long. The caller's open file is shared, so its
 * position is put back at the end.
 */
#include "host/model/LongTextureNames.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "host/model/LowerCase.h"

namespace marvane_host {

namespace {

// As much of a name as a warning line shows, not cut inside a UTF-8 character.
constexpr std::size_t kShownNameBytes = 48;

std::string Shown(const std::string& name) {
    if (name.size() <= kShownNameBytes) return name;
    std::size_t end = kShownNameBytes;
    // name[end] is the first byte left out; while it is a continuation byte, the cut moves back to
    // the character's lead byte. With a three-byte character at bytes 47 to 49, end goes from 48
    // to 47 and the whole character is dropped.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end) + "...";
}

bool IsSpace(char c) {
    // isspace is undefined for negative values, which bytes above 127 are where char is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string Trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool IsNumber(const std::string& token) {
    if (token.empty()) return false;
    char* end = nullptr;
    std::strtod(token.c_str(), &end);
    // The whole token must be consumed: "-1.5" is a number, "2x" is not.
    return end == token.c_str() + token.size();
}

// The statement of a material library that names the texture the host draws, the diffuse map.
bool NamesDiffuseTexture(const std::string& keyword) {
    return Lower(keyword) == "map_kd";
}

// One line of the file, its end left on; false at the end of the file.
bool ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    char chunk[4096];
    // A line longer than the chunk arrives in pieces, joined until its newline.
    while (std::fgets(chunk, sizeof chunk, file) != nullptr) {
        line += chunk;
        if (line.back() == '\n') return true;
    }
    // A last line without a newline still counts; the next call then returns false.
    return !line.empty();
}

// A texture statement's name: what follows its options ("-s 1 1 1", "-clamp on"). Each option
// takes one word, "-mm" two, and "-o", "-s" and "-t" up to three numbers.
std::string TextureName(const std::string& arguments) {
    std::size_t at = 0;
    const auto nextWord = [&](std::size_t from, std::size_t& end) {
        std::size_t begin = from;
        while (begin < arguments.size() && IsSpace(arguments[begin]))
            ++begin;
        end = begin;
        while (end < arguments.size() && !IsSpace(arguments[end]))
            ++end;
        return arguments.substr(begin, end - begin);
    };
    for (;;) {
        std::size_t end = 0;
        const std::string option = nextWord(at, end);
        // A lone "-" or a negative number starts the name rather than an option.
        if (option.size() < 2 || option[0] != '-' || IsNumber(option)) break;
        at = end;
        const std::string lower = Lower(option);
        const bool vector = lower == "-o" || lower == "-s" || lower == "-t";
        const int words = vector ? 3 : lower == "-mm" ? 2 : 1;
        for (int i = 0; i < words; ++i) {
            const std::string word = nextWord(at, end);
            // The word that stops a numeric option is not consumed: in "-s 2 wood.png", at stays
            // behind the 2 and wood.png is left as the name.
            if (word.empty() || (vector && !IsNumber(word))) break;
            at = end;
        }
    }
    // The rest is kept whole, so a name may contain spaces.
    return Trimmed(arguments.substr(at));
}

std::string TooLongWarning(const std::string& name, const std::string& material) {
    std::ostringstream warning;
    warning << "the texture \"" << Shown(name) << "\" of the material \"" << Shown(material)
            << "\" has a name of " << name.size() << " bytes, too long for the importer (at most "
            << kImporterNameBytes << "); its materials keep their colour";
    return warning.str();
}

}  // namespace

std::string CutTextureNameWarning(const std::string& name) {
    std::ostringstream warning;
    // The full length is unknown here, as name is already the cut one.
    warning << "the texture \"" << Shown(name) << "\" has a name too long for the importer, cut at "
            << kImporterNameBytes << " bytes; its materials keep their colour";
    return warning.str();
}

bool IsMaterialLibrary(const std::string& path) {
    // A file called just ".mtl" has no extension to std::filesystem and gives false.
    return Lower(std::filesystem::path(path).extension().string()) == ".mtl";
}

void WarnOfLongLibraryTextureNames(std::FILE* file, std::vector<std::string>& warnings) {
    const long start = std::ftell(file);
    std::rewind(file);
    std::string material;
    for (std::string read; ReadLine(file, read);) {
        // Trimming drops indentation and the line end, so the keyword starts at 0; a blank line
        // gives an empty keyword that matches nothing.
        const std::string line = Trimmed(read);
        std::size_t keywordEnd = 0;
        while (keywordEnd < line.size() && !IsSpace(line[keywordEnd]))
            ++keywordEnd;
        const std::string keyword = line.substr(0, keywordEnd);
        if (Lower(keyword) == "newmtl") {
            material = Trimmed(line.substr(keywordEnd));
        } else if (NamesDiffuseTexture(keyword)) {
            const std::string name = TextureName(line.substr(keywordEnd));
            // A name of exactly 1,023 bytes passes, one of 1,024 is warned of.
            if (name.size() > kImporterNameBytes)
                warnings.push_back(TooLongWarning(name, material));
        }
    }
    std::clearerr(file);
    // ftell gives -1 on failure; the file is then left at its start.
    std::fseek(file, start < 0 ? 0 : start, SEEK_SET);
}

}  // namespace marvane_host
