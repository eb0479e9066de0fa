// Batch set-up: reading a plan file (each malformed form names its line), the range plan, the
// dry run's refusals, what goes out for each camera, the send pass, and the check of each camera
// by MAC after the follow-up search.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/ipv4.h"
#include "camhttp/capability_checks.h"
#include "discovery/device_table.h"
#include "lan/batch_check.h"
#include "lan/batch_operations.h"
#include "lan/batch_plan.h"
#include "lan/batch_result.h"
#include "lan/batch_summary.h"
#include "lan/lan_set_packet.h"

namespace seekmark {
namespace {

using namespace std::string_literals;

// value() throws std::bad_optional_access on text that does not parse, so a mistyped address fails
// the test instead of becoming another value.
Ipv4 Ip(const char* dotted) {
    return ParseIpv4(dotted).value();
}

// Every test MAC shares these five leading bytes; FormatMac shows Mac(3) as "02-53-4D-00-00-03",
// and tests pick a camera's entry by MacAddress[5].
MacBytes Mac(std::uint8_t last) {
    return MacBytes{0x02, 0x53, 0x4D, 0x00, 0x00, last};
}

// The seven required CSV columns in order; a row of six or eight fields fails with "expected 7".
const std::string kHeader = "mac,mode,ip,mask,gateway,dns1,dns2\n";

// ---------------------------------------------------------------------------------------------
// The plan file

TEST(BatchPlanParse, ReadsCsvAndJsonAlike) {
    const std::string csv =
        "\xEF\xBB\xBFmac,mode,ip,mask,gateway,dns1,dns2,user,password,new_password\r\n"
        "02-53-4d-00-00-01,static,10.1.2.100,255.255.255.0,10.1.2.1,,8.8.4.4,,,\r\n"
        "\r\n"
        "02:53:4D:00:00:02,dhcp,,,,,,root,\"p,a\"\"ss\",\"new pw\"\r\n";
    const std::string json = R"([
  {"mac": "02-53-4d-00-00-01", "mode": "static", "ip": "10.1.2.100", "mask": "255.255.255.0",
   "gateway": "10.1.2.1", "dns1": null, "dns2": "8.8.4.4"},

  {"mac": "02:53:4D:00:00:02", "mode": "dhcp", "user": "root", "password": "p,a\"ss",
   "new_password": "new\u0020pw"}
])";
    for (const auto& [name, text, secondLine] :
         {std::tuple{"csv", csv, 4}, std::tuple{"json", json, 5}}) {
        SCOPED_TRACE(name);
        const PlanParseResult result = ParsePlan(text);
        ASSERT_TRUE(result.plan) << DescribePlanError(result.error);
        ASSERT_EQ(result.plan->entries.size(), 2u);
        const PlanEntry& fixed = result.plan->entries[0];
        EXPECT_EQ(fixed.mac, Mac(1));
        EXPECT_TRUE(fixed.staticIp);
        EXPECT_EQ(fixed.ip, Ip("10.1.2.100"));
        EXPECT_EQ(fixed.mask, Ip("255.255.255.0"));
        EXPECT_EQ(fixed.gateway, Ip("10.1.2.1"));
        EXPECT_EQ(fixed.dns1, std::nullopt); // keep
        EXPECT_EQ(fixed.dns2, Ip("8.8.4.4"));
        EXPECT_EQ(fixed.userName, std::nullopt);
        EXPECT_EQ(fixed.line, 2);
        const PlanEntry& dhcp = result.plan->entries[1];
        EXPECT_EQ(dhcp.mac, Mac(2));
        EXPECT_FALSE(dhcp.staticIp);
        // A DHCP entry leaves ip at 0.
        EXPECT_EQ(dhcp.ip, 0u);
        EXPECT_EQ(dhcp.userName, "root"s);
        EXPECT_EQ(dhcp.password, "p,a\"ss"s); // exactly as written, nothing cut
        EXPECT_EQ(dhcp.newPassword, "new pw"s);
        EXPECT_EQ(dhcp.line, secondLine);
    }
}

TEST(BatchPlanParse, EachMalformedFormNamesItsLine) {
    const std::string good = "02-53-4D-00-00-01,static,10.1.2.100,255.255.255.0,10.1.2.1,,\n";
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* says; // part of the message
    };
    // The line is 0 for faults of the whole file and otherwise the line holding the fault, blank
    // lines counted: "bad MAC" is on 4 because the blank line is 3. A duplicate is reported on the
    // later line and names the earlier one. Mode is case-sensitive, a leading blank spoils an
    // address, a DHCP row may not carry an ip, and a static one needs a non-zero mask. "too large"
    // exceeds kMaxPlanFileBytes by the header's length.
    const Case cases[] = {
        {"empty file", "", 0, "empty"},
        {"header only", kHeader, 0, "no camera"},
        {"wrong header", "mac,mode,ip,mask,gw,dns1,dns2\n" + good, 1, "header"},
        {"unknown extra column", "mac,mode,ip,mask,gateway,dns1,dns2,colour\n" + good, 1,
         "unknown column"},
        {"too few fields", kHeader + good + "02-53-4D-00-00-02,dhcp,,,,\n", 3, "expected 7"},
        {"too many fields", kHeader + "02-53-4D-00-00-02,dhcp,,,,,,\n", 2, "expected 7"},
        {"bad MAC", kHeader + good + "\n02-53-4D-00-00,dhcp,,,,,\n", 4, "mac"},
        {"MAC with mixed separators", kHeader + "02-53:4D-00-00-02,dhcp,,,,,\n", 2, "mac"},
        {"unknown mode", kHeader + "02-53-4D-00-00-02,Static,10.1.2.9,255.0.0.0,10.0.0.1,,\n", 2,
         "mode"},
        {"address with dhcp", kHeader + "02-53-4D-00-00-02,dhcp,10.1.2.9,,,,\n", 2, "ip"},
        {"static without address", kHeader + "02-53-4D-00-00-02,static,,255.0.0.0,10.0.0.1,,\n", 2,
         "ip"},
        {"mask of zeros", kHeader + "02-53-4D-00-00-02,static,10.1.2.9,0.0.0.0,10.0.0.1,,\n", 2,
         "mask"},
        {"address with blank",
         kHeader + "02-53-4D-00-00-02,static, 10.1.2.9,255.0.0.0,10.0.0.1,,\n", 2, "ip"},
        {"bad DNS", kHeader + "02-53-4D-00-00-02,dhcp,,,,10.0.0.256,\n", 2, "dns1"},
        {"unclosed quote", kHeader + good + "02-53-4D-00-00-02,dhcp,,,,,\"8.8.8.8\n", 3,
         "not closed"},
        {"quote inside field", kHeader + "02-53-4D-00-00-02,dhcp,,,,,8\"8\n", 2, "quote"},
        {"not UTF-8",
         "mac,mode,ip,mask,gateway,dns1,dns2,password\n" + "02-53-4D-00-00-02,dhcp,,,,,,p\xE9w\n"s,
         2, "UTF-8"},
        {"same MAC twice", kHeader + good + "02-53-4d-00-00-01,dhcp,,,,,\n", 3, "line 2"},
        {"same address twice",
         kHeader + good + "02-53-4D-00-00-02,static,10.1.2.100,255.255.255.0,10.1.2.1,,\n", 3,
         "line 2"},
        {"json object, not an array", "{\"mac\": \"02-53-4D-00-00-01\"}", 1, "'['"},
        {"json unknown key",
         "[\n{\"mac\": \"02-53-4D-00-00-01\", \"mode\": \"dhcp\",\n \"ipp\": \"\"}]", 3,
         "unknown key"},
        {"json number value", "[\n\n{\"mac\": \"02-53-4D-00-00-01\", \"mode\": 1}]", 3, "string"},
        {"json key twice", "[{\"mac\": \"02-53-4D-00-00-01\", \"mac\": null, \"mode\": \"dhcp\"}]",
         1, "twice"},
        {"json bad entry",
         "[\n{\"mac\": \"02-53-4D-00-00-01\", \"mode\": \"dhcp\"},\n"
         "{\"mac\": \"02-53-4D-00-00-02\", \"mode\": \"auto\"}]",
         3, "mode"},
        {"json lone surrogate",
         "[{\"mac\": \"02-53-4D-00-00-01\", \"mode\": \"dhcp\", "
         "\"password\": \"\\ud800\"}]",
         1, "surrogate"},
        {"json trailing text", "[{\"mac\": \"02-53-4D-00-00-01\", \"mode\": \"dhcp\"}]\nx", 2,
         "after"},
        {"too large", kHeader + std::string(kMaxPlanFileBytes, '\n'), 0, "larger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanParseResult result = ParsePlan(c.text);
        ASSERT_FALSE(result.plan);
        // The line and a fragment of the message are both checked, so a fault placed on the wrong
        // line fails even when the wording fits.
        EXPECT_EQ(result.error.line, c.line) << result.error.message;
        EXPECT_NE(result.error.message.find(c.says), std::string::npos) << result.error.message;
    }
}

