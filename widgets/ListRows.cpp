#include "widgets/ListRows.h"

#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>

namespace seekmark {

namespace {

const QColor kListColour(13, 92, 171);
// The selected row: amber with dark navy text, a colour no row of the blue list has otherwise, in
// an active and an inactive window alike (the selection stays visible without the focus). The
// skin's style sheet uses the same two colours.
const QColor kSelectionColour(255, 201, 64);
const QColor kSelectionTextColour(10, 37, 64);
// The keyboard focus: a frame around the whole current row, navy on the amber selection and
// white on an unselected row.
constexpr int kFocusFrameWidth = 2;

} // namespace

void ColourList(QTreeWidget* list) {
    QPalette p = list->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, kListColour);
        p.setColor(group, QPalette::AlternateBase, kListColour);
        p.setColor(group, QPalette::Text, Qt::white);
        p.setColor(group, QPalette::Highlight, kSelectionColour);
        p.setColor(group, QPalette::HighlightedText, kSelectionTextColour);
    }
    list->setPalette(p);
}

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);

    const auto* view = qobject_cast<const QTreeView*>(option.widget);
    if (!view || !view->hasFocus())
        return;
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || current.row() != index.row() || current.parent() != index.parent())
        return;
    const QHeaderView* header = view->header();
    int firstVisual = header->count();
    int lastVisual = -1;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        firstVisual = std::min(firstVisual, header->visualIndex(column));
        lastVisual = std::max(lastVisual, header->visualIndex(column));
    }
    const int visual = header->visualIndex(index.column());
    const QColor colour =
        (option.state & QStyle::State_Selected) ? kSelectionTextColour : QColor(Qt::white);
    const QRect r = option.rect;
    const int w = kFocusFrameWidth;
    painter->save();
    painter->fillRect(QRect(r.left(), r.top(), r.width(), w), colour);
    painter->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), colour);
    if (visual == firstVisual)
        painter->fillRect(QRect(r.left(), r.top(), w, r.height()), colour);
    if (visual == lastVisual)
        painter->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), colour);
    painter->restore();
}

} // namespace seekmark
