/*
 * Turns the viewer's settings into an ordered list of connection attempts, and holds the pure
 * helpers around that: parsing an RTSP address and writing it back, percent-encoding credentials,
 * checking a decoder name against the allow-list, mapping FFmpeg open errors to short user text
 * and a rank, and fitting a picture into a box. PlanAttempts parses the address once, then builds
 * each attempt's URL from that parse with a port and userinfo chosen for its transport. No
 * function here keeps state, so any of them may be called from any thread.
 */
#include "liveview/vidro/vidro_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

extern "C" {
#include <libavutil/error.h>
}

namespace vidro {

namespace {

// This is RFC 3986's unreserved set; PercentEncode writes every other byte as %XX.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Only ASCII A–Z are folded, so "RTSP" matches "rtsp" without any locale; every other byte must
// match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// At most five digits keeps the value under 100000, so the int cannot overflow before the range
// check. Signs, spaces, "0" and "65536" are refused.
std::optional<int> ParsePort(std::string_view text) {
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

bool IsUsablePort(int32_t port) {
    return port >= 1 && port <= 65535;
}

} // namespace

// Any control byte, space or DEL anywhere rejects the whole address rather than being trimmed; the
// scheme itself is compared without regard to case.
std::optional<RtspUrl> ParseRtspUrl(std::string_view url) {
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F)
            return std::nullopt;
    }
    constexpr std::string_view kSeparator = "://";
    const size_t schemeEnd = url.find(kSeparator);
    if (schemeEnd == std::string_view::npos ||
        !EqualsIgnoringCase(url.substr(0, schemeEnd), "rtsp"))
        return std::nullopt;
    std::string_view rest = url.substr(schemeEnd + kSeparator.size());
    const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);

    RtspUrl parsed;
    parsed.rest = std::string(rest.substr(authorityEnd));
    // The last '@' splits, so an unencoded '@' in a password stays in userinfo: "a@b:c@host" gives
    // userinfo "a@b:c" and host "host".
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        parsed.userinfo = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }

    std::string_view host;
    std::string_view portText;
    bool hasPortSeparator = false;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        // close == 1 is "[]", an empty bracketed host.
        if (close == std::string_view::npos || close == 1)
            return std::nullopt;
        // The brackets stay in host so ComposeUrl writes the IPv6 literal back unchanged; after
        // ']' only ":port" may follow.
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            hasPortSeparator = true;
            portText = after.substr(1);
        }
    } else {
        // The first colon splits here, so an unbracketed IPv6 address leaves extra colons in the
        // port text, and ParsePort then rejects it.
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            hasPortSeparator = true;
            portText = authority.substr(colon + 1);
        }
    }
    const bool bracketed = !host.empty() && host.front() == '[';
    if (host.empty() || (!bracketed && host.find_first_of("[]") != std::string_view::npos))
        return std::nullopt;
    parsed.host = std::string(host);
    // "host:" with nothing after the colon is an address without a port (RFC 3986 allows it).
    if (hasPortSeparator && !portText.empty()) {
        parsed.port = ParsePort(portText);
        if (!parsed.port)
            return std::nullopt;
    }
    return parsed;
}

// "p@ss w" becomes "p%40ss%20w"; three bytes per input byte is the worst case, hence the reserve.
std::string PercentEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// An empty port leaves the address without one, and the server's default applies; rest already
// starts with '/', '?' or '#', or is empty.
std::string ComposeUrl(const RtspUrl& url, std::optional<int> port, std::string_view userinfo) {
    std::string out = "rtsp://";
    if (!userinfo.empty()) {
        out += userinfo;
        out += '@';
    }
    out += url.host;
    if (port) {
        out += ':';
        out += std::to_string(*port);
    }
    out += url.rest;
    return out;
}

