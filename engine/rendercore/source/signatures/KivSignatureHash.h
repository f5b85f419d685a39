#pragma once
// The hash text of the shader signatures: MD5 of a byte image, 32 upper-case hexadecimal
// digits. Integers enter the images little-endian, whatever the processor.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

std::string KivSignatureHashOfBytes(const void* bytes, std::size_t length);

// Writes value into image at offset, least significant byte first.
template <class Int>
void KivPutLittleEndian(uint8_t* image, std::size_t offset, Int value) {
    auto bits = static_cast<std::make_unsigned_t<Int>>(value);
    for (std::size_t i = 0; i < sizeof(Int); ++i) {
        image[offset + i] = static_cast<uint8_t>(bits & 0xffu);
        bits = static_cast<std::make_unsigned_t<Int>>(bits >> 8);
    }
}
