/*
 * Stores a pixmap, repaints on each change, and stretches it over the whole widget; a null pixmap
 * paints nothing.
 */
#include "platform/PicturePanel.h"

#include <QPainter>

namespace seekmark {

PicturePanel::PicturePanel(QWidget* parent) : QWidget(parent) {}

void PicturePanel::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void PicturePanel::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(rect(), picture_);
}

} // namespace seekmark
