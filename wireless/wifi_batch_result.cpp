/*
 * Turns Wi-Fi batch rows into report texts and settles the Sent rows after Apply's search.
 * WifiBatchRowTexts yields one text per entry of kColumnNames, and the CSV form is built from it;
 * the JSON form also builds from it but swaps in exact, escaped row fields by column index, so the
 * Column enum must track kColumnNames' order. VerifyWifiBatch and MarkWifiSentNotConfirmed change
 * only Sent rows, and the wait notice counts them, so each must run after the sends and before
 * anything turns Sent rows into something else. The summary and exit status read the statuses
 * only.
 */
#include "wireless/wifi_batch_result.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "base/csv.h"
#include "base/fixed_text.h"
#include "base/json.h"
#include "base/message_text.h"
#include "wireless/wlan_test.h"

namespace seekmark {

namespace {

// This order is the order of WifiBatchRowTexts' push_backs; a name added or moved here needs the
// same change there and in Column below.
constexpr std::array<std::string_view, 18> kColumnNames = {"mac",
                                                           "line",
                                                           "title",
                                                           "wireless_mac",
                                                           "current_ssid",
                                                           "current_security",
                                                           "current_interface_mode",
                                                           "ssid",
                                                           "bssid",
                                                           "security",
                                                           "mode",
                                                           "ip",
                                                           "mask",
                                                           "gateway",
                                                           "interface_mode",
                                                           "wifi_ip",
                                                           "status",
                                                           "detail"};

// Positions in kColumnNames of the columns whose JSON value comes from the row field itself rather
// than its inert text; each must equal its name's index, e.g. kDetail 17 is "detail", the last of
// the 18.
enum Column : std::size_t {
    kTitle = 2,
    kWirelessMac = 3,
    kCurrentSsid = 4,
    kSsid = 7,
    kBssid = 8,
    kDetail = 17,
};

// A JSON string literal for UTF-8 text: quote, backslash and control characters (C0, DEL)
// escaped, everything else as it is.
std::string JsonUtf8String(std::string_view utf8) {
    std::string out = "\"";
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            // Seven bytes: backslash, 'u', four hex digits and the terminator.
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// "02:53:4D:A0:00:25": a listed camera's MAC as the WLAN test reads it from a reply.
std::string ColonMac(const std::uint8_t (&mac)[6]) {
    // Six hex pairs and five colons are 17 characters, plus the terminator.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

// The first listed camera whose MAC, written with colons, matches the text under SameMacText;
// nullptr when none does.
const ListedCamera* FindByWirelessMac(std::string_view wirelessMac,
                                      std::span<const ListedCamera> listed) {
    for (const ListedCamera& camera : listed)
        if (SameMacText(ColonMac(camera.device.MacAddress), wirelessMac))
            return &camera;
    return nullptr;
}

// Compares raw bytes with the wired MAC; the first match wins, nullptr when none.
const ListedCamera* FindByMac(const MacBytes& mac, std::span<const ListedCamera> listed) {
    for (const ListedCamera& camera : listed)
        if (std::memcmp(camera.device.MacAddress, mac.data(), mac.size()) == 0)
            return &camera;
    return nullptr;
}

} // namespace

std::span<const std::string_view> WifiBatchColumnNames() {
    return kColumnNames;
}

std::vector<std::string> WifiBatchRowTexts(const WifiBatchRow& row) {
    std::vector<std::string> texts;
    texts.reserve(kColumnNames.size());
    texts.push_back(FormatMacBytes(row.mac));
    texts.push_back(row.line > 0 ? std::to_string(row.line) : std::string());
    // These five come from the camera and go through InertCameraText; the plan's texts below go
    // through InertControls instead.
    for (const std::string* camera : {&row.title, &row.wirelessMac, &row.currentSsid,
                                      &row.currentSecurity, &row.currentInterfaceMode})
        texts.push_back(InertCameraText(*camera));
    texts.push_back(InertControls(row.ssid));
    texts.push_back(InertControls(row.bssid));
    texts.push_back(std::string(WifiSecurityText(row.security)));
    texts.push_back(row.staticIp ? "static" : "dhcp");
    // With DHCP all three address columns are empty, whatever the fields hold.
    for (Ipv4 a : {row.ip, row.mask, row.gateway})
        texts.push_back(row.staticIp ? FormatIpv4(a) : std::string());
    texts.push_back(row.wiredOnly ? "wired" : "auto");
    // wifi_ip stays empty until VerifyWifiBatch has made the row Done.
    texts.push_back(row.status == BatchStatus::Done ? FormatIpv4(row.wifiAddress) : std::string());
    texts.push_back(std::string(BatchStatusText(row.status)));
    texts.push_back(InertControls(row.detail));
    return texts;
}

std::string FormatWifiBatchCsv(std::span<const WifiBatchRow> rows) {
    std::string out;
    for (std::size_t i = 0; i < kColumnNames.size(); ++i) {
        out += i ? "," : "";
        out += kColumnNames[i];
    }
    out += "\r\n";
    for (const WifiBatchRow& row : rows) {
        const std::vector<std::string> texts = WifiBatchRowTexts(row);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            out += i ? "," : "";
            out += CsvTextField(texts[i]);
        }
        out += "\r\n";
    }
    return out;
}

std::string FormatWifiBatchJson(std::span<const WifiBatchRow> rows) {
    std::string out = "[";
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const WifiBatchRow& row = rows[k];
        out += k ? ",\n  {" : "\n  {";
        const std::vector<std::string> texts = WifiBatchRowTexts(row);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            out += i ? ", " : "";
            // Keys are written with JsonString; column 1, the line, is written bare as a number,
            // or null for a plan made in code.
            out += JsonString(kColumnNames[i]) + ": ";
            // Camera text exact and escaped, not made inert; the plan's texts as written.
            if (i == kTitle)
                out += JsonString(row.title);
            else if (i == kWirelessMac)
                out += JsonString(row.wirelessMac);
            else if (i == kCurrentSsid)
                out += JsonString(row.currentSsid);
            else if (i == kSsid)
                out += JsonUtf8String(row.ssid);
            else if (i == kBssid)
                out += JsonUtf8String(row.bssid);
            else if (i == kDetail)
                out += JsonUtf8String(row.detail);
            else if (i == 1)
                out += row.line > 0 ? texts[i] : "null";
            else
                out += JsonUtf8String(texts[i]);
        }
        out += "}";
    }
    // An empty table gives "[]\n"; otherwise each object sits on its own line and the bracket
    // closes on a line of its own.
    out += rows.empty() ? "]\n" : "\n]\n";
    return out;
}

