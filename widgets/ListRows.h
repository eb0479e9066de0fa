#pragma once
// The look of the window's two lists: blue rows with white text, the selected row in amber with
// dark navy text, and the keyboard focus as a frame around the whole current row.

#include <QStyledItemDelegate>

class QTreeWidget;

namespace seekmark {

// The list's colours, in an active and an inactive window alike.
void ColourList(QTreeWidget* list);

// Draws the list's rows as the style does, then the focus frame around the whole current row
// (the style's own focus rectangle marks one cell only, and the skin turns it off).
class ListRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace seekmark
