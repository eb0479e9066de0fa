/*
 * Carries out the dry-run checks of a Wi-Fi batch in three stages. CheckWifiPlan builds one
 * WifiBatchRow per plan entry from the plan and the listed cameras alone. CheckWifiReads takes a
 * Ready row with what its camera returned, picks the survey network as the form would, and builds
 * the update path with the form's builder. CheckWifiAddress then settles a fixed address once it
 * has been probed. The later stages act only on Ready rows, so each row keeps the first refusal it
 * met.
 */
#include "wireless/wifi_batch_check.h"

#include <charconv>
#include <climits>
#include <cstring>

#include "base/fixed_text.h"
#include "base/message_text.h"
#include "camhttp/http_requests.h"
#include "discovery/device_information.h"
#include "wireless/interface_settings.h"
#include "wireless/key_validation.h"
#include "wireless/survey_parser.h"
#include "wireless/wireless_settings.h"
#include "wireless/wireless_update.h"
#include "wireless/wlan_test.h"

namespace seekmark {

namespace {

// How many of the networks a camera sees a refusal names.
constexpr std::size_t kNetworksNamed = 8;

// The camera bytes of a plan's texts, or the refusal naming the first that a camera cannot take.
struct PlanBytes {
    std::string userName, password, ssid, key, bssid, wpaMethod, cipher;
};

// `login` may be left out: the entry's own texts alone.
std::optional<std::string> BytesOf(const WifiPlanEntry& entry, const BatchLogin* login,
                                   PlanBytes& bytes) {
    // Each entry pairs a label with its source text and the PlanBytes field it fills. The source
    // is null when absent (no login, or an optional the plan left out), and an absent source
    // leaves its field empty. The first text that CameraBytesOfUtf8 rejects ends the loop, so the
    // refusal names that text and the later fields stay unconverted.
    const std::pair<std::string_view, std::pair<const std::string*, std::string*>> texts[] = {
        {"user name", {login ? &login->userName : nullptr, &bytes.userName}},
        {"password", {login ? &login->password : nullptr, &bytes.password}},
        {"SSID", {&entry.ssid, &bytes.ssid}},
        {"key", {entry.key ? &*entry.key : nullptr, &bytes.key}},
        {"BSSID", {entry.bssid ? &*entry.bssid : nullptr, &bytes.bssid}},
        {"WPA method", {entry.wpaMethod ? &*entry.wpaMethod : nullptr, &bytes.wpaMethod}},
        {"cipher", {entry.cipher ? &*entry.cipher : nullptr, &bytes.cipher}},
    };
    for (const auto& [what, text] : texts) {
        if (!text.first)
            continue;
        auto converted = CameraBytesOfUtf8(*text.first);
        if (!converted)
            return "The " + std::string(what) +
                   " cannot be sent: it is not UTF-8 text or holds a character above U+00FF";
        *text.second = std::move(*converted);
    }
    return std::nullopt;
}

// Maps the plan's security to the form's combo value. The return after the switch covers an enum
// value outside the three cases.
int FormSecurityOf(WifiSecurity security) {
    switch (security) {
    case WifiSecurity::None:
        return kSecurityNone;
    case WifiSecurity::Wep:
        return kSecurityWep;
    case WifiSecurity::Wpa:
        return kSecurityWpa;
    }
    return kSecurityNone;
}

// The reverse mapping, used to report the camera's current security; an unknown form value gives
// an empty text.
std::string SecurityTextOfForm(int security) {
    switch (security) {
    case kSecurityNone:
        return "none";
    case kSecurityWep:
        return "wep";
    case kSecurityWpa:
        return "wpa";
    default:
        return {};
    }
}

// A survey row's SIGNAL as a number, for picking the strongest; a text that is none counts least.
int SignalOf(std::string_view text) {
    // from_chars must consume at least one character. For example, "-62" gives -62 and "62dBm"
    // gives 62 (the rest is ignored). An empty text or "N/A" gives INT_MIN, so any numeric signal
    // beats it.
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data() ? value : INT_MIN;
}

// "Home Net, Cafe": the networks of a survey, as a message names them.
std::string SeenNetworks(const std::vector<SurveyRow>& rows) {
    if (rows.empty())
        return "its survey lists no network";
    std::string names;
    // At most kNetworksNamed SSIDs are quoted. For example, 11 rows give eight names followed by "
    // and 3 more".
    for (std::size_t i = 0; i < rows.size() && i < kNetworksNamed; ++i)
        names += (i ? ", \"" : "\"") + InertCameraText(rows[i].ssid) + "\"";
    if (rows.size() > kNetworksNamed)
        names += " and " + std::to_string(rows.size() - kNetworksNamed) + " more";
    return "its survey lists " + names;
}

void Refuse(WifiBatchRow& row, std::string reason) {
    row.status = BatchStatus::Refused;
    row.detail = std::move(reason);
}

// One text item of Network.Interface.* exactly as the reply held it: the value after the first
// key a line contains, at most 32 characters, a later line winning (ParseInterfaceSettings' rule).
std::optional<std::string> InterfaceText(std::string_view reply, std::string_view key) {
    // Text before the first "Network" (the status line and headers) is skipped; without one, the
    // whole reply is searched. Every line that contains the key overwrites value, so the last such
    // line wins. A line ending right after "=" gives an empty string, not nullopt.
    const std::size_t start = reply.find("Network");
    if (start != std::string_view::npos)
        reply.remove_prefix(start);
    std::optional<std::string> value;
    for (const std::string_view line : SplitReplyLines(reply)) {
        const std::size_t at = line.find(key);
        if (at != std::string_view::npos)
            value = std::string(line.substr(at + key.size(), 32));
    }
    return value;
}

} // namespace

// The plan's fields are copied into the row first, so a refused row still shows what was planned.
// finish records status and detail, then moves the row into rows; each call is therefore followed
// by continue. The checks run in the header's order.
std::vector<WifiBatchRow> CheckWifiPlan(const WifiPlan& plan, std::span<const ListedCamera> listed,
                                        const BatchLogin& login) {
    std::vector<WifiBatchRow> rows;
    rows.reserve(plan.entries.size());
    for (std::size_t index = 0; index < plan.entries.size(); ++index) {
        const WifiPlanEntry& entry = plan.entries[index];
        WifiBatchRow row;
        row.mac = entry.mac;
        row.line = entry.line;
        row.ssid = entry.ssid;
        row.bssid = entry.bssid.value_or(std::string());
        row.security = entry.security;
        row.staticIp = entry.staticIp;
        row.ip = entry.ip;
        row.mask = entry.mask;
        row.gateway = entry.gateway;
        row.wiredOnly = entry.wiredOnly;
        const auto finish = [&](BatchStatus status, std::string detail) {
            row.status = status;
            row.detail = std::move(detail);
            rows.push_back(std::move(row));
        };

        const ListedCamera* camera = FindListedCamera(entry.mac, listed);
        if (!camera) {
            finish(BatchStatus::NotFound, "camera not found");
            continue;
        }
        row.found = true;
        row.device = camera->device;
        row.listedIp = camera->device.IpAddress;
        row.title = std::string(DeviceTitleOf(camera->device));
        if (auto duplicate = RepeatedEntryOf(plan.entries, index)) {
            finish(BatchStatus::Refused, std::move(*duplicate));
            continue;
        }
        const DeviceInformation information = DescribeDevice(camera->device);
        if (!information.wireless) {
            finish(BatchStatus::Refused,
                   "no Wi-Fi: the camera reports \"" + information.wifi.value_or("N/A") + "\"");
            continue;
        }
        if (entry.wiredOnly) {
            finish(BatchStatus::Refused, "Please set the \"Interface Mode\" to \"Auto\" mode.");
            continue;
        }
        if (entry.staticIp) {
            // The address fields are checked in the order IP, mask, gateway. For example, ip 0
            // with mask 0 names only "IP address".
            const char* invalid = entry.ip == 0        ? "IP address"
                                  : entry.mask == 0    ? "subnet mask"
                                  : entry.gateway == 0 ? "gateway"
                                                       : nullptr;
            if (invalid) {
                finish(BatchStatus::Refused, std::string("The data is invalid! (") + invalid + ")");
                continue;
            }
        }
        PlanBytes bytes;
        // With the login passed, the user name and password are converted too. Only a Ready row
        // keeps them, for its reads and its send.
        if (auto refusal = BytesOf(entry, &login, bytes)) {
            finish(BatchStatus::Refused, std::move(*refusal));
            continue;
        }
        const int security = FormSecurityOf(entry.security);
        // The converted key is checked with the form's rules for the planned security.
        const KeyCheck keyCheck = ValidateWirelessKey(security, bytes.key, bytes.key);
        if (keyCheck != KeyCheck::Ok) {
            finish(BatchStatus::Refused, std::string(KeyCheckMessage(keyCheck)));
            continue;
        }
        if (entry.staticIp) {
            // A planned fixed address that another listed camera reports is refused without asking
            // the network.
            if (const ListedCamera* other = OtherListedCameraAt(entry.ip, entry.mac, listed)) {
                finish(BatchStatus::Refused, "address " + FormatIpv4(entry.ip) +
                                                 " is in use by camera " +
                                                 FormatMac(other->device.MacAddress));
                continue;
            }
        }
        row.userName = std::move(bytes.userName);
        row.password = std::move(bytes.password);
        finish(BatchStatus::Ready, {});
    }
    return rows;
}

// A failed read refuses the row and names that read. Otherwise the row takes the record and
// authentication mode the reads ended with, so the later send uses the same address and scheme.
void CheckWifiReads(WifiBatchRow& row, const WifiPlanEntry& entry, const WifiCameraReads& reads) {
    if (row.status != BatchStatus::Ready)
        return;
    if (reads.outcome == CameraGetOutcome::Unauthorized) {
        Refuse(row, "Password is incorrect");
        return;
    }
    if (reads.outcome == CameraGetOutcome::Failed) {
        Refuse(row, "Connect fail (" + reads.failedRead + ")");
        return;
    }
    row.device = reads.device;
    row.useDigestAuth = reads.useDigestAuth;

    // What the camera has now, read as the form reads it.
    WirelessForm form;
    ApplyWirelessSettingsReply(reads.wireless, form, row.device);
    row.currentSsid = form.ssid;
    row.currentSecurity = SecurityTextOfForm(form.security);
    const InterfaceSettings interface = ParseInterfaceSettings(reads.interfaceSettings);
    // The interface mode is recorded only when the reply reported one.
    if (interface.wiredOnly)
        row.currentInterfaceMode = *interface.wiredOnly ? "wired" : "auto";
    row.wirelessMac = interface.mac.value_or(std::string());

    PlanBytes bytes;
    // Only the entry's texts are converted here, for comparison with the survey's camera bytes;
    // the credentials are already in the row.
    if (auto refusal = BytesOf(entry, nullptr, bytes)) {
        Refuse(row, std::move(*refusal));
        return;
    }

    // The survey row the form would pick: the planned SSID's, the planned BSSID's among them,
    // else the strongest.
    const std::vector<SurveyRow> survey = ParseSurvey(reads.survey, reads.surveyMayBeCut);
    const SurveyRow* picked = nullptr;
    bool ssidSeen = false;
    // With a planned BSSID, the first row whose SSID and BSSID both match is taken and the loop
    // stops. Without one, the strongest signal for the SSID wins, and a tie keeps the earlier row.
    // Example: rows "Cafe" -70 and "Cafe" -55 pick the second.
    for (const SurveyRow& candidate : survey) {
        if (candidate.ssid != bytes.ssid)
            continue;
        ssidSeen = true;
        if (entry.bssid) {
            if (SameMacText(candidate.bssid, bytes.bssid)) {
                picked = &candidate;
                break;
            }
        } else if (!picked || SignalOf(candidate.signal) > SignalOf(picked->signal)) {
            picked = &candidate;
        }
    }
    if (!picked) {
        // ssidSeen with nothing picked happens only when a BSSID was planned and no row matched
        // it, so entry.bssid holds a value in that branch.
        Refuse(row, (ssidSeen ? "does not see the access point " + InertControls(*entry.bssid) +
                                    " of \"" + InertControls(entry.ssid) + "\""
                              : "does not see the network \"" + InertControls(entry.ssid) + "\"") +
                        ": " + SeenNetworks(survey));
        return;
    }
    row.bssid = Latin1ToUtf8(picked->bssid);

    // planned starts from the camera's current settings and takes the picked row as the form does
    // when a row is selected. The security this yields must equal the planned one.
    WirelessForm planned = form;
    ApplySurveyRow(*picked, planned);
    const int security = FormSecurityOf(entry.security);
    if (planned.security != security) {
        Refuse(row, "the network \"" + InertControls(entry.ssid) + "\" is " +
                        InertCameraText(picked->encryption) + " in its survey, not " +
                        std::string(WifiSecurityText(entry.security)) + " as planned");
        return;
    }
    if (row.wirelessMac.empty()) {
        Refuse(row, "it reports no wireless MAC address, which the WLAN test looks for");
        return;
    }

    // The keys: the planned one in the field of the planned security; the other field sends back
    // the camera's key exactly as its reply held it, as the form does when it was not edited.
    if (entry.wepIndex)
        planned.defaultKey = *entry.wepIndex - 1;
    const int slot =
        planned.defaultKey >= 0 && planned.defaultKey < kDefaultKeyItems ? planned.defaultKey : 0;
    planned.key =
        form.wepKeysAsRead[static_cast<std::size_t>(slot)].value_or(StoredWepKey(row.device, slot));
    planned.wpa = form.wpaAsRead.value_or(form.wpa);
    if (security == kSecurityWep)
        planned.key = bytes.key;
    else if (security == kSecurityWpa)
        planned.wpa = bytes.key;
    if (entry.wpaMethod)
        planned.wpaMethod = bytes.wpaMethod;
    if (entry.cipher)
        planned.cipherMode = bytes.cipher;

    WirelessUpdateInput input;
    input.form = planned;
    // A fixed plan sends its own addresses. With DHCP, the manual addresses the camera reported
    // are sent back.
    input.dhcp = !entry.staticIp;
    input.dialect = DialectOf(row.device);
    if (entry.staticIp) {
        input.ipText = FormatIpv4(entry.ip);
        input.maskText = FormatIpv4(entry.mask);
        input.gatewayText = FormatIpv4(entry.gateway);
    } else {
        // The address controls hold what the camera reported; an empty one reads 0.0.0.0.
        const std::string_view reply = reads.interfaceSettings;
        input.ipText =
            InterfaceText(reply, "Network.Interface.I1.Manual.IPAddress=").value_or("0.0.0.0");
        input.maskText =
            InterfaceText(reply, "Network.Interface.I1.Manual.SubnetMask=").value_or("0.0.0.0");
        input.gatewayText =
            InterfaceText(reply, "Network.Interface.I1.Manual.DefaultRouter=").value_or("0.0.0.0");
    }
    WirelessUpdateBuild build = BuildWirelessUpdateParameters(input);
    if (build.refusal) {
        Refuse(row, *build.refusal);
        return;
    }
    // The request size is checked only on plain HTTP, using Digest or Basic according to the auth
    // mode the reads left.
    if (!UsesHttps(row.device)) {
        const bool fits =
            row.useDigestAuth
                ? DigestRequestFits(row.userName, row.password, build.path)
                : BuildBasicRequest(row.userName, row.password, build.path).has_value();
        if (!fits) {
            Refuse(row, "The wireless settings are too long for the camera's request.");
            return;
        }
    }
    // The built path is what SendWifiBatch later sends for this row.
    row.updatePath = std::move(build.path);
}

bool WifiAddressNeedsProbe(const WifiBatchRow& row) {
    // The probe runs only for a Ready fixed address that differs from the address the camera was
    // listed at.
    return row.status == BatchStatus::Ready && row.staticIp && row.ip != row.listedIp;
}

// Without an answer the row stays Ready with a note in its detail. If a host answered, the row is
// refused. If none answered, the row is unchanged.
void CheckWifiAddress(WifiBatchRow& row, std::optional<bool> answered) {
    if (!WifiAddressNeedsProbe(row))
        return;
    if (!answered) {
        row.detail = std::string(kAddressNotChecked);
        return;
    }
    if (*answered)
        Refuse(row, "address " + FormatIpv4(row.ip) + " is in use");
}

} // namespace seekmark