// ---------------------------------------------------------------------------------------------
// The range plan

TEST(BatchRangePlan, HandsOutFreeAddressesInListOrder) {
    // Listed 3, 1, 2; the plan must keep that order rather than sort by MAC.
    const std::vector<MacBytes> cameras = {Mac(3), Mac(1), Mac(2)};
    const std::set<Ipv4> busy = {Ip("10.1.2.100"), Ip("10.1.2.102")};
    // Fields in order are first address, mask, gateway, DNS1 and DNS2; each entry takes the mask,
    // gateway and DNS from here.
    RangeRequest request{Ip("10.1.2.100"), Ip("255.255.255.0"), Ip("10.1.2.101"), Ip("10.1.2.1"),
                         std::nullopt};
    const RangePlanResult result =
        MakeRangePlan(cameras, request, [&](Ipv4 a) { return busy.count(a) > 0; });
    ASSERT_TRUE(result.plan) << result.error;
    ASSERT_EQ(result.plan->entries.size(), 3u);
    // .100 answers, .101 is the gateway, .102 answers.
    const char* expected[] = {"10.1.2.103", "10.1.2.104", "10.1.2.105"};
    for (std::size_t i = 0; i < 3; ++i) {
        const PlanEntry& e = result.plan->entries[i];
        EXPECT_EQ(e.mac, cameras[i]);
        EXPECT_TRUE(e.staticIp);
        EXPECT_EQ(e.ip, Ip(expected[i]));
        EXPECT_EQ(e.mask, Ip("255.255.255.0"));
        EXPECT_EQ(e.gateway, Ip("10.1.2.101"));
        EXPECT_EQ(e.dns1, Ip("10.1.2.1"));
        EXPECT_EQ(e.dns2, std::nullopt);
    }
}

