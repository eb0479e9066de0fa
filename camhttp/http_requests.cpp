#include "camhttp/http_requests.h"

#include "camhttp/base64.h"
#include "camhttp/digest.h"

namespace seekmark {

namespace {

// Characters that would end the request line or a header inside a text we splice in.
bool HasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string_view TopName(std::string_view dottedName) {
    return dottedName.substr(0, dottedName.find('.'));
}

} // namespace

std::optional<std::string> BuildDigestRequest(std::string_view userName, std::string_view password,
                                              std::string_view path, std::string_view cNonce) {
    if (HasLineBreakOrNul(path) || HasLineBreakOrNul(userName) ||
        cNonce.size() != kClientNonceLength ||
        cNonce.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return std::nullopt;
    const HashHex response = CameraDigestResponse(userName, password, path, cNonce);
    std::string text;
    text.reserve(256 + 2 * path.size() + userName.size());
    text.append("GET ").append(path).append(" HTTP/1.1\r\n");
    text.append("Authorization: Digest ");
    text.append("username=").append(userName);
    text.append(",realm=\"").append(kCameraRealm).append("\"");
    text.append(",nonce=\"").append(kCameraNonce).append("\"");
    text.append(",uri=\"").append(path).append("\"");
    text.append(",cnonce=\"").append(cNonce).append("\"");
    text.append(",nc=").append(kCameraNonceCount);
    text.append(",response=\"").append(HexDigits(response)).append("\"");
    text.append(",qop=\"").append(kCameraQop).append("\"");
    text.append(",opaque=\"").append(kCameraOpaque).append("\"");
    text.append("\r\n\r\n");
    if (text.size() > kMaxDigestRequest)
        return std::nullopt;
    return text;
}

bool DigestRequestFits(std::string_view userName, std::string_view password,
                       std::string_view path) {
    return BuildDigestRequest(userName, password, path, std::string(kClientNonceLength, '0'))
        .has_value();
}

std::optional<std::string> BuildBasicRequest(std::string_view userName, std::string_view password,
                                             std::string_view path) {
    if (HasLineBreakOrNul(path))
        return std::nullopt;
    std::string credentials;
    credentials.reserve(userName.size() + 1 + password.size());
    credentials.append(userName).append(":").append(password);
    if (credentials.size() > kMaxBasicCredentials)
        return std::nullopt;
    std::string text;
    text.append("GET ").append(path).append(" HTTP/1.1\r\nAuthorization:Basic ");
    text.append(Base64EncodeBytes(credentials)).append("\r\n\r\n");
    if (text.size() > kMaxBasicRequest)
        return std::nullopt;
    return text;
}

bool ReplyContains(std::string_view reply, std::string_view needle) {
    return reply.find(needle) != std::string_view::npos;
}

CgiDialect DialectOfInfoVersion(std::string_view infoVersion) {
    return !infoVersion.empty() && infoVersion.front() == '4' ? CgiDialect::Config
                                                              : CgiDialect::Param;
}

CgiDialect DialectOf(const DeviceRecord& device) {
    // Only the first character counts, whether or not a second one follows.
    return DialectOfInfoVersion(std::string_view(device.InfoVersion, 1));
}

std::string ListPath(CgiDialect dialect, std::string_view group) {
    std::string path = dialect == CgiDialect::Config ? "/config.cgi?action=list&group="
                                                     : "/param.cgi?action=list&group=";
    path.append(group);
    return path;
}

std::string UpdatePath(CgiDialect dialect, std::string_view pairs) {
    std::string path =
        dialect == CgiDialect::Config ? "/config.cgi?action=update" : "/param.cgi?action=update";
    path.append(pairs);
    return path;
}

std::string UpdatePair(std::string_view name, std::string_view value) {
    std::string pair = "&";
    pair.append(name).append("=").append(value);
    return pair;
}

std::string ProfileEnabledGroup(int profile) {
    return "Image.I0.Appearance" + std::to_string(profile) + ".Enabled";
}

std::vector<std::string_view> SplitReplyLines(std::string_view reply) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < reply.size()) {
        const char ch = reply[i];
        if (ch != '\r' && ch != '\n') {
            ++i;
            continue;
        }
        lines.push_back(reply.substr(start, i - start));
        i += (ch == '\r' && i + 1 < reply.size() && reply[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < reply.size())
        lines.push_back(reply.substr(start));
    return lines;
}

std::vector<std::optional<std::string>>
FindParameterValues(std::string_view reply, std::string_view group,
                    std::span<const WantedParameter> wanted) {
    std::vector<std::optional<std::string>> values(wanted.size());

    // The top name cannot span a line end, so finding it in the bytes finds it in the joined
    // lines. Everything from there on is kept: the received bytes bound it already, and a bound
    // counted in joined characters would cut the last lines of a reply whose lines end in a lone
    // LF (each grows by a CR when joined).
    const std::size_t top = reply.find(TopName(group));
    if (top != std::string_view::npos)
        reply.remove_prefix(top);

    std::string key;
    for (const std::string_view line : SplitReplyLines(reply)) {
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            key.assign(wanted[i].name).append("=");
            const std::size_t at = line.find(key);
            if (at == std::string_view::npos)
                continue;
            // The value follows this name's "=", wherever in the line the name stands; on a line
            // that begins with the name this is position length(name) + 2.
            values[i] = std::string(line.substr(at + key.size(), wanted[i].maxLength));
            break;
        }
    }
    return values;
}

std::optional<std::string> FindParameterValue(std::string_view reply, std::string_view name,
                                              std::size_t maxLength) {
    const WantedParameter wanted[] = {{name, maxLength}};
    return std::move(FindParameterValues(reply, name, wanted).front());
}

} // namespace seekmark
