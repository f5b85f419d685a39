#pragma once
// Pictures that tests write to be looked at: when MARVANE_LOOK_DIR is set, RGBA8 pixels of
// width × height go into that folder as the PNG file name; nothing otherwise.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kivtest {

enum class LookRows { TopFirst, BottomFirst };  // BottomFirst: as GL reads pixels back

inline void KeepLookPNG(const std::string& name, const uint8_t* rgba, int width, int height,
                        LookRows rows = LookRows::TopFirst) {
    const char* folder = std::getenv("MARVANE_LOOK_DIR");
    if (folder == nullptr || rgba == nullptr || width <= 0 || height <= 0) return;
    FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    if (file == nullptr) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int i = 0; i < height; ++i) {
        const int y = rows == LookRows::TopFirst ? i : height - 1 - i;
        png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

}  // namespace kivtest
