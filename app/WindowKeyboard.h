#pragma once
// Keyboard use of the main window beyond its handlers: Enter on a device row, the list in front,
// and the tab order in reading order.

#include <QObject>
#include <QPointer>

#include <vector>

class QTreeWidget;
class QWidget;

namespace seekmark {

class TForm1;

// Keyboard use of the window that has no handler of its own: Enter on a row of the device list
// does what a double click does, and of the two lists at the same place only the one in front is
// shown, so the covered one is neither in the tab order nor in the accessibility tree. The flows
// bring a list to the front with raise(); this follows them.
class WindowKeyboard : public QObject {
public:
    WindowKeyboard(TForm1& form, QTreeWidget* devices, QTreeWidget* survey);

    void ShowListInFront();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm1& form_;
    // Guarded: the window's destruction deletes the lists while events still arrive.
    QPointer<QWidget> devices_;
    QPointer<QWidget> survey_;
    QTreeWidget* deviceList_;
};

// The widgets that take the keyboard focus inside `container`, in reading order: top to bottom,
// then left to right, each compound widget (an address box) with its fields.
void CollectFocusableInReadingOrder(QWidget* container, std::vector<QWidget*>& out);

} // namespace seekmark
