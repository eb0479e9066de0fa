#pragma once
// The wireless pages: the survey of networks the camera sees and its current wireless settings
// in the form, the form's rules, the interface page (the camera's wireless address), and the
// submission with its summary dialog. The wait and the WLAN test that follow are WlanTestPage's.

#include <array>
#include <functional>
#include <optional>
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
    // The key fields' events: edKeyKeyDown and edWPAKeyDown for what edits them, the clicks.
    void InstallKeyFieldFilters();
    // The default key's slot (0 to 3): key 1 when cbDefaultKey has no selection.
    int DefaultKeySlot() const;
    // What the key fields send: the typed text once the user edited the field, else the key
    // exactly as the camera's reply held it (the field shows it cut to what it holds), else the
    // field's text. Nothing when the text holds a character cameras cannot take.
    std::optional<std::string> WepKeyToSend() const;
    std::optional<std::string> WpaKeyToSend() const;
    WirelessUpdateBuild WirelessUpdateOfWindow(const DeviceRecord& device) const;
    void FillWlanSummary(TfmWLAN& dialog);

    PageFrame& frame_;
    SearchPage& search_;
    WlanTestPage& test_;
    const Widgets c_;
    const std::function<void()> stopViewer_;
    bool bssidTyped_ = false; // edBSSID edited by the user since a survey or row pick filled it
    // The keys as the camera's reply held them, and whether the user has edited each key field
    // since they were read (or, for edKey, since the default key changed).
    std::array<std::optional<std::string>, 4> loadedWepKeys_;
    std::optional<std::string> loadedWpa_;
    bool keyEdited_ = false;
    bool wpaEdited_ = false;
};

} // namespace seekmark
