// The wireless pages' entry: choose the camera's address, ask it which networks it sees, read
// its current wireless settings into the form; and the way back to the device list.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>

#include <array>

#include "base/fixed_text.h"
#include "camhttp/camera_operations.h"
#include "camhttp/http_requests.h"
#include "discovery/device_table.h"
#include "discovery/search_page.h"
#include "widgets/ImageButton.h"
#include "window/FlowSteps.h"
#include "window/PageFrame.h"
#include "wireless/survey_parser.h"
#include "wireless/wireless_pages.h"
#include "wireless/wireless_settings.h"

namespace seekmark {

namespace {

// The site survey request, whose reply ParseSurvey turns into one list row per access point it can
// see.
constexpr std::string_view kSurveyPath = "/cgi-bin/test.cgi?action=get_ap_info";
constexpr std::string_view kWirelessGroup = "Network.Wireless";

} // namespace

// bssidTyped_ marks a BSSID the user typed. QLineEdit::textEdited fires only for user edits and
// not for setText, so filling the form from a camera reply never sets the flag.
WirelessPages::WirelessPages(PageFrame& frame, SearchPage& search, WlanTestPage& test,
                             const Widgets& widgets, std::function<void()> stopViewer)
    : frame_(frame), search_(search), test_(test), c_(widgets), stopViewer_(std::move(stopViewer)) {
    QObject::connect(c_.edBSSID, &QLineEdit::textEdited, c_.edBSSID,
                     [this] { bssidTyped_ = true; });
    InstallKeyFieldFilters();
}

// Returns true whenever the caller must stop, and false only for Ok. A close request stops the run
// without touching the window. Any other outcome hides the progress panel, warns, and returns to
// the device list through sbBackClick. Unauthorized also puts focus on the password field so it
// can be typed again.
bool WirelessPages::EndCameraRunUnlessOk(CameraGetOutcome outcome) {
    if (CloseRequested())
        return true;
    if (outcome == CameraGetOutcome::Ok)
        return false;
    frame_.HideProgressPanel();
    if (outcome == CameraGetOutcome::Unauthorized) {
        frame_.ShowMessage(QStringLiteral("Password is incorrect"), QStringLiteral("Unauthorized"),
                           QMessageBox::Warning);
        sbBackClick();
        frame_.FocusPassword();
    } else {
        frame_.ShowMessage(QStringLiteral("Connect fail"), QStringLiteral("Timeout"),
                           QMessageBox::Warning);
        sbBackClick();
    }
    return true;
}

void WirelessPages::sbWirelessClick() {
    const std::optional<int> index = search_.Cameras().SelectedRow();
    if (!index)
        return;
    // If the operation scope cannot be taken, or credentials may not be sent, the method returns
    // before anything on screen changes.
    const OperationScope operation;
    if (!operation || !frame_.CredentialsCanBeSent())
        return;
    const Widgets& c = c_;
    DeviceRecord& device = search_.Cameras().Tables().DeviceTable[*index];

    // These controls could start another operation or leave the page, so they stay disabled during
    // the run; sbBackClick enables them again.
    frame_.SetEnabled(kSearchButton | kLanButton | kLiveViewButton | kDeviceList | kExitButton,
                      false);
    c.lvWireless->clear();
    frame_.SetSectionOpen(WindowSection::kWireless, true);
    frame_.ShowProgressPanel(QStringLiteral("Communication..."));
    c.lvWireless->setEnabled(true);
    frame_.SetProgress(10);

    // The address: IpAddress when it answers echo, else (newer firmware) the link-local one. A
    // camera without a link-local address is asked at IpAddress all the same.
    const CameraAddressChoice choice =
        RunBlocking([&] { return ChooseSystemCameraAddress(device); });
    // A close requested during the blocking address choice ends the run here, before any request
    // is sent.
    if (CloseRequested())
        return;
    if (choice == CameraAddressChoice::Primary)
        device.UsePrimaryAddress = 1;
    frame_.SetProgress(20);
    // The exchanges go to the chosen address; UsePrimaryAddress records it for later requests.
    DeviceRecord target = device;
    target.UsePrimaryAddress = 1;
    if (choice != CameraAddressChoice::Primary && FieldEquals(device.HeaderVersion, "02")) {
        if (choice != CameraAddressChoice::LinkLocal) {
            EndCameraRunUnlessOk(CameraGetOutcome::Failed);
            return;
        }
        device.UsePrimaryAddress = 0;
        target.UsePrimaryAddress = 0;
    }
    frame_.SetProgress(30);

    std::optional<CameraSession> session =
        CurrentCameraSession(search_.Cameras(), frame_.CameraHooksOfWindow());
    if (!session)
        return;
    // The session is rebuilt around target so that both reads go to the chosen address.
    CameraSession onTarget{session->network, session->state, target, session->hooks,
                           session->options};
    // Both reads share this buffer. When Room() is 0 after the survey, the reply filled the
    // buffer, and ParseSurvey then drops a last line that may have been cut.
    std::vector<char> storage(kWirelessReplySize);
    ReplyBuffer reply(storage);
    const ExchangeProgress progress{true, true};
    if (EndCameraRunUnlessOk(
            RunBlocking([&] { return CameraGet(onTarget, kSurveyPath, reply, progress); })))
        return;

    // Keys read from another camera are never sent to this one.
    loadedWepKeys_ = {};
    loadedWpa_.reset();
    // The form is cleared of the previous camera's SSID and BSSID before the survey list is
    // filled.
    WirelessForm form = WirelessFormOfWindow();
    form.ssid.clear();
    form.bssid.clear();
    form.bssidTyped = false;
    ShowWirelessForm(form);
    for (const SurveyRow& row : ParseSurvey(reply.Text(), reply.Room() == 0)) {
        auto* item = new QTreeWidgetItem(c.lvWireless);
        const std::string* columns[] = {&row.bssid,     &row.ssid,       &row.mode,
                                        &row.channel,   &row.encryption, &row.signal,
                                        &row.wpaMethod, &row.cipherMode};
        // Each row fills the eight tree columns in SurveyRow order; with six-line firmware the
        // last two are empty.
        for (int column = 0; column < 8; ++column)
            item->setText(column, CameraText(*columns[column]));
    }

    const std::string settingsPath = ListPath(device, kWirelessGroup);
    if (EndCameraRunUnlessOk(
            RunBlocking([&] { return CameraGet(onTarget, settingsPath, reply, {}); })))
        return;
    frame_.SetProgress(45);
    ApplyWirelessSettingsReply(reply.Text(), form, device);
    // The keys are kept as they were read, so a key field the user did not edit can be sent back
    // unchanged. The edit flags restart at false for this camera.
    loadedWepKeys_ = form.wepKeysAsRead;
    loadedWpa_ = form.wpaAsRead;
    keyEdited_ = false;
    wpaEdited_ = false;
    ShowWirelessForm(form);

    // The key field shows the stored WEP key of the selected default slot. The two change handlers
    // then bring the dependent controls in line with the loaded security and mode.
    c.edKey->setText(CameraText(StoredWepKey(device, c.cbDefaultKey->currentIndex())));
    suitempcbSecurityChange();
    suitempcbModeChange();
    frame_.HideProgressPanel();
    c.lvWireless->raise();
    frame_.BringToFront(c.gbWireless);
    MaskKeyFields();
}

// Returns from the wireless page to the device list; EndCameraRunUnlessOk also uses it after a
// failed read. The LAN button is enabled only when the selected camera is not on wireless.
void WirelessPages::sbBackClick() {
    frame_.SetSectionOpen(WindowSection::kWireless, false);
    frame_.ShowInformationPage();
    frame_.SetEnabled(kDeviceList, true);
    frame_.RaiseDeviceList();
    frame_.SetEnabled(kSearchButton, true);
    frame_.SetEnabled(kLanButton, !search_.Cameras().SelectedIsOnWireless());
    frame_.SetEnabled(kWirelessButton | kLiveViewButton | kExitButton, true);
    frame_.FocusDeviceList();
}

} // namespace seekmark
