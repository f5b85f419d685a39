#pragma once
// The GL scene renderer's test fixtures: the cacher tests' context fixture (the offscreen
// context with the repository's GLSL sources), the renderer's scene kit, and a PNG writer for
// looking at what a test drew.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/engine/gl/cache/CacherTestFixture.h"
#include "tests/engine/gl/renderer/RendererSceneKit.h"

namespace rendertest {

// Writes RGBA pixels whose rows run from the bottom (as GL reads them) as an 8-bit PNG named
// name into the folder MARVANE_LOOK_DIR, when it is set.
inline void KeepPNG(const std::string& name, const std::vector<uint8_t>& pixels, int32_t size) {
    const char* folder = std::getenv("MARVANE_LOOK_DIR");
    if (folder == nullptr) return;
    FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    if (file == nullptr) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = size - 1; y >= 0; --y)
        png_write_row(png, &pixels[static_cast<size_t>(y) * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

}  // namespace rendertest