TEST(BatchRangePlan, RefusesWhatCannotWork) {
    const std::vector<MacBytes> three = {Mac(1), Mac(2), Mac(3)};
    struct Case {
        const char* name;
        const char *first, *mask, *gateway;
        const char* says;
    };
    const Case cases[] = {
        {"runs out before the broadcast address", "10.1.2.253", "255.255.255.0", "10.1.2.1",
         "after 2 of 3"},
        {"zero gateway", "10.1.2.100", "255.255.255.0", "0.0.0.0", "invalid"},
        {"holey mask", "10.1.2.100", "255.0.255.0", "10.1.2.1", "contiguous"},
        {"gateway elsewhere", "10.1.2.100", "255.255.255.0", "10.1.3.1", "outside"},
        {"no host addresses", "10.1.2.100", "255.255.255.254", "10.1.2.101", "no addresses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RangePlanResult result =
            MakeRangePlan(three, RangeRequest{Ip(c.first), Ip(c.mask), Ip(c.gateway), {}, {}}, {});
        EXPECT_FALSE(result.plan);
        EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
    }
}

// Each address is probed once, whether the hooks ask each on its own, ask a set together, or
// have a set hook that cannot ask (then each is asked on its own).
TEST(BatchRangePlan, OnTheNetworkSkipsListedCamerasAndProbesEachAddressOnce) {
    // With every third address answering, forty free addresses run up to .161, so about sixty
    // probes are made and a repeat would show.
    std::vector<MacBytes> cameras;
    for (std::uint8_t i = 1; i <= 40; ++i)
        cameras.push_back(Mac(i));
    // A listed camera already sits at .101, which the plan must skip without probing.
    ListedCamera listed;
    listed.device.IpAddress = Ip("10.1.2.101");
    const std::vector<ListedCamera> list = {listed};
    // Every third address from .100 answers.
    const auto answers = [](Ipv4 a) {
        return (Ipv4ToHostValue(a) - Ipv4ToHostValue(Ip("10.1.2.100"))) % 3 == 0;
    };
    // EachAlone leaves the set hook unset, Together answers the whole set, and TogetherCannot
    // returns nullopt so that each address goes back to addressAnswers.
    enum class Asked { EachAlone, Together, TogetherCannot };
    for (const Asked asked : {Asked::EachAlone, Asked::Together, Asked::TogetherCannot}) {
        SCOPED_TRACE(static_cast<int>(asked));
        std::mutex lock;
        std::vector<Ipv4> probed;
        int alone = 0;
        int sets = 0;
        BatchProbeHooks hooks;
        // Guards the shared record with the lock so that addressAnswers may be called from more
        // than one thread.
        hooks.addressAnswers = [&](Ipv4 a) {
            const std::lock_guard guard(lock);
            probed.push_back(a);
            ++alone;
            return answers(a);
        };
        if (asked != Asked::EachAlone) {
            hooks.addressSetAnswers = [&](std::span<const Ipv4> addresses)
                -> std::optional<std::vector<std::optional<bool>>> {
                ++sets;
                if (asked == Asked::TogetherCannot)
                    return std::nullopt;
                std::vector<std::optional<bool>> result;
                for (const Ipv4 a : addresses) {
                    probed.push_back(a);
                    result.push_back(answers(a));
                }
                return result;
            };
        }
        const RangePlanResult result = MakeRangePlanOnNetwork(
            cameras, RangeRequest{Ip("10.1.2.100"), Ip("255.255.255.0"), Ip("10.1.2.1"), {}, {}},
            list, hooks);
        ASSERT_TRUE(result.plan) << result.error;
        ASSERT_EQ(result.plan->entries.size(), 40u);
        // Offsets divisible by 3 answer and .101 is listed, so the expected plan starts .102,
        // .104, .105, .107 and ends at .161.
        std::vector<std::string> expected;
        for (std::uint32_t v = Ipv4ToHostValue(Ip("10.1.2.100")); expected.size() < 40; ++v) {
            const std::uint32_t offset = v - Ipv4ToHostValue(Ip("10.1.2.100"));
            if (offset % 3 != 0 && Ipv4FromHostValue(v) != Ip("10.1.2.101"))
                expected.push_back(FormatIpv4(Ipv4FromHostValue(v)));
        }
        for (std::size_t i = 0; i < 40; ++i)
            EXPECT_EQ(FormatIpv4(result.plan->entries[i].ip), expected[i]) << i;
        // Sorting puts a repeated address beside itself, so adjacent_find finding nothing means no
        // address was probed twice.
        std::vector<Ipv4> sorted = probed;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "probed twice";
        EXPECT_EQ(std::count(probed.begin(), probed.end(), Ip("10.1.2.101")), 0)
            << "a listed camera's address needs no probe";
        // In Together every answer came through the set; otherwise every probe came alone,
        // including the TogetherCannot fallback.
        if (asked == Asked::Together) {
            EXPECT_EQ(alone, 0) << "asked alone what was asked together";
        } else {
            EXPECT_EQ(alone, static_cast<int>(probed.size()));
        }
        // The set hook is used whenever one is given, even when it then cannot ask.
        EXPECT_EQ(sets > 0, asked != Asked::EachAlone);
    }
}

// ---------------------------------------------------------------------------------------------
// The dry run

ListedCamera Camera(std::uint8_t last, const char* ip, const char* info = "20") {
    ListedCamera c;
    const MacBytes mac = Mac(last);
    std::copy(mac.begin(), mac.end(), c.device.MacAddress);
    std::memcpy(c.device.InfoVersion, info, 2);
    std::snprintf(c.device.DeviceTitle, sizeof c.device.DeviceTitle, "Cam %u",
                  static_cast<unsigned>(last));
    c.device.StaticIp = 1;
    c.device.IpAddress = Ip(ip);
    c.device.SubnetMask = Ip("255.255.255.0");
    c.device.Gateway = Ip("192.168.1.1");
    c.device.NetworkType = 1;
    c.credentials.PrimaryDns = Ip("192.168.1.53");
    c.credentials.SecondaryDns = Ip("0.0.0.0");
    return c;
}

PlanEntry Static(std::uint8_t last, const char* ip, int line = 0) {
    PlanEntry e;
    e.mac = Mac(last);
    e.staticIp = true;
    e.ip = Ip(ip);
    e.mask = Ip("255.255.255.0");
    e.gateway = Ip("10.1.2.1");
    e.line = line;
    return e;
}

// The batch-wide login, with no new password unless a test adds one.
BatchLogin Login() {
    BatchLogin login;
    login.userName = "admin";
    login.password = "secret";
    return login;
}

TEST(BatchCheck, EachRefusalWithItsReason) {
    struct Case {
        const char* name;
        std::vector<ListedCamera> listed;
        std::vector<PlanEntry> entries;
        BatchLogin login;
        std::set<std::string> answering; // addresses the probe finds in use
        BatchStatus status;              // of the first row
        const char* says;
    };
    // Each setup breaks one rule: a zero gateway, a 32-character user name, a new password above
    // U+00FF, a '&' in a form-post password, and a 16-character new password that is too long once
    // escaped.
    PlanEntry zeroGateway = Static(1, "10.1.2.100");
    zeroGateway.gateway = 0;
    PlanEntry longUser = Static(1, "10.1.2.100");
    longUser.userName = std::string(32, 'u');
    PlanEntry wideNewPassword = Static(1, "10.1.2.100");
    wideNewPassword.newPassword = "\xE2\x82\xAC"; // U+20AC: no camera byte
    PlanEntry formAmpersand = Static(1, "10.1.2.100");
    formAmpersand.password = "a&b";
    BatchLogin longNewPassword = Login();
    longNewPassword.newPassword = "0123456789abcdef";
    const std::vector<ListedCamera> one = {Camera(1, "192.168.1.168")};
    const Case cases[] = {
        {"camera not found",
         one,
         {Static(9, "10.1.2.100")},
         Login(),
         {},
         BatchStatus::NotFound,
         "not found"},
        {"address twice in a plan made in code",
         one,
         {Static(1, "10.1.2.100", 2), Static(9, "10.1.2.100", 5)},
         Login(),
         {},
         BatchStatus::Refused,
         "also planned on line 5"},
        {"zero gateway",
         one,
         {zeroGateway},
         Login(),
         {},
         BatchStatus::Refused,
         "The data is invalid! (gateway)"},
        {"user name the packet cannot carry",
         one,
         {longUser},
         Login(),
         {},
         BatchStatus::Refused,
         "user name is too long"},
        {"new password too long once escaped",
         one,
         {Static(1, "10.1.2.100")},
         longNewPassword,
         {},
         BatchStatus::Refused,
         "new password is too long"},
        {"character above U+00FF",
         one,
         {wideNewPassword},
         Login(),
         {},
         BatchStatus::Refused,
         "new password cannot be sent"},
        {"form post cannot carry '&'",
         {Camera(1, "192.168.1.168", "10")},
         {formAmpersand},
         Login(),
         {},
         BatchStatus::Refused,
         "'&'"},
        {"address of another listed camera",
         {Camera(1, "192.168.1.168"), Camera(2, "10.1.2.100")},
         {Static(1, "10.1.2.100")},
         Login(),
         {},
         BatchStatus::Refused,
         "in use by camera 02-53-4D-00-00-02"},
        {"address something answers for",
         one,
         {Static(1, "10.1.2.100")},
         Login(),
         {"10.1.2.100"},
         BatchStatus::Refused,
         "10.1.2.100 is in use"},
        {"form post camera sharing its address",
         {Camera(1, "192.168.1.168", "10"), Camera(2, "192.168.1.168")},
         {Static(1, "10.1.2.100")},
         Login(),
         {},
         BatchStatus::Refused,
         "cannot tell them apart"},
        {"listed at 0.0.0.0",
         {Camera(1, "0.0.0.0")},
         {Static(1, "10.1.2.100")},
         Login(),
         {},
         BatchStatus::Refused,
         "0.0.0.0"},
        // What is not refused: a camera's own current address answering, packet cameras sharing
        // one factory address.
        {"its own address answers",
         {Camera(1, "10.1.2.100")},
         {Static(1, "10.1.2.100")},
         Login(),
         {"10.1.2.100"},
         BatchStatus::Ready,
         ""},
        {"packet cameras sharing an address",
         {Camera(1, "192.168.1.168"), Camera(2, "192.168.1.168")},
         {Static(1, "10.1.2.100")},
         Login(),
         {},
         BatchStatus::Ready,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        const std::vector<BatchRow> rows =
            CheckBatchPlan(BatchPlan{c.entries}, c.listed, c.login, BatchObservations{[&](Ipv4 a) {
                               asked.push_back(FormatIpv4(a));
                               return c.answering.count(FormatIpv4(a)) > 0;
                           }});
        ASSERT_EQ(rows.size(), c.entries.size());
        EXPECT_EQ(rows[0].status, c.status) << rows[0].detail;
        EXPECT_NE(rows[0].detail.find(c.says), std::string::npos) << rows[0].detail;
        // find("") matches any string, so the says check proves nothing for Ready rows; their
        // detail must be empty instead.
        if (c.status == BatchStatus::Ready) {
            EXPECT_TRUE(rows[0].detail.empty());
        }
    }
}

TEST(BatchCheck, WhatGoesOutKeepsTheCamerasValuesByteForByte) {
    ListedCamera packetCamera = Camera(1, "192.168.1.168");
    packetCamera.credentials.SecondaryDns = Ip("192.168.1.54");
    const ListedCamera formCamera = Camera(2, "192.168.1.169", "10");
    PlanEntry fixed = Static(1, "10.1.2.100", 2);
    fixed.dns2 = Ip("9.9.9.9");
    fixed.newPassword = "n\xC3\xA9w"; // "néw"
    PlanEntry dhcp;
    dhcp.mac = Mac(2);
    dhcp.line = 3;
    dhcp.userName = "root";
    const std::vector<ListedCamera> listed = {packetCamera, formCamera};
    // No observations are given, so nothing is probed. Camera 2's DHCP entry sends the entry's
    // user "root" in place of "admin" and no password change, since neither the entry nor the
    // login has a new password.
    const std::vector<BatchRow> rows =
        CheckBatchPlan(BatchPlan{{fixed, dhcp}}, listed, Login(), {});
    ASSERT_EQ(rows.size(), 2u);

    const BatchRow& p = rows[0];
    ASSERT_EQ(p.status, BatchStatus::Ready) << p.detail;
    EXPECT_EQ(p.channel, LanChannel::SetPacket);
    EXPECT_EQ(p.packet.mac, Mac(1));
    EXPECT_EQ(p.packet.userName, "admin");
    EXPECT_EQ(p.packet.password, "secret");
    EXPECT_TRUE(p.packet.changePassword);
    EXPECT_EQ(p.packet.newPassword, "n\xE9w"); // one camera byte for é
    EXPECT_EQ(p.packet.ip, Ip("10.1.2.100"));
    EXPECT_EQ(p.packet.dns1, Ip("192.168.1.53")); // kept: the camera's own
    EXPECT_EQ(p.packet.dns2, Ip("9.9.9.9"));

    const BatchRow& f = rows[1];
    ASSERT_EQ(f.status, BatchStatus::Ready) << f.detail;
    EXPECT_EQ(f.channel, LanChannel::FormPost);
    EXPECT_EQ(f.formAddress, Ip("192.168.1.169"));
    EXPECT_FALSE(f.form.staticIp);
    EXPECT_EQ(f.form.userName, "root");
    EXPECT_EQ(f.form.networkType, 1);
    // DHCP sends the camera's current values, as the wizard's controls hold them.
    EXPECT_EQ(f.form.ip, Ip("192.168.1.169"));
    EXPECT_EQ(f.form.gateway, Ip("192.168.1.1"));
    EXPECT_EQ(f.form.dns1, Ip("192.168.1.53"));
    EXPECT_FALSE(f.form.changePassword);

    EXPECT_TRUE(LoginCheckApplies(p, listed));
    const std::vector<ListedCamera> shared = {packetCamera, Camera(3, "192.168.1.168")};
    EXPECT_FALSE(LoginCheckApplies(p, shared));
}

TEST(BatchCheck, ListedCamerasOfAListAreItsRowsAsSearched) {
    CameraList list;
    CredentialRecord dns{};
    dns.PrimaryDns = Ip("10.0.0.53");
    list.Add(Camera(2, "10.0.0.2").device, dns);
    list.Add(Camera(1, "10.0.0.1").device, {});
    list.RowsToTables();
    // A row's own fields in the device table are not the camera's.
    list.Tables().DeviceTable[0].IpAddress = Ip("10.9.9.9");
    // "Cam 2" is added first, yet the result is in title order and each camera keeps its own
    // credential record.
    const std::vector<ListedCamera> listed = ListedCamerasOf(list);
    ASSERT_EQ(listed.size(), 2u); // in title order: "Cam 1", "Cam 2"
    EXPECT_EQ(listed[0].device.IpAddress, Ip("10.0.0.1"));
    EXPECT_EQ(listed[1].device.IpAddress, Ip("10.0.0.2"));
    EXPECT_EQ(listed[1].credentials.PrimaryDns, Ip("10.0.0.53"));
}

// Only well-formed UTF-8 whose code points fit in one byte converts: plain text passes through and
// each two-byte form becomes a single byte.
TEST(BatchCheck, CameraBytesOfUtf8RefusesWhatNoByteCarries) {
    EXPECT_EQ(CameraBytesOfUtf8("plain"), "plain"s);
    EXPECT_EQ(CameraBytesOfUtf8("\xC3\xBF\xC2\x80"), "\xFF\x80"s);
    EXPECT_EQ(CameraBytesOfUtf8("\xE2\x82\xAC"), std::nullopt); // U+20AC
    EXPECT_EQ(CameraBytesOfUtf8("\xE9"), std::nullopt);         // Latin-1, not UTF-8
    EXPECT_EQ(CameraBytesOfUtf8("\xC3"), std::nullopt);         // cut sequence
    EXPECT_EQ(CameraBytesOfUtf8("\xC0\xA0"), std::nullopt);     // overlong
}

// ---------------------------------------------------------------------------------------------
// Sending and verification

struct Recorder {
    // Each sent set packet, copied into a fixed kLanSetPacketSize array.
    std::vector<std::array<std::uint8_t, kLanSetPacketSize>> packets;
    std::vector<std::pair<Ipv4, std::string>> posts;
    // connects and answer shape every form-post delivery; afterSearch and searchFailure are what
    // the follow-up search reports, and searchDelays keeps each delay it was given.
    bool connects = true;
    std::string answer = "HTTP/1.1 200 OK";
    std::vector<int> searchDelays;
    std::vector<ListedCamera> afterSearch;
    std::string searchFailure;

    // The hooks capture this, so the Recorder must outlive every call made through them.
    BatchApplyHooks Hooks() {
        BatchApplyHooks hooks;
        hooks.send.sendPacket = [this](std::span<const std::uint8_t> packet) {
            std::array<std::uint8_t, kLanSetPacketSize> copy{};
            std::copy(packet.begin(), packet.end(), copy.begin());
            packets.push_back(copy);
        };
        hooks.send.sendFormPost = [this](Ipv4 address, std::string_view request) {
            posts.emplace_back(address, std::string(request));
            // A post without a connection returns no answer text, whatever answer holds.
            return ConfigMngDelivery{connects, connects ? answer : ""};
        };
        hooks.followUpSearch = [this](int delayMs) {
            searchDelays.push_back(delayMs);
            return FollowUpSearchResult{afterSearch, searchFailure};
        };
        return hooks;
    }
};

ListedCamera Moved(ListedCamera camera, const char* ip, const char* gateway = "10.1.2.1") {
    camera.device.IpAddress = Ip(ip);
    camera.device.Gateway = Ip(gateway);
    return camera;
}

TEST(BatchApply, OnePassOneSearchEachCameraCheckedByMac) {
    // Three packet cameras share the factory address; a fourth takes the form post.
    const std::vector<ListedCamera> before = {
        Camera(1, "192.168.1.168"), Camera(2, "192.168.1.168"), Camera(3, "192.168.1.168"),
        Camera(4, "192.168.1.170", "10"), Camera(5, "192.168.1.171")};
    // Camera 5 is listed but not planned, and the entry for camera 6 has no listed camera.
    const BatchPlan plan{{Static(1, "10.1.2.101"), Static(2, "10.1.2.102"), Static(3, "10.1.2.103"),
                          Static(4, "10.1.2.104"), Static(6, "10.1.2.106")}};
    std::vector<BatchRow> rows = CheckBatchPlan(plan, before, Login(), {});

    Recorder r;
    // Only cameras 1 and 4 report their planned addresses; camera 5, unplanned, reports what it
    // had.
    r.afterSearch = {Moved(before[0], "10.1.2.101"),
                     Moved(before[1], "192.168.1.168", "192.168.1.1"), // ignored the packet
                     // camera 3 did not answer the follow-up search
                     Moved(before[3], "10.1.2.104"), before[4]};
    const std::vector<BatchRow> result = ApplyBatch(rows, r.Hooks());

    EXPECT_EQ(r.packets.size(), 3u); // once each, no retry
    ASSERT_EQ(r.posts.size(), 1u);
    EXPECT_EQ(r.posts[0].first, Ip("192.168.1.170"));
    // The second packet is byte for byte what BuildLanSetPacket makes of the second row; the one
    // search waits 8000 ms first.
    EXPECT_EQ(r.packets[1], BuildLanSetPacket(rows[1].packet));
    EXPECT_EQ(r.searchDelays, std::vector<int>{8000});

    struct Expect {
        BatchStatus status;
        const char* says;
    };
    // Camera 2 is not taken, with both its reported and its sent address named. Camera 3 is not
    // found after sending, and camera 6 was never sent anything.
    const Expect expected[] = {
        {BatchStatus::Done, ""},
        {BatchStatus::NotTaken, "IP address 192.168.1.168 (sent 10.1.2.102)"},
        {BatchStatus::NotFound, "follow-up search"},
        {BatchStatus::Done, "200 OK"},
        {BatchStatus::NotFound, "camera not found"},
    };
    ASSERT_EQ(result.size(), 5u);
    for (std::size_t i = 0; i < result.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result[i].status, expected[i].status) << result[i].detail;
        EXPECT_NE(result[i].detail.find(expected[i].says), std::string::npos) << result[i].detail;
    }
    // Any row not done makes the exit status 1, while the first row alone, done, gives 0.
    EXPECT_EQ(BatchExitStatus(result), 1);
    EXPECT_EQ(BatchExitStatus(std::span(result).first(1)), 0);
}

TEST(BatchApply, WhatTheSearchDoesNotConfirmIsNeverDone) {
    const ListedCamera camera = Camera(1, "192.168.1.168");
    const ListedCamera form = Camera(2, "192.168.1.169", "10");
    struct Case {
        const char* name;
        ListedCamera listed;  // before
        ListedCamera reports; // after
        bool connects;
        std::string answer;
        BatchStatus status;
        const char* says;
    };
    const Case cases[] = {
        {"reports 0.0.0.0", camera, Moved(camera, "0.0.0.0"), true, "", BatchStatus::NotTaken,
         "no settings"},
        {"reports DHCP", camera,
         [&] {
             ListedCamera c = Moved(camera, "10.1.2.100");
             c.device.StaticIp = 0;
             return c;
         }(),
         true, "", BatchStatus::NotTaken, "DHCP"},
        {"other gateway", camera, Moved(camera, "10.1.2.100", "10.1.2.254"), true, "",
         BatchStatus::NotTaken, "gateway 10.1.2.254"},
        {"form post refused with 401", form, Moved(form, "10.1.2.100"), true,
         "HTTP/1.1 401 Unauthorized", BatchStatus::NotTaken, "401 Unauthorized"},
        // Nothing went out: refused, never "not taken".
        {"form post without connection", form, Moved(form, "10.1.2.100"), false, "",
         BatchStatus::Refused, "nothing was sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Picks the case's camera by its last MAC byte.
        PlanEntry entry = Static(c.listed.device.MacAddress[5], "10.1.2.100");
        const std::vector<ListedCamera> listed = {c.listed};
        Recorder r;
        r.connects = c.connects;
        r.answer = c.answer;
        r.afterSearch = {c.reports};
        const auto rows =
            ApplyBatch(CheckBatchPlan(BatchPlan{{entry}}, listed, Login(), {}), r.Hooks());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].status, c.status) << rows[0].detail;
        EXPECT_NE(rows[0].detail.find(c.says), std::string::npos) << rows[0].detail;
    }
}