std::string FormatWifiBatchLines(std::span<const WifiBatchRow> rows) {
    std::string out;
    for (const WifiBatchRow& row : rows) {
        out += FormatMacBytes(row.mac);
        out += '\t';
        out += InertCameraText(row.title);
        out += '\t';
        out += InertControls(row.ssid);
        out += '\t';
        // The fourth field is the confirmed Wi-Fi address when Done, else the planned fixed
        // address, else "dhcp".
        out += row.status == BatchStatus::Done ? FormatIpv4(row.wifiAddress)
               : row.staticIp                  ? FormatIpv4(row.ip)
                                               : std::string("dhcp");
        out += '\t';
        out += BatchStatusText(row.status);
        // The detail is added only when there is one, so a line has five or six tab-separated
        // fields.
        if (!row.detail.empty()) {
            out += '\t';
            out += InertControls(row.detail);
        }
        out += '\n';
    }
    return out;
}

std::string WifiBatchSummary(std::span<const WifiBatchRow> rows) {
    std::string text;
    // Statuses with no rows are left out, so an empty table gives an empty string; e.g. two Done
    // rows and one Refused give the count and text of Done, then of Refused.
    for (BatchStatus status :
         {BatchStatus::Ready, BatchStatus::Done, BatchStatus::NotTaken, BatchStatus::Refused,
          BatchStatus::NotFound, BatchStatus::Sent, BatchStatus::NotConfirmed}) {
        const auto count = std::count_if(rows.begin(), rows.end(),
                                         [status](const auto& r) { return r.status == status; });
        if (count == 0)
            continue;
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " +
                std::string(BatchStatusText(status));
    }
    return text;
}

