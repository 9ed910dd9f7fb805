#include "CaptionFit.h"

#include <QFontMetrics>
#include <QRect>
#include <QString>

namespace tk {

namespace {

bool fits(const QFont& font, const QString& caption, const QRect& area, int flags)
{
    const QRect needed = QFontMetrics(font).boundingRect(area, flags, caption);
    // A single line may reach past the area's height without losing a letter; a wrapped one may not.
    const bool heightFits = !(flags & Qt::TextWordWrap) || needed.height() <= area.height();
    return needed.width() < area.width() && heightFits;
}

// One step smaller: a pixel for a font sized in pixels, a quarter point for one sized in points.
bool shrink(QFont& font)
{
    if (font.pixelSize() > 1) {
        font.setPixelSize(font.pixelSize() - 1);
        return true;
    }
    if (font.pixelSize() <= 0 && font.pointSizeF() > 1.0) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        return true;
    }
    return false;
}

} // namespace

QFont FittedFont(const QFont& font, const QString& caption, const QRect& area, int flags)
{
    if (caption.isEmpty() || area.isEmpty() || fits(font, caption, area, flags))
        return font;
    QFont smaller = font;
    while (shrink(smaller)) {
        if (fits(smaller, caption, area, flags))
            return smaller;
    }
    return smaller;
}

} // namespace tk
