// The LAN submission: check the confirmation and the password, leave the wizard, deliver the
// settings by the set packet or the form post, search again so that the camera shows up with its
// new settings, and tell the user when it shows up with others (or not at all), or when it
// answered the form post with an error.

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <cstring>
#include <span>
#include <string_view>

#include "camhttp/camera_operations.h"
#include "discovery/device_table.h"
#include "discovery/search_page.h"
#include "lan/config_mng_request.h"
#include "lan/lan_channel.h"
#include "lan/lan_operations.h"
#include "lan/lan_outcome.h"
#include "lan/lan_set_packet.h"
#include "lan/lan_wizard_page.h"
#include "widgets/ImageButton.h"
#include "widgets/IpAddressEdit.h"
#include "window/FlowSteps.h"
#include "window/PageFrame.h"

namespace seekmark {

namespace {

constexpr int kLanSetSearchDelayMs = 8000;
constexpr int kConfigMngSearchDelayMs = 4000;

Ipv4 ControlAddress(const IpAddressEdit* control) {
    return Ipv4FromHostValue(control->Address());
}

// After the follow-up search: whether the camera it listed under its MAC address reports what
// was sent, and what it answered the form post (`answer`, empty for the set packet).
void ReportLanOutcome(PageFrame& frame, const CameraList& cameras, const LanSent& sent,
                      std::string_view answer) {
    const DeviceTables& tables = cameras.Tables();
    const auto message = LanOutcomeMessage(
        sent,
        std::span<const DeviceRecord>(tables.SearchDeviceTable.data(),
                                      static_cast<std::size_t>(tables.DeviceCount)),
        answer);
    if (message)
        frame.ShowMessage(QString::fromStdString(*message), QStringLiteral("LAN Settings"),
                          QMessageBox::Warning);
}

} // namespace

LanSetInput LanWizardPage::LanSetInputOfPage(const DeviceRecord& device,
                                             const CameraCredentials& login,
                                             const std::string& newPassword) const {
    const Widgets& c = c_;
    LanSetInput input;
    std::memcpy(input.mac.data(), device.MacAddress, input.mac.size());
    input.userName = login.userName;
    input.password = login.password;
    input.newPassword = newPassword;
    input.changePassword = c.ckModify->isChecked();
    input.staticIp = !c.rbDHCP->isChecked();
    input.ip = ControlAddress(c.ipIP);
    input.mask = ControlAddress(c.ipMask);
    input.gateway = ControlAddress(c.ipGateway);
    input.dns1 = ControlAddress(c.ipDNS1);
    input.dns2 = ControlAddress(c.ipDNS2);
    return input;
}

ConfigMngInput LanWizardPage::ConfigMngInputOfPage(const DeviceRecord& device,
                                                   const CameraCredentials& login,
                                                   const std::string& newName,
                                                   const std::string& newPassword) const {
    const Widgets& c = c_;
    ConfigMngInput input;
    input.userName = login.userName;
    input.password = login.password;
    input.staticIp = c.rbStatic->isChecked();
    input.ip = ControlAddress(c.ipIP);
    input.mask = ControlAddress(c.ipMask);
    input.gateway = ControlAddress(c.ipGateway);
    input.dns1 = ControlAddress(c.ipDNS1);
    input.dns2 = ControlAddress(c.ipDNS2);
    input.networkType = device.NetworkType;
    input.changePassword = c.ckModify->isChecked();
    input.newName = newName;
    input.newPassword = newPassword;
    return input;
}

std::optional<std::string> LanWizardPage::LanSubmissionRefusal(const DeviceRecord& device) const {
    const auto login = frame_.Credentials();
    const auto newName = CameraBytes(c_.edNewName->text());
    const auto newPassword = CameraBytes(c_.edNewPassword1->text());
    if (!login || !newName || !newPassword)
        return std::string(kUnsupportedCharactersMessage);
    if (LanChannelOf(device) == LanChannel::FormPost)
        return ConfigMngRefusal(ConfigMngInputOfPage(device, *login, *newName, *newPassword));
    return LanSetRefusal(LanSetInputOfPage(device, *login, *newPassword));
}

void LanWizardPage::sbSubmitClick() {
    const OperationScope operation;
    if (!operation)
        return;
    const Widgets& c = c_;
    const DeviceRecord* selected = search_.Cameras().SelectedDevice();
    if (!selected)
        return;
    const DeviceRecord& device = *selected;

    if (c.edNewPassword1->text() != c.edNewPassword2->text()) {
        frame_.ShowMessage(QStringLiteral("\"Password\" and \"Confirm Password\" is inconsistency"),
                           QStringLiteral("Error"), QMessageBox::Critical);
        c.edNewPassword1->setFocus();
        c.edNewPassword1->selectAll();
        return;
    }
    // What the chosen channel cannot carry is refused before anything goes to the camera.
    if (const auto refusal = LanSubmissionRefusal(device)) {
        frame_.ShowMessage(QString::fromStdString(*refusal), QStringLiteral("Error"),
                           QMessageBox::Critical);
        if (c.ckModify->isChecked())
            c.edNewPassword1->setFocus();
        else
            frame_.FocusPassword();
        return;
    }

    std::optional<CameraSession> session =
        CurrentCameraSession(search_.Cameras(), frame_.CameraHooksOfWindow());
    const int login =
        session ? RunBlocking([&] { return CheckCameraLogin(*session); }) : kStreamUnreachable;
    if (login == kStreamUnauthorized) {
        frame_.ShowMessage(QStringLiteral("Password is incorrect"), QStringLiteral("Unauthorized"),
                           QMessageBox::Warning);
        frame_.FocusPassword();
        return;
    }

    // Leave the wizard. Exit and Wireless come back with the search that follows.
    frame_.ShowInformationPage();
    frame_.SetEnabled(kSearchButton | kLiveViewButton | kDeviceList, true);
    frame_.SetSectionOpen(WindowSection::kLan, false);
    search_.SelectCurrentRow();

    if (LanChannelOf(device) == LanChannel::FormPost) {
        WebConfig1();
        ResetUserPage();
        return;
    }

    const CameraCredentials credentials = *frame_.Credentials();
    const LanSetInput input =
        LanSetInputOfPage(device, credentials, *CameraBytes(c.edNewPassword1->text()));
    const auto packet = BuildLanSetPacket(input);
    RunBlockingToEnd([&] { BroadcastLanSetPacket(packet); });
    ResetUserPage();
    search_.RunSearch(kLanSetSearchDelayMs);
    if (CloseRequested())
        return;
    ReportLanOutcome(frame_, search_.Cameras(), LanSentOf(input), {});
}

void LanWizardPage::ResetUserPage() {
    c_.ckModify->setChecked(false);
    suitempckModifyClick();
    c_.edNewPassword1->clear();
    c_.edNewPassword2->clear();
}

void LanWizardPage::WebConfig1() {
    const Widgets& c = c_;
    const DeviceRecord* device = search_.Cameras().SelectedDevice();
    if (!device)
        return;
    const ConfigMngInput input =
        ConfigMngInputOfPage(*device, *frame_.Credentials(), *CameraBytes(c.edNewName->text()),
                             *CameraBytes(c.edNewPassword1->text()));
    const std::string request = BuildConfigMngRequest(input);
    // Taken now: the search below refills the tables `device` points into.
    const LanSent sent = LanSentOf(input, device->MacAddress);

    // The address of the selected row; the port is 80 whatever the camera's HttpPort.
    const std::optional<Ipv4> address = search_.SelectedRowAddress();
    ConfigMngDelivery delivery;
    if (address)
        delivery = RunBlockingToEnd([&] { return SendConfigMngRequest(*address, request); });
    if (!delivery.sent) {
        // Nothing went out: say so, and give back the buttons the search would have restored.
        frame_.ShowMessage(QStringLiteral("Connect fail"), QStringLiteral("Timeout"),
                           QMessageBox::Warning);
        frame_.SetEnabled(kExitButton, true);
        search_.ShowDeviceInformation(search_.Cameras().Tables().CurrentDeviceIndex);
        return;
    }

    // edNewName keeps its "admin": nothing would fill it again for the next change.
    ResetUserPage();
    search_.RunSearch(kConfigMngSearchDelayMs);
    if (CloseRequested())
        return;
    ReportLanOutcome(frame_, search_.Cameras(), sent, delivery.answer);
}

} // namespace seekmark
