/*
 * Acts as an event filter for the main window. On any z-order change it shows only the list that
 * is in front and hides the other. A plain Enter on the device list, with a row selected, runs the
 * window's double-click handler. CollectFocusableInReadingOrder walks a widget tree by position to
 * build the tab order.
 */
#include "app/WindowKeyboard.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTreeWidget>

#include <algorithm>

#include "app/Unit1.h"

namespace seekmark {

WindowKeyboard::WindowKeyboard(TForm1& form, QTreeWidget* devices, QTreeWidget* survey)
    : QObject(&form), form_(form), devices_(devices), survey_(survey), deviceList_(devices) {}

void WindowKeyboard::ShowListInFront() {
    if (!devices_ || !survey_)
        return;
    const QObjectList& siblings = devices_->parent()->children();
    // Qt paints later siblings above earlier ones, and raise() moves a widget to the end, so the
    // higher index is the list in front.
    const bool devicesInFront = siblings.indexOf(devices_) > siblings.indexOf(survey_);
    devices_->setVisible(devicesInFront);
    survey_->setVisible(!devicesInFront);
}

bool WindowKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ZOrderChange) {
        ShowListInFront();
        return false;
    }
    if (watched == devices_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, which is masked off so it counts as plain; Shift or
        // Ctrl with Enter passes through.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            !deviceList_->selectedItems().isEmpty()) {
            form_.suitemplvListDblClick();
            return true;
        }
    }
    return false;
}

void CollectFocusableInReadingOrder(QWidget* container, std::vector<QWidget*>& out) {
    std::vector<QWidget*> children;
    for (QObject* o : container->children()) {
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            children.push_back(w);
    }
    std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    for (QWidget* w : children) {
        // A widget that takes Tab focus and has no proxy is a stop of its own; any other widget is
        // searched for stops inside it.
        if (w->focusPolicy() & Qt::TabFocus && !w->focusProxy())
            out.push_back(w);
        else
            CollectFocusableInReadingOrder(w, out);
    }
}

} // namespace seekmark
