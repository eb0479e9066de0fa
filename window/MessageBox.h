#pragma once
// Every message box of the program goes through ShowMessageBox, so that tests can record each
// box and answer it. Only code can replace the boxes (SetMessageBoxHandler): the program obeys no
// environment switch that would answer them unseen.

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>

namespace seekmark {

using MessageBoxHandler = std::function<QMessageBox::StandardButton(
    QWidget* owner, const QString& text, const QString& title, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons)>;

QMessageBox::StandardButton ShowMessageBox(QWidget* owner, const QString& text,
                                           const QString& title, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// The box ShowMessageBox shows: its text is always plain text, never markup.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& text,
                                            const QString& title, QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons);

// Replaces the real boxes; an empty handler restores them.
void SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace seekmark