// For HTTPS the plan is a single attempt. For HTTP with a usable port, the tunnel comes first and
// plain TCP follows. Otherwise there is only TCP on the address's own port. HTTP with an unusable
// port quietly becomes TCP only.
Plan PlanAttempts(const Settings& settings) {
    Plan plan;
    if (settings.mediaUrl.empty()) {
        plan.error = kNoMediaAddress;
        return plan;
    }
    const std::optional<RtspUrl> url = ParseRtspUrl(settings.mediaUrl);
    if (!url) {
        plan.error = kInvalidMediaAddress;
        return plan;
    }
    // The properties' credentials replace any in the address; without them the address's own
    // userinfo (already encoded by whoever wrote it) stays as it is.
    std::string userinfo = url->userinfo;
    // Either field being set replaces the address's userinfo: user "admin" with an empty password
    // gives "admin:".
    if (!settings.username.empty() || !settings.password.empty())
        userinfo = PercentEncode(settings.username) + ":" + PercentEncode(settings.password);

    // FFmpeg tunnels to the port of the address itself, so the tunnel's port goes into it.
    if (EqualsIgnoringCase(settings.rtspStream, "HTTPS")) {
        // A camera on HTTPS gets its credentials over TLS or not at all: no plain fallback.
        if (!IsUsablePort(settings.httpsPort)) {
            plan.error = kNoHttpsPort;
            return plan;
        }
        plan.attempts.push_back(
            {"https", ComposeUrl(*url, int(settings.httpsPort), userinfo), "https,tls,tcp"});
        return plan;
    }
    if (EqualsIgnoringCase(settings.rtspStream, "HTTP") && IsUsablePort(settings.httpPort))
        plan.attempts.push_back(
            {"http", ComposeUrl(*url, int(settings.httpPort), userinfo), "http,tcp"});
    plan.attempts.push_back({"tcp", ComposeUrl(*url, url->port, userinfo), "tcp"});
    return plan;
}

// Each comma-separated entry must equal codecName exactly, with case counted; an empty name never
// matches, even against an empty entry.
bool IsAllowedDecoder(std::string_view codecName) {
    std::string_view list = kAllowedDecoders;
    while (!list.empty()) {
        const size_t comma = std::min(list.find(','), list.size());
        if (!codecName.empty() && list.substr(0, comma) == codecName)
            return true;
        // The min covers the last entry, where comma equals the list's size.
        list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return false;
}

std::string DescribeOpenError(int averror) {
    switch (averror) {
    case AVERROR_HTTP_UNAUTHORIZED:
        return "Password is incorrect";
    case AVERROR_HTTP_FORBIDDEN:
        return "Access denied";
    case AVERROR_HTTP_NOT_FOUND:
        return "Stream not found";
    case AVERROR_HTTP_BAD_REQUEST:
    case AVERROR_HTTP_OTHER_4XX:
    case AVERROR_HTTP_SERVER_ERROR:
        return "Camera refused the stream";
    case AVERROR(ETIMEDOUT):
    case AVERROR_EXIT: // the open's own deadline passed (a stop is never reported)
        return kNoAnswer;
    case AVERROR(ENOMEM):
        return kOutOfMemory;
    default:
        return "Cannot connect";
    }
}

// Ranks how much an error tells the user: a refused password (6) outranks a not-found (4) or a
// time-out (2), and any error not listed is 1.
int OpenErrorWeight(int averror) {
    switch (averror) {
    case AVERROR_HTTP_UNAUTHORIZED:
        return 6;
    case AVERROR_HTTP_FORBIDDEN:
        return 5;
    case AVERROR_HTTP_NOT_FOUND:
        return 4;
    case AVERROR_HTTP_BAD_REQUEST:
    case AVERROR_HTTP_OTHER_4XX:
    case AVERROR_HTTP_SERVER_ERROR:
        return 3;
    case AVERROR(ETIMEDOUT):
    case AVERROR_EXIT:
        return 2;
    default:
        return 1;
    }
}

// Only errors ranked 2 or lower count as waited out, and then only if the deadline passed or the
// elapsed time reached the I/O time-out. With a 5 s time-out, a generic failure after 5 s is
// waited out, while a 401 never is.
bool IsWaitedOut(int averror, int64_t elapsedUs, int64_t ioTimeoutUs, bool deadlinePassed) {
    if (OpenErrorWeight(averror) > OpenErrorWeight(AVERROR(ETIMEDOUT)))
        return false; // a status from the camera says more than the time it took
    return deadlinePassed || elapsedUs >= ioTimeoutUs;
}

Size FitWithin(int width, int height, int aspectNum, int aspectDen, int maxWidth, int maxHeight) {
    // Degenerate sizes give 1x1 rather than a division by zero.
    if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0)
        return {1, 1};
    // Display width in pixels of the stored height: a non-square pixel shape widens or narrows it.
    double displayWidth = width;
    // Example: 720x576 with a 16:15 pixel shape is 768 wide on screen; in a 392x276 box the scale
    // is min(1, 0.510, 0.479), giving 368x276.
    if (aspectNum > 0 && aspectDen > 0)
        displayWidth = double(width) * aspectNum / aspectDen;
    const double scale =
        std::min({1.0, double(maxWidth) / displayWidth, double(maxHeight) / double(height)});
    // Rounds half up; the clamps keep at least one pixel and never let rounding push past the box.
    Size out{int(displayWidth * scale + 0.5), int(double(height) * scale + 0.5)};
    out.width = std::clamp(out.width, 1, maxWidth);
    out.height = std::clamp(out.height, 1, maxHeight);
    return out;
}

} // namespace vidro
