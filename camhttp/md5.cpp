/*
 * Computes MD5 digests incrementally. Md5Update keeps a partial 64-byte block in the context's
 * Buffer and hands each complete block to Transform, which folds it into the four-word State.
 * ByteCount holds the running total, and the buffer fill is derived from it. Md5Final appends the
 * padding and the bit length through Md5Update itself, so the last blocks take the same path, then
 * writes State out little-endian and wipes the context. Md5 wraps init, one update and final for a
 * whole string.
 */
#include "camhttp/md5.h"

#include <algorithm>
#include <cstring>

namespace seekmark {

namespace {

// floor(abs(sin(i + 1)) * 2^32), the additive constants of the 64 steps.
constexpr std::array<std::uint32_t, 64> kSineTable = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts; each round of 16 steps cycles through four of them.
constexpr std::array<int, 16> kShifts = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// n comes only from kShifts (4 to 23), so neither shift reaches 32.
constexpr std::uint32_t RotateLeft(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Words are assembled byte by byte: the block may sit at any alignment, and the result must not
// depend on the host's byte order.
std::uint32_t LoadLittleEndian(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void StoreLittleEndian(std::uint32_t value, std::uint8_t* p) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Folds one 64-byte block into state in four rounds of 16 steps. Each round has its own mixing
// function and its own order of message words: step 17 reads word (5 * 17 + 1) % 16 = 6, and step
// 49 reads (7 * 49) % 16 = 7.
void Transform(std::array<std::uint32_t, 4>& state, const std::uint8_t* block) {
    std::array<std::uint32_t, 16> x{};
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = LoadLittleEndian(block + 4 * i);
    }

    std::uint32_t a = state[0];
    std::uint32_t b = state[1];
    std::uint32_t c = state[2];
    std::uint32_t d = state[3];
    for (std::size_t step = 0; step < 64; ++step) {
        std::uint32_t f = 0;
        std::size_t word = 0;
        switch (step / 16) {
        case 0:
            f = (b & c) | (~b & d);
            word = step;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            word = (5 * step + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            word = (3 * step + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            word = (7 * step) % 16;
            break;
        }
        const std::uint32_t sum = a + f + kSineTable[step] + x[word];
        // Round r cycles through kShifts[4r] to kShifts[4r + 3], so step 17 takes kShifts[4 + 1] =
        // 9.
        const int shift = kShifts[(step / 16) * 4 + step % 4];
        // These run in this order so that each reads the previous step's value before it is
        // overwritten; only b takes in new material.
        a = d;
        d = c;
        c = b;
        b = b + RotateLeft(sum, shift);
    }
    // The block's result is added to the state it started from rather than replacing it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void Md5Init(Md5Context& ctx) {
    ctx.State = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    ctx.ByteCount = 0;
    ctx.Buffer.fill(0);
}

void Md5Update(Md5Context& ctx, const void* data, std::size_t size) {
    // Returning before the pointer is used is what lets data be null for an empty update.
    if (size == 0) {
        return;
    }
    const auto* input = static_cast<const std::uint8_t*>(data);
    // The number of bytes already waiting in Buffer, read before ByteCount grows by this call.
    std::size_t used = static_cast<std::size_t>(ctx.ByteCount % ctx.Buffer.size());
    ctx.ByteCount += size;

    // Tops up the partial block first. With 60 bytes waiting and 10 arriving, 4 complete the
    // block, which is transformed, and the other 6 go on.
    if (used != 0) {
        const std::size_t take = std::min(size, ctx.Buffer.size() - used);
        std::memcpy(ctx.Buffer.data() + used, input, take);
        used += take;
        input += take;
        size -= take;
        if (used < ctx.Buffer.size()) {
            return;
        }
        Transform(ctx.State, ctx.Buffer.data());
    }
    // Whole blocks are hashed straight from the input, without copying.
    for (; size >= ctx.Buffer.size(); size -= ctx.Buffer.size(), input += ctx.Buffer.size()) {
        Transform(ctx.State, input);
    }
    // Buffer is empty at this point, either from the start or because it was just transformed, so
    // the remainder goes to its front.
    if (size != 0) {
        std::memcpy(ctx.Buffer.data(), input, size);
    }
}

void Md5Final(Md5Context& ctx, std::span<std::uint8_t, kMd5DigestSize> out) {
    const std::uint64_t bitCount = ctx.ByteCount * 8;
    std::array<std::uint8_t, 8> length{};
    StoreLittleEndian(static_cast<std::uint32_t>(bitCount), length.data());
    StoreLittleEndian(static_cast<std::uint32_t>(bitCount >> 32), length.data() + 4);

    // A single 1 bit, then zeros up to 56 bytes into a block, leaving room for the length.
    std::array<std::uint8_t, 64> padding{};
    padding[0] = 0x80;
    const std::size_t used = static_cast<std::size_t>(ctx.ByteCount % 64);
    // With 55 bytes used, 1 padding byte is added; with 56 used, 64 are added. Either way the
    // 8-byte length then ends the data exactly on a block boundary.
    const std::size_t padSize = used < 56 ? 56 - used : 120 - used;
    Md5Update(ctx, padding.data(), padSize);
    Md5Update(ctx, length.data(), length.size());

    // Once the length has been added the buffer is empty, and State holds the final values.
    for (std::size_t i = 0; i < ctx.State.size(); ++i) {
        StoreLittleEndian(ctx.State[i], out.data() + 4 * i);
    }
    ctx = Md5Context{};
}

Md5Digest Md5(std::string_view bytes) {
    Md5Context ctx;
    Md5Init(ctx);
    Md5Update(ctx, bytes.data(), bytes.size());
    Md5Digest digest{};
    Md5Final(ctx, digest);
    return digest;
}

} // namespace seekmark
