// Measures text on the screen as a person sees it: grabs the X screen once and, for each rectangle, prints
//
//   NAME BACKGROUND INK CONTRAST FIRST LAST LINES
//
// BACKGROUND is the rectangle's most common pixel, INK the pixel that stands out most against it (the highest
// WCAG contrast), both as #rrggbb; CONTRAST is their WCAG contrast ratio, cut (not rounded) to two decimals.
// FIRST and LAST are the rectangle's first and last columns holding ink, -1 when none does. LINES counts the
// bands of rows holding ink, with blank rows between them: the lines of text.
//
//   contrast_probe [--save FILE.png] NAME=X,Y,W,H ...      (screen coordinates)
//
// --save writes the part of the screen that holds all the rectangles, to look at when a measurement fails.
//
// Runs on the xcb platform: window id 0 grabs the root window.

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double linear(int channel)
{
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(QRgb pixel)
{
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

double contrast(QRgb a, QRgb b)
{
    const auto [darker, lighter] = std::minmax(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

// Anti-aliased edges count as ink; a button's gradient (a few levels from row to row) does not.
constexpr double kInkContrast = 1.25;

QString hex(QRgb pixel)
{
    return QStringLiteral("#%1").arg(pixel & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

bool parseRect(const QString& text, QRect& rect)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    rect = QRect(values[0], values[1], values[2], values[3]);
    return rect.width() > 0 && rect.height() > 0;
}

QString measure(const QImage& screen, const QString& name, const QRect& rect)
{
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[screen.pixel(x, y) & 0xFFFFFF];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    QRgb ink = background;
    double inkContrast = 1.0;
    int first = -1, last = -1;
    QList<bool> inkedRows(rect.height(), false);
    for (int x = rect.left(); x <= rect.right(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const QRgb pixel = screen.pixel(x, y) & 0xFFFFFF;
            const double c = contrast(pixel, background);
            if (c > inkContrast) {
                inkContrast = c;
                ink = pixel;
            }
            if (c >= kInkContrast) {
                if (first < 0)
                    first = x - rect.left();
                last = x - rect.left();
                inkedRows[y - rect.top()] = true;
            }
        }
    }
    int lines = 0;
    for (qsizetype row = 0; row < inkedRows.size(); ++row)
        lines += inkedRows[row] && (row == 0 || !inkedRows[row - 1]);
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
        .arg(name, hex(background), hex(ink), QString::number(std::floor(inkContrast * 100) / 100, 'f', 2))
        .arg(first)
        .arg(last)
        .arg(lines);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString savePath;
    if (args.size() >= 2 && args.first() == QLatin1String("--save")) {
        savePath = args.at(1);
        args = args.mid(2);
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fputs("contrast_probe: no screen\n", stderr);
        return 2;
    }
    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    QStringList lines;
    QRect measured;
    for (const QString& arg : args) {
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        QRect rect;
        if (equals <= 0 || !parseRect(arg.mid(equals + 1), rect) || !shot.rect().contains(rect)) {
            std::fprintf(stderr, "contrast_probe: bad rectangle '%s' (NAME=X,Y,W,H on the screen)\n",
                         qPrintable(arg));
            return 2;
        }
        lines << measure(shot, arg.left(equals), rect);
        measured |= rect;
    }
    if (!savePath.isEmpty() && !shot.copy(measured).save(savePath)) {
        std::fprintf(stderr, "contrast_probe: cannot write %s\n", qPrintable(savePath));
        return 2;
    }
    QTextStream out(stdout);
    for (const QString& line : lines)
        out << line << '\n';
    return 0;
}
