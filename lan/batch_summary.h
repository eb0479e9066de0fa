#pragma once
// The batch table as a person reads it at a glance: per camera only what changes (the whole
// settings, now and planned, for a tooltip), and the counts of each outcome above the table. The
// exports keep every column (batch_result.h).

#include <span>
#include <string>

#include "lan/batch_result.h"

namespace seekmark {

// A camera's settings in one line: "DHCP", or "10.1.2.100 / 255.255.255.0, gateway 10.1.2.1,
// DNS 8.8.8.8, 0.0.0.0". For the planned side of a camera not found, a DNS the plan keeps reads
// "keep" (its value is the camera's, unknown here).
std::string BatchSettingsText(const BatchSettings& settings);
std::string BatchPlannedText(const BatchRow& row);

// What the plan changes, shortest first: "10.77.0.168 → 10.77.0.31", "DHCP → 10.1.2.7, gateway
// 10.1.2.1 → 10.1.2.254", "new password"; "no change" when it changes nothing. A camera not found
// reads "→ " and its planned address (nothing is known of it now). UTF-8.
std::string BatchChangeText(const BatchRow& row);

// The counts above the table. Before anything was sent: "3 ready · 2 refused" (and "· 1 not
// found" when any is). After Apply, always the four outcomes a person looks for: "3 done · 1 not
// taken · 2 refused · 0 sent, not confirmed" (and not found when any is). UTF-8.
std::string BatchCountsText(std::span<const BatchRow> rows);
// The same for any batch's rows, by their statuses (a Wi-Fi batch's).
std::string BatchCountsText(std::span<const BatchStatus> statuses);

} // namespace seekmark
