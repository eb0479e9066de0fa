#pragma once
// The settings of one simulated camera, as read from a config file or the command line.
//
// A config file holds one `[camera]` section per camera with `key = value` lines; `--camera`
// takes the same keys as `key=value,key=value`. Later keys override earlier ones, so a generated
// base config can be refined by a test. Unknown keys are errors: a typo in a test must not silently
// produce a camera that differs from the one the test meant.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace seekmark::camsim {

// An IPv4 address as a number whose most significant byte is the first octet.
using Ipv4 = std::uint32_t;
using Mac = std::array<std::uint8_t, 6>;

inline constexpr Ipv4 kNoAddress = 0xFFFFFFFFu; // what the cameras report for an unset DNS server

struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How the camera's web server checks credentials.
enum class HttpAuth {
    Digest,    // Digest only; Basic is refused
    Basic,     // Basic only; every Digest request is refused, so clients must fall back
    HttpsOnly, // plain HTTP connections are refused; HTTPS takes Digest or Basic
};

// Misbehaviour of the web server, for both HTTP and HTTPS.
enum class HttpFault {
    None,
    NeverAnswers, // reads the request, never replies, keeps the connection open
    KeepsOpen,    // replies but never closes the connection
    Endless,      // replies with a body that never ends
};

enum class ReplyRoute {
    Broadcast, // to 255.255.255.255:<requester's port> out of the interface the request came in on
    Unicast,   // straight back to the requester's address and port
};

// One wireless network a camera's site survey reports, in the order of the survey's lines.
struct SurveyNetwork {
    std::string bssid;      // "MAC:" line
    std::string essid;      // "SSID:"
    std::string mode;       // "MODE:"
    std::string channel;    // "CHANNEL:"
    std::string encryption; // "ENCRYPTION:"
    std::string signal;     // "SIGNAL:"
    std::string wpa_method; // "WPAMETHOD:" (8-line survey only)
    std::string cipher;     // "CIPHERMODE:" (8-line survey only)
};

struct CameraConfig {
    // Identity as shown in the discovery reply.
    std::string long_title = "Camera";
    std::string short_title = "Camera";
    std::string model = "VX-210";
    Mac mac{0x02, 0x53, 0x4D, 0x00, 0x00, 0x01};
    std::string aux_text;

    // Addresses.
    Ipv4 ip = 0;
    Ipv4 mask = 0xFFFFFF00u;
    Ipv4 gateway = 0;
    Ipv4 dns1 = kNoAddress;
    Ipv4 dns2 = kNoAddress;
    Ipv4 autoip = 0;
    bool dhcp = false;
    std::uint16_t http_port = 80;
    std::uint16_t rtsp_port = 554; // RTSP; 0: no RTSP at all, tunnels over HTTP(S) included
    // Every picture of the live streams carries its frame number as a row of blocks
    // (frame_counter.h), so that a test can tell from the decoded pixels which picture it got.
    bool frame_counter = false;
    // The live streams' pictures per second (1 to 60) and the pictures from one key frame to the
    // next (1 to 600; 0: one key frame a second).
    int frame_rate = 25;
    int key_frame_interval = 0;

    // Firmware generation and header fields.
    std::string header_version = "01";
    std::string info_version = "5";
    std::int16_t network_type = 1;
    bool wireless = false;
    std::uint16_t command = 0;
    std::optional<std::uint16_t> body_length; // unset: what the reply length implies
    std::array<std::uint8_t, 4> marker{0xFF, 0xFF, 0xFF, 0xFF};
    // Older firmware leaves the fields of later generations zero; switching this off fills them
    // whatever the version, to check that a reader ignores them.
    bool gate_fields = true;

    // Remote access.
    bool kovs_enabled = false;
    std::string kovs_id;
    bool https_enabled = false;
    std::optional<std::string> https_scheme; // unset: "https" when enabled, empty otherwise
    std::optional<std::uint16_t> https_port; // unset: 443 when enabled, 0 otherwise

