// The camera list as lines, CSV and JSON: every field where it belongs, and hostile camera text
// (quotes, separators, control bytes, Latin-1 bytes) arriving escaped or inert, always as UTF-8.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "discovery/device_export.h"

namespace seekmark {
namespace {

// Camera holds a zeroed device record and credential record. One() returns pointers into this
// Camera, so that list is valid only while the Camera lives.
struct Camera {
    DeviceRecord device{};
    CredentialRecord credentials{};
    std::vector<ExportedCamera> One() const { return {{&device, &credentials}}; }
};

// A wired camera on DHCP with HTTPS, a KOVS id and a link-local address.
Camera FullCamera() {
    Camera c;
    DeviceRecord& d = c.device;
    d.InUse = 1;
    std::memcpy(d.InfoVersion, "5A", 2);
    const std::uint8_t mac[6] = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(d.MacAddress, mac, 6);
    SetFieldText(d.DeviceTitle, "Gate");
    SetFieldText(d.ModelName, "VX-200");
    // These literals are valid addresses, so the results are dereferenced without a check.
    d.IpAddress = *ParseIpv4("192.168.1.10");
    d.SubnetMask = *ParseIpv4("255.255.255.0");
    d.Gateway = *ParseIpv4("192.168.1.1");
    d.HttpPort = 8080;
    // A StaticIp of 0 shows up as "dhcp": true in the JSON.
    d.StaticIp = 0;
    d.NetworkType = 1;
    std::memcpy(d.HeaderVersion, "02", 2);
    d.WirelessFeature = 1;
    // The automatic address is exported as link_local.
    d.AutoIpAddress = *ParseIpv4("169.254.7.8");
    d.KovsEnabled = 1;
    std::memcpy(d.KovsId, "KV12345678", 10); // fills its field: no terminator
    SetFieldText(d.HttpsEnabled, "yes");
    SetFieldText(d.HttpsScheme, "https");
    d.HttpsPort = 443;
    c.credentials.PrimaryDns = *ParseIpv4("8.8.8.8");
    c.credentials.SecondaryDns = 0;
    return c;
}

// The second camera shows how each flag turns: StaticIp 1 gives dhcp false, and HttpsEnabled "no"
// gives false. KovsEnabled 0 gives a null kovs_id even though the id bytes are still there.
// InfoVersion "2\0" stops at the zero byte. Entries are indented two spaces and separated by
// ",\n".
TEST(DeviceExport, JsonHoldsEveryFieldOfTheRecords) {
    const Camera full = FullCamera();
    Camera other = FullCamera();
    // Undetermined attachment, fixed address, no wireless, no HTTPS, no KOVS id.
    other.device.NetworkType = -1;
    other.device.StaticIp = 1;
    other.device.WirelessFeature = 0;
    other.device.KovsEnabled = 0;
    SetFieldText(other.device.HttpsEnabled, "no");
    SetFieldText(other.device.HttpsScheme, "");
    // The copy includes the zero byte, so the version text is "2" followed by a terminator.
    std::memcpy(other.device.InfoVersion, "2\0", 2);

    const std::vector<ExportedCamera> both = {{&full.device, &full.credentials},
                                              {&other.device, &other.credentials}};
    EXPECT_EQ(FormatJson(both),
              "[\n"
              "  {\"title\": \"Gate\", \"model\": \"VX-200\", \"ip\": \"192.168.1.10\", "
              "\"mask\": \"255.255.255.0\", \"gateway\": \"192.168.1.1\", \"dns1\": \"8.8.8.8\", "
              "\"dns2\": \"0.0.0.0\", \"http_port\": 8080, \"https_port\": 443, "
              "\"https_scheme\": \"https\", \"https_enabled\": true, "
              "\"mac\": \"02-1A-2B-3C-4D-5E\", \"dhcp\": true, \"network_type\": 1, "
              "\"wireless\": true, \"header_version\": \"02\", \"info_version\": \"5A\", "
              "\"link_local\": \"169.254.7.8\", \"kovs_id\": \"KV12345678\"},\n"
              "  {\"title\": \"Gate\", \"model\": \"VX-200\", \"ip\": \"192.168.1.10\", "
              "\"mask\": \"255.255.255.0\", \"gateway\": \"192.168.1.1\", \"dns1\": \"8.8.8.8\", "
              "\"dns2\": \"0.0.0.0\", \"http_port\": 8080, \"https_port\": 443, "
              "\"https_scheme\": \"\", \"https_enabled\": false, "
              "\"mac\": \"02-1A-2B-3C-4D-5E\", \"dhcp\": false, \"network_type\": -1, "
              "\"wireless\": false, \"header_version\": \"02\", \"info_version\": \"2\", "
              "\"link_local\": \"169.254.7.8\", \"kovs_id\": null}\n"
              "]\n");
}

// The header names the fields in the same order as the JSON keys. Every line, the header included,
// ends in CR LF.
TEST(DeviceExport, CsvHasTheHeaderAndTheSameFieldsInOrder) {
    const Camera full = FullCamera();
    EXPECT_EQ(FormatCsv(full.One()),
              "title,model,ip,mask,gateway,dns1,dns2,http_port,https_port,https_scheme,"
              "https_enabled,mac,dhcp,network_type,wireless,header_version,info_version,"
              "link_local,kovs_id\r\n"
              "Gate,VX-200,192.168.1.10,255.255.255.0,192.168.1.1,8.8.8.8,0.0.0.0,8080,443,"
              "https,true,02-1A-2B-3C-4D-5E,true,1,true,02,5A,169.254.7.8,KV12345678\r\n");
}

// With no cameras, the JSON is an empty array and the CSV is the header alone: its only CR LF is
// its last two characters.
TEST(DeviceExport, AnEmptyListIsStillAWellFormedDocument) {
    EXPECT_EQ(FormatJson({}), "[]\n");
    const std::string csv = FormatCsv({});
    EXPECT_EQ(csv.find("\r\n"), csv.size() - 2) << "the header line only";
}

TEST(DeviceExport, JsonStringsEscapeHostileCameraText) {
    const struct {
        const char* name;
        std::string latin1;
        std::string json;
    } rows[] = {
        {"plain", "Gate 1", "\"Gate 1\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"short escapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {"other control bytes", std::string("\x01\x1b[2J\x1f", 6), "\"\\u0001\\u001b[2J\\u001f\""},
        {"DEL and C1 controls", "\x7f\x85\x9b", "\"\\u007f\\u0085\\u009b\""},
        {"Latin-1 letters become UTF-8", "Caf\xe9 \xff\xa0", "\"Caf\xc3\xa9 \xc3\xbf\xc2\xa0\""},
        {"a solidus needs nothing", "a/b", "\"a/b\""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(JsonString(row.latin1), row.json) << row.name;
}

// A field that holds a comma or a quote, or starts or ends with a space, is quoted, with each
// quote doubled. A leading =, +, - or @ gets an apostrophe in front, inside the quotes when
// quoting is needed. CR, LF, ESC and C1 bytes become '?'.
TEST(DeviceExport, CsvQuotesSeparatorsAndMakesFormulasAndControlsInert) {
    const struct {
        const char* name;
        std::string title;
        std::string field; // the first field of the camera's row
    } rows[] = {
        {"plain", "Gate", "Gate"},
        {"comma", "Gate, north", "\"Gate, north\""},
        {"quotes doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"space at either end", " Gate ", "\" Gate \""},
        {"formula", "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"plus, minus, at", "+1", "'+1"},
        {"minus", "-2", "'-2"},
        {"at", "@SUM(A1)", "'@SUM(A1)"},
        {"line breaks and escapes inert", "a\r\nb\x1b[31m", "a??b?[31m"},
        {"C1 control inert", "x\x9by", "x?y"},
        {"Latin-1 as UTF-8", "Caf\xe9", "Caf\xc3\xa9"},
    };
    for (const auto& row : rows) {
        Camera c = FullCamera();
        SetFieldText(c.device.DeviceTitle, row.title);
        const std::string csv = FormatCsv(c.One());
        // The part after the header's CR LF is the camera's row.
        const std::string line = csv.substr(csv.find("\r\n") + 2);
        // The eight added characters are ",VX-200,", so the check covers the title field and the
        // model that follows it.
        EXPECT_EQ(line.substr(0, row.field.size() + 8), row.field + ",VX-200,") << row.name;
        // The row's first CR or LF must be its closing pair, so no title can split the row across
        // lines.
        EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 2) << row.name << ": one line";
    }
}

// The line joins title, address, HTTP port and MAC with tabs. A tab, ESC or BEL in the title
// becomes '?', so the columns stay where they are. A title of 32 characters comes back whole.
TEST(DeviceExport, TheLineIsTheListsColumnsWithControlsInert) {
    const struct {
        const char* name;
        std::string title;
        std::string line;
    } rows[] = {
        {"plain", "Gate", "Gate\t192.168.1.10\t8080\t02-1A-2B-3C-4D-5E"},
        {"tab and escape sequence", "a\tb\x1b]0;owned\x07",
         "a?b?]0;owned?\t192.168.1.10\t8080\t02-1A-2B-3C-4D-5E"},
        {"Latin-1", "\xc5ngstr\xf6m",
         "\xc3\x85ngstr\xc3\xb6m\t192.168.1.10\t8080\t02-1A-2B-3C-4D-5E"},
        {"title filling its field", std::string(32, 'T'),
         std::string(32, 'T') + "\t192.168.1.10\t8080\t02-1A-2B-3C-4D-5E"},
    };
    for (const auto& row : rows) {
        Camera c = FullCamera();
        SetFieldText(c.device.DeviceTitle, row.title);
        EXPECT_EQ(FormatDeviceLine(c.device), row.line) << row.name;
    }
}

} // namespace
} // namespace seekmark
