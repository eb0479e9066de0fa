#pragma once
// The checks of a Wi-Fi plan's lines, shared by its CSV and JSON forms: the columns a plan may
// have, one line's values made into an entry (or refused, naming the line), and a plan whose lines
// name a camera or an address twice.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "wireless/wifi_plan.h"

namespace seekmark {

// A line's values by column name, as read; a missing or null value is absent.
using WifiPlanFields = JsonFields;

// mac, ssid, security, key, mode, ip, mask, gateway, interface_mode: every plan's, in this order.
std::span<const std::string_view> RequiredWifiPlanColumns();
// bssid, wep_index, wpa_method, cipher: optional, after the others.
std::span<const std::string_view> OptionalWifiPlanColumns();
bool IsKnownWifiPlanColumn(std::string_view name);

// One line's values as an entry, or why they are refused (naming `line`).
std::optional<PlanParseError> WifiEntryFromFields(const WifiPlanFields& fields, int line,
                                                  WifiPlanEntry& entry);

// The plan of `entries`, or refused: none at all, a MAC address named twice or a fixed address
// planned twice (naming the later line and the earlier one).
WifiPlanParseResult FinishWifiPlan(std::vector<WifiPlanEntry> entries);

WifiPlanParseResult RefusedWifiPlan(PlanParseError error);

} // namespace seekmark
