// The wireless pages' entry: choose the camera's address, ask it which networks it sees, read
// its current wireless settings into the form; and the way back to the device list.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>

#include <array>

#include "app/FlowSteps.h"
#include "app/Unit1.h"
#include "camhttp/camera_operations.h"
#include "camhttp/http_requests.h"
#include "discovery/device_table.h"
#include "discovery/fixed_text.h"
#include "ui_Unit1.h"
#include "wireless/survey_parser.h"
#include "wireless/wireless_settings.h"

namespace seekmark {

namespace {

// Asked of the address chosen below, before the wireless settings are read.
constexpr std::string_view kSurveyPath = "/cgi-bin/test.cgi?action=get_ap_info";
constexpr std::string_view kWirelessGroup = "Network.Wireless";

} // namespace

void TForm1::ShowProgressPanel(const QString& caption) {
    Ui::TForm1& c = *ui;
    // The bar starts at 0 each time the panel is shown.
    c.pbProgress->setValue(0);
    c.Label30->setText(caption);
    c.Panel1->raise();
    c.Panel1->show();
    PumpEvents();
}

// Ok changes nothing and returns false. Any other outcome hides the panel, reports the error, goes
// back to the information page and returns true, so the caller stops.
bool TForm1::EndCameraRunUnlessOk(CameraGetOutcome outcome) {
    if (outcome == CameraGetOutcome::Ok)
        return false;
    Ui::TForm1& c = *ui;
    c.Panel1->hide();
    if (outcome == CameraGetOutcome::Unauthorized) {
        ShowMessage(QStringLiteral("Password is incorrect"), QStringLiteral("Unauthorized"),
                    QMessageBox::Warning);
        sbBackClick();
        // The focus moves to the password after sbBackClick, which had put it on the device list.
        c.edPass->setFocus();
        c.edPass->selectAll();
    } else {
        ShowMessage(QStringLiteral("Connect fail"), QStringLiteral("Timeout"),
                    QMessageBox::Warning);
        sbBackClick();
    }
    return true;
}

void TForm1::sbWirelessClick() {
    DeviceTables& tables = TheDeviceTables();
    const int index = tables.CurrentDeviceIndex;
    // Besides the running operation and an empty table, the index is kept inside DeviceTable
    // before that row is read.
    if (OperationRunning() || tables.DeviceCount <= 0 || index < 0 || index >= kMaxDevices)
        return;
    OperationScope operation;
    // A refused login returns before any control is held.
    if (!CredentialsCanBeSent())
        return;
    Ui::TForm1& c = *ui;
    DeviceRecord& device = tables.DeviceTable[index];

    // sbWireless is left enabled. sbBackClick, reached on every error path through
    // EndCameraRunUnlessOk, enables all of these again.
    for (QWidget* w :
         std::initializer_list<QWidget*>{c.sbSearch, c.sbLAN, c.sbLink, c.lvList, c.sbExit})
        w->setEnabled(false);
    c.lvWireless->clear();
    c.sbWireless->SetSectionOpen(true);
    PumpEvents();
    ShowProgressPanel(QStringLiteral("Communication..."));
    c.lvWireless->setEnabled(true);
    SetProgress(10);

    // The address: IpAddress when it answers echo, else (newer firmware) the link-local one.
    const bool primary = RunBlocking([&] { return CameraAnswersEcho(device.IpAddress); });
    // When the primary address does not answer and HeaderVersion is not "02", the device keeps its
    // earlier flag, yet the exchanges below still go to the primary address.
    if (primary)
        device.UsePrimaryAddress = 1;
    SetProgress(20);
    // The exchanges go to the chosen address; UsePrimaryAddress records it for later requests.
    DeviceRecord target = device;
    target.UsePrimaryAddress = 1;
    if (!primary && FieldEquals(device.HeaderVersion, "02")) {
        if (!RunBlocking([&] { return CameraAnswersEcho(device.AutoIpAddress); })) {
            // Reported like a failed exchange: "Connect fail", then back to the information page.
            EndCameraRunUnlessOk(CameraGetOutcome::Failed);
            return;
        }
        device.UsePrimaryAddress = 0;
        target.UsePrimaryAddress = 0;
    }
    SetProgress(30);

    std::optional<CameraSession> session = CurrentCameraSession(CameraHooksOfWindow());
    if (!session)
        return;
    // The same session with only the device replaced by target.
    CameraSession onTarget{session->network, session->state, target, session->hooks,
                           session->options};
    std::vector<char> storage(kWirelessReplySize);
    ReplyBuffer reply(storage);
    const ExchangeProgress progress{true, true};
    if (EndCameraRunUnlessOk(
            RunBlocking([&] { return CameraGet(onTarget, kSurveyPath, reply, progress); })))
        return;

    // The SSID and BSSID are cleared and shown before the survey fills the list, so no earlier
    // camera's choice remains.
    WirelessForm form = WirelessFormOfWindow();
    form.ssid.clear();
    form.bssid.clear();
    form.bssidTyped = false;
    ShowWirelessForm(form);
    // The second argument is true when the reply filled the buffer, so the parser knows the text
    // may be cut.
    for (const SurveyRow& row : ParseSurvey(reply.Text(), reply.Room() == 0)) {
        auto* item = new QTreeWidgetItem(c.lvWireless);
        const std::string* columns[] = {&row.bssid,     &row.ssid,       &row.mode,
                                        &row.channel,   &row.encryption, &row.signal,
                                        &row.wpaMethod, &row.cipherMode};
        for (int column = 0; column < 8; ++column)
            item->setText(column, CameraText(*columns[column]));
    }

    const std::string settingsPath = ListPath(device, kWirelessGroup);
    // The reply buffer is reused, and this request is sent without progress options.
    if (EndCameraRunUnlessOk(
            RunBlocking([&] { return CameraGet(onTarget, settingsPath, reply, {}); })))
        return;
    SetProgress(45);
    // Updates both the form and the stored device record.
    ApplyWirelessSettingsReply(reply.Text(), form, device);
    ShowWirelessForm(form);

    // The stored WEP key chosen by cbDefaultKey's current index fills edKey.
    c.edKey->setText(CameraText(StoredWepKey(device, c.cbDefaultKey->currentIndex())));
    // The change handlers run so the fields that depend on the loaded security and mode match
    // them.
    suitempcbSecurityChange();
    suitempcbModeChange();
    c.Panel1->hide();
    c.lvWireless->raise();
    BringToFront(c.gbWireless);
    MaskKeyFields();
}

void TForm1::sbBackClick() {
    Ui::TForm1& c = *ui;
    c.sbWireless->SetSectionOpen(false);
    BringToFront(c.gbInformation);
    c.lvList->setEnabled(true);
    c.lvList->raise();
    c.sbSearch->setEnabled(true);
    // LAN stays held while lbStatus reads "Wireless".
    c.sbLAN->setEnabled(c.lbStatus->text() != QStringLiteral("Wireless"));
    for (QWidget* w : std::initializer_list<QWidget*>{c.sbWireless, c.sbLink, c.sbExit})
        w->setEnabled(true);
    c.lvList->setFocus();
}

} // namespace seekmark
