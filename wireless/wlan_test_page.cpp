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

constexpr int kCountdownEnd = 45;
constexpr int kTestProgressMaximum = 300;
constexpr int kTestSettleMs = 3000;
constexpr int kTestListenSeconds = 5;

} // namespace

WlanTestPage::WlanTestPage(PageFrame& frame, SearchPage& search, const Widgets& widgets,
                           QTimer& timer1)
    : frame_(frame), search_(search), c_(widgets), timer1_(timer1) {}

void WlanTestPage::StartWait() {
    waitRunning_ = true;
    timer1_.start();
}

void WlanTestPage::CountDownWlanWait() {
    const Widgets& c = c_;
    const WindowParts& w = frame_.w;
    w.pbProgress->setValue(w.pbProgress->value() + 1);
    if (w.pbProgress->value() < kCountdownEnd)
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
    const OperationScope operation;
    if (!operation)
        return;
    const Widgets& c = c_;
    const WindowParts& w = frame_.w;

    std::array<std::uint8_t, kDiscoveryBufferSize> request{};
    UdpSocket socket;
    search_.OpenDiscoverySocketOfWindow(socket, request);
    if (CloseRequested())
        return;

    w.Label30->setText(QStringLiteral("Test..."));
    w.Panel1->raise();
    w.pbProgress->setMaximum(kTestProgressMaximum);
    w.pbProgress->setValue(10);
    w.Panel1->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (Services().sleep)
        RunBlocking([] { Services().sleep(kTestSettleMs); });
    if (CloseRequested())
        return;

    TheDeviceTables().DeviceCount = 0;
    const std::string wanted = c.edMAC2->text().toLatin1().toStdString();
    std::optional<Ipv4> found;
    QProgressBar* bar = w.pbProgress;
    ListenHooks hooks;
    hooks.sendRound = [&] { SendDiscoveryRequests(socket, request); };
    hooks.tick = [bar] {
        PostToWindow([bar] { bar->setValue(std::min(bar->value() + 1, kTestProgressMaximum)); });
    };
    // Any datagram counts; only its MAC address is looked at, bytes it lacks read as zero.
    hooks.onDatagram = [&](const DiscoveryDatagram& datagram, std::size_t) {
        if (!SameMacText(ReplyMacText(datagram), wanted))
            return false;
        found = ReplyIpAddress(datagram);
        return true;
    };
    hooks.stopRequested = CloseRequested;
    const ListenPlan plan = WholeSecondsListenPlan(ListenClock::now(), kTestListenSeconds);
    RunBlocking([&] { ListenForDatagrams(socket, plan, hooks); });
    if (CloseRequested())
        return;

    w.pbProgress->setValue(kTestProgressMaximum);
    socket.Close();
    QApplication::restoreOverrideCursor();
    frame_.HideProgressPanel();
    w.lvList->setEnabled(true);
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
    w.pbProgress->setMaximum(kCountdownEnd);
}

void WlanTestPage::SpeedButton2Click() {
    const OperationScope operation;
    if (!operation)
        return;
    const WindowParts& w = frame_.w;
    w.gbInformation->setEnabled(true);
    frame_.BringToFront(w.gbInformation);
    w.sbSearch->setEnabled(true);
    w.sbWireless->SetSectionOpen(false);
    search_.RunSearch();
}

} // namespace seekmark
