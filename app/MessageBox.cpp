/*
 * Shows message boxes through a replaceable handler: while one is set, ShowMessageBox passes every
 * call to it and returns its answer; otherwise it runs a modal QMessageBox and returns the button
 * pressed. Setting an empty handler brings the modal box back.
 */
#include "app/MessageBox.h"

namespace seekmark {

namespace {
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}
} // namespace

QMessageBox::StandardButton ShowMessageBox(QWidget* owner, const QString& text,
                                           const QString& title, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons) {
    if (Handler())
        return Handler()(owner, text, title, icon, buttons);
    QMessageBox box(icon, title, text, buttons, owner);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    Handler() = std::move(handler);
}

} // namespace seekmark
