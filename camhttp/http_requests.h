#pragma once
// The texts of the camera's HTTP dialogue, without any I/O: the two hand-written GET requests,
// the CGI paths of both dialects, the rule that tells a refused password, and the rule by which
// values are taken out of a listed group.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/device_table.h"

namespace seekmark {

// The opaque value every Digest request carries; like the nonce, it never changes.
inline constexpr std::string_view kCameraOpaque = "9a2d7c4e1f6b0835d9e2a7c40f5b1e68";

// The longest request texts the cameras are written to, and the longest "user:password" the
// Basic request carries. Longer texts are refused, never cut: a cut request would reach the
// camera as a different request.
inline constexpr std::size_t kMaxDigestRequest = 2047;
inline constexpr std::size_t kMaxBasicRequest = 1023;
inline constexpr std::size_t kMaxBasicCredentials = 127;

// The GET request with its Digest header over the fixed challenge and the client nonce `cNonce`
// (kClientNonceLength hex digits, a fresh one for each request), or nothing when it would be
// longer than kMaxDigestRequest, when the path or user name holds a CR, LF or NUL (they would end
// the header early and let the rest pass as headers of the caller's choosing), or when `cNonce`
// is not such a nonce.
std::optional<std::string> BuildDigestRequest(std::string_view userName, std::string_view password,
                                              std::string_view path, std::string_view cNonce);
// Whether BuildDigestRequest makes a request of these (whatever its client nonce).
bool DigestRequestFits(std::string_view userName, std::string_view password, std::string_view path);

// The GET request with its Basic header, or nothing when "user:password" is longer than
// kMaxBasicCredentials, the request longer than kMaxBasicRequest, or the path holds a CR, LF or
// NUL. The credentials travel Base64-encoded and may hold any byte.
std::optional<std::string> BuildBasicRequest(std::string_view userName, std::string_view password,
                                             std::string_view path);

// What marks a reply as a refused password: the text anywhere in it, status line or body.
inline constexpr std::string_view kUnauthorizedMarker = "401 Unauthorized";

// Whether `reply` contains `needle`, case-sensitively, anywhere. The replies are searched as the
// callers' line lists join them (with CR LF); for a needle without line breaks that is the same
// as searching the bytes received, NULs included.
bool ReplyContains(std::string_view reply, std::string_view needle);
inline bool IsUnauthorizedReply(std::string_view reply) {
    return ReplyContains(reply, kUnauthorizedMarker);
}

// The two CGI dialects. The camera's InfoVersion picks one: first character "4" the config
// dialect, any other the param dialect.
enum class CgiDialect { Param, Config };
CgiDialect DialectOf(const DeviceRecord& device);
CgiDialect DialectOfInfoVersion(std::string_view infoVersion);

// "/config.cgi?action=list&group=" or "/param.cgi?action=list&group=", then the group.
std::string ListPath(CgiDialect dialect, std::string_view group);
inline std::string ListPath(const DeviceRecord& device, std::string_view group) {
    return ListPath(DialectOf(device), group);
}
// "/config.cgi?action=update" or "/param.cgi?action=update", then `pairs` unchanged: each pair
// is "&" name "=" value, the value escaped as far as the caller's Part prescribes.
std::string UpdatePath(CgiDialect dialect, std::string_view pairs);
// "&" name "=" value.
std::string UpdatePair(std::string_view name, std::string_view value);

// The group names the capability checks list.
inline constexpr std::string_view kBonjourGroup = "Network.Bonjour.Enabled";
inline constexpr std::string_view kFirmwareGroup = "Properties.Firmware.Version";
inline constexpr std::string_view kAppearance3Group = "Image.I0.Appearance3.Enabled";
// "Image.I0.Appearance<n>.Enabled".
std::string ProfileEnabledGroup(int profile);

// A reply split as the callers' line lists split it: CR LF, LF and a lone CR each end a line; a
// final line end adds no empty line.
std::vector<std::string_view> SplitReplyLines(std::string_view reply);

// One parameter a reading Part wants from a listed group.
struct WantedParameter {
    std::string_view name; // the full dotted name, e.g. "Network.Wireless.ESSID"
    std::size_t maxLength = 32;
};
inline constexpr std::size_t kDefaultValueLength = 32;

// Reads the values of `wanted` out of the reply to a list request for `group`:
//  - everything before the first occurrence of the group's top name (the text before its first
//    ".", e.g. "Network") is cut off, which removes the status line and the headers;
//  - each line is claimed by the first wanted name, in the given order, that occurs in it
//    followed by "=";
//  - the value is the text after that "=", at most the name's maxLength characters; on a line
//    that begins with the name, it begins at character position length(name) + 2;
//  - a later line with the same name overwrites the value.
// The result has one entry per wanted name, in order; an entry is empty when no line carried the
// name, and the reading Part then leaves its field unchanged.
std::vector<std::optional<std::string>>
FindParameterValues(std::string_view reply, std::string_view group,
                    std::span<const WantedParameter> wanted);

// The same for one name; the name's own top name (it begins with its group's) makes the cut.
std::optional<std::string> FindParameterValue(std::string_view reply, std::string_view name,
                                              std::size_t maxLength = kDefaultValueLength);

} // namespace seekmark
