// The LAN wizard: the LAN page (address mode and the five addresses) and the user page (password
// change), and the ways between them and the information page.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include "app/AppServices.h"
#include "app/Application.h"
#include "app/FlowSteps.h"
#include "app/Unit1.h"
#include "discovery/device_table.h"
#include "hostnet/host_operations.h"
#include "lan/lan_validation.h"
#include "platform/IpAddressEdit.h"
#include "ui_Unit1.h"

namespace seekmark {

namespace {

// The selected camera's index, or nothing when the list holds no camera to set up.
std::optional<int> SelectedCamera() {
    // The index only has to lie inside the tables' capacity, kMaxDevices, and the list must hold
    // at least one device.
    const DeviceTables& tables = TheDeviceTables();
    const int index = tables.CurrentDeviceIndex;
    if (tables.DeviceCount <= 0 || index < 0 || index >= kMaxDevices)
        return std::nullopt;
    return index;
}

} // namespace

// The five controls are switched together; when disabled for DHCP their values are still read into
// the submission.
void TForm1::SetLanAddressesEnabled(bool enabled) {
    for (IpAddressEdit* control : {ipIP, ipMask, ipGateway, ipDNS1, ipDNS2})
        control->setEnabled(enabled);
}

// Locks search, wireless, link, list and exit so the selection cannot change while the wizard is
// open. It then fills the page from the selected camera: address, mask and gateway from
// DeviceTable, both DNS servers from CredentialTable, each converted from network to host order
// for the controls.
void TForm1::sbLANClick() {
    const std::optional<int> index = SelectedCamera();
    if (OperationRunning() || !index)
        return;
    Ui::TForm1& c = *ui;
    BringToFront(c.gbLAN);
    for (QWidget* w :
         std::initializer_list<QWidget*>{c.sbSearch, c.sbWireless, c.sbLink, c.lvList, c.sbExit})
        w->setEnabled(false);
    c.sbLAN->SetSectionOpen(true);

    const DeviceTables& tables = TheDeviceTables();
    const DeviceRecord& device = tables.DeviceTable[*index];
    const CredentialRecord& credentials = tables.CredentialTable[*index];
    ipIP->SetAddress(Ipv4ToHostValue(device.IpAddress));
    (device.StaticIp != 0 ? c.rbStatic : c.rbDHCP)->setChecked(true);
    // The controls start enabled only for a static camera, matching the radio button just checked.
    SetLanAddressesEnabled(device.StaticIp != 0);
    ipMask->SetAddress(Ipv4ToHostValue(device.SubnetMask));
    ipGateway->SetAddress(Ipv4ToHostValue(device.Gateway));
    ipDNS1->SetAddress(Ipv4ToHostValue(credentials.PrimaryDns));
    ipDNS2->SetAddress(Ipv4ToHostValue(credentials.SecondaryDns));
    c.rbStatic->setFocus();
}

void TForm1::suitemprbStaticClick() {
    SetLanAddressesEnabled(true);
}

void TForm1::suitemprbDHCPClick() {
    SetLanAddressesEnabled(false);
}

// Leaves the LAN page without sending anything. Exit is re-enabled here because no search follows
// to restore it; the panel is refilled for the current camera.
void TForm1::SpeedButton1Click() {
    Ui::TForm1& c = *ui;
    BringToFront(c.gbInformation);
    for (QWidget* w : std::initializer_list<QWidget*>{c.sbSearch, c.sbLink, c.lvList, c.sbExit})
        w->setEnabled(true);
    c.sbLAN->SetSectionOpen(false);
    SelectCurrentRow();
    ShowDeviceInformation(TheDeviceTables().CurrentDeviceIndex);
}

// An out-of-range row gives no item, and then only the focus moves.
void TForm1::SelectCurrentRow() {
    Ui::TForm1& c = *ui;
    c.lvList->setFocus();
    const int row = TheDeviceTables().CurrentDeviceIndex;
    if (QTreeWidgetItem* item = c.lvList->topLevelItem(row)) {
        // The row is the selected camera already: selecting it again must not reset the panel.
        const QSignalBlocker quiet(c.lvList);
        c.lvList->setCurrentItem(item);
    }
}

// On a value IsUsableAddress rejects, the user is told and focus goes to the control's first
// field.
bool TForm1::CheckAddressControl(IpAddressEdit* control) {
    if (IsUsableAddress(control->IsBlank(), control->Address()))
        return true;
    ShowMessage(QStringLiteral("The data is invalid!"), QString::fromLatin1(kApplicationTitle),
                QMessageBox::NoIcon);
    control->SetFieldFocus(0);
    return false;
}

// An ARP probe of the entered address is sent from the local address, or from an empty source when
// no getter is set. AskAddressInUse weighs the reply against the entered address and the camera's
// current one (0 with no camera); the user is asked only when it says so.
bool TForm1::ConfirmAddressNotInUse(IpAddressEdit* control) {
    const std::optional<int> index = SelectedCamera();
    const quint32 entered = control->Address();
    const std::string destination = FormatIpv4(Ipv4FromHostValue(entered));
    const AppServices& services = Services();
    const bool answered = RunBlocking([&] {
        const std::string source = services.getLocalAddress ? services.getLocalAddress() : "";
        return ArpProbe(destination, source);
    });
    const Ipv4 current = index ? TheDeviceTables().DeviceTable[*index].IpAddress : 0;
    if (!AskAddressInUse(answered, entered, current))
        return true;
    if (ShowMessage(QStringLiteral("The IP address is in used, continue?"),
                    QStringLiteral("IP Address"), QMessageBox::NoIcon,
                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        return true;
    control->SetFieldFocus(0);
    return false;
}

// DHCP skips every check. With a static address the short-circuit order probes the IP only after
// it proved usable; the mask and gateway are checked after that, and the DNS servers are never
// checked.
void TForm1::sbNextClick() {
    if (OperationRunning())
        return;
    OperationScope operation;
    Ui::TForm1& c = *ui;
    if (!c.rbStatic->isChecked()) {
        BringToFront(c.gbUser);
        return;
    }
    if (!CheckAddressControl(ipIP) || !ConfirmAddressNotInUse(ipIP) ||
        !CheckAddressControl(ipMask) || !CheckAddressControl(ipGateway))
        return;
    BringToFront(c.gbUser);
}

void TForm1::SpeedButton3Click() {
    BringToFront(ui->gbLAN);
}

// The three labels, the new name and both password edits are shown or hidden together with
// ckModify.
void TForm1::suitempckModifyClick() {
    Ui::TForm1& c = *ui;
    const bool show = c.ckModify->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{c.Label13, c.Label14, c.Label15, c.edNewName,
                                                      c.edNewPassword1, c.edNewPassword2})
        w->setVisible(show);
}

} // namespace seekmark
