// The request texts, CGI paths and reply rules of the camera's HTTP dialogue.
#include "camhttp/http_requests.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seekmark {
namespace {

// A client nonce as the camera requests carry one: fixed here, so that the texts can be compared.
constexpr std::string_view kFixedNonce = "6b0f2e9a4c7d3158a2e6f0b9c4d87a53";

using namespace std::string_literals;

// Written out by hand; the response digests were computed outside this code base.
TEST(CamHttpRequestText, DigestRequestIsByteForByteTheCameraForm) {
    // Each row pairs inputs with the whole request text expected back, including every CR LF and
    // the empty line that closes the header, so any extra space or reordered field fails the
    // comparison.
    struct Case {
        const char* Name;
        std::string User;
        std::string Password;
        std::string Path;
        std::string Expected;
    };
    const Case cases[] = {
        {"param dialect", "admin", "secret", "/param.cgi?action=list&group=Network.Bonjour.Enabled",
         "GET /param.cgi?action=list&group=Network.Bonjour.Enabled HTTP/1.1\r\n"
         "Authorization: Digest username=admin,realm=\"IPCam\","
         "nonce=\"7e3a0f5c92b48d61e7a03c5f9d2b6e8a14\","
         "uri=\"/param.cgi?action=list&group=Network.Bonjour.Enabled\","
         "cnonce=\"6b0f2e9a4c7d3158a2e6f0b9c4d87a53\",nc=00000001,"
         "response=\"e3967c4d09311624c032bb28ab1235cf\",qop=\"auth\","
         "opaque=\"9a2d7c4e1f6b0835d9e2a7c40f5b1e68\"\r\n"
         "\r\n"},
        {"empty password", "root", "", "/config.cgi?action=list&group=Properties.Firmware.Version",
         "GET /config.cgi?action=list&group=Properties.Firmware.Version HTTP/1.1\r\n"
         "Authorization: Digest username=root,realm=\"IPCam\","
         "nonce=\"7e3a0f5c92b48d61e7a03c5f9d2b6e8a14\","
         "uri=\"/config.cgi?action=list&group=Properties.Firmware.Version\","
         "cnonce=\"6b0f2e9a4c7d3158a2e6f0b9c4d87a53\",nc=00000001,"
         "response=\"22adfdeb4b242ec6933e5c6f1d4a8a76\",qop=\"auth\","
         "opaque=\"9a2d7c4e1f6b0835d9e2a7c40f5b1e68\"\r\n"
         "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The client nonce is passed in fixed. The realm, server nonce and opaque in the expected
        // text are not among the arguments, so the builder supplies them itself, and the response
        // digest for each row is reproducible.
        const auto text = BuildDigestRequest(c.User, c.Password, c.Path, kFixedNonce);
        // ASSERT returns from the whole test when it fails, so a refused text ends the loop before
        // the next line dereferences an empty optional.
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.Expected);
    }
}

// The header is expected as Authorization:Basic with no space after the colon, followed by the
// Base64 of user, colon and password. With an empty password the colon is still kept.
TEST(CamHttpRequestText, BasicRequestIsByteForByteTheCameraForm) {
    struct Case {
        const char* Name;
        std::string User;
        std::string Password;
        std::string Path;
        std::string Expected;
    };
    // The third row puts a byte above 127 in the password; the expected Base64 is computed from
    // that byte's unsigned value.
    const Case cases[] = {
        {"plain credentials", "admin", "secret", "/param.cgi?action=list&group=Network",
         "GET /param.cgi?action=list&group=Network HTTP/1.1\r\n"
         "Authorization:Basic YWRtaW46c2VjcmV0\r\n\r\n"},
        {"empty password", "root", "", "/x",
         "GET /x HTTP/1.1\r\nAuthorization:Basic cm9vdDo=\r\n\r\n"},
        {"byte above 127 taken as unsigned", "admin", "p\xe4ss", "/x",
         "GET /x HTTP/1.1\r\nAuthorization:Basic YWRtaW46cORzcw==\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto text = BuildBasicRequest(c.User, c.Password, c.Path);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.Expected);
    }
}

// Over-long texts are refused whole; they are never sent cut.
TEST(CamHttpRequestText, LengthLimitsRefuseRatherThanCut) {
    // Digest: the path appears twice, so the user name's length sets the parity; together they
    // reach every length around the limit.
    const std::size_t digestBase = BuildDigestRequest("", "pw", "", kFixedNonce).value().size();
    // Both flags prove that the sweep really crossed the limit. Without them the loop would pass
    // vacuously if kMaxDigestRequest lay outside the sizes tried.
    bool sawLimit = false;
    bool sawOneOver = false;
    for (std::size_t user = 0; user < 2; ++user) {
        for (std::size_t path = 700; path < 1000; ++path) {
            // The path is exactly `path` bytes long: a slash and path - 1 letters.
            const std::string p = "/" + std::string(path - 1, 'a');
            // Each path byte appears in the request line and again in uri, so it counts twice.
            // With user 0 and path 700 the size is digestBase + 1400, and user 1 gives digestBase
            // + 1401, so the two user lengths cover both parities.
            const std::size_t size = digestBase + user + 2 * path;
            const auto text = BuildDigestRequest(std::string(user, 'u'), "pw", p, kFixedNonce);
            // Building must succeed up to the limit and fail beyond it. The size is streamed so
            // that a failing row shows which one it was.
            ASSERT_EQ(text.has_value(), size <= kMaxDigestRequest) << size;
            if (text) {
                // A built text is never shortened: its length equals the prediction.
                EXPECT_EQ(text->size(), size);
            }
            sawLimit |= size == kMaxDigestRequest;
            sawOneOver |= size == kMaxDigestRequest + 1;
        }
    }
    EXPECT_TRUE(sawLimit && sawOneOver);

    // A Basic path appears once, so the request is basicBase + path bytes. The loop tries five
    // path lengths, from two under to two over the length that exactly fills kMaxBasicRequest.
    const std::size_t basicBase = BuildBasicRequest("admin", "pw", "").value().size();
    for (std::size_t path = kMaxBasicRequest - basicBase - 2;
         path <= kMaxBasicRequest - basicBase + 2; ++path) {
        const auto text = BuildBasicRequest("admin", "pw", std::string(path, 'p'));
        ASSERT_EQ(text.has_value(), basicBase + path <= kMaxBasicRequest) << path;
    }

    // "user:password" may take 127 bytes, not 128.
    EXPECT_TRUE(BuildBasicRequest(std::string(63, 'u'), std::string(63, 'p'), "/").has_value());
    // 63 + 1 + 64 makes 128 bytes of user:password, one more than allowed, so the request is
    // refused although the path is short.
    EXPECT_FALSE(BuildBasicRequest(std::string(63, 'u'), std::string(64, 'p'), "/").has_value());
}

// A line end or NUL in a spliced text would end the header and let the rest pass as headers.
TEST(CamHttpRequestText, LineBreaksInSplicedTextsAreRefused) {
    // DigestBuilt and BasicBuilt differ for a user name. Basic carries the user only inside the
    // Base64 credentials, so control bytes cannot break a line there, while the digest form writes
    // the user name into the header as text.
    struct Case {
        const char* Name;
        std::string User;
        std::string Path;
        bool DigestBuilt;
        bool BasicBuilt;
    };
    const Case cases[] = {
        {"ordinary", "admin", "/param.cgi?action=list&group=Network", true, true},
        {"CR LF in path", "admin", "/x\r\nX-Evil: 1", false, false},
        {"LF in path", "admin", "/x\nX", false, false},
        {"NUL in path", "admin", "/x\0y"s, false, false},
        {"CR LF in user name", "admin\r\nX-Evil: 1", "/x", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(BuildDigestRequest(c.User, "pw", c.Path, kFixedNonce).has_value(), c.DigestBuilt);
        // DigestRequestFits takes no nonce, yet it must agree with whether BuildDigestRequest
        // builds for the same user and path.
        EXPECT_EQ(DigestRequestFits(c.User, "pw", c.Path), c.DigestBuilt);
        EXPECT_EQ(BuildBasicRequest(c.User, "pw", c.Path).has_value(), c.BasicBuilt);
    }
}

// Only a first byte '4' picks the config.cgi paths. The second byte does not matter ('4','5' is
// still Config), and a NUL first byte gives Param even with a 4 after it.
TEST(CamHttpDialect, InfoVersionPicksThePaths) {
    struct Case {
        std::array<char, 2> InfoVersion;
        CgiDialect Expected;
    };
    const Case cases[] = {
        {{'4', '\0'}, CgiDialect::Config}, {{'4', '5'}, CgiDialect::Config},
        {{'3', '\0'}, CgiDialect::Param},  {{'5', '\0'}, CgiDialect::Param},
        {{'1', '0'}, CgiDialect::Param},   {{'\0', '4'}, CgiDialect::Param},
    };
    for (const Case& c : cases) {
        // The string is built with an explicit length of two, so a NUL in the version stays
        // visible in the trace.
        SCOPED_TRACE(std::string(c.InfoVersion.data(), 2));
        // The record is value-initialised, so every other field is zero and only InfoVersion can
        // steer DialectOf.
        DeviceRecord device{};
        device.InfoVersion[0] = c.InfoVersion[0];
        device.InfoVersion[1] = c.InfoVersion[1];
        EXPECT_EQ(DialectOf(device), c.Expected);
    }

    EXPECT_EQ(ListPath(CgiDialect::Config, "Network.Bonjour.Enabled"),
              "/config.cgi?action=list&group=Network.Bonjour.Enabled");
    EXPECT_EQ(ListPath(CgiDialect::Param, "Properties.Firmware.Version"),
              "/param.cgi?action=list&group=Properties.Firmware.Version");
    // ProfileEnabledGroup puts the index straight after Appearance: 7 gives
    // Image.I0.Appearance7.Enabled.
    EXPECT_EQ(ListPath(CgiDialect::Param, ProfileEnabledGroup(7)),
              "/param.cgi?action=list&group=Image.I0.Appearance7.Enabled");
    // UpdatePair gives &name=value, and the pairs are concatenated in the order written. The value
    // passes through unchanged, so %20 stays as typed and any encoding is the caller's job.
    EXPECT_EQ(UpdatePath(CgiDialect::Config, UpdatePair("Network.Wireless.ESSID", "home%20net") +
                                                 UpdatePair("Network.Wireless.Channel", "6")),
              "/config.cgi?action=update&Network.Wireless.ESSID=home%20net"
              "&Network.Wireless.Channel=6");
    // UpdatePath appends its text verbatim after action=update, so the leading & must come with
    // it.
    EXPECT_EQ(UpdatePath(CgiDialect::Param, "&A.B=1"), "/param.cgi?action=update&A.B=1");
}

TEST(CamHttpReplyRules, LinesAndMarkers) {
    struct Case {
        const char* Name;
        std::string Reply;
        std::vector<std::string> Lines;
    };
    // CR, LF and CR LF each end one line, while an LF followed by a CR is two ends with an empty
    // line between. A line end at the very end adds no empty last line, and an empty reply gives
    // no lines at all.
    const Case cases[] = {
        {"CR LF", "a=1\r\nb=2\r\n", {"a=1", "b=2"}},
        {"LF", "a=1\nb=2", {"a=1", "b=2"}},
        {"CR", "a=1\rb=2\r", {"a=1", "b=2"}},
        {"mixed and empty lines", "a\r\n\nb\r\rc", {"a", "", "b", "", "c"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto lines = SplitReplyLines(c.Reply);
        // The lines are copied into strings so they can be compared with the expected vector.
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.Lines);
    }

    EXPECT_TRUE(IsUnauthorizedReply("HTTP/1.1 401 Unauthorized\r\n\r\n"));
    EXPECT_TRUE(IsUnauthorizedReply("<title>401 Unauthorized</title>"));
    // A NUL earlier in the reply does not hide the marker.
    EXPECT_TRUE(IsUnauthorizedReply("\0\0 401 Unauthorized"s));
    // The marker 401 Unauthorized is matched case for case, so a lower-case u is no match.
    EXPECT_FALSE(IsUnauthorizedReply("HTTP/1.1 401 unauthorized\r\n"));
    // Both words must stand together with one space between; a line break between them is no
    // match.
    EXPECT_FALSE(IsUnauthorizedReply("HTTP/1.1 401\r\nUnauthorized"));
}

// FindParameterValue returns the text after name= on a matching line, cut to MaxLength bytes, or
// nullopt when no line carries the name directly followed by =. When several lines match, the last
// one wins.
TEST(CamHttpFindParameterValue, LineListRules) {
    const std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    struct Case {
        const char* Name;
        std::string Reply;
        std::string ParameterName;
        std::size_t MaxLength;
        std::optional<std::string> Expected;
    };
    const Case cases[] = {
        {"status line and headers cut off", headers + "Network.Wireless.ESSID=home\r\n",
         "Network.Wireless.ESSID", 32, "home"},
        {"body only (HTTPS)", "Network.Wireless.ESSID=home\r\n", "Network.Wireless.ESSID", 32,
         "home"},
        {"LF line ends keep the last line whole",
         "Network.A=1\nNetwork.B=2\nNetwork.C=3\nNetwork.D=fourth\n", "Network.D", 32, "fourth"},
        {"CR line ends", "Network.A=1\rNetwork.B=two\r", "Network.B", 32, "two"},
        {"value cut at 32", headers + "Network.Wireless.ESSID=" + std::string(40, 'v') + "\r\n",
         "Network.Wireless.ESSID", 32, std::string(32, 'v')},
        {"another maximum", "Network.Wireless.Key1=0123456789abcdef0123456789ABCDEF\r\n",
         "Network.Wireless.Key1", 26, "0123456789abcdef0123456789"},
        {"empty value", "Network.A=\r\n", "Network.A", 32, ""},
        {"later line overwrites", "Network.A=first\r\nNetwork.B=x\r\nNetwork.A=second\r\n",
         "Network.A", 32, "second"},
        {"absent name", headers + "Network.B=1\r\n", "Network.A", 32, std::nullopt},
        {"name without =", "Network.A: 1\r\n", "Network.A", 32, std::nullopt},
        {"longer name is another parameter", "Network.Wireless.Key10=abc\r\n",
         "Network.Wireless.Key1", 32, std::nullopt},
        {"value keeps spaces and = signs", "Network.A= a=b \r\n", "Network.A", 32, " a=b "},
        {"name inside a line: the value after its =", "x.Network.A=5\r\n", "Network.A", 32, "5"},
        {"top name absent", headers + "Image.A=1\r\n", "Network.A", 32, std::nullopt},
        {"NUL before the group", "HTTP/1.1 200 OK\r\n\0\r\nNetwork.A=1\r\n"s, "Network.A", 32, "1"},
        {"final line without line end", "Network.A=tail", "Network.A", 32, "tail"},
    };
    // "x.Network.A=5" matches because text before the name is allowed. Network.Wireless.Key10 does
    // not match Key1, because the byte after the name must be =.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FindParameterValue(c.Reply, c.ParameterName, c.MaxLength), c.Expected);
    }
}

// Each line goes to the first wanted name, in the reading Part's order, that it carries.
TEST(CamHttpFindParameterValue, FirstWantedNameClaimsTheLine) {
    // The middle line carries both Network.B= and Network.A=, so the order in which wanted names
    // claim lines decides the answers.
    const std::string reply = "HTTP/1.1 200 OK\r\n\r\n"
                              "Network.Interface.I0.Link.BootProto=dhcp\r\n"
                              "Network.B=Network.A=x\r\n"
                              "Network.Interface.I0.Link.IPAddress=10.0.0.5\r\n";
    // The order of this list is the claiming order. BootProto's maximum of 4 is exactly the length
    // of dhcp.
    const WantedParameter wanted[] = {
        {"Network.Interface.I0.Link.IPAddress", 32}, {"Network.B", 32},       {"Network.A", 32},
        {"Network.Interface.I0.Link.BootProto", 4},  {"Network.Missing", 32},
    };
    // One result comes back for each wanted entry, in the list's order; the size check and the
    // indices below rely on that.
    const auto values = FindParameterValues(reply, "Network.Interface", wanted);
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0], "10.0.0.5");
    // The value is all the text after the first name=, with its own = sign kept.
    EXPECT_EQ(values[1], "Network.A=x");
    EXPECT_EQ(values[2], std::nullopt); // its only line was claimed by Network.B
    EXPECT_EQ(values[3], "dhcp");
    EXPECT_EQ(values[4], std::nullopt);
}

} // namespace
} // namespace seekmark
