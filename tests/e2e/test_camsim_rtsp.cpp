// The simulated camera's live streams, read by an independent peer (FFmpeg's ffprobe and ffmpeg,
// run in the host namespace) over plain RTSP, RTSP tunnelled over the camera's HTTP port and over
// its HTTPS port; its authorization styles, its refusals, its web server staying usable while
// tunnels run, and its clean stop while streaming.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/testnet.h"

namespace seekmark {
namespace {

using namespace std::chrono_literals;
using testnet::CameraOptions;
using testnet::CommandResult;
using testnet::JsonField;
using testnet::TestNet;

// A password with the characters that break a URL unless they are percent-encoded.
const std::string kPassword = "p@ss:w/rd";

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::string Base64(std::string_view text) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        unsigned group = static_cast<unsigned char>(text[i]) << 16;
        if (i + 1 < text.size())
            group |= static_cast<unsigned char>(text[i + 1]) << 8;
        if (i + 2 < text.size())
            group |= static_cast<unsigned char>(text[i + 2]);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        out += i + 1 < text.size() ? kDigits[(group >> 6) & 63] : '=';
        out += i + 2 < text.size() ? kDigits[group & 63] : '=';
    }
    return out;
}

std::string StreamUrl(const std::string& ip, int port, const std::string& path,
                      const std::string& password = kPassword) {
    return "rtsp://admin:" + PercentEncode(password) + "@" + ip + ":" + std::to_string(port) + path;
}

// The transports of the live view: FFmpeg's name for each and the camera port it uses.
struct Transport {
    std::string name;
    int port;
};
const Transport kTcp{"tcp", 554};
const Transport kHttp{"http", 80};
const Transport kHttps{"https", 443};

std::vector<std::string> FfprobeArgs(const Transport& transport, const std::string& url) {
    return {"ffprobe",
            "-v",
            "error",
            "-rtsp_transport",
            transport.name,
            "-timeout",
            "5000000",
            "-select_streams",
            "v:0",
            "-show_entries",
            "stream=codec_name,width,height",
            "-of",
            "csv=p=0",
            url};
}

// Several peers at once, each in a process of its own in the host namespace: the camera serves
// them side by side, and the test waits for the slowest rather than for the sum.
std::vector<CommandResult> RunAllInHost(const TestNet& net,
                                        const std::vector<std::vector<std::string>>& commands) {
    std::vector<std::future<CommandResult>> running;
    for (const auto& argv : commands)
        running.push_back(std::async(std::launch::async, [&net, argv] {
            return testnet::RunCommandIn(net.HostNamespace(), argv, 30s);
        }));
    std::vector<CommandResult> results;
    for (auto& result : running)
        results.push_back(result.get());
    return results;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Whether GStreamer's libav plugin (and with it the MPEG-4 Visual encoder) is installed here.
bool Mpeg4EncoderInstalled() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error)) {
        if (std::filesystem::exists(entry.path() / "gstreamer-1.0" / "libgstlibav.so", error))
            return true;
    }
    return false;
}

// Sends `request` over TCP from the host namespace and returns what came back up to the end of
// the reply's head (empty when the camera closed or reset the connection without a reply).
std::string Exchange(const TestNet& net, const std::string& ip, int port,
                     const std::string& request) {
    return net.RunInHost([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return std::string("socket failed");
        const timeval wait{5, 0}; // a hang guard only
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
        std::string reply;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            while (reply.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                reply.append(buffer, static_cast<std::size_t>(n));
            }
        }
        ::close(fd);
        return reply;
    });
}

std::set<std::string> ChallengeSchemes(const std::string& reply) {
    std::set<std::string> schemes;
    std::size_t at = 0;
    while ((at = reply.find("\r\nWWW-Authenticate: ", at)) != std::string::npos) {
        at += 20;
        schemes.insert(reply.substr(at, reply.find(' ', at) - at));
    }
    return schemes;
}

std::string StatusLine(const std::string& reply) {
    return reply.substr(0, reply.find("\r\n"));
}

