/*
 * A flat push button that paints its own picture, a pressed tint, a bold label and a focus frame.
 * The picture comes either from fixed pixmaps or from sources resolved at paint time for the
 * widget's size and pixel ratio, and setting one kind clears the other. An open section draws the
 * label in blue unless the button is disabled.
 */
#include "widgets/ImageButton.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <utility>

namespace seekmark {

ImageButton::ImageButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setFocusPolicy(Qt::StrongFocus);
}

void ImageButton::SetPictures(const QPixmap& normal, const QPixmap& disabled) {
    // The sources are cleared so that PictureAt falls back to the pixmaps just given.
    normalSource_ = nullptr;
    disabledSource_ = nullptr;
    normal_ = normal;
    disabled_ = disabled;
    update();
}

void ImageButton::SetPictureSources(PictureSource normal, PictureSource disabled) {
    normalSource_ = std::move(normal);
    disabledSource_ = std::move(disabled);
    // The pixmaps are emptied so that an earlier picture cannot be drawn once sources are set.
    normal_ = QPixmap();
    disabled_ = QPixmap();
    update();
}

void ImageButton::SetSectionOpen(bool open) {
    sectionOpen_ = open;
    update();
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ratio is passed along with the size so a source can produce a picture for the painted
    // resolution.
    const qreal ratio = PaintPixelRatio(p);
    const QPixmap& picture = isEnabled() ? PictureAt(normalSource_, normal_, size(), ratio)
                                         : PictureAt(disabledSource_, disabled_, size(), ratio);
    // A null picture is skipped, and the label is still drawn.
    if (!picture.isNull())
        p.drawPixmap(rect(), picture);
    if (isDown())
        p.fillRect(rect().adjusted(2, 2, -2, -2), QColor(0, 40, 90, 28));

    QColor ink = sectionOpen_ ? QColor(0, 0, 255) : QColor(0, 0, 0);
    // The disabled grey overrides the open blue.
    if (!isEnabled())
        ink = QColor(150, 155, 165);
    p.setPen(ink);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    // The picture's glyph takes the left 30 pixels.
    p.drawText(rect().adjusted(34, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, text());

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

} // namespace seekmark
