#include "lan/batch_check.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "hostnet/address_checks.h"
#include "lan/lan_channel.h"

namespace seekmark {

namespace {

// Camera bytes of one login text, or the refusal naming it.
std::optional<std::string> Bytes(std::string_view text, std::string_view what, std::string& out) {
    // Returns nothing on success, so callers can chain conversions with `if (!refusal)` and stop
    // at the first text that fails.
    if (auto bytes = CameraBytesOfUtf8(text)) {
        out = std::move(*bytes);
        return std::nullopt;
    }
    return "The " + std::string(what) +
           " cannot be sent: it is not UTF-8 text or holds a character above U+00FF";
}

} // namespace

std::optional<std::string> CameraBytesOfUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // ASCII bytes pass through unchanged.
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Only two-byte forms of U+0080..U+00FF fit a camera byte; any other well-formed or
        // malformed sequence is refused alike.
        if ((c != 0xC2 && c != 0xC3) || i + 1 >= text.size())
            return std::nullopt;
        // The second byte must be a continuation byte (10xxxxxx); anything else is malformed.
        const auto d = static_cast<unsigned char>(text[i + 1]);
        if ((d & 0xC0) != 0x80)
            return std::nullopt;
        // Joins the low five bits of the lead byte with the low six bits of the second: "é" is C3
        // A9, giving (0x03 << 6) | 0x29 = 0xE9.
        out += static_cast<char>(((c & 0x1F) << 6) | (d & 0x3F));
        i += 2;
    }
    return out;
}

