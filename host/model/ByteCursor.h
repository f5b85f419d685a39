#pragma once
// A reading place in a file's bytes for the checks made before a file is imported: it never
// reads past the bytes it is given, and every read that would is false and leaves the place
// as it was. Words are unsigned, little-endian unless asked otherwise, whatever this
// machine's byte order. Borrows the bytes. A name read from the bytes is Shown in a reason.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace marvane_host {

enum class ByteOrder { LittleEndian, BigEndian };

class ByteCursor {
  public:
    explicit ByteCursor(std::string_view bytes, std::size_t at = 0)
        : mBytes(bytes), mAt(at < bytes.size() ? at : bytes.size()) {}

    std::size_t At() const { return mAt; }
    std::size_t Left() const { return mBytes.size() - mAt; }

    bool Skip(std::uint64_t count) {
        if (count > Left()) return false;
        mAt += static_cast<std::size_t>(count);
        return true;
    }

    template <class Word>
    bool Read(Word& value, ByteOrder order = ByteOrder::LittleEndian) {
        static_assert(std::is_unsigned_v<Word>);
        if (sizeof(Word) > Left()) return false;
        value = 0;
        for (std::size_t b = 0; b < sizeof(Word); ++b) {
            const std::size_t from = order == ByteOrder::LittleEndian ? sizeof(Word) - 1 - b : b;
            value = static_cast<Word>(value << 8 | static_cast<std::uint8_t>(mBytes[mAt + from]));
        }
        mAt += sizeof(Word);
        return true;
    }

    // The bytes up to the next zero byte, which is passed; false where there is none.
    bool ReadTerminated(std::string_view& text) {
        const std::size_t end = mBytes.find('\0', mAt);
        if (end == std::string_view::npos) return false;
        text = mBytes.substr(mAt, end - mAt);
        mAt = end + 1;
        return true;
    }

    std::string_view Bytes(std::size_t count) const { return mBytes.substr(mAt, count); }

  private:
    std::string_view mBytes;
    std::size_t mAt;
};

// A name that a file gives, as a reason of one line may show it: a byte outside printable
// ASCII is a '?'.
inline std::string Shown(std::string_view name) {
    std::string shown(name);
    for (char& c : shown)
        if (c < ' ' || c > '~') c = '?';
    return shown;
}

}  // namespace marvane_host
