#pragma once
// The host's pictures: RGBA images of 8-bit or float channels, read from image files,
// written as PNG files, and moved in and out of the engine's draw buffers.
//
// Rows are stored top row first, four channels a pixel in red, green, blue, alpha order.
// Float channels are linear values nominally 0 to 1; 8-bit ones are 0 to 255.

#include <cstdint>
#include <string>
#include <vector>

struct RenderDrawBuffer;

namespace marvane_host {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width × height × 4

    const uint8_t* At(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
    uint8_t* At(int x, int y) { return &pixels[(std::size_t(y) * width + x) * 4]; }
};

// An image file (PNG, JPEG, BMP, TGA, 8-bit PCX and the like); false with the reason in
// error, and outOfMemory (where given) set when the decoder ran out of memory.
bool ReadImageFile(const std::string& path, RgbaImage& image, std::string& error,
                   bool* outOfMemory = nullptr);
// The same for an image file held in memory (a texture embedded in a model).
bool ReadImageBytes(const uint8_t* bytes, std::size_t size, RgbaImage& image, std::string& error,
                    bool* outOfMemory = nullptr);

// Writes the image as an 8-bit RGBA PNG. The file appears whole or not at all: the image
// goes to a temporary file beside it, which then replaces the file. False with the reason
// in error; an existing file is then left as it was.
bool WritePNGFile(const std::string& path, const RgbaImage& image, std::string& error);

// The pixels of a host draw buffer of any depth (8, 16 or 32-bit float channels), honouring
// its signed row bytes and channel positions, as an 8-bit image of the tile's size. Float
// values are clamped to 0 to 1. bytesPerPixel 0 takes four channels of the buffer's depth.
RgbaImage ImageFromDrawBuffer(const RenderDrawBuffer& buffer, int bytesPerPixel = 0);

// The image made opaque over a vertical gradient from top to bottom (RGB 0 to 255), as
// the layer would look over a backdrop; colour channels are taken as not premultiplied.
void FlattenOverGradient(RgbaImage& image, const uint8_t (&top)[3], const uint8_t (&bottom)[3]);

// The KivPNGWriterCallback: writes the buffer to the UTF-16 path; 0 on success, -1 otherwise.
int16_t WriteDrawBufferAsPNG(RenderDrawBuffer* buffer, const char16_t* path);

std::string Utf8FromUtf16(const char16_t* text);

}  // namespace marvane_host
