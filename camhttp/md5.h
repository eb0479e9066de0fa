#pragma once
// MD5 message digest (RFC 1321), needed only for HTTP Digest authentication with the cameras.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace seekmark {

inline constexpr std::size_t kMd5DigestSize = 16;
using Md5Digest = std::array<std::uint8_t, kMd5DigestSize>;

// Running state of one digest. Start it with Md5Init, feed it with Md5Update any number of times,
// and read the result with Md5Final; after Md5Final the context must be initialised again.
struct Md5Context {
    std::array<std::uint32_t, 4> State{};
    std::uint64_t ByteCount = 0; // bytes hashed so far; the padding records it modulo 2^64 bits
    std::array<std::uint8_t, 64> Buffer{}; // the incomplete block, ByteCount % 64 bytes of it used
};

void Md5Init(Md5Context& ctx);
// `data` may be null when `size` is 0.
void Md5Update(Md5Context& ctx, const void* data, std::size_t size);
// Pads the message, writes the digest to `out` and wipes the context.
void Md5Final(Md5Context& ctx, std::span<std::uint8_t, kMd5DigestSize> out);

// One-shot digest of a byte string; the bytes are hashed as they are, whatever code page.
Md5Digest Md5(std::string_view bytes);

} // namespace seekmark
