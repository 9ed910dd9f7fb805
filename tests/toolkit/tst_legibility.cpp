#include "toolkit/CaptionFit.h"
#include "toolkit/Contrast.h"
#include "toolkit/Controls.h"

#include <QApplication>
#include <QImage>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Whether any pixel of the column differs from the colour behind the caption.
bool columnHasInk(const QImage& image, int x, QRgb background)
{
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) != background)
            return true;
    }
    return false;
}

// A multi-line message label as the notification has it: 287 x 80, its text wrapped from the top left.
void makeMessageLabel(tk::Label& label)
{
    label.setGeometry(0, 0, 287, 80);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setWordWrap(true);
    QFont font = label.font();
    font.setPixelSize(12);
    label.setFont(font);
}

QRectF wrappedSize(const QFont& font, const QString& text, const tk::Label& label)
{
    return QFontMetricsF(font, &label)
        .boundingRect(QRectF(label.contentsRect()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

} // namespace

// Text colours kept readable on any background, and captions kept whole in their controls.
class tst_Legibility : public QObject
{
    Q_OBJECT

private slots:
    void contrastRatio_data();
    void contrastRatio();
    void readableColour_data();
    void readableColour();
    void readableColourInTheme_data();
    void readableColourInTheme();
    void controlsTakeTheThemesTextColour();
    void wideCaptionShrinksToFitItsLabel_data();
    void wideCaptionShrinksToFitItsLabel();
    void captionThatFitsKeepsItsFont();
    void wrappedCaptionShrinksToItsHeight();
    void messageWrapsBeforeItShrinks_data();
    void messageWrapsBeforeItShrinks();
    void paintedFontFollowsTextSizeAndFont();
    void wideCaptionShrinksToFitItsButton();
};

void tst_Legibility::contrastRatio_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");

    QTest::newRow("black on white") << QColor(0, 0, 0) << QColor(255, 255, 255) << 21.0;
    QTest::newRow("same colour") << QColor(53, 53, 53) << QColor(53, 53, 53) << 1.0;
    QTest::newRow("order does not matter") << QColor(255, 255, 255) << QColor(118, 118, 118) << 4.54;
    QTest::newRow("design green on light grey") << QColor(0, 128, 0) << QColor(239, 239, 239) << 4.47;
}

void tst_Legibility::contrastRatio()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QCOMPARE(qRound(tk::ContrastRatio(a, b) * 100) / 100.0, ratio);
}

void tst_Legibility::readableColour_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("drawn");

    const QColor white(255, 255, 255), lightGrey(239, 239, 239), darkGrey(53, 53, 53);
    const QColor black(0, 0, 0), darkBlue(0, 64, 128), green(0, 128, 0), blue(0, 0, 255);
    QTest::newRow("black on white: as designed") << black << white << black;
    QTest::newRow("dark blue on white: as designed") << darkBlue << white << darkBlue;
    QTest::newRow("blue on light grey: as designed") << blue << lightGrey << blue;
    QTest::newRow("green just short on light grey: a level darker")
        << green << lightGrey << QColor(0, 127, 0);
    QTest::newRow("black on dark grey: light grey") << black << darkGrey << QColor(157, 157, 157);
    QTest::newRow("dark blue on dark grey: light blue") << darkBlue << darkGrey << QColor(66, 161, 255);
    QTest::newRow("blue on dark grey: lavender") << blue << darkGrey << QColor(146, 146, 255);
    QTest::newRow("green on dark grey: light green") << green << darkGrey << QColor(0, 183, 0);
    QTest::newRow("white on white: grey") << white << white << QColor(118, 118, 118);
    // Nothing lighter than this grey reads on its slightly darker neighbour: darker it must be.
    QTest::newRow("grey on mid grey: only darker reads")
        << QColor(128, 128, 128) << QColor(119, 119, 119) << QColor(6, 6, 6);
}

void tst_Legibility::readableColour()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(QColor, drawn);

    const QColor readable = tk::ReadableOn(text, background);
    QCOMPARE(readable.rgb(), drawn.rgb());
    QVERIFY(tk::ContrastRatio(readable, background) >= 4.5);
}

void tst_Legibility::readableColourInTheme_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("themeText");
    QTest::addColumn<QColor>("drawn");

    const QColor white(255, 255, 255), lightGrey(239, 239, 239), darkGrey(53, 53, 53),
        nearWhite(238, 238, 236);
    const QColor black(0, 0, 0), darkBlue(0, 64, 128), green(0, 128, 0);
    // clang-format off
    QTest::newRow("black on dark grey: the theme's text") << black << darkGrey << nearWhite << nearWhite;
    QTest::newRow("mid grey on white: the theme's text")
        << QColor(128, 128, 128) << white << black << black;
    QTest::newRow("black on dark grey, the theme's text as dark: light grey")
        << black << darkGrey << QColor(90, 90, 90) << QColor(157, 157, 157);
    QTest::newRow("black on light grey: as designed") << black << lightGrey << QColor(46, 52, 54) << black;
    QTest::newRow("dark blue on dark grey: light blue") << darkBlue << darkGrey << nearWhite << QColor(66, 161, 255);
    QTest::newRow("green on dark grey: light green") << green << darkGrey << nearWhite << QColor(0, 183, 0);
    // clang-format on
}

