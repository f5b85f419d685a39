#pragma once
// The binary glTF container (a glb) as the host reads and writes it: a header of three
// little-endian words (the magic "glTF", the version, the whole file's length), then chunks,
// each a header of two words (its length in bytes, its type) before its bytes; the JSON chunk
// comes first, the binary chunk, where there is one, second.

#include <cstddef>
#include <cstdint>
#include <string>

namespace marvane_host {

inline constexpr uint32_t kGlbMagic = 0x46546C67;      // "glTF"
inline constexpr uint32_t kGlbJsonChunk = 0x4E4F534A;  // "JSON"
inline constexpr uint32_t kGlbBinChunk = 0x004E4942;   // "BIN"
inline constexpr std::size_t kGlbHeaderBytes = 12;
inline constexpr std::size_t kGlbChunkHeaderBytes = 8;
// Where the file's header and a chunk's header hold each word.
inline constexpr std::size_t kGlbVersionAt = 4, kGlbLengthAt = 8;
inline constexpr std::size_t kGlbChunkLengthAt = 0, kGlbChunkTypeAt = 4;

// The little-endian word at bytes, whatever this machine's byte order.
inline uint32_t GlbWord(const char* bytes) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[i]);
    return value;
}

inline void PutGlbWord(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

}  // namespace marvane_host
