#include "tools/camsim/rtsp_tunnel.h"

namespace seekmark::camsim {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char ch) {
            return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view needle) {
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (EqualsIgnoringCase(text.substr(i, needle.size()), needle))
            return true;
    return false;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

bool IsRtspTunnelRequest(std::string_view head) {
    const auto line_end = head.find("\r\n");
    const auto line = head.substr(0, line_end);
    const auto method = line.substr(0, line.find(' '));
    if (method != "GET" && method != "POST")
        return false;
    std::string_view rest = line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const auto header = rest.substr(0, end);
        rest = end == std::string_view::npos ? "" : rest.substr(end + 2);
        const auto colon = header.find(':');
        if (colon == std::string_view::npos)
            continue;
        const auto name = Trim(header.substr(0, colon));
        const auto value = Trim(header.substr(colon + 1));
        if (EqualsIgnoringCase(name, "x-sessioncookie") && !value.empty())
            return true;
        if ((EqualsIgnoringCase(name, "accept") || EqualsIgnoringCase(name, "content-type")) &&
            ContainsIgnoringCase(value, kTunnelContentType))
            return true;
    }
    return false;
}

} // namespace seekmark::camsim
