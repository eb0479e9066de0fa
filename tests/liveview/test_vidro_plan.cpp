// What the viewer opens for a set of properties: address parsing, credential encoding, the tunnel
// port substitution and the fallback, the error texts and the picture size. No network.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "liveview/vidro/vidro_plan.h"

namespace vidro {
namespace {

struct EncodeCase {
    const char* name;
    std::string raw;
    std::string encoded;
};

TEST(VidroPlan, PercentEncodeKeepsOnlyUnreservedCharacters) {
    const std::vector<EncodeCase> cases = {
        {"unreserved kept", "Az09-._~", "Az09-._~"},
        {"at sign", "ad@min", "ad%40min"},
        {"colon", "a:b", "a%3Ab"},
        {"slash", "a/b", "a%2Fb"},
        {"percent", "100%", "100%25"},
        {"already encoded stays literal", "%41", "%2541"},
        {"space and plus", "a b+c", "a%20b%2Bc"},
        {"query and fragment", "?#&=", "%3F%23%26%3D"},
        {"brackets and quotes", "[]\"'", "%5B%5D%22%27"},
        {"backslash", "a\\b", "a%5Cb"},
        {"CR LF", "a\r\nb", "a%0D%0Ab"},
        {"NUL byte", std::string("a\0b", 3), "a%00b"},
        {"DEL and high bytes", "\x7f\xff", "%7F%FF"},
        {"UTF-8", "\xc3\xa9\xe2\x82\xac", "%C3%A9%E2%82%AC"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentEncode(c.raw), c.encoded) << c.name;
}

struct ParseCase {
    const char* url;
    std::string userinfo;
    std::string host;
    std::optional<int> port;
    std::string rest;
};

TEST(VidroPlan, ParsesRtspAddresses) {
    const std::vector<ParseCase> cases = {
        {"rtsp://192.168.1.10:554/media.amp?streamprofile=Quality", "", "192.168.1.10", 554,
         "/media.amp?streamprofile=Quality"},
        {"rtsp://192.168.1.10/mpeg4/media.amp", "", "192.168.1.10", std::nullopt,
         "/mpeg4/media.amp"},
        {"RTSP://10.0.0.1:8554", "", "10.0.0.1", 8554, ""},
        {"rtsp://10.0.0.1:", "", "10.0.0.1", std::nullopt, ""},
        {"rtsp://10.0.0.1?x=1", "", "10.0.0.1", std::nullopt, "?x=1"},
        {"rtsp://u%40x:p%3A@169.254.3.4:554/a", "u%40x:p%3A", "169.254.3.4", 554, "/a"},
        {"rtsp://cam.local:65535/a#frag", "", "cam.local", 65535, "/a#frag"},
        {"rtsp://[fe80::1]:554/a", "", "[fe80::1]", 554, "/a"},
        {"rtsp://[::1]/a", "", "[::1]", std::nullopt, "/a"},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseRtspUrl(c.url);
        ASSERT_TRUE(parsed) << c.url;
        EXPECT_EQ(parsed->userinfo, c.userinfo) << c.url;
        EXPECT_EQ(parsed->host, c.host) << c.url;
        EXPECT_EQ(parsed->port, c.port) << c.url;
        EXPECT_EQ(parsed->rest, c.rest) << c.url;
    }
}

TEST(VidroPlan, RejectsAddressesItCannotOpenSafely) {
    const std::vector<std::string> bad = {
        "",
        "192.168.1.10/media.amp",
        "http://192.168.1.10/media.amp",
        "rtsps://192.168.1.10/media.amp",
        "rtsp:/192.168.1.10/a",
        "rtsp:///media.amp",
        "rtsp://:554/a",
        "rtsp://user@/a",
        "rtsp://10.0.0.1:0/a",
        "rtsp://10.0.0.1:65536/a",
        "rtsp://10.0.0.1:99999999999/a",
        "rtsp://10.0.0.1:-1/a",
        "rtsp://10.0.0.1:55a/a",
        "rtsp://10.0.0.1/a b",
        "rtsp://10.0.0.1/a\r\nX-Injected: 1",
        "rtsp://10.0.0.1/a\tb",
        std::string("rtsp://10.0.0.1/a\0b", 19),
        "rtsp://10.0.0.1/\x7f",
        "rtsp://[fe80::1/a",
        "rtsp://[]/a",
        "rtsp://[::1]x/a",
        "rtsp://10.0.[0.1/a",
    };
    for (const auto& url : bad)
        EXPECT_FALSE(ParseRtspUrl(url)) << url;
}

struct ExpectedAttempt {
    std::string transport;
    std::string url;
};

struct PlanCase {
    const char* name;
    Settings settings;
    std::vector<ExpectedAttempt> attempts;
};

Settings With(std::string url, std::string stream, int32_t http, int32_t https,
              std::string user = "", std::string password = "") {
    Settings s;
    s.mediaUrl = std::move(url);
    s.rtspStream = std::move(stream);
    s.httpPort = http;
    s.httpsPort = https;
    s.username = std::move(user);
    s.password = std::move(password);
    return s;
}

TEST(VidroPlan, TunnelsToTheTunnelPortThenFallsBackToPlainRtsp) {
    const std::string url = "rtsp://192.168.0.90:554/media.amp?streamprofile=Balanced";
    const std::vector<PlanCase> cases = {
        {"HTTP tunnel to HttpPort",
         With(url, "HTTP", 8080, 443),
         {{"http", "rtsp://192.168.0.90:8080/media.amp?streamprofile=Balanced"},
          {"tcp", "rtsp://192.168.0.90:554/media.amp?streamprofile=Balanced"}}},
        {"HTTPS tunnel to HttpsPort, no plain fallback",
         With(url, "HTTPS", 8080, 443),
         {{"https", "rtsp://192.168.0.90:443/media.amp?streamprofile=Balanced"}}},
        {"HttpsPort above 32767 used unchanged",
         With(url, "HTTPS", 80, 40443),
         {{"https", "rtsp://192.168.0.90:40443/media.amp?streamprofile=Balanced"}}},
        {"HttpsPort 65535",
         With(url, "https", 80, 65535),
         {{"https", "rtsp://192.168.0.90:65535/media.amp?streamprofile=Balanced"}}},
        {"HTTPS with credentials: only over TLS",
         With(url, "HTTPS", 80, 443, "root", "pass"),
         {{"https", "rtsp://root:pass@192.168.0.90:443/media.amp?streamprofile=Balanced"}}},
        {"transport name in any case",
         With(url, "http", 81, 0),
         {{"http", "rtsp://192.168.0.90:81/media.amp?streamprofile=Balanced"},
          {"tcp", "rtsp://192.168.0.90:554/media.amp?streamprofile=Balanced"}}},
        {"address without a port keeps none in the fallback",
         With("rtsp://10.1.2.3/mpeg4/media.amp", "HTTP", 80, 0),
         {{"http", "rtsp://10.1.2.3:80/mpeg4/media.amp"},
          {"tcp", "rtsp://10.1.2.3/mpeg4/media.amp"}}},
        {"HttpPort out of range: no tunnel",
         With(url, "HTTP", 70000, 0),
         {{"tcp", "rtsp://192.168.0.90:554/media.amp?streamprofile=Balanced"}}},
        {"other RTSPStream: plain RTSP only",
         With(url, "RTSP", 80, 443),
         {{"tcp", "rtsp://192.168.0.90:554/media.amp?streamprofile=Balanced"}}},
        {"empty RTSPStream: plain RTSP only",
         With(url, "", 80, 443),
         {{"tcp", "rtsp://192.168.0.90:554/media.amp?streamprofile=Balanced"}}},
        {"credentials encoded into both attempts",
         With(url, "HTTP", 80, 0, "ad@min", "p:a/s%s"),
         {{"http",
           "rtsp://ad%40min:p%3Aa%2Fs%25s@192.168.0.90:80/media.amp?streamprofile=Balanced"},
          {"tcp",
           "rtsp://ad%40min:p%3Aa%2Fs%25s@192.168.0.90:554/media.amp?streamprofile=Balanced"}}},
        {"property credentials replace the address's own",
         With("rtsp://old:creds@10.0.0.7/a", "RTSP", 80, 0, "root", "pass"),
         {{"tcp", "rtsp://root:pass@10.0.0.7/a"}}},
        {"address's own credentials kept without properties",
         With("rtsp://old:cr%40ds@10.0.0.7/a", "RTSP", 80, 0),
         {{"tcp", "rtsp://old:cr%40ds@10.0.0.7/a"}}},
        {"password without user name",
         With("rtsp://10.0.0.7/a", "RTSP", 80, 0, "", "secret"),
         {{"tcp", "rtsp://:secret@10.0.0.7/a"}}},
        {"IPv6 literal keeps its brackets",
         With("rtsp://[fe80::2]:554/a", "HTTP", 8080, 0),
         {{"http", "rtsp://[fe80::2]:8080/a"}, {"tcp", "rtsp://[fe80::2]:554/a"}}},
    };
    for (const auto& c : cases) {
        const Plan plan = PlanAttempts(c.settings);
        EXPECT_TRUE(plan.error.empty()) << c.name;
        ASSERT_EQ(plan.attempts.size(), c.attempts.size()) << c.name;
        for (size_t i = 0; i < c.attempts.size(); ++i) {
            EXPECT_EQ(plan.attempts[i].transport, c.attempts[i].transport) << c.name << " #" << i;
            EXPECT_EQ(plan.attempts[i].url, c.attempts[i].url) << c.name << " #" << i;
        }
    }
}

TEST(VidroPlan, NothingToOpenGivesAnErrorAndNoAttempt) {
    const struct {
        const char* url;
        const char* stream;
        int32_t httpsPort;
        const char* error;
    } cases[] = {
        {"", "HTTP", 443, kNoMediaAddress},
        {"http://10.0.0.1/", "HTTP", 443, kInvalidMediaAddress},
        {"rtsp://10.0.0.1/a\r\nInjected: 1", "HTTP", 443, kInvalidMediaAddress},
        {"rtsp://10.0.0.1:0/a", "HTTP", 443, kInvalidMediaAddress},
        // A camera on HTTPS without a port to tunnel to is not opened in the clear instead.
        {"rtsp://10.0.0.1:554/a", "HTTPS", 0, kNoHttpsPort},
        {"rtsp://10.0.0.1:554/a", "https", -25093, kNoHttpsPort},
        {"rtsp://10.0.0.1:554/a", "HTTPS", 65536, kNoHttpsPort},
    };
    for (const auto& c : cases) {
        const Plan plan = PlanAttempts(With(c.url, c.stream, 80, c.httpsPort, "root", "pass"));
        EXPECT_EQ(plan.error, c.error) << c.url << " " << c.stream << " " << c.httpsPort;
        EXPECT_TRUE(plan.attempts.empty()) << c.url << " " << c.stream << " " << c.httpsPort;
    }
}

// Each attempt may reach the protocols of its own transport and no other: plain RTSP never TLS
// or HTTP, the HTTP tunnel never TLS, the HTTPS tunnel never plain HTTP.
TEST(VidroPlan, EachAttemptAllowsOnlyItsTransportsProtocols) {
    const std::string url = "rtsp://10.0.0.1:554/a";
    const struct {
        const char* stream;
        std::vector<std::pair<std::string, std::string>> transportAndProtocols;
    } cases[] = {
        {"HTTP", {{"http", "http,tcp"}, {"tcp", "tcp"}}},
        {"HTTPS", {{"https", "https,tls,tcp"}}},
        {"RTSP", {{"tcp", "tcp"}}},
    };
    for (const auto& c : cases) {
        const Plan plan = PlanAttempts(With(url, c.stream, 80, 443));
        ASSERT_EQ(plan.attempts.size(), c.transportAndProtocols.size()) << c.stream;
        for (size_t i = 0; i < plan.attempts.size(); ++i) {
            EXPECT_EQ(plan.attempts[i].transport, c.transportAndProtocols[i].first) << c.stream;
            EXPECT_EQ(plan.attempts[i].protocols, c.transportAndProtocols[i].second) << c.stream;
        }
    }
}

TEST(VidroPlan, OnlyTheCamerasVideoDecodersAreAllowed) {
    for (const char* allowed : {"h264", "hevc", "mpeg4", "mjpeg"})
        EXPECT_TRUE(IsAllowedDecoder(allowed)) << allowed;
    for (const char* refused : {"vp8", "h263", "mpeg2ts", "theora", "rawvideo", "png", "aac",
                                "none", "", "h26", "h2644", "h264,hevc", "H264", "mjpegb"})
        EXPECT_FALSE(IsAllowedDecoder(refused)) << refused;
}

TEST(VidroPlan, OpenErrorsReadAsShortTexts) {
    const struct {
        int averror;
        const char* text;
    } cases[] = {
        {AVERROR_HTTP_UNAUTHORIZED, "Password is incorrect"},
        {AVERROR_HTTP_FORBIDDEN, "Access denied"},
        {AVERROR_HTTP_NOT_FOUND, "Stream not found"},
        {AVERROR_HTTP_SERVER_ERROR, "Camera refused the stream"},
        {AVERROR_HTTP_BAD_REQUEST, "Camera refused the stream"},
        {AVERROR_INVALIDDATA, "Cannot connect"},
        {AVERROR(ETIMEDOUT), kNoAnswer},
        {AVERROR_EXIT, kNoAnswer},
        {AVERROR(ECONNREFUSED), "Cannot connect"},
        {AVERROR(EIO), "Cannot connect"},
        {AVERROR_EOF, "Cannot connect"},
        {AVERROR(EHOSTUNREACH), "Cannot connect"},
        {AVERROR(ENOMEM), kOutOfMemory},
        {-123456, "Cannot connect"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribeOpenError(c.averror), c.text) << c.averror;
}

TEST(VidroPlan, TheMostTellingOpenErrorWins) {
    // A tunnel's own 401 arrives as a bare I/O error; the plain attempt's 401 must be what is
    // shown.
    const std::vector<int> order = {AVERROR_HTTP_UNAUTHORIZED, AVERROR_HTTP_FORBIDDEN,
                                    AVERROR_HTTP_NOT_FOUND, AVERROR_HTTP_SERVER_ERROR,
                                    AVERROR(ETIMEDOUT)};
    for (size_t i = 0; i + 1 < order.size(); ++i)
        EXPECT_GT(OpenErrorWeight(order[i]), OpenErrorWeight(order[i + 1])) << i;
    for (int weak : {AVERROR(ECONNREFUSED), AVERROR(EIO), AVERROR_EOF, AVERROR_INVALIDDATA})
        EXPECT_GT(OpenErrorWeight(AVERROR(ETIMEDOUT)), OpenErrorWeight(weak)) << weak;
}

TEST(VidroPlan, AFailureThatTookTheWholeWaitReadsAsNoAnswer) {
    const int64_t timeout = 5'000'000;
    const struct {
        const char* name;
        int averror;
        int64_t elapsed;
        bool deadlinePassed;
        bool waitedOut;
    } cases[] = {
        {"unreadable reply after the time-out", AVERROR_INVALIDDATA, 5'000'100, false, true},
        {"unreadable reply at once", AVERROR_INVALIDDATA, 2'000, false, false},
        {"tunnel I/O error after the time-out", AVERROR(EIO), 5'200'000, false, true},
        {"refused at once", AVERROR(ECONNREFUSED), 300, false, false},
        {"deadline of a trickling server", AVERROR_INVALIDDATA, 1'000'000, true, true},
        {"interrupted by the deadline", AVERROR_EXIT, 7'000'000, true, true},
        {"401 after a long wait stays a 401", AVERROR_HTTP_UNAUTHORIZED, 6'000'000, true, false},
        {"404 after a long wait stays a 404", AVERROR_HTTP_NOT_FOUND, 6'000'000, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWaitedOut(c.averror, c.elapsed, timeout, c.deadlinePassed), c.waitedOut)
            << c.name;
}

TEST(VidroPlan, PicturesShrinkToTheBoxKeepingTheirShape) {
    const struct {
        int w, h, num, den, maxW, maxH;
        Size expected;
    } cases[] = {
        {640, 480, 0, 1, 392, 276, {368, 276}},
        {1920, 1080, 1, 1, 392, 276, {392, 221}},
        {1280, 720, 0, 0, 196, 138, {196, 110}},
        {320, 240, 0, 1, 392, 276, {320, 240}},   // never enlarged
        {704, 576, 12, 11, 392, 276, {368, 276}}, // non-square pixels: 768x576 shown
        {720, 480, 8, 9, 392, 276, {368, 276}},   // 640x480 shown
        {4000, 10, 0, 1, 392, 276, {392, 1}},     // at least one line
        {0, 480, 0, 1, 392, 276, {1, 1}},
        {640, -1, 0, 1, 392, 276, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitWithin(c.w, c.h, c.num, c.den, c.maxW, c.maxH), c.expected)
            << c.w << "x" << c.h << " " << c.num << ":" << c.den;
    }
}

} // namespace
} // namespace vidro
