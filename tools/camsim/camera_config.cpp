/*
 * Turns settings text into CameraConfig values. ParseConfigText splits a file into [camera]
 * sections, and ParseCameraArgument splits one comma list. Both hand each item to ApplyKeyValue,
 * which separates key from value and calls ApplySetting. ApplySetting handles the param.<Name> and
 * profile<n> families itself and looks every other key up in a table of setter lambdas built once;
 * each setter parses its value with the small parsers here and writes one or more fields. Every
 * parse failure goes through Fail as a ConfigError, which ParseConfigText rethrows with the line
 * number in front. ExpandBurst multiplies configured cameras into numbered copies, using the same
 * MAC and address arithmetic the public Ipv4 and Mac helpers at the end parse and format.
 */
#include "tools/camsim/camera_config.h"

#include "tools/camsim/text.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <map>

namespace seekmark::camsim {

namespace {

// Settings lines may come with Windows line ends.
std::string_view TrimSetting(std::string_view s) {
    return camsim::Trim(s, " \t\r");
}

// Every message has one shape, for example "camera setting 'frame_rate = 99': out of range";
// [[noreturn]] lets the callers below end a path with Fail and no return value.
[[noreturn]] void Fail(std::string_view key, std::string_view value, std::string_view why) {
    throw ConfigError("camera setting '" + std::string(key) + " = " + std::string(value) +
                      "': " + std::string(why));
}

// Accepts only a whole plain decimal that fits T: from_chars takes no leading space or '+', so
// "+5" fails, and "70000" for uint16_t or "-1" for unsigned fails with an error code.
template <typename T> T ParseNumber(std::string_view key, std::string_view value) {
    T result{};
    const auto* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, result);
    // The ptr check refuses a partial parse such as "12x", where from_chars stops after "12"
    // without an error.
    if (ec != std::errc() || ptr != end || value.empty())
        Fail(key, value, "not a number in range");
    return result;
}

// Both bounds are inclusive: with 1 to 60, "60" passes and "61" fails as out of range, while "abc"
// already fails inside ParseNumber.
int ParseInRange(std::string_view key, std::string_view value, int low, int high) {
    const int number = ParseNumber<int>(key, value);
    if (number < low || number > high)
        Fail(key, value, "out of range");
    return number;
}

// Matching is exact and case-sensitive, so "Yes" or "TRUE" fails; values that come through
// ApplyKeyValue arrive already trimmed.
bool ParseBool(std::string_view key, std::string_view value) {
    if (value == "1" || value == "true" || value == "yes" || value == "on")
        return true;
    if (value == "0" || value == "false" || value == "no" || value == "off")
        return false;
    Fail(key, value, "expected yes/no, true/false, on/off or 1/0");
}

Ipv4 ParseAddressValue(std::string_view key, std::string_view value) {
    const auto address = ParseIpv4(value);
    if (!address)
        Fail(key, value, "not an IPv4 address");
    return *address;
}

// A DNS server may be "none", which the cameras report as FF FF FF FF.
Ipv4 ParseDnsValue(std::string_view key, std::string_view value) {
    // An empty value counts as "none" too, so "dns1 =" gives kNoAddress.
    if (value == "none" || value.empty())
        return kNoAddress;
    return ParseAddressValue(key, value);
}

// Length is counted in bytes. The version keys allow 1 to 2 and firmware up to 64, and an empty
// value is refused for all of them.
std::string ParseShortText(std::string_view key, std::string_view value, std::size_t max_length) {
    if (value.empty() || value.size() > max_length)
        Fail(key, value, "expected 1 to " + std::to_string(max_length) + " characters");
    return std::string(value);
}

// "BSSID|ESSID|MODE|CHANNEL|ENCRYPTION|SIGNAL" with "|WPAMETHOD|CIPHERMODE" optionally after it,
// in the order of the survey's lines; each field as given, blanks included.
SurveyNetwork ParseSurveyNetwork(std::string_view key, std::string_view value) {
    // Splitting on every '|' keeps empty fields: "a||b" gives three and a trailing '|' adds an
    // empty last one. An ESSID holding '|' therefore changes the count and is refused.
    std::vector<std::string> fields;
    std::string_view rest = value;
    for (;;) {
        const auto bar = rest.find('|');
        fields.emplace_back(rest.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    if (fields.size() != 6 && fields.size() != 8)
        Fail(key, value,
             "expected BSSID|ESSID|MODE|CHANNEL|ENCRYPTION|SIGNAL[|WPAMETHOD|CIPHERMODE]");
    if (value.find_first_of("\r\n") != std::string_view::npos)
        Fail(key, value, "a survey field holds no line ends");
    // A 6-field value gets empty wpa_method and cipher here, so both forms fill all eight members.
    fields.resize(8);
    return {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]};
}

using Setter = std::function<void(CameraConfig&, std::string_view, std::string_view)>;

// Built once, on the first call, as a function-local static. std::less<> lets find take the
// string_view key without building a std::string. Keys match exactly, case included.
const std::map<std::string, Setter, std::less<>>& Setters() {
    static const std::map<std::string, Setter, std::less<>> setters = {
        {"title",
         [](CameraConfig& c, auto, auto v) {
             // "title" sets both titles; a later long_title or short_title line still overrides
             // just one of them.
             c.long_title = v;
             c.short_title = v;
         }},
        {"long_title", [](CameraConfig& c, auto, auto v) { c.long_title = v; }},
        {"short_title", [](CameraConfig& c, auto, auto v) { c.short_title = v; }},
        {"model", [](CameraConfig& c, auto, auto v) { c.model = v; }},
        {"aux_text", [](CameraConfig& c, auto, auto v) { c.aux_text = v; }},
        {"mac",
         [](CameraConfig& c, auto k, auto v) {
             const auto mac = ParseMac(v);
             if (!mac)
                 Fail(k, v, "expected six hex bytes such as 02:53:4d:00:00:01");
             c.mac = *mac;
         }},
        // "ip = a.b.c.d/len" also sets the mask, matching how the test network states addresses.
        {"ip",
         [](CameraConfig& c, auto k, auto v) {
             // Without a '/', substr(0, npos) is the whole value and the mask keeps whatever it
             // held.
             const auto slash = v.find('/');
             c.ip = ParseAddressValue(k, v.substr(0, slash));
             if (slash != std::string_view::npos) {
                 const auto bits = ParseNumber<unsigned>(k, v.substr(slash + 1));
                 if (bits > 32)
                     Fail(k, v, "prefix length above 32");
                 // Zero is split out because shifting a 32-bit value by 32 is undefined. "/24"
                 // gives ~0 << 8 = 0xFFFFFF00, and "/32" gives 0xFFFFFFFF.
                 c.mask = bits == 0 ? 0 : ~Ipv4{0} << (32 - bits);
             }
         }},
        {"mask", [](CameraConfig& c, auto k, auto v) { c.mask = ParseAddressValue(k, v); }},
        {"gateway", [](CameraConfig& c, auto k, auto v) { c.gateway = ParseAddressValue(k, v); }},
        {"dns1", [](CameraConfig& c, auto k, auto v) { c.dns1 = ParseDnsValue(k, v); }},
        {"dns2", [](CameraConfig& c, auto k, auto v) { c.dns2 = ParseDnsValue(k, v); }},
        {"autoip", [](CameraConfig& c, auto k, auto v) { c.autoip = ParseAddressValue(k, v); }},
        {"dhcp", [](CameraConfig& c, auto k, auto v) { c.dhcp = ParseBool(k, v); }},
        {"http_port",
         [](CameraConfig& c, auto k, auto v) { c.http_port = ParseNumber<std::uint16_t>(k, v); }},
        {"rtsp_port",
         [](CameraConfig& c, auto k, auto v) { c.rtsp_port = ParseNumber<std::uint16_t>(k, v); }},
        {"frame_rate",
         [](CameraConfig& c, auto k, auto v) { c.frame_rate = ParseInRange(k, v, 1, 60); }},
        {"key_frame_interval",
         [](CameraConfig& c, auto k, auto v) { c.key_frame_interval = ParseInRange(k, v, 0, 600); }},
        {"frame_counter",
         [](CameraConfig& c, auto k, auto v) { c.frame_counter = ParseBool(k, v); }},
        {"header_version",
         [](CameraConfig& c, auto k, auto v) { c.header_version = ParseShortText(k, v, 2); }},
        {"info_version",
         [](CameraConfig& c, auto k, auto v) { c.info_version = ParseShortText(k, v, 2); }},
        {"network_type",
         [](CameraConfig& c, auto k, auto v) { c.network_type = ParseNumber<std::int16_t>(k, v); }},
        {"wireless", [](CameraConfig& c, auto k, auto v) { c.wireless = ParseBool(k, v); }},
        {"command",
         [](CameraConfig& c, auto k, auto v) { c.command = ParseNumber<std::uint16_t>(k, v); }},
        {"body_length",
         [](CameraConfig& c, auto k, auto v) { c.body_length = ParseNumber<std::uint16_t>(k, v); }},
        {"marker",
         [](CameraConfig& c, auto k, auto v) {
             // Spaces and colons are dropped first, so "ff:ff:ff:ff", "ff ff ff ff" and "ffffffff"
             // all give the same bytes. Any other separator stays in the digits and fails the
             // count or the hex parse.
             std::string digits;
             for (char ch : v)
                 if (ch != ' ' && ch != ':')
                     digits += ch;
             if (digits.size() != 8)
                 Fail(k, v, "expected four hex bytes such as ff:ff:ff:ff");
             for (std::size_t i = 0; i < 4; ++i) {
                 const std::string_view byte(digits.data() + 2 * i, 2);
                 std::uint8_t value = 0;
                 // Each pair must be two hex digits. from_chars with base 16 takes no "0x" prefix,
                 // so "0x" stops after the 0 and fails the ptr check.
                 const auto [ptr, ec] = std::from_chars(byte.data(), byte.data() + 2, value, 16);
                 if (ec != std::errc() || ptr != byte.data() + 2)
                     Fail(k, v, "expected four hex bytes such as ff:ff:ff:ff");
                 c.marker[i] = value;
             }
         }},
        {"gate_fields", [](CameraConfig& c, auto k, auto v) { c.gate_fields = ParseBool(k, v); }},
        {"kovs_enabled", [](CameraConfig& c, auto k, auto v) { c.kovs_enabled = ParseBool(k, v); }},
        {"kovs_id", [](CameraConfig& c, auto, auto v) { c.kovs_id = v; }},
        {"https_enabled",
         [](CameraConfig& c, auto k, auto v) { c.https_enabled = ParseBool(k, v); }},
        {"https_scheme", [](CameraConfig& c, auto, auto v) { c.https_scheme = std::string(v); }},
        {"https_port",
         [](CameraConfig& c, auto k, auto v) { c.https_port = ParseNumber<std::uint16_t>(k, v); }},
        {"auth",
         [](CameraConfig& c, auto k, auto v) {
             if (v == "digest")
                 c.auth = HttpAuth::Digest;
             else if (v == "basic")
                 c.auth = HttpAuth::Basic;
             else if (v == "https_only")
                 c.auth = HttpAuth::HttpsOnly;
             else
                 Fail(k, v, "expected digest, basic or https_only");
         }},
        {"user", [](CameraConfig& c, auto, auto v) { c.user = v; }},
        {"password", [](CameraConfig& c, auto, auto v) { c.password = v; }},
        {"http_fault",
         [](CameraConfig& c, auto k, auto v) {
             if (v == "none")
                 c.http_fault = HttpFault::None;
             else if (v == "never_answers")
                 c.http_fault = HttpFault::NeverAnswers;
             else if (v == "keeps_open")
                 c.http_fault = HttpFault::KeepsOpen;
             else if (v == "endless")
                 c.http_fault = HttpFault::Endless;
             else
                 Fail(k, v, "expected none, never_answers, keeps_open or endless");
         }},
        {"reject_after",
         [](CameraConfig& c, auto k, auto v) { c.reject_after = ParseNumber<unsigned>(k, v); }},
        {"config_mng_status",
         [](CameraConfig& c, auto k, auto v) { c.config_mng_status = ParseInRange(k, v, 100, 599); }},
        {"https_cert",
         [](CameraConfig& c, auto k, auto v) {
             // Only the expiry flag changes; the certificate is self-signed in both cases.
             if (v == "selfsigned")
                 c.https_cert_expired = false;
             else if (v == "expired")
                 c.https_cert_expired = true;
             else
                 Fail(k, v, "expected selfsigned or expired");
         }},
        {"firmware",
         [](CameraConfig& c, auto k, auto v) {
             // firmware, bonjour and appearance3 append to params instead of setting a field, so
             // they interleave with param.<Name> entries in the order given.
             c.params.emplace_back("Properties.Firmware.Version", ParseShortText(k, v, 64));
         }},
        {"omit_param",
         [](CameraConfig& c, auto k, auto v) {
             if (v.empty())
                 Fail(k, v, "expected a parameter name");
             // The name is stored as given, with no check that a default holds it; repeating a
             // name adds a second entry.
             c.omitted_params.emplace_back(v);
         }},
        {"bonjour",
         [](CameraConfig& c, auto k, auto v) {
             c.params.emplace_back("Network.Bonjour.Enabled", ParseBool(k, v) ? "yes" : "no");
         }},
        {"appearance3",
         [](CameraConfig& c, auto k, auto v) {
             c.params.emplace_back("Image.I0.Appearance3.Enabled", ParseBool(k, v) ? "yes" : "no");
         }},
        {"wireless_mac",
         [](CameraConfig& c, auto k, auto v) {
             const auto mac = ParseMac(v);
             if (!mac)
                 Fail(k, v, "expected six hex bytes such as 02:53:4d:80:00:01");
             c.wireless_mac = *mac;
         }},
        {"survey_network", [](CameraConfig& c, auto k, auto v) { c.survey.push_back(ParseSurveyNetwork(k, v)); }},
        {"network_key",
         [](CameraConfig& c, auto k, auto v) {
             // Splits at the first '|' only, so the key may be empty or hold '|' itself, while an
             // empty ESSID (bar == 0) is refused.
             const auto bar = v.find('|');
             if (bar == std::string_view::npos || bar == 0)
                 Fail(k, v, "expected ESSID|KEY");
             const std::string essid(v.substr(0, bar));
             // Removing any earlier entry for the ESSID keeps at most one per name, so
             // NetworkKey's first match is the only one; the new entry goes to the end.
             std::erase_if(c.network_keys, [&](const auto& e) { return e.first == essid; });
             c.network_keys.emplace_back(essid, std::string(v.substr(bar + 1)));
         }},
        {"survey_lines",
         [](CameraConfig& c, auto k, auto v) {
             c.survey_lines = ParseNumber<unsigned>(k, v);
             if (c.survey_lines != 6 && c.survey_lines != 8)
                 Fail(k, v, "expected 8 or 6");
         }},
        {"wireless_up_delay_ms",
         [](CameraConfig& c, auto k, auto v) {
             c.wireless_up_delay_ms = ParseNumber<unsigned>(k, v);
         }},
        {"wireless_never_up",
         [](CameraConfig& c, auto k, auto v) { c.wireless_never_up = ParseBool(k, v); }},
        {"silent", [](CameraConfig& c, auto k, auto v) { c.silent = ParseBool(k, v); }},
        {"short",
         [](CameraConfig& c, auto k, auto v) { c.short_length = ParseNumber<std::size_t>(k, v); }},
        {"duplicate",
         [](CameraConfig& c, auto k, auto v) {
             // Zero answers are refused here; the message points to silent instead.
             c.duplicate = ParseNumber<unsigned>(k, v);
             if (c.duplicate == 0)
                 Fail(k, v, "use silent for a camera that does not answer");
         }},
        {"wrong_magic", [](CameraConfig& c, auto k, auto v) { c.wrong_magic = ParseBool(k, v); }},
        {"ignore_lan_set",
         [](CameraConfig& c, auto k, auto v) { c.ignore_lan_set = ParseBool(k, v); }},
        {"reply",
         [](CameraConfig& c, auto k, auto v) {
             if (v == "broadcast")
                 c.reply = ReplyRoute::Broadcast;
             else if (v == "unicast")
                 c.reply = ReplyRoute::Unicast;
             else
                 Fail(k, v, "expected broadcast or unicast");
         }},
    };
    return setters;
}

// A key given without a value is a switch being turned on ("silent", "wrong_magic").
void ApplyKeyValue(CameraConfig& camera, std::string_view item) {
    // Splits at the first '=', so "user = a=b" gives key "user" and value "a=b". Both sides are
    // trimmed of spaces, tabs and CR.
    const auto equals = item.find('=');
    const auto key = TrimSetting(item.substr(0, equals));
    // A bare key gets "1", which ParseBool reads as true, so "silent" means silent = yes. For a
    // numeric key such as frame_rate it means 1.
    const auto value = equals == std::string_view::npos ? std::string_view("1")
                                                        : TrimSetting(item.substr(equals + 1));
    ApplySetting(camera, key, value);
}

// Fits base plus " <number>" into width characters by cutting base and keeping the number. Base
// "Camera", 3 and 16 give "Camera 3"; a 16-character base with number 12 keeps its first 13
// characters. If the suffix alone reaches width, only its last width characters remain.
std::string Numbered(const std::string& base, unsigned number, std::size_t width) {
    const std::string suffix = " " + std::to_string(number);
    if (suffix.size() >= width)
        return suffix.substr(suffix.size() - width);
    return base.substr(0, std::min(base.size(), width - suffix.size())) + suffix;
}

} // namespace

int CameraConfig::InfoGeneration() const {
    // "10" is the only value read as a two-digit number. Any other value counts by its first
    // character, so "5" and "5a" give 5, and an empty or non-digit start gives 0.
    if (info_version == "10")
        return 10;
    if (!info_version.empty() && info_version[0] >= '0' && info_version[0] <= '9')
        return info_version[0] - '0';
    return 0;
}

const std::string* CameraConfig::NetworkKey(std::string_view essid) const {
    // The pointer refers into network_keys and stays valid only while that vector is not changed.
    for (const auto& [name, key] : network_keys)
        if (name == essid)
            return &key;
    return nullptr;
}

Mac CameraConfig::EffectiveWirelessMac() const {
    if (wireless_mac)
        return *wireless_mac;
    // Flipping bit 7 of the fourth byte turns 02:53:4d:00:00:01 into 02:53:4d:80:00:01.
    Mac derived = mac;
    derived[3] ^= 0x80;
    return derived;
}

std::string CameraConfig::EffectiveHttpsScheme() const {
    // An explicit scheme wins even while https_enabled is off.
    if (https_scheme)
        return *https_scheme;
    return https_enabled ? "https" : "";
}

std::uint16_t CameraConfig::EffectiveHttpsPort() const {
    // An explicit port wins too, 0 included, whatever https_enabled says.
    if (https_port)
        return *https_port;
    return https_enabled ? 443 : 0;
}

void ApplySetting(CameraConfig& camera, std::string_view key, std::string_view value) {
    // Parameters of the CGI store: any name after "param.", and the stream profiles 1 to 9.
    if (key.starts_with("param.")) {
        // Drops the six characters of "param.", so "param.Network.Bonjour.Enabled" stores the name
        // "Network.Bonjour.Enabled" with the value unchanged.
        const auto name = key.substr(6);
        if (name.empty() || name.find_first_of("=&\r\n") != std::string_view::npos)
            Fail(key, value, "expected param.<Name> with a name free of '=', '&' and line ends");
        if (value.find_first_of("\r\n") != std::string_view::npos)
            Fail(key, value, "a parameter value holds no line ends");
        camera.params.emplace_back(std::string(name), std::string(value));
        return;
    }
    // Exactly eight characters: "profile1" to "profile9" map to Image.I0.Appearance<n>.Enabled.
    // "profile0" and "profile10" fall through to the table and fail as unknown keys.
    if (key.size() == 8 && key.starts_with("profile") && key[7] >= '1' && key[7] <= '9') {
        camera.params.emplace_back("Image.I0.Appearance" + std::string(1, key[7]) + ".Enabled",
                                   ParseBool(key, value) ? "yes" : "no");
        return;
    }
    const auto& setters = Setters();
    const auto it = setters.find(key);
    if (it == setters.end())
        Fail(key, value, "unknown key");
    it->second(camera, key, value);
}

std::vector<CameraConfig> ParseConfigText(std::string_view text) {
    std::vector<CameraConfig> cameras;
    int line_number = 0;
    // Lines split on '\n' with any trailing CR trimmed. line_number counts every line, blank and
    // comment lines included, so errors name the line as an editor shows it.
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const auto line = TrimSetting(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        ++line_number;
        // A comment must start the trimmed line; a '#' after a value stays part of that value.
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        // Each "[camera]" starts a new camera from the defaults. No other section name is
        // recognised, so "[cam]" reaches ApplyKeyValue and fails as an unknown key.
        if (line == "[camera]") {
            cameras.emplace_back();
            continue;
        }
        if (cameras.empty())
            throw ConfigError("line " + std::to_string(line_number) +
                              ": setting before the first [camera] section");
        try {
            ApplyKeyValue(cameras.back(), line);
        } catch (const ConfigError& e) {
            throw ConfigError("line " + std::to_string(line_number) + ": " + e.what());
        }
    }
    return cameras;
}

CameraConfig ParseCameraArgument(std::string_view argument) {
    CameraConfig camera;
    std::string item;
    // Runs one past the end so the last item is flushed the same way as one ended by a comma.
    for (std::size_t i = 0; i <= argument.size(); ++i) {
        if (i == argument.size() || argument[i] == ',') {
            // Blank items, as in "a=1,,b=2" or after a trailing comma, are skipped.
            if (!TrimSetting(item).empty())
                ApplyKeyValue(camera, item);
            item.clear();
        } else if (argument[i] == '\\' && i + 1 < argument.size()) {
            item += argument[++i];
        } else {
            item += argument[i];
        }
    }
    return camera;
}

// A count of 0 gives an empty result. Each copy starts as the whole base, so params, survey and
// fault settings carry over unchanged.
std::vector<CameraConfig> ExpandBurst(const std::vector<CameraConfig>& cameras, unsigned count) {
    std::vector<CameraConfig> result;
    result.reserve(cameras.size() * count);
    for (const auto& base : cameras) {
        // The six bytes are packed big-endian into one number, so adding i carries across bytes:
        // 02:53:4d:00:00:ff with i = 1 gives 02:53:4d:00:01:00.
        std::uint64_t base_mac = 0;
        for (auto byte : base.mac)
            base_mac = (base_mac << 8) | byte;
        for (unsigned i = 0; i < count; ++i) {
            CameraConfig camera = base;
            const std::uint64_t mac = base_mac + i;
            // Only the low 48 bits are written back into the six bytes.
            for (std::size_t b = 0; b < 6; ++b)
                camera.mac[b] = static_cast<std::uint8_t>(mac >> (8 * (5 - b)));
            // A wireless MAC given for the base camera steps along with the wired one.
            if (base.wireless_mac) {
                // When wireless_mac is unset, the copy derives its wireless MAC from its own
                // stepped wired MAC at use.
                std::uint64_t wireless = 0;
                for (auto byte : *base.wireless_mac)
                    wireless = (wireless << 8) | byte;
                wireless += i;
                for (std::size_t b = 0; b < 6; ++b)
                    (*camera.wireless_mac)[b] =
                        static_cast<std::uint8_t>(wireless >> (8 * (5 - b)));
            }
            // An unset address stays unset; otherwise each camera gets the next one.
            if (camera.ip != 0)
                camera.ip += i;
            if (camera.autoip != 0)
                camera.autoip += i;
            // Numbers start at 1, so the copies of "Camera" are "Camera 1", "Camera 2" and so on,
            // within 16 and 32 characters.
            camera.short_title = Numbered(base.short_title, i + 1, 16);
            camera.long_title = Numbered(base.long_title, i + 1, 32);
            result.push_back(std::move(camera));
        }
    }
    return result;
}

std::optional<Ipv4> ParseIpv4(std::string_view text) {
    Ipv4 result = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        unsigned value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // ptr == text.data() catches an empty or non-digit octet, as in "1..2.3" or a trailing
        // dot.
        if (ec != std::errc() || value > 255 || ptr == text.data() || ptr - text.data() > 3)
            return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
        result = (result << 8) | value;
    }
    if (!text.empty())
        return std::nullopt;
    return result;
}

std::string FormatIpv4(Ipv4 address) {
    // The first octet needs no mask, since a 32-bit value shifted right by 24 keeps only 8 bits.
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Exactly two hex digits per byte, with ':' or '-' between that may be mixed. "2:53:4d:00:00:01"
// fails because its first byte has one digit.
std::optional<Mac> ParseMac(std::string_view text) {
    Mac mac{};
    for (std::size_t i = 0; i < 6; ++i) {
        if (i > 0) {
            if (text.empty() || (text.front() != ':' && text.front() != '-'))
                return std::nullopt;
            text.remove_prefix(1);
        }
        // Checking the size first keeps from_chars inside text when fewer than two characters
        // remain.
        if (text.size() < 2)
            return std::nullopt;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + 2, mac[i], 16);
        if (ec != std::errc() || ptr != text.data() + 2)
            return std::nullopt;
        text.remove_prefix(2);
    }
    if (!text.empty())
        return std::nullopt;
    return mac;
}

std::string FormatMac(const Mac& mac) {
    // 17 characters plus the terminating NUL.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

} // namespace seekmark::camsim
