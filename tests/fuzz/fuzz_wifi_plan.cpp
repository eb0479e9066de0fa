// Any Wi-Fi plan file, CSV or JSON, and the same bytes as a key file: each parser either refuses
// its text naming a line inside it, or gives what the text said. An accepted plan holds at least
// one camera, no MAC address or fixed address twice, fixed addresses never 0.0.0.0, DHCP entries
// without addresses, an SSID that is never empty, and a key only where the security takes one;
// the keys applied leave every WEP or WPA camera a key or are refused. Written back out as CSV,
// the plan reads back the same, texts byte for byte (nothing cut or re-encoded).
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/ipv4.h"
#include "wireless/wifi_plan.h"

namespace {

using namespace seekmark;

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    return out + '"';
}

std::string Optional(const std::optional<std::string>& text) {
    return text ? Quoted(*text) : std::string();
}

std::string AsCsv(const WifiPlan& plan) {
    std::string out = "mac,ssid,security,key,mode,ip,mask,gateway,interface_mode,bssid,wep_index,"
                      "wpa_method,cipher\n";
    for (const WifiPlanEntry& e : plan.entries) {
        out += FormatMacBytes(e.mac) + ',' + Quoted(e.ssid) + ',' +
               std::string(WifiSecurityText(e.security)) + ',' + Optional(e.key) +
               (e.staticIp ? ",static," : ",dhcp,");
        if (e.staticIp)
            out += FormatIpv4(e.ip) + ',' + FormatIpv4(e.mask) + ',' + FormatIpv4(e.gateway);
        else
            out += ",,";
        out += e.wiredOnly ? ",wired," : ",auto,";
        out += Optional(e.bssid) + ',' + (e.wepIndex ? std::to_string(*e.wepIndex) : "") + ',' +
               Optional(e.wpaMethod) + ',' + Optional(e.cipher) + '\n';
    }
    return out;
}

void RequireLineInside(const PlanParseError& error, std::string_view text) {
    Require(!error.message.empty());
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    Require(error.line >= 0 && error.line <= lines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const WifiKeysParseResult keys = ParseWifiKeyFile(text);
    if (!keys.keys)
        RequireLineInside(keys.error, text);

    const WifiPlanParseResult result = ParseWifiPlan(text);
    if (!result.plan) {
        RequireLineInside(result.error, text);
        return 0;
    }
    const WifiPlan& plan = *result.plan;
    Require(!plan.entries.empty());
    std::set<MacBytes> macs;
    std::set<Ipv4> addresses;
    int previousLine = 0;
    for (const WifiPlanEntry& e : plan.entries) {
        Require(e.line >= previousLine && e.line >= 1);
        previousLine = e.line;
        Require(macs.insert(e.mac).second);
        Require(!e.ssid.empty());
        if (e.security == WifiSecurity::None)
            Require(!e.key && !e.wepIndex);
        if (e.staticIp) {
            Require(e.ip != 0 && e.mask != 0 && e.gateway != 0);
            Require(addresses.insert(e.ip).second);
        } else {
            Require(e.ip == 0 && e.mask == 0 && e.gateway == 0);
        }
    }

    // The keys, from no key file: every WEP or WPA camera then needs its own in the plan.
    WifiPlan keyed = plan;
    if (!ApplyWifiKeys(keyed, WifiKeys{}))
        for (const WifiPlanEntry& e : keyed.entries)
            Require(e.security == WifiSecurity::None || (e.key && !e.key->empty()));

    const WifiPlanParseResult again = ParseWifiPlanCsv(AsCsv(plan));
    Require(again.plan.has_value());
    Require(again.plan->entries.size() == plan.entries.size());
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        WifiPlanEntry a = plan.entries[i];
        WifiPlanEntry b = again.plan->entries[i];
        a.line = b.line = 0;
        Require(a == b);
    }
    return 0;
}
