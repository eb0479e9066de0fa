// Any survey reply a camera may send, as far as the 4096-byte reply buffer holds it.
#include <cstdint>
#include <string_view>

#include "camhttp/http_requests.h"
#include "wireless/survey_parser.h"

namespace {

void CheckField(const std::string& value, std::size_t cap) {
    if (value.size() > cap || value.find_first_of("\r\n") != std::string::npos)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return -1;
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const auto rows = seekmark::ParseSurvey(reply);

    const std::size_t mac = reply.find("MAC:");
    if (mac == std::string_view::npos) {
        if (!rows.empty())
            __builtin_trap();
        return 0;
    }
    const std::string_view part = reply.substr(mac);
    const bool eightLines = part.find("WPAMETHOD") != std::string_view::npos;
    const std::size_t lines = seekmark::SplitReplyLines(part).size();
    if (rows.size() != lines / (eightLines ? 8 : 6))
        __builtin_trap();
    for (const seekmark::SurveyRow& row : rows) {
        CheckField(row.bssid, 20);
        CheckField(row.ssid, 32);
        CheckField(row.mode, 20);
        CheckField(row.channel, 10);
        CheckField(row.encryption, 10);
        CheckField(row.signal, 10);
        CheckField(row.wpaMethod, 10);
        CheckField(row.cipherMode, 10);
        if (!eightLines && (!row.wpaMethod.empty() || !row.cipherMode.empty()))
            __builtin_trap();
    }
    // The first row's BSSID is what follows the first "MAC:".
    if (!rows.empty() && part.substr(4, rows[0].bssid.size()) != rows[0].bssid)
        __builtin_trap();
    return 0;
}
