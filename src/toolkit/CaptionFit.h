#pragma once

#include <QFont>

class QRect;
class QString;

namespace tk {

// The font to draw a caption in so that it shows whole in the area: the font itself when the caption fits,
// else the same font just small enough that it fits with a pixel to spare. `flags` are the drawing flags
// (alignment, Qt::TextWordWrap for a caption that may take several lines).
QFont FittedFont(const QFont& font, const QString& caption, const QRect& area, int flags);

} // namespace tk
