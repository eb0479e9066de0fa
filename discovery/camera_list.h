#pragma once
// The cameras of the last search, as one object: the device tables, the list's order (one sort
// column and one direction for all columns), the selected camera by its MAC, and the counts. The
// search page owns the window's list and hands it to the pages; the window's device list only
// shows it. The command line keeps its cameras in one too, without the window's limit of 256.
//
// The search tables hold the cameras in the order they answered; the rows are an order over them.
// DeviceTable and CredentialTable follow the rows once RowsToTables has run (at the end of a
// search and after each sort); their row-owned fields (WEP keys, UsePrimaryAddress) stay with
// the row, as SyncDeviceTable keeps them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/ipv4.h"
#include "discovery/device_export.h"
#include "discovery/device_table.h"
#include "discovery/wire.h"

namespace seekmark {

class CameraList {
public:
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    // `capacity`: how many cameras the list holds; the window's holds kMaxDevices.
    explicit CameraList(std::size_t capacity = kMaxDevices);

    // A new search: no camera, no selection, the rows kept in ascending title order while
    // replies arrive. The sort direction stays, as the window's one direction for all columns.
    void Clear();

    enum class Outcome { kNew, kRepeat, kFull };
    struct Added {
        Outcome outcome = Outcome::kRepeat;
        int row = -1; // kNew: the row the camera takes in the list as ordered now
    };
    // Stores one reply (the zero-filled receive buffer) as StoreReply does, and lists it: a new
    // camera takes its place in the current order after every camera that sorts equal with it.
    Added Add(std::span<const std::uint8_t, kDiscoveryBufferSize> reply);
    // Lists a camera whose records are already decoded (a test's, the demo's), as Add would.
    Added Add(const DeviceRecord& device, const CredentialRecord& credentials);

    int Count() const { return static_cast<int>(order_.size()); }
    std::size_t Capacity() const { return capacity_; }

    // The camera of `row` (0 <= row < Count()) as the search decoded it.
    const DeviceRecord& RowDevice(int row) const;
    const CredentialRecord& RowCredentials(int row) const;
    // What the list's column shows for the row, as camera bytes (list_compare.h's columns).
    std::string RowText(int row, int column) const;
    // Every camera in row order, for the exports.
    std::vector<ExportedCamera> Rows() const;

    // A click on a column's header: the one direction flips (the first sort is ascending) and
    // the rows are sorted by the column, equal rows keeping their order; the selected camera stays
    // selected at its new row, and the tables follow the rows.
    void SortBy(int column);
    // The column of the last sort (the title column after Clear), and the direction: -1 never
    // sorted, 0 ascending, 1 descending.
    int SortColumn() const { return sortColumn_; }
    std::int8_t SortDirection() const { return sortDirection_; }

    // DeviceTable and CredentialTable in row order.
    void RowsToTables();

    // Selects the camera of `row`: CurrentDeviceIndex becomes the row.
    void Select(int row);
    // CurrentDeviceIndex, when the list holds cameras and it names one of them.
    std::optional<int> SelectedRow() const;
    // DeviceTable[CurrentDeviceIndex] (with its row-owned fields), or nothing when no row is
    // current.
    DeviceRecord* SelectedDevice();
    // The selected camera's address, 0 when no camera is selected.
    Ipv4 SelectedAddress() const;
    // Whether the selected camera reports itself on its wireless network.
    bool SelectedIsOnWireless() const;
    // Forgets the cameras before a listen that stores none (the WLAN test's): the count is 0, the
    // tables and the current row keep what they hold.
    void ForgetCameras();

    DeviceTables& Tables() { return tables_; }
    const DeviceTables& Tables() const { return tables_; }

private:
    // Lists the camera stored at `k` of the search tables.
    Added List(int k);
    bool RowBefore(int column, bool descending, int a, int b) const;

    std::size_t capacity_;
    DeviceTables tables_;
    // Row → index in the search tables.
    std::vector<int> order_;
    std::unordered_set<std::uint64_t> macs_;
    std::optional<std::array<std::uint8_t, 6>> selectedMac_;
    int sortColumn_ = 0;
    std::int8_t sortDirection_ = -1;
};

} // namespace seekmark
