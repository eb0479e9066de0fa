// A Wi-Fi plan's key file, and the keys it gives the plan's cameras.

#include <algorithm>
#include <string>
#include <utility>

#include "base/csv.h"
#include "base/utf8.h"
#include "lan/plan_fields.h"
#include "wireless/wifi_plan.h"

namespace seekmark {

namespace {

// Only a file whose whole first line is this is read as a table; any other text is one key for
// every camera.
constexpr std::string_view kTableHeader = "mac,key";

bool IsTable(std::string_view text) {
    if (!text.starts_with(kTableHeader))
        return false;
    const std::string_view rest = text.substr(kTableHeader.size());
    // The header must end the line: "mac,keys" or "mac,key,x" are not a table and are read as a
    // single key.
    return rest.empty() || rest.starts_with("\n") || rest.starts_with("\r\n");
}

WifiKeysParseResult Refused(int line, std::string message) {
    return WifiKeysParseResult{std::nullopt, PlanError(line, std::move(message))};
}

// Errors placed at a plan line carry false; those at a key-file line carry true.
WifiKeyError InPlan(int line, std::string message) {
    return WifiKeyError{false, PlanError(line, std::move(message))};
}

} // namespace

WifiKeysParseResult ParseWifiKeyFile(std::string_view text) {
    // The size is checked on the raw text, before the byte order mark is removed.
    if (auto tooLarge = PlanSizeError(text))
        return WifiKeysParseResult{std::nullopt, std::move(*tooLarge)};
    const std::string_view body = WithoutByteOrderMark(text);
    WifiKeys keys;
    if (!IsTable(body)) {
        // Only one trailing line ending is trimmed: "secret\r\n" gives "secret", "secret\n\n"
        // gives "secret\n"; spaces stay part of the key.
        std::string key(body);
        if (key.ends_with("\r\n"))
            key.resize(key.size() - 2);
        else if (key.ends_with('\n'))
            key.pop_back();
        if (key.empty())
            return Refused(0, "the key file is empty: it holds one key for every camera, or the "
                              "header line mac,key and one line per camera");
        if (!IsUtf8(key))
            return Refused(0, "the key is not UTF-8 text");
        keys.forAll = std::move(key);
        return WifiKeysParseResult{std::move(keys), {}};
    }
    CsvReader reader(body);
    CsvRecord record;
    // The header record is read and dropped; IsTable has already checked it.
    if (auto error = reader.Next(record)) // the header
        return WifiKeysParseResult{std::nullopt, std::move(*error)};
    while (!reader.AtEnd()) {
        if (auto error = reader.Next(record))
            return WifiKeysParseResult{std::nullopt, std::move(*error)};
        if (record.blank)
            continue;
        // A key holding a comma must be quoted to stay one field.
        if (record.fields.size() != 2)
            return Refused(record.line,
                           "expected 2 fields, found " + std::to_string(record.fields.size()));
        const auto mac = ParseMacText(record.fields[0]);
        if (!mac)
            return Refused(record.line, "mac: not a MAC address such as 02-1A-2B-3C-4D-5E");
        if (!IsUtf8(record.fields[1]))
            return Refused(record.line, "key: not UTF-8 text");
        if (record.fields[1].empty())
            return Refused(record.line, "key: empty");
        // emplace keeps the first entry, and a repeated MAC stops the parse, naming both lines.
        const auto [it, added] =
            keys.byMac.emplace(*mac, WifiKeys::Key{std::move(record.fields[1]), record.line});
        if (!added)
            return Refused(record.line, "MAC address " + FormatMacBytes(*mac) + " also on line " +
                                            std::to_string(it->second.line));
    }
    return WifiKeysParseResult{std::move(keys), {}};
}

std::optional<WifiKeyError> ApplyWifiKeys(WifiPlan& plan, const WifiKeys& keys) {
    // This pass checks every key-file entry before any plan entry changes, so an error found here
    // leaves the plan as it was.
    for (const auto& [keyMac, key] : keys.byMac) {
        const MacBytes& mac = keyMac;
        const auto entry = std::find_if(plan.entries.begin(), plan.entries.end(),
                                        [&](const WifiPlanEntry& e) { return e.mac == mac; });
        if (entry == plan.entries.end())
            return WifiKeyError{true, PlanError(key.line, "MAC address " + FormatMacBytes(mac) +
                                                              " is not in the plan")};
        // A key for a camera on security none is refused rather than ignored.
        if (entry->security == WifiSecurity::None)
            return WifiKeyError{
                true,
                PlanError(key.line, "a key for " + FormatMacBytes(mac) + ", which the plan (line " +
                                        std::to_string(entry->line) + ") puts on security none")};
        // A key both in the plan and in the key file is an error at the plan's line.
        if (entry->key)
            return InPlan(entry->line, "key: given here and on line " + std::to_string(key.line) +
                                           " of the key file");
    }
    // A key the plan already holds is kept; otherwise the camera's own key comes first, then the
    // file-wide key; an entry with neither stops here, after earlier entries have already been
    // given keys.
    for (WifiPlanEntry& entry : plan.entries) {
        if (entry.security == WifiSecurity::None || entry.key)
            continue;
        if (const auto it = keys.byMac.find(entry.mac); it != keys.byMac.end())
            entry.key = it->second.key;
        else if (keys.forAll)
            entry.key = keys.forAll;
        else
            return InPlan(entry.line, "key: security " +
                                          std::string(WifiSecurityText(entry.security)) +
                                          " needs a key, in the plan or in a key file");
    }
    // Reached only when every entry with security has a key.
    return std::nullopt;
}

} // namespace seekmark