    // Web server (HTTP on http_port, HTTPS on the HTTPS port when enabled).
    HttpAuth auth = HttpAuth::Digest;
    std::string user = "admin";
    std::string password;
    HttpFault http_fault = HttpFault::None;
    // Accepts the password for this many requests, then answers 401 to every later one.
    std::optional<unsigned> reject_after;
    // Answers every form post /goform/ConfigMng with this status (100 to 599) and leaves its
    // settings as they are, whatever the post holds: a firmware that refuses the change.
    std::optional<int> config_mng_status;
    bool https_cert_expired = false; // the self-signed certificate's validity ended a year ago
    // CGI parameters set by the config (`firmware`, `bonjour`, `appearance3`, `profile<n>`,
    // `param.<Name>`), in the order given; a later entry for a name overrides an earlier one.
    std::vector<std::pair<std::string, std::string>> params;
    // Parameters the CGI store leaves out although a default has them (omit_param=<Name>).
    std::vector<std::string> omitted_params;

    // Wireless (with `wireless`): the wireless interface's own MAC address, the networks its site
    // survey reports, the keys those networks take, and how it joins a network after a wireless
    // update (the rules are PlanWireless's, wireless.h). Keys: wireless_mac, survey_network (once
    // per network: "BSSID|ESSID|MODE|CHANNEL|ENCRYPTION|SIGNAL", then optionally
    // "|WPAMETHOD|CIPHERMODE"), network_key (once per network name: "ESSID|KEY", the key every
    // access point of that name takes; the key is all that follows the first '|'), survey_lines,
    // wireless_up_delay_ms, wireless_never_up. The wireless parameters themselves (wireless.h) are
    // set with param.<Name>.
    std::optional<Mac> wireless_mac; // unset: the wired MAC with bit 7 of its fourth byte flipped
    std::vector<SurveyNetwork> survey;
    // The key of each network name, as network_key gave it (a later one for the same name wins).
    // A network without one takes any key.
    std::vector<std::pair<std::string, std::string>> network_keys;
    unsigned survey_lines = 8; // lines per network in the survey reply: 8, or 6 without the
                               // WPAMETHOD and CIPHERMODE lines
    unsigned wireless_up_delay_ms = 5000; // from a valid wireless update to answering on WLAN
    bool wireless_never_up = false;       // a valid update, but the camera never joins

    // Fault modes.
    bool silent = false;
    std::optional<std::size_t> short_length; // answer with only the first N bytes
    unsigned duplicate = 1;                  // how many times each answer is sent
    bool wrong_magic = false;
    bool ignore_lan_set = false; // takes no LAN set command, however right (journalled "ignored")
    ReplyRoute reply = ReplyRoute::Broadcast;

    // Run-time state, changed by the camera's own services (LAN settings, a wireless update):
    // set once the camera has joined the wireless network. From then on it announces itself with
    // its wireless MAC address and network type 2.
    bool on_wireless = false;

    // The generation number of InfoVersion: its first character, or 10 for "10".
    int InfoGeneration() const;
    Mac EffectiveWirelessMac() const;
    // The key network_key gave for `essid`, or nothing.
    const std::string* NetworkKey(std::string_view essid) const;
    // The MAC address and network type the camera announces: the wireless ones once it is on the
    // wireless network.
    Mac AnnouncedMac() const { return on_wireless ? EffectiveWirelessMac() : mac; }
    std::int16_t AnnouncedNetworkType() const { return on_wireless ? 2 : network_type; }
    std::string EffectiveHttpsScheme() const;
    std::uint16_t EffectiveHttpsPort() const;
};

// Applies one `key = value`; throws ConfigError naming the key when the key or value is invalid.
void ApplySetting(CameraConfig& camera, std::string_view key, std::string_view value);

// Parses a whole config file text. Lines before the first `[camera]` and blank or `#` lines are
// ignored only if they are blank or comments; anything else there is an error.
std::vector<CameraConfig> ParseConfigText(std::string_view text);

// Parses one `--camera` argument: comma-separated `key=value` pairs; `\,` stands for a comma.
CameraConfig ParseCameraArgument(std::string_view argument);

// Expands every camera into `count` distinct ones: MAC, addresses and titles derived from it.
std::vector<CameraConfig> ExpandBurst(const std::vector<CameraConfig>& cameras, unsigned count);

std::optional<Ipv4> ParseIpv4(std::string_view text);
std::string FormatIpv4(Ipv4 address);
std::optional<Mac> ParseMac(std::string_view text);
std::string FormatMac(const Mac& mac);

} // namespace seekmark::camsim
