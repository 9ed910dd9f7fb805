#include "Contrast.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tk {

namespace {

double linearChannel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// The first colour of the text's hue and saturation, stepping its lightness away from the text's own in the
// direction given (+1 lighter, -1 darker), that reads on the background. The steps are finer than one level
// of a channel, so no colour between two candidates is skipped.
std::optional<QColor> firstReadable(const QColor& text, int direction, const QColor& background)
{
    constexpr int steps = 4 * 255;
    const QColor hsl = text.toHsl();
    const int from = int(std::lround(hsl.lightnessF() * steps));
    for (int step = from; step >= 0 && step <= steps; step += direction) {
        // Judged as it will be drawn: eight bits a channel.
        const QColor candidate =
            QColor(QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(step) / steps).rgb());
        if (ContrastRatio(candidate, background) >= kReadableContrast)
            return candidate;
    }
    return std::nullopt;
}

// Applies the readable colour to the control's text roles, and again after each palette change.
class ReadableText : public QObject
{
public:
    ReadableText(QWidget* control, const QColor& design)
        : QObject(control), control_(control), design_(design)
    {
        Apply();
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            Apply();
        return false;
    }

private:
    void Apply()
    {
        QPalette palette = control_->palette();
        const bool field = qobject_cast<QLineEdit*>(control_);
        const QPalette::ColorRole behind = field ? QPalette::Base : QPalette::Window;
        const QPalette::ColorRole text = field ? QPalette::Text : QPalette::WindowText;
        // The theme's colours as the control would have them without its own: the application's palette
        // for its class.
        const QPalette theme = QApplication::palette(control_);
        bool changed = false;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor readable =
                ReadableOn(design_, palette.color(group, behind), theme.color(group, text));
            for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
                if (palette.color(group, role) != readable || !palette.isBrushSet(group, role)) {
                    palette.setColor(group, role, readable);
                    changed = true;
                }
            }
        }
        // Setting the palette raises another change; an unchanged one ends the round.
        if (changed)
            control_->setPalette(palette);
    }

    QWidget* control_;
    QColor design_;
};

} // namespace

double RelativeLuminance(const QColor& colour)
{
    return 0.2126 * linearChannel(colour.redF()) + 0.7152 * linearChannel(colour.greenF()) +
           0.0722 * linearChannel(colour.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double luminanceA = RelativeLuminance(a), luminanceB = RelativeLuminance(b);
    const double darker = std::min(luminanceA, luminanceB), lighter = std::max(luminanceA, luminanceB);
    return (lighter + 0.05) / (darker + 0.05);
}

QColor ReadableOn(const QColor& text, const QColor& background)
{
    if (ContrastRatio(text, background) >= kReadableContrast)
        return text;
    // Away from the background first: lighter on a background darker than the text, else darker.
    const int away = RelativeLuminance(background) < RelativeLuminance(text) ? 1 : -1;
    if (auto readable = firstReadable(text, away, background))
        return *readable;
    if (auto readable = firstReadable(text, -away, background))
        return *readable;
    const QColor black(Qt::black), white(Qt::white);
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

QColor ReadableOn(const QColor& text, const QColor& background, const QColor& themeText)
{
    const bool hueless = text.hsvSaturation() == 0;
    if (hueless && ContrastRatio(text, background) < kReadableContrast &&
        ContrastRatio(themeText, background) >= kReadableContrast)
        return themeText;
    return ReadableOn(text, background);
}

void KeepTextReadable(QWidget* control, const QColor& designColour)
{
    new ReadableText(control, designColour);
}

} // namespace tk
