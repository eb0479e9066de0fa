#pragma once
// What every flow of the window shares: the "operation in progress" state that keeps a second
// operation from starting inside a first, running a blocking wait off the window's thread so that
// the window keeps painting (the one way a flow waits), and the texts between bytes and widgets.

#include <QString>

class QShortcut;
class QWidget;

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace seekmark {

// The title of the program's message boxes.
inline const char* const kApplicationTitle = "Tarrow Seekmark";

// The window whose user input is held off while an operation runs (the main window).
void SetOperationWindow(QWidget* window);

// Marks an operation of the window as running for as long as it lives. Operations do not nest:
// a handler begins with
//     const OperationScope operation;
//     if (!operation)
//         return;
// and so returns at once when another operation is running. While one runs, user input to the
// operation window (mouse, keys, wheel) is dropped, so that no handler can start from a click that
// arrives while the window lets its events run; a request to close it is taken (RequestClose).
// Message boxes and dialogs the operation opens are windows of their own and take input as usual.
class OperationScope {
public:
    OperationScope();
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

    // True when this scope started the operation, false inside one that was already running.
    explicit operator bool() const { return outermost_; }

private:
    bool outermost_;
};

// Whether an operation of the window is running.
bool OperationRunning();

// The controls whose click asks to close the operation window (the title bar's close box, Exit)
// and the shortcuts of its title bar (Alt+F4, Ctrl+W, ...): while an operation runs they still
// take their mouse input and keys, so that a request to close is taken rather than dropped.
void SetCloseControls(std::vector<QWidget*> controls, std::vector<QShortcut*> shortcuts);

// A request to close the operation window while an operation runs (its close box, Alt+F4 or the
// window manager's close, Exit, a termination signal) is taken at once and never waits on a
// camera: `taken` runs at once (it shows that the request was taken), the wait in progress is
// given up unless it must run to its end (RunBlockingToEnd), and `end` runs as soon as nothing
// that must finish is under way: at once, after the wait that must finish, before the next wait
// would start, or when the operation ends, whichever comes first.
//
// `end` ends the program and does not return: a wait that was given up may still be running on
// its thread, with the objects of the flow that started it, so the program ends without
// unwinding that flow. When `end` does return (tests), a wait that was given up is let finish,
// every later wait of the operation runs as usual, and the handlers return at once as they see
// CloseRequested().
void SetCloseRequestHandlers(std::function<void()> taken, std::function<void()> end);

// Takes a request to close the operation window. True when an operation runs and the request
// was taken as above; false when none runs, and the window then closes as usual.
bool RequestClose();

// Whether a close request was taken during the operation that runs (any thread may ask): a
// handler returns at once after a wait when it was.
bool CloseRequested();

// What a close request does to a blocking wait: give it up, or let it run to its end.
enum class CloseDuringWait { GiveUp, RunToEnd };

// Runs `work` on a thread of its own and lets the window's events run until it has finished:
// the blocking socket, probe and HTTP waits of a flow happen there, in the flow's order, while
// the window repaints. `work` must not touch widgets; it may call PostToWindow. An exception
// that leaves `work` is thrown again here, on the window's thread, once the thread has ended.
// A close request taken during the wait acts on it as `onClose` says (see RequestClose).
void RunBlockingWork(const std::function<void()>& work, CloseDuringWait onClose);

template <class Work>
auto RunBlockingWith(CloseDuringWait onClose, Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
        RunBlockingWork(std::function<void()>(std::forward<Work>(work)), onClose);
    } else {
        std::optional<Result> result;
        RunBlockingWork([&] { result.emplace(work()); }, onClose);
        return std::move(*result);
    }
}

// A wait that a close request gives up: a search, a probe, a read from a camera, a pause.
template <class Work> auto RunBlocking(Work&& work) -> std::invoke_result_t<Work&> {
    return RunBlockingWith(CloseDuringWait::GiveUp, std::forward<Work>(work));
}

// A wait that a close request lets run to its end: a write to a camera (the LAN set packet, the
// form post, the wireless update) or a change to the host's addresses, which must not be cut off
// half done.
template <class Work> auto RunBlockingToEnd(Work&& work) -> std::invoke_result_t<Work&> {
    return RunBlockingWith(CloseDuringWait::RunToEnd, std::forward<Work>(work));
}

// Runs `step` on the window's thread: at once when called there, else queued in order.
void PostToWindow(std::function<void()> step);

// Text a camera or the network sent, for a widget: its bytes are single-byte code-page
// characters (read as Latin-1, one character per byte). Widgets that show such text show it as
// plain text, never as markup (the window sets every label so at construction).
QString CameraText(std::string_view bytes);

// What the user typed, as the single-byte text cameras take, or nothing when it holds a
// character that has no such byte: it is refused, never replaced or re-encoded.
std::optional<std::string> CameraBytes(const QString& text);
inline constexpr const char* kUnsupportedCharactersMessage =
    "The user name and passwords may hold only characters of the Latin-1 set, which the camera "
    "takes.";

} // namespace seekmark
