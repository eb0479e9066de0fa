#pragma once
// After the wireless update: the countdown while the camera restarts its wireless interface, the
// WLAN test that finds the camera again by its wireless MAC address, and Finish.

class QLineEdit;
class QTimer;
class QWidget;

namespace seekmark {

class PageFrame;
class SearchPage;

class WlanTestPage {
public:
    struct Widgets {
        QWidget* gbWLAN3;
        QWidget* gbWLAN;
        QWidget* gbWireless;
        QLineEdit* edMAC2;
    };

    // `timer1` is the window's one-second timer, which also drives the first search.
    WlanTestPage(PageFrame& frame, SearchPage& search, const Widgets& widgets, QTimer& timer1);

    // Starts the countdown after an update was sent; Timer1 then drives CountDownWlanWait.
    void StartWait();
    bool WaitRunning() const { return waitRunning_; }
    // Timer1 after a wireless update: one step of the wait, then the test page.
    void CountDownWlanWait();

    void sbTestClick();
    void SpeedButton2Click();

private:
    PageFrame& frame_;
    SearchPage& search_;
    const Widgets c_;
    QTimer& timer1_;
    bool waitRunning_ = false;
};

} // namespace seekmark
