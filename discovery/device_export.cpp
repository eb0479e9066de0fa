/*
 * Turns cameras into export text. FieldValues reads each camera's two records into nineteen typed
 * values in the order of kFieldNames, and FormatCsv and FormatJson write those values, each kind
 * in its own way. Camera text is made inert and quoted as needed for CSV, and escaped by
 * JsonString for JSON; numbers and booleans go out bare, and an absent KOVS id is an empty CSV
 * field or JSON null. FormatDeviceLine skips the values and writes its four columns directly. Both
 * writers pair names with values by index, so kFieldNames and FieldValues must stay in step.
 */
#include "discovery/device_export.h"

#include <array>
#include <cstdio>
#include <vector>

#include "base/fixed_text.h"

namespace seekmark {

namespace {

constexpr std::array<std::string_view, 19> kFieldNames = {
    "title",          "model",        "ip",         "mask",         "gateway",
    "dns1",           "dns2",         "http_port",  "https_port",   "https_scheme",
    "https_enabled",  "mac",          "dhcp",       "network_type", "wireless",
    "header_version", "info_version", "link_local", "kovs_id"};

// One field of one camera before it is written out.
struct Value {
    // The kind decides how a writer treats the text: camera text is made inert or escaped, ASCII
    // is quoted only in JSON, numbers and booleans are written bare, and null becomes an empty CSV
    // field or JSON null.
    enum Kind { kCameraText, kAscii, kNumber, kBool, kNull } kind;
    std::string text; // camera text: Latin-1 bytes; otherwise ASCII
};

Value CameraTextValue(std::string_view latin1) {
    return {Value::kCameraText, std::string(latin1)};
}
Value AsciiValue(std::string text) {
    return {Value::kAscii, std::move(text)};
}
Value NumberValue(long long number) {
    return {Value::kNumber, std::to_string(number)};
}
Value BoolValue(bool value) {
    return {Value::kBool, value ? "true" : "false"};
}

// Two version characters without terminator: the text up to a NUL, as the record holds it.
std::string_view VersionText(const char (&version)[2]) {
    // Both bytes may be characters with no room for a NUL: FieldText stops at a NUL or after the
    // two bytes, so "02" stays whole and a version whose first byte is NUL is empty.
    return FieldText(version);
}

// The order matches kFieldNames one for one; dhcp is true when StaticIp is 0, and kovs_id is null
// unless KovsEnabled is set, because KovsId holds nothing meaningful otherwise.
std::vector<Value> FieldValues(const ExportedCamera& camera) {
    const DeviceRecord& d = *camera.device;
    const CredentialRecord& c = *camera.credentials;
    return {
        CameraTextValue(DeviceTitleOf(d)),
        CameraTextValue(FieldText(d.ModelName)),
        AsciiValue(FormatIpv4(d.IpAddress)),
        AsciiValue(FormatIpv4(d.SubnetMask)),
        AsciiValue(FormatIpv4(d.Gateway)),
        AsciiValue(FormatIpv4(c.PrimaryDns)),
        AsciiValue(FormatIpv4(c.SecondaryDns)),
        NumberValue(d.HttpPort),
        NumberValue(d.HttpsPort),
        CameraTextValue(FieldText(d.HttpsScheme)),
        BoolValue(FieldEquals(d.HttpsEnabled, "yes")),
        AsciiValue(FormatMac(d.MacAddress)),
        BoolValue(d.StaticIp == 0),
        NumberValue(d.NetworkType),
        BoolValue(d.WirelessFeature == 1),
        CameraTextValue(VersionText(d.HeaderVersion)),
        CameraTextValue(VersionText(d.InfoVersion)),
        AsciiValue(FormatIpv4(d.AutoIpAddress)),
        d.KovsEnabled ? CameraTextValue(FieldText(d.KovsId)) : Value{Value::kNull, {}},
    };
}

std::string CsvField(const Value& value) {
    if (value.kind == Value::kNull)
        return {};
    // Addresses, MACs, digits and true/false are built by this program, so CSV writes them as they
    // are.
    if (value.kind != Value::kCameraText)
        return value.text;
    return CsvTextField(InertCameraText(value.text));
}

std::string JsonValue(const Value& value) {
    switch (value.kind) {
    case Value::kCameraText:
    case Value::kAscii:
        return JsonString(value.text);
    case Value::kNull:
        return "null";
    case Value::kNumber:
    case Value::kBool:
        break;
    }
    // Numbers and booleans are already valid JSON tokens.
    return value.text;
}

} // namespace

std::string FormatDeviceLine(const DeviceRecord& device) {
    // Control bytes in the camera's title are made inert, so a tab or line break in it cannot add
    // columns or lines.
    return InertCameraText(DeviceTitleOf(device)) + '\t' + FormatIpv4(device.IpAddress) + '\t' +
           std::to_string(device.HttpPort) + '\t' + FormatMac(device.MacAddress);
}

std::span<const std::string_view> ExportFieldNames() {
    return kFieldNames;
}

std::string FormatCsv(std::span<const ExportedCamera> cameras) {
    std::string out;
    // The header row is the field names, comma-separated and ended by CRLF like every data row.
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
        out += i ? "," : "";
        out += kFieldNames[i];
    }
    out += "\r\n";
    for (const ExportedCamera& camera : cameras) {
        const std::vector<Value> values = FieldValues(camera);
        for (std::size_t i = 0; i < values.size(); ++i) {
            out += i ? "," : "";
            out += CsvField(values[i]);
        }
        out += "\r\n";
    }
    return out;
}

std::string FormatJson(std::span<const ExportedCamera> cameras) {
    std::string out = "[";
    for (std::size_t k = 0; k < cameras.size(); ++k) {
        // Each object starts on its own line, indented two spaces; a comma goes between objects,
        // never after the last.
        out += k ? ",\n  {" : "\n  {";
        const std::vector<Value> values = FieldValues(cameras[k]);
        for (std::size_t i = 0; i < values.size(); ++i) {
            out += i ? ", " : "";
            out += JsonString(kFieldNames[i]) + ": " + JsonValue(values[i]);
        }
        out += "}";
    }
    // An empty list gives "[]" on one line; otherwise the closing bracket gets a line of its own.
    out += cameras.empty() ? "]\n" : "\n]\n";
    return out;
}

} // namespace seekmark
