#pragma once
// One row per camera of a Wi-Fi batch: the dry run's table (what the camera reports now, what it
// would be sent, or why it is refused) and, after Apply, the result table (done: on Wi-Fi at its
// address; not taken: not found on Wi-Fi, with what the camera last reported; refused before
// sending and why; not found; sent, not confirmed). The same row serves the command line's report
// and the window's tables.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ipv4.h"
#include "discovery/device_table.h"
#include "lan/batch_plan.h"
#include "lan/batch_result.h"
#include "wireless/wifi_plan.h"

namespace seekmark {

struct WifiBatchRow {
    MacBytes mac{}; // the wired MAC address the plan names
    int line = 0;   // the plan's line, 0 for a plan made in code
    std::string
        title; // the camera's DeviceTitle as read (camera text, Latin-1); empty when not found
    bool found = false; // listed by the search the dry run worked on
    Ipv4 listedIp = 0;  // the address that search listed it at

    // What the camera reported to the dry run's reads (camera text, Latin-1); empty until read.
    std::string currentSsid;
    std::string currentSecurity;      // "none", "wep" or "wpa", as the form reads the camera's mode
    std::string currentInterfaceMode; // "wired" or "auto"
    std::string wirelessMac; // Network.Interface.I1.Active.MACAddress: the MAC the WLAN test seeks

    // As planned (UTF-8, from the plan), but bssid: the access point that goes out, as the camera's
    // survey listed it (made UTF-8), or the plan's when the camera was not read.
    std::string ssid, bssid;
    WifiSecurity security = WifiSecurity::None;
    bool staticIp = false;
    Ipv4 ip = 0, mask = 0, gateway = 0; // network order; zero with DHCP
    bool wiredOnly = false;

    BatchStatus status = BatchStatus::Ready;
    std::string detail;   // UTF-8: why refused, what it reports instead, what confirmed it
    Ipv4 wifiAddress = 0; // Done: the address it answered at with its wireless MAC

    // What goes out for a Ready row. Holds the keys and the password: never shown or exported.
    std::string updatePath; // built by BuildWirelessUpdateParameters, as the form's Submit
    DeviceRecord device{};  // the camera's record, UsePrimaryAddress naming the address read
    std::int32_t useDigestAuth = 1; // the scheme the reads ended with, which the update uses
    std::string userName, password; // camera bytes
};

// The text columns, in order: the CSV header and the JSON report's keys.
// mac, line, title, wireless_mac, current_ssid, current_security, current_interface_mode, ssid,
// bssid, security, mode, ip, mask, gateway, interface_mode, wifi_ip, status, detail
std::span<const std::string_view> WifiBatchColumnNames();

// One row as UTF-8 texts, one per column. Camera text (title, the current settings, the wireless
// MAC, a BSSID from the survey) is Latin-1 read as such, every control character shown as '?';
// the plan's texts and the detail are UTF-8 with control characters shown as '?'. Addresses are
// dotted, empty with DHCP; wifi_ip is empty until a row is done; line is empty for a plan made
// in code. The key never appears.
std::vector<std::string> WifiBatchRowTexts(const WifiBatchRow& row);

// The report forms, as the wired batch's: CSV (CR LF), JSON (an array of objects, camera text
// escaped rather than made inert), and one tab-separated line per row for a terminal.
std::string FormatWifiBatchCsv(std::span<const WifiBatchRow> rows);
std::string FormatWifiBatchJson(std::span<const WifiBatchRow> rows);
std::string FormatWifiBatchLines(std::span<const WifiBatchRow> rows);

// "2 done, 1 not taken, 1 refused": the count of each status, in a fixed order.
std::string WifiBatchSummary(std::span<const WifiBatchRow> rows);

// The WLAN test of every Sent row against one search's cameras: Done, at the address it answered
// at, when a listed camera's MAC is the row's wireless MAC (SameMacText: letters in either case)
// and, for a fixed address, it answered at the planned one; NotTaken otherwise, the detail saying
// what the camera last reported: on Wi-Fi at another address, still listed by its wired MAC (at
// which address), or not found at all. Other rows stay as they are.
void VerifyWifiBatch(std::vector<WifiBatchRow>& rows, std::span<const ListedCamera> listed);

// Every row still Sent becomes NotConfirmed with `reason` (a cancel or an interrupt before the
// search, a search that failed).
void MarkWifiSentNotConfirmed(std::vector<WifiBatchRow>& rows, std::string_view reason);

// What the person is told once, before the wait for the Sent rows' cameras to join: how many, to
// unplug their LAN cables (a camera on interface mode Auto uses its wireless link only without
// one; the batch sends no other mode), and how long the wait is.
std::string WifiJoinWaitNotice(std::span<const WifiBatchRow> rows, int waitMs);

// 0 when every row is Done (for a dry run: `readyCounts`, every row Ready), 1 otherwise.
int WifiBatchExitStatus(std::span<const WifiBatchRow> rows, bool readyCounts = false);

} // namespace seekmark