// A hueless design colour that does not read falls back on the theme's own text colour; a coloured one
// keeps its hue.
void tst_Legibility::readableColourInTheme()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(QColor, themeText);
    QFETCH(QColor, drawn);

    const QColor readable = tk::ReadableOn(text, background, themeText);
    QCOMPARE(readable.rgb(), drawn.rgb());
    QVERIFY(tk::ContrastRatio(readable, background) >= 4.5);
}

// Black label and field texts under a dark theme: each in the theme's colour for its own role while active
// or inactive, the theme's disabled look left as it is; back to black under a light theme.
void tst_Legibility::controlsTakeTheThemesTextColour()
{
    const QPalette original = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
    QPalette dark(QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(238, 238, 236));
    dark.setColor(QPalette::Base, QColor(45, 45, 45));
    dark.setColor(QPalette::Text, QColor(250, 250, 250));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(145, 145, 144));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(145, 145, 144));
    QApplication::setPalette(dark);

    QWidget window;
    auto* label = new tk::Label(&window);
    auto* field = new tk::TextField(&window);
    tk::KeepTextReadable(label, Qt::black);
    tk::KeepTextReadable(field, Qt::black);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        QCOMPARE(label->palette().color(group, QPalette::WindowText).rgb(), qRgb(238, 238, 236));
        QCOMPARE(field->palette().color(group, QPalette::Text).rgb(), qRgb(250, 250, 250));
    }
    QCOMPARE(label->palette().color(QPalette::Disabled, QPalette::WindowText).rgb(), qRgb(145, 145, 144));
    QCOMPARE(field->palette().color(QPalette::Disabled, QPalette::Text).rgb(), qRgb(145, 145, 144));

    QPalette light(QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, QColor(46, 52, 54));
    light.setColor(QPalette::Base, QColor(255, 255, 255));
    light.setColor(QPalette::Text, QColor(46, 52, 54));
    light.setColor(QPalette::Disabled, QPalette::WindowText, QColor(139, 142, 143));
    QApplication::setPalette(light);
    QTRY_COMPARE(label->palette().color(QPalette::Active, QPalette::WindowText).rgb(), qRgb(0, 0, 0));
    QCOMPARE(field->palette().color(QPalette::Inactive, QPalette::Text).rgb(), qRgb(0, 0, 0));
    QCOMPARE(label->palette().color(QPalette::Disabled, QPalette::WindowText).rgb(), qRgb(139, 142, 143));
}

void tst_Legibility::wideCaptionShrinksToFitItsLabel_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("freeColumn"); // the column at the end where a cut caption would run out

    QTest::newRow("left-aligned") << u"What is"_s << int(Qt::AlignLeft | Qt::AlignVCenter) << 46;
    QTest::newRow("right-aligned") << u"= 1,234,567.89"_s << int(Qt::AlignRight | Qt::AlignVCenter) << 0;
}

// A font far wider than the design's: the whole caption still shows, and the label's column at the end it
// would run out of stays free.
void tst_Legibility::wideCaptionShrinksToFitItsLabel()
{
    QFETCH(QString, caption);
    QFETCH(int, alignment);
    QFETCH(int, freeColumn);

    QWidget window;
    window.setPalette(QPalette(Qt::black, QColor(255, 255, 255)));
    window.setAutoFillBackground(true);
    auto* label = new tk::Label(&window);
    label->setGeometry(0, 0, 47, 20);
    label->setAlignment(Qt::Alignment(alignment));
    QFont wide = label->font();
    wide.setPixelSize(18);
    wide.setStretch(QFont::UltraExpanded);
    wide.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    label->setFont(wide);
    label->setText(caption);
    QVERIFY(QFontMetrics(wide).horizontalAdvance(caption) > 47);

    const QImage image = label->grab().toImage();
    const QRgb background = qRgb(255, 255, 255);
    QVERIFY2(!columnHasInk(image, freeColumn, background), "the caption runs out of the label");
    bool inked = false;
    for (int x = 0; x < 47 && !inked; ++x)
        inked = columnHasInk(image, x, background);
    QVERIFY2(inked, "the caption was not drawn at all");
    QVERIFY(QFontMetrics(tk::FittedFont(wide, caption, label->contentsRect(), alignment, label))
                .horizontalAdvance(caption) < 47);
}