TEST(BatchApply, ANewPasswordIsDoneOnlyOnceALoginWithItIsAccepted) {
    // Each camera moves as planned; what the login with the new password says decides.
    const ListedCamera packet = Camera(1, "192.168.1.168");
    const ListedCamera form = Camera(2, "192.168.1.169", "10");
    const ListedCamera other = Camera(3, "10.1.2.100");
    struct Case {
        const char* name;
        ListedCamera camera;
        bool newPassword;
        bool sharedAfter; // another camera reports the planned address after the move
        int login;        // what the login answers
        BatchStatus status;
        const char* says;
        bool asked; // a login went out
    };
    // A login answer of 1 ends Done, -1 ends not confirmed, and kStreamUnauthorized ends not
    // taken. When another camera reports the planned address, no login goes out. Without a new
    // password none is asked, even though the hook would refuse.
    const Case cases[] = {
        {"accepted", packet, true, false, 1, BatchStatus::Done, "", true},
        {"form post, accepted", form, true, false, 1, BatchStatus::Done, "200 OK", true},
        {"refused", packet, true, false, kStreamUnauthorized, BatchStatus::NotTaken,
         "new password was not taken", true},
        {"unreachable", packet, true, false, -1, BatchStatus::NotConfirmed,
         "did not answer a login", true},
        {"address shared after the move", packet, true, true, 1, BatchStatus::NotConfirmed,
         "another camera reports 10.1.2.100", false},
        {"no new password", packet, false, false, kStreamUnauthorized, BatchStatus::Done, "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ListedCamera> listed = {c.camera};
        BatchLogin login = Login();
        if (c.newPassword)
            login.newPassword = "n3w";
        Recorder r;
        r.afterSearch = {Moved(c.camera, "10.1.2.100")};
        if (c.sharedAfter)
            r.afterSearch.push_back(other);
        BatchApplyHooks hooks = r.Hooks();
        std::vector<std::string> asked;
        // Records where each login went and with which user and password: the planned address, the
        // batch user and the new password.
        hooks.checkLogin = [&](const ListedCamera& camera, const std::string& user,
                               const std::string& password) {
            asked.push_back(FormatIpv4(camera.device.IpAddress) + " " + user + ":" + password);
            return c.login;
        };
        const PlanEntry entry = Static(c.camera.device.MacAddress[5], "10.1.2.100");
        const auto rows = ApplyBatch(CheckBatchPlan(BatchPlan{{entry}}, listed, login, {}), hooks);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].status, c.status) << rows[0].detail;
        EXPECT_NE(rows[0].detail.find(c.says), std::string::npos) << rows[0].detail;
        EXPECT_EQ(asked, c.asked ? std::vector<std::string>{"10.1.2.100 admin:n3w"}
                                 : std::vector<std::string>{});
        // Only Done gives exit status 0.
        EXPECT_EQ(BatchExitStatus(rows), c.status == BatchStatus::Done ? 0 : 1);
    }
    EXPECT_EQ(BatchStatusText(BatchStatus::NotConfirmed), "sent, not confirmed");
}

