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
    return FieldText(version);
}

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

bool IsControl(unsigned char c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void AppendLatin1AsUtf8(std::string& out, unsigned char c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string CsvField(const Value& value) {
    if (value.kind == Value::kNull)
        return {};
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
    return value.text;
}

} // namespace

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (char ch : latin1)
        AppendLatin1AsUtf8(out, static_cast<unsigned char>(ch));
    return out;
}

std::string InertCameraText(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsControl(c))
            out += '?';
        else
            AppendLatin1AsUtf8(out, c);
    }
    return out;
}

std::string FormatDeviceLine(const DeviceRecord& device) {
    return InertCameraText(DeviceTitleOf(device)) + '\t' + FormatIpv4(device.IpAddress) + '\t' +
           std::to_string(device.HttpPort) + '\t' + FormatMac(device.MacAddress);
}

std::span<const std::string_view> ExportFieldNames() {
    return kFieldNames;
}

std::string FormatCsv(std::span<const ExportedCamera> cameras) {
    std::string out;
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
        out += k ? ",\n  {" : "\n  {";
        const std::vector<Value> values = FieldValues(cameras[k]);
        for (std::size_t i = 0; i < values.size(); ++i) {
            out += i ? ", " : "";
            out += JsonString(kFieldNames[i]) + ": " + JsonValue(values[i]);
        }
        out += "}";
    }
    out += cameras.empty() ? "]\n" : "\n]\n";
    return out;
}

std::string JsonString(std::string_view latin1) {
    std::string out = "\"";
    for (char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (IsControl(c)) {
                // DEL and the C1 range are legal in JSON as they are, but a terminal showing
                // the output could act on them.
                char escape[7];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                AppendLatin1AsUtf8(out, c);
            }
        }
    }
    out += '"';
    return out;
}

std::string CsvTextField(std::string text) {
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'))
        text.insert(0, 1, '\'');
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return text;
    std::string quoted = "\"";
    for (char ch : text) {
        if (ch == '"')
            quoted += '"';
        quoted += ch;
    }
    quoted += '"';
    return quoted;
}

} // namespace seekmark
