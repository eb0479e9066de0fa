// Any survey reply a camera may send, as far as the reply buffer holds it, read whole or as one
// that may have been cut.
#include <cstdint>
#include <string_view>
#include <vector>

#include "camhttp/camera_get.h"
#include "camhttp/http_requests.h"
#include "wireless/survey_parser.h"

namespace {

void CheckField(const std::string& value, std::size_t cap) {
    if (value.size() > cap || value.find_first_of("\r\n") != std::string::npos)
        __builtin_trap();
}

// Whole groups only, their size set by the first network's seventh line.
std::size_t Groups(const std::vector<std::string_view>& lines, bool* eight) {
    *eight = lines.size() > 6 && lines[6].starts_with("WPAMETHOD:");
    return lines.size() / (*eight ? 8 : 6);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > seekmark::kWirelessReplySize)
        return -1;
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const auto rows = seekmark::ParseSurvey(reply);
    const auto cutRows = seekmark::ParseSurvey(reply, true);

    const std::size_t mac = reply.find("MAC:");
    if (mac == std::string_view::npos) {
        if (!rows.empty() || !cutRows.empty())
            __builtin_trap();
        return 0;
    }
    const std::string_view part = reply.substr(mac);
    std::vector<std::string_view> lines = seekmark::SplitReplyLines(part);
    bool eightLines = false;
    if (rows.size() != Groups(lines, &eightLines))
        __builtin_trap();
    // A reply that may have been cut loses a last line without its line end, and its group.
    if (!part.ends_with('\n') && !part.ends_with('\r'))
        lines.pop_back();
    bool eightCut = false;
    if (cutRows.size() != Groups(lines, &eightCut))
        __builtin_trap();
    if (eightCut == eightLines)
        for (std::size_t i = 0; i < cutRows.size(); ++i)
            if (cutRows[i].bssid != rows[i].bssid || cutRows[i].cipherMode != rows[i].cipherMode)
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
