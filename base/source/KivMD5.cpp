#include "base/source/KivMD5.h"

#include <cstring>

#include "base/math/KivScalarFunctions.h"

namespace {

constexpr uint32_t kInitialState[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// T[i] = floor(2^32 * |sin(i + 1)|), RFC 1321 section 3.4.
constexpr uint32_t kSineTable[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

// Left rotations of the four rounds, four per round.
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr char kHexDigits[] = "0123456789ABCDEF";

uint32_t RotateLeft(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

uint32_t LoadLittleEndian(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void StoreLittleEndian(uint32_t value, unsigned char* p) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads up to 16 bytes from pairs of hexadecimal digits, as "%02X" reads each pair.
void ReadHexPairs(const char* text, unsigned char* bytes) {
    bool ended = text == nullptr;
    for (unsigned int i = 0; i < kKivMD5DigestBytes; ++i) {
        bytes[i] = 0;
        if (ended) continue;
        const char* pair = text + 2 * i;
        if (pair[0] == 0) {
            ended = true;
            continue;
        }
        if (pair[1] == 0) ended = true;
        const int high = HexValue(pair[0]);
        if (high < 0) continue;
        const int low = HexValue(pair[1]);
        bytes[i] = static_cast<unsigned char>(low < 0 ? high : high * 16 + low);
    }
}

}  // namespace

KivMD5Digest::KivMD5Digest(const std::string& hex) {
    *this = hex;
}

KivMD5Digest& KivMD5Digest::operator=(const std::string& hex) {
    if (hex.size() == kKivMD5HexLength) {
        ReadHexPairs(hex.c_str(), mBytes);
    } else {
        std::memset(mBytes, 0, sizeof(mBytes));
    }
    return *this;
}

KivMD5Digest& KivMD5Digest::operator=(const unsigned char (&bytes)[kKivMD5DigestBytes]) {
    std::memcpy(mBytes, bytes, sizeof(mBytes));
    return *this;
}

void KivMD5Digest::AssignHexValue(const char* text) {
    ReadHexPairs(text, mBytes);
}

std::string KivMD5Digest::GetHexString() const {
    std::string hex(kKivMD5HexLength, '0');
    GetHexString(hex.data());
    return hex;
}

void KivMD5Digest::GetHexString(char* out) const {
    for (unsigned int i = 0; i < kKivMD5DigestBytes; ++i) {
        out[2 * i] = kHexDigits[mBytes[i] >> 4];
        out[2 * i + 1] = kHexDigits[mBytes[i] & 0x0F];
    }
}

bool KivMD5Digest::IsClear() const {
    for (const unsigned char b : mBytes) {
        if (b != 0) return false;
    }
    return true;
}

void KivMD5Context::Reset() {
    std::memcpy(mState, kInitialState, sizeof(mState));
    mCount[0] = mCount[1] = 0;
    std::memset(mBuffer, 0, sizeof(mBuffer));
}

void KivMD5Context::BlockUpdate(const unsigned char* data, unsigned int length) {
    unsigned int index = (mCount[0] >> 3) & 0x3F;
    const uint32_t addedBits = static_cast<uint32_t>(length) << 3;
    mCount[0] += addedBits;
    if (mCount[0] < addedBits) ++mCount[1];
    mCount[1] += static_cast<uint32_t>(length) >> 29;

    unsigned int taken = 0;
    const unsigned int room = 64 - index;
    if (length >= room) {
        std::memcpy(mBuffer + index, data, room);
        Transform(mBuffer);
        for (taken = room; taken + 63 < length; taken += 64)
            Transform(data + taken);
        index = 0;
    }
    if (length > taken) std::memcpy(mBuffer + index, data + taken, length - taken);
}

void KivMD5Context::BlockUpdate(const std::vector<char>& data) {
    BlockUpdate(reinterpret_cast<const unsigned char*>(data.data()),
                static_cast<unsigned int>(data.size()));
}

void KivMD5Context::ComputeMD5Hash(unsigned char* out) {
    // A 0x80 byte, zeros up to 56 modulo 64, then the bit count, low word first.
    static constexpr unsigned char kPadding[64] = {0x80};
    unsigned char bitCount[8];
    StoreLittleEndian(mCount[0], bitCount);
    StoreLittleEndian(mCount[1], bitCount + 4);
    const unsigned int index = (mCount[0] >> 3) & 0x3F;
    BlockUpdate(kPadding, index < 56 ? 56 - index : 120 - index);
    BlockUpdate(bitCount, sizeof(bitCount));
    for (int i = 0; i < 4; ++i)
        StoreLittleEndian(mState[i], out + 4 * i);
    Reset();
}

KivMD5Digest KivMD5Context::ComputeMD5Digest() {
    unsigned char bytes[kKivMD5DigestBytes];
    ComputeMD5Hash(bytes);
    KivMD5Digest digest;
    digest = bytes;
    return digest;
}

void KivMD5Context::Transform(const unsigned char* block) {
    uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = LoadLittleEndian(block + 4 * i);

    uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f = 0;
        int word = 0;
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                word = i;
                break;
            case 1:
                f = (b & d) | (c & ~d);
                word = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                word = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                word = (7 * i) % 16;
                break;
        }
        const uint32_t sum = a + f + kSineTable[i] + words[word];
        a = d;
        d = c;
        c = b;
        b = b + RotateLeft(sum, kShifts[round][i % 4]);
    }
    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
}

std::string GetUniqueTimeBasedMD5Hash() {
    const double now = GetTimeAsDouble();
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&now));
    unsigned char input[sizeof(now) + sizeof(address)];
    std::memcpy(input, &now, sizeof(now));
    std::memcpy(input + sizeof(now), &address, sizeof(address));
    KivMD5Context context;
    context.BlockUpdate(input, sizeof(input));
    return context.ComputeMD5Digest().GetHexString();
}
