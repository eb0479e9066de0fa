#pragma once
// What every flow of the window shares: letting pending window events run at the flows' fixed
// points, the progress steps, the link-local warning, the window's part in a camera exchange, and
// the "operation in progress" state that keeps a second operation from starting inside a first.

namespace seekmark {

// Lets the window's pending events run once.
void PumpEvents();

// Marks an operation of the window as running for as long as it lives. Operations do not nest:
// a handler that starts one begins with `if (OperationRunning()) return;`.
class OperationScope {
public:
    OperationScope();
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    bool outermost_;
};

// Whether an operation of the window is running.
bool OperationRunning();

} // namespace seekmark
