#include "tools/camsim/rtsp_tunnel.h"

#include "tools/camsim/text.h"

namespace seekmark::camsim {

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
