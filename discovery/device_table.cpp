/*
 * Decodes discovery replies into the device tables and keeps the row-ordered tables in step with
 * the list. StoreReply copies a reply into a DiscoveryReply, drops a MAC already stored or a reply
 * to full tables, and fills the next search slot through FillRecords; DecodeReply fills a caller's
 * records the same way. StoreReply writes at index DeviceCount and checks only that many entries,
 * so the caller must raise DeviceCount after each stored camera, or the next reply lands in the
 * same slot. SyncDeviceTable copies each row's camera, found by formatted MAC, into DeviceTable
 * and CredentialTable at the row's index.
 */
#include "discovery/device_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"

namespace seekmark {

namespace {

// The static_assert stops the build if a record field and its wire field differ in length.
template <std::size_t N, std::size_t M> void CopyBytes(char (&to)[N], const char (&from)[M]) {
    static_assert(N == M);
    std::memcpy(to, from, N);
}
template <std::size_t N, std::size_t M>
void CopyBytes(std::uint8_t (&to)[N], const std::uint8_t (&from)[M]) {
    static_assert(N == M);
    std::memcpy(to, from, N);
}

// Version characters compare by code: "3" or higher means '3', '4', '5' and anything above.
bool InfoVersionAtLeast(const char (&version)[2], char first) {
    // Only the first character counts: "5" and "50" both pass '5', and "2" fails '3'.
    return static_cast<unsigned char>(version[0]) >= static_cast<unsigned char>(first);
}

Ipv4 DnsFromWire(const std::uint8_t (&field)[4]) {
    const std::uint32_t value = ReadLe32(field);
    // An all-ones DNS field becomes address 0 rather than 255.255.255.255.
    return value == 0xFFFFFFFFu ? 0 : Ipv4FromWire(value);
}

void FillDevice(DeviceRecord& d, const DiscoveryReply& r) {
    d.InUse = 1;
    CopyBytes(d.InfoVersion, r.InfoVersion);
    CopyBytes(d.MacAddress, r.MacAddress);
    // Info version 3 and up carries the long title, copied whole; older replies have only the
    // short title.
    if (InfoVersionAtLeast(r.InfoVersion, '3')) {
        CopyBytes(d.DeviceTitle, r.LongTitle);
    } else {
        // The short title ends at its first NUL or after its 16 bytes.
        SetFieldText(d.DeviceTitle, FieldText(r.ShortTitle));
    }
    CopyBytes(d.ModelName, r.ModelName);
    d.IpAddress = Ipv4FromWire(ReadLe32(r.IpAddress));
    d.SubnetMask = Ipv4FromWire(ReadLe32(r.SubnetMask));
    d.Gateway = Ipv4FromWire(ReadLe32(r.Gateway));
    d.HttpPort = ReadLe16(r.HttpPort);
    // Bit 0 of AddressFlags set means a static address; the other bits are ignored.
    d.StaticIp = (r.AddressFlags & 1) ? 1 : 0;
    CopyBytes(d.HeaderMarker, r.Header.HeaderMarker);
    // Read unsigned and cast to int16, so 0xFFFF becomes -1, the undetermined type DescribeDevice
    // tests for.
    d.NetworkType = static_cast<std::int16_t>(ReadLe16(r.Header.NetworkType));
    CopyBytes(d.HeaderVersion, r.Header.HeaderVersion);
    d.WirelessFeature = r.WirelessFeature;
    d.AutoIpAddress = Ipv4FromWire(ReadLe32(r.AutoIpAddress));
    CopyBytes(d.AuxText, r.AuxText);
    // The KOVS fields are read only from info version 5 on.
    if (InfoVersionAtLeast(r.InfoVersion, '5')) {
        d.KovsEnabled = r.KovsEnabled;
        CopyBytes(d.KovsId, r.KovsId);
    } else {
        d.KovsEnabled = 0; // KovsId keeps what it held: it means nothing while KovsEnabled is 0
    }
    CopyBytes(d.ReservedText, r.ReservedText);
    CopyBytes(d.HttpsEnabled, r.HttpsEnabled);
    CopyBytes(d.HttpsScheme, r.HttpsScheme);
    d.HttpsPort = ReadLe16(r.HttpsPort);
}

void FillRecords(DeviceRecord& d, CredentialRecord& c, const DiscoveryReply& r) {
    FillDevice(d, r);
    c.PrimaryDns = DnsFromWire(r.PrimaryDns);
    c.SecondaryDns = DnsFromWire(r.SecondaryDns);
    // A user name already in the record is kept; only an empty one gets the default.
    if (FieldText(c.UserName).empty())
        SetFieldText(c.UserName, "admin");
}

// Every field a search fills; the row-owned fields (WEP keys, UsePrimaryAddress) stay.
void CopyDiscoveryFields(DeviceRecord& to, const DeviceRecord& from) {
    to.InUse = from.InUse;
    CopyBytes(to.InfoVersion, from.InfoVersion);
    CopyBytes(to.MacAddress, from.MacAddress);
    CopyBytes(to.DeviceTitle, from.DeviceTitle);
    CopyBytes(to.ModelName, from.ModelName);
    to.IpAddress = from.IpAddress;
    to.SubnetMask = from.SubnetMask;
    to.Gateway = from.Gateway;
    to.HttpPort = from.HttpPort;
    to.StaticIp = from.StaticIp;
    CopyBytes(to.HeaderMarker, from.HeaderMarker);
    to.NetworkType = from.NetworkType;
    CopyBytes(to.HeaderVersion, from.HeaderVersion);
    to.WirelessFeature = from.WirelessFeature;
    to.AutoIpAddress = from.AutoIpAddress;
    CopyBytes(to.AuxText, from.AuxText);
    to.KovsEnabled = from.KovsEnabled;
    CopyBytes(to.KovsId, from.KovsId);
    CopyBytes(to.ReservedText, from.ReservedText);
    CopyBytes(to.HttpsEnabled, from.HttpsEnabled);
    CopyBytes(to.HttpsScheme, from.HttpsScheme);
    to.HttpsPort = from.HttpsPort;
}

} // namespace

DeviceTables::DeviceTables(std::size_t capacity) : Capacity(capacity) {
    // An unbounded table starts empty and StoreReply grows it one record at a time.
    const std::size_t made = capacity == kUnboundedTables ? 0 : capacity;
    SearchDeviceTable.resize(made);
    SearchCredentialTable.resize(made);
    DeviceTable.resize(made);
    CredentialTable.resize(made);
}

std::optional<int> StoreReply(DeviceTables& tables,
                              std::span<const std::uint8_t, kDiscoveryBufferSize> reply) {
    DiscoveryReply r;
    std::memcpy(&r, reply.data(), sizeof r);

    // A negative DeviceCount counts as 0, and the count never passes the table's length, so the
    // scan stays inside the vector.
    const std::size_t count = std::min<std::size_t>(tables.DeviceCount < 0 ? 0 : tables.DeviceCount,
                                                    tables.SearchDeviceTable.size());
    for (std::size_t k = 0; k < count; ++k) {
        if (std::memcmp(tables.SearchDeviceTable[k].MacAddress, r.MacAddress, 6) == 0)
            return std::nullopt;
    }
    // Full when the capacity is reached, or when the index would no longer fit the int returned.
    if (count >= tables.Capacity ||
        count >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    // With bounded tables sized to Capacity, only unbounded ones can be short here.
    if (count >= tables.SearchDeviceTable.size()) {
        tables.SearchDeviceTable.resize(count + 1);
        tables.SearchCredentialTable.resize(count + 1);
    }

    FillRecords(tables.SearchDeviceTable[count], tables.SearchCredentialTable[count], r);
    return static_cast<int>(count);
}

void DecodeReply(std::span<const std::uint8_t, kDiscoveryBufferSize> reply, DeviceRecord& device,
                 CredentialRecord& credentials) {
    DiscoveryReply r;
    std::memcpy(&r, reply.data(), sizeof r);
    FillRecords(device, credentials, r);
}

void SyncDeviceTable(DeviceTables& tables, std::span<const std::string> rowMacTexts) {
    const int count = static_cast<int>(std::min<std::size_t>(
        tables.DeviceCount < 0 ? 0 : tables.DeviceCount, tables.SearchDeviceTable.size()));
    // Row tables shorter than the camera count (the unbounded case) are grown first.
    if (tables.DeviceTable.size() < static_cast<std::size_t>(count)) {
        tables.DeviceTable.resize(static_cast<std::size_t>(count));
        tables.CredentialTable.resize(static_cast<std::size_t>(count));
    }
    // The MAC texts of the search entries are made once, not once per row.
    std::vector<std::string> searchMacs(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        searchMacs[k] = FormatMac(tables.SearchDeviceTable[k].MacAddress);

    // Extra MAC texts past the camera count are ignored; each row scans every camera, so 256 rows
    // take up to 65,536 compares.
    const int rows = std::min<int>(count, static_cast<int>(rowMacTexts.size()));
    for (int i = 0; i < rows; ++i) {
        for (int k = 0; k < count; ++k) {
            if (searchMacs[k] == rowMacTexts[i]) {
                // Only discovery fields are copied, so the WEP keys and UsePrimaryAddress stay
                // with the row index.
                CopyDiscoveryFields(tables.DeviceTable[i], tables.SearchDeviceTable[k]);
                // The credential record is copied whole, user name and password included.
                tables.CredentialTable[i] = tables.SearchCredentialTable[k];
                break;
            }
        }
    }
}

std::string FormatMac(const std::uint8_t (&mac)[6]) {
    // Eighteen bytes: six two-digit groups, five dashes and the NUL.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::string_view DeviceTitleOf(const DeviceRecord& record) {
    return FieldText(record.DeviceTitle);
}

bool UsesHttps(const DeviceRecord& record) {
    // Scheme "https" with enabled "no" is not HTTPS; both must hold.
    return FieldEquals(record.HttpsScheme, "https") && FieldEquals(record.HttpsEnabled, "yes");
}

} // namespace seekmark
