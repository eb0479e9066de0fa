#include "window/MessageBox.h"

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
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(owner, text, title, icon, buttons);
    return static_cast<QMessageBox::StandardButton>(box->exec());
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& text,
                                            const QString& title, QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons) {
    auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, owner);
    // Texts may carry what a camera sent: never read as markup.
    box->setTextFormat(Qt::PlainText);
    // A message's text can be selected and copied: an address to type elsewhere, an error to
    // pass on.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return box;
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    Handler() = std::move(handler);
}

} // namespace seekmark
