/*
 * Checks Base64Encode against a table of inputs: the RFC 4648 vectors, bytes above 127, the '+'
 * and '/' digits, and a long line with no breaks. An absent input must give an absent result.
 * Base64EncodeBytes is checked separately on data containing zero bytes.
 */
#include "camhttp/base64.h"

#include <gtest/gtest.h>

#include <string_view>

namespace seekmark {
namespace {

struct Base64Row {
    const char* Name;
    const char* Input;    // nullptr: absent text
    const char* Expected; // nullptr: absent result
};

// Expected values past the RFC 4648 section 10 vectors come from `printf ... | base64 -w0`.
constexpr Base64Row kBase64Rows[] = {
    {"rfc empty", "", ""},
    {"rfc f", "f", "Zg=="},
    {"rfc fo", "fo", "Zm8="},
    {"rfc foo", "foo", "Zm9v"},
    {"rfc foob", "foob", "Zm9vYg=="},
    {"rfc fooba", "fooba", "Zm9vYmE="},
    {"rfc foobar", "foobar", "Zm9vYmFy"},
    {"bytes above 127", "\xc4\xe9\xff\x80 caf\xe9 \xa9", "xOn/gCBjYWbpIKk="},
    {"plus and slash", "\xfb\xff\xbf\x80", "+/+/gA=="},
    {"latin-1 credentials", "admin:s\xe9rel", "YWRtaW46c+lyZWw="},
    {"longer than one mime line",
     "The quick brown fox jumps over the lazy dog, then naps in the afternoon sun.",
     "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZywgdGhlbiBuYXBzIGluIHRoZSBhZnRlcm"
     "5vb24gc3VuLg=="},
    {"absent", nullptr, nullptr},
};

TEST(Base64Encode, EncodesTextAndKeepsAbsence) {
    for (const Base64Row& row : kBase64Rows) {
        SCOPED_TRACE(row.Name);
        // Input is passed as it stands, nullptr included.
        const std::optional<std::string> encoded = Base64Encode(row.Input);
        if (row.Expected == nullptr) {
            EXPECT_FALSE(encoded.has_value());
            continue;
        }
        // ASSERT stops this row before the dereference below when no value came back.
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(*encoded, row.Expected);
    }
}

TEST(Base64EncodeBytes, EncodesEmbeddedNul) {
    using namespace std::string_view_literals;
    // The sv literals keep the embedded zero bytes. Three bytes make one full group, so there is
    // no padding; four bytes leave one byte over, hence two '=' signs.
    EXPECT_EQ(Base64EncodeBytes("a\0\xff"sv), "YQD/");
    EXPECT_EQ(Base64EncodeBytes("\0\0\0\0"sv), "AAAAAA==");
}

} // namespace
} // namespace seekmark
