/*
 * Gives a plan's security its text, builds Wi-Fi plans in code from one network choice, and sends
 * plan text to the JSON or CSV reader. Both WifiPlanForAll overloads copy the same network fields
 * into each entry through EntryOf, in the order of their input; only the one taking a BatchPlan
 * adds fixed addresses.
 */
#include "wireless/wifi_plan.h"

#include "base/utf8.h"
#include "lan/plan_fields.h"
#include "wireless/wifi_plan_fields.h"

namespace seekmark {

std::string_view WifiSecurityText(WifiSecurity security) {
    switch (security) {
    case WifiSecurity::None:
        return "none";
    case WifiSecurity::Wep:
        return "wep";
    case WifiSecurity::Wpa:
        return "wpa";
    }
    // Reached for a value that is none of the three named enumerators, such as one cast from an
    // integer.
    return "?";
}

namespace {

WifiPlanEntry EntryOf(const WifiNetworkChoice& network, const MacBytes& mac) {
    WifiPlanEntry entry;
    entry.mac = mac;
    entry.ssid = network.ssid;
    entry.bssid = network.bssid;
    entry.security = network.security;
    entry.key = network.key;
    entry.wepIndex = network.wepIndex;
    entry.wpaMethod = network.wpaMethod;
    entry.cipher = network.cipher;
    entry.wiredOnly = network.wiredOnly;
    return entry;
}

} // namespace

WifiPlan WifiPlanForAll(const WifiNetworkChoice& network, const BatchPlan& addresses) {
    WifiPlan plan;
    for (const PlanEntry& fixed : addresses.entries) {
        WifiPlanEntry entry = EntryOf(network, fixed.mac);
        // Each entry takes its fixed address, mask and gateway from the range plan entry of the
        // same MAC.
        entry.staticIp = fixed.staticIp;
        entry.ip = fixed.ip;
        entry.mask = fixed.mask;
        entry.gateway = fixed.gateway;
        plan.entries.push_back(std::move(entry));
    }
    return plan;
}

WifiPlan WifiPlanForAll(const WifiNetworkChoice& network, std::span<const MacBytes> dhcpCameras) {
    WifiPlan plan;
    for (const MacBytes& mac : dhcpCameras)
        plan.entries.push_back(EntryOf(network, mac));
    return plan;
}

WifiPlanParseResult ParseWifiPlan(std::string_view text) {
    // The size is checked before the byte order mark is stripped or any byte is scanned.
    if (auto tooLarge = PlanSizeError(text))
        return RefusedWifiPlan(std::move(*tooLarge));
    const std::string_view body = WithoutByteOrderMark(text);
    // Only the first byte that is not white space picks the form, so empty or all-white-space text
    // goes to the CSV reader. The original text, mark included, is passed on, and each reader
    // strips the mark itself.
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && (body[first] == '[' || body[first] == '{'))
        return ParseWifiPlanJson(text);
    return ParseWifiPlanCsv(text);
}

} // namespace seekmark
