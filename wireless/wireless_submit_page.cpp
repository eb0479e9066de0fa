// The wireless submission: the interface mode and fixed-address checks, the summary dialog, then
// the one update request; Part of the wait that follows runs on Timer1 (wlan_test_page.cpp).

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "camhttp/camera_operations.h"
#include "camhttp/http_requests.h"
#include "discovery/device_table.h"
#include "discovery/search_page.h"
#include "widgets/ImageButton.h"
#include "widgets/IpAddressEdit.h"
#include "window/FlowSteps.h"
#include "window/PageFrame.h"
#include "wireless/Unit2.h"
#include "wireless/wireless_pages.h"
#include "wireless/wireless_update.h"
#include "wireless/wlan_test_page.h"

namespace seekmark {

namespace {

// Converts the control's address value through Ipv4FromHostValue and formats it as dotted text for
// the edits and the summary.
QString DottedText(const IpAddressEdit* control) {
    return QString::fromStdString(FormatIpv4(Ipv4FromHostValue(control->Address())));
}

} // namespace

// The login fields are not checked here. Instead, a frame without credentials refuses at the first
// field with the same Latin-1 message. The six wireless edits each must pass CameraBytes before
// the parameters are built.
WirelessUpdateBuild WirelessPages::WirelessUpdateOfWindow(const DeviceRecord& device) const {
    const Widgets& c = c_;
    const bool loginCarried = frame_.Credentials().has_value();
    for (const QLineEdit* field :
         {c.edSSID, c.edBSSID, c.edKey, c.edWPA, c.edWPAMETHOD, c.edCIPHERMODE}) {
        if (!loginCarried || !CameraBytes(field->text())) {
            WirelessUpdateBuild refused;
            refused.refusal = "The settings may hold only characters of the Latin-1 set, which "
                              "the camera takes.";
            return refused;
        }
    }
    WirelessUpdateInput input;
    input.form = WirelessFormOfWindow();
    input.dhcp = c.sbWDHCP->isChecked();
    input.ipText = c.edWIP->text().toStdString();
    input.maskText = c.edWMask->text().toStdString();
    input.gatewayText = c.edWGateway->text().toStdString();
    input.dialect = DialectOf(device);
    WirelessUpdateBuild build = BuildWirelessUpdateParameters(input);
    if (build.refusal || UsesHttps(device))
        return build;
    // The plain transport writes the request itself, within its own limits: refuse here what it
    // would refuse later, rather than report a refusal as a connection failure.
    const CameraCredentials login = *frame_.Credentials();
    const bool fits =
        TheCameraHttpState().UseDigestAuth
            ? DigestRequestFits(login.userName, login.password, build.path)
            : BuildBasicRequest(login.userName, login.password, build.path).has_value();
    if (!fits) {
        build.refusal = "The wireless settings are too long for the camera's request.";
        build.parameters.clear();
        build.path.clear();
    }
    return build;
}

// The key fields show what would be sent (WepKeyToSend and WpaKeyToSend through CameraText), not
// the edits' own texts. Each is empty when it has no value.
void WirelessPages::FillWlanSummary(TfmWLAN& dialog) {
    const Widgets& c = c_;
    dialog.edSSID->setText(c.edSSID->text());
    dialog.edType->setText(c.cbMode->currentText());
    dialog.edChannel->setText(c.cbChannel->currentText());
    dialog.edMode->setText(c.cbSecurity->currentText());
    dialog.edAuth->setText(c.cbAuth->currentText());
    dialog.edDefaultKey->setText(c.cbDefaultKey->currentText());
    dialog.edWEP->setText(CameraText(WepKeyToSend().value_or(std::string())));
    dialog.edWPA->setText(CameraText(WpaKeyToSend().value_or(std::string())));
    dialog.edIPAddr->setText(DottedText(c.ipWIP));
    dialog.edMask->setText(DottedText(c.ipWMask));
    dialog.edGateWay->setText(DottedText(c.ipWGateway));
    if (c.sbWDHCP->isChecked()) {
        dialog.edDHCP->setText(QStringLiteral("ON"));
        dialog.edIPAddr->clear();
        dialog.edMask->clear();
        dialog.edGateWay->clear();
    } else {
        dialog.edDHCP->setText(QStringLiteral("OFF"));
    }
}

void WirelessPages::sbWSubmitClick() {
    DeviceRecord* device = search_.Cameras().SelectedDevice();
    // The device is looked up before the operation scope. A scope that tests false ends the click
    // before any check or message.
    if (!device)
        return;
    const OperationScope operation;
    if (!operation)
        return;
    const Widgets& c = c_;

    if (c.sbWired->isChecked()) {
        frame_.ShowMessage(QStringLiteral("Please set the \"Interface Mode\" to \"Auto\" mode."),
                           QStringLiteral("Warning"), QMessageBox::Warning);
        return;
    }
    // Neither radio button checked means the camera's reply left the choice unset, as the message
    // tells the user. The submission stops here instead of picking one.
    if (!c.sbWStstic->isChecked() && !c.sbWDHCP->isChecked()) {
        frame_.ShowMessage(QStringLiteral("Please choose \"Static IP\" or \"DHCP IP\": the camera "
                                          "did not say how it gets its wireless address."),
                           QStringLiteral("Warning"), QMessageBox::Warning);
        return;
    }
    if (c.sbWStstic->isChecked()) {
        // The in-use check is given the selected camera's own address, next to the format checks
        // of address, mask and gateway.
        if (!frame_.CheckAddressControl(c.ipWIP) ||
            !frame_.ConfirmAddressNotInUse(c.ipWIP, search_.Cameras().SelectedAddress()) ||
            !frame_.CheckAddressControl(c.ipWMask) || !frame_.CheckAddressControl(c.ipWGateway))
            return;
    }

    // The dotted texts go into the edits first because WirelessUpdateOfWindow reads the addresses
    // from edWIP, edWMask and edWGateway.
    c.edWIP->setText(DottedText(c.ipWIP));
    c.edWMask->setText(DottedText(c.ipWMask));
    c.edWGateway->setText(DottedText(c.ipWGateway));
    // What the request cannot carry is refused before the user is asked to confirm it.
    const WirelessUpdateBuild update = WirelessUpdateOfWindow(*device);
    if (update.refusal) {
        frame_.ShowMessage(QString::fromStdString(*update.refusal), QStringLiteral("Error"),
                           QMessageBox::Critical);
        return;
    }

    TfmWLAN* dialog = fmWLAN();
    std::unique_ptr<TfmWLAN> own;
    if (!dialog) {
        // Without an fmWLAN dialog, a temporary one is parented to the frame's window and
        // destroyed when own goes out of scope.
        own = std::make_unique<TfmWLAN>(frame_.Window());
        dialog = own.get();
    }
    FillWlanSummary(*dialog);
    if (dialog->ShowModal() != QDialog::Accepted)
        return;

    // stopViewer_ is an optional callback; an empty one skips the stop.
    if (stopViewer_)
        stopViewer_();
    for (QWidget* x : std::initializer_list<QWidget*>{c.gbWLAN, c.gbWireless})
        x->setEnabled(false);
    // Besides the two groups, the wireless button is disabled through the frame while the request
    // is sent.
    frame_.SetEnabled(kWirelessButton, false);
    frame_.ShowProgressPanel(QStringLiteral("Communication..."));
    frame_.SetProgress(1);
    std::optional<CameraSession> session =
        CurrentCameraSession(search_.Cameras(), frame_.CameraHooksOfWindow());
    frame_.SetProgress(3);
    frame_.SetProgress(5);
    // RunBlockingToEnd runs the send; sent is false when no session was formed or SendCameraUpdate
    // fails.
    const bool sent =
        session && RunBlockingToEnd([&] { return SendCameraUpdate(*session, update.path); });
    if (!sent) {
        // On failure the progress panel is hidden and both groups are enabled again before the
        // message and sbBackClick.
        frame_.HideProgressPanel();
        c.gbWLAN->setEnabled(true);
        c.gbWireless->setEnabled(true);
        frame_.ShowMessage(QStringLiteral("Connect fail"), QStringLiteral("Timeout"),
                           QMessageBox::Warning);
        sbBackClick();
        return;
    }
    frame_.SetProgress(10);
    // After a successful send the wait is handed to test_ through StartWait, and this handler
    // returns at once.
    test_.StartWait();
}

} // namespace seekmark
