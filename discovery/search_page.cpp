// The search: broadcast the discovery request, list every camera that answers within five
// seconds, then select the first row.

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "discovery/search_page.h"

#include "discovery/device_table.h"
#include "discovery/discovery_socket.h"
#include "discovery/list_compare.h"
#include "discovery/listen_operations.h"
#include "widgets/ImageButton.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"
#include "window/PageFrame.h"

namespace seekmark {

namespace {

constexpr int kListenSeconds = 5;
// Room for the replies of a full table arriving at the same instant (hundreds of cameras answer
// within a millisecond, each datagram taking over a kilobyte of socket buffer); 64000 bytes
// held only about a hundred of them and the rest were lost. The kernel may cap the request at
// its configured maximum, which still holds a full table.
constexpr int kReceiveBufferBytes = 1 << 20;

long long WholeSecondsOf(ListenClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// The MAC of a reply, as the tables store it.
std::array<std::uint8_t, 6> MacOfReply(const DiscoveryDatagram& reply) {
    DeviceRecord device{};
    CredentialRecord credentials{};
    DecodeReply(reply, device, credentials);
    std::array<std::uint8_t, 6> mac{};
    std::memcpy(mac.data(), device.MacAddress, 6);
    return mac;
}

} // namespace

SearchPage::SearchPage(PageFrame& frame, const Widgets& widgets, Viewer viewer)
    : frame_(frame), c_(widgets), viewer_(std::move(viewer)) {}

void SearchPage::SelectFirstCamera() {
    c_.lvList->header()->setSectionsClickable(true);
    c_.lbCount->setText(QStringLiteral("1/") + QString::number(cameras_.Count()));
    c_.lvList->setCurrentItem(c_.lvList->topLevelItem(0));
    frame_.SetEnabled(kLiveViewButton | kLanButton, true);
    cameras_.RowsToTables();
    ShowDeviceInformation(0);
    cameras_.Select(0);
}

void SearchPage::OpenDiscoverySocketOfWindow(UdpSocket& socket,
                                             std::span<std::uint8_t, kDiscoveryBufferSize> buffer) {
    const AppServices& services = Services();
    DiscoverySocketHooks hooks;
    hooks.getLocalAddress = services.getLocalAddress;
    hooks.showLocalAddress = [this](const std::string& local) {
        PostToWindow([this, local] {
            frame_.SetTitleText(captionBase_ + (local.empty() ? QStringLiteral("N/A")
                                                              : QString::fromStdString(local)));
        });
    };
    hooks.prepareAutoIpAlias = services.prepareAutoIpAlias;
    hooks.removeAutoIpAlias = services.removeAutoIpAlias;
    hooks.sleep = services.sleep;
    if (services.bindDiscoverySocket)
        hooks.bind = services.bindDiscoverySocket;
    // Binding may pause and arranging the link-local address probes: off the window's thread. A
    // close request lets the address be arranged, so that it is removed afterwards.
    RunBlockingToEnd([&] { OpenDiscoverySocket(socket, buffer, hooks); });
}

void SearchPage::ArrangeLinkLocalAddress() {
    const AppServices& services = Services();
    if (services.prepareAutoIpAlias)
        RunBlockingToEnd([&] { services.prepareAutoIpAlias(); });
}

void SearchPage::ReportCamerasNotListed(int notListed) {
    camerasNotListed_ = notListed;
    if (notListed == 0)
        return;
    const int answered = cameras_.Count() + notListed;
    frame_.ShowMessage(
        QString::number(answered) +
            QStringLiteral(" cameras answered, more than the list holds: it shows ") +
            QString::number(kMaxDevices) +
            QStringLiteral(" of them.\nTo list every one, run Seekmark --list in a "
                           "terminal."),
        QStringLiteral("Orvane II"), QMessageBox::Information);
}

void SearchPage::sbSearchClick() {
    const OperationScope operation;
    if (!operation)
        return;
    RunSearch();
}

void SearchPage::RunSearch(int delayMs, std::function<bool()> stopRequested) {
    const AppServices& services = Services();
    QTreeWidget* list = c_.lvList;

    std::array<std::uint8_t, kDiscoveryBufferSize> buffer{};
    UdpSocket socket;
    OpenDiscoverySocketOfWindow(socket, buffer);
    if (CloseRequested())
        return;

    list->clear();
    list->header()->setSortIndicator(kTitleColumn, Qt::AscendingOrder);
    list->setEnabled(true);
    list->setFocus();
    frame_.RaiseDeviceList();

    if (viewer_.stop)
        viewer_.stop();

    c_.lbCount->setText(QStringLiteral("0/0"));
    frame_.ShowProgressPanel(QStringLiteral("Searching..."));

    frame_.EnableImageButtons(false);
    list->header()->setSectionsClickable(false);

    for (QLabel* label : {c_.lbModel, c_.lbStatus, c_.lbDHCP, c_.lbWIFI, c_.lbConnect, c_.lbKOVS})
        label->clear();

    QApplication::setOverrideCursor(Qt::WaitCursor);

    frame_.SetProgress(2);
    if (delayMs > 0 && services.sleep)
        RunBlocking([&] { services.sleep(delayMs / 2); });
    if (CloseRequested())
        return;
    frame_.SetProgress(5);
    if (delayMs > 0 && services.sleep)
        RunBlocking([&] { services.sleep(delayMs / 2); });
    if (CloseRequested())
        return;

    cameras_.Clear();
    camerasNotListed_ = 0;
    socket.SetReceiveBufferSize(kReceiveBufferBytes);

    // Cameras that answered once the table was full, by MAC: the list cannot show them, but the
    // user is told they exist.
    std::set<std::array<std::uint8_t, 6>> notListed;
    // Listening runs off the window's thread; each reply is stored and listed on the window's
    // thread as it arrives, so that rows appear while the search goes on.
    const ListenPlan plan = WholeSecondsListenPlan(ListenClock::now(), kListenSeconds);
    const long long firstSecond = WholeSecondsOf(plan.end) - kListenSeconds;
    ListenHooks hooks;
    hooks.sendRound = [&] { SendDiscoveryRequests(socket, buffer); };
    hooks.tick = [this, firstSecond] {
        const long long elapsed = WholeSecondsOf(ListenClock::now()) - firstSecond;
        if (elapsed < 4)
            PostToWindow(
                [this, elapsed] { frame_.SetProgress(10 * static_cast<int>(elapsed + 1)); });
    };
    hooks.onDatagram = [&](const DiscoveryDatagram& reply, std::size_t) {
        PostToWindow([this, &notListed, reply] {
            const CameraList::Added added = cameras_.Add(reply);
            if (added.outcome == CameraList::Outcome::kFull)
                notListed.insert(MacOfReply(reply));
            else if (added.outcome == CameraList::Outcome::kNew)
                AddDeviceRow(added.row);
        });
        return false;
    };
    hooks.stopRequested = [&stopRequested] {
        return CloseRequested() || (stopRequested && stopRequested());
    };
    ListenEnd end = ListenEnd::TimeUp;
    RunBlocking([&] { end = ListenForDatagrams(socket, plan, hooks); });
    if (CloseRequested())
        return;

    frame_.SetProgress(45);
    socket.Close();
    QApplication::restoreOverrideCursor();
    frame_.HideProgressPanel();
    frame_.SetEnabled(kDeviceList | kSearchButton, true);

    if (cameras_.Count() > 0) {
        SelectFirstCamera();
        ReportCamerasNotListed(static_cast<int>(notListed.size()));
    } else if (end != ListenEnd::Stopped) {
        frame_.ShowMessage(QStringLiteral("No camera found"), QStringLiteral("Orvane II"),
                           QMessageBox::Warning);
    }

    frame_.SetEnabled(kExitButton, true);
    list->setFocus();
}

} // namespace seekmark
