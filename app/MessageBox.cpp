#include "app/MessageBox.h"

#include <QFile>
#include <QTextStream>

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
    // The end-to-end tests run the real program where nobody can click: with this variable set
    // every box is written to the named file, one line of title and text, and answered with its
    // first button.
    if (const QString path = qEnvironmentVariable("SEEKMARK_RECORD_MESSAGES"); !path.isEmpty()) {
        QFile log(path);
        if (log.open(QIODevice::Append | QIODevice::Text))
            QTextStream(&log) << title << '\t' << text << '\n';
        for (int b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1) {
            if (buttons & b)
                return static_cast<QMessageBox::StandardButton>(b);
        }
        return QMessageBox::NoButton;
    }
    QMessageBox box(icon, title, text, buttons, owner);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    Handler() = std::move(handler);
}

} // namespace seekmark
