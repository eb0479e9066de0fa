// The steps the window's flows share.

#include "window/FlowSteps.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace seekmark {

namespace {

bool g_operationRunning = false;
QPointer<QWidget> g_operationWindow;
std::vector<QPointer<QWidget>> g_closeControls;
std::vector<QPointer<QShortcut>> g_titleBarShortcuts;

// The close request of the running operation. Set and read on the window's thread; waits may ask
// for it from their own (a listen's stop rule).
std::atomic<bool> g_closeRequested{false};
// Whether `end` ran for it.
bool g_closeEnded = false;
std::function<void()> g_closeTaken;
std::function<void()> g_closeEnd;

// The blocking wait whose event loop runs, if any.
struct RunningWait {
    QEventLoop* loop;
    CloseDuringWait onClose;
};
RunningWait* g_runningWait = nullptr;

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

bool IsMouseButton(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick;
}

bool IsCloseControl(const QWidget* widget) {
    return std::any_of(g_closeControls.begin(), g_closeControls.end(),
                       [widget](const QPointer<QWidget>& control) { return control == widget; });
}

// Whether a key event is one of the title bar's shortcuts (close, minimise).
bool IsTitleBarShortcut(const QKeyEvent& event) {
    const QKeySequence pressed(event.keyCombination());
    return std::any_of(g_titleBarShortcuts.begin(), g_titleBarShortcuts.end(),
                       [&pressed](const QPointer<QShortcut>& shortcut) {
                           return shortcut && shortcut->keys().contains(pressed);
                       });
}

// Drops user input to the operation window while an operation runs; a request to close the
// window is taken instead, and the close controls and the title bar's shortcuts work as usual.
class InputHoldOff : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (!g_operationRunning || !IsUserInput(type) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!g_operationWindow || widget->window() != g_operationWindow)
            return false;
        if (type == QEvent::Close && widget == g_operationWindow) {
            // Not closed now: the program ends as soon as nothing that must finish runs.
            event->ignore();
            RequestClose();
            return true;
        }
        if (IsMouseButton(type) && IsCloseControl(widget))
            return false;
        if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) &&
            IsTitleBarShortcut(static_cast<const QKeyEvent&>(*event)))
            return false;
        return true;
    }
};

InputHoldOff& HoldOff() {
    static InputHoldOff filter;
    return filter;
}

// Runs `end` for a close request taken during the operation, once; in the program it does not
// return.
void EndForCloseRequest() {
    if (!g_closeRequested || g_closeEnded)
        return;
    g_closeEnded = true;
    if (g_closeEnd)
        g_closeEnd();
}

} // namespace

void SetOperationWindow(QWidget* window) {
    g_operationWindow = window;
}

void SetCloseControls(std::vector<QWidget*> controls, std::vector<QShortcut*> shortcuts) {
    g_closeControls.assign(controls.begin(), controls.end());
    g_titleBarShortcuts.assign(shortcuts.begin(), shortcuts.end());
}

void SetCloseRequestHandlers(std::function<void()> taken, std::function<void()> end) {
    g_closeTaken = std::move(taken);
    g_closeEnd = std::move(end);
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
    if (!g_closeRequested)
        return;
    // The operation ended before `end` ran (the request came while a dialog of the operation was
    // open, say): the program ends now. Where `end` returns, nothing of the operation is left.
    EndForCloseRequest();
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    g_closeRequested = false;
    g_closeEnded = false;
}

bool OperationRunning() {
    return g_operationRunning;
}

bool RequestClose() {
    if (!g_operationRunning)
        return false;
    if (g_closeRequested)
        return true;
    g_closeRequested = true;
    if (g_closeTaken)
        g_closeTaken();
    if (g_runningWait) {
        if (g_runningWait->onClose == CloseDuringWait::GiveUp)
            g_runningWait->loop->quit();
    } else if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        // A question of the operation (a termination signal reaches the program while one is
        // open): it goes unanswered, and the operation ends.
        dialog->reject();
    }
    return true;
}

bool CloseRequested() {
    return g_closeRequested;
}

void RunBlockingWork(const std::function<void()>& work, CloseDuringWait onClose) {
    // A close request taken before this wait: the program ends rather than start it.
    EndForCloseRequest();

    QEventLoop loop;
    QPointer<QEventLoop> target(&loop);
    // Set once the steps the work posted have all run (its last post comes behind them).
    const auto stepsRan = std::make_shared<std::atomic<bool>>(false);
    std::exception_ptr failure;
    std::thread worker([&, stepsRan] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued behind every step the work posted, so those run before the loop ends.
        QMetaObject::invokeMethod(
            qApp,
            [target, stepsRan] {
                *stepsRan = true;
                if (target)
                    target->quit();
            },
            Qt::QueuedConnection);
    });
    RunningWait running{&loop, onClose};
    RunningWait* const outer = std::exchange(g_runningWait, &running);
    loop.exec();
    g_runningWait = outer;
    // A wait given up for a close request: the program ends while its thread still runs.
    if (onClose == CloseDuringWait::GiveUp)
        EndForCloseRequest();
    worker.join();
    // The loop was left before the work's steps all ran (a close request, the application
    // quitting): they run now, while the flow's objects that they use still exist.
    if (!*stepsRan)
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    // A close request taken during a wait that ran to its end.
    EndForCloseRequest();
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
