/*
 * Recognises a web server connection that opens or feeds an RTSP tunnel from its request head
 * alone, so that the web server can hand it over instead of answering it.
 */
#include "tools/camsim/rtsp_tunnel.h"

#include "tools/camsim/text.h"

namespace seekmark::camsim {

bool IsRtspTunnelRequest(std::string_view head) {
    const auto line_end = head.find("\r\n");
    const auto line = head.substr(0, line_end);
    const auto method = line.substr(0, line.find(' '));
    if (method != "GET" && method != "POST")
        return false;
    const std::string_view headers =
        line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
    bool tunnel = false;
    // A line without a colon stops the scan, but headers read before it still count.
    ForEachHeader(headers, [&tunnel](std::string_view name, std::string_view value) {
        if (EqualsIgnoringCase(name, "x-sessioncookie") && !value.empty())
            tunnel = true;
        if ((EqualsIgnoringCase(name, "accept") || EqualsIgnoringCase(name, "content-type")) &&
            ContainsIgnoringCase(value, kTunnelContentType))
            tunnel = true;
    });
    return tunnel;
}

} // namespace seekmark::camsim