// The journal's RTSP answers to DESCRIBE requests, as "via status scheme".
std::multiset<std::string> Describes(const TestNet& net, int camera) {
    std::multiset<std::string> seen;
    for (const auto& line : net.JournalLines(camera))
        if (JsonField(line, "kind") == "rtsp" && JsonField(line, "method") == "DESCRIBE")
            seen.insert(JsonField(line, "via").value_or("?") + " " +
                        JsonField(line, "status").value_or("?") + " " +
                        JsonField(line, "scheme").value_or("?"));
    return seen;
}

// -----------------------------------------------------------------------------------------------

TEST(CamsimRtsp, EveryPathFamilyOverEveryTransport) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    TestNet net;
    const std::string ip = "10.77.0.20";
    const int camera = net.AddCamera(CameraOptions()
                                         .Address(ip + "/24")
                                         .Set("password", kPassword)
                                         .Set("https_enabled", "yes")
                                         .Set("profile5", "yes"));
    net.StartCamsim(camera);
    const std::string mpeg4 = Mpeg4EncoderInstalled() ? "mpeg4" : "h264";

    struct Case {
        Transport transport;
        std::string path;
        std::string expected; // codec,width,height
    };
    const std::vector<Case> cases = {
        {kTcp, "/mpqvga", "h264,320,240"},
        {kHttp, "/mpqvga", "h264,320,240"},
        {kHttps, "/mpqvga", "h264,320,240"},
        {kTcp, "/mpeg4/media.amp?resolution=1024x768", mpeg4 + ",1024,768"},
        {kHttp, "/mpeg4/media.amp?resolution=640x360", mpeg4 + ",640,360"},
        {kHttps, "/mpeg4/media.amp?resolution=1024x768", mpeg4 + ",1024,768"},
        {kTcp, "/media.amp?streamprofile=profile1", "h264,640,480"},
        {kHttp, "/media.amp?streamprofile=profile2", "h264,320,240"},
        {kHttps, "/media.amp?streamprofile=profile5", "h264,1280,720"},
    };
    std::vector<std::vector<std::string>> commands;
    for (const auto& c : cases)
        commands.push_back(FfprobeArgs(c.transport, StreamUrl(ip, c.transport.port, c.path)));
    const auto results = RunAllInHost(net, commands);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].transport.name + " " + cases[i].path);
        EXPECT_EQ(results[i].exit_code, 0) << results[i].Describe();
        EXPECT_EQ(Trimmed(results[i].out), cases[i].expected) << results[i].Describe();
    }

    // What reached the camera: each stream described once per transport after a Digest
    // challenge, and each tunnel as a GET and a POST on the web server's ports.
    const auto describes = Describes(net, camera);
    for (const std::string via : {"rtsp", "http", "https"}) {
        EXPECT_EQ(describes.count(via + " 200 Digest"), 3u) << via;
        EXPECT_EQ(describes.count(via + " 401 none"), 3u) << via;
    }
    std::multiset<std::string> tunnels;
    for (const auto& line : net.JournalLines(camera))
        if (JsonField(line, "kind") == "tunnel")
            tunnels.insert(JsonField(line, "via").value_or("?") + " " +
                           JsonField(line, "method").value_or("?") + " " +
                           JsonField(line, "to").value_or("?"));
    EXPECT_EQ(tunnels.count("http GET " + ip + ":80"), 3u);
    EXPECT_EQ(tunnels.count("http POST " + ip + ":80"), 3u);
    EXPECT_EQ(tunnels.count("https GET " + ip + ":443"), 3u);
    EXPECT_EQ(tunnels.count("https POST " + ip + ":443"), 3u);

    // Streams served side by side over three transports, and still a clean stop.
    EXPECT_EQ(net.StopCamsim(camera), 0) << net.CamsimLog(camera);
}

