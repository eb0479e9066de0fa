#pragma once
// One row per camera of a batch set-up: the dry run's table (what the camera has now, what it
// would get, or why it is refused) and, after Apply, the result table (done, not taken with what
// it reports instead, refused before sending and why, not found). The same row and the same
// text columns serve the window's tables, its export and the command line's report.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ipv4.h"
#include "discovery/camera_list.h"
#include "discovery/device_table.h"
#include "lan/batch_plan.h"
#include "lan/config_mng_request.h"
#include "lan/lan_channel.h"
#include "lan/lan_set_packet.h"

namespace seekmark {

// A camera as a search listed it: its discovery record and its companion record (DNS servers).
// Copies, so that a later search refilling the window's tables leaves them alone.
struct ListedCamera {
    DeviceRecord device{};
    CredentialRecord credentials{};
};

// The cameras of a list (the window's last search, or the command line's), in its row order,
// copied as the search decoded them.
std::vector<ListedCamera> ListedCamerasOf(const CameraList& list);

// The listed camera with the MAC address `mac`, or nullptr.
const ListedCamera* FindListedCamera(const MacBytes& mac, std::span<const ListedCamera> listed);
// Another listed camera (not `mac`) that reports `address`, or nullptr.
const ListedCamera* OtherListedCameraAt(Ipv4 address, const MacBytes& mac,
                                        std::span<const ListedCamera> listed);

// A camera's wired settings, as it reports them or as planned. Network order.
struct BatchSettings {
    bool staticIp = false;
    Ipv4 ip = 0, mask = 0, gateway = 0, dns1 = 0, dns2 = 0;
    bool operator==(const BatchSettings&) const = default;
};

enum class BatchStatus {
    Ready,    // dry run: would be sent
    Refused,  // refused before sending; `detail` says why
    NotFound, // not listed (by the search before, or by the follow-up search after sending)
    Sent,     // sent, the follow-up search still to come
    Done,     // the follow-up search lists it with the planned settings
    NotTaken, // sent, but it reports other settings (`detail` says which) or no connection
    // Sent, but nothing confirmed it took effect; `detail` says why (a cancel before the follow-up
    // search, a new password that could not be checked). Never done.
    NotConfirmed,
};

// "ready", "refused", "not found", "sent", "done", "not taken", "sent, not confirmed".
std::string_view BatchStatusText(BatchStatus status);

struct BatchRow {
    MacBytes mac{};
    int line = 0; // the plan's line, 0 for a range plan
    std::string
        title; // the camera's DeviceTitle as read (camera text, Latin-1); empty when not found
    bool found = false; // listed by the search the dry run worked on
    LanChannel channel = LanChannel::SetPacket;
    BatchSettings current; // as the camera reports it (when found)
    BatchSettings planned; // what would go out: "keep" already replaced by the current values
    bool keepDns1 = false, keepDns2 = false; // the plan said keep (shown as "keep" when not found)
    bool changePassword = false;
    BatchStatus status = BatchStatus::Ready;
    std::string detail; // the refusal's reason, what it reports instead, or the form post's answer

    // What goes out for a Ready row, by `channel`. Holds the passwords: never shown or exported.
    LanSetInput packet;
    ConfigMngInput form;
    Ipv4 formAddress = 0; // where the form post goes (the camera's current address)
};

// The text columns, in order: the CSV header and the JSON report's keys.
// mac, line, title, channel, current_mode, current_ip, current_mask, current_gateway,
// current_dns1, current_dns2, mode, ip, mask, gateway, dns1, dns2, new_password, status, detail
std::span<const std::string_view> BatchColumnNames();

// Column headings for a table a person reads, in the same order ("MAC", "Line", "Title", ...).
std::span<const std::string_view> BatchColumnTitles();

// One row as UTF-8 texts, one per column. The title is camera text: Latin-1 read as such, every
// control character shown as '?'. Modes are "static"/"dhcp", addresses dotted; a camera not
// found has empty current columns, a DHCP plan empty planned addresses; new_password is "yes"
// or "no" (never the password); line is empty for a range plan.
std::vector<std::string> BatchRowTexts(const BatchRow& row);

// The report forms. CSV: header and rows ending in CR LF, quoted as the device export quotes.
// JSON: an array of one object per row with every column (the title escaped, not made inert).
// Lines: one tab-separated line per row for a terminal, control characters inert.
std::string FormatBatchCsv(std::span<const BatchRow> rows);
std::string FormatBatchJson(std::span<const BatchRow> rows);
std::string FormatBatchLines(std::span<const BatchRow> rows);

// Checks every Sent row against what the follow-up search listed, by MAC address only: Done
// when it reports the planned mode, and for a fixed address the planned address, mask and
// gateway (DHCP: the mode alone); NotTaken with what it reports instead; NotFound when it is not
// listed. A camera listed at 0.0.0.0 reports no settings and is NotTaken. `answers` holds the
// first line of each row's form post answer (empty for the packet), by row index, or is empty;
// an answer that is not 2xx or 3xx makes the row NotTaken, quoting it. Other rows stay as they
// are: nothing is reported done that the search did not confirm.
void VerifyBatch(std::vector<BatchRow>& rows, std::span<const ListedCamera> listed,
                 std::span<const std::string> answers);

// Every row still Sent becomes NotConfirmed with `reason` (the follow-up search did not run).
void MarkSentNotConfirmed(std::vector<BatchRow>& rows, std::string_view reason);

// A new administrator password is confirmed by a login with it at the address the follow-up
// search lists for the camera's MAC. Where that login may go for a Done row that changes the
// password: the listed camera, or nothing, with `reason` saying why, when the camera is listed at
// 0.0.0.0 or another listed camera reports the same address (the request would reach whichever
// answers). Rows that are not Done or change no password need no check (nothing, no reason).
struct NewPasswordCheck {
    const ListedCamera* camera = nullptr;
    std::string reason;
};
NewPasswordCheck NewPasswordCheckOf(const BatchRow& row, std::span<const ListedCamera> listed);

// The user name and new password of the login that confirms a row's new password (camera bytes).
std::pair<std::string, std::string> NewPasswordLogin(const BatchRow& row);

// What a Done row that changes the password becomes after the check: `login` is the login's
// result at the address NewPasswordCheckOf gave (1 accepted, 0 refused, -1 unreachable), or
// nothing when no login could go (`reason` says why). Accepted: stays Done. Refused: NotTaken.
// Unreachable or no login: NotConfirmed with the reason.
void ConfirmNewPassword(BatchRow& row, std::optional<int> login, std::string_view reason = {});

// 0 when every row is Done, 1 otherwise (the command line's exit status).
int BatchExitStatus(std::span<const BatchRow> rows);

} // namespace seekmark
