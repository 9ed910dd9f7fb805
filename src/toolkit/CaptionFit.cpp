#include "CaptionFit.h"

#include <QFontMetricsF>
#include <QPaintDevice>

namespace tk {

namespace {

bool fits(const QFont& font, const QString& caption, const QRect& area, int flags, const QPaintDevice* device)
{
    const QRectF needed = QFontMetricsF(font, device).boundingRect(QRectF(area), flags, caption);
    // Qt wraps a caption within the area's width, so a wrapped one fits when it keeps to the area (a word
    // wider than the area breaks that). A single line needs a pixel to spare in width, for the last letter's
    // overhang, but may reach past the height without losing a letter.
    if (flags & Qt::TextWordWrap)
        return needed.width() <= area.width() && needed.height() <= area.height();
    return needed.width() <= area.width() - 1;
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

QFont FittedFont(const QFont& font, const QString& caption, const QRect& area, int flags,
                 const QPaintDevice* device)
{
    if (caption.isEmpty() || area.isEmpty() || fits(font, caption, area, flags, device))
        return font;
    QFont smaller = font;
    while (shrink(smaller)) {
        if (fits(smaller, caption, area, flags, device))
            return smaller;
    }
    return smaller;
}

QFont CaptionFit::Font(const QFont& font, const QString& caption, const QRect& area, int flags,
                       const QPaintDevice* device)
{
    Measured now{font, caption, area, flags, device ? device->logicalDpiY() : 0};
    if (measured_ != now) {
        fitted_ = FittedFont(font, caption, area, flags, device);
        measured_ = std::move(now);
    }
    return fitted_;
}

} // namespace tk
