#pragma once
// PCX files written for the tests as a paint program writes them: a 128-byte header, each row
// of palette indices padded to an even length and run-length encoded on its own (a run is a
// count byte with its two top bits set, then the byte it repeats; an index of 0xC0 and above
// is always written as a run), then the 256-colour palette behind its marker byte.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host_tests {

struct PcxPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;        // width × height, top row first
    std::array<uint8_t, 768> palette{};  // red, green, blue of each index
};

// The header's fields that a test may want wrong; the rest follow the picture.
struct PcxHeaderFields {
    int bitsPerPixel = 8;
    int planes = 1;
    int bytesPerLine = -1;   // -1: the width rounded up to even
    int declaredWidth = -1;  // -1: the picture's
    int declaredHeight = -1;
};

inline void AppendWord(std::string& bytes, int value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

inline std::string PcxFile(const PcxPicture& picture, const PcxHeaderFields& fields = {}) {
    const int rowBytes =
        fields.bytesPerLine >= 0 ? fields.bytesPerLine : (picture.width + 1) / 2 * 2;
    const int width = fields.declaredWidth >= 0 ? fields.declaredWidth : picture.width;
    const int height = fields.declaredHeight >= 0 ? fields.declaredHeight : picture.height;
    std::string file;
    file += {char(0x0A), char(5), char(1), static_cast<char>(fields.bitsPerPixel)};
    for (const int word : {0, 0, width - 1, height - 1, 72, 72})
        AppendWord(file, word);
    file.append(48 + 1, '\0');  // the 16-colour palette and a reserved byte
    file += static_cast<char>(fields.planes);
    AppendWord(file, rowBytes);
    AppendWord(file, 1);  // a colour palette
    file.resize(128, '\0');
    for (int y = 0; y < picture.height; ++y) {
        std::vector<uint8_t> row(picture.indices.begin() + std::ptrdiff_t(y) * picture.width,
                                 picture.indices.begin() + std::ptrdiff_t(y + 1) * picture.width);
        row.resize(static_cast<std::size_t>(std::max(rowBytes, 0)), 0);
        for (std::size_t x = 0; x < row.size();) {
            std::size_t run = 1;
            while (x + run < row.size() && row[x + run] == row[x] && run < 63)
                ++run;
            if (run > 1 || row[x] >= 0xC0) file += static_cast<char>(0xC0 | run);
            file += static_cast<char>(row[x]);
            x += run;
        }
    }
    file += char(0x0C);
    file.append(reinterpret_cast<const char*>(picture.palette.data()), picture.palette.size());
    return file;
}

}  // namespace host_tests
