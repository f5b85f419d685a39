/*
 * Moves pictures between files, memory, engine draw buffers and RgbaImage, which holds four 8-bit
 * channels per pixel with no row padding. Reading tests for PCX first and leaves other formats to
 * stb_image; writing goes through libpng into a temporary file that then takes the target's name.
 * Draw buffers are reduced to 8 bits and put in RGBA order according to the layout fields they
 * carry. WriteDrawBufferAsPNG chains the path conversion, that reduction and the PNG writer.
 * Failures come back as a result value, mostly with a one-line reason.
 */
#include "host/HostImage.h"

#include <png.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

#include "host/PcxImage.h"
#include "state/source/RenderDrawBuffer.h"

namespace marvane_host {

namespace {

// Lets a unique_ptr own the stream; closing the stream also closes the descriptor it was opened
// on.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// Clamps to 0..1 and rounds to nearest: 0.5 gives 127.5, which lround takes to 128. The negated
// test is what catches NaN, since a comparison with NaN is false.
uint8_t ByteFromFloat(float value) {
    if (!(value > 0.0f)) return 0;  // also NaN
    if (value >= 1.0f) return 255;
    return static_cast<uint8_t>(std::lround(value * 255.0f));
}

// One channel of a pixel at its own depth, as an 8-bit value.
uint8_t ChannelByte(const uint8_t* pixel, int index, int bitsPerChannel) {
    switch (bitsPerChannel) {
        case 32: {
            float value;
            std::memcpy(&value, pixel + 4 * index, sizeof value);
            return ByteFromFloat(value);
        }
        // Keeps the high byte, so 0x80FF gives 0x80. The copy through memcpy avoids any demand on
        // the pixel's alignment.
        case 16: {
            uint16_t value;
            std::memcpy(&value, pixel + 2 * index, sizeof value);
            return static_cast<uint8_t>(value >> 8);
        }
        default:
            return pixel[index];
    }
}

bool WritePNGStream(FILE* file, const RgbaImage& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this one branch cleans up for every png
    // call below. The jump skips destructors, so nothing that owns a resource may be created
    // between here and the end of the function. The stream stays open for the caller to close.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.At(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

namespace {

// The whole file when it begins as a PCX image does, which the decoder does not read.
std::optional<std::vector<uint8_t>> PcxFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<uint8_t, 4> start = {};
    // A file that cannot be opened or has fewer than four bytes also ends here, and is left to the
    // other decoder to report.
    if (!file.read(reinterpret_cast<char*>(start.data()), start.size()) || !IsPcxImage(start))
        return std::nullopt;
    file.seekg(0);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// The decoder's reason when an allocation of its own failed.
constexpr std::string_view kDecoderOutOfMemory = "outofmem";

// Takes the decoder's RGBA pixels, or its reason for having none. Some of the decoder's own
// allocations fail without a reason: where it names none but reads the image's header
// (headerReadable), memory ran out.
template <class HeaderReadable>
bool TakeDecoded(stbi_uc* decoded, int width, int height, RgbaImage& image, std::string& reason,
                 bool* outOfMemory, HeaderReadable headerReadable) {
    // Owns the decoder's memory from here on, so it is released on each return, also if the copy
    // below throws.
    const std::unique_ptr<stbi_uc, void (*)(void*)> data(decoded, &stbi_image_free);
    if (!data) {
        const char* why = stbi_failure_reason();
        // The header is probed only when the decoder gave no reason. A readable header then means
        // that the format was known and the pixels could not be allocated.
        const bool shortage = why != nullptr ? why == kDecoderOutOfMemory : headerReadable();
        if (outOfMemory != nullptr) *outOfMemory = shortage;
        reason = shortage ? "out of memory" : why != nullptr ? why : "unknown format";
        return false;
    }
    image.width = width;
    image.height = height;
    // The factor 4 holds whatever the file's own channel count, because both callers ask the
    // decoder for four channels. Widening the width first keeps the product out of int range
    // limits.
    image.pixels.assign(data.get(), data.get() + std::size_t(width) * height * 4);
    return true;
}

}  // namespace

bool ReadImageFile(const std::string& path, RgbaImage& image, std::string& error,
                   bool* outOfMemory) {
    int width = 0, height = 0, channels = 0;
    std::string reason;
    // Once the start matches PCX, a decoding failure is final and the other decoder is not tried.
    // outOfMemory is left untouched on this path, as it is after a success, so the caller must
    // give it a starting value.
    if (std::optional<std::vector<uint8_t>> pcx = PcxFileBytes(path)) {
        if (DecodePcxImage(*pcx, image, reason)) return true;
        error = "cannot read the image " + path + ": " + reason;
        return false;
    }
    stbi_uc* decoded = stbi_load(path.c_str(), &width, &height, &channels, 4);
    const auto headerReadable = [&] {
        return stbi_info(path.c_str(), &width, &height, &channels) != 0;
    };
    if (TakeDecoded(decoded, width, height, image, reason, outOfMemory, headerReadable))
        return true;
    error = "cannot read the image " + path + ": " + reason;
    return false;
}

bool ReadImageBytes(const uint8_t* bytes, std::size_t size, RgbaImage& image, std::string& error,
                    bool* outOfMemory) {
    // The decoder takes the length as an int, hence the upper limit.
    if (bytes == nullptr || size == 0 || size > std::size_t{INT_MAX}) {
        error = "no image data";
        return false;
    }
    if (IsPcxImage({bytes, size})) return DecodePcxImage({bytes, size}, image, error);
    int width = 0, height = 0, channels = 0;
    stbi_uc* decoded =
        stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
    const auto headerReadable = [&] {
        return stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &channels) !=
               0;
    };
    return TakeDecoded(decoded, width, height, image, error, outOfMemory, headerReadable);
}

bool WritePNGFile(const std::string& path, const RgbaImage& image, std::string& error) {
    if (image.width < 1 || image.height < 1) {
        error = "no picture to write to " + path;
        return false;
    }
    const std::filesystem::path target(path);
    std::error_code code;
    // The temporary file sits in the target's own folder, because a rename cannot cross file
    // systems. Readers of the path see the old picture or the complete new one, not a half-written
    // file.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        error = "cannot write to " + path + ": " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<FILE, FileCloser> file(fdopen(descriptor, "wb"));
    if (!file) {
        close(descriptor);
        std::filesystem::remove(pattern, code);
        error = "cannot write to " + path + ": " + std::strerror(errno);
        return false;
    }
    // The flush brings out errors of buffered writes, such as a full disk, before the old picture
    // is replaced.
    const bool written = WritePNGStream(file.get(), image) && std::fflush(file.get()) == 0;
    file.reset();
    if (written) std::filesystem::rename(pattern, target, code);
    if (!written || code) {
        std::filesystem::remove(pattern, code);
        error = "cannot write to " + path;
        return false;
    }
    // mkstemp makes the file private; a picture is as readable as any other new file.
    const mode_t mask = umask(0);
    // umask can be read only by setting it, so the old value goes back at once. With a mask of 022
    // the picture gets 0666 & ~022 = 0644. An error here does not undo the write, as the picture
    // is already in place.
    umask(mask);
    std::filesystem::permissions(target, static_cast<std::filesystem::perms>(0666 & ~mask), code);
    return true;
}

RgbaImage ImageFromDrawBuffer(const RenderDrawBuffer& buffer, int bytesPerPixel) {
    RgbaImage image;
    const KivVRect& tile = buffer.tileRect;
    // An all-zero tile rectangle stands for the whole image. The pixel pointer is taken as the
    // tile's first pixel, so rows and columns below count from the tile's corner.
    const bool whole = tile.top == 0 && tile.left == 0 && tile.bottom == 0 && tile.right == 0;
    image.width = whole ? buffer.imageWidth : tile.right - tile.left;
    image.height = whole ? buffer.imageHeight : tile.bottom - tile.top;
    if (image.width < 1 || image.height < 1 || buffer.pixels == nullptr) return RgbaImage{};
    image.pixels.assign(std::size_t(image.width) * image.height * 4, 0);

    int bits =
        buffer.bitsPerChannel == 16 || buffer.bitsPerChannel == 32 ? buffer.bitsPerChannel : 8;
    // A pixel size of 4, 8 or 16 bytes from the caller overrides the depth in the buffer; any
    // other value leaves that depth in force.
    if (bytesPerPixel == 4) bits = 8;
    if (bytesPerPixel == 8) bits = 16;
    if (bytesPerPixel == 16) bits = 32;
    int16_t positions[4];
    std::memcpy(positions, buffer.channelPositions, sizeof positions);
    // Four zero positions count as not filled in and become 0, 1, 2, 3. Otherwise positions {2, 1,
    // 0, 3} read a BGRA pixel as RGBA, and a single position outside 0..3 falls back to its own
    // channel index.
    const bool unset = std::all_of(positions, positions + 4, [](int16_t p) { return p == 0; });
    for (int c = 0; c < 4; ++c)
        if (unset || positions[c] < 0 || positions[c] > 3) positions[c] = static_cast<int16_t>(c);

    const std::ptrdiff_t pixelBytes = 4 * bits / 8;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = buffer.pixels + std::ptrdiff_t(y) * buffer.rowBytes;
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* pixel = row + x * pixelBytes;
            uint8_t* out = image.At(x, y);
            for (int c = 0; c < 4; ++c)
                out[c] = ChannelByte(pixel, positions[c], bits);
        }
    }
    return image;
}

