// After the wireless update: the countdown while the camera restarts its wireless interface, the
// WLAN test that finds the camera again by its wireless MAC address, and Finish.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>

#include <array>
#include <chrono>

#include "app/AppServices.h"
#include "app/FlowSteps.h"
#include "app/Unit1.h"
#include "discovery/device_table.h"
#include "discovery/discovery_socket.h"
#include "platform/udp_socket.h"
#include "ui_Unit1.h"
#include "wireless/wlan_test.h"

namespace seekmark {

namespace {

// The bar's value serves as the wait counter, and the wait ends when the value reaches 45.
constexpr int kCountdownEnd = 45;
// The test bar starts at 10, gains one per listen round and is capped here.
constexpr int kTestProgressMaximum = 300;
constexpr int kTestSettleMs = 3000;
// Seconds are truncated, so the window is between 4 and 5 seconds: with t0 taken at 10.9 s (10),
// the loop stops at 15.0 s.
constexpr long long kTestListenSeconds = 5;

long long WholeSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Runs once per timer1_ tick. When the count is reached, it closes the panel, stops the timer,
// clears wlanWaitRunning_, re-enables both wireless groups and shows the test page with the unplug
// warning.
void TForm1::CountDownWlanWait() {
    Ui::TForm1& c = *ui;
    c.pbProgress->setValue(c.pbProgress->value() + 1);
    if (c.pbProgress->value() < kCountdownEnd)
        return;
    c.Panel1->hide();
    timer1_.stop();
    wlanWaitRunning_ = false;
    c.gbWLAN->setEnabled(true);
    c.gbWireless->setEnabled(true);
    BringToFront(c.gbWLAN3);
    ShowMessage(QStringLiteral("Please unplug the camera's LAN cable \n to enable the WLAN!"),
                QStringLiteral("WLAN Setting"), QMessageBox::Warning);
}

// Returns at once while OperationRunning reports another operation in progress.
void TForm1::sbTestClick() {
    if (OperationRunning())
        return;
    OperationScope operation;
    Ui::TForm1& c = *ui;

    std::array<std::uint8_t, kDiscoveryBufferSize> request{};
    UdpSocket socket;
    OpenDiscoverySocketOfWindow(socket, request);

    c.Label30->setText(QStringLiteral("Test..."));
    c.Panel1->raise();
    c.pbProgress->setMaximum(kTestProgressMaximum);
    c.pbProgress->setValue(10);
    c.Panel1->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the panel and cursor paint before the blocking settle sleep.
    PumpEvents();
    if (Services().sleep)
        RunBlocking([] { Services().sleep(kTestSettleMs); });

    // The device table is emptied before the requests go out.
    TheDeviceTables().DeviceCount = 0;
    const std::string wanted = c.edMAC2->text().toLatin1().toStdString();
    // t0 is taken before sending, so the sending time counts against the listen window.
    const long long t0 = WholeSeconds();
    SendDiscoveryRequests(socket, request);

    std::optional<Ipv4> found;
    std::array<std::uint8_t, kDiscoveryBufferSize> datagram{};
    while (!found && WholeSeconds() - t0 < kTestListenSeconds) {
        // Zeroed each round so that a shorter datagram cannot leave the previous datagram's bytes
        // in the MAC field.
        datagram.fill(0);
        c.pbProgress->setValue(std::min(c.pbProgress->value() + 1, kTestProgressMaximum));
        // Waits up to 1000 ms per round. A failed wait ends the listening, while a timeout starts
        // the next round and bumps the bar again.
        const WaitResult ready = RunBlocking([&] { return socket.WaitReadable(1000); });
        if (ready == WaitResult::Failed)
            break;
        if (ready == WaitResult::TimedOut)
            continue;
        const int length = socket.Receive(datagram);
        if (length < 0)
            continue;
        // Any datagram counts; only its MAC address is looked at, bytes it lacks read as zero.
        if (SameMacText(ReplyMacText(datagram), wanted))
            found = ReplyIpAddress(datagram);
    }

    // The bar is filled, the socket closed and the cursor restored on both outcomes, before the
    // result is shown.
    c.pbProgress->setValue(kTestProgressMaximum);
    socket.Close();
    PumpEvents();
    QApplication::restoreOverrideCursor();
    c.Panel1->hide();
    c.lvList->setEnabled(true);
    PumpEvents();
    if (found) {
        ShowMessage(QStringLiteral("Test Successful!\nIP Address is ") +
                        QString::fromStdString(FormatIpv4(*found)),
                    QStringLiteral("WLAN Setting"), QMessageBox::Warning);
    } else {
        ShowMessage(QStringLiteral("Test Fail!\n 1. Make sure the WLAN parameters are "
                                   "correct.\n\n 2. Make sure the LAN cable had been unpluged."),
                    QStringLiteral("WLAN Setting!"), QMessageBox::Warning);
    }
    // Puts back the countdown's maximum, since this test raised it to 300.
    c.pbProgress->setMaximum(kCountdownEnd);
}

// Finish: shows the information page, closes the wireless section and starts a new search.
void TForm1::SpeedButton2Click() {
    if (OperationRunning())
        return;
    OperationScope operation;
    Ui::TForm1& c = *ui;
    c.gbInformation->setEnabled(true);
    BringToFront(c.gbInformation);
    c.sbSearch->setEnabled(true);
    c.sbWireless->SetSectionOpen(false);
    RunSearch();
}

} // namespace seekmark
