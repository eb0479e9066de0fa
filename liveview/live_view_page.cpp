// The live view: check the camera, build its stream address, hand it to the viewer; and the
// viewer's events in the information panel.

#include "liveview/live_view_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "camhttp/camera_operations.h"
#include "discovery/device_table.h"
#include "discovery/search_page.h"
#include "liveview/Vidrolux.h"
#include "liveview/live_view_addresses.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"
#include "window/PageFrame.h"

namespace seekmark {

LiveViewPage::LiveViewPage(PageFrame& frame, SearchPage& search, const Widgets& widgets)
    : frame_(frame), search_(search), c_(widgets) {}

void LiveViewPage::StopViewer(bool forget) {
    if (forget)
        c_.Cam->SetMediaURL(QString());
    c_.Cam->Stop();
}

void LiveViewPage::ShowLinkLocalWarning() {
    frame_.ShowMessage(QString::fromLatin1(kLinkLocalWarning), QStringLiteral("Orvane II"),
                       QMessageBox::Warning);
}

void LiveViewPage::sbLinkClick() {
    const OperationScope operation;
    if (!operation || !frame_.CredentialsCanBeSent())
        return;
    TVidrolux* cam = c_.Cam;
    // The viewer module loads while the camera is checked; it is in place long before the stream
    // is played, after the pause below.
    StartLoadingViewerModule();
    cam->Stop();
    frame_.ShowProgressPanel(QStringLiteral("Connecting..."));

    frame_.SetProgress(10);
    std::optional<CameraSession> session =
        CurrentCameraSession(search_.Cameras(), frame_.CameraHooksOfWindow());
    const int mode =
        session ? RunBlocking([&] { return CheckCameraLogin(*session); }) : kStreamUnreachable;
    if (CloseRequested())
        return;
    frame_.SetProgress(30);
    if (!session) { // no camera selected: nothing to connect to
        frame_.SetProgress(40);
        frame_.ShowMessage(QStringLiteral("Connect fail!"), QStringLiteral("Network"),
                           QMessageBox::Warning);
        frame_.HideProgressPanel();
        return;
    }
    DeviceRecord& device = session->device;

    // The transport is set for every outcome, before the outcome is looked at.
    if (UsesHttps(device)) {
        cam->SetRTSPStream(QStringLiteral("HTTPS"));
        cam->SetHttpsPort(device.HttpsPort);
    } else {
        cam->SetRTSPStream(QStringLiteral("HTTP"));
        cam->SetHttpPort(80);
    }

    if (mode == kStreamUnauthorized) {
        frame_.SetProgress(40);
        frame_.ShowMessage(QStringLiteral("Password is incorrect"), QStringLiteral("Unauthorized"),
                           QMessageBox::Warning);
        frame_.FocusPassword();
        frame_.HideProgressPanel();
        return;
    }
    if (mode != kStreamMpQvga && mode != kStreamMpeg4 && mode != kStreamProfiles) {
        frame_.SetProgress(40);
        frame_.ShowMessage(QStringLiteral("Connect fail!"), QStringLiteral("Network"),
                           QMessageBox::Warning);
        frame_.HideProgressPanel();
        return;
    }

    // The host, with its warning when it is the link-local one; asked for when the address is
    // built, after the profiles were looked at.
    auto host = [&]() -> std::string {
        const LiveViewHost picked = PickLiveViewHost(device, search_.SelectedRowAddress());
        if (picked.linkLocal)
            ShowLinkLocalWarning();
        return picked.host;
    };
    if (mode == kStreamProfiles) {
        // The highest enabled profile; when none is, the viewer keeps its previous address.
        for (int n = 9; n >= 1; --n) {
            if (CloseRequested())
                return;
            if (RunBlocking([&] { return QueryProfileEnabled(*session, n); }) == 1) {
                cam->SetMediaURL(QString::fromStdString(RtspAddress(host(), mode, n)));
                break;
            }
        }
    } else {
        frame_.SetProgress(40);
        cam->SetMediaURL(QString::fromStdString(RtspAddress(host(), mode)));
    }

    frame_.HideProgressPanel();
    // The pause. The module's load, begun at the click, is over by its start (or waited for
    // then); the player is made at once, so that Play finds it ready.
    RunBlocking([cam] {
        LoadedViewerApi();
        PostToWindow([cam] { cam->MakePlayerNow(); });
        if (Services().sleep)
            Services().sleep(500);
    });
    if (CloseRequested())
        return;
    frame_.SetProgress(45);
    cam->SetMediaUsername(frame_.UserNameText());
    cam->SetMediaPassword(frame_.PasswordText());
    cam->Play();
    frame_.FocusDeviceList();
}

void LiveViewPage::CamConnected() {
    c_.lbConnect->setText(QStringLiteral("Success"));
    camConnected_ = true;
}

void LiveViewPage::CamError() {
    c_.lbConnect->setText(QStringLiteral("Fail"));
}

void LiveViewPage::CamDisconnected() {
    camConnected_ = false;
}

} // namespace seekmark
