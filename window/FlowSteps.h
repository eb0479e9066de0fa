#pragma once
// What every flow of the window shares: the "operation in progress" state that keeps a second
// operation from starting inside a first, running a blocking wait off the window's thread so that
// the window keeps painting (the one way a flow waits), and the texts between bytes and widgets.

#include <QString>

class QWidget;

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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
// operation window (mouse, keys, wheel, closing it) is dropped, so that no handler can start from
// a click that arrives while the window lets its events run; message boxes and dialogs the
// operation opens are windows of their own and take input as usual.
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

// Runs `work` on a thread of its own and lets the window's events run until it has finished:
// the blocking socket, probe and HTTP waits of a flow happen there, in the flow's order, while
// the window repaints. `work` must not touch widgets; it may call PostToWindow. An exception
// that leaves `work` is thrown again here, on the window's thread, once the thread has ended.
void RunBlockingWork(const std::function<void()>& work);

template <class Work> auto RunBlocking(Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
        RunBlockingWork(std::function<void()>(std::forward<Work>(work)));
    } else {
        std::optional<Result> result;
        RunBlockingWork([&] { result.emplace(work()); });
        return std::move(*result);
    }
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
