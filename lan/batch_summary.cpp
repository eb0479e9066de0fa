/*
 * Turns batch rows into the short texts a person reads: one settings line, the change between what
 * a camera reports and what is planned, and the count of each status. BatchChangeText compares the
 * current and planned settings field by field and joins only the fields that differ.
 * BatchCountsText for rows reduces them to their statuses and hands those to the status overload.
 * That overload picks the dry-run or the applied form by whether any status is one that only
 * sending produces.
 */
#include "lan/batch_summary.h"

#include <algorithm>
#include <vector>

#include "base/ipv4.h"

namespace seekmark {

namespace {

// U+2192, the arrow between what a camera has and what it would get.
constexpr std::string_view kArrow = " \xE2\x86\x92 ";
constexpr std::string_view kSeparator = " \xC2\xB7 "; // U+00B7 between counts

std::string AddressOrDhcp(const BatchSettings& s) {
    return s.staticIp ? FormatIpv4(s.ip) : std::string("DHCP");
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

std::string SettingsText(const BatchSettings& s, bool dns1Known, bool dns2Known) {
    if (!s.staticIp)
        return "DHCP";
    std::string text = FormatIpv4(s.ip) + " / " + FormatIpv4(s.mask) + ", gateway " +
                       FormatIpv4(s.gateway) + ", DNS ";
    text += dns1Known ? FormatIpv4(s.dns1) : std::string("keep");
    text += ", ";
    text += dns2Known ? FormatIpv4(s.dns2) : std::string("keep");
    return text;
}

int Count(std::span<const BatchStatus> statuses, BatchStatus status) {
    return static_cast<int>(std::count(statuses.begin(), statuses.end(), status));
}

} // namespace

std::string BatchSettingsText(const BatchSettings& settings) {
    return SettingsText(settings, true, true);
}

std::string BatchPlannedText(const BatchRow& row) {
    // A DNS reads "keep" only when the plan keeps it and the camera was not found. For a found
    // camera, the kept value is the current one already placed in `planned`, so it is shown.
    return SettingsText(row.planned, !(row.keepDns1 && !row.found), !(row.keepDns2 && !row.found));
}

std::string BatchChangeText(const BatchRow& row) {
    const BatchSettings& now = row.current;
    const BatchSettings& planned = row.planned;
    std::vector<std::string> parts;
    if (!row.found) {
        parts.push_back(std::string(kArrow.substr(1)) + AddressOrDhcp(planned));
    } else {
        if (now.staticIp != planned.staticIp || (planned.staticIp && now.ip != planned.ip))
            parts.push_back(AddressOrDhcp(now) + std::string(kArrow) + AddressOrDhcp(planned));
        // Mask and gateway are listed only for a fixed-address plan. A switch to DHCP leaves them
        // out.
        if (planned.staticIp) {
            const auto changed = [&](const char* name, Ipv4 from, Ipv4 to) {
                if (from != to)
                    parts.push_back(std::string(name) + ' ' + FormatIpv4(from) +
                                    std::string(kArrow) + FormatIpv4(to));
            };
            changed("mask", now.mask, planned.mask);
            changed("gateway", now.gateway, planned.gateway);
        }
        // DNS is compared in either mode. A kept DNS carries the current value, so it shows no
        // change.
        if (now.dns1 != planned.dns1)
            parts.push_back("DNS1 " + FormatIpv4(now.dns1) + std::string(kArrow) +
                            FormatIpv4(planned.dns1));
        if (now.dns2 != planned.dns2)
            parts.push_back("DNS2 " + FormatIpv4(now.dns2) + std::string(kArrow) +
                            FormatIpv4(planned.dns2));
    }
    if (row.changePassword)
        parts.push_back("new password");
    // "no change" only when no setting differs and the password stays.
    return parts.empty() ? std::string("no change") : Join(parts, ", ");
}

std::string BatchCountsText(std::span<const BatchRow> rows) {
    std::vector<BatchStatus> statuses;
    statuses.reserve(rows.size());
    for (const BatchRow& row : rows)
        statuses.push_back(row.status);
    return BatchCountsText(std::span<const BatchStatus>(statuses));
}

std::string BatchCountsText(std::span<const BatchStatus> rows) {
    // Sent, Done, NotTaken and NotConfirmed exist only after Apply. Any one of them selects the
    // applied form.
    const bool applied = std::any_of(rows.begin(), rows.end(), [](BatchStatus s) {
        return s != BatchStatus::Ready && s != BatchStatus::Refused && s != BatchStatus::NotFound;
    });
    const auto part = [&](BatchStatus status) {
        return std::to_string(Count(rows, status)) + ' ' + std::string(BatchStatusText(status));
    };
    std::vector<std::string> parts;
    if (applied) {
        // These four always appear, even at 0, while Sent and Ready appear only when present. For
        // example, 3 done and 1 refused give "3 done · 0 not taken · 1 refused · 0 sent, not
        // confirmed".
        for (BatchStatus s : {BatchStatus::Done, BatchStatus::NotTaken, BatchStatus::Refused,
                              BatchStatus::NotConfirmed})
            parts.push_back(part(s));
        if (Count(rows, BatchStatus::Sent) > 0)
            parts.push_back(part(BatchStatus::Sent));
        if (Count(rows, BatchStatus::Ready) > 0)
            parts.push_back(part(BatchStatus::Ready));
    } else {
        // Before sending, ready and refused are always shown, even at 0.
        parts.push_back(part(BatchStatus::Ready));
        parts.push_back(part(BatchStatus::Refused));
    }
    // Not found is added in either form, only when some row has it.
    if (Count(rows, BatchStatus::NotFound) > 0)
        parts.push_back(part(BatchStatus::NotFound));
    return Join(parts, kSeparator);
}

} // namespace seekmark
