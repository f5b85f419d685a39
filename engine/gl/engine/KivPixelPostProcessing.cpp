/*
 * Changes read-back pixels in place on the CPU and writes them to disk for debugging. The buffer
 * form of the alpha step hands rows to TBB workers, which run the same inline pixel rule as the
 * single-pixel entry point. The depth conversion is a serial pass that may enlarge the image
 * inside the caller's buffer. The dump leaves its input unchanged and derives a second, opaque
 * picture from it. The row partitioner and the dump counter keep their state between calls.
 */
#include "engine/gl/engine/KivPixelPostProcessing.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/source/KivAlloc.h"
#include "base/source/KivLog.h"

namespace {

inline constexpr unsigned int kInvertAlpha = 0x1;
inline constexpr unsigned int kDivideByAlpha = 0x2;
inline constexpr int kBlue = 0;
inline constexpr int kGreen = 1;
inline constexpr int kRed = 2;
inline constexpr int kAlpha = 3;
// A depth this close to 1 is the cleared background.
inline constexpr float kDepthBackgroundTolerance = 0.000001f;
// The colour that the RGB dump composites transparent pixels over.
inline constexpr float kDumpBackdropRed = 200.0f;

int32_t gRawDumpCounter = 0;

// Repeated frames of one size map rows to the same workers.
tbb::affinity_partitioner& RowPartitioner() {
    // Static because an affinity_partitioner remembers which worker ran which rows; one made
    // afresh for each call would have nothing to replay.
    static tbb::affinity_partitioner partitioner;
    return partitioner;
}

// The one-pixel rule, inlined into the row loop (the exported form is a call through the
// library's symbol table).
inline void PostProcessPixel(unsigned char* pixel, unsigned int flags) {
    if ((flags & kInvertAlpha) != 0)
        pixel[kAlpha] = static_cast<unsigned char>(255 - pixel[kAlpha]);
    if ((flags & kDivideByAlpha) == 0) return;
    const unsigned char alpha = pixel[kAlpha];
    // Alpha 0 would divide by zero, and 255 would give a factor of 1. With both flags a stored
    // alpha of 127 is 128 by now, so a colour of 100 becomes 199.2 and is stored as 199; at alpha
    // 100 a colour of 200 reaches 510 and is capped at 255.
    if (alpha == 0 || alpha == 255) return;
    const float factor = 255.0f / static_cast<float>(alpha);
    for (int c = kBlue; c <= kRed; ++c) {
        const float value = static_cast<float>(pixel[c]) * factor;
        pixel[c] = static_cast<unsigned char>(std::min(value, 255.0f));
    }
}

struct ParallelRGBABufferProcessor {
    int32_t width;
    int32_t rowBytes;
    unsigned char* pixels;
    uint32_t flags;

    void operator()(const tbb::blocked_range<int>& rows) const {
        for (int row = rows.begin(); row != rows.end(); ++row) {
            // Widened before multiplying, so that the offset of a late row in a large image does
            // not overflow int.
            unsigned char* pixel = pixels + static_cast<std::ptrdiff_t>(row) * rowBytes;
            for (int x = 0; x < width; ++x, pixel += 4) {
                PostProcessPixel(pixel, flags);
            }
        }
    }
};

void WriteFile(const std::string& path, const unsigned char* bytes, size_t count) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fwrite(bytes, 1, count, file);
    std::fclose(file);
}

std::string DumpFileName(const std::string& folder, int counter, const char* tag, int width,
                         int height, int rowBytes, unsigned long long mode, const char* suffix) {
    char name[512];
    std::snprintf(name, sizeof(name), "%d_Render_%s_%d_x_%d_rb%d_Mode_%lld%s.raw", counter, tag,
                  width, height, rowBytes, static_cast<long long>(mode), suffix);
    return folder + name;
}

}  // namespace

void KivPostProcessRGBAUnsignedByteQuad(unsigned char* pixel, unsigned int flags) {
    PostProcessPixel(pixel, flags);
}

