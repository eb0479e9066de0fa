#pragma once
// The record of everything a simulated camera received, one JSON object a line, so that a test
// asserts what reached the camera rather than what the program meant to send.
//
// Every line has "kind" and "time_ms". The kinds:
//   discovery, udp   a datagram on the discovery port (from, to, interface, length, hex; a
//                    discovery request also its replies)
//   send_error       a reply that could not be sent
//   lan_set          a LAN set command: the datagram as above, its decoded fields (target_mac,
//                    user, password, new_user, new_password_raw, new_password, change_password,
//                    static, ip, mask, gateway, dns1, dns2), camera, result ("accepted",
//                    "refused", "malformed") and reason; once accepted also dhcp,
//                    credentials_changed and address (what moved in the namespace)
//   http, https      a web request (method, path, scheme, user, verified, status, action); a form
//                    post also form, result, reason and, accepted, ip_type, dhcp,
//                    credentials_changed, address; an update also items (in order: name, raw,
//                    value, known); the survey also networks and survey_lines
//   wireless         the camera and the wireless network after an update: event "refused"
//                    (reason), "scheduled" (delay_ms, essid, boot_proto, ip, mask, gateway, mac,
//                    never_up), then "up" (mac, network_type, ip, mask, gateway, dhcp, address),
//                    "never_up" or "superseded"
//   rtsp, tunnel     the live streams

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace seekmark::camsim {

// Builds one JSON object, field by field, in the order given.
class JsonObject {
public:
    JsonObject& Add(std::string_view key, std::string_view value);
    JsonObject& AddInt(std::string_view key, std::int64_t value);
    JsonObject& AddBool(std::string_view key, bool value);
    // `json` must already be valid JSON (a nested object or array).
    JsonObject& AddRaw(std::string_view key, std::string_view json);
    std::string Text() const { return "{" + body_ + "}"; }

private:
    void Key(std::string_view key);
    std::string body_;
};

std::string JsonString(std::string_view text);
std::string HexBytes(std::span<const std::uint8_t> bytes);

class Journal {
public:
    // An empty path records nothing.
    explicit Journal(const std::string& path);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Appends the object and a newline with a single write, so a reader never sees half a line
    // and lines from several writers do not interleave.
    void Write(const JsonObject& object);

private:
    int fd_ = -1;
};

} // namespace seekmark::camsim
