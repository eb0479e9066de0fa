// The wireless submission: the interface mode and fixed-address checks, the summary dialog, then
// the one update request; Part of the wait that follows runs on Timer1 (wlan_test_handlers.cpp).

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/Application.h"
#include "app/FlowSteps.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "camhttp/camera_operations.h"
#include "camhttp/http_requests.h"
#include "discovery/device_table.h"
#include "liveview/Vidrolux.h"
#include "platform/IpAddressEdit.h"
#include "ui_Unit1.h"
#include "wireless/wireless_update.h"

namespace seekmark {

namespace {

// Converts the control's address value through Ipv4FromHostValue and formats it as dotted text for
// the edits and the summary.
QString DottedText(const IpAddressEdit* control) {
    return QString::fromStdString(FormatIpv4(Ipv4FromHostValue(control->Address())));
}

} // namespace

// All eight edits, the login ones included, must convert through CameraBytes before anything is
// built. The first one that fails gives a refusal with no parameters or path. An HTTPS build
// returns without the request-size check below.
WirelessUpdateBuild TForm1::WirelessUpdateOfWindow(const DeviceRecord& device) const {
    const Ui::TForm1& c = *ui;
    for (const QLineEdit* field : {c.edSSID, c.edBSSID, c.edKey, c.edWPA, c.edWPAMETHOD,
                                   c.edCIPHERMODE, c.edUserName, c.edPass}) {
        if (!CameraBytes(field->text())) {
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
    const CameraCredentials login = *CredentialsOfWindow();
    const bool fits =
        TheCameraHttpState().UseDigestAuth
            ? BuildDigestRequest(login.userName, login.password, build.path).has_value()
            : BuildBasicRequest(login.userName, login.password, build.path).has_value();
    if (!fits) {
        build.refusal = "The wireless settings are too long for the camera's request.";
        // Clearing parameters and path leaves a refusal that carries nothing to send.
        build.parameters.clear();
        build.path.clear();
    }
    return build;
}

// Copies the window's current texts into the confirmation dialog. With DHCP on, the address fields
// are filled first and then emptied, so only "ON" is shown.
void TForm1::FillWlanSummary(TfmWLAN& dialog) {
    Ui::TForm1& c = *ui;
    dialog.edSSID->setText(c.edSSID->text());
    dialog.edType->setText(c.cbMode->currentText());
    dialog.edChannel->setText(c.cbChannel->currentText());
    dialog.edMode->setText(c.cbSecurity->currentText());
    dialog.edAuth->setText(c.cbAuth->currentText());
    dialog.edDefaultKey->setText(c.cbDefaultKey->currentText());
    dialog.edWEP->setText(c.edKey->text());
    dialog.edWPA->setText(c.edWPA->text());
    dialog.edIPAddr->setText(DottedText(ipWIP));
    dialog.edMask->setText(DottedText(ipWMask));
    dialog.edGateWay->setText(DottedText(ipWGateway));
    if (c.sbWDHCP->isChecked()) {
        dialog.edDHCP->setText(QStringLiteral("ON"));
        dialog.edIPAddr->clear();
        dialog.edMask->clear();
        dialog.edGateWay->clear();
    } else {
        dialog.edDHCP->setText(QStringLiteral("OFF"));
    }
}

// Steps run in a fixed order: guards, interface mode, static-address checks, request build,
// confirmation, then the send. Every return before the confirmation leaves the camera untouched.
void TForm1::sbWSubmitClick() {
    DeviceRecord* device = SelectedDevice();
    if (OperationRunning() || !device)
        return;
    // Created only once no operation is running, and held until the handler returns, on every exit
    // path below.
    OperationScope operation;
    Ui::TForm1& c = *ui;

    if (c.sbWired->isChecked()) {
        ShowMessage(QStringLiteral("Please set the \"Interface Mode\" to \"Auto\" mode."),
                    QStringLiteral("Warning"), QMessageBox::Warning);
        return;
    }
    if (c.sbWStstic->isChecked()) {
        if (!CheckAddressControl(ipWIP) || !ConfirmAddressNotInUse(ipWIP) ||
            !CheckAddressControl(ipWMask) || !CheckAddressControl(ipWGateway))
            return;
    }

    // The dotted texts go into edWIP, edWMask and edWGateway first because WirelessUpdateOfWindow
    // reads the addresses from those edits, not from the address controls.
    c.edWIP->setText(DottedText(ipWIP));
    c.edWMask->setText(DottedText(ipWMask));
    c.edWGateway->setText(DottedText(ipWGateway));
    // What the request cannot carry is refused before the user is asked to confirm it.
    const WirelessUpdateBuild update = WirelessUpdateOfWindow(*device);
    if (update.refusal) {
        ShowMessage(QString::fromStdString(*update.refusal), QStringLiteral("Error"),
                    QMessageBox::Critical);
        return;
    }

    // An existing fmWLAN dialog is reused; otherwise a temporary one is owned by own and destroyed
    // when the handler returns.
    TfmWLAN* dialog = fmWLAN();
    std::unique_ptr<TfmWLAN> own;
    if (!dialog) {
        own = std::make_unique<TfmWLAN>(this);
        dialog = own.get();
    }
    FillWlanSummary(*dialog);
    if (dialog->ShowModal() != QDialog::Accepted)
        return;

    // Past this point the user has confirmed: c.Cam is stopped and the wireless controls are
    // disabled while the request is sent.
    c.Cam->Stop();
    for (QWidget* w : std::initializer_list<QWidget*>{c.gbWLAN, c.gbWireless, c.sbWireless})
        w->setEnabled(false);
    ShowProgressPanel(QStringLiteral("Communication..."));
    SetProgress(1);
    std::optional<CameraSession> session = CurrentCameraSession(CameraHooksOfWindow());
    SetProgress(3);
    SetProgress(5);
    // sent is false both when no session could be formed and when SendCameraUpdate fails.
    const bool sent =
        session && RunBlocking([&] { return SendCameraUpdate(*session, update.path); });
    // On failure the progress panel is hidden and both groups are enabled again before the
    // message; sbBackClick runs last.
    if (!sent) {
        c.Panel1->hide();
        c.gbWLAN->setEnabled(true);
        c.gbWireless->setEnabled(true);
        ShowMessage(QStringLiteral("Connect fail"), QStringLiteral("Timeout"),
                    QMessageBox::Warning);
        sbBackClick();
        return;
    }
    SetProgress(10);
    // On success the wait flag is set and Timer1 is started; the handler returns without waiting
    // for the camera.
    wlanWaitRunning_ = true;
    Timer1().start();
}

} // namespace seekmark
