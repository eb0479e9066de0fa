// After the wireless update: the countdown while the camera restarts its wireless interface, the
// WLAN test that finds the camera again by its wireless MAC address, and Finish.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

#include <array>

#include "discovery/device_table.h"
#include "discovery/discovery_socket.h"
#include "discovery/listen_operations.h"
#include "discovery/search_page.h"
#include "platform/udp_socket.h"
#include "widgets/ImageButton.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"
#include "window/PageFrame.h"
#include "wireless/wlan_test.h"
#include "wireless/wlan_test_page.h"

namespace seekmark {

namespace {

// The frame's progress value doubles as the countdown counter, which ends at 45.
constexpr int kCountdownEnd = 45;
// The test bar starts at 10, and each tick adds one up to this cap.
constexpr int kTestProgressMaximum = 300;
constexpr int kTestSettleMs = 3000;
// Handed to WholeSecondsListenPlan as the length of the listening window.
constexpr int kTestListenSeconds = 5;

} // namespace

WlanTestPage::WlanTestPage(PageFrame& frame, SearchPage& search, const Widgets& widgets,
                           QTimer& timer1)
    : frame_(frame), search_(search), c_(widgets), timer1_(timer1) {}

// The flag stays set until CountDownWlanWait reaches the end of the count, so WaitRunning reports
// the whole countdown.
void WlanTestPage::StartWait() {
    waitRunning_ = true;
    timer1_.start();
}

void WlanTestPage::CountDownWlanWait() {
    const Widgets& c = c_;
    // The bar's value is the counter, so the count depends on the value it held when the wait
    // started.
    frame_.SetProgress(frame_.Progress() + 1);
    if (frame_.Progress() < kCountdownEnd)
        return;
    frame_.HideProgressPanel();
    timer1_.stop();
    waitRunning_ = false;
    c.gbWLAN->setEnabled(true);
    c.gbWireless->setEnabled(true);
    frame_.BringToFront(c.gbWLAN3);
    frame_.ShowMessage(
        QStringLiteral("Please unplug the camera's LAN cable \n to enable the WLAN!"),
        QStringLiteral("WLAN Setting"), QMessageBox::Warning);
}

void WlanTestPage::sbTestClick() {
    // OperationScope tests false while another operation is in progress, and then the click is
    // ignored.
    const OperationScope operation;
    if (!operation)
        return;
    const Widgets& c = c_;

    std::array<std::uint8_t, kDiscoveryBufferSize> request{};
    UdpSocket socket;
    search_.OpenDiscoverySocketOfWindow(socket, request);
    // CloseRequested is checked after each blocking step, so the handler stops once the window has
    // been asked to close.
    if (CloseRequested())
        return;

    frame_.SetProgressMaximum(kTestProgressMaximum);
    frame_.ShowProgressPanel(QStringLiteral("Test..."));
    frame_.SetProgress(10);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (Services().sleep)
        RunBlocking([] { Services().sleep(kTestSettleMs); });
    if (CloseRequested())
        return;

    // Known cameras are forgotten before the probe goes out.
    search_.Cameras().ForgetCameras();
    const std::string wanted = c.edMAC2->text().toLatin1().toStdString();
    std::optional<Ipv4> found;
    ListenHooks hooks;
    // sendRound sends the discovery requests for each round of the plan.
    hooks.sendRound = [&] { SendDiscoveryRequests(socket, request); };
    // The tick posts the bar update through PostToWindow instead of changing the frame from inside
    // the listening loop.
    hooks.tick = [this] {
        PostToWindow(
            [this] { frame_.SetProgress(std::min(frame_.Progress() + 1, kTestProgressMaximum)); });
    };
    // Any datagram counts; only its MAC address is looked at, bytes it lacks read as zero.
    hooks.onDatagram = [&](const DiscoveryDatagram& datagram, std::size_t) {
        // A datagram whose MAC text differs is rejected and leaves found untouched. A match stores
        // the reply's IP address and returns true.
        if (!SameMacText(ReplyMacText(datagram), wanted))
            return false;
        found = ReplyIpAddress(datagram);
        return true;
    };
    hooks.stopRequested = CloseRequested;
    // The plan starts from the current ListenClock time and lasts kTestListenSeconds whole
    // seconds.
    const ListenPlan plan = WholeSecondsListenPlan(ListenClock::now(), kTestListenSeconds);
    RunBlocking([&] { ListenForDatagrams(socket, plan, hooks); });
    if (CloseRequested())
        return;

    // The bar is filled, the socket closed, the cursor restored and the device list re-enabled
    // before the result message.
    frame_.SetProgress(kTestProgressMaximum);
    socket.Close();
    QApplication::restoreOverrideCursor();
    frame_.HideProgressPanel();
    frame_.SetEnabled(kDeviceList, true);
    if (found) {
        frame_.ShowMessage(QStringLiteral("Test Successful!\nIP Address is ") +
                               QString::fromStdString(FormatIpv4(*found)),
                           QStringLiteral("WLAN Setting"), QMessageBox::Warning);
    } else {
        frame_.ShowMessage(
            QStringLiteral("Test Fail!\n 1. Make sure the WLAN parameters are "
                           "correct.\n\n 2. Make sure the LAN cable had been unpluged."),
            QStringLiteral("WLAN Setting!"), QMessageBox::Warning);
    }
    // Restores the countdown's maximum, which the test had raised to 300.
    frame_.SetProgressMaximum(kCountdownEnd);
}

// Finish: shows the information page, enables Search, closes the wireless section and runs a fresh
// search.
void WlanTestPage::SpeedButton2Click() {
    const OperationScope operation;
    if (!operation)
        return;
    frame_.ShowInformationPage();
    frame_.SetEnabled(kSearchButton, true);
    frame_.SetSectionOpen(WindowSection::kWireless, false);
    search_.RunSearch();
}

} // namespace seekmark
