/*
 * Computes Digest responses. HashJoined feeds its parts, separated by ":", into one MD5 context.
 * DigestCalcHA1 and DigestCalcResponse build H(A1), H(A2) and the response from those hashes and
 * their hex forms. CameraDigestResponse fixes the algorithm, realm, nonce, nonce count and qop to
 * the camera constants, so only the user name, password, path and client nonce vary.
 * RandomClientNonce supplies a fresh client nonce from std::random_device.
 */
#include "camhttp/digest.h"

#include <initializer_list>
#include <random>

namespace seekmark {

namespace {

constexpr std::string_view kCameraMethod = "GET";

void Update(Md5Context& ctx, std::string_view bytes) {
    Md5Update(ctx, bytes.data(), bytes.size());
}

// MD5 of the parts joined with ":".
Md5Digest HashJoined(std::initializer_list<std::string_view> parts) {
    // For example, {"a", "b"} hashes "a:b". Empty parts still get their separators, so {"", "x"}
    // hashes ":x"; an empty list hashes no bytes at all.
    Md5Context ctx;
    Md5Init(ctx);
    bool first = true;
    for (std::string_view part : parts) {
        if (!first) {
            Update(ctx, ":");
        }
        Update(ctx, part);
        first = false;
    }
    Md5Digest digest{};
    Md5Final(ctx, digest);
    return digest;
}

// The view is only valid while `digest` lives; it is used only within the caller's expression.
std::string_view RawBytes(const Md5Digest& digest) {
    // Viewing unsigned bytes as chars is allowed aliasing; MD5 reads them back as unsigned.
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

} // namespace

std::string RandomClientNonce() {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::random_device random;
    std::string nonce;
    // Each draw supplies up to eight digits from its low 32 bits, lowest nibble first, so the 32
    // digits take four draws.
    while (nonce.size() < kClientNonceLength) {
        const unsigned value = random();
        for (int shift = 0; shift < 32 && nonce.size() < kClientNonceLength; shift += 4)
            nonce += kDigits[value >> shift & 0xF];
    }
    return nonce;
}

HashHex CvtHex(std::span<const std::uint8_t, kMd5DigestSize> digest) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    HashHex hex{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // For example, byte 0x3C gives '3' then 'c'.
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    // The loop fills indices 0 to 31, and index 32 holds the NUL that HexDigits leaves out.
    hex.back() = '\0';
    return hex;
}

HashHex DigestCalcHA1(std::string_view algorithm, std::string_view userName, std::string_view realm,
                      std::string_view password, std::string_view nonce, std::string_view cNonce) {
    Md5Digest ha1 = HashJoined({userName, realm, password});
    // kCameraAlgorithm is "md5", so the camera's own requests never take this branch.
    if (algorithm == "md5-sess") {
        // The session key chains the raw digest, not its hex form.
        ha1 = HashJoined({RawBytes(ha1), nonce, cNonce});
    }
    return CvtHex(ha1);
}

HashHex DigestCalcResponse(const HashHex& ha1Hex, std::string_view nonce,
                           std::string_view nonceCount, std::string_view cNonce,
                           std::string_view qop, std::string_view method,
                           std::string_view digestUri, const HashHex& hEntityHex) {
    const Md5Digest ha2 = qop == "auth-int" ? HashJoined({method, digestUri, HexDigits(hEntityHex)})
                                            : HashJoined({method, digestUri});
    const HashHex ha2Hex = CvtHex(ha2);

    // With the camera's qop "auth", the response is MD5(HA1hex:nonce:00000001:cNonce:auth:HA2hex).
    const Md5Digest response =
        qop.empty()
            ? HashJoined({HexDigits(ha1Hex), nonce, HexDigits(ha2Hex)})
            : HashJoined({HexDigits(ha1Hex), nonce, nonceCount, cNonce, qop, HexDigits(ha2Hex)});
    return CvtHex(response);
}

HashHex CameraDigestResponse(std::string_view userName, std::string_view password,
                             std::string_view path, std::string_view cNonce) {
    const HashHex ha1 =
        DigestCalcHA1(kCameraAlgorithm, userName, kCameraRealm, password, kCameraNonce, cNonce);
    // Only "auth-int" reads the entity hash, and the cameras ask for "auth".
    const HashHex noEntity{};
    return DigestCalcResponse(ha1, kCameraNonce, kCameraNonceCount, cNonce, kCameraQop,
                              kCameraMethod, path, noEntity);
}

} // namespace seekmark
