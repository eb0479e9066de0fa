#pragma once
// The search and the device list: broadcast the discovery request, list every camera that
// answers in the page's camera list, show that list in the window's device list, and show the
// selected camera's information panel. The LAN, wireless and live-view pages use its search and
// its camera list.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/ipv4.h"
#include "discovery/camera_list.h"
#include "discovery/wire.h"

class QLabel;
class QTreeWidget;

namespace seekmark {

class PageFrame;
class UdpSocket;

class SearchPage {
public:
    // The information panel's value labels.
    struct Widgets {
        QTreeWidget* lvList; // the device list, which shows the camera list
        QLabel* lbCount;
        QLabel* lbModel;
        QLabel* lbStatus;
        QLabel* lbDHCP;
        QLabel* lbWIFI;
        QLabel* lbConnect;
        QLabel* lbKOVS;
    };
    // The live view, which a search and a new selection stop.
    struct Viewer {
        std::function<void()> stop;
        // Stops showing the selected camera's stream and forgets its address.
        std::function<void()> forget;
    };

    SearchPage(PageFrame& frame, const Widgets& widgets, Viewer viewer);

    // The title bar's caption before a search appends the local address to it.
    void SetCaptionBase(const QString& caption) { captionBase_ = caption; }
    const QString& CaptionBase() const { return captionBase_; }

    void sbSearchClick();
    // Makes sure the temporary link-local address exists, off the window's thread, inside an
    // operation that is already running (the start-up's, during the timer's first wait). A close
    // request lets it finish, so that it is removed afterwards.
    void ArrangeLinkLocalAddress();
    // The search itself, inside an operation that is already running (a LAN submission or the
    // WLAN test's finish); `delayMs` is waited before the request goes out, in two halves, so that
    // a camera that was just told new settings has time to come back with them. `stopRequested`
    // (asked off the window's thread) ends the listen early, as a close request does; the list
    // then shows the cameras that answered so far.
    void RunSearch(int delayMs = 0, std::function<bool()> stopRequested = {});
    // The cameras of the last search, their order and the selected one.
    CameraList& Cameras() { return cameras_; }
    const CameraList& Cameras() const { return cameras_; }

    // Shows the row of a camera the search found at its place in the list.
    void AddDeviceRow(int row);
    // The end of a search that found cameras: first row selected, tables in row order.
    void SelectFirstCamera();

    void ShowDeviceInformation(int index);
    void suitemplvListSelectItem();
    void lvListColumnClick(int column);
    // Focuses the device list on the row of CurrentDeviceIndex, without a selection event.
    void SelectCurrentRow();
    // The address the selected row shows, or nothing when no row is selected.
    std::optional<Ipv4> SelectedRowAddress() const;

    // The discovery socket as the search sets it up (caption, link-local address, bind); the
    // WLAN test uses it too.
    void OpenDiscoverySocketOfWindow(UdpSocket& socket,
                                     std::span<std::uint8_t, kDiscoveryBufferSize> buffer);

    // The sort column of the device list (0 to 3).
    int lvListTag() const { return cameras_.SortColumn(); }
    // Cameras that answered the last search but found the table full (0 when all were listed).
    int CamerasNotListed() const { return camerasNotListed_; }

private:
    // The device list shows the camera list's rows afresh, the current row selected.
    void ShowRows();
    // "<row + 1>/<DeviceCount>" in the counter under the list.
    void ShowRowCount(int row);
    // After the last reply of a search: says how many cameras were left out of a full table.
    void ReportCamerasNotListed(int notListed);

    PageFrame& frame_;
    const Widgets c_;
    const Viewer viewer_;
    QString captionBase_;
    CameraList cameras_;
    int camerasNotListed_ = 0;
};

} // namespace seekmark
