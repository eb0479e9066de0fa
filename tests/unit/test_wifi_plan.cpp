// Wi-Fi plans: a plan file read whole (CSV or JSON, each malformed form naming its line), and the
// key file that gives the plan's cameras their keys.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/ipv4.h"
#include "lan/batch_plan.h"
#include "lan/range_plan.h"
#include "wireless/wifi_plan.h"

namespace seekmark {
namespace {

// If ParseIpv4 gives no value, value() throws, so a mistyped test address fails the test at once.
Ipv4 Ip(const char* dotted) {
    return ParseIpv4(dotted).value();
}

// Test MACs differ only in the last byte, so Mac(1) is 02-53-4D-00-00-01.
MacBytes Mac(std::uint8_t last) {
    return MacBytes{0x02, 0x53, 0x4D, 0x00, 0x00, last};
}

// These nine columns start every plan header. Optional columns such as bssid, wep_index,
// wpa_method and cipher may follow.
const std::string kHeader = "mac,ssid,security,key,mode,ip,mask,gateway,interface_mode";

TEST(WifiPlanParse, ReadsCsvAndJsonAlike) {
    const std::string csv =
        "\xEF\xBB\xBF" + kHeader +
        ",bssid,wep_index,cipher\r\n"
        "02-53-4d-00-00-01,\"Office, 2nd\",wpa,\"a \"\"good\"\" key\",static,10.1.2.100,"
        "255.255.255.0,10.1.2.1,auto,00:1d:7e:4a:21:10,,TKIP\r\n"
        "\r\n"
        "02:53:4D:00:00:02,Caf\xC3\xA9,wep,0123456789,dhcp,,,,wired,,3,\r\n"
        "02:53:4D:00:00:03,Guest,none,,dhcp,,,,auto,,,\r\n";
    // The JSON describes the same three cameras. Each entry's line is where its object starts, so
    // the blank line makes them 2, 7 and 9. A null or empty value counts as absent.
    const std::string json = R"([
  {"mac": "02-53-4d-00-00-01", "ssid": "Office, 2nd", "security": "wpa",
   "key": "a \"good\" key", "mode": "static", "ip": "10.1.2.100", "mask": "255.255.255.0",
   "gateway": "10.1.2.1", "interface_mode": "auto", "bssid": "00:1d:7e:4a:21:10",
   "cipher": "TKIP", "wep_index": null},

  {"mac": "02:53:4D:00:00:02", "ssid": "Caf\u00e9", "security": "wep", "key": "0123456789",
   "mode": "dhcp", "interface_mode": "wired", "wep_index": "3"},
  {"mac": "02:53:4D:00:00:03", "ssid": "Guest", "security": "none", "key": "", "mode": "dhcp",
   "ip": "", "interface_mode": "auto"}
])";
    // Both forms go through the same checks, each with its own expected line numbers.
    for (const auto& [name, text, lines] : {std::tuple{"csv", csv, std::array{2, 4, 5}},
                                            std::tuple{"json", json, std::array{2, 7, 9}}}) {
        SCOPED_TRACE(name);
        const WifiPlanParseResult result = ParseWifiPlan(text);
        // On failure the message is the parser's own error text.
        ASSERT_TRUE(result.plan) << DescribePlanError(result.error);
        ASSERT_EQ(result.plan->entries.size(), 3u);
        const WifiPlanEntry& wpa = result.plan->entries[0];
        EXPECT_EQ(wpa.mac, Mac(1));
        EXPECT_EQ(wpa.ssid, "Office, 2nd");
        EXPECT_EQ(wpa.security, WifiSecurity::Wpa);
        EXPECT_EQ(wpa.key, "a \"good\" key");
        // The BSSID keeps the case it was written in. The MAC, written with '-' in one row and ':'
        // in others, compares equal to the same bytes.
        EXPECT_EQ(wpa.bssid, "00:1d:7e:4a:21:10");
        EXPECT_EQ(wpa.cipher, "TKIP");
        // wpa_method was not given, so it stays empty instead of taking a default.
        EXPECT_EQ(wpa.wpaMethod, std::nullopt);
        EXPECT_TRUE(wpa.staticIp);
        EXPECT_EQ(wpa.ip, Ip("10.1.2.100"));
        EXPECT_EQ(wpa.mask, Ip("255.255.255.0"));
        EXPECT_EQ(wpa.gateway, Ip("10.1.2.1"));
        EXPECT_FALSE(wpa.wiredOnly);
        EXPECT_EQ(wpa.line, lines[0]);
        const WifiPlanEntry& wep = result.plan->entries[1];
        EXPECT_EQ(wep.ssid, "Caf\xC3\xA9") << "UTF-8, as written";
        EXPECT_EQ(wep.security, WifiSecurity::Wep);
        // wep_index is read from the CSV field 3 and from the JSON string "3" alike.
        EXPECT_EQ(wep.wepIndex, 3);
        EXPECT_FALSE(wep.staticIp);
        // A DHCP entry leaves ip at zero.
        EXPECT_EQ(wep.ip, 0u);
        EXPECT_TRUE(wep.wiredOnly);
        EXPECT_EQ(wep.bssid, std::nullopt) << "an empty field is as if absent";
        EXPECT_EQ(wep.line, lines[1]);
        // An empty key under security none becomes no key at all.
        EXPECT_EQ(result.plan->entries[2].key, std::nullopt);
        EXPECT_EQ(result.plan->entries[2].line, lines[2]);
    }
}

