#pragma once
// The dry run of a batch set-up: for every camera of a plan, what it has now, what it would get
// by the channel its InfoVersion names, or why it is refused, before anything is sent. A batch
// refuses what the single-camera LAN wizard refuses (an address control that reads 0.0.0.0, a
// field the set packet or the form post cannot carry, an address something else answers for),
// and what only a batch can get wrong (a duplicate in the plan, a camera not found, a form-post
// camera that shares its address with another).

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ipv4.h"
#include "lan/batch_plan.h"
#include "lan/batch_result.h"

namespace seekmark {

// The login and new password for the whole batch, as typed (UTF-8). A plan entry's own columns
// win over these.
struct BatchLogin {
    std::string userName = "admin";
    std::string password;
    std::optional<std::string> newPassword; // nothing: passwords stay as they are
};

// UTF-8 text as the bytes a camera takes: every character up to U+00FF as one byte, as the
// window's fields are sent. Nothing when the text is not UTF-8 or holds a character above U+00FF
// (the channel cannot carry it: refused, never replaced).
std::optional<std::string> CameraBytesOfUtf8(std::string_view text);

// The detail of a Ready row whose planned address could not be probed: nothing tells whether
// another host holds it.
inline constexpr std::string_view kAddressNotChecked =
    "address not checked for use: this host cannot ask for it on its link";

// What the check learns from the network, asked only for the cameras that need it.
struct BatchObservations {
    // Whether something answers for a planned fixed address (the host's probe). Empty: nothing
    // answers. Asked only for a planned address that is not the camera's own current one and
    // that no listed camera reports. An address the probe could not tell about stays Ready, its
    // detail saying it was not checked (kAddressNotChecked).
    AddressProbe addressAnswers;
};

// One row per plan entry, in plan order. Refusal reasons (the row's detail), one per row, the
// first that applies:
// - "camera not found": no listed camera has the MAC (status NotFound);
// - "MAC address also planned on line N" / "address A also planned on line N" (a plan made in
//   code; a plan file with either is refused whole by the parser);
// - "The data is invalid! (<field>)": a planned fixed address, mask or gateway of 0.0.0.0;
// - the channel's own refusal: LanSetRefusal or ConfigMngRefusal, verbatim;
// - "user name / password / new password cannot be sent: a character above U+00FF" or
//   "... is not UTF-8 text";
// - "address A is in use by camera M" (another listed camera reports it) or "address A is in
//   use" (something answers for it);
// - "shares its address A with another camera: a form post cannot tell them apart".
// Ready rows carry what goes out: "keep" DNS is the camera's current value, byte for byte; in
// DHCP mode the address, mask and gateway are the camera's current ones, as the wizard sends
// them.
std::vector<BatchRow> CheckBatchPlan(const BatchPlan& plan, std::span<const ListedCamera> listed,
                                     const BatchLogin& login,
                                     const BatchObservations& observations);

// Whether a Ready row's camera may be asked for its login over HTTP before anything is sent:
// only when no other listed camera reports its address (else the request reaches whichever
// answers). The packet carries the login for the others, and the camera checks it itself.
bool LoginCheckApplies(const BatchRow& row, std::span<const ListedCamera> listed);

// Marks a Ready row refused with `reason` (e.g. "Password is incorrect").
void RefuseBatchRow(BatchRow& row, std::string reason);

// Why entry `index` of a plan (a wired or a Wi-Fi plan's entries: each has mac, line, staticIp
// and ip) may not go out: another entry names the same camera, or plans the same fixed address;
// nothing when none does. A plan file with such lines is refused whole by its reader; this is for
// a plan made in code.
template <class Entry>
std::optional<std::string> RepeatedEntryOf(const std::vector<Entry>& entries, std::size_t index) {
    const auto onLine = [](int line) {
        return line > 0 ? "on line " + std::to_string(line) : std::string("for another camera");
    };
    const Entry& e = entries[index];
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Entry& other = entries[k];
        if (k == index)
            continue;
        if (other.mac == e.mac)
            return "MAC address also planned " + onLine(other.line);
        if (e.staticIp && other.staticIp && other.ip == e.ip)
            return "address " + FormatIpv4(e.ip) + " also planned " + onLine(other.line);
    }
    return std::nullopt;
}

} // namespace seekmark
