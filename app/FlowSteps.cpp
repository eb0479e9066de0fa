// The steps the window's flows share. The TForm1 members here are declared in app/Unit1.h.

#include "app/FlowSteps.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QThread>

#include <thread>

#include "app/Unit1.h"
#include "camhttp/camera_get.h"
#include "discovery/device_table.h"
#include "liveview/live_view_addresses.h"
#include "ui_Unit1.h"

namespace seekmark {

namespace {

// Set while any OperationScope lives; read by the input filter and OperationRunning.
bool g_operationRunning = false;

// Close is counted as input too, so a close event aimed at the main window is dropped while an
// operation runs.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// Drops user input to the main window while an operation runs.
class InputHoldOff : public QObject {
public:
    // Swallows an event only when all three hold and the widget lies in the main window; other
    // top-level windows, such as message boxes opened during an operation, still get input.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!g_operationRunning || !IsUserInput(event->type()) || !watched->isWidgetType())
            return false;
        TForm1* form = Form1();
        auto* widget = static_cast<QWidget*>(watched);
        return form && widget->window() == form;
    }
};

// One filter instance, so the installEventFilter and removeEventFilter calls act on the same
// object.
InputHoldOff& HoldOff() {
    static InputHoldOff filter;
    return filter;
}

} // namespace

void PumpEvents() {
    QCoreApplication::processEvents();
}

// Only the first of nested scopes installs the filter; inner scopes find the flag already set and
// leave both the filter and the flag to the outer one.
OperationScope::OperationScope() : outermost_(!g_operationRunning) {
    if (outermost_ && qApp)
        qApp->installEventFilter(&HoldOff());
    g_operationRunning = true;
}

// An inner scope ending keeps the operation marked as running; only the outermost clears it.
OperationScope::~OperationScope() {
    if (!outermost_)
        return;
    g_operationRunning = false;
    if (qApp)
        qApp->removeEventFilter(&HoldOff());
}

bool OperationRunning() {
    return g_operationRunning;
}

// The work runs on its own thread while a local event loop keeps the window serving posted steps;
// exec returns once the queued quit arrives, and the join after it keeps the reference captures
// valid until the thread ends.
void RunBlockingWork(const std::function<void()>& work) {
    QEventLoop loop;
    QPointer<QEventLoop> target(&loop);
    std::thread worker([&] {
        work();
        // Queued behind every step the work posted, so those run before the loop ends.
        QMetaObject::invokeMethod(
            qApp,
            [target] {
                if (target)
                    target->quit();
            },
            Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

void PostToWindow(std::function<void()> step) {
    if (QThread::currentThread() == qApp->thread()) {
        step();
        return;
    }
    QMetaObject::invokeMethod(qApp, std::move(step), Qt::QueuedConnection);
}

// Latin-1 maps each byte to the code point of the same value; for example, byte 0xE9 becomes
// U+00E9.
QString CameraText(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The inverse of CameraText: each UTF-16 unit up to U+00FF becomes one byte, and a single unit
// above that (for example U+20AC, or any surrogate) makes the whole result empty.
std::optional<std::string> CameraBytes(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar ch : text) {
        if (ch.unicode() > 0xFF)
            return std::nullopt;
        bytes.push_back(static_cast<char>(ch.unicode()));
    }
    return bytes;
}

// Both fields must convert; a bad user name and a bad password give the same empty result.
std::optional<CameraCredentials> TForm1::CredentialsOfWindow() const {
    auto user = CameraBytes(ui->edUserName->text());
    auto password = CameraBytes(ui->edPass->text());
    if (!user || !password)
        return std::nullopt;
    return CameraCredentials{std::move(*user), std::move(*password)};
}

// An index of -1, or any index at or past kMaxDevices, gives null instead of a table entry.
DeviceRecord* TForm1::SelectedDevice() {
    DeviceTables& tables = TheDeviceTables();
    const int index = tables.CurrentDeviceIndex;
    if (index < 0 || index >= kMaxDevices)
        return nullptr;
    return &tables.DeviceTable[index];
}

// On failure the password field is focused and selected even when only the user name held a
// character above U+00FF.
bool TForm1::CredentialsCanBeSent() {
    if (CredentialsOfWindow())
        return true;
    ShowMessage(QString::fromLatin1(kUnsupportedCharactersMessage), QStringLiteral("Error"),
                QMessageBox::Critical);
    ui->edPass->setFocus();
    ui->edPass->selectAll();
    return false;
}

// The credentials are captured by value once, so every exchange of the operation sends the same
// texts; a refused conversion leaves them empty.
CameraHooks TForm1::CameraHooksOfWindow() {
    CameraHooks hooks;
    // Cameras take single-byte texts. The fields are read here, on the window's thread, for the
    // exchanges of one operation: no input reaches them while it runs. The flows refuse texts
    // without such bytes first (CredentialsCanBeSent).
    const CameraCredentials credentials = CredentialsOfWindow().value_or(CameraCredentials{});
    hooks.credentials = [credentials] { return credentials; };
    // From a worker thread this does nothing, since pending events may only be run on the window's
    // thread.
    hooks.processEvents = [] {
        if (QThread::currentThread() == qApp->thread())
            PumpEvents();
    };
    QPointer<TForm1> self(this);
    // The progress step is posted to the window's thread, and the guarded pointer skips it if the
    // window has been destroyed before it runs.
    hooks.setProgress = [self](int position) {
        PostToWindow([self, position] {
            if (self)
                self->SetProgress(position);
        });
    };
    return hooks;
}

void TForm1::ShowLinkLocalWarning() {
    ShowMessage(QString::fromLatin1(kLinkLocalWarning), QStringLiteral("Orvane II"),
                QMessageBox::Warning);
}

// Pumping lets the bar repaint while a step blocks the window's thread.
void TForm1::SetProgress(int position) {
    ui->pbProgress->setValue(position);
    PumpEvents();
}

} // namespace seekmark
