// The window's pictures (SVG, compiled in under ":/pictures/<NAME>") and the skin style sheet
// (":/skin/skin.qss"), rendered for the screen they are shown on. Use from the GUI thread only.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace seekmark {

// Renders the picture ":/pictures/<name>" (e.g. "BT_SEARCH_EN") at logicalSize device-independent
// pixels for a screen of devicePixelRatio, so it stays crisp at 200 %: the pixmap holds
// logicalSize * devicePixelRatio pixels and carries that ratio. A ratio that is not a positive
// number counts as 1. Returns a null pixmap for an unknown name, an empty size or a size too big
// to render.
QPixmap LoadPicture(const QString& name, const QSize& logicalSize, qreal devicePixelRatio);

// The picture "name" (normally "ICON_16") as an icon with 16, 32, 48 and 256 pixel renderings.
// Returns a null icon for an unknown name.
QIcon LoadIcon(const QString& name);

// The text of the skin style sheet, or an empty string if it is not compiled in.
QString LoadSkinStyleSheet();

} // namespace seekmark
