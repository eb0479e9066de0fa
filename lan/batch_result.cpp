/*
 * Turns the batch's rows into its result table and decides what became of each sent row.
 * BatchRowTexts gives a row's 19 cells in kColumnNames order, and the CSV and JSON forms are built
 * from it. After the send, VerifyBatch settles each Sent row against the follow-up search's camera
 * with the same MAC and the form post answer at the same index. MarkSentNotConfirmed is the other
 * way a Sent row is settled. NewPasswordCheckOf, NewPasswordLogin and ConfirmNewPassword then
 * check the Done rows that change the password.
 */
#include "lan/batch_result.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/fixed_text.h"
#include "base/message_text.h"
#include "discovery/device_export.h"
#include "lan/lan_outcome.h"

namespace seekmark {

namespace {

// The order here must match the order BatchRowTexts pushes its cells. FormatBatchJson also relies
// on indexes 1, 2 and 18 being line, title and detail.
constexpr std::array<std::string_view, 19> kColumnNames = {
    "mac",          "line",         "title",        "channel",
    "current_mode", "current_ip",   "current_mask", "current_gateway",
    "current_dns1", "current_dns2", "mode",         "ip",
    "mask",         "gateway",      "dns1",         "dns2",
    "new_password", "status",       "detail"};

constexpr std::array<std::string_view, 19> kColumnTitles = {
    "MAC",         "Line",     "Title",        "Channel", "Mode now", "IP now", "Mask now",
    "Gateway now", "DNS1 now", "DNS2 now",     "Mode",    "IP",       "Mask",   "Gateway",
    "DNS1",        "DNS2",     "New password", "Status",  "Detail"};

constexpr std::size_t kTitleColumn = 2;
constexpr std::size_t kDetailColumn = 18;

std::string ModeText(bool staticIp) {
    return staticIp ? "static" : "dhcp";
}

} // namespace

// Returns the first camera in list order whose reported MAC equals `mac`, or nullptr. When a MAC
// is listed twice, only its first entry is ever found.
const ListedCamera* FindListedCamera(const MacBytes& mac, std::span<const ListedCamera> listed) {
    for (const ListedCamera& camera : listed)
        if (std::memcmp(camera.device.MacAddress, mac.data(), mac.size()) == 0)
            return &camera;
    return nullptr;
}

// Returns the first listed camera that reports `address` under a different MAC, or nullptr when
// none does.
const ListedCamera* OtherListedCameraAt(Ipv4 address, const MacBytes& mac,
                                        std::span<const ListedCamera> listed) {
    for (const ListedCamera& camera : listed)
        if (camera.device.IpAddress == address &&
            std::memcmp(camera.device.MacAddress, mac.data(), mac.size()) != 0)
            return &camera;
    return nullptr;
}

// Pairs each row's device record with its credentials, in the list's row order.
std::vector<ListedCamera> ListedCamerasOf(const CameraList& list) {
    std::vector<ListedCamera> listed;
    listed.reserve(static_cast<std::size_t>(list.Count()));
    for (int row = 0; row < list.Count(); ++row)
        listed.push_back(ListedCamera{list.RowDevice(row), list.RowCredentials(row)});
    return listed;
}

std::string_view BatchStatusText(BatchStatus status) {
    switch (status) {
    case BatchStatus::Ready:
        return "ready";
    case BatchStatus::Refused:
        return "refused";
    case BatchStatus::NotFound:
        return "not found";
    case BatchStatus::Sent:
        return "sent";
    case BatchStatus::Done:
        return "done";
    case BatchStatus::NotTaken:
        return "not taken";
    case BatchStatus::NotConfirmed:
        return "sent, not confirmed";
    }
    // Reached only for a value outside the enumeration's named ones.
    return "?";
}

std::span<const std::string_view> BatchColumnNames() {
    return kColumnNames;
}

std::span<const std::string_view> BatchColumnTitles() {
    return kColumnTitles;
}

std::vector<std::string> BatchRowTexts(const BatchRow& row) {
    std::vector<std::string> texts;
    texts.reserve(kColumnNames.size());
    texts.push_back(FormatMacBytes(row.mac));
    texts.push_back(row.line > 0 ? std::to_string(row.line) : std::string());
    texts.push_back(InertCameraText(row.title));
    texts.push_back(row.channel == LanChannel::FormPost ? "form post" : "packet");
    const BatchSettings& c = row.current;
    // A camera that was not found has no current settings. Its six "now" cells are left empty so
    // the row still has 19 cells.
    if (row.found) {
        texts.push_back(ModeText(c.staticIp));
        for (Ipv4 a : {c.ip, c.mask, c.gateway, c.dns1, c.dns2})
            texts.push_back(FormatIpv4(a));
    } else {
        texts.insert(texts.end(), 6, std::string());
    }
    const BatchSettings& p = row.planned;
    texts.push_back(ModeText(p.staticIp));
    // With DHCP the planned ip, mask and gateway cells are empty, although the row holds zeros
    // there.
    for (Ipv4 a : {p.ip, p.mask, p.gateway})
        texts.push_back(p.staticIp ? FormatIpv4(a) : std::string());
    // DNS goes out in DHCP mode too. "keep" is the camera's current value, unknown for a camera
    // not found.
    for (const auto& [a, keep] : {std::pair{p.dns1, row.keepDns1}, std::pair{p.dns2, row.keepDns2}})
        texts.push_back(keep && !row.found ? std::string("keep") : FormatIpv4(a));
    texts.push_back(row.changePassword ? "yes" : "no");
    texts.push_back(std::string(BatchStatusText(row.status)));
    texts.push_back(InertCameraText(row.detail));
    return texts;
}

std::string FormatBatchCsv(std::span<const BatchRow> rows) {
    std::string out;
    for (std::size_t i = 0; i < kColumnNames.size(); ++i) {
        // The header row uses the column names, not the titles. Every line ends in CR LF.
        out += i ? "," : "";
        out += kColumnNames[i];
    }
    out += "\r\n";
    for (const BatchRow& row : rows) {
        const std::vector<std::string> texts = BatchRowTexts(row);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            out += i ? "," : "";
            out += CsvTextField(texts[i]);
        }
        out += "\r\n";
    }
    return out;
}

