#pragma once
// Byte images of host records for the layout tests: a record built over storage that
// holds a fill pattern, and an expected image written at the host's raw offsets.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

using ByteImage = std::vector<uint8_t>;

// The bytes of a T constructed with args over storage filled with `fill`. Two different
// fills give equal images only when construction writes every byte, padding included.
template <class T, class... Args>
ByteImage ConstructOver(uint8_t fill, Args&&... args) {
    auto storage = std::make_unique<unsigned char[]>(sizeof(T));
    std::memset(storage.get(), fill, sizeof(T));
    // Default-initialisation without arguments: value-initialisation would zero the
    // padding itself and hide a record that leaves bytes unwritten.
    T* record = nullptr;
    if constexpr (sizeof...(Args) == 0) {
        record = new (storage.get()) T;
    } else {
        record = new (storage.get()) T(std::forward<Args>(args)...);
    }
    ByteImage image(storage.get(), storage.get() + sizeof(T));
    record->~T();
    return image;
}

template <class T>
ByteImage BytesOf(const T& record) {
    const auto* first = reinterpret_cast<const unsigned char*>(&record);
    return ByteImage(first, first + sizeof(T));
}

// Writes value at a raw byte offset of an expected image.
template <class V>
void Put(ByteImage& image, std::size_t offset, V value) {
    std::memcpy(image.data() + offset, &value, sizeof(V));
}

template <class V>
V Get(const ByteImage& image, std::size_t offset) {
    V value;
    std::memcpy(&value, image.data() + offset, sizeof(V));
    return value;
}

// The offsets at which two images differ, for a readable failure message.
inline std::vector<std::size_t> DifferingOffsets(const ByteImage& a, const ByteImage& b) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) offsets.push_back(i);
        if (offsets.size() == 16) break;
    }
    return offsets;
}
