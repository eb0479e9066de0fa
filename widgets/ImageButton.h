#pragma once
// A picture button of the window's skin: a normal and a disabled picture, the caption drawn on
// top after the picture's glyph, and a font colour that tells whether its section is open.

#include <QPixmap>
#include <QPushButton>

#include "widgets/PicturePanel.h"

namespace seekmark {

class ImageButton : public QPushButton {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);

    void SetPictures(const QPixmap& normal, const QPixmap& disabled);
    // The pictures drawn from the sources at the ratio of every paint, so they stay sharp.
    void SetPictureSources(PictureSource normal, PictureSource disabled);
    // Blue while the button's section is open, black otherwise.
    void SetSectionOpen(bool open);
    bool SectionOpen() const { return sectionOpen_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PictureSource normalSource_;
    PictureSource disabledSource_;
    QPixmap normal_;
    QPixmap disabled_;
    bool sectionOpen_ = false;
};

} // namespace seekmark
