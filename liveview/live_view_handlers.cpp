// The live view: check the camera, build its stream address, hand it to the viewer; and the
// viewer's events in the information panel.

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>

#include "app/AppServices.h"
#include "app/FlowSteps.h"
#include "app/Unit1.h"
#include "camhttp/camera_operations.h"
#include "discovery/device_table.h"
#include "discovery/list_compare.h"
#include "hostnet/hostnet_state.h"
#include "liveview/live_view_addresses.h"
#include "ui_Unit1.h"

namespace seekmark {

void TForm1::sbLinkClick() {
    if (OperationRunning())
        return;
    OperationScope operation;
    if (!CredentialsCanBeSent())
        return;
    Ui::TForm1& c = *ui;
    c.Cam->Stop();
    c.pbProgress->setValue(0);
    c.Label30->setText(QStringLiteral("Connecting..."));
    c.Panel1->raise();
    c.Panel1->show();
    PumpEvents();

    SetProgress(10);
    std::optional<CameraSession> session = CurrentCameraSession(CameraHooksOfWindow());
    const int mode =
        session ? RunBlocking([&] { return CheckCameraLogin(*session); }) : kStreamUnreachable;
    SetProgress(30);
    if (!session) { // no camera selected: nothing to connect to
        SetProgress(40);
        ShowMessage(QStringLiteral("Connect fail!"), QStringLiteral("Network"),
                    QMessageBox::Warning);
        c.Panel1->hide();
        return;
    }
    DeviceRecord& device = session->device;

    // The transport is set for every outcome, before the outcome is looked at.
    if (UsesHttps(device)) {
        c.Cam->SetRTSPStream(QStringLiteral("HTTPS"));
        c.Cam->SetHttpsPort(device.HttpsPort);
    } else {
        c.Cam->SetRTSPStream(QStringLiteral("HTTP"));
        c.Cam->SetHttpPort(80);
    }

    if (mode == kStreamUnauthorized) {
        SetProgress(40);
        ShowMessage(QStringLiteral("Password is incorrect"), QStringLiteral("Unauthorized"),
                    QMessageBox::Warning);
        c.edPass->setFocus();
        c.edPass->selectAll();
        c.Panel1->hide();
        return;
    }
    if (mode != kStreamMpQvga && mode != kStreamMpeg4 && mode != kStreamProfiles) {
        SetProgress(40);
        ShowMessage(QStringLiteral("Connect fail!"), QStringLiteral("Network"),
                    QMessageBox::Warning);
        c.Panel1->hide();
        return;
    }

    // The host: the selected row's address, or the link-local one (with its warning).
    auto host = [&]() -> std::string {
        if (!device.UsePrimaryAddress) {
            ShowLinkLocalWarning();
            return FormatIpv4(device.AutoIpAddress);
        }
        const QList<QTreeWidgetItem*> selected = c.lvList->selectedItems();
        if (!selected.isEmpty())
            return selected.first()->text(kAddressColumn).toStdString();
        return FormatIpv4(device.IpAddress);
    };
    if (mode == kStreamProfiles) {
        // The highest enabled profile; when none is, the viewer keeps its previous address.
        for (int n = 9; n >= 1; --n) {
            if (RunBlocking([&] { return QueryProfileEnabled(*session, n); }) == 1) {
                c.Cam->SetMediaURL(QString::fromStdString(RtspAddress(host(), mode, n)));
                break;
            }
        }
    } else {
        SetProgress(40);
        c.Cam->SetMediaURL(QString::fromStdString(RtspAddress(host(), mode)));
    }

    PumpEvents();
    c.Panel1->hide();
    if (Services().sleep)
        RunBlocking([] { Services().sleep(500); });
    SetProgress(45);
    c.Cam->SetMediaUsername(c.edUserName->text());
    c.Cam->SetMediaPassword(c.edPass->text());
    c.Cam->Play();
    c.lvList->setFocus();
}

void TForm1::CamConnected() {
    ui->lbConnect->setText(QStringLiteral("Success"));
    camConnected_ = true;
}

void TForm1::CamError() {
    ui->lbConnect->setText(QStringLiteral("Fail"));
}

void TForm1::CamDisconnected() {
    camConnected_ = false;
}

} // namespace seekmark
