#pragma once

#include <QColor>

class QWidget;

// Text that stays readable whatever the desktop's theme: a design-fixed text colour is kept where it reads
// well and moved just enough where it would not (black text on a dark theme's window, say).
namespace tk {

// The least contrast a text colour must keep against its background: WCAG's level for normal text.
inline constexpr double kReadableContrast = 4.5;

// WCAG's relative luminance of an opaque colour, 0 (black) to 1 (white).
double RelativeLuminance(const QColor& colour);
// WCAG's contrast ratio of two opaque colours, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// The text colour as designed when it reaches kReadableContrast against the background; else the same hue,
// lightened or darkened by the fewest steps that reach it (black or white when nothing in that hue does).
QColor ReadableOn(const QColor& text, const QColor& background);

// As above, but a hueless design colour (black, a grey, white) that falls short takes the theme's own text
// colour where that reaches kReadableContrast: a hueless text lightened just to the limit looks disabled
// next to the theme's texts. A coloured text keeps its hue.
QColor ReadableOn(const QColor& text, const QColor& background, const QColor& themeText);

// Keeps the control's text drawn in its design colour made readable on what it is drawn on: a text field's
// text on its base, a label's on its window's background; the theme's text colour for that role is the
// one a hueless design colour falls back on. Follows every palette change, such as the desktop switching
// between light and dark. A disabled text keeps the theme's disabled look.
void KeepTextReadable(QWidget* control, const QColor& designColour);

} // namespace tk
