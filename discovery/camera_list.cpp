/*
 * Keeps the discovered cameras in tables that are only appended to, plus order_, the display order
 * as indices into them, and macs_, the MAC keys used to refuse repeats. Add stores a reply or a
 * record, then List inserts its index in title order and reports the row. SortBy stably reorders
 * order_, passes the rows' MACs to SyncDeviceTable through RowsToTables, and finds the selected
 * camera's new row by its MAC. Row accessors map a row through order_, while the selection
 * accessors read tables_.DeviceTable at CurrentDeviceIndex.
 */
#include "discovery/camera_list.h"

#include <algorithm>
#include <cstring>

#include "base/ipv4.h"
#include "discovery/device_information.h"
#include "discovery/list_compare.h"

namespace seekmark {

namespace {

// Packs the six bytes big-endian into the low 48 bits, so 00:11:22:33:44:55 gives 0x001122334455
// and each MAC gets its own key.
std::uint64_t MacKey(const std::uint8_t (&mac)[6]) {
    std::uint64_t key = 0;
    for (const std::uint8_t byte : mac)
        key = (key << 8) | byte;
    return key;
}

// What the list's column shows for a camera, as camera bytes.
std::string ColumnText(const DeviceRecord& device, int column) {
    // An unknown column gives the same empty text for every camera.
    switch (column) {
    case kTitleColumn:
        return std::string(DeviceTitleOf(device));
    case kAddressColumn:
        return FormatIpv4(device.IpAddress);
    case kPortColumn:
        return std::to_string(device.HttpPort);
    case kMacColumn:
        return FormatMac(device.MacAddress);
    default:
        return {};
    }
}

} // namespace

CameraList::CameraList(std::size_t capacity) : capacity_(capacity), tables_(capacity) {}

void CameraList::Clear() {
    // Only the count is reset, so the tables keep their storage; the sort column goes back to
    // title, but sortDirection_ is left as it was.
    tables_.DeviceCount = 0;
    tables_.CurrentDeviceIndex = -1;
    order_.clear();
    macs_.clear();
    selectedMac_.reset();
    sortColumn_ = kTitleColumn;
}

CameraList::Added CameraList::Add(std::span<const std::uint8_t, kDiscoveryBufferSize> reply) {
    std::uint8_t mac[6];
    // The MAC is read at its DiscoveryReply offset before decoding, so a repeat is refused without
    // storing anything.
    std::memcpy(mac, reply.data() + offsetof(DiscoveryReply, MacAddress), sizeof mac);
    if (macs_.contains(MacKey(mac)))
        return {Outcome::kRepeat};
    // On this path StoreReply decides fullness; no index means there was no slot.
    const std::optional<int> stored = StoreReply(tables_, reply);
    if (!stored)
        return {Outcome::kFull};
    return List(*stored);
}

CameraList::Added CameraList::Add(const DeviceRecord& device, const CredentialRecord& credentials) {
    if (macs_.contains(MacKey(device.MacAddress)))
        return {Outcome::kRepeat};
    const auto k = static_cast<std::size_t>(tables_.DeviceCount);
    // On the record path capacity_ limits the count, and the tables grow by one slot when the
    // count reaches their size.
    if (k >= capacity_)
        return {Outcome::kFull};
    if (k >= tables_.SearchDeviceTable.size()) {
        tables_.SearchDeviceTable.resize(k + 1);
        tables_.SearchCredentialTable.resize(k + 1);
    }
    tables_.SearchDeviceTable[k] = device;
    tables_.SearchCredentialTable[k] = credentials;
    return List(static_cast<int>(k));
}

CameraList::Added CameraList::List(int k) {
    const auto title = [this](int i) {
        return DeviceTitleOf(tables_.SearchDeviceTable[static_cast<std::size_t>(i)]);
    };
    macs_.insert(MacKey(tables_.SearchDeviceTable[static_cast<std::size_t>(k)].MacAddress));
    // DeviceCount is raised only once the slot is filled, so it counts listed cameras only.
    ++tables_.DeviceCount;
    // While replies arrive the list keeps ascending title order: the new camera goes after every
    // camera whose title sorts equal with its own.
    const auto place = std::upper_bound(order_.begin(), order_.end(), k, [&](int a, int b) {
        return CompareListTexts(kTitleColumn, title(a), title(b)) < 0;
    });
    // With titles [A, B, B], a new B lands after both, at row 3, which is the row the view must
    // insert.
    const int row = static_cast<int>(place - order_.begin());
    order_.insert(place, k);
    return {Outcome::kNew, row};
}

const DeviceRecord& CameraList::RowDevice(int row) const {
    return tables_
        .SearchDeviceTable[static_cast<std::size_t>(order_.at(static_cast<std::size_t>(row)))];
}

const CredentialRecord& CameraList::RowCredentials(int row) const {
    return tables_
        .SearchCredentialTable[static_cast<std::size_t>(order_.at(static_cast<std::size_t>(row)))];
}

std::string CameraList::RowText(int row, int column) const {
    return ColumnText(RowDevice(row), column);
}

std::vector<ExportedCamera> CameraList::Rows() const {
    std::vector<ExportedCamera> rows;
    rows.reserve(order_.size());
    for (int row = 0; row < Count(); ++row)
        rows.push_back({&RowDevice(row), &RowCredentials(row)});
    return rows;
}

bool CameraList::RowBefore(int column, bool descending, int a, int b) const {
    // The texts as the list shows them: one sort key per comparison keeps this simple, and a
    // list of 256 is sorted in well under a millisecond.
    const auto text = [&](int k) {
        return ColumnText(tables_.SearchDeviceTable[static_cast<std::size_t>(k)], column);
    };
    // Descending is the ascending order turned round, equal rows still keeping their order.
    return descending ? CompareListTexts(column, text(b), text(a)) < 0
                      : CompareListTexts(column, text(a), text(b)) < 0;
}

void CameraList::SortBy(int column) {
    if (order_.empty())
        return;
    // The direction flips on every call, even when the column changes: sorting a new column right
    // after an ascending sort comes out descending.
    sortDirection_ = sortDirection_ == 0 ? 1 : 0;
    sortColumn_ = column;
    const bool descending = sortDirection_ == 1;
    std::stable_sort(order_.begin(), order_.end(),
                     [&](int a, int b) { return RowBefore(column, descending, a, b); });
    // The tables follow the new order before the selection is looked up, because
    // CurrentDeviceIndex is a row.
    RowsToTables();
    // If the selected MAC is not found, CurrentDeviceIndex keeps its old value.
    if (selectedMac_) {
        for (int row = 0; row < Count(); ++row) {
            if (std::memcmp(RowDevice(row).MacAddress, selectedMac_->data(), 6) == 0) {
                tables_.CurrentDeviceIndex = row;
                break;
            }
        }
    }
}

void CameraList::RowsToTables() {
    std::vector<std::string> macs;
    macs.reserve(order_.size());
    for (int row = 0; row < Count(); ++row)
        macs.push_back(FormatMac(RowDevice(row).MacAddress));
    SyncDeviceTable(tables_, macs);
}

void CameraList::Select(int row) {
    // The index is stored even when out of range; only a valid row records the MAC that SortBy
    // uses to follow the selection.
    tables_.CurrentDeviceIndex = row;
    if (row >= 0 && row < Count()) {
        std::array<std::uint8_t, 6> mac{};
        std::memcpy(mac.data(), RowDevice(row).MacAddress, mac.size());
        selectedMac_ = mac;
    } else {
        selectedMac_.reset();
    }
}

std::optional<int> CameraList::SelectedRow() const {
    const int index = tables_.CurrentDeviceIndex;
    if (tables_.DeviceCount <= 0 || index < 0 ||
        static_cast<std::size_t>(index) >= tables_.DeviceTable.size())
        return std::nullopt;
    return index;
}

DeviceRecord* CameraList::SelectedDevice() {
    const int index = tables_.CurrentDeviceIndex;
    if (index < 0 || static_cast<std::size_t>(index) >= tables_.DeviceTable.size())
        return nullptr;
    return &tables_.DeviceTable[static_cast<std::size_t>(index)];
}

Ipv4 CameraList::SelectedAddress() const {
    const std::optional<int> row = SelectedRow();
    // Zero when there is no selected row.
    return row ? tables_.DeviceTable[static_cast<std::size_t>(*row)].IpAddress : 0;
}

bool CameraList::SelectedIsOnWireless() const {
    const std::optional<int> row = SelectedRow();
    // An unselected list gives false; otherwise DescribeDevice's network must equal "Wireless".
    return row && DescribeDevice(tables_.DeviceTable[static_cast<std::size_t>(*row)]).network ==
                      std::optional<std::string>("Wireless");
}

// Unlike Clear, this leaves the selected MAC, the sort column and CurrentDeviceIndex as they were.
void CameraList::ForgetCameras() {
    tables_.DeviceCount = 0;
    order_.clear();
    macs_.clear();
}

} // namespace seekmark
