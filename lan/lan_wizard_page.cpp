// The LAN wizard: the LAN page (address mode and the five addresses) and the user page (password
// change), and the ways between them and the information page.

#include "lan/lan_wizard_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include "discovery/device_table.h"
#include "discovery/search_page.h"
#include "widgets/ImageButton.h"
#include "widgets/IpAddressEdit.h"
#include "window/FlowSteps.h"
#include "window/PageFrame.h"

namespace seekmark {

LanWizardPage::LanWizardPage(PageFrame& frame, SearchPage& search, const Widgets& widgets)
    : frame_(frame), search_(search), c_(widgets) {}

void LanWizardPage::SetLanAddressesEnabled(bool enabled) {
    for (IpAddressEdit* control : {c_.ipIP, c_.ipMask, c_.ipGateway, c_.ipDNS1, c_.ipDNS2})
        control->setEnabled(enabled);
}

// The row index comes from the search page's camera list; with an operation running or no selected
// row the page stays closed.
void LanWizardPage::sbLANClick() {
    const std::optional<int> index = search_.Cameras().SelectedRow();
    if (OperationRunning() || !index)
        return;
    const Widgets& c = c_;
    frame_.BringToFront(c.gbLAN);
    // Search, wireless, live view, the device list and exit stay off until the wizard is left, so
    // the camera being set up cannot change.
    frame_.SetEnabled(kSearchButton | kWirelessButton | kLiveViewButton | kDeviceList | kExitButton,
                      false);
    frame_.SetSectionOpen(WindowSection::kLan, true);

    const DeviceTables& tables = search_.Cameras().Tables();
    const DeviceRecord& device = tables.DeviceTable[*index];
    const CredentialRecord& credentials = tables.CredentialTable[*index];
    c.ipIP->SetAddress(Ipv4ToHostValue(device.IpAddress));
    (device.StaticIp != 0 ? c.rbStatic : c.rbDHCP)->setChecked(true);
    SetLanAddressesEnabled(device.StaticIp != 0);
    c.ipMask->SetAddress(Ipv4ToHostValue(device.SubnetMask));
    c.ipGateway->SetAddress(Ipv4ToHostValue(device.Gateway));
    c.ipDNS1->SetAddress(Ipv4ToHostValue(credentials.PrimaryDns));
    c.ipDNS2->SetAddress(Ipv4ToHostValue(credentials.SecondaryDns));
    c.rbStatic->setFocus();
}

void LanWizardPage::suitemprbStaticClick() {
    SetLanAddressesEnabled(true);
}

void LanWizardPage::suitemprbDHCPClick() {
    SetLanAddressesEnabled(false);
}

// Going back re-enables exit as well, since no search follows to restore it; wireless stays as it
// is.
void LanWizardPage::SpeedButton1Click() {
    frame_.ShowInformationPage();
    frame_.SetEnabled(kSearchButton | kLiveViewButton | kDeviceList | kExitButton, true);
    frame_.SetSectionOpen(WindowSection::kLan, false);
    search_.SelectCurrentRow();
    search_.ShowDeviceInformation(search_.Cameras().Tables().CurrentDeviceIndex);
}

// The scope tests false when another operation is already running, so a second click is turned
// away.
void LanWizardPage::sbNextClick() {
    const OperationScope operation;
    if (!operation)
        return;
    const Widgets& c = c_;
    if (!c.rbStatic->isChecked()) {
        frame_.BringToFront(c.gbUser);
        return;
    }
    // The camera's current address lets the in-use check tell its own reply apart from a conflict;
    // the IP is probed only after it proved usable.
    if (!frame_.CheckAddressControl(c.ipIP) ||
        !frame_.ConfirmAddressNotInUse(c.ipIP, search_.Cameras().SelectedAddress()) ||
        !frame_.CheckAddressControl(c.ipMask) || !frame_.CheckAddressControl(c.ipGateway))
        return;
    frame_.BringToFront(c.gbUser);
}

void LanWizardPage::SpeedButton3Click() {
    frame_.BringToFront(c_.gbLAN);
}

// The labels, new name and both password edits follow ckModify together.
void LanWizardPage::suitempckModifyClick() {
    const Widgets& c = c_;
    const bool show = c.ckModify->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{c.Label13, c.Label14, c.Label15, c.edNewName,
                                                      c.edNewPassword1, c.edNewPassword2})
        w->setVisible(show);
}

} // namespace seekmark