void tst_Legibility::captionThatFitsKeepsItsFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QCOMPARE(tk::FittedFont(font, u"What is"_s, QRect(0, 0, 200, 20), Qt::AlignLeft, nullptr), font);
    QCOMPARE(tk::FittedFont(font, QString(), QRect(0, 0, 1, 1), Qt::AlignLeft, nullptr), font);
}

// A caption that wraps onto more lines than its label has room for shrinks until it fits the height.
void tst_Legibility::wrappedCaptionShrinksToItsHeight()
{
    QFont font = QApplication::font();
    font.setPixelSize(15);
    const QString hint = u"Click on a result to copy to clipboard:"_s;
    const QRect area(0, 0, 208, 17);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    QVERIFY(QFontMetrics(font).boundingRect(area, flags, hint).height() > 17);

    const QFont fitted = tk::FittedFont(font, hint, area, flags, nullptr);
    QCOMPARE(fitted.family(), font.family());
    QVERIFY(fitted.pixelSize() < 15);
    QVERIFY(QFontMetrics(fitted).boundingRect(area, flags, hint).height() <= 17);
}

void tst_Legibility::messageWrapsBeforeItShrinks_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("shrinks");

    tk::Label label;
    makeMessageLabel(label);
    // As many words as the label holds on its lines, then one more.
    QString filling = u"Calculator"_s;
    while (wrappedSize(label.font(), filling + u" Calculator"_s, label).height() <= 80)
        filling += u" Calculator"_s;
    QTest::newRow("two lines")
        << u"The application Calculator.app does not exist in the folder /usr/share/applications"_s << false;
    QTest::newRow("fills the label") << filling << false;
    QTest::newRow("a word too many") << filling + u" Calculator"_s << true;
    QTest::newRow("a word wider than the label")
        << u"The application CalculatorCalculatorCalculatorCalculatorCalculator.app does not exist"_s << true;
}

// A message is measured wrapped, as it is drawn: it keeps its font while its lines fit the label, and
// shrinks, whole, only once they do not.
void tst_Legibility::messageWrapsBeforeItShrinks()
{
    QFETCH(QString, message);
    QFETCH(bool, shrinks);

    tk::Label label;
    makeMessageLabel(label);
    label.setText(message);
    const QFont painted = label.PaintedFont();
    QCOMPARE(painted != label.font(), shrinks);
    QCOMPARE(painted.family(), label.font().family());
    const QRectF needed = wrappedSize(painted, message, label);
    QVERIFY2(needed.width() <= 287 && needed.height() <= 80,
             qPrintable(u"needs %1 x %2"_s.arg(needed.width()).arg(needed.height())));
}

// The fitted font is kept between paints, but never outlives the caption, size or font it was fitted to.
void tst_Legibility::paintedFontFollowsTextSizeAndFont()
{
    tk::Label label;
    label.setGeometry(0, 0, 47, 20);
    QFont font = label.font();
    font.setPixelSize(12);
    label.setFont(font);
    label.setText(u"What is"_s);
    QCOMPARE(label.PaintedFont(), font);

    label.setText(u"What is the share"_s);
    QVERIFY(label.PaintedFont().pixelSize() < 12);
    label.resize(300, 20);
    QCOMPARE(label.PaintedFont(), font);
    font.setPixelSize(40);
    label.setFont(font);
    QVERIFY(label.PaintedFont().pixelSize() < 40);
}

// The button's caption leaves the edges of its text area blank, like a caption that fits.
void tst_Legibility::wideCaptionShrinksToFitItsButton()
{
    tk::PushButton button;
    button.setGeometry(0, 0, 59, 20);
    QFont wide = button.font();
    wide.setPixelSize(20);
    wide.setStretch(QFont::UltraExpanded);
    button.setFont(wide);
    button.setText(u"Calculate"_s);

    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QRect area = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    QVERIFY(QFontMetrics(wide).horizontalAdvance(button.text()) > area.width());

    const QImage image = button.grab().toImage();
    const int middle = area.center().y();
    const auto row = [&](int x) { return image.pixel(x, middle); };
    // The face's colour varies from top to bottom only, so a blank column matches the other blank one.
    bool edgesBlank = true;
    for (int y = area.top() + 2; y < area.bottom() - 1; ++y)
        edgesBlank = edgesBlank && image.pixel(area.left(), y) == image.pixel(area.right(), y);
    QVERIFY2(edgesBlank, "the caption runs into an edge of the button's text area");
    bool inked = false;
    for (int x = area.left(); x <= area.right() && !inked; ++x)
        inked = row(x) != row(area.left());
    QVERIFY2(inked, "the caption was not drawn at all");
}

QTEST_MAIN(tst_Legibility)
#include "tst_legibility.moc"
