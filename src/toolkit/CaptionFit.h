#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <optional>

class QPaintDevice;

namespace tk {

// The font to draw a caption in so that it shows whole in the area: the font itself when the caption fits,
// else the same font just small enough that it fits. `flags` are the drawing flags Qt draws the caption with
// (alignment, mnemonic handling, Qt::TextWordWrap for a caption that may take several lines). Measured for
// `device` (the control itself), so that a screen with another resolution gets its own answer.
QFont FittedFont(const QFont& font, const QString& caption, const QRect& area, int flags,
                 const QPaintDevice* device);

// The fitted font of a control's caption, measured again only when something it depends on changed: a
// control is painted far more often than its caption, font or size change.
class CaptionFit
{
public:
    QFont Font(const QFont& font, const QString& caption, const QRect& area, int flags,
               const QPaintDevice* device);

private:
    struct Measured
    {
        QFont font;
        QString caption;
        QRect area;
        int flags = 0;
        int dpi = 0;
        bool operator==(const Measured&) const = default;
    };
    std::optional<Measured> measured_;
    QFont fitted_;
};

} // namespace tk
