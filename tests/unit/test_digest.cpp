/*
 * Checks the digest-authentication helpers against hex digests computed outside this code. CvtHex
 * turns a 16-byte MD5 digest into lower-case hex text. DigestCalcHA1 builds the plain or session
 * key, and DigestCalcResponse combines a key with nonce, count, client nonce, qop, method, path
 * and body hash. CameraDigestResponse yields a whole response from user, password, path and client
 * nonce. The response tests feed the expected keys back in through MakeHashHex, so a fault in
 * DigestCalcHA1 cannot hide or cause a failure there.
 */
#include "camhttp/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace seekmark {
namespace {

// Every expected digest below was computed outside this code, with printf, md5sum and xxd.

HashHex MakeHashHex(std::string_view digits) {
    // Value-initialisation leaves every byte zero, and copying at most size() - 1 digits keeps the
    // last byte zero, so the result is always terminated however long `digits` is.
    HashHex hex{};
    std::copy_n(digits.begin(), std::min(digits.size(), hex.size() - 1), hex.begin());
    return hex;
}

struct CvtHexRow {
    const char* Name;
    Md5Digest Digest;
    const char* Expected;
};

// Each byte must become two digits, high nibble first: 0x0f gives "0f" and 0xf0 gives "f0", so a
// swapped nibble order shows in the second row.
const CvtHexRow kCvtHexRows[] = {
    {"all zero", {}, "00000000000000000000000000000000"},
    {"high nibble first",
     {0x01, 0x10, 0x23, 0x32, 0x45, 0x54, 0x67, 0x76, 0x89, 0x98, 0x0f, 0xf0, 0x1e, 0xe1, 0x2d,
      0xd2},
     "011023324554677689980ff01ee12dd2"},
    {"letters lower case",
     {0xab, 0xcd, 0xef, 0xfa, 0xbc, 0xde, 0xff, 0xff, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0xa0,
      0x0b},
     "abcdeffabcdeffffaabbccddeeffa00b"},
};

TEST(CvtHex, WritesLowerCaseHexAndTerminates) {
    for (const CvtHexRow& row : kCvtHexRows) {
        SCOPED_TRACE(row.Name);
        const HashHex hex = CvtHex(row.Digest);
        EXPECT_EQ(HexDigits(hex), row.Expected);
        // The final element must be NUL, so the 32 digits can be read as a C string without a
        // separate length.
        EXPECT_EQ(hex.back(), '\0');
    }
}

// The RFC 2617 section 3.5 exchange.
constexpr std::string_view kUser = "Mufasa";
constexpr std::string_view kRealm = "testrealm@host.com";
constexpr std::string_view kPassword = "Circle Of Life";
constexpr std::string_view kNonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
constexpr std::string_view kCNonce = "0a4f113b";
// MD5("Mufasa:testrealm@host.com:Circle Of Life")
constexpr std::string_view kPlainHa1 = "939e7578ed9e3c518a452acee763bce9";
// MD5(raw MD5("Mufasa:testrealm@host.com:Circle Of Life") ":" kNonce ":" kCNonce)
constexpr std::string_view kSessionHa1 = "71f45625a6e5fcdd072ce44e8e101a01";
// MD5("hello"), standing in for the hash of a request body
constexpr std::string_view kBodyHash = "5d41402abc4b2a76b9719d911017c592";

struct Ha1Row {
    const char* Name;
    std::string_view Algorithm;
    std::string_view Expected;
};

// The plain-key rows also pass the nonce and client nonce, so if those were mixed into a plain key
// the digest would differ from kPlainHa1.
const Ha1Row kHa1Rows[] = {
    {"no algorithm", "", kPlainHa1},
    {"md5", "md5", kPlainHa1},
    {"MD5", "MD5", kPlainHa1},
    {"md5-sess", "md5-sess", kSessionHa1},
    // Only the exact lower-case name selects the session key.
    {"MD5-sess is not a session", "MD5-sess", kPlainHa1},
    {"md5-sess prefix is not a session", "md5-ses", kPlainHa1},
};

TEST(DigestCalcHA1, PlainOrSessionKey) {
    for (const Ha1Row& row : kHa1Rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(
            HexDigits(DigestCalcHA1(row.Algorithm, kUser, kRealm, kPassword, kNonce, kCNonce)),
            row.Expected);
    }
}

struct ResponseRow {
    const char* Name;
    std::string_view Ha1;
    std::string_view NonceCount;
    std::string_view Qop;
    std::string_view Method;
    std::string_view EntityHash;
    const char* Expected;
};

const ResponseRow kResponseRows[] = {
    // The body hash is set here too: "auth" must not let it into H(A2).
    {"rfc 2617 worked example", kPlainHa1, "00000001", "auth", "GET", kBodyHash,
     "6629fae49393a05397450978507c4ef1"},
    // MD5(kPlainHa1 ":" kNonce ":" MD5("GET:/dir/index.html"))
    {"no qop leaves out nc, cnonce and qop", kPlainHa1, "00000001", "", "GET", kBodyHash,
     "670fd8c2df070c60b045671b8b24ff02"},
    // H(A2) = MD5("POST:/dir/index.html:" kBodyHash)
    {"auth-int covers the body hash", kPlainHa1, "00000002", "auth-int", "POST", kBodyHash,
     "bf6c9d832b0b97bafc08b184aaab82b3"},
    {"session key", kSessionHa1, "00000001", "auth", "GET", "", "68c13aa36c0e5ab2e1e1e684dacc873b"},
};

// The path is the same in every row; only the key, count, qop, method and body hash vary, so each
// expected digest isolates one rule of how H(A2) and the response are put together.
TEST(DigestCalcResponse, MatchesIndependentDigests) {
    for (const ResponseRow& row : kResponseRows) {
        SCOPED_TRACE(row.Name);
        // The body hash goes through MakeHashHex like the key; an empty view, as in the session
        // row, gives a HashHex of all zero bytes.
        const HashHex response =
            DigestCalcResponse(MakeHashHex(row.Ha1), kNonce, row.NonceCount, kCNonce, row.Qop,
                               row.Method, "/dir/index.html", MakeHashHex(row.EntityHash));
        EXPECT_EQ(HexDigits(response), row.Expected);
    }
}

struct CameraRow {
    const char* Name;
    std::string_view User;
    std::string_view Password;
    std::string_view Path;
    const char* Expected;
};

// Expected: HA1 = MD5(user ":IPCam:" password), HA2 = MD5("GET:" path), response =
// MD5(HA1 ":7e3a0f5c92b48d61e7a03c5f9d2b6e8a14:00000001:6b0f2e9a4c7d3158a2e6f0b9c4d87a53:auth:"
// HA2)
const CameraRow kCameraRows[] = {
    {"admin", "admin", "sorel", "/cgi-bin/param.cgi?action=list",
     "c4e13925265e05e0be180a1a9ce65324"},
    {"latin-1 password", "admin", "s\xe9rel", "/cgi-bin/param.cgi?action=list",
     "ff138ab0a038b1ea4bfee288dbfba500"},
    {"empty credentials", "", "", "/", "48f998aab6e38ff9a74c0d32e8365c21"},
};

// Only user, password, path and client nonce are passed; the realm and server nonce in the
// expected formula above come from CameraDigestResponse itself.
TEST(CameraDigestResponse, MatchesIndependentDigests) {
    for (const CameraRow& row : kCameraRows) {
        SCOPED_TRACE(row.Name);
        // The latin-1 row puts the single byte 0xE9 into the password, and its expected digest
        // hashes that byte as given, with no change of encoding.
        EXPECT_EQ(HexDigits(CameraDigestResponse(row.User, row.Password, row.Path,
                                                 "6b0f2e9a4c7d3158a2e6f0b9c4d87a53")),
                  row.Expected);
    }
}

} // namespace
} // namespace seekmark
