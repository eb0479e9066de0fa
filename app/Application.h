#pragma once
// The application object: an exception that escapes an event handler is shown in a message box
// (its text, or an empty one for an exception of no known kind), and the program then ends with
// exit code 0.

#include <QApplication>

#include "window/FlowSteps.h"

namespace seekmark {

class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void Fail(const QString& text);
};

} // namespace seekmark