TEST(WifiPlanParse, EachMalformedFormNamesItsLine) {
    // A valid DHCP row. Most cases change one field of a row like it.
    const std::string ok = "02-53-4D-00-00-01,Office,wpa,secret-key,dhcp,,,,auto";
    struct Case {
        const char* name;
        std::string text;
        std::string error; // DescribePlanError
    };
    const Case cases[] = {
        {"empty", "", "the plan is empty: it needs the header line " + kHeader},
        {"the wired plan's header", "mac,mode,ip,mask,gateway,dns1,dns2\n",
         "line 1: the header must start with " + kHeader},
        {"unknown column", kHeader + ",dns1\n" + ok + ",\n",
         "line 1: unknown column \"dns1\" (known after interface_mode: bssid, wep_index, "
         "wpa_method, cipher)"},
        {"column twice", kHeader + ",bssid,bssid\n", "line 1: column \"bssid\" given twice"},
        {"field count", kHeader + "\n" + ok + "\n02-53-4D-00-00-02,Office,wpa\n",
         "line 3: expected 9 fields, found 3"},
        {"MAC", kHeader + "\n02-53-4D-00-00,Office,wpa,secret-key,dhcp,,,,auto\n",
         "line 2: mac: not a MAC address such as 02-1A-2B-3C-4D-5E"},
        {"empty SSID", kHeader + "\n02-53-4D-00-00-01,,wpa,secret-key,dhcp,,,,auto\n",
         "line 2: ssid: empty; it names the network to join"},
        {"SSID of 33 characters",
         kHeader + "\n02-53-4D-00-00-01," + std::string(33, 'S') + ",none,,dhcp,,,,auto\n",
         "line 2: ssid: longer than 32 characters"},
        {"security", kHeader + "\n02-53-4D-00-00-01,Office,wpa2,k,dhcp,,,,auto\n",
         "line 2: security: not \"none\", \"wep\" or \"wpa\""},
        {"a key with security none", kHeader + "\n02-53-4D-00-00-01,Guest,none,k,dhcp,,,,auto\n",
         "line 2: key: must be empty with security none"},
        {"wep_index with WPA", kHeader + ",wep_index\n" + ok + ",2\n",
         "line 2: wep_index: only with security wep"},
        {"wep_index 5",
         kHeader + ",wep_index\n02-53-4D-00-00-01,Shop,wep,0123456789,dhcp,,,,auto,5\n",
         "line 2: wep_index: not 1, 2, 3 or 4"},
        {"cipher with WEP",
         kHeader + ",cipher\n02-53-4D-00-00-01,Shop,wep,0123456789,dhcp,,,,auto,AES\n",
         "line 2: cipher: only with security wpa"},
        {"mode", kHeader + "\n02-53-4D-00-00-01,Office,wpa,secret-key,auto,,,,auto\n",
         "line 2: mode: not \"static\" or \"dhcp\""},
        {"address with DHCP",
         kHeader + "\n02-53-4D-00-00-01,Office,wpa,secret-key,dhcp,10.1.2.3,,,auto\n",
         "line 2: ip: must be empty with dhcp"},
        {"gateway missing",
         kHeader + "\n02-53-4D-00-00-01,Office,wpa,k,static,10.1.2.3,255.255.255.0,,auto\n",
         "line 2: gateway: not a dotted address such as 10.1.2.100"},
        {"0.0.0.0 mask",
         kHeader + "\n02-53-4D-00-00-01,Office,wpa,k,static,10.1.2.3,0.0.0.0,10.1.2.1,auto\n",
         "line 2: mask: 0.0.0.0 is not a usable address"},
        {"interface mode", kHeader + "\n02-53-4D-00-00-01,Office,wpa,secret-key,dhcp,,,,wifi\n",
         "line 2: interface_mode: not \"auto\" or \"wired\""},
        {"not UTF-8", kHeader + "\n02-53-4D-00-00-01,Caf\xE9,none,,dhcp,,,,auto\n",
         "line 2: ssid: not UTF-8 text"},
        {"MAC twice", kHeader + "\n" + ok + "\n\n" + ok + "\n",
         "line 4: MAC address 02-53-4D-00-00-01 also on line 2"},
        {"address twice",
         kHeader + "\n02-53-4D-00-00-01,A,none,,static,10.1.2.3,255.255.255.0,10.1.2.1,auto\n" +
             "02-53-4D-00-00-02,A,none,,static,10.1.2.3,255.255.255.0,10.1.2.1,auto\n",
         "line 3: address 10.1.2.3 also planned on line 2"},
        {"header only", kHeader + "\n", "the plan names no camera"},
        {"JSON: unknown key", R"([{"mac": "02-53-4D-00-00-01", "dns1": "1.2.3.4"}])",
         "line 1: unknown key (known: mac, ssid, security, key, mode, ip, mask, "
         "gateway, interface_mode, bssid, wep_index, wpa_method, cipher)"},
        {"JSON: a bad value on its object's line",
         "[\n {\"mac\": \"02-53-4D-00-00-01\",\n"
         "  \"ssid\": \"A\", \"security\": \"wpa\"}\n]",
         "line 2: mode: not \"static\" or \"dhcp\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WifiPlanParseResult result = ParseWifiPlan(c.text);
        EXPECT_FALSE(result.plan);
        // The whole message is compared, including its line prefix.
        EXPECT_EQ(DescribePlanError(result.error), c.error);
    }
}

TEST(WifiKeyFile, ATableByMacOrOneKeyForAll) {
    const WifiKeysParseResult table = ParseWifiKeyFile(
        "mac,key\r\n02-53-4D-00-00-01,\"key, with comma\"\r\n\r\n02:53:4d:00:00:02,0123456789\r\n");
    ASSERT_TRUE(table.keys) << DescribePlanError(table.error);
    EXPECT_EQ(table.keys->forAll, std::nullopt);
    ASSERT_EQ(table.keys->byMac.size(), 2u);
    EXPECT_EQ(table.keys->byMac.at(Mac(1)).key, "key, with comma");
    EXPECT_EQ(table.keys->byMac.at(Mac(2)).line, 4);

    // One key: the whole file, but for one line end at its very end.
    for (const auto& [text, key] :
         {std::pair{"one key for all\n", "one key for all"}, std::pair{"mac,keys\r\n", "mac,keys"},
          std::pair{" blanks kept \n\n", " blanks kept \n"}}) {
        // "mac,keys" is not the table header, so it is taken as the single key, with only its
        // final CRLF removed.
        const WifiKeysParseResult single = ParseWifiKeyFile(text);
        ASSERT_TRUE(single.keys) << text;
        EXPECT_EQ(single.keys->forAll, key);
        EXPECT_TRUE(single.keys->byMac.empty());
    }

    // A file holding only a line end is empty once that end is removed, so it is refused.
    const std::pair<std::string, std::string> refused[] = {
        {"\n", "the key file is empty: it holds one key for every camera, or the header line "
               "mac,key and one line per camera"},
        {"mac,key\n02-53-4D-00-00-01\n", "line 2: expected 2 fields, found 1"},
        {"mac,key\nnot a mac,k\n", "line 2: mac: not a MAC address such as 02-1A-2B-3C-4D-5E"},
        {"mac,key\n02-53-4D-00-00-01,\n", "line 2: key: empty"},
        {"mac,key\n02-53-4D-00-00-01,a\n02-53-4D-00-00-01,b\n",
         "line 3: MAC address 02-53-4D-00-00-01 also on line 2"},
    };
    for (const auto& [text, error] : refused) {
        const WifiKeysParseResult result = ParseWifiKeyFile(text);
        EXPECT_FALSE(result.keys) << text;
        EXPECT_EQ(DescribePlanError(result.error), error);
    }
}

TEST(WifiKeyFile, KeysMeetThePlan) {
    // Camera 1 plans WPA with no key, camera 2 has its own key, and camera 3 is open. The plan
    // still parses, because the key requirement is checked only in ApplyWifiKeys.
    const WifiPlan base =
        *ParseWifiPlan(kHeader + "\n"
                                 "02-53-4D-00-00-01,Office,wpa,,dhcp,,,,auto\n"
                                 "02-53-4D-00-00-02,Office,wpa,own-key-2,dhcp,,,,auto\n"
                                 "02-53-4D-00-00-03,Guest,none,,dhcp,,,,auto\n")
             .plan;
    struct Case {
        const char* name;
        std::string keyFile; // empty: none
        std::optional<std::string> key1;
        std::string error; // "" when taken; "key file line N: ..." or "line N: ..."
    };
    const Case cases[] = {
        {"one key for all fills only the empty", "for-all-key\n", "for-all-key", ""},
        {"the table's key", "mac,key\n02-53-4D-00-00-01,table-key\n", "table-key", ""},
        {"no key file", "", std::nullopt,
         "line 2: key: security wpa needs a key, in the plan or "
         "in a key file"},
        {"a table without the camera", "mac,key\n02-53-4D-00-00-09,k\n", std::nullopt,
         "key file line 2: MAC address 02-53-4D-00-00-09 is not in the plan"},
        {"a key for an open network", "mac,key\n02-53-4D-00-00-01,k\n02-53-4D-00-00-03,k\n",
         std::nullopt,
         "key file line 3: a key for 02-53-4D-00-00-03, which the plan (line 4) puts on "
         "security none"},
        {"a key in both", "mac,key\n02-53-4D-00-00-01,k\n02-53-4D-00-00-02,k\n", std::nullopt,
         "line 3: key: given here and on line 3 of the key file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a fresh copy, since ApplyWifiKeys fills keys into the plan it is
        // given.
        WifiPlan plan = base;
        WifiKeys keys;
        // An empty keyFile leaves keys at their default, meaning no key file.
        if (!c.keyFile.empty())
            keys = *ParseWifiKeyFile(c.keyFile).keys;
        // The result is empty on success. On failure, inKeyFile says whether the line number
        // refers to the key file or to the plan.
        const auto error = ApplyWifiKeys(plan, keys);
        if (c.error.empty()) {
            ASSERT_FALSE(error) << DescribePlanError(error->error);
            EXPECT_EQ(plan.entries[0].key, c.key1);
            // Camera 2's own key stays in place whichever key file is applied.
            EXPECT_EQ(plan.entries[1].key, "own-key-2");
            EXPECT_EQ(plan.entries[2].key, std::nullopt);
        } else {
            ASSERT_TRUE(error);
            // Prefixing "key file " tells the two sources of line numbers apart in the expected
            // text.
            EXPECT_EQ((error->inKeyFile ? "key file " : "") + DescribePlanError(error->error),
                      c.error);
        }
    }
}

TEST(WifiPlanForAll, OneNetworkForEveryCameraAtARangesAddressesOrOnDhcp) {
    WifiNetworkChoice office;
    office.ssid = "Office";
    office.security = WifiSecurity::Wpa;
    office.key = "office key";
    office.cipher = "AES";
    RangeRequest range;
    range.first = Ip("10.1.2.100");
    range.mask = Ip("255.255.255.0");
    range.gateway = Ip("10.1.2.1");
    range.dns1 = Ip("10.1.2.53");
    const std::vector<MacBytes> cameras = {Mac(1), Mac(2), Mac(3)};
    const RangePlanResult addresses =
        MakeRangePlan(cameras, range, [](Ipv4 a) { return a == Ip("10.1.2.101"); });
    ASSERT_TRUE(addresses.plan) << addresses.error;

    const WifiPlan fixed = WifiPlanForAll(office, *addresses.plan);
    ASSERT_EQ(fixed.entries.size(), 3u);
    const char* expected[] = {"10.1.2.100", "10.1.2.102", "10.1.2.103"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const WifiPlanEntry& e = fixed.entries[i];
        EXPECT_EQ(e.mac, cameras[i]);
        EXPECT_EQ(e.ssid, "Office");
        EXPECT_EQ(e.security, WifiSecurity::Wpa);
        EXPECT_EQ(e.key, "office key");
        EXPECT_EQ(e.cipher, "AES");
        EXPECT_TRUE(e.staticIp);
        EXPECT_EQ(e.ip, Ip(expected[i]));
        EXPECT_EQ(e.mask, Ip("255.255.255.0"));
        EXPECT_EQ(e.gateway, Ip("10.1.2.1"));
        // Entries built this way come from no file, so their line is 0.
        EXPECT_EQ(e.line, 0);
    }

    // Given only MACs, WifiPlanForAll plans DHCP with no address, but keeps the same network, key
    // and cipher choice.
    const WifiPlan dhcp = WifiPlanForAll(office, cameras);
    ASSERT_EQ(dhcp.entries.size(), 3u);
    EXPECT_FALSE(dhcp.entries[2].staticIp);
    EXPECT_EQ(dhcp.entries[2].ip, 0u);
    EXPECT_EQ(dhcp.entries[2].mac, Mac(3));
    EXPECT_EQ(dhcp.entries[2].key, "office key");
}

} // namespace
} // namespace seekmark
