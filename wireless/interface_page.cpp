// The wireless interface page: the key check of " >>", the camera's interface settings read into
// the page, its radio groups, and the way back to the wireless form.

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <array>

#include "camhttp/camera_operations.h"
#include "camhttp/http_requests.h"
#include "discovery/device_table.h"
#include "discovery/search_page.h"
#include "widgets/IpAddressEdit.h"
#include "window/FlowSteps.h"
#include "window/PageFrame.h"
#include "wireless/interface_settings.h"
#include "wireless/key_validation.h"
#include "wireless/wireless_pages.h"

namespace seekmark {

namespace {

constexpr std::string_view kInterfaceGroup = "Network.Interface";

void ShowAddress(IpAddressEdit* control, const std::optional<std::optional<std::uint32_t>>& value) {
    if (!value)
        return; // not mentioned: the control keeps what it holds
    if (*value)
        control->SetAddress(**value);
    else
        control->Clear();
}

} // namespace

void WirelessPages::SetWlanAddressesEnabled(bool enabled) {
    for (IpAddressEdit* control : {c_.ipWIP, c_.ipWMask, c_.ipWGateway})
        control->setEnabled(enabled);
}

void WirelessPages::sbWNextClick() {
    if (!search_.Cameras().SelectedDevice())
        return;
    const OperationScope operation;
    if (!operation)
        return;
    const Widgets& c = c_;

    // A key holding a character cameras cannot take is no valid key either.
    const auto wep = WepKeyToSend();
    const auto wpa = WpaKeyToSend();
    const int security = c.cbSecurity->currentIndex();
    KeyCheck check = ValidateWirelessKey(security, wep.value_or(""), wpa.value_or(""));
    if (check == KeyCheck::Ok && security == 1 && !wep)
        check = KeyCheck::WepFormatError;
    if (check == KeyCheck::Ok && security == 2 && !wpa)
        check = KeyCheck::WpaFormatError;
    if (check != KeyCheck::Ok) {
        const std::string_view message = KeyCheckMessage(check);
        frame_.ShowMessage(
            QString::fromLatin1(message.data(), static_cast<qsizetype>(message.size())),
            QStringLiteral("Error"), QMessageBox::Critical);
        QLineEdit* field = check == KeyCheck::WepFormatError ? c.edKey : c.edWPA;
        if (field->isEnabled() && field->isVisible()) {
            field->setFocus();
            field->selectAll();
        }
        return;
    }

    // The checks above do not look at the SSID. An empty one leaves the camera no network to
    // join: the user hears of it here, where the field is, and may still go on.
    if (c.edSSID->text().isEmpty() &&
        frame_.ShowMessage(QStringLiteral("The SSID is empty: the camera will not know which "
                                          "wireless network to join.\nGo on anyway?"),
                           QStringLiteral("Warning"), QMessageBox::Warning,
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        if (c.edSSID->isEnabled() && c.edSSID->isVisible())
            c.edSSID->setFocus();
        return;
    }

    if (!frame_.CredentialsCanBeSent())
        return;
    frame_.ShowProgressPanel(QStringLiteral("Communication..."));
    frame_.SetProgress(10);
    std::optional<CameraSession> session =
        CurrentCameraSession(search_.Cameras(), frame_.CameraHooksOfWindow());
    if (!session)
        return;
    std::vector<char> storage(kWirelessReplySize);
    ReplyBuffer reply(storage);
    const std::string path = ListPath(session->device, kInterfaceGroup);
    const ExchangeProgress progress{true, true};
    const CameraGetOutcome outcome =
        RunBlocking([&] { return CameraGet(*session, path, reply, progress); });
    if (EndCameraRunUnlessOk(outcome))
        return;
    frame_.SetProgress(45);

    const InterfaceSettings settings = ParseInterfaceSettings(reply.Text());
    if (settings.dhcp) {
        (*settings.dhcp ? c.sbWDHCP : c.sbWStstic)->setChecked(true);
        SetWlanAddressesEnabled(!*settings.dhcp);
    } else {
        // The camera did not say how it gets its wireless address: neither is chosen, whatever
        // an earlier camera's page showed, and Submit asks for a choice.
        QButtonGroup* group = c.sbWDHCP->group();
        if (group)
            group->setExclusive(false);
        for (QRadioButton* b : {c.sbWStstic, c.sbWDHCP})
            b->setChecked(false);
        if (group)
            group->setExclusive(true);
    }
    ShowAddress(c.ipWIP, settings.ip);
    ShowAddress(c.ipWMask, settings.mask);
    ShowAddress(c.ipWGateway, settings.gateway);
    if (settings.mac) {
        c.edMac->setText(CameraText(*settings.mac));
        c.edMAC2->setText(CameraText(*settings.mac));
    }
    if (settings.wiredOnly)
        (*settings.wiredOnly ? c.sbWired : c.sbAuto)->setChecked(true);

    frame_.HideProgressPanel();
    frame_.BringToFront(c.gbWLAN);
    c.lvWireless->setEnabled(false);
}

void WirelessPages::sbWBackClick() {
    const Widgets& c = c_;
    frame_.BringToFront(c.gbWireless);
    MaskKeyFields();
    c.lvWireless->setEnabled(true);
}

void WirelessPages::suitempsbWStsticClick() {
    SetWlanAddressesEnabled(true);
}

void WirelessPages::suitempsbWDHCPClick() {
    SetWlanAddressesEnabled(false);
}

} // namespace seekmark
