#pragma once
// HTTP Digest authentication (RFC 2617) as the cameras implement it.
//
// All text is taken as bytes in the user's single-byte code page and hashed unchanged, because the
// camera hashes the bytes it stored, not any Unicode form of them.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "camhttp/md5.h"

namespace seekmark {

// 32 lower-case hex digits of an MD5 digest followed by a NUL, ready to splice into a header.
using HashHex = std::array<char, 2 * kMd5DigestSize + 1>;

// The 32 digits of `hex`, without the terminating NUL.
inline std::string_view HexDigits(const HashHex& hex) {
    return {hex.data(), hex.size() - 1};
}

// The cameras never send a usable challenge of their own; they accept this fixed one. The client
// nonce is the client's own: drawn at random for each request (RandomClientNonce), so that no two
// requests carry the same response.
inline constexpr std::string_view kCameraAlgorithm = "md5";
inline constexpr std::string_view kCameraRealm = "IPCam";
inline constexpr std::string_view kCameraNonce = "7e3a0f5c92b48d61e7a03c5f9d2b6e8a14";
inline constexpr std::size_t kClientNonceLength = 32; // lower-case hex digits
inline constexpr std::string_view kCameraNonceCount = "00000001";
inline constexpr std::string_view kCameraQop = "auth";

// A client nonce for one Digest request: kClientNonceLength lower-case hex digits from the
// system's random source.
std::string RandomClientNonce();

// Lower-case hex of `digest`, high nibble of each byte first.
HashHex CvtHex(std::span<const std::uint8_t, kMd5DigestSize> digest);

// H(A1) in hex. With `algorithm` exactly "md5-sess" (case matters) the session key is
// MD5(raw MD5(user:realm:password) ":" nonce ":" cNonce); any other algorithm gives
// MD5(user:realm:password) and ignores `nonce` and `cNonce`.
HashHex DigestCalcHA1(std::string_view algorithm, std::string_view userName, std::string_view realm,
                      std::string_view password, std::string_view nonce, std::string_view cNonce);

// The request-digest in hex. H(A2) covers method ":" digestUri, plus ":" and all 32 digits of
// `hEntityHex` when `qop` is "auth-int". An empty `qop` selects the RFC 2069 form that leaves out
// the nonce count, client nonce and qop.
HashHex DigestCalcResponse(const HashHex& ha1Hex, std::string_view nonce,
                           std::string_view nonceCount, std::string_view cNonce,
                           std::string_view qop, std::string_view method,
                           std::string_view digestUri, const HashHex& hEntityHex);

// The request-digest for a GET of `path` under the fixed camera challenge (kCamera* above), with
// the client nonce `cNonce`.
HashHex CameraDigestResponse(std::string_view userName, std::string_view password,
                             std::string_view path, std::string_view cNonce);

} // namespace seekmark
