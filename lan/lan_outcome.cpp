/*
 * Decides whether a camera took its LAN settings and words the result for the user. LanSentOf
 * reduces either channel's input to what the camera should then report. CompareLanOutcome finds
 * that camera by MAC address in the follow-up search's records and lists each differing setting.
 * LanOutcomeMessage joins a complaint about the form post's status line with the comparison into
 * one message, in paragraphs separated by blank lines, or returns nothing.
 */
#include "lan/lan_outcome.h"

#include <algorithm>
#include <cstring>

#include "base/message_text.h"
#include "lan/config_mng_request.h"
#include "lan/lan_set_packet.h"

namespace seekmark {

namespace {

std::string OnOff(bool on) {
    return on ? "ON" : "OFF";
}

bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

std::string MacText(const std::array<std::uint8_t, 6>& mac) {
    std::uint8_t bytes[6];
    std::copy(mac.begin(), mac.end(), bytes);
    return FormatMac(bytes);
}

} // namespace

// DNS servers are not carried, so they are never compared.
LanSent LanSentOf(const LanSetInput& input) {
    LanSent sent;
    sent.mac = input.mac;
    sent.staticIp = input.staticIp;
    sent.ip = input.ip;
    sent.mask = input.mask;
    sent.gateway = input.gateway;
    return sent;
}

// The form input holds no MAC address, so the caller passes the camera's.
LanSent LanSentOf(const ConfigMngInput& input, const std::uint8_t (&mac)[6]) {
    LanSent sent;
    std::copy(std::begin(mac), std::end(mac), sent.mac.begin());
    sent.staticIp = input.staticIp;
    sent.ip = input.ip;
    sent.mask = input.mask;
    sent.gateway = input.gateway;
    return sent;
}

LanComparison CompareLanOutcome(const LanSent& sent, std::span<const DeviceRecord> listed) {
    LanComparison result;
    // The first record with the MAC address is used; later duplicates are ignored.
    const auto camera = std::find_if(listed.begin(), listed.end(), [&](const DeviceRecord& d) {
        return std::memcmp(d.MacAddress, sent.mac.data(), sent.mac.size()) == 0;
    });
    if (camera == listed.end())
        return result;
    result.found = true;
    if (camera->IpAddress == 0)
        return result;

    // A StaticIp of zero means DHCP. A sent fixed address reported as DHCP gives "DHCP: sent OFF,
    // the camera reports ON".
    const bool reportsDhcp = camera->StaticIp == 0;
    if (reportsDhcp == sent.staticIp)
        result.mismatches.push_back({"DHCP", OnOff(!sent.staticIp), OnOff(reportsDhcp)});
    // With DHCP the addresses are the server's choice, so they are not compared.
    if (!sent.staticIp)
        return result;
    struct Address {
        const char* setting;
        Ipv4 sent;
        Ipv4 reported;
    };
    // Mismatches are listed in the order IP address, subnet mask, gateway.
    for (const Address& a : {Address{"IP address", sent.ip, camera->IpAddress},
                             Address{"subnet mask", sent.mask, camera->SubnetMask},
                             Address{"gateway", sent.gateway, camera->Gateway}}) {
        if (a.sent != a.reported)
            result.mismatches.push_back({a.setting, FormatIpv4(a.sent), FormatIpv4(a.reported)});
    }
    return result;
}

std::optional<HttpStatus> ParseHttpStatusLine(std::string_view line) {
    // "HTTP/d.d ddd", then nothing or a blank and the reason.
    constexpr std::string_view kVersion = "HTTP/";
    // Fixed positions, at least 12 characters: "HTTP/1.1 200" is the shortest line accepted.
    if (line.size() < 12 || !line.starts_with(kVersion) || !IsDigit(line[5]) || line[6] != '.' ||
        !IsDigit(line[7]) || line[8] != ' ' || !IsDigit(line[9]) || !IsDigit(line[10]) ||
        !IsDigit(line[11]))
        return std::nullopt;
    // Anything after the code must start with a blank, so "HTTP/1.1 2000" is rejected.
    if (line.size() > 12 && line[12] != ' ')
        return std::nullopt;
    HttpStatus status;
    status.code = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    // Three digits allow 000 to 999; codes below 100 or above 599 are rejected.
    if (status.code < 100 || status.code > 599)
        return std::nullopt;
    // The reason starts at position 13. "HTTP/1.1 500 Internal Server Error" gives 500 and
    // "Internal Server Error". A line of exactly "HTTP/1.1 200 " gives an empty reason.
    if (line.size() > 13)
        status.reason = std::string(line.substr(13));
    return status;
}

std::optional<std::string> LanOutcomeMessage(const LanSent& sent,
                                             std::span<const DeviceRecord> listed,
                                             std::string_view answer) {
    std::vector<std::string> parts;
    // An empty answer (the packet, or nothing read) and any 2xx or 3xx status add nothing here.
    if (!answer.empty()) {
        const auto status = ParseHttpStatusLine(answer);
        if (!status) {
            parts.push_back("The camera's answer to the new settings was not an HTTP status "
                            "line: \"" +
                            PrintableAscii(answer) + "\".");
        } else if (status->code < 200 || status->code >= 400) {
            std::string text =
                "The camera answered the new settings with status " + std::to_string(status->code);
            if (!status->reason.empty())
                text += " (" + PrintableAscii(status->reason) + ")";
            parts.push_back(text + ".");
        }
    }

    const LanComparison comparison = CompareLanOutcome(sent, listed);
    if (!comparison.found) {
        parts.push_back("The search after the change found no camera with the MAC address " +
                        MacText(sent.mac) + ", so whether it took the new settings is not known.");
    } else if (!comparison.mismatches.empty()) {
        std::string text = "The camera did not take the new settings:";
        for (const LanMismatch& m : comparison.mismatches)
            text += "\n" + m.setting + ": sent " + m.sent + ", the camera reports " + m.reported;
        parts.push_back(text);
    } else if (!parts.empty()) {
        parts.push_back("It reports the settings that were sent.");
    }

    // Nothing is returned when the answer was fine and the camera reports everything that was
    // sent.
    if (parts.empty())
        return std::nullopt;
    std::string message = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        message += "\n\n" + parts[i];
    return message;
}

} // namespace seekmark
