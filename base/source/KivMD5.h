#pragma once
// MD5 message digests (RFC 1321), the content hashes of the engine's change detection.
//
// Every hash text in the system is KivMD5Digest::GetHexString(): 32 upper-case hexadecimal
// digits. The usual use: one KivMD5Context, BlockUpdate once per piece of content (raw record
// bytes, strings, floats in memory order), ComputeMD5Digest, keep the hex text. Finishing
// returns the context to its initial state, so one context hashes message after message.
//
// Plain values: no locks, no allocation except returned texts; one context per thread.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr unsigned int kKivMD5DigestBytes = 16;
inline constexpr unsigned int kKivMD5HexLength = 2 * kKivMD5DigestBytes;

// 16 bytes in RFC 1321's output order (A, B, C, D, each least significant byte first).
// All zero is "clear": the value that stands for no digest.
class KivMD5Digest {
  public:
    KivMD5Digest() = default;
    // Reads 32 hexadecimal digits of either case; any other length gives the clear digest.
    explicit KivMD5Digest(const std::string& hex);
    KivMD5Digest& operator=(const std::string& hex);
    KivMD5Digest& operator=(const unsigned char (&bytes)[kKivMD5DigestBytes]);

    // Reads 16 bytes from pairs of hexadecimal digits with no length check. A pair that does
    // not begin with a digit gives 0, one whose second character is no digit gives the first
    // digit's value, and pairs beyond the end of the text give 0.
    void AssignHexValue(const char* text);

    // 32 upper-case hexadecimal digits, high nibble first.
    std::string GetHexString() const;
    // The same 32 characters into out, without a terminator.
    void GetHexString(char* out) const;
    bool IsClear() const;

    const unsigned char* Bytes() const { return mBytes; }
    bool operator==(const KivMD5Digest&) const = default;

  private:
    unsigned char mBytes[kKivMD5DigestBytes] = {};
};

// One message in progress.
class KivMD5Context {
  public:
    KivMD5Context() { Reset(); }
    void Reset();

    // Adds bytes; every completed 64-byte block is transformed at once, the rest waits.
    void BlockUpdate(const unsigned char* data, unsigned int length);
    void BlockUpdate(const std::vector<char>& data);

    // Pads, writes the 16 digest bytes to out and returns to the initial state.
    void ComputeMD5Hash(unsigned char* out);
    KivMD5Digest ComputeMD5Digest();

  private:
    void Transform(const unsigned char* block);

    uint32_t mState[4];
    uint32_t mCount[2];  // message length in bits, low word first
    unsigned char mBuffer[64];
};

// A fresh 32-character id: the MD5 of the current time (seconds, microsecond resolution) and
// of the address of the local that holds it, so that threads and processes differ. Two calls
// within one microsecond on one thread may give the same id.
std::string GetUniqueTimeBasedMD5Hash();