std::string FormatBatchJson(std::span<const BatchRow> rows) {
    std::string out = "[";
    for (std::size_t k = 0; k < rows.size(); ++k) {
        out += k ? ",\n  {" : "\n  {";
        const std::vector<std::string> texts = BatchRowTexts(rows[k]);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            out += i ? ", " : "";
            out += JsonString(kColumnNames[i]) + ": ";
            if (i == kTitleColumn)
                out += JsonString(rows[k].title); // exact, escaped, not made inert
            else if (i == kDetailColumn)
                out += JsonString(rows[k].detail);
            else if (i == 1)
                out += rows[k].line > 0 ? texts[i] : "null";
            else
                out += JsonString(texts[i]); // ASCII
        }
        out += "}";
    }
    // An empty table is written as "[]\n".
    out += rows.empty() ? "]\n" : "\n]\n";
    return out;
}

std::string FormatBatchLines(std::span<const BatchRow> rows) {
    std::string out;
    for (const BatchRow& row : rows) {
        // One tab-separated line per row: the planned address or "dhcp" stands for the plan, and
        // the detail is added only when there is one.
        out += FormatMacBytes(row.mac);
        out += '\t';
        out += InertCameraText(row.title);
        out += '\t';
        out += row.planned.staticIp ? FormatIpv4(row.planned.ip) : std::string("dhcp");
        out += '\t';
        out += BatchStatusText(row.status);
        if (!row.detail.empty()) {
            out += '\t';
            out += InertCameraText(row.detail);
        }
        out += '\n';
    }
    return out;
}

