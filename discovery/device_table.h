#pragma once
// What the program knows about the cameras of the last search: four tables of records and two
// counters. The search fills the search tables in arrival order; the device tables follow the
// device list's row order. The window's tables hold 256 records each, made whole at once; the
// command line's grow with every camera that answers. The list itself is discovery/camera_list.h.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ipv4.h"
#include "discovery/wire.h"

namespace seekmark {

inline constexpr int kMaxDevices = 256;
// The capacity of tables without a limit: they grow with every new camera.
inline constexpr std::size_t kUnboundedTables = std::numeric_limits<std::size_t>::max();

struct DeviceRecord {
    std::int32_t InUse;
    char InfoVersion[2];
    std::uint8_t MacAddress[6];
    char DeviceTitle[32];
    char ModelName[32];
    Ipv4 IpAddress;
    Ipv4 SubnetMask;
    Ipv4 Gateway;
    std::uint16_t HttpPort;
    std::int32_t StaticIp;
    std::uint8_t HeaderMarker[4];
    std::int32_t NetworkType;
    char HeaderVersion[2];
    std::uint8_t WirelessFeature;
    // The WEP keys and UsePrimaryAddress belong to a row, not to a camera: neither a search nor
    // SyncDeviceTable touches them.
    char WepKey1[27];
    char WepKey2[27];
    char WepKey3[27];
    char WepKey4[27];
    Ipv4 AutoIpAddress;
    char AuxText[32];
    std::uint8_t UsePrimaryAddress;
    std::uint8_t KovsEnabled;
    char KovsId[10];
    char ReservedText[4];
    char HttpsEnabled[4];
    char HttpsScheme[8];
    std::uint16_t HttpsPort;
};

struct CredentialRecord {
    char UserName[36];
    char Password[16];
    Ipv4 PrimaryDns;
    Ipv4 SecondaryDns;
};

struct DeviceTables {
    // Bounded tables are made whole (zero-filled) at once; unbounded ones start empty.
    explicit DeviceTables(std::size_t capacity = kMaxDevices);

    std::vector<DeviceRecord> SearchDeviceTable;
    std::vector<CredentialRecord> SearchCredentialTable;
    std::vector<DeviceRecord> DeviceTable;
    std::vector<CredentialRecord> CredentialTable;
    std::int32_t DeviceCount = 0;
    std::int32_t CurrentDeviceIndex = -1;
    // How many cameras the tables take.
    std::size_t Capacity = kMaxDevices;
};

// Takes one received datagram (the zero-filled receive buffer) and stores it as a new camera.
// Returns the index in SearchDeviceTable, or nothing for a camera already stored in this search
// (the first reply wins) or when the tables are full (Capacity). Never changes DeviceCount: the
// search counts a camera once it has listed it.
std::optional<int> StoreReply(DeviceTables& tables,
                              std::span<const std::uint8_t, kDiscoveryBufferSize> reply);

// Decodes one received datagram (the zero-filled receive buffer) into a camera's records exactly
// as StoreReply stores it: every discovery field of `device` (the row-owned WEP keys and
// UsePrimaryAddress are left alone, and so is KovsId for a reply without one), both DNS servers
// of `credentials`, and its user name "admin" when it is empty.
void DecodeReply(std::span<const std::uint8_t, kDiscoveryBufferSize> reply, DeviceRecord& device,
                 CredentialRecord& credentials);

// Rebuilds DeviceTable and CredentialTable from the search tables in row order. `rowMacTexts`
// holds the list's MAC column, top to bottom; a row whose text matches no camera keeps its
// previous content.
void SyncDeviceTable(DeviceTables& tables, std::span<const std::string> rowMacTexts);

// "02-1A-2B-3C-4D-5E": upper-case hex, bytes in stored order.
std::string FormatMac(const std::uint8_t (&mac)[6]);

// The record's title, never read past its field.
std::string_view DeviceTitleOf(const DeviceRecord& record);

// Whether requests to the camera go over HTTPS: scheme "https" and enabled "yes", whole texts.
bool UsesHttps(const DeviceRecord& record);

} // namespace seekmark