TEST(BatchApply, SentRowsLeftUnverifiedAreNotConfirmedWithTheReason) {
    std::vector<BatchRow> rows(3);
    // Only the Sent row changes, taking the reason as its detail; the refused and done rows keep
    // theirs.
    rows[0].status = BatchStatus::Sent;
    rows[1].status = BatchStatus::Refused;
    rows[1].detail = "address 10.1.2.102 is in use";
    rows[2].status = BatchStatus::Done;
    MarkSentNotConfirmed(rows, "cancelled before the follow-up search");
    EXPECT_EQ(rows[0].status, BatchStatus::NotConfirmed);
    EXPECT_EQ(rows[0].detail, "cancelled before the follow-up search");
    EXPECT_EQ(rows[1].detail, "address 10.1.2.102 is in use");
    EXPECT_EQ(rows[2].status, BatchStatus::Done);
}

// A follow-up search that did not run to its end confirms nothing, not even what it listed before
// it stopped: what was sent is "sent, not confirmed" with the reason, the rest stays as it was.
TEST(BatchApply, AFollowUpSearchThatFailsLeavesWhatWasSentNotConfirmed) {
    const std::vector<ListedCamera> before = {Camera(1, "192.168.1.168"),
                                              Camera(2, "192.168.1.169", "10")};
    // Camera 1 goes by packet and camera 2 by a post that cannot connect, while camera 9 is
    // unlisted. Camera 1 is reported at its planned address, yet a failed search confirms nothing
    // and no login is tried.
    const BatchPlan plan{
        {Static(1, "10.1.2.101"), Static(2, "10.1.2.102"), Static(9, "10.1.2.109")}};
    Recorder r;
    r.connects = false; // the form post makes no connection
    r.afterSearch = {Moved(before[0], "10.1.2.101")};
    r.searchFailure = "interrupted before the follow-up search ended";
    BatchLogin login = Login();
    login.newPassword = "n3w";
    BatchApplyHooks hooks = r.Hooks();
    int logins = 0;
    hooks.checkLogin = [&](const ListedCamera&, const std::string&, const std::string&) {
        ++logins;
        return 1;
    };
    const auto rows = ApplyBatch(CheckBatchPlan(plan, before, login, {}), hooks);

    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].status, BatchStatus::NotConfirmed);
    EXPECT_EQ(rows[0].detail, r.searchFailure);
    EXPECT_EQ(rows[1].status, BatchStatus::Refused) << rows[1].detail;
    EXPECT_EQ(rows[2].status, BatchStatus::NotFound);
    EXPECT_EQ(logins, 0);
    EXPECT_EQ(BatchExitStatus(rows), 1);
}

