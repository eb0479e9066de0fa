/*
 * Draws a title bar with an icon, a caption, and minimise and close buttons, and lets the user
 * drag the window by it. Button clicks are forwarded to the bar's MinimiseClicked and
 * CloseClicked. resizeEvent lays out the children from the bar's height. The mouse handlers share
 * dragging_ and dragOffset_ for a manual move when the platform starts no system move.
 */
#include "platform/SkinTitleBar.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace seekmark {

SkinTitleBar::SkinTitleBar(QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), caption_(new QLabel(this)),
      minimise_(new QToolButton(this)), close_(new QToolButton(this)) {
    caption_->setObjectName(QStringLiteral("suiForm1Caption"));
    // Plain text, so a caption containing markup is shown as written.
    caption_->setTextFormat(Qt::PlainText);
    minimise_->setObjectName(QStringLiteral("suiForm1Minimise"));
    close_->setObjectName(QStringLiteral("suiForm1Close"));
    minimise_->setAccessibleName(tr("Minimise"));
    close_->setAccessibleName(tr("Close"));
    minimise_->setToolTip(tr("Minimise"));
    close_->setToolTip(tr("Close"));
    for (QToolButton* b : {minimise_, close_}) {
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus); // the window's own shortcuts minimise and close
    }
    connect(minimise_, &QToolButton::clicked, this, &SkinTitleBar::MinimiseClicked);
    connect(close_, &QToolButton::clicked, this, &SkinTitleBar::CloseClicked);
}

void SkinTitleBar::SetCaption(const QString& caption) {
    caption_->setText(caption);
    setAccessibleDescription(caption);
}

void SkinTitleBar::SetIcon(const QIcon& icon) {
    icon_->setPixmap(icon.pixmap(16, 16));
}

void SkinTitleBar::SetButtonPictures(const QIcon& minimise, const QIcon& close) {
    minimise_->setIcon(minimise);
    close_->setIcon(close);
}

void SkinTitleBar::resizeEvent(QResizeEvent*) {
    const int h = height();
    icon_->setGeometry(4, (h - 16) / 2, 16, 16);
    // Buttons are square, as wide as the bar is tall: a 600×24 bar puts close at x 574 and
    // minimise at x 548, and the caption runs from x 24 with width 520, ending 4 pixels before
    // minimise.
    close_->setGeometry(width() - h - 2, 0, h, h);
    minimise_->setGeometry(width() - 2 * h - 4, 0, h, h);
    caption_->setGeometry(24, 0, minimise_->x() - 28, h);
}

void SkinTitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(248, 251, 255));
    g.setColorAt(1, QColor(214, 228, 245));
    p.fillRect(rect(), g);
    p.setPen(QColor(170, 190, 215));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

void SkinTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Where the platform can move the window itself (Wayland needs it), let it.
    if (QWindow* w = window()->windowHandle(); w && w->startSystemMove())
        return;
    dragging_ = true;
    // The offset from the frame's top-left keeps the grabbed point under the cursor while
    // mouseMoveEvent moves the window.
    dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void SkinTitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_)
        window()->move(event->globalPosition().toPoint() - dragOffset_);
}

void SkinTitleBar::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}

} // namespace seekmark
