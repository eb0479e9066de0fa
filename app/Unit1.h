#pragma once
// The main window. It holds the components (named as the layout names them), the handlers and
// the few operations that are not handlers. Each handler is defined in its subsystem's folder:
// discovery/search_handlers.cpp holds sbSearchClick, and so on (see CONTRIBUTING.md).

#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QLineEdit;

namespace Ui {
class TForm1;
}

namespace seekmark {

class IpAddressEdit;
struct DeviceRecord;
struct CameraHooks;
struct CameraCredentials;
struct LanSetInput;
struct ConfigMngInput;
struct WirelessForm;
struct WirelessUpdateBuild;
class TfmWLAN;
class UdpSocket;
enum class CameraGetOutcome;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1& Components() { return *ui; }

    // The title bar's caption right after construction; a search appends the local address.
    const QString& CaptionBase() const { return captionBase_; }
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
    void Timer1Timer();
    void sbExitClick();
    void FormDestroy();

    // Search, device list and information panel.
    void sbSearchClick();
    // The search itself, for the flows that end in one while their own operation runs.
    void RunSearch();
    // Adds the row of a camera the search found, in ascending title order.
    void AddDeviceRow(const DeviceRecord& device);
    // The end of a search that found cameras: first row selected, tables in row order.
    void SelectFirstCamera();

    // Live view and browser hand-off.
    void sbLinkClick();
    void CamConnected();
    void CamError();
    void CamDisconnected();
    void suitemplvListDblClick();
    // Whether the viewer reported its stream up (and not down since).
    bool CamIsConnected() const { return camConnected_; }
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
    int lvListTag() const { return lvListTag_; }
    // Cameras that answered the last search but found the table full (0 when all were listed).
    int CamerasNotListed() const { return camerasNotListed_; }

protected:
    void showEvent(QShowEvent* event) override;
    // The key fields' first key press and click (edKeyKeyDown, edKeyClick, ...).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConstructSkin();
    // Keyboard use: the tab order of the layout, Enter on a row, the title bar's shortcuts, and
    // only the list in front taking part in the tab order and the accessibility tree.
    void ConstructKeyboard();
    void SetLayoutTabOrder();
    // After the last reply of a search: says how many cameras were left out of a full table.
    void ReportCamerasNotListed(int notListed);
    // The five picture buttons on the left, all at once.
    void EnableImageButtons(bool enabled);
    void CreateAddressControls();
    std::vector<std::string> DeviceListMacTexts() const;
    CameraHooks CameraHooksOfWindow();
    // The texts of edUserName and edPass as the bytes cameras take, or nothing when one holds a
    // character no single-byte camera text can carry.
    std::optional<CameraCredentials> CredentialsOfWindow() const;
    // DeviceTable[CurrentDeviceIndex], or nothing when no row is current.
    DeviceRecord* SelectedDevice();
    // False, after saying so, when the credentials hold a character cameras cannot take; then
    // nothing may be sent.
    bool CredentialsCanBeSent();
    void ShowLinkLocalWarning();
    void SetProgress(int position);
    // Focuses the device list on the row of CurrentDeviceIndex, without a selection event.
    void SelectCurrentRow();

    // The LAN wizard's steps.
    void SetLanAddressesEnabled(bool enabled);
    // "The data is invalid!" for a blank or 0.0.0.0 control; true when the control is usable.
    bool CheckAddressControl(IpAddressEdit* control);
    // The address-in-use probe and question; true to go on.
    bool ConfirmAddressNotInUse(IpAddressEdit* control);
    LanSetInput LanSetInputOfPage(const DeviceRecord& device, const CameraCredentials& login,
                                  const std::string& newPassword) const;
    ConfigMngInput ConfigMngInputOfPage(const DeviceRecord& device, const CameraCredentials& login,
                                        const std::string& newName,
                                        const std::string& newPassword) const;
    // "Change Password" unchecked, its fields hidden, both new-password fields emptied.
    void ResetUserPage();
    // Why the camera's LAN channel cannot carry what the pages hold, or nothing.
    std::optional<std::string> LanSubmissionRefusal(const DeviceRecord& device) const;

    // The discovery socket as the search sets it up (caption, link-local address, bind).
    void OpenDiscoverySocketOfWindow(UdpSocket& socket, std::span<std::uint8_t, 1024> buffer);
    // The progress panel in front with `caption` and the bar at 0.
    void ShowProgressPanel(const QString& caption);
    // The failure boxes of a camera exchange and the way back to the device list; false for Ok.
    bool EndCameraRunUnlessOk(CameraGetOutcome outcome);

    // The wireless pages' steps.
    WirelessForm WirelessFormOfWindow() const;
    void ShowWirelessForm(const WirelessForm& form);
    void MaskKeyFields();
    void UnmaskForTyping(QLineEdit* field);
    void SetWlanAddressesEnabled(bool enabled);
    WirelessUpdateBuild WirelessUpdateOfWindow(const DeviceRecord& device) const;
    void FillWlanSummary(TfmWLAN& dialog);
    // Timer1 after a wireless update: one step of the wait, then the test page.
    void CountDownWlanWait();

    std::unique_ptr<Ui::TForm1> ui;
    QString captionBase_;
    std::uint8_t initialSearchDone_ = 0;
    bool activated_ = false;
    bool destroyed_ = false;
    int lvListTag_ = 0;
    bool camConnected_ = false;
    bool wlanWaitRunning_ = false; // Timer1 counts down the wait after a wireless update
    bool bssidTyped_ = false; // edBSSID edited by the user since a survey or row pick filled it
    QTimer timer1_;
    int camerasNotListed_ = 0;
};

// The program's one main window, once created.
TForm1* Form1();

} // namespace seekmark