TEST(BatchApply, NothingReadyMeansNothingSentAndNoSearch) {
    // Camera 7 is not listed, so no row is ready.
    const std::vector<ListedCamera> listed = {Camera(1, "192.168.1.168")};
    Recorder r;
    const auto rows = ApplyBatch(
        CheckBatchPlan(BatchPlan{{Static(7, "10.1.2.100")}}, listed, Login(), {}), r.Hooks());
    EXPECT_TRUE(r.packets.empty());
    EXPECT_TRUE(r.posts.empty());
    EXPECT_TRUE(r.searchDelays.empty());
    EXPECT_EQ(rows[0].status, BatchStatus::NotFound);
}

TEST(BatchDryRun, ProbesOnlyWhatItMustAndChecksLoginsWhereAddressesAreOwn) {
    const std::vector<ListedCamera> listed = {
        Camera(1, "192.168.1.168"), Camera(2, "192.168.1.168"), Camera(3, "192.168.1.180")};
    const BatchPlan plan{{Static(1, "10.1.2.101"), Static(2, "10.1.2.102"),
                          Static(3, "192.168.1.180"), Static(9, "10.1.2.109")}};
    std::vector<Ipv4> probed;
    std::vector<std::string> loginsAsked;
    std::mutex lock;
    BatchProbeHooks hooks;
    hooks.addressAnswers = [&](Ipv4 a) {
        const std::lock_guard guard(lock);
        probed.push_back(a);
        return a == Ip("10.1.2.102");
    };
    // Refuses every login, which appears only on camera 3, the one checked.
    hooks.checkLogin = [&](const ListedCamera& c, const std::string& user,
                           const std::string& password) {
        const std::lock_guard guard(lock);
        loginsAsked.push_back(FormatMac(c.device.MacAddress) + " " + user + ":" + password);
        return kStreamUnauthorized;
    };
    const auto rows = DryRunBatch(plan, listed, Login(), hooks);
    std::sort(probed.begin(), probed.end());
    // Not the camera's own current address, not a camera not found.
    EXPECT_EQ(probed, (std::vector<Ipv4>{Ip("10.1.2.101"), Ip("10.1.2.102")}));
    // Only camera 3 has an address of its own.
    EXPECT_EQ(loginsAsked, std::vector<std::string>{"02-53-4D-00-00-03 admin:secret"});
    EXPECT_EQ(rows[0].status, BatchStatus::Ready);
    EXPECT_EQ(rows[1].detail, "address 10.1.2.102 is in use");
    EXPECT_EQ(rows[2].detail, "Password is incorrect");
    EXPECT_EQ(rows[3].status, BatchStatus::NotFound);
}

// What the probe says of a planned address decides the row: taken is refused, silent is ready,
// and an address the probe could not ask about is ready with a note that it was not checked.
TEST(BatchDryRun, AnAddressTheProbeCannotAskAboutIsReadyButNotChecked) {
    const std::vector<ListedCamera> listed = {
        Camera(1, "192.168.1.168"), Camera(2, "192.168.1.168"), Camera(3, "192.168.1.168")};
    // The third address stands for one no probe can ask about.
    const BatchPlan plan{
        {Static(1, "10.1.2.101"), Static(2, "10.1.2.102"), Static(3, "172.16.0.5")}};
    BatchProbeHooks hooks;
    hooks.addressAnswers = [](Ipv4 a) -> std::optional<bool> {
        if (a == Ip("10.1.2.101"))
            return true;
        if (a == Ip("10.1.2.102"))
            return false;
        return std::nullopt; // beyond a router, say
    };
    const auto rows = DryRunBatch(plan, listed, Login(), hooks);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].status, BatchStatus::Refused);
    EXPECT_EQ(rows[0].detail, "address 10.1.2.101 is in use");
    EXPECT_EQ(rows[1].status, BatchStatus::Ready);
    EXPECT_EQ(rows[1].detail, "");
    EXPECT_EQ(rows[2].status, BatchStatus::Ready);
    EXPECT_EQ(rows[2].detail, kAddressNotChecked);
}

// The dry run's login checks go out several at a time, never more than a few: 20 cameras of
// their own meet in groups, each check waiting until its group has all arrived (it would wait in
// vain, and fail, were they asked one after another).
TEST(BatchDryRun, LoginChecksRunSideBySideASlowCameraHoldingUpOnlyItself) {
    // Sixty cameras, each at an address of its own, so every one gets a login check; inFlight and
    // most track how many run at once.
    constexpr int kCameras = 60;
    std::vector<ListedCamera> listed;
    BatchPlan plan;
    for (int i = 1; i <= kCameras; ++i) {
        const auto last = static_cast<std::uint8_t>(i);
        listed.push_back(Camera(last, ("192.168.1." + std::to_string(100 + i)).c_str()));
        plan.entries.push_back(Static(last, ("10.1.2." + std::to_string(100 + i)).c_str()));
    }
    std::mutex lock;
    std::condition_variable changed;
    int inFlight = 0, most = 0, othersDone = 0;
    bool slowGaveUp = false;
    BatchProbeHooks hooks;
    hooks.checkLogin = [&](const ListedCamera& camera, const std::string&, const std::string&) {
        std::unique_lock guard(lock);
        ++inFlight;
        most = std::max(most, inFlight);
        // The first camera answers only once every other camera has been checked: a silent
        // camera must hold up no round of others.
        if (camera.device.MacAddress[5] == 1) {
            // Camera 1 waits up to ten seconds for all 59 others. If its check held the rest back,
            // the count could not reach 59 and slowGaveUp records that.
            if (!changed.wait_for(guard, std::chrono::seconds(10),
                                  [&] { return othersDone == kCameras - 1; }))
                slowGaveUp = true;
        } else {
            ++othersDone;
        }
        --inFlight;
        // Wakes camera 1's wait after each check so it sees the count change.
        changed.notify_all();
        return 1;
    };
    const auto rows = DryRunBatch(plan, listed, Login(), hooks);
    EXPECT_FALSE(slowGaveUp) << "the other cameras waited for the slow one";
    EXPECT_EQ(othersDone, kCameras - 1);
    // At least two at once shows the checks overlap; at most 24 bounds how many run together.
    EXPECT_GE(most, 2) << "the checks ran one after another";
    EXPECT_LE(most, 24) << "more than a few checks at once";
    for (const BatchRow& row : rows)
        EXPECT_EQ(row.status, BatchStatus::Ready) << row.detail;
}

