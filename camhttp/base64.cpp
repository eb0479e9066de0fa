/*
 * Base64-encodes bytes with the standard alphabet and "=" padding. Each full group of three bytes
 * becomes four characters; a tail of one or two bytes becomes two or three characters plus
 * padding.
 */
#include "camhttp/base64.h"

#include <cstddef>
#include <cstdint>

namespace seekmark {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

char Sextet(std::uint32_t group, int shift) {
    return kAlphabet[(group >> shift) & 0x3Fu];
}

} // namespace

std::string Base64EncodeBytes(std::string_view bytes) {
    std::string out;
    // Reserves the exact output length: for example, 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);

    std::size_t i = 0;
    // A plain char may be signed; going through unsigned char keeps bytes above 127 intact.
    auto byteAt = [&bytes](std::size_t index) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (byteAt(i) << 16) | (byteAt(i + 1) << 8) | byteAt(i + 2);
        out += Sextet(group, 18);
        out += Sextet(group, 12);
        out += Sextet(group, 6);
        out += Sextet(group, 0);
    }

    // The tail is zero-filled on the right, and only the characters it reaches are emitted. For
    // example, a single byte 0x4D gives "TQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t group = byteAt(i) << 16;
        out += Sextet(group, 18);
        out += Sextet(group, 12);
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t group = (byteAt(i) << 16) | (byteAt(i + 1) << 8);
        out += Sextet(group, 18);
        out += Sextet(group, 12);
        out += Sextet(group, 6);
        out += '=';
    }
    return out;
}

// A null pointer yields nullopt rather than an empty string.
std::optional<std::string> Base64Encode(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return Base64EncodeBytes(std::string_view(text));
}

} // namespace seekmark
