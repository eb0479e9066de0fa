#pragma once
// A panel of the window's skin that draws a background picture under its children.

#include <QPixmap>
#include <QWidget>

namespace seekmark {

class PicturePanel : public QWidget {
    Q_OBJECT
public:
    explicit PicturePanel(QWidget* parent = nullptr);
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

} // namespace seekmark
