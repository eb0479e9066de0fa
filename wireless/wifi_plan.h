#pragma once
// A Wi-Fi plan: for each camera, named by its wired MAC address, the wireless network it is to
// join (SSID, and the BSSID when several access points share one), the security and key, the
// wireless interface's addresses (DHCP or fixed) and the interface mode. A plan comes from a file
// (CSV or JSON, read whole before anything is sent, every bad line named); its keys come from the
// plan or from a key file, never from the command line.
//
// Texts in a plan are kept exactly as written in the file, UTF-8; they become camera bytes only in
// the check (wifi_batch_check.h), which refuses what a camera cannot take.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ipv4.h"
#include "lan/batch_plan.h"

namespace seekmark {

enum class WifiSecurity { None, Wep, Wpa };

// "none", "wep", "wpa": as a plan writes it.
std::string_view WifiSecurityText(WifiSecurity security);

// The most characters an SSID has: what the form's SSID field takes.
inline constexpr std::size_t kMaxSsidCharacters = 32;

// One camera's line of a Wi-Fi plan.
struct WifiPlanEntry {
    MacBytes mac{};   // the camera's wired MAC address, as the device list shows it
    std::string ssid; // never empty
    // The access point; nothing: the survey's first network of the SSID with the strongest signal.
    std::optional<std::string> bssid;
    WifiSecurity security = WifiSecurity::None;
    // WEP: the key of wepIndex; WPA: the pre-shared key. Nothing: not given in the plan (a key file
    // may give it); always nothing with security none.
    std::optional<std::string> key;
    std::optional<int> wepIndex; // 1 to 4, WEP only; nothing: the camera's active key
    // WPA only; nothing: the method and cipher the camera's survey lists for the network.
    std::optional<std::string> wpaMethod, cipher;
    bool staticIp = false;              // mode "static"; false: "dhcp"
    Ipv4 ip = 0, mask = 0, gateway = 0; // network order; all zero with DHCP
    bool wiredOnly = false;             // interface_mode "wired"; false: "auto"
    int line = 0; // the line of the plan file the entry starts on; 0 for a plan made in code
    bool operator==(const WifiPlanEntry&) const = default;
};

struct WifiPlan {
    std::vector<WifiPlanEntry> entries; // in file order
};

struct WifiPlanParseResult {
    std::optional<WifiPlan> plan; // nothing: `error` says why (DescribePlanError)
    PlanParseError error;
};

// CSV: a header line that starts with `mac,ssid,security,key,mode,ip,mask,gateway,interface_mode`
// and may go on with any of `bssid`, `wep_index`, `wpa_method`, `cipher` (each once), then one
// line per camera; quoting, line ends and blank lines as the wired plan has them (base/csv.h).
// security is `none`, `wep` or `wpa` (WPA/WPA2 with a pre-shared key); key is empty with `none`;
// mode is `static` or `dhcp` (the address columns empty with `dhcp`, dotted addresses other than
// 0.0.0.0 with `static`); interface_mode is `auto` or `wired`. wep_index (1 to 4) only with `wep`,
// wpa_method and cipher only with `wpa`; an empty optional field is as if the column were absent.
// Refused, naming the line: a wrong column count, an unknown value, a malformed MAC or address,
// an empty SSID or one over kMaxSsidCharacters, text that is not UTF-8, a MAC named twice, a fixed
// address planned twice (both lines named).
WifiPlanParseResult ParseWifiPlanCsv(std::string_view text);

// JSON: an array of objects with the same keys (strings; a missing or null value is empty; unknown
// keys refused); the same checks, `line` the line the object starts on.
WifiPlanParseResult ParseWifiPlanJson(std::string_view text);

// JSON when the first byte that is not white space is '[' or '{', else CSV; a text over
// kMaxPlanFileBytes is refused without being read.
WifiPlanParseResult ParseWifiPlan(std::string_view text);

// One network for many cameras, as the window fills it in once for every checked camera.
struct WifiNetworkChoice {
    std::string ssid;
    std::optional<std::string> bssid;
    WifiSecurity security = WifiSecurity::None;
    std::optional<std::string> key;
    std::optional<int> wepIndex;
    std::optional<std::string> wpaMethod, cipher;
    bool wiredOnly = false;
};

// A plan made in code (every line 0) that puts each camera on `network`: at the fixed address,
// mask and gateway a range plan gives it (MakeRangePlan, in its order; its DNS servers are not
// the wireless interface's and are left out), or, without one, with DHCP for each MAC of
// `dhcpCameras`. What the plan holds is checked as a plan file's is, by the dry run.
WifiPlan WifiPlanForAll(const WifiNetworkChoice& network, const BatchPlan& addresses);
WifiPlan WifiPlanForAll(const WifiNetworkChoice& network, std::span<const MacBytes> dhcpCameras);

// A key file: either a table, CSV with the header line `mac,key` and one line per camera, or, when
// its first line is anything else, one key for every camera of the plan that is given none: the
// whole text, without one line end at its very end ("\n" or "\r\n").
struct WifiKeys {
    std::optional<std::string> forAll;
    struct Key {
        std::string key;
        int line = 0;
    };
    std::map<MacBytes, Key> byMac;
};

struct WifiKeysParseResult {
    std::optional<WifiKeys> keys;
    PlanParseError error; // the key file's line
};

// Refused, naming the line: a table line without two fields, a malformed MAC, an empty key, a MAC
// named twice, text that is not UTF-8; an empty file or an empty key for all.
WifiKeysParseResult ParseWifiKeyFile(std::string_view text);

// A fault found when the keys meet the plan, in the plan (`inKeyFile` false) or the key file.
struct WifiKeyError {
    bool inKeyFile = false;
    PlanParseError error;
};

// Gives every WEP or WPA entry without a key of its own its key from `keys` (its MAC's, else the
// key for all), then checks that each has one. Refused: a key file line whose MAC the plan does
// not name or whose camera has security none, a camera given a key both in the plan and in the key
// file's table, a WEP or WPA camera left without a key. Pass an empty WifiKeys without a key file.
std::optional<WifiKeyError> ApplyWifiKeys(WifiPlan& plan, const WifiKeys& keys);

} // namespace seekmark