void VerifyWifiBatch(std::vector<WifiBatchRow>& rows, std::span<const ListedCamera> listed) {
    for (WifiBatchRow& row : rows) {
        if (row.status != BatchStatus::Sent)
            continue;
        // The inert form is only for the detail texts; the search compares the raw text.
        const std::string wirelessMac = InertCameraText(row.wirelessMac);
        // When several listed cameras match, the first is used.
        if (const ListedCamera* onWifi = FindByWirelessMac(row.wirelessMac, listed)) {
            const Ipv4 address = onWifi->device.IpAddress;
            if (address == 0) {
                row.status = BatchStatus::NotTaken;
                row.detail = "on Wi-Fi (" + wirelessMac + "), but it reports no address (0.0.0.0)";
            } else if (row.staticIp && address != row.ip) {
                row.status = BatchStatus::NotTaken;
                row.detail = "on Wi-Fi (" + wirelessMac + ") at " + FormatIpv4(address) +
                             ", not at the planned " + FormatIpv4(row.ip);
            } else {
                row.status = BatchStatus::Done;
                row.wifiAddress = address;
                row.detail = "on Wi-Fi at " + FormatIpv4(address);
            }
            continue;
        }
        // The wired-MAC lookup below only adds to the detail; the row is NotTaken either way.
        row.status = BatchStatus::NotTaken;
        row.detail = "not found on Wi-Fi: no answer by its wireless MAC " + wirelessMac;
        if (const ListedCamera* wired = FindByMac(row.mac, listed)) {
            const DeviceRecord& d = wired->device;
            // NetworkType 2 and 1 each add a phrase; any other value adds nothing.
            row.detail += "; it still answers by its wired MAC, at " + FormatIpv4(d.IpAddress) +
                          (d.NetworkType == 2   ? ", attached by WLAN"
                           : d.NetworkType == 1 ? ", attached by wire"
                                                : "");
        } else {
            row.detail += ", nor by its wired MAC";
        }
    }
}

// Rows in any other status are untouched; a Sent row's detail is replaced by the reason, not added
// to.
void MarkWifiSentNotConfirmed(std::vector<WifiBatchRow>& rows, std::string_view reason) {
    for (WifiBatchRow& row : rows) {
        if (row.status != BatchStatus::Sent)
            continue;
        row.status = BatchStatus::NotConfirmed;
        row.detail = std::string(reason);
    }
}

std::string WifiJoinWaitNotice(std::span<const WifiBatchRow> rows, int waitMs) {
    const auto sent = std::count_if(rows.begin(), rows.end(),
                                    [](const auto& r) { return r.status == BatchStatus::Sent; });
    // Rounds up to whole seconds: 35000 ms gives 35, 1 ms gives 1, 0 gives 0.
    const int seconds = (waitMs + 999) / 1000;
    return "The Wi-Fi settings went to " + std::to_string(sent) +
           (sent == 1 ? " camera" : " cameras") +
           ". Unplug their LAN cables now: on interface mode Auto a camera comes up on its "
           "wireless network only without its cable. Waiting " +
           std::to_string(seconds) +
           " s for them to join, then each is looked for by its wireless MAC address.";
}

int WifiBatchExitStatus(std::span<const WifiBatchRow> rows, bool readyCounts) {
    const BatchStatus wanted = readyCounts ? BatchStatus::Ready : BatchStatus::Done;
    // An empty table never counts as success: it returns 1.
    const bool all =
        !rows.empty() && std::all_of(rows.begin(), rows.end(),
                                     [wanted](const auto& r) { return r.status == wanted; });
    return all ? 0 : 1;
}

} // namespace seekmark