TEST(CamsimRtsp, RefusesAWrongPasswordAndASwitchedOffProfile) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    TestNet net;
    const std::string ip = "10.77.0.21";
    const int camera = net.AddCamera(CameraOptions()
                                         .Address(ip + "/24")
                                         .Set("password", kPassword)
                                         .Set("https_enabled", "yes")
                                         .Set("profile2", "no"));
    net.StartCamsim(camera);

    struct Case {
        Transport transport;
        std::string path;
        std::string password;
        std::string refusal; // in ffprobe's message
    };
    const std::vector<Case> cases = {
        {kTcp, "/mpqvga", "wrong", "401 Unauthorized"},
        {kHttp, "/media.amp?streamprofile=profile1", kPassword + "x", "401 Unauthorized"},
        {kHttps, "/mpqvga", "", "401 Unauthorized"},
        {kTcp, "/media.amp?streamprofile=profile2", kPassword, "404 Not Found"},
        {kHttp, "/media.amp?streamprofile=profile7", kPassword, "404 Not Found"},
        {kTcp, "/mpeg4/media.amp?resolution=1024x", kPassword, "404 Not Found"},
        {kTcp, "/no/such/stream", kPassword, "404 Not Found"},
    };
    std::vector<std::vector<std::string>> commands;
    for (const auto& c : cases)
        commands.push_back(
            FfprobeArgs(c.transport, StreamUrl(ip, c.transport.port, c.path, c.password)));
    const auto results = RunAllInHost(net, commands);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].transport.name + " " + cases[i].path);
        EXPECT_EQ(results[i].exit_code, 1) << results[i].Describe();
        EXPECT_EQ(results[i].out, "") << results[i].Describe();
        EXPECT_NE(results[i].err.find(cases[i].refusal), std::string::npos)
            << results[i].Describe();
    }

    // A switched-off profile is refused only to a client that has shown valid credentials: a
    // stranger learns nothing about the camera's profiles.
    bool profile2_refused_after_login = false;
    for (const auto& line : net.JournalLines(camera))
        if (JsonField(line, "method") == "DESCRIBE" &&
            JsonField(line, "path") == "/media.amp?streamprofile=profile2" &&
            JsonField(line, "status") == "404")
            profile2_refused_after_login =
                JsonField(line, "authorized") == "true" && JsonField(line, "scheme") == "Digest";
    EXPECT_TRUE(profile2_refused_after_login);
}

TEST(CamsimRtsp, AuthorizationStyleDecidesTheSchemes) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    TestNet net;
    struct Case {
        std::string auth;
        std::set<std::string> challenged;
        std::string with_basic; // status line of a DESCRIBE with good Basic credentials
        bool plain_tunnel;      // whether the HTTP port opens a tunnel
    };
    const std::vector<Case> cases = {
        {"digest", {"Digest"}, "RTSP/1.0 401 Unauthorized", true},
        {"basic", {"Basic"}, "RTSP/1.0 200 OK", true},
        {"https_only", {"Basic", "Digest"}, "RTSP/1.0 200 OK", false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string ip = "10.77.0." + std::to_string(30 + i);
        const int camera = net.AddCamera(CameraOptions()
                                             .Address(ip + "/24")
                                             .Set("auth", cases[i].auth)
                                             .Set("password", "secret")
                                             .Set("https_enabled", "yes"));
        net.StartCamsim(camera);
        SCOPED_TRACE(cases[i].auth);

        const std::string describe = "DESCRIBE rtsp://" + ip +
                                     ":554/mpqvga RTSP/1.0\r\nCSeq: 1\r\nAccept: "
                                     "application/sdp\r\n";
        const std::string stranger = Exchange(net, ip, 554, describe + "\r\n");
        EXPECT_EQ(StatusLine(stranger), "RTSP/1.0 401 Unauthorized") << stranger;
        EXPECT_EQ(ChallengeSchemes(stranger), cases[i].challenged) << stranger;

        const std::string basic = Exchange(
            net, ip, 554, describe + "Authorization: Basic " + Base64("admin:secret") + "\r\n\r\n");
        EXPECT_EQ(StatusLine(basic), cases[i].with_basic) << basic;

        // The tunnel's GET on the web server's plain port: handed over to the RTSP server,
        // which confirms the tunnel, unless the camera serves no plain HTTP at all.
        const std::string get =
            Exchange(net, ip, 80,
                     "GET /mpqvga HTTP/1.0\r\nx-sessioncookie: c" + std::to_string(i) +
                         "\r\nAccept: application/x-rtsp-tunnelled\r\n\r\n");
        if (cases[i].plain_tunnel) {
            EXPECT_EQ(StatusLine(get), "HTTP/1.0 200 OK") << get;
            EXPECT_NE(get.find("application/x-rtsp-tunnelled"), std::string::npos) << get;
        } else {
            EXPECT_EQ(get, "");
        }
    }
}

