// Whether a camera took the LAN settings: the camera found by its MAC address among those the
// follow-up search listed, what it reports compared with what was sent, the form post's status
// line, and what the user is told.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ipv4.h"
#include "discovery/device_table.h"
#include "lan/lan_outcome.h"

namespace seekmark {
namespace {

using namespace std::string_literals;

// Takes the parsed value without checking it, so every literal handed to these helpers must be a
// well-formed dotted address or the test fails at the call.
Ipv4 Ip(const char* dotted) {
    return ParseIpv4(dotted).value();
}

// The two MACs differ only in their last byte, so a match on anything short of all six bytes would
// confuse the two cameras in the cases below.
constexpr std::array<std::uint8_t, 6> kMac{0x02, 0x53, 0x4D, 0x00, 0x00, 0x01};
constexpr std::array<std::uint8_t, 6> kOtherMac{0x02, 0x53, 0x4D, 0x00, 0x00, 0x02};

// The record starts value-initialised, so fields not set here stay zero. StaticIp is stored as 1
// or 0, the form the search listing holds.
DeviceRecord Listed(const std::array<std::uint8_t, 6>& mac, bool staticIp, const char* ip,
                    const char* mask, const char* gateway) {
    DeviceRecord d{};
    std::copy(mac.begin(), mac.end(), d.MacAddress);
    d.StaticIp = staticIp ? 1 : 0;
    d.IpAddress = Ip(ip);
    d.SubnetMask = Ip(mask);
    d.Gateway = Ip(gateway);
    return d;
}

// Every sent setting is for kMac with a fixed address, which is the camera the cases look up by
// its MAC address.
LanSent Fixed(const char* ip, const char* mask, const char* gateway) {
    LanSent sent;
    sent.mac = kMac;
    sent.staticIp = true;
    sent.ip = Ip(ip);
    sent.mask = Ip(mask);
    sent.gateway = Ip(gateway);
    return sent;
}

// The addresses keep their Fixed values on purpose: the DHCP cases below list the camera elsewhere
// and expect no address mismatch, which shows the addresses are ignored once staticIp is false.
LanSent Dhcp() {
    LanSent sent = Fixed("10.0.0.9", "255.0.0.0", "10.0.0.1");
    sent.staticIp = false;
    return sent;
}

// Each expected mismatch reads label, sent text, reported text. The DHCP label carries "OFF" for a
// fixed address and "ON" for DHCP, so asking for a fixed address from a camera listed with
// StaticIp 0 yields {"DHCP", "OFF", "ON"}.
TEST(LanOutcome, ComparesTheCameraListedUnderItsMac) {
    const LanSent asked = Fixed("10.77.0.60", "255.255.255.0", "10.77.0.254");
    struct Case {
        const char* name;
        LanSent sent;
        std::vector<DeviceRecord> listed;
        bool found;
        std::vector<LanMismatch> mismatches;
    };
    // Two cases need care. "another camera at the asked address" shows the lookup goes by MAC: the
    // kOtherMac row has the asked address, but kMac's row is compared. In "listed without an
    // address", the sent settings are static while the record shows DHCP, yet nothing is reported.
    // An all-zero address means the record is not compared at all.
    const Case cases[] = {
        {"moved where it was asked",
         asked,
         {Listed(kMac, true, "10.77.0.60", "255.255.255.0", "10.77.0.254")},
         true,
         {}},
        {"stayed where it was",
         asked,
         {Listed(kMac, true, "10.77.0.20", "255.255.255.0", "0.0.0.0")},
         true,
         {{"IP address", "10.77.0.60", "10.77.0.20"}, {"gateway", "10.77.0.254", "0.0.0.0"}}},
        {"took the address but not the mask",
         asked,
         {Listed(kMac, true, "10.77.0.60", "255.255.0.0", "10.77.0.254")},
         true,
         {{"subnet mask", "255.255.255.0", "255.255.0.0"}}},
        {"asked for a fixed address, stays on DHCP",
         asked,
         {Listed(kMac, false, "10.77.0.60", "255.255.255.0", "10.77.0.254")},
         true,
         {{"DHCP", "OFF", "ON"}}},
        {"another camera at the asked address is not this one",
         asked,
         {Listed(kOtherMac, true, "10.77.0.60", "255.255.255.0", "10.77.0.254"),
          Listed(kMac, true, "10.77.0.20", "255.255.255.0", "10.77.0.254")},
         true,
         {{"IP address", "10.77.0.60", "10.77.0.20"}}},
        {"found further down the list",
         asked,
         {Listed(kOtherMac, true, "10.77.0.30", "255.255.255.0", "0.0.0.0"),
          Listed(kMac, true, "10.77.0.60", "255.255.255.0", "10.77.0.254")},
         true,
         {}},
        {"not listed, only a camera whose MAC differs in its last byte",
         asked,
         {Listed(kOtherMac, true, "10.77.0.60", "255.255.255.0", "10.77.0.254")},
         false,
         {}},
        {"nothing listed", asked, {}, false, {}},
        {"listed without an address: a reply too short to carry one tells nothing",
         asked,
         {Listed(kMac, false, "0.0.0.0", "0.0.0.0", "0.0.0.0")},
         true,
         {}},
        {"DHCP taken: the address is the server's choice",
         Dhcp(),
         {Listed(kMac, false, "192.168.5.77", "255.255.255.0", "192.168.5.1")},
         true,
         {}},
        {"DHCP not taken: only the flag is compared",
         Dhcp(),
         {Listed(kMac, true, "192.168.5.77", "255.255.255.0", "192.168.5.1")},
         true,
         {{"DHCP", "ON", "OFF"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The listed vector is searched in order until a record with the sent MAC turns up, as the
        // "found further down the list" case requires.
        const LanComparison result = CompareLanOutcome(c.sent, c.listed);
        EXPECT_EQ(result.found, c.found);
        // The whole vector is compared, so both the count and the order of mismatches matter. When
        // IP address and gateway both differ, the IP address comes first.
        EXPECT_EQ(result.mismatches, c.mismatches);
    }
}

// A status line is accepted only when it starts with upper-case "HTTP/" and a version, then
// exactly one blank and exactly three digits from 100 to 599. Anything after the next blank is the
// reason, kept byte for byte and possibly empty.
TEST(LanOutcome, ReadsTheStatusLine) {
    struct Case {
        const char* name;
        std::string line;
        std::optional<int> code;
        std::string reason;
    };
    const Case cases[] = {
        {"success", "HTTP/1.1 200 OK", 200, "OK"},
        {"HTTP/1.0, reason of several words", "HTTP/1.0 500 Internal Server Error", 500,
         "Internal Server Error"},
        {"no reason", "HTTP/1.1 401", 401, ""},
        {"empty reason after the blank", "HTTP/1.1 404 ", 404, ""},
        {"reason kept as sent", "HTTP/1.1 400 bad\x01\xFF", 400, "bad\x01\xFF"},
        {"two digits", "HTTP/1.1 20 OK", std::nullopt, ""},
        {"four digits", "HTTP/1.1 2000 OK", std::nullopt, ""},
        {"below 100", "HTTP/1.1 099 Low", std::nullopt, ""},
        {"above 599", "HTTP/1.1 600 High", std::nullopt, ""},
        {"two blanks before the code", "HTTP/1.1  200 OK", std::nullopt, ""},
        {"another protocol", "ICY 200 OK", std::nullopt, ""},
        {"lower-case name", "http/1.1 200 OK", std::nullopt, ""},
        {"a body line", "<html><body>Setting OK</body></html>", std::nullopt, ""},
        {"empty", "", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto status = ParseHttpStatusLine(c.line);
        // ASSERT stops the case when presence differs, so *c.code is only read when an expected
        // code exists.
        ASSERT_EQ(status.has_value(), c.code.has_value());
        if (status) {
            EXPECT_EQ(status->code, *c.code);
            EXPECT_EQ(status->reason, c.reason);
        }
    }
}

// No message is expected when the camera reports what was sent and its answer is absent or a 2xx
// or 3xx status. A 100 status still counts as an error. A mismatch gives stayedText, preceded by
// the status paragraph and a blank line only when the status is an error.
TEST(LanOutcome, TellsTheUserWhatTheCameraDidAndSaid) {
    const LanSent asked = Fixed("10.77.0.60", "255.255.255.0", "10.77.0.254");
    const std::vector<DeviceRecord> moved = {
        Listed(kMac, true, "10.77.0.60", "255.255.255.0", "10.77.0.254")};
    const std::vector<DeviceRecord> stayed = {
        Listed(kMac, true, "10.77.0.20", "255.255.255.0", "10.77.0.254")};
    // The gateway matches in the stayed listing, so only the IP address line appears.
    const std::string stayedText = "The camera did not take the new settings:\n"
                                   "IP address: sent 10.77.0.60, the camera reports 10.77.0.20";
    struct Case {
        const char* name;
        std::vector<DeviceRecord> listed;
        std::string answer;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"moved, no answer read", moved, "", std::nullopt},
        {"moved, answered OK", moved, "HTTP/1.1 200 OK", std::nullopt},
        {"moved, answered with a redirect", moved, "HTTP/1.0 302 Found", std::nullopt},
        {"stayed", stayed, "", stayedText},
        {"stayed although it answered OK", stayed, "HTTP/1.1 200 OK", stayedText},
        {"stayed and refused", stayed, "HTTP/1.1 401 Unauthorized",
         "The camera answered the new settings with status 401 (Unauthorized).\n\n" + stayedText},
        {"moved but answered an error", moved, "HTTP/1.1 500 Internal Server Error",
         "The camera answered the new settings with status 500 (Internal Server Error).\n\n"
         "It reports the settings that were sent."},
        {"error status without a reason", moved, "HTTP/1.1 503",
         "The camera answered the new settings with status 503.\n\n"
         "It reports the settings that were sent."},
        {"interim status is no success", moved, "HTTP/1.1 100 Continue",
         "The camera answered the new settings with status 100 (Continue).\n\n"
         "It reports the settings that were sent."},
        {"camera bytes outside printable ASCII shown as '?'", moved,
         "HTTP/1.1 400 Bad\tR\xC3\xA9q\x7F",
         "The camera answered the new settings with status 400 (Bad?R??q?).\n\n"
         "It reports the settings that were sent."},
        {"an answer that is no status line", moved, "Setting\x1B[2J OK",
         "The camera's answer to the new settings was not an HTTP status line: "
         "\"Setting?[2J OK\".\n\n"
         "It reports the settings that were sent."},
        {"not found",
         {},
         "",
         "The search after the change found no camera with the MAC address 02-53-4D-00-00-01, "
         "so whether it took the new settings is not known."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is an optional string, so std::nullopt in a case asserts that nothing is
        // shown to the user.
        EXPECT_EQ(LanOutcomeMessage(asked, c.listed, c.answer), c.message);
    }
}

} // namespace
} // namespace seekmark
