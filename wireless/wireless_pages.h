#pragma once
// The wireless pages: the survey of networks the camera sees and its current wireless settings
// in the form, the form's rules, the interface page (the camera's wireless address), and the
// submission with its summary dialog. The wait and the WLAN test that follow are WlanTestPage's.

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTreeWidget;
class QWidget;

namespace seekmark {

class IpAddressEdit;
class PageFrame;
class SearchPage;
class TfmWLAN;
class WlanTestPage;
enum class CameraGetOutcome;
struct DeviceRecord;
struct WirelessForm;
struct WirelessUpdateBuild;

class WirelessPages {
public:
    struct Widgets {
        // The wireless form and its survey list.
        QWidget* gbWireless;
        QTreeWidget* lvWireless;
        QLineEdit* edSSID;
        QLineEdit* edBSSID;
        QComboBox* cbMode;
        QComboBox* cbChannel;
        QComboBox* cbSecurity;
        QComboBox* cbWPAMode;
        QComboBox* cbAuth;
        QComboBox* cbDefaultKey;
        QLineEdit* edKey;
        QLineEdit* edWPA;
        QLineEdit* edWPAMETHOD;
        QLineEdit* edCIPHERMODE;
        QLabel* lbAuth;
        QLabel* lbWEB;
        QLabel* lbWPAMode;
        QLabel* lbWPA;
        QLabel* lbHint;
        // The interface page.
        QWidget* gbWLAN;
        QRadioButton* sbWStstic;
        QRadioButton* sbWDHCP;
        QRadioButton* sbWired;
        QRadioButton* sbAuto;
        IpAddressEdit* ipWIP;
        IpAddressEdit* ipWMask;
        IpAddressEdit* ipWGateway;
        QLineEdit* edWIP;
        QLineEdit* edWMask;
        QLineEdit* edWGateway;
        QLineEdit* edMac;
        QLineEdit* edMAC2;
    };

    WirelessPages(PageFrame& frame, SearchPage& search, WlanTestPage& test, const Widgets& widgets,
                  std::function<void()> stopViewer);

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

private:
    // The failure boxes of a camera exchange and the way back to the device list; false for Ok.
    bool EndCameraRunUnlessOk(CameraGetOutcome outcome);
    WirelessForm WirelessFormOfWindow() const;
    void ShowWirelessForm(const WirelessForm& form);
    void MaskKeyFields();
    void UnmaskForTyping(QLineEdit* field);
    void SetWlanAddressesEnabled(bool enabled);
    WirelessUpdateBuild WirelessUpdateOfWindow(const DeviceRecord& device) const;
    void FillWlanSummary(TfmWLAN& dialog);

    PageFrame& frame_;
    SearchPage& search_;
    WlanTestPage& test_;
    const Widgets c_;
    const std::function<void()> stopViewer_;
    bool bssidTyped_ = false; // edBSSID edited by the user since a survey or row pick filled it
};

} // namespace seekmark