// Only Sent rows change. `answers` is indexed like `rows`, and a row beyond its end counts as
// having no answer.
void VerifyBatch(std::vector<BatchRow>& rows, std::span<const ListedCamera> listed,
                 std::span<const std::string> answers) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        BatchRow& row = rows[i];
        if (row.status != BatchStatus::Sent)
            continue;
        const std::string_view answer = i < answers.size() ? answers[i] : std::string_view();
        std::string answerNote;
        bool answerRefused = false;
        // An answer with no parsable status line, or with a code outside 200–399, counts as
        // refused. For example, "HTTP/1.1 401 ..." makes the row NotTaken even when the camera
        // reports every planned setting.
        if (!answer.empty()) {
            const auto status = ParseHttpStatusLine(answer);
            answerRefused = !status || status->code < 200 || status->code >= 400;
            answerNote = "answered \"" + PrintableAscii(answer) + "\"";
        }
        const ListedCamera* camera = FindListedCamera(row.mac, listed);
        if (!camera) {
            row.status = BatchStatus::NotFound;
            row.detail = "the follow-up search did not find it";
            if (!answerNote.empty())
                row.detail += "; " + answerNote;
            continue;
        }
        // The title is refreshed from what the follow-up search listed for this MAC.
        row.title = std::string(DeviceTitleOf(camera->device));
        if (camera->device.IpAddress == 0) {
            row.status = BatchStatus::NotTaken;
            row.detail = "listed at 0.0.0.0: it reports no settings";
            continue;
        }
        // Only the mode, address, mask and gateway are compared here.
        LanSent sent;
        sent.mac = row.mac;
        sent.staticIp = row.planned.staticIp;
        sent.ip = row.planned.ip;
        sent.mask = row.planned.mask;
        sent.gateway = row.planned.gateway;
        const LanComparison comparison =
            CompareLanOutcome(sent, std::span<const DeviceRecord>(&camera->device, 1));
        if (comparison.mismatches.empty() && !answerRefused) {
            row.status = BatchStatus::Done;
            row.detail = answerNote;
            continue;
        }
        row.status = BatchStatus::NotTaken;
        std::string detail;
        for (const LanMismatch& m : comparison.mismatches) {
            detail += detail.empty() ? "reports " : ", ";
            // Each mismatch adds "<setting> <reported> (sent <sent>)". The first follows "reports"
            // and the rest follow commas, and the answer note comes last after "; ".
            detail += m.setting + " " + m.reported + " (sent " + m.sent + ")";
        }
        if (!answerNote.empty())
            detail += (detail.empty() ? "" : "; ") + answerNote;
        row.detail = detail;
    }
}

// The reason replaces any earlier detail, and rows that are not Sent are left as they are.
void MarkSentNotConfirmed(std::vector<BatchRow>& rows, std::string_view reason) {
    for (BatchRow& row : rows) {
        if (row.status != BatchStatus::Sent)
            continue;
        row.status = BatchStatus::NotConfirmed;
        row.detail = std::string(reason);
    }
}

// Returns a camera only for a Done row that changes the password, listed at a nonzero address that
// no other listed camera reports. Rows that need no check get an empty result with no reason; the
// other failures carry a reason for ConfirmNewPassword.
NewPasswordCheck NewPasswordCheckOf(const BatchRow& row, std::span<const ListedCamera> listed) {
    if (row.status != BatchStatus::Done || !row.changePassword)
        return {};
    const ListedCamera* camera = FindListedCamera(row.mac, listed);
    if (!camera)
        return {nullptr, "the follow-up search did not list it"};
    const Ipv4 address = camera->device.IpAddress;
    if (address == 0)
        return {nullptr, "listed at 0.0.0.0: the new password could not be checked"};
    // The pointer comparison skips the camera itself. A shared address does not name one camera,
    // so no login is tried there.
    for (const ListedCamera& other : listed) {
        if (&other != camera && other.device.IpAddress == address)
            return {nullptr, "another camera reports " + FormatIpv4(address) +
                                 ": the new password could not be checked"};
    }
    return {camera, {}};
}

// Returns the user name and the new password, taken from whichever request the row's channel sent.
std::pair<std::string, std::string> NewPasswordLogin(const BatchRow& row) {
    if (row.channel == LanChannel::FormPost)
        return {row.form.newName, row.form.newPassword};
    // The packet carries the user name as the new user name too.
    return {row.packet.userName, row.packet.newPassword};
}

// `login` is nothing when no login was tried. A positive value keeps the row Done, 0 makes it
// NotTaken, and anything else makes it NotConfirmed. Any earlier detail is kept after "; ", so a
// refused login on a row that had "answered X" reads "...refused a login with it; answered X".
void ConfirmNewPassword(BatchRow& row, std::optional<int> login, std::string_view reason) {
    if (row.status != BatchStatus::Done || !row.changePassword)
        return;
    if (login && *login > 0)
        return;
    const std::string before = row.detail.empty() ? std::string() : "; " + row.detail;
    if (login && *login == 0) {
        row.status = BatchStatus::NotTaken;
        row.detail = "the new password was not taken: the camera refused a login with it" + before;
        return;
    }
    row.status = BatchStatus::NotConfirmed;
    row.detail = (reason.empty() ? std::string("the camera did not answer a login with the new "
                                               "password")
                                 : std::string(reason)) +
                 before;
}

// An empty table returns 1, like any table with a row that is not Done.
int BatchExitStatus(std::span<const BatchRow> rows) {
    const bool allDone = !rows.empty() && std::all_of(rows.begin(), rows.end(), [](const auto& r) {
        return r.status == BatchStatus::Done;
    });
    return allDone ? 0 : 1;
}

} // namespace seekmark
