/*
 * Answers the engine's requests for named resources by filling a buffer the caller supplies and
 * returning 0 or a negative code. ProvideResource sorts requests by name: the localised prefix
 * leads to a drawn label, ".png" to a decoded file, the rest to a plain byte copy. Both image
 * routes end in DeliverImage, which hands the pixels over in engine memory. The folder is the
 * shared state; a request copies it once under the lock, so a change made meanwhile affects later
 * requests only.
 */
#include "host/HostResources.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "base/source/KivAlloc.h"
#include "host/HostImage.h"
#include "host/LabelFont.h"
#include "state/source/RenderDrawBuffer.h"

namespace marvane_host {

namespace {

// Device pixels a cell of the label font, at device scale 1.
constexpr int kLabelCellPixels = 3;

std::mutex gFolderLock;
// Call with gFolderLock held, as the result is a reference to the shared string. The environment
// is consulted on the first call only.
std::string& Folder() {
    static std::string folder = DefaultResourceFolder();
    return folder;
}

bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

// The size test comes first because the comparison runs backwards over tail's length. Case is
// ignored, so "A.PNG" matches ".png".
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           std::equal(tail.rbegin(), tail.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

int16_t ProvideText(const std::filesystem::path& path, char* buffer, int32_t size) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return kResourceUnreadable;
    const std::vector<char> text((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    // ProvideResource has refused negative sizes, so the cast keeps the value. A file of exactly
    // size bytes still fits.
    if (text.size() > static_cast<std::size_t>(size)) return kResourceTooLarge;
    std::memcpy(buffer, text.data(), text.size());
    return 0;
}

// The pixels pass to the receiver of the buffer. A 10 by 4 image gives 160 bytes, a row of 40
// bytes and the rectangle {0, 0, 4, 10}.
int16_t DeliverImage(const RgbaImage& image, RenderDrawBuffer& buffer) {
    const uint64_t bytes = image.pixels.size();
    auto* pixels = static_cast<uint8_t*>(KIV_ALLOC(bytes, false));
    if (pixels == nullptr) return kResourceTooLarge;
    std::memcpy(pixels, image.pixels.data(), bytes);
    buffer.pixels = pixels;
    buffer.rowBytes = image.width * 4;
    buffer.imageWidth = image.width;
    buffer.imageHeight = image.height;
    buffer.tileRect = KivVRect{0, 0, image.height, image.width};
    const int16_t rgba[4] = {0, 1, 2, 3};
    std::memcpy(buffer.channelPositions, rgba, sizeof rgba);
    buffer.bitsPerChannel = 8;
    return 0;
}

int16_t ProvideImage(const std::filesystem::path& path, RenderDrawBuffer& buffer) {
    RgbaImage image;
    std::string error;
    if (!ReadImageFile(path.string(), image, error)) return kResourceUnreadable;
    return DeliverImage(image, buffer);
}

// A localised name asks for its text drawn as an image; the name never reaches a path.
int16_t ProvideLabel(const std::string& name, RenderDrawBuffer& buffer) {
    if (name.find('=') == std::string::npos) return kResourceMissing;
    // The request marker sits in rowBytes, which DeliverImage overwrites, so it is read first: 6
    // pixels a cell for a high-resolution request, otherwise 3.
    const int scale =
        buffer.rowBytes == kHighResolutionRequest ? 2 * kLabelCellPixels : kLabelCellPixels;
    return DeliverImage(RenderLabelImage(LabelTextOfName(name), scale), buffer);
}

// The destination of an image request: a RenderDrawBuffer, or null when the buffer is smaller.
RenderDrawBuffer* ImageDestination(char* buffer, int32_t size) {
    if (static_cast<std::size_t>(size) < sizeof(RenderDrawBuffer)) return nullptr;
    return reinterpret_cast<RenderDrawBuffer*>(buffer);
}

}  // namespace

void SetResourceFolder(const std::string& folder) {
    std::lock_guard lock(gFolderLock);
    Folder() = folder;
}

std::string ResourceFolder() {
    std::lock_guard lock(gFolderLock);
    return Folder();
}

std::string DefaultResourceFolder() {
    // An empty variable counts as unset.
    if (const char* folder = std::getenv("MARVANE_RESOURCES"); folder != nullptr && *folder != 0)
        return folder;
    return MARVANE_RESOURCES_DIR;
}

int16_t ProvideResource(const char* name, char* buffer, int32_t size) {
    if (name == nullptr || buffer == nullptr || size < 0) return kResourceRefused;
    const std::string fileName(name);
    // Tested before the file name rule, because label text may hold a slash: "@@@k=a/b" is a valid
    // label but not a plain name.
    if (fileName.starts_with(kLocalisedNamePrefix)) {
        RenderDrawBuffer* image = ImageDestination(buffer, size);
        return image != nullptr ? ProvideLabel(fileName, *image) : kResourceRefused;
    }
    if (!IsPlainFileName(fileName)) return kResourceRefused;
    const std::filesystem::path folder(ResourceFolder());
    std::filesystem::path path = folder / fileName;

    if (EndsWith(fileName, ".png")) {
        RenderDrawBuffer* destination = ImageDestination(buffer, size);
        if (destination == nullptr) return kResourceRefused;
        RenderDrawBuffer& image = *destination;
        if (image.rowBytes == kHighResolutionRequest) {
            const std::filesystem::path highResolution =
                folder / (fileName.substr(0, fileName.size() - 4) + "@2x.png");
            if (std::filesystem::is_regular_file(highResolution)) path = highResolution;
        }
        // Checked apart from reading, so that an absent file is told from one that cannot be
        // decoded.
        if (!std::filesystem::is_regular_file(path)) return kResourceMissing;
        return ProvideImage(path, image);
    }
    if (!std::filesystem::is_regular_file(path)) return kResourceMissing;
    return ProvideText(path, buffer, size);
}

}  // namespace marvane_host
