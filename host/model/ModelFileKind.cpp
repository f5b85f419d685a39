#include "host/model/ModelFileKind.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/model/LowerCase.h"
#include "host/model/ModelFile.h"

namespace marvane_host {

namespace {

// Bytes read from the start of the file: enough for the signatures and a line of text.
constexpr std::size_t kHeadBytes = 64;

constexpr std::string_view kGzipSignature = "\x1f\x8b";
// "BZh", the block size ('1' to '9'), then the first block's magic, the digits of pi.
constexpr std::string_view kBzip2Signature = "BZh";
constexpr std::string_view kBzip2BlockMagic = "\x31\x41\x59\x26\x53\x59";
constexpr std::string_view kXzSignature("\xfd\x37zXZ\0", 6);
constexpr std::string_view kZipSignature = "PK\x03\x04";
constexpr std::string_view kUtf16LittleEndianMark = "\xff\xfe";
constexpr std::string_view kUtf16BigEndianMark = "\xfe\xff";

// Model formats whose files are zip archives.
constexpr std::array<std::string_view, 3> kZipFormats = {".3mf", ".zae", ".pk3"};

bool IsBzip2(std::string_view head) {
    return head.starts_with(kBzip2Signature) && head.size() >= 4 + kBzip2BlockMagic.size() &&
           head[3] >= '1' && head[3] <= '9' && head.substr(4).starts_with(kBzip2BlockMagic);
}

// ASCII text in UTF-16 without a byte order mark: a zero at every other place, beginning at
// first, and none between.
bool LooksLikeUtf16(std::string_view head, std::size_t first) {
    if (head.size() < 8) return false;
    for (std::size_t at = 0; at + 1 < head.size(); at += 2) {
        const char zero = head[at + first], letter = head[at + 1 - first];
        if (zero != '\0' || letter == '\0') return false;
    }
    return true;
}

}  // namespace

std::string MisnamedFileKind(const std::string& path) {
    const std::string head = ModelFile(path).Head(kHeadBytes);
    if (head.starts_with(kGzipSignature)) return "it is compressed with gzip; uncompress it first";
    if (IsBzip2(head)) return "it is compressed with bzip2; uncompress it first";
    if (head.starts_with(kXzSignature)) return "it is compressed with xz; uncompress it first";
    const std::string extension = Lower(std::filesystem::path(path).extension().string());
    if (head.starts_with(kZipSignature) &&
        std::find(kZipFormats.begin(), kZipFormats.end(), extension) == kZipFormats.end())
        return "it is a zip archive; unpack the model from it first";
    if (head.starts_with(kUtf16LittleEndianMark) || head.starts_with(kUtf16BigEndianMark) ||
        LooksLikeUtf16(head, 0) || LooksLikeUtf16(head, 1))
        return "it is text in UTF-16, which the importer does not read; save it as UTF-8";
    return {};
}

}  // namespace marvane_host
