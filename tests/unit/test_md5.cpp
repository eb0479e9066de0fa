/*
 * Checks the MD5 routines against known digests and against many ways of splitting one input. Each
 * row of the table is hashed twice: once by the one-call Md5 and once by FeedBytewise, which runs
 * Md5Init, one Md5Update per byte, then Md5Final on a single context. The second test feeds a
 * fixed 200-byte input through that same Init, Update, Final sequence in pieces of varying sizes.
 * Every split must reach one digest. ToHex turns each digest into lowercase hex for comparison.
 */
#include "camhttp/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace seekmark {
namespace {

// Kept local so these cases do not lean on the digest code's hex conversion.
std::string ToHex(const Md5Digest& digest) {
    // Each byte becomes two digits, high nibble first, so 0x9f gives "9f" and the 16-byte digest
    // gives 32 characters.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

// One Md5Update call per byte makes the context buffer partial input across every 64-byte block
// boundary and the padding step.
std::string FeedBytewise(std::string_view bytes) {
    Md5Context ctx;
    Md5Init(ctx);
    for (char c : bytes) {
        Md5Update(ctx, &c, 1);
    }
    Md5Digest digest{};
    Md5Final(ctx, digest);
    return ToHex(digest);
}

std::string Repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

struct Md5Row {
    const char* Name;
    std::string Input;
    const char* Expected;
};

// The RFC 1321 suite, then inputs whose lengths sit on either side of where the padding needs a
// second block, then bytes above 127; expected values past the RFC come from md5sum.
const Md5Row kMd5Rows[] = {
    {"rfc empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"rfc a", "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"rfc abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"rfc message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"rfc alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"rfc alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"rfc digits x8", Repeat("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
    {"55 bytes, length fits", std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {"56 bytes, length spills", std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {"57 bytes", std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
    {"63 bytes", std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
    {"64 bytes, one block", std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    {"65 bytes", std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    {"119 bytes", std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
    {"120 bytes", std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
    {"bytes above 127", "\xc4\xe9\xff\x80 caf\xe9 \xa9", "e1cb97e752260494c2c1b3f06d10ffbb"},
};

// Both paths must match the same digest, so a fault only in the buffering path or only in the
// one-call path fails its own expectation.
TEST(Md5, MatchesKnownDigestsOneShotAndBytewise) {
    for (const Md5Row& row : kMd5Rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(ToHex(Md5(row.Input)), row.Expected);
        EXPECT_EQ(FeedBytewise(row.Input), row.Expected);
    }
}

struct SplitRow {
    const char* Name;
    std::vector<std::size_t> Pieces; // sizes fed in turn; the last one repeats until input runs out
};

// Sizes sit around the 64-byte block, so {10, 54, 70, 66} first fills a block exactly with 10 +
// 54, then feeds 70, which is more than a whole block, on top of an empty buffer.
const SplitRow kSplitRows[] = {
    {"whole", {200}},
    {"ends just short of a block", {63, 137}},
    {"ends on a block", {64, 136}},
    {"straddles first block", {60, 10, 130}},
    {"fills buffer then more than a block", {10, 54, 70, 66}},
    {"seven at a time", {7}},
    {"empty updates between", {0, 30, 0, 34, 0, 136}},
};

TEST(Md5, SplitUpdatesMatchOneDigest) {
    // Expected: python3 -c "...bytes((i*7+3)&0xff for i in range(200))" | md5sum
    std::string input;
    for (int i = 0; i < 200; ++i) {
        input += static_cast<char>((i * 7 + 3) & 0xFF);
    }
    for (const SplitRow& row : kSplitRows) {
        SCOPED_TRACE(row.Name);
        Md5Context ctx;
        Md5Init(ctx);
        std::size_t offset = 0;
        // Piece i is read as Pieces[min(i, last)], so the last size repeats, and each size is cut
        // to what is left: "seven at a time" feeds 28 pieces of 7 (196 bytes) and then a final 4.
        for (std::size_t i = 0; offset < input.size(); ++i) {
            const std::size_t size =
                std::min(row.Pieces[std::min(i, row.Pieces.size() - 1)], input.size() - offset);
            // Zero-length pieces pass a null pointer, so the test expects Md5Update to accept
            // nullptr when the size is 0.
            Md5Update(ctx, size == 0 ? nullptr : input.data() + offset, size);
            offset += size;
        }
        Md5Digest digest{};
        Md5Final(ctx, digest);
        // Every split, including one whole update of 200 bytes, must give the digest of the
        // undivided input.
        EXPECT_EQ(ToHex(digest), "4c79b81ac94bad7a875519ce6b964c66");
    }
}

} // namespace
} // namespace seekmark