// Blends straight, not premultiplied, colour over a vertical gradient and makes the image opaque.
// In five rows from 0 to 200, row 1 has t = 0.25 and backdrop 50; a colour of 200 at alpha 51
// (0.2) gives 40 + 40 = 80. A one-row image uses the top colour.
void FlattenOverGradient(RgbaImage& image, const uint8_t (&top)[3], const uint8_t (&bottom)[3]) {
    for (int y = 0; y < image.height; ++y) {
        const float t = image.height > 1 ? float(y) / float(image.height - 1) : 0.0f;
        for (int x = 0; x < image.width; ++x) {
            uint8_t* p = image.At(x, y);
            const float alpha = p[3] / 255.0f;
            for (int c = 0; c < 3; ++c) {
                const float backdrop = top[c] + (bottom[c] - top[c]) * t;
                p[c] = static_cast<uint8_t>(std::lround(p[c] * alpha + backdrop * (1.0f - alpha)));
            }
            p[3] = 255;
        }
    }
}

std::string Utf8FromUtf16(const char16_t* text) {
    std::string out;
    if (text == nullptr) return out;
    for (const char16_t* c = text; *c != 0; ++c) {
        uint32_t code = *c;
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600, written as F0 9F 98 80. Looking at c[1] stays inside the text, since it is at
        // worst the terminator.
        if (code >= 0xD800 && code < 0xDC00 && c[1] >= 0xDC00 && c[1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (c[1] - 0xDC00);
            ++c;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Answers 0 or -1 and drops the error text. A buffer without pixels or with an empty size becomes
// an empty image, which WritePNGFile refuses, so it also gives -1.
int16_t WriteDrawBufferAsPNG(RenderDrawBuffer* buffer, const char16_t* path) {
    if (buffer == nullptr || path == nullptr) return -1;
    std::string error;
    return WritePNGFile(Utf8FromUtf16(path), ImageFromDrawBuffer(*buffer), error) ? 0 : -1;
}

}  // namespace marvane_host
