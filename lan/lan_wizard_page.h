#pragma once
// The LAN wizard: the LAN page (address mode and the five addresses), the user page (password
// change), the ways between them and the information page, and the submission by the set packet
// or the form post, followed by a search that shows the camera with its new settings.

#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace seekmark {

class IpAddressEdit;
class PageFrame;
class SearchPage;
struct CameraCredentials;
struct ConfigMngInput;
struct DeviceRecord;
struct LanSetInput;

class LanWizardPage {
public:
    struct Widgets {
        QWidget* gbLAN;
        QWidget* gbUser;
        QRadioButton* rbStatic;
        QRadioButton* rbDHCP;
        IpAddressEdit* ipIP;
        IpAddressEdit* ipMask;
        IpAddressEdit* ipGateway;
        IpAddressEdit* ipDNS1;
        IpAddressEdit* ipDNS2;
        QCheckBox* ckModify;
        QLabel* Label13;
        QLabel* Label14;
        QLabel* Label15;
        QLineEdit* edNewName;
        QLineEdit* edNewPassword1;
        QLineEdit* edNewPassword2;
    };

    LanWizardPage(PageFrame& frame, SearchPage& search, const Widgets& widgets);

    void sbLANClick();
    void suitemprbStaticClick();
    void suitemprbDHCPClick();
    void SpeedButton1Click();
    void sbNextClick();
    void SpeedButton3Click();
    void suitempckModifyClick();
    void sbSubmitClick();
    void WebConfig1();

private:
    void SetLanAddressesEnabled(bool enabled);
    LanSetInput LanSetInputOfPage(const DeviceRecord& device, const CameraCredentials& login,
                                  const std::string& newPassword) const;
    ConfigMngInput ConfigMngInputOfPage(const DeviceRecord& device, const CameraCredentials& login,
                                        const std::string& newName,
                                        const std::string& newPassword) const;
    // "Change Password" unchecked, its fields hidden, both new-password fields emptied.
    void ResetUserPage();
    // Why the camera's LAN channel cannot carry what the pages hold, or nothing.
    std::optional<std::string> LanSubmissionRefusal(const DeviceRecord& device) const;

    PageFrame& frame_;
    SearchPage& search_;
    const Widgets c_;
};

} // namespace seekmark