std::vector<BatchRow> CheckBatchPlan(const BatchPlan& plan, std::span<const ListedCamera> listed,
                                     const BatchLogin& login,
                                     const BatchObservations& observations) {
    std::vector<BatchRow> rows;
    rows.reserve(plan.entries.size());
    // Every entry yields exactly one row, refused or not, so rows line up with plan order.
    for (std::size_t index = 0; index < plan.entries.size(); ++index) {
        const PlanEntry& entry = plan.entries[index];
        BatchRow row;
        row.mac = entry.mac;
        row.line = entry.line;
        row.keepDns1 = !entry.dns1;
        row.keepDns2 = !entry.dns2;
        // An entry's own new password wins over the batch's; either one makes the row change the
        // password.
        const std::optional<std::string>& newPassword =
            entry.newPassword ? entry.newPassword : login.newPassword;
        row.changePassword = newPassword.has_value();
        row.planned.staticIp = entry.staticIp;
        row.planned.ip = entry.ip;
        row.planned.mask = entry.mask;
        row.planned.gateway = entry.gateway;
        // A kept DNS server starts as 0 here and becomes the camera's current value once the
        // camera is found.
        row.planned.dns1 = entry.dns1.value_or(0);
        row.planned.dns2 = entry.dns2.value_or(0);

        // Moves `row` into the result, so every path must call it once and then continue.
        const auto finish = [&](BatchStatus status, std::string detail) {
            row.status = status;
            row.detail = std::move(detail);
            rows.push_back(std::move(row));
        };

        // A NotFound row keeps the entry's values as planned, found stays false, and it has no
        // current settings.
        const ListedCamera* camera = FindListedCamera(entry.mac, listed);
        if (!camera) {
            finish(BatchStatus::NotFound, "camera not found");
            continue;
        }
        const DeviceRecord& device = camera->device;
        row.found = true;
        row.title = std::string(DeviceTitleOf(device));
        row.channel = LanChannelOf(device);
        // The current DNS servers come from the camera's credentials record, the rest from the
        // device record.
        row.current = BatchSettings{device.StaticIp != 0,
                                    device.IpAddress,
                                    device.SubnetMask,
                                    device.Gateway,
                                    camera->credentials.PrimaryDns,
                                    camera->credentials.SecondaryDns};
        // What goes out: the wizard's controls hold the camera's values until changed, so DHCP
        // sends its current address, mask and gateway, and a kept DNS server its current value.
        if (!entry.staticIp) {
            row.planned.ip = device.IpAddress;
            row.planned.mask = device.SubnetMask;
            row.planned.gateway = device.Gateway;
        }
        if (!entry.dns1)
            row.planned.dns1 = row.current.dns1;
        if (!entry.dns2)
            row.planned.dns2 = row.current.dns2;

        // Duplicates are only checked for found cameras, so a repeated MAC that no listed camera
        // has shows as NotFound.
        if (auto duplicate = RepeatedEntryOf(plan.entries, index)) {
            finish(BatchStatus::Refused, std::move(*duplicate));
            continue;
        }
        if (device.IpAddress == 0) {
            finish(BatchStatus::Refused, "listed at 0.0.0.0: it reports no settings to keep");
            continue;
        }
        if (entry.staticIp) {
            // The LAN page's check of its three controls, in its order.
            const char* invalid = !IsUsableAddress(false, entry.ip)        ? "IP address"
                                  : !IsUsableAddress(false, entry.mask)    ? "subnet mask"
                                  : !IsUsableAddress(false, entry.gateway) ? "gateway"
                                                                           : nullptr;
            if (invalid) {
                finish(BatchStatus::Refused, std::string("The data is invalid! (") + invalid + ")");
                continue;
            }
        }

        // The entry's user name and password win over the batch login; they are converted in this
        // order, and the first failure becomes the refusal.
        std::string userName, password, newPasswordBytes;
        std::optional<std::string> refusal =
            Bytes(entry.userName.value_or(login.userName), "user name", userName);
        if (!refusal)
            refusal = Bytes(entry.password.value_or(login.password), "password", password);
        if (!refusal && newPassword)
            refusal = Bytes(*newPassword, "new password", newPasswordBytes);
        if (refusal) {
            finish(BatchStatus::Refused, std::move(*refusal));
            continue;
        }

        // From here the planned values, already adjusted for DHCP and kept DNS, fill the channel's
        // input.
        const BatchSettings& p = row.planned;
        // The form post goes to the camera's address; every other channel gets a set packet
        // addressed by MAC.
        if (row.channel == LanChannel::FormPost) {
            ConfigMngInput& form = row.form;
            form.userName = userName;
            form.password = password;
            form.staticIp = p.staticIp;
            form.ip = p.ip;
            form.mask = p.mask;
            form.gateway = p.gateway;
            form.dns1 = p.dns1;
            form.dns2 = p.dns2;
            form.networkType = device.NetworkType;
            form.changePassword = row.changePassword;
            // The user name sent as the new name is the login user name itself.
            form.newName = userName;
            form.newPassword = newPasswordBytes;
            // The listed address is the default target for the form post; the row keeps it unless
            // changed later.
            row.formAddress = device.IpAddress;
            refusal = ConfigMngRefusal(form);
        } else {
            LanSetInput& packet = row.packet;
            // The packet's MAC is copied from the device record, not the plan entry.
            std::copy(std::begin(device.MacAddress), std::end(device.MacAddress),
                      packet.mac.begin());
            packet.userName = userName;
            packet.password = password;
            packet.newPassword = newPasswordBytes;
            packet.changePassword = row.changePassword;
            packet.staticIp = p.staticIp;
            packet.ip = p.ip;
            packet.mask = p.mask;
            packet.gateway = p.gateway;
            packet.dns1 = p.dns1;
            packet.dns2 = p.dns2;
            refusal = LanSetRefusal(packet);
        }
        if (refusal) {
            finish(BatchStatus::Refused, std::move(*refusal));
            continue;
        }

        // A form post reaches a camera only by its address, so two listed cameras at one address
        // are refused for this channel.
        if (row.channel == LanChannel::FormPost &&
            OtherListedCameraAt(device.IpAddress, entry.mac, listed)) {
            finish(BatchStatus::Refused, "shares its address " + FormatIpv4(device.IpAddress) +
                                             " with another camera: a form post cannot tell "
                                             "them apart");
            continue;
        }
        if (entry.staticIp) {
            // Another listed camera already reporting the planned address is refused without
            // probing.
            if (const ListedCamera* other = OtherListedCameraAt(entry.ip, entry.mac, listed)) {
                finish(BatchStatus::Refused, "address " + FormatIpv4(entry.ip) +
                                                 " is in use by camera " +
                                                 FormatMac(other->device.MacAddress));
                continue;
            }
            // The probe is asked only for a new address when a hook exists. Its answer decides the
            // row: true refuses it, no answer leaves it Ready with kAddressNotChecked, and false
            // (also used when no probe was asked) falls through to a plain Ready.
            const std::optional<bool> answered =
                entry.ip != device.IpAddress && observations.addressAnswers
                    ? observations.addressAnswers(entry.ip)
                    : std::optional<bool>(false);
            if (answered.value_or(false)) {
                finish(BatchStatus::Refused, "address " + FormatIpv4(entry.ip) + " is in use");
                continue;
            }
            if (!answered) {
                finish(BatchStatus::Ready, std::string(kAddressNotChecked));
                continue;
            }
        }
        // DHCP rows and fixed addresses known to be free end Ready with an empty detail.
        finish(BatchStatus::Ready, {});
    }
    return rows;
}

// The current address must be nonzero and held by no other listed camera, so an HTTP request
// reaches this camera and no other.
bool LoginCheckApplies(const BatchRow& row, std::span<const ListedCamera> listed) {
    return row.status == BatchStatus::Ready && row.found && row.current.ip != 0 &&
           !OtherListedCameraAt(row.current.ip, row.mac, listed);
}

// Only the status and detail change; the planned settings and channel input stay as they were.
void RefuseBatchRow(BatchRow& row, std::string reason) {
    row.status = BatchStatus::Refused;
    row.detail = std::move(reason);
}

} // namespace seekmark