// A form post camera is tried the way Apply will reach it: a connection to port 80 at the
// address that takes one (here its link-local address, the other on a subnet this host has no
// route to), and Apply posts there; one that takes none is refused and sent nothing.
TEST(BatchDryRun, AFormPostCameraIsTriedWhereApplyWillSendIt) {
    // Camera 1 is reachable only at its link-local address and camera 2 nowhere; camera 3 goes by
    // packet, so it is never tried for a form post.
    ListedCamera away = Camera(1, "192.168.20.30", "10");
    away.device.AutoIpAddress = Ip("169.254.77.30");
    const ListedCamera silent = Camera(2, "192.168.1.170", "10");
    const ListedCamera packet = Camera(3, "192.168.1.171");
    const std::vector<ListedCamera> listed = {away, silent, packet};
    const BatchPlan plan{
        {Static(1, "10.1.2.101"), Static(2, "10.1.2.102"), Static(3, "10.1.2.103")}};
    std::vector<std::string> tried;
    std::mutex lock;
    BatchProbeHooks hooks;
    hooks.formPostAddress = [&](const ListedCamera& c) -> std::optional<Ipv4> {
        const std::lock_guard guard(lock);
        tried.push_back(FormatMac(c.device.MacAddress));
        if (c.device.MacAddress[5] == 1)
            return c.device.AutoIpAddress;
        return std::nullopt;
    };
    hooks.checkLogin = [](const ListedCamera&, const std::string&, const std::string&) {
        return 1;
    };
    std::vector<BatchRow> rows = DryRunBatch(plan, listed, Login(), hooks);
    std::sort(tried.begin(), tried.end());
    EXPECT_EQ(tried, (std::vector<std::string>{"02-53-4D-00-00-01", "02-53-4D-00-00-02"}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].status, BatchStatus::Ready) << rows[0].detail;
    EXPECT_EQ(rows[0].formAddress, Ip("169.254.77.30"));
    EXPECT_EQ(rows[1].status, BatchStatus::Refused);
    // A form-post camera with no reachable address is refused with a connection failure.
    EXPECT_NE(rows[1].detail.find("Connect fail"), std::string::npos) << rows[1].detail;
    EXPECT_EQ(rows[2].status, BatchStatus::Ready);

    Recorder r;
    r.afterSearch = {Moved(away, "10.1.2.101"), Moved(packet, "10.1.2.103")};
    // The dry run's rows go straight to ApplyBatch, which posts to the formAddress found here and
    // sends nothing to the refused camera.
    rows = ApplyBatch(std::move(rows), r.Hooks());
    ASSERT_EQ(r.posts.size(), 1u);
    EXPECT_EQ(r.posts[0].first, Ip("169.254.77.30"));
    EXPECT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(rows[0].status, BatchStatus::Done) << rows[0].detail;
    EXPECT_EQ(rows[1].status, BatchStatus::Refused);
}

// A camera on none of the host's links, neither by its address nor by its link-local one, is
// neither connected to nor logged in to: a web-form camera is refused, a set-packet camera stays
// ready with its login unchecked. One whose link-local address is on a link is reached there
// alone; and a login check that finds the camera beyond a router says so the same way.
TEST(BatchDryRun, NoLoginOrFormGoesToACameraBeyondARouter) {
    ListedCamera viaAlias = Camera(1, "192.0.2.10", "10");
    std::memcpy(viaAlias.device.HeaderVersion, "02", 2); // the firmware with a link-local address
    viaAlias.device.AutoIpAddress = Ip("169.254.77.30");
    const ListedCamera farForm = Camera(2, "192.0.2.11", "10");
    const ListedCamera farPacket = Camera(3, "192.0.2.12");
    const ListedCamera near = Camera(4, "10.1.2.50");
    const ListedCamera judged = Camera(5, "10.1.2.51");
    const std::vector<ListedCamera> listed = {viaAlias, farForm, farPacket, near, judged};
    const BatchPlan plan{{Static(1, "10.1.2.101"), Static(2, "10.1.2.102"), Static(3, "10.1.2.103"),
                          Static(4, "10.1.2.104"), Static(5, "10.1.2.105")}};
    const auto onLink = [](Ipv4 a) {
        return (a & Ip("255.255.255.0")) == Ip("10.1.2.0") ||
               (a & Ip("255.255.0.0")) == Ip("169.254.0.0");
    };
    std::vector<std::string> reached;
    std::mutex lock;
    BatchProbeHooks hooks;
    hooks.onHostLink = onLink;
    hooks.formPostAddress = [&](const ListedCamera& c) -> std::optional<Ipv4> {
        // Goes through OnLinkRecord, so only camera 1, by its link-local address, has a form post
        // tried.
        const auto record = OnLinkRecord(c.device, onLink);
        const std::lock_guard guard(lock);
        reached.push_back("form " + FormatIpv4(record ? record->IpAddress : 0));
        return record ? std::optional<Ipv4>(record->IpAddress) : std::nullopt;
    };
    hooks.checkLogin = [&](const ListedCamera& c, const std::string&, const std::string&) {
        const std::lock_guard guard(lock);
        reached.push_back("login " + FormatMac(c.device.MacAddress));
        // The check's own answer for a camera it finds beyond a router.
        return c.device.MacAddress[5] == 5 ? kLoginBeyondRouter : 1;
    };
    const auto rows = DryRunBatch(plan, listed, Login(), hooks);
    std::sort(reached.begin(), reached.end());
    // Camera 2 is refused untried, and camera 3 stays ready with its login unchecked. Cameras 1, 4
    // and 5 are logged in to, and camera 5's kLoginBeyondRouter answer gives the same note as
    // camera 3.
    EXPECT_EQ(reached,
              (std::vector<std::string>{"form 169.254.77.30", "login 02-53-4D-00-00-01",
                                        "login 02-53-4D-00-00-04", "login 02-53-4D-00-00-05"}));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].status, BatchStatus::Ready) << rows[0].detail;
    EXPECT_EQ(rows[0].formAddress, Ip("169.254.77.30"));
    EXPECT_EQ(rows[1].status, BatchStatus::Refused);
    EXPECT_EQ(rows[1].detail, kBeyondRouter);
    EXPECT_EQ(rows[2].status, BatchStatus::Ready);
    EXPECT_EQ(rows[2].detail, kLoginNotCheckedBeyondRouter);
    EXPECT_EQ(rows[3].status, BatchStatus::Ready);
    EXPECT_EQ(rows[3].detail, "");
    EXPECT_EQ(rows[4].status, BatchStatus::Ready);
    EXPECT_EQ(rows[4].detail, kLoginNotCheckedBeyondRouter);

    // The record a login or form post is given holds only addresses on a link.
    const auto alias = OnLinkRecord(viaAlias.device, onLink);
    ASSERT_TRUE(alias.has_value());
    EXPECT_EQ(alias->IpAddress, Ip("169.254.77.30"));
    const auto own = OnLinkRecord(near.device, onLink);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->IpAddress, Ip("10.1.2.50"));
    // For camera 4 both address fields of the record hold its on-link 10.1.2.50.
    EXPECT_EQ(own->AutoIpAddress, Ip("10.1.2.50")) << "a link-local address off every link";
    EXPECT_FALSE(OnLinkRecord(farForm.device, onLink).has_value());
}

