// The wireless interface page: the key check of " >>", the camera's interface settings read into
// the page, its radio groups, and the way back to the wireless form.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <array>

#include "app/FlowSteps.h"
#include "app/Unit1.h"
#include "camhttp/camera_operations.h"
#include "camhttp/http_requests.h"
#include "discovery/device_table.h"
#include "platform/IpAddressEdit.h"
#include "ui_Unit1.h"
#include "wireless/interface_settings.h"
#include "wireless/key_validation.h"

namespace seekmark {

namespace {

// The group that ListPath names in the list request for the camera's interface settings.
constexpr std::string_view kInterfaceGroup = "Network.Interface";

// Outer empty: the key was absent and the control is untouched. Inner empty: the key held no
// dotted address and the control is cleared. Otherwise the control shows the value.
void ShowAddress(IpAddressEdit* control, const std::optional<std::optional<std::uint32_t>>& value) {
    if (!value)
        return; // not mentioned: the control keeps what it holds
    if (*value)
        control->SetAddress(**value);
    else
        control->Clear();
}

} // namespace

// Choosing a static address makes the three wireless address controls editable; choosing DHCP
// holds them.
void TForm1::SetWlanAddressesEnabled(bool enabled) {
    for (IpAddressEdit* control : {ipWIP, ipWMask, ipWGateway})
        control->setEnabled(enabled);
}

void TForm1::sbWNextClick() {
    // Returns without a message while another operation runs or when no device is selected.
    if (OperationRunning() || !SelectedDevice())
        return;
    // Stays in scope until the handler returns, through every early return below.
    OperationScope operation;
    Ui::TForm1& c = *ui;

    // A key holding a character cameras cannot take is no valid key either.
    const auto wep = CameraBytes(c.edKey->text());
    const auto wpa = CameraBytes(c.edWPA->text());
    const int security = c.cbSecurity->currentIndex();
    KeyCheck check = ValidateWirelessKey(security, wep.value_or(""), wpa.value_or(""));
    if (check == KeyCheck::Ok && security == 1 && !wep)
        check = KeyCheck::WepFormatError;
    if (check == KeyCheck::Ok && security == 2 && !wpa)
        check = KeyCheck::WpaFormatError;
    if (check != KeyCheck::Ok) {
        const std::string_view message = KeyCheckMessage(check);
        ShowMessage(QString::fromLatin1(message.data(), static_cast<qsizetype>(message.size())),
                    QStringLiteral("Error"), QMessageBox::Critical);
        // A WEP failure focuses edKey; any other failure focuses edWPA.
        QLineEdit* field = check == KeyCheck::WepFormatError ? c.edKey : c.edWPA;
        // Focus is moved only to a field that can take it, so an error about a key field that is
        // hidden or held still shows its message.
        if (field->isEnabled() && field->isVisible()) {
            field->setFocus();
            field->selectAll();
        }
        return;
    }

    // Checked before the progress panel appears, so a refusal leaves the window as it was.
    if (!CredentialsCanBeSent())
        return;
    ShowProgressPanel(QStringLiteral("Communication..."));
    SetProgress(10);
    std::optional<CameraSession> session = CurrentCameraSession(CameraHooksOfWindow());
    if (!session)
        return;
    // storage is declared first, so it lives at least as long as reply, which is built on it.
    std::vector<char> storage(kWirelessReplySize);
    ReplyBuffer reply(storage);
    const std::string path = ListPath(session->device, kInterfaceGroup);
    const ExchangeProgress progress{true, true};
    const CameraGetOutcome outcome =
        RunBlocking([&] { return CameraGet(*session, path, reply, progress); });
    // When the exchange is not Ok, EndCameraRunUnlessOk has already hidden the panel, reported the
    // error and gone back to the information page.
    if (EndCameraRunUnlessOk(outcome))
        return;
    SetProgress(45);

    const InterfaceSettings settings = ParseInterfaceSettings(reply.Text());
    // "dhcp" checks sbWDHCP and holds the address controls; any other value checks sbWStstic and
    // frees them. Without a BootProto line, both the radios and the address controls keep their
    // state.
    if (settings.dhcp) {
        (*settings.dhcp ? c.sbWDHCP : c.sbWStstic)->setChecked(true);
        SetWlanAddressesEnabled(!*settings.dhcp);
    }
    ShowAddress(ipWIP, settings.ip);
    ShowAddress(ipWMask, settings.mask);
    ShowAddress(ipWGateway, settings.gateway);
    // The same MAC text goes to both edMac and edMAC2.
    if (settings.mac) {
        c.edMac->setText(CameraText(*settings.mac));
        c.edMAC2->setText(CameraText(*settings.mac));
    }
    if (settings.wiredOnly)
        (*settings.wiredOnly ? c.sbWired : c.sbAuto)->setChecked(true);

    c.Panel1->hide();
    BringToFront(c.gbWLAN);
    PumpEvents();
    // The network list stays disabled while the interface page is in front; sbWBackClick enables
    // it again.
    c.lvWireless->setEnabled(false);
}

void TForm1::sbWBackClick() {
    Ui::TForm1& c = *ui;
    BringToFront(c.gbWireless);
    // Coming back masks the key fields again.
    MaskKeyFields();
    c.lvWireless->setEnabled(true);
}

void TForm1::suitempsbWStsticClick() {
    SetWlanAddressesEnabled(true);
}

void TForm1::suitempsbWDHCPClick() {
    SetWlanAddressesEnabled(false);
}

} // namespace seekmark
