// The steps the window's flows share. The TForm1 members here are declared in app/Unit1.h.

#include "app/FlowSteps.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>

#include "app/Unit1.h"
#include "camhttp/camera_get.h"
#include "liveview/live_view_addresses.h"
#include "ui_Unit1.h"

namespace seekmark {

namespace {
bool g_operationRunning = false;
} // namespace

void PumpEvents() {
    QCoreApplication::processEvents();
}

OperationScope::OperationScope() : outermost_(!g_operationRunning) {
    g_operationRunning = true;
}

OperationScope::~OperationScope() {
    if (outermost_)
        g_operationRunning = false;
}

bool OperationRunning() {
    return g_operationRunning;
}

CameraHooks TForm1::CameraHooksOfWindow() {
    CameraHooks hooks;
    // Cameras take single-byte texts; the fields are read anew for every exchange.
    hooks.credentials = [this] {
        return CameraCredentials{ui->edUserName->text().toLatin1().toStdString(),
                                 ui->edPass->text().toLatin1().toStdString()};
    };
    hooks.processEvents = [] { PumpEvents(); };
    hooks.setProgress = [this](int position) { SetProgress(position); };
    return hooks;
}

void TForm1::ShowLinkLocalWarning() {
    ShowMessage(QString::fromLatin1(kLinkLocalWarning), QStringLiteral("Orvane II"),
                QMessageBox::Warning);
}

void TForm1::SetProgress(int position) {
    ui->pbProgress->setValue(position);
    PumpEvents();
}

} // namespace seekmark
