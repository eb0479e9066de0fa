// The steps the window's flows share.

#include "window/FlowSteps.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <exception>
#include <thread>

namespace seekmark {

namespace {

bool g_operationRunning = false;
QPointer<QWidget> g_operationWindow;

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

// Drops user input to the operation window while an operation runs.
class InputHoldOff : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!g_operationRunning || !IsUserInput(event->type()) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        return g_operationWindow && widget->window() == g_operationWindow;
    }
};

InputHoldOff& HoldOff() {
    static InputHoldOff filter;
    return filter;
}

} // namespace

void SetOperationWindow(QWidget* window) {
    g_operationWindow = window;
}

OperationScope::OperationScope() : outermost_(!g_operationRunning) {
    if (outermost_ && qApp)
        qApp->installEventFilter(&HoldOff());
    g_operationRunning = true;
}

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

void RunBlockingWork(const std::function<void()>& work) {
    QEventLoop loop;
    QPointer<QEventLoop> target(&loop);
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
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
    if (failure)
        std::rethrow_exception(failure);
}

void PostToWindow(std::function<void()> step) {
    if (QThread::currentThread() == qApp->thread()) {
        step();
        return;
    }
    QMetaObject::invokeMethod(qApp, std::move(step), Qt::QueuedConnection);
}

QString CameraText(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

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

} // namespace seekmark