void KivPostProcessRGBABuffer(int x, int y, int width, int height, int rowBytes,
                              unsigned char* pixels, unsigned int flags) {
    (void)x;
    (void)y;
    writelog(">>> Post-processing read-back memory buffer...\n");
    if ((flags & kInvertAlpha) != 0) writelog("- KIV_POSTPROCESS_INVERT_ALPHA\n");
    if ((flags & kDivideByAlpha) != 0) writelog("- KIV_POSTPROCESS_DIVIDE_BY_ALPHA\n");
    if (pixels == nullptr || (flags & (kInvertAlpha | kDivideByAlpha)) == 0 || height <= 0) {
        writelog(">>> Nothing to process...\n");
        return;
    }
    tbb::parallel_for(tbb::blocked_range<int>(0, height, 1),
                      ParallelRGBABufferProcessor{width, rowBytes, pixels, flags},
                      RowPartitioner());
    writelog(">>> Postprocessing complete!.\n");
}

int32_t KivConvertDepthToGrey(unsigned char* pixels, int width, int height, int bitsPerChannel) {
    const bool floats = bitsPerChannel == 32;
    const int32_t rowBytes = (floats ? 16 : 4) * width;
    // The row bytes come back even when nothing is converted: a width of 100 gives 1600 for 32
    // bits and 400 otherwise.
    if (pixels == nullptr || width <= 0 || height <= 0) return rowBytes;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto depthAt = [pixels](size_t i) {
        float d;
        std::memcpy(&d, pixels + 4 * i, sizeof d);
        return d;
    };
    auto covered = [](float d) { return std::fabs(d - 1.0f) > kDepthBackgroundTolerance; };
    if (floats) {
        // Each pixel grows from four bytes to sixteen: from the last pixel to the first, no
        // result overwrites a depth not yet read.
        for (size_t i = count; i-- > 0;) {
            // The depth is copied out before the write, which matters for pixel 0: its result
            // covers bytes 0 to 15 and so its own depth at 0 to 3. Pixel 1 writes bytes 16 to 31
            // and leaves that depth intact.
            const float d = depthAt(i);
            const float grey = 1.0f - d;
            const float value[4] = {grey, grey, grey, covered(d) ? 1.0f : 0.0f};
            std::memcpy(pixels + 16 * i, value, sizeof value);
        }
        return rowBytes;
    }
    for (size_t i = 0; i < count; ++i) {
        const float d = depthAt(i);
        // A depth of 0.25 gives 191.25, stored as 191 with alpha 255; a depth of 1 gives grey 0
        // and alpha 0.
        const auto grey = static_cast<unsigned char>((1.0f - d) * 255.0f);
        unsigned char* out = pixels + 4 * i;
        out[0] = out[1] = out[2] = grey;
        out[3] = covered(d) ? 255 : 0;
    }
    return rowBytes;
}

void KivDumpRawFile(const std::string& folder, int width, int height, int rowBytes, const char* tag,
                    unsigned long long mode, unsigned char* pixels) {
    if (folder.empty() || pixels == nullptr || width <= 0 || height <= 0) return;
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The pixels are taken as packed rows, and rowBytes only appears in the name. With the counter
    // at 0 this name starts with 0_, the RGB one with 1_, and the next call goes on at 2.
    WriteFile(DumpFileName(folder, gRawDumpCounter, tag, width, height, rowBytes, mode, ""), pixels,
              pixelCount * 4);
    ++gRawDumpCounter;

    auto* rgb = static_cast<unsigned char*>(KIV_ALLOC(pixelCount * 3, false));
    if (rgb != nullptr) {
        for (size_t i = 0; i < pixelCount; ++i) {
            const unsigned char* bgra = pixels + 4 * i;
            const float a = static_cast<float>(bgra[kAlpha]) / 255.0f;
            // Only red has a backdrop share, so alpha 0 yields (200, 0, 0) and alpha 255 keeps the
            // colour. The bytes change from BGRA order to red, green, blue.
            rgb[3 * i + 0] = static_cast<unsigned char>((1.0f - a) * kDumpBackdropRed +
                                                        static_cast<float>(bgra[kRed]) * a);
            rgb[3 * i + 1] = static_cast<unsigned char>(static_cast<float>(bgra[kGreen]) * a);
            rgb[3 * i + 2] = static_cast<unsigned char>(static_cast<float>(bgra[kBlue]) * a);
        }
        WriteFile(DumpFileName(folder, gRawDumpCounter, tag, width, height, rowBytes, mode, "_RGB"),
                  rgb, pixelCount * 3);
        KivMemoryFree(rgb);
    }
    // Advances even when the allocation failed, which leaves that number unused.
    ++gRawDumpCounter;
}
