// The LAN submission: check the confirmation and the password, leave the wizard, deliver the
// settings by the set packet or the form post, and search again so that the camera shows up with
// its new settings.

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <cstring>

#include "app/FlowSteps.h"
#include "app/Unit1.h"
#include "camhttp/camera_operations.h"
#include "discovery/device_table.h"
#include "discovery/discovery_state.h"
#include "discovery/list_compare.h"
#include "lan/config_mng_request.h"
#include "lan/lan_operations.h"
#include "lan/lan_set_packet.h"
#include "platform/IpAddressEdit.h"
#include "ui_Unit1.h"

namespace seekmark {

namespace {

// Written into the discovery state's SearchDelayMs just before the search that follows the
// broadcast and put back to 0 right after it, so only that one search waits; the form post uses
// the 4000 ms below instead.
constexpr std::int32_t kLanSetSearchDelayMs = 8000;
constexpr std::int32_t kConfigMngSearchDelayMs = 4000;

// Cameras with this InfoVersion (both characters) take the form post instead of the packet.
bool TakesConfigMng(const DeviceRecord& device) {
    // Only the first two bytes are compared, so anything else, including an empty InfoVersion,
    // takes the set packet.
    return device.InfoVersion[0] == '1' && device.InfoVersion[1] == '0';
}

// The control holds a host-order value; LanSetInput and ConfigMngInput take addresses in network
// order, as the device records do.
Ipv4 ControlAddress(const IpAddressEdit* control) {
    return Ipv4FromHostValue(control->Address());
}

} // namespace

// The refusal check and the packet builder both call this, so the packet carries exactly the input
// that passed LanSetRefusal. The MAC is the first six bytes of the record's MacAddress, and
// newPassword arrives already converted by CameraBytes.
LanSetInput TForm1::LanSetInputOfPage(const DeviceRecord& device, const CameraCredentials& login,
                                      const std::string& newPassword) const {
    const Ui::TForm1& c = *ui;
    LanSetInput input;
    std::memcpy(input.mac.data(), device.MacAddress, input.mac.size());
    input.userName = login.userName;
    input.password = login.password;
    input.newPassword = newPassword;
    input.changePassword = c.ckModify->isChecked();
    // Read as "not DHCP", while ConfigMngInputOfPage reads rbStatic; the two agree as long as
    // exactly one of the radio buttons is checked.
    input.staticIp = !c.rbDHCP->isChecked();
    input.ip = ControlAddress(ipIP);
    input.mask = ControlAddress(ipMask);
    input.gateway = ControlAddress(ipGateway);
    input.dns1 = ControlAddress(ipDNS1);
    input.dns2 = ControlAddress(ipDNS2);
    return input;
}

// Holds the same credentials, mode and five addresses as the packet input, plus the camera's
// NetworkType and the new name; no MAC is set, because the post goes to the row's IP address.
ConfigMngInput TForm1::ConfigMngInputOfPage(const DeviceRecord& device,
                                            const CameraCredentials& login,
                                            const std::string& newName,
                                            const std::string& newPassword) const {
    const Ui::TForm1& c = *ui;
    ConfigMngInput input;
    input.userName = login.userName;
    input.password = login.password;
    input.staticIp = c.rbStatic->isChecked();
    input.ip = ControlAddress(ipIP);
    input.mask = ControlAddress(ipMask);
    input.gateway = ControlAddress(ipGateway);
    input.dns1 = ControlAddress(ipDNS1);
    input.dns2 = ControlAddress(ipDNS2);
    input.networkType = device.NetworkType;
    input.changePassword = c.ckModify->isChecked();
    input.newName = newName;
    input.newPassword = newPassword;
    return input;
}

// Any of the login, new name or new password that CameraBytes cannot convert gives
// kUnsupportedCharactersMessage before the channel's own limits are tried. The new name is
// converted even for packet cameras, which never send it.
std::optional<std::string> TForm1::LanSubmissionRefusal(const DeviceRecord& device) const {
    const Ui::TForm1& c = *ui;
    const auto login = CredentialsOfWindow();
    const auto newName = CameraBytes(c.edNewName->text());
    const auto newPassword = CameraBytes(c.edNewPassword1->text());
    if (!login || !newName || !newPassword)
        return std::string(kUnsupportedCharactersMessage);
    if (TakesConfigMng(device))
        return ConfigMngRefusal(ConfigMngInputOfPage(device, *login, *newName, *newPassword));
    return LanSetRefusal(LanSetInputOfPage(device, *login, *newPassword));
}

// Each step can stop the submission, and every stop before the wizard is left keeps the page open
// for correction: the operation guard, the selection, matching confirmation, the channel's
// refusal, the login check, then delivery.
void TForm1::sbSubmitClick() {
    if (OperationRunning())
        return;
    // Lives until the handler returns, so it covers the blocking login check, the broadcast and
    // the follow-up search.
    OperationScope operation;
    Ui::TForm1& c = *ui;
    const DeviceRecord* selected = SelectedDevice();
    if (!selected)
        return;
    const DeviceRecord& device = *selected;

    if (c.edNewPassword1->text() != c.edNewPassword2->text()) {
        ShowMessage(QStringLiteral("\"Password\" and \"Confirm Password\" is inconsistency"),
                    QStringLiteral("Error"), QMessageBox::Critical);
        c.edNewPassword1->setFocus();
        c.edNewPassword1->selectAll();
        return;
    }
    // What the chosen channel cannot carry is refused before anything goes to the camera.
    if (const auto refusal = LanSubmissionRefusal(device)) {
        ShowMessage(QString::fromStdString(*refusal), QStringLiteral("Error"),
                    QMessageBox::Critical);
        (c.ckModify->isChecked() ? c.edNewPassword1 : c.edPass)->setFocus();
        return;
    }

    std::optional<CameraSession> session = CurrentCameraSession(CameraHooksOfWindow());
    // With no session the result is kStreamUnreachable, and only kStreamUnauthorized stops here,
    // so a camera that cannot be reached still gets the settings.
    const int login =
        session ? RunBlocking([&] { return CheckCameraLogin(*session); }) : kStreamUnreachable;
    if (login == kStreamUnauthorized) {
        ShowMessage(QStringLiteral("Password is incorrect"), QStringLiteral("Unauthorized"),
                    QMessageBox::Warning);
        c.edPass->setFocus();
        c.edPass->selectAll();
        return;
    }

    // Leave the wizard. Exit and Wireless come back with the search that follows.
    BringToFront(c.gbInformation);
    for (QWidget* w : std::initializer_list<QWidget*>{c.sbSearch, c.sbLink, c.lvList})
        w->setEnabled(true);
    c.sbLAN->SetSectionOpen(false);
    SelectCurrentRow();

    // WebConfig1 sends and searches by itself. On failure it returns before its own reset, and
    // this call is then the only one that clears the user page.
    if (TakesConfigMng(device)) {
        WebConfig1();
        ResetUserPage();
        return;
    }

    // The dereferences hold because LanSubmissionRefusal has just returned nothing, which it does
    // only when the credentials and edNewPassword1 converted.
    const CameraCredentials credentials = *CredentialsOfWindow();
    const auto packet = BuildLanSetPacket(
        LanSetInputOfPage(device, credentials, *CameraBytes(c.edNewPassword1->text())));
    RunBlocking([&] { BroadcastLanSetPacket(packet); });
    DiscoveryState& discovery = TheDiscoveryState();
    discovery.SearchDelayMs = kLanSetSearchDelayMs;
    ResetUserPage();
    RunSearch();
    discovery.SearchDelayMs = 0;
}

// The handler is called directly after unchecking, so the new-name and password controls are
// hidden even if no change signal arrives; both password boxes are emptied so that the next
// confirmation check starts equal.
void TForm1::ResetUserPage() {
    ui->ckModify->setChecked(false);
    suitempckModifyClick();
    ui->edNewPassword1->clear();
    ui->edNewPassword2->clear();
}

// The dereferences rely on sbSubmitClick having passed LanSubmissionRefusal on the same page. If
// nothing could be sent, no search runs and the wizard's buttons and panel are given back here.
void TForm1::WebConfig1() {
    Ui::TForm1& c = *ui;
    const DeviceRecord* device = SelectedDevice();
    if (!device)
        return;
    const std::string request = BuildConfigMngRequest(
        ConfigMngInputOfPage(*device, *CredentialsOfWindow(), *CameraBytes(c.edNewName->text()),
                             *CameraBytes(c.edNewPassword1->text())));

    // The address of the selected row; the port is 80 whatever the camera's HttpPort.
    std::optional<Ipv4> address;
    const QList<QTreeWidgetItem*> selected = c.lvList->selectedItems();
    if (!selected.isEmpty())
        address = ParseIpv4(selected.first()->text(kAddressColumn).toStdString());
    const bool sent =
        address && RunBlocking([&] { return SendConfigMngRequest(*address, request); });
    if (!sent) {
        // Nothing went out: say so, and give back the buttons the search would have restored.
        ShowMessage(QStringLiteral("Connect fail"), QStringLiteral("Timeout"),
                    QMessageBox::Warning);
        c.sbExit->setEnabled(true);
        // Refills the information panel for the camera that stays selected.
        ShowDeviceInformation(TheDeviceTables().CurrentDeviceIndex);
        return;
    }

    DiscoveryState& discovery = TheDiscoveryState();
    // The form post waits 4000 ms before its search, half the packet's wait; the delay is set only
    // for this search.
    discovery.SearchDelayMs = kConfigMngSearchDelayMs;
    // edNewName keeps its "admin": nothing would fill it again for the next change.
    ResetUserPage();
    RunSearch();
    discovery.SearchDelayMs = 0;
}

} // namespace seekmark
