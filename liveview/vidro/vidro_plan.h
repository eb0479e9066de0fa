#pragma once
// What the viewer opens for a set of properties: the RTSP address with the credentials folded in,
// the tunnel port put in its place, the order of attempts (tunnel first, then plain RTSP over TCP,
// never plain after HTTPS), and the few FFmpeg protocols and decoders a camera stream may reach.
// Pure logic: no FFmpeg calls, no I/O, so every rule is checked by tables of cases.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidro {

// The viewer's properties as the program sets them. Copied as a whole when a stream starts, so the
// engine's thread never reads what the user-interface thread is writing.
struct Settings {
    int32_t httpPort = 80;
    int32_t httpsPort = 0;
    std::string mediaUrl;
    std::string username;
    std::string password;
    std::string rtspStream = "HTTP";
};

// An "rtsp://[userinfo@]host[:port][/path][?query]" address taken apart. `host` keeps the
// brackets of an IPv6 literal; `rest` is everything from the first '/', '?' or '#' on.
struct RtspUrl {
    std::string userinfo;
    std::string host;
    std::optional<int> port;
    std::string rest;
};

// Null for anything that is not an rtsp address FFmpeg could be handed safely: another scheme, no
// host, a bad port, or a control character or space (which would end up inside the RTSP request
// line and the tunnel's HTTP request).
std::optional<RtspUrl> ParseRtspUrl(std::string_view url);

// RFC 3986 percent-encoding for the userinfo: unreserved characters stay, every other byte becomes
// %XX (upper-case), so '@', ':', '/', '%' and UTF-8 bytes cannot break the address.
std::string PercentEncode(std::string_view bytes);

// Puts the address back together with the given port (none: the address has no port, which FFmpeg
// takes as 554) and userinfo (empty: none).
std::string ComposeUrl(const RtspUrl& url, std::optional<int> port, std::string_view userinfo);

// One way of opening the stream: FFmpeg's rtsp_transport value, the address to open, and the
// FFmpeg protocols (its protocol_whitelist) that transport needs and nothing more, so that neither
// a redirect nor anything else a camera sends can make FFmpeg open another kind of connection.
struct Attempt {
    std::string transport; // "http", "https" or "tcp"
    std::string url;       // carries the credentials: never log it
    std::string protocols; // "tcp"; "http,tcp"; "https,tls,tcp"
};

// The attempts for a set of properties, in order. With RTSPStream "HTTP" (any case) and a usable
// HttpPort, the tunnel to that port comes first and plain RTSP over TCP on the address as given
// follows, so the picture comes up wherever the camera allows it. With RTSPStream "HTTPS" the
// camera is on HTTPS: the HTTPS tunnel to HttpsPort is the only attempt, since plain RTSP would
// carry the credentials in the clear; without a usable HttpsPort there is nothing to open. Any
// other RTSPStream value means plain RTSP only. `error` is set (and `attempts` empty) when there
// is nothing to open.
struct Plan {
    std::vector<Attempt> attempts;
    std::string error;
};
Plan PlanAttempts(const Settings& settings);

// The only demuxer the viewer uses; FFmpeg refuses any other, including those an RTP payload of
// the stream description would open inside it.
inline constexpr const char* kAllowedFormats = "rtsp";
// The video decoders of the cameras' streams (FFmpeg's codec names): H.264, H.265, MPEG-4 Part 2
// and Motion JPEG. A stream of any other codec is refused before its first packet is read.
inline constexpr const char* kAllowedDecoders = "h264,hevc,mpeg4,mjpeg";
bool IsAllowedDecoder(std::string_view codecName);

// Short text for the user for an FFmpeg error code returned while opening a stream. FFmpeg's RTSP
// client reports a reply it could not read (connection closed, garbage, a read that timed out) as
// AVERROR_INVALIDDATA and a failed tunnel as a bare I/O error, so those read "Cannot connect"; the
// engine itself tells a wait that ran out (see IsWaitedOut).
std::string DescribeOpenError(int averror);

// Whether a failed open is best told as "does not answer": it took the whole socket time-out or
// hit the open's deadline, and FFmpeg's code says nothing more specific.
bool IsWaitedOut(int averror, int64_t elapsedUs, int64_t ioTimeoutUs, bool deadlinePassed);

// How much an open error tells the user: when every attempt fails, the viewer reports the most
// telling one (a refused password says more than a refused connection on the tunnel port).
int OpenErrorWeight(int averror);

// The size a decoded picture is converted to: the display shape (pixel aspect applied) scaled down
// to fit `maxWidth` x `maxHeight`, never up, at least 1x1.
struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};
Size FitWithin(int width, int height, int aspectNum, int aspectDen, int maxWidth, int maxHeight);

// The texts the viewer reports besides open errors.
inline constexpr const char* kNoMediaAddress = "No media address";
inline constexpr const char* kInvalidMediaAddress = "Invalid media address";
inline constexpr const char* kNoHttpsPort = "No HTTPS port for the stream";
inline constexpr const char* kNoAnswer = "Camera does not answer";
inline constexpr const char* kNoVideo = "No video in the stream";
inline constexpr const char* kUnsupportedVideo = "Unsupported video format";
inline constexpr const char* kNoPicture = "No picture from the camera";
inline constexpr const char* kStreamEnded = "Stream ended";
inline constexpr const char* kOutOfMemory = "Out of memory";

} // namespace vidro
