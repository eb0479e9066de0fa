/*
 * Holds the column lists both plan forms check against and turns one line's named values into a
 * WifiPlanEntry, refusing at the first bad value and naming the line. The CSV and JSON readers
 * build a WifiPlanFields map for each line and call WifiEntryFromFields on it. They collect the
 * entries and hand them to FinishWifiPlan, which refuses an empty plan or a repeated camera or
 * address. RefusedWifiPlan wraps any error into a result without a plan.
 */
#include "wireless/wifi_plan_fields.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "lan/plan_fields.h"

namespace seekmark {

namespace {

constexpr std::array<std::string_view, 9> kRequiredColumns = {
    "mac", "ssid", "security", "key", "mode", "ip", "mask", "gateway", "interface_mode"};
constexpr std::array<std::string_view, 4> kOptionalColumns = {"bssid", "wep_index", "wpa_method",
                                                              "cipher"};

// A column absent from the map reads as an empty string, so a missing column and an empty value
// are the same.
std::string Field(const WifiPlanFields& fields, std::string_view name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

// Empty text becomes nothing, so an empty optional field is treated as if its column were absent.
std::optional<std::string> Optional(const WifiPlanFields& fields, std::string_view name) {
    std::string text = Field(fields, name);
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace

std::span<const std::string_view> RequiredWifiPlanColumns() {
    return kRequiredColumns;
}

std::span<const std::string_view> OptionalWifiPlanColumns() {
    return kOptionalColumns;
}

bool IsKnownWifiPlanColumn(std::string_view name) {
    return std::find(kRequiredColumns.begin(), kRequiredColumns.end(), name) !=
               kRequiredColumns.end() ||
           std::find(kOptionalColumns.begin(), kOptionalColumns.end(), name) !=
               kOptionalColumns.end();
}

std::optional<PlanParseError> WifiEntryFromFields(const WifiPlanFields& fields, int line,
                                                  WifiPlanEntry& entry) {
    // Reset so that nothing carries over from an earlier line; on refusal the entry is left partly
    // filled.
    entry = WifiPlanEntry{};
    entry.line = line;
    // Every value is checked as UTF-8 before any is parsed, so a bad byte in any column is
    // reported ahead of the line's other faults.
    for (const auto& [name, value] : fields) {
        if (!IsUtf8(value))
            return PlanError(line, name + ": not UTF-8 text");
    }
    const auto mac = ParseMacText(Field(fields, "mac"));
    if (!mac)
        return PlanError(line, "mac: not a MAC address such as 02-1A-2B-3C-4D-5E");
    entry.mac = *mac;

    entry.ssid = Field(fields, "ssid");
    if (entry.ssid.empty())
        return PlanError(line, "ssid: empty; it names the network to join");
    // Counts characters, not bytes: 32 two-byte characters (64 bytes) pass, 33 do not.
    if (Utf8CharacterCount(entry.ssid) > kMaxSsidCharacters)
        return PlanError(line,
                         "ssid: longer than " + std::to_string(kMaxSsidCharacters) + " characters");
    entry.bssid = Optional(fields, "bssid");

    // Matches are exact and case-sensitive, so "WPA" or " wpa" is refused.
    const std::string security = Field(fields, "security");
    if (security == "none")
        entry.security = WifiSecurity::None;
    else if (security == "wep")
        entry.security = WifiSecurity::Wep;
    else if (security == "wpa")
        entry.security = WifiSecurity::Wpa;
    else
        return PlanError(line, "security: not \"none\", \"wep\" or \"wpa\"");

    entry.key = Optional(fields, "key");
    // Only a key given with none is refused; a WEP or WPA line may leave the key empty, for
    // ApplyWifiKeys to fill from a key file or refuse.
    if (entry.key && entry.security == WifiSecurity::None)
        return PlanError(line, "key: must be empty with security none");

    if (const auto index = Optional(fields, "wep_index")) {
        if (entry.security != WifiSecurity::Wep)
            return PlanError(line, "wep_index: only with security wep");
        // The value must be one byte from '1' to '4': "01", " 2" and "5" are refused, and "3"
        // becomes 3 by subtracting '0'.
        if (index->size() != 1 || (*index)[0] < '1' || (*index)[0] > '4')
            return PlanError(line, "wep_index: not 1, 2, 3 or 4");
        entry.wepIndex = (*index)[0] - '0';
    }
    entry.wpaMethod = Optional(fields, "wpa_method");
    entry.cipher = Optional(fields, "cipher");
    // Both WPA-only fields share one check; with security wep, a cipher of "CCMP" is refused as
    // "cipher: only with security wpa".
    for (const auto& [name, value] :
         {std::pair<std::string_view, bool>{"wpa_method", entry.wpaMethod.has_value()},
          {"cipher", entry.cipher.has_value()}}) {
        if (value && entry.security != WifiSecurity::Wpa)
            return PlanError(line, std::string(name) + ": only with security wpa");
    }

    // Only "static" sets staticIp; of the other values only "dhcp" is accepted.
    const std::string mode = Field(fields, "mode");
    if (mode == "static")
        entry.staticIp = true;
    else if (mode != "dhcp")
        return PlanError(line, "mode: not \"static\" or \"dhcp\"");
    // Each pair points at its entry field, so one loop checks and fills ip, mask and gateway. With
    // dhcp each must be empty and stays zero.
    for (const auto& [name, target] : {std::pair<std::string_view, Ipv4*>{"ip", &entry.ip},
                                       {"mask", &entry.mask},
                                       {"gateway", &entry.gateway}}) {
        const std::string text = Field(fields, name);
        if (!entry.staticIp) {
            if (!text.empty())
                return PlanError(line, std::string(name) + ": must be empty with dhcp");
            continue;
        }
        const auto address = ParseIpv4(text);
        if (!address)
            return PlanError(line, std::string(name) + ": not a dotted address such as 10.1.2.100");
        if (*address == 0)
            return PlanError(line, std::string(name) + ": 0.0.0.0 is not a usable address");
        *target = *address;
    }

    const std::string interfaceMode = Field(fields, "interface_mode");
    if (interfaceMode == "wired")
        entry.wiredOnly = true;
    else if (interfaceMode != "auto")
        return PlanError(line, "interface_mode: not \"auto\" or \"wired\"");
    return std::nullopt;
}

WifiPlanParseResult RefusedWifiPlan(PlanParseError error) {
    return WifiPlanParseResult{std::nullopt, std::move(error)};
}

WifiPlanParseResult FinishWifiPlan(std::vector<WifiPlanEntry> entries) {
    // Reached only after every line has parsed, so a fault in a line is reported before an empty
    // or repeated plan.
    if (entries.empty())
        return RefusedWifiPlan(PlanError(0, "the plan names no camera"));
    // Duplicates can only be seen across lines, so this runs once on the whole list.
    if (auto duplicate = FindRepeatedLine(entries))
        return RefusedWifiPlan(std::move(*duplicate));
    return WifiPlanParseResult{WifiPlan{std::move(entries)}, {}};
}

} // namespace seekmark
