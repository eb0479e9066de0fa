// Any reply a camera may send to a list request, read with the rule the wireless and interface
// readers use.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "camhttp/http_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first byte sets a maximum length; up to the first NUL after it comes a wanted name of
    // the fuzzer's own, the rest is the reply.
    const std::size_t maxLength = data[0] % 40;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t nul = rest.find('\0');
    const std::string_view ownName = nul == std::string_view::npos ? "" : rest.substr(0, nul);
    const std::string_view reply = nul == std::string_view::npos ? rest : rest.substr(nul + 1);

    const seekmark::WantedParameter wanted[] = {
        {"Network.Wireless.ESSID", 32},
        {ownName, maxLength},
        {"Network.Wireless.Key1", 26},
        {"Network.Interface.I0.Link.BootProto", maxLength},
    };
    const auto values = seekmark::FindParameterValues(reply, "Network.Wireless", wanted);
    if (values.size() != std::size(wanted))
        __builtin_trap();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i])
            continue;
        const std::string& value = *values[i];
        if (value.size() > wanted[i].maxLength)
            __builtin_trap();
        // A value never runs into the next line.
        if (value.find_first_of("\r\n") != std::string::npos)
            __builtin_trap();
        // It is text that followed the name and its "=" somewhere in the reply.
        const std::string carried = std::string(wanted[i].name) + "=" + value;
        if (reply.find(carried) == std::string_view::npos)
            __builtin_trap();
    }

    const auto single = seekmark::FindParameterValue(reply, "Network.Wireless.ESSID");
    if (single && single->size() > seekmark::kDefaultValueLength)
        __builtin_trap();
    for (const auto line : seekmark::SplitReplyLines(reply))
        if (line.find_first_of("\r\n") != std::string_view::npos)
            __builtin_trap();
    return 0;
}