TEST(CamsimRtsp, WebServerKeepsServingWhileTunnelsStream) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    TestNet net;
    const std::string ip = "10.77.0.22";
    const int camera = net.AddCamera(
        CameraOptions().Address(ip + "/24").Set("password", kPassword).Set("https_enabled", "yes"));
    net.StartCamsim(camera);

    // Three seconds of a stream over each tunnel, decoded to nowhere.
    std::vector<std::vector<std::string>> streams;
    for (const auto& transport : {kHttp, kHttps})
        streams.push_back({"ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", transport.name,
                           "-timeout", "5000000", "-i",
                           StreamUrl(ip, transport.port, "/media.amp?streamprofile=profile1"), "-t",
                           "3", "-f", "null", "-"});
    auto streaming = std::async(std::launch::async, [&] { return RunAllInHost(net, streams); });
    const auto playing = net.WaitForJournal(camera, "\"method\":\"PLAY\"", 2, 10s);
    ASSERT_EQ(playing.size(), 2u);

    // Meanwhile the CGI lists and updates as ever: profile 4 is switched on, and the camera
    // serves it from then on.
    const std::string cgi = "http://" + ip + "/param.cgi?action=";
    const auto list = net.RunInHostCommand({"curl", "-sS", "--max-time", "10", "--digest", "-u",
                                            "admin:" + kPassword,
                                            cgi + "list&group=Image.I0.Appearance4.Enabled"});
    EXPECT_EQ(list.exit_code, 0) << list.Describe();
    EXPECT_EQ(list.out, "Image.I0.Appearance4.Enabled=no\r\n");
    const std::string profile4 = "/media.amp?streamprofile=profile4";
    const auto before = net.RunInHostCommand(FfprobeArgs(kTcp, StreamUrl(ip, 554, profile4)));
    EXPECT_NE(before.err.find("404 Not Found"), std::string::npos) << before.Describe();
    const auto update = net.RunInHostCommand({"curl", "-sS", "--max-time", "10", "--digest", "-u",
                                              "admin:" + kPassword,
                                              cgi + "update&Image.I0.Appearance4.Enabled=yes"});
    EXPECT_EQ(update.exit_code, 0) << update.Describe();
    EXPECT_EQ(update.out, "OK\r\n");
    const auto after = net.RunInHostCommand(FfprobeArgs(kTcp, StreamUrl(ip, 554, profile4)));
    EXPECT_EQ(Trimmed(after.out), "h264,1024,768") << after.Describe();

    for (const auto& result : streaming.get())
        EXPECT_EQ(result.exit_code, 0) << result.Describe();
}

TEST(CamsimRtsp, StopsCleanlyWhileStreaming) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    TestNet net;
    const std::string ip = "10.77.0.23";
    const int camera = net.AddCamera(
        CameraOptions().Address(ip + "/24").Set("password", kPassword).Set("https_enabled", "yes"));
    net.StartCamsim(camera);
    std::vector<std::vector<std::string>> streams;
    for (const auto& transport : {kTcp, kHttp, kHttps})
        streams.push_back({"ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", transport.name,
                           "-timeout", "5000000", "-i",
                           StreamUrl(ip, transport.port, "/mpeg4/media.amp?resolution=640x480"),
                           "-t", "20", "-f", "null", "-"});
    auto streaming = std::async(std::launch::async, [&] { return RunAllInHost(net, streams); });
    ASSERT_EQ(net.WaitForJournal(camera, "\"method\":\"PLAY\"", 3, 10s).size(), 3u);

    // SIGTERM with three clients streaming: camsim closes them, stops GStreamer and exits 0
    // (sanitizer reports included) well before StopCamsim would resort to SIGKILL.
    EXPECT_EQ(net.StopCamsim(camera), 0) << net.CamsimLog(camera);
    for (const auto& result : streaming.get())
        EXPECT_FALSE(result.timed_out) << result.Describe();
}

} // namespace
} // namespace seekmark