// ---------------------------------------------------------------------------------------------
// The table as text

TEST(BatchReport, RowsAsTextNeverShowPasswordsAndKeepCameraTextInert) {
    // The title mixes a leading '=', a comma, quotes and an escape character; the row texts show
    // the escape as '?'.
    ListedCamera camera = Camera(1, "192.168.1.168");
    std::strcpy(camera.device.DeviceTitle, "=Lobby, \"east\"\x1B[2J");
    PlanEntry entry = Static(1, "10.1.2.100", 4);
    entry.password = "hunter2";
    entry.newPassword = "swordfish";
    PlanEntry missing = Static(2, "10.1.2.102", 5);
    const std::vector<ListedCamera> listed = {camera};
    const auto rows = CheckBatchPlan(BatchPlan{{entry, missing}}, listed, Login(), {});

    const auto texts = BatchRowTexts(rows[0]);
    ASSERT_EQ(texts.size(), BatchColumnNames().size());
    ASSERT_EQ(BatchColumnTitles().size(), BatchColumnNames().size());
    // Nineteen columns: MAC, plan line, title and channel, then the current settings, then the
    // planned ones with the camera's DNS shown where kept, then "yes" for the password change,
    // status and detail.
    const std::vector<std::string> expected = {"02-53-4D-00-00-01",
                                               "4",
                                               "=Lobby, \"east\"?[2J",
                                               "packet",
                                               "static",
                                               "192.168.1.168",
                                               "255.255.255.0",
                                               "192.168.1.1",
                                               "192.168.1.53",
                                               "0.0.0.0",
                                               "static",
                                               "10.1.2.100",
                                               "255.255.255.0",
                                               "10.1.2.1",
                                               "192.168.1.53",
                                               "0.0.0.0",
                                               "yes",
                                               "ready",
                                               ""};
    EXPECT_EQ(texts, expected);
    // For a camera not found the current mode is empty and a kept DNS reads "keep".
    const auto notFound = BatchRowTexts(rows[1]);
    EXPECT_EQ(notFound[4], "");
    EXPECT_EQ(notFound[14], "keep");
    EXPECT_EQ(notFound[17], "not found");

    const std::string csv = FormatBatchCsv(rows);
    const std::string json = FormatBatchJson(rows);
    const std::string lines = FormatBatchLines(rows);
    // No output form may hold either password or the raw escape character.
    for (const std::string* out : {&csv, &json, &lines}) {
        EXPECT_EQ(out->find("hunter2"), std::string::npos);
        EXPECT_EQ(out->find("swordfish"), std::string::npos);
        EXPECT_EQ(out->find('\x1B'), std::string::npos);
    }
    EXPECT_NE(csv.find("\"'=Lobby, \"\"east\"\"?[2J\""), std::string::npos) << csv;
    EXPECT_NE(json.find("\"title\": \"=Lobby, \\\"east\\\"\\u001b[2J\""), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"line\": 4"), std::string::npos);
    // Every column name appears as a JSON key.
    for (std::string_view name : BatchColumnNames())
        EXPECT_NE(json.find("\"" + std::string(name) + "\": "), std::string::npos) << name;
}

// ---------------------------------------------------------------------------------------------
// The table at a glance

// The change column names only what the plan changes; the counts above the table name the
// outcomes a person looks for.
TEST(BatchSummary, TheChangeNamesOnlyWhatChangesAndTheCountsEveryOutcome) {
    // Settings with a /24 mask and the caller's mode, address, gateway and DNS1.
    const auto settings = [](bool fixed, const char* ip, const char* gateway = "10.1.2.1",
                             const char* dns1 = "10.1.2.53") {
        BatchSettings s;
        s.staticIp = fixed;
        s.ip = Ip(ip);
        s.mask = Ip("255.255.255.0");
        s.gateway = Ip(gateway);
        s.dns1 = Ip(dns1);
        return s;
    };
    struct Case {
        const char* name;
        bool found;
        BatchSettings now, planned;
        bool newPassword;
        const char* change;
    };
    // Only fields that differ are named, old to new. A switch to DHCP is named alone though the
    // gateway also differs, and a camera not found shows only the planned address.
    const Case cases[] = {
        {"address only", true, settings(true, "10.1.2.168"), settings(true, "10.1.2.31"), false,
         "10.1.2.168 \u2192 10.1.2.31"},
        {"DHCP to fixed, new gateway", true, settings(false, "10.1.2.7"),
         settings(true, "10.1.2.7", "10.1.2.254"), false,
         "DHCP \u2192 10.1.2.7, gateway 10.1.2.1 \u2192 10.1.2.254"},
        {"fixed to DHCP keeps the rest", true, settings(true, "10.1.2.7"),
         settings(false, "10.1.2.7", "10.1.2.254"), false, "10.1.2.7 \u2192 DHCP"},
        {"DNS and a password", true, settings(true, "10.1.2.7"),
         settings(true, "10.1.2.7", "10.1.2.1", "8.8.8.8"), true,
         "DNS1 10.1.2.53 \u2192 8.8.8.8, new password"},
        {"nothing", true, settings(true, "10.1.2.7"), settings(true, "10.1.2.7"), false,
         "no change"},
        {"not found", false, {}, settings(true, "10.1.2.9"), false, "\u2192 10.1.2.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRow row;
        row.found = c.found;
        row.current = c.now;
        row.planned = c.planned;
        row.changePassword = c.newPassword;
        EXPECT_EQ(BatchChangeText(row), c.change);
    }

    // Before anything is sent, the counts name ready, refused and not found.
    std::vector<BatchRow> rows(5);
    rows[0].status = BatchStatus::Ready;
    rows[1].status = BatchStatus::Refused;
    rows[2].status = BatchStatus::Ready;
    rows[3].status = BatchStatus::NotFound;
    rows[4].status = BatchStatus::Refused;
    EXPECT_EQ(BatchCountsText(rows), "2 ready \u00b7 2 refused \u00b7 1 not found");
    // Once rows are done or sent, the counts use the outcome names and show 0 not taken rather
    // than dropping it.
    rows[0].status = BatchStatus::Done;
    rows[2].status = BatchStatus::NotConfirmed;
    EXPECT_EQ(BatchCountsText(rows), "1 done \u00b7 0 not taken \u00b7 2 refused \u00b7 1 sent, "
                                     "not confirmed \u00b7 1 not found");
}

} // namespace
} // namespace seekmark
