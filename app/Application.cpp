/*
 * Every event passes through notify, so catching here covers all handlers; the text of a
 * std::exception is decoded from the local 8-bit encoding.
 */
#include "app/Application.h"

#include <exception>

#include "window/MessageBox.h"

namespace seekmark {

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Fail(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Fail(QString());
    }
    // Inside this class, exit is QCoreApplication::exit, which asks the event loop to end and then
    // returns, so control reaches here and the event counts as not handled.
    return false;
}

void Application::Fail(const QString& text) {
    ShowMessageBox(nullptr, text, QString::fromLatin1(kApplicationTitle), QMessageBox::Critical);
    exit(0);
}

} // namespace seekmark
