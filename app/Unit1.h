#pragma once
// The main window. It builds the window from the layout, keeps what is the window's own (the
// components, the page stack, the progress panel, the login, the five buttons, the device list and
// its current row) and hands every page its part: each page is a class in its subsystem's folder
// that owns its widgets' state and its flow. The window's handlers keep the names the system
// uses and forward to their page (see CONTRIBUTING.md).

#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "discovery/camera_list.h"

class QLineEdit;
class QTreeWidget;

namespace Ui {
class TForm1;
}

namespace seekmark {

class IpAddressEdit;
class LanWizardPage;
class LiveViewPage;
class PageFrame;
class SearchPage;
class WirelessPages;
class WlanTestPage;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1& Components() { return *ui; }

    // The title bar's caption right after construction; a search appends the local address.
    const QString& CaptionBase() const;
    std::uint8_t InitialSearchDone() const { return initialSearchDone_; }
    QTimer& Timer1() { return timer1_; }

    // The run-time address controls of the LAN and WLAN interface pages.
    IpAddressEdit* ipIP = nullptr;
    IpAddressEdit* ipMask = nullptr;
    IpAddressEdit* ipGateway = nullptr;
    IpAddressEdit* ipDNS1 = nullptr;
    IpAddressEdit* ipDNS2 = nullptr;
    IpAddressEdit* ipWIP = nullptr;
    IpAddressEdit* ipWMask = nullptr;
    IpAddressEdit* ipWGateway = nullptr;

    // Brings a page panel (gbInformation, gbLAN, ...) to the front of the page stack.
    void BringToFront(QWidget* page);
    void SetTitleText(const QString& text);
    QString TitleText() const;

    QMessageBox::StandardButton ShowMessage(const QString& text, const QString& title,
                                            QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // Start-up and shutdown.
    void FormCreate();
    void FormActivate();
    // The link-local address arranged during the timer's first wait, as an operation of its own,
    // so that the first search finds it in place and sends on the tick. Queued by FormActivate;
    // does nothing once the first search began or when the timer was stopped.
    void ArrangeAddressDuringWait();
    void Timer1Timer();
    void sbExitClick();
    void FormDestroy();
    // A request to close the window taken during an operation (see RequestClose), once nothing
    // that must finish runs: the window goes, what Exit removes is removed (FormDestroy), and
    // the process end runs.
    void EndOnCloseRequest();
    // What ends the process after EndOnCloseRequest (the start-up sets it: it closes the firewall
    // opening and ends the process without returning); unset, nothing more happens.
    void SetProcessEnd(std::function<void()> end) { processEnd_ = std::move(end); }

    // Search, device list and information panel.
    void sbSearchClick();
    // The search itself, inside an operation already running, after waiting `delayMs`.
    void RunSearch(int delayMs = 0);
    // The cameras of the last search, as the search page keeps them.
    CameraList& Cameras();
    // Lists a camera as the search lists one that answers (at its place in title order).
    void ListCamera(const DeviceRecord& device, const CredentialRecord& credentials = {});
    // The end of a search that found cameras: first row selected, tables in row order.
    void SelectFirstCamera();

    // Live view and browser hand-off.
    void sbLinkClick();
    void CamConnected();
    void CamError();
    void CamDisconnected();
    void suitemplvListDblClick();
    // Whether the viewer reported its stream up (and not down since).
    bool CamIsConnected() const;
    void ShowDeviceInformation(int index);
    void suitemplvListSelectItem();
    void lvListColumnClick(int column);

    // The LAN wizard and its submission.
    void sbLANClick();
    void suitemprbStaticClick();
    void suitemprbDHCPClick();
    void SpeedButton1Click();
    void sbNextClick();
    void SpeedButton3Click();
    void suitempckModifyClick();
    void sbSubmitClick();
    void WebConfig1();

    // Wireless settings: survey and form, interface page, submission, the wait, test and finish.
    void sbWirelessClick();
    void sbBackClick();
    void suitempcbSecurityChange();
    void suitempcbModeChange();
    void suitempcbDefaultKeyChange();
    void suitemplvWirelessClick();
    void lvWirelessSelectItem();
    void edKeyClick();
    void edWPAClick();
    void edKeyKeyDown();
    void edWPAKeyDown();
    void sbWNextClick();
    void sbWBackClick();
    void suitempsbWStsticClick();
    void suitempsbWDHCPClick();
    void sbWSubmitClick();
    void sbTestClick();
    void SpeedButton2Click();
    // The sort column of the device list (0 to 3).
    int lvListTag() const;
    // Cameras that answered the last search but found the table full (0 when all were listed).
    int CamerasNotListed() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ConstructSkin();
    // Each page with its widgets and what it may use of the window.
    void ConstructPages();
    void ConnectHandlers();
    // Keyboard use: the tab order of the layout, Enter on a row, the title bar's shortcuts, and
    // only the list in front taking part in the tab order and the accessibility tree.
    void ConstructKeyboard();
    void SetLayoutTabOrder();
    void CreateAddressControls();

    std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<PageFrame> frame_;
    std::unique_ptr<SearchPage> search_;
    std::unique_ptr<LiveViewPage> liveView_;
    std::unique_ptr<LanWizardPage> lan_;
    std::unique_ptr<WlanTestPage> wlanTest_;
    std::unique_ptr<WirelessPages> wireless_;
    std::uint8_t initialSearchDone_ = 0;
    bool activated_ = false;
    // The address is being arranged during the timer's wait; the tick then leaves the first
    // search to that step (searchAfterAddress_), which runs it once the address is in place.
    bool arrangingAddress_ = false;
    bool searchAfterAddress_ = false;
    bool destroyed_ = false;
    QTimer timer1_;
    std::function<void()> processEnd_;
};

// The program's one main window, once created.
TForm1* Form1();

} // namespace seekmark
