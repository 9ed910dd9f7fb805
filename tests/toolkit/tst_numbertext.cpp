/*
 * Table-driven checks of the toolkit's number-text functions, with four main areas. NumberFromText
 * reads the longest leading number from text, including blanks, a sign, comma groups of three, a
 * point and an exponent, with correct rounding, overflow and underflow, even on megabyte-long
 * input. NumberToText formats values with the patterns the application uses and must throw
 * std::invalid_argument on other patterns. TruncateToInt64 truncates toward zero and saturates,
 * and IntegerToText prints plain integers. Doubles are compared through Exact, so any bit
 * difference, including the sign of zero, fails. The last two tests chain the functions: integer
 * window edges are round-tripped, and the first-run calculation is rounded to the cent.
 */
#include "toolkit/NumberText.h"

#include <QTest>

#include <charconv>
#include <limits>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The smallest positive subnormal double, about 4.94e-324.
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();

// QCOMPARE on doubles is fuzzy. The shortest round-trip text tells every double apart (the sign of zero
// too) and reads well in a failure message.
QByteArray Exact(double value)
{
    // 32 characters is more than the longest shortest-round-trip text of a double, which is 24
    // characters (for example -2.2250738585072014e-308), so the error result is not checked.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, end - buffer);
}

// 1 << 20 = 1048576 characters, the length of the long-text rows.
constexpr qsizetype kMegabyte = 1 << 20;

QString Repeated(QStringView unit, qsizetype totalLength)
{
    // Integer division leaves out a partial unit. For ",000", 1048576 / 4 = 262144 copies fill
    // exactly a megabyte; for the five-character "+-.,e" the text comes to 1048575 characters.
    return unit.toString().repeated(totalLength / unit.size());
}

} // namespace

class tst_NumberText : public QObject
{
    Q_OBJECT

private slots:
    void numberFromText_data();
    void numberFromText();
    void numberFromTextOfLongText_data();
    void numberFromTextOfLongText();
    void numberToText_data();
    void numberToText();
    void numberToTextRejectsUnknownPattern_data();
    void numberToTextRejectsUnknownPattern();
    void truncateToInt64_data();
    void truncateToInt64();
    void integerToText_data();
    void integerToText();
    void screenEdgesRoundTrip();
    void firstRunCalculation();
};

void tst_NumberText::numberFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    // No number at the start: 0.
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("letters") << u"abc"_s << 0.0;
    QTest::newRow("minus only") << u"-"_s << 0.0;
    QTest::newRow("plus only") << u"+"_s << 0.0;
    QTest::newRow("point only") << u"."_s << 0.0;
    QTest::newRow("separator only") << u","_s << 0.0;
    QTest::newRow("two signs") << u"--5"_s << 0.0;
    QTest::newRow("mixed signs") << u"+-5"_s << 0.0;
    QTest::newRow("blank after sign") << u"- 5"_s << 0.0;
    QTest::newRow("exponent alone") << u"e5"_s << 0.0;
    QTest::newRow("point and exponent") << u".e5"_s << 0.0;
    QTest::newRow("leading separator") << u",234"_s << 0.0;
    // Only space and tab count as leading blanks, and only ASCII digits count as digits, so these
    // rows find no number.
    QTest::newRow("newline is no blank") << u"\n5"_s << 0.0;
    QTest::newRow("control characters") << u"\u0001\u007f5"_s << 0.0;
    QTest::newRow("nbsp is no blank") << u"\u00a05"_s << 0.0;
    QTest::newRow("arabic-indic digits") << u"\u0661\u0662"_s << 0.0;
    QTest::newRow("fullwidth digit") << u"\uff15"_s << 0.0;

    // Plain numbers, blanks, signs, trailing text.
    QTest::newRow("integer") << u"773"_s << 773.0;
    QTest::newRow("negative") << u"-1"_s << -1.0;
    QTest::newRow("plus sign") << u"+42"_s << 42.0;
    // Exact tells -0 from 0, so the sign of a negative zero must survive.
    QTest::newRow("negative zero") << u"-0"_s << -0.0;
    QTest::newRow("leading zeros") << u"000123"_s << 123.0;
    QTest::newRow("blanks and tabs") << u" \t 12.5"_s << 12.5;
    QTest::newRow("trailing text") << u"12.5kg"_s << 12.5;
    QTest::newRow("stops at blank") << u"7 8"_s << 7.0;
    QTest::newRow("stops at foreign digit") << u"1\u0662"_s << 1.0;
    QTest::newRow("first run rate") << u"17.5"_s << 17.5;
    QTest::newRow("first run amount") << u"119.99"_s << 119.99;

    // Grouping: only groups of exactly three digits after the first group.
    QTest::newRow("copied result") << u"1,234.54"_s << 1234.54;
    QTest::newRow("two groups") << u"1,234,567"_s << 1234567.0;
    QTest::newRow("negative grouped") << u"-1,234.5"_s << -1234.5;
    // The first group may be any length; only the groups after a separator must have exactly three
    // digits.
    QTest::newRow("long first group") << u"12345,678"_s << 12345678.0;
    // A comma followed by other than exactly three digits is not consumed, so reading stops before
    // it: "17,5" gives 17, not 17.5.
    QTest::newRow("group of one") << u"17,5"_s << 17.0;
    QTest::newRow("group of two") << u"1,23"_s << 1.0;
    QTest::newRow("group of four") << u"1,2345"_s << 1.0;
    QTest::newRow("short second group") << u"1,234,5"_s << 1234.0;
    QTest::newRow("two separators") << u"1,,234"_s << 1.0;
    QTest::newRow("group then letter") << u"1,234x"_s << 1234.0;
    // An exponent still applies after grouped digits: 1234 × 10² = 123400.
    QTest::newRow("group then exponent") << u"1,234e2"_s << 123400.0;
    // Separators are not accepted after the point, so reading stops at the comma.
    QTest::newRow("separator after point") << u"1.234,567"_s << 1.234;

    // Point and exponent.
    QTest::newRow("fraction only") << u".5"_s << 0.5;
    QTest::newRow("negative fraction only") << u"-.5"_s << -0.5;
    QTest::newRow("point without fraction") << u"5."_s << 5.0;
    QTest::newRow("second point") << u"1.5.7"_s << 1.5;
    QTest::newRow("point then exponent") << u"5.e3"_s << 5000.0;
    QTest::newRow("exponent with plus") << u"2e+3"_s << 2000.0;
    QTest::newRow("capital exponent") << u"2E-3"_s << 0.002;
    // An "e" with no digits after it, or after its sign, is left unread, and the number ends
    // before it.
    QTest::newRow("exponent without digits") << u"1e"_s << 1.0;
    QTest::newRow("exponent sign without digits") << u"1e+"_s << 1.0;
    QTest::newRow("exponent then letter") << u"1e-x"_s << 1.0;

    // Correct rounding of the accepted decimal text.
    QTest::newRow("one tenth") << u"0.1"_s << 0.1;
    // 9007199254740993 is 2⁵³ + 1, exactly halfway between two doubles; the tie goes to the even
    // one, 2⁵³.
    QTest::newRow("tie to even") << u"9007199254740993"_s << 9007199254740992.0;
    QTest::newRow("grouped tie to even") << u"9,007,199,254,740,993"_s << 9007199254740992.0;
    // Any digit beyond the halfway point breaks the tie upward, to 2⁵³ + 2.
    QTest::newRow("just above tie") << u"9007199254740993.000000000000000000001"_s << 9007199254740994.0;
    QTest::newRow("near smallest normal") << u"2.2250738585072011e-308"_s << 2.2250738585072011e-308;
    QTest::newRow("largest") << u"1.7976931348623157e308"_s << kMax;

    // Beyond the range of doubles.
    QTest::newRow("overflow") << u"1e400"_s << kInf;
    QTest::newRow("negative overflow") << u"-1e400"_s << -kInf;
    QTest::newRow("just beyond largest") << u"1.8e308"_s << kInf;
    QTest::newRow("huge exponent") << u"1e99999999999999999999999999"_s << kInf;
    // A zero mantissa stays 0 however large the exponent.
    QTest::newRow("zero with huge exponent") << u"0e99999999999999999999999999"_s << 0.0;
    QTest::newRow("underflow") << u"1e-400"_s << 0.0;
    QTest::newRow("negative underflow") << u"-1e-400"_s << -0.0;
    // Half of the smallest subnormal is about 2.47e-324. 2e-324 lies below it and gives 0, while
    // 3e-324 lies above it and rounds up to kDenormMin.
    QTest::newRow("below half the smallest") << u"2e-324"_s << 0.0;
    QTest::newRow("smallest denormal") << u"3e-324"_s << kDenormMin;
    QTest::newRow("tiny exponent") << u"1e-99999999999999999999999999"_s << 0.0;
}

void tst_NumberText::numberFromText()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(Exact(tk::NumberFromText(text)), Exact(expected));
}

void tst_NumberText::numberFromTextOfLongText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    const QString zeros(kMegabyte, u'0');
    QString controls;
    for (char16_t c = 0; c < 32; ++c)
        controls += QChar(c);

    // A million nines exceed the largest double and give infinity.
    QTest::newRow("nines") << QString(kMegabyte, u'9') << kInf;
    QTest::newRow("zeros then digit") << zeros + u"5"_s << 5.0;
    // A 1 placed a megabyte past the point is far below the subnormal range and underflows to 0.
    QTest::newRow("tiny fraction") << u"0."_s + zeros + u"1"_s << 0.0;
    QTest::newRow("blanks then number") << QString(kMegabyte, u' ') + u"7"_s << 7.0;
    // The repeated ",000" groups keep the leading 0 at zero until the final ",005", so the whole
    // text reads 5.
    QTest::newRow("groups") << u"0"_s + Repeated(u",000", kMegabyte) + u",005"_s << 5.0;
    // A 1 followed by 1048576 zeros, times 10⁻¹⁰⁴⁸⁵⁷⁶, is exactly 1; the exponent must be offset
    // by the full digit count.
    QTest::newRow("digits offset by exponent") << u"1"_s + zeros + u"e-1048576"_s << 1.0;
    // The halfway case of 2⁵³ + 1 is decided by a 1 placed a megabyte after the point, rounding up
    // to 2⁵³ + 2.
    QTest::newRow("tie decided by last digit")
        << u"9007199254740993."_s + zeros + u"1"_s << 9007199254740994.0;
    // Long runs of characters that can start but never complete a number still give 0.
    QTest::newRow("minus signs") << QString(kMegabyte, u'-') << 0.0;
    QTest::newRow("separators") << QString(kMegabyte, u',') << 0.0;
    QTest::newRow("points") << QString(kMegabyte, u'.') << 0.0;
    QTest::newRow("signs and separators") << Repeated(u"+-.,e", kMegabyte) << 0.0;
    QTest::newRow("control characters") << Repeated(controls, kMegabyte) << 0.0;
}

void tst_NumberText::numberFromTextOfLongText()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(Exact(tk::NumberFromText(text)), Exact(expected));
}

void tst_NumberText::numberToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    // The three patterns under test: ",#.00" groups thousands with two decimals, "#.00" has two
    // decimals without grouping, and "00" prints whole numbers with at least two digits.
    const QString grouped = u",#.00"_s;
    const QString plain = u"#.00"_s;
    const QString whole = u"00"_s;

    // Half away from zero on the shortest form, although the doubles lie just below these halves.
    QTest::newRow("2.675") << 2.675 << plain << u"2.68"_s;
    QTest::newRow("1.005") << 1.005 << plain << u"1.01"_s;
    QTest::newRow("0.125") << 0.125 << plain << u"0.13"_s;
    QTest::newRow("-2.675") << -2.675 << plain << u"-2.68"_s;
    QTest::newRow("-0.005") << -0.005 << plain << u"-0.01"_s;
    QTest::newRow("0.0049") << 0.0049 << plain << u"0.00"_s;
    QTest::newRow("carry to a new digit") << 9.995 << plain << u"10.00"_s;
    QTest::newRow("long fraction") << 123456789.125 << plain << u"123456789.13"_s;
    QTest::newRow("below one") << 0.5 << plain << u"0.50"_s;
    QTest::newRow("zero") << 0.0 << plain << u"0.00"_s;
    // A value that rounds to zero prints without a minus sign, whatever its own sign.
    QTest::newRow("negative zero") << -0.0 << plain << u"0.00"_s;
    QTest::newRow("negative rounds to zero") << -0.001 << plain << u"0.00"_s;
    QTest::newRow("smallest denormal") << kDenormMin << plain << u"0.00"_s;
    QTest::newRow("negative denormal") << -kDenormMin << plain << u"0.00"_s;
    QTest::newRow("no grouping") << 1234.5 << plain << u"1234.50"_s;
    QTest::newRow("1e20") << 1e20 << plain << u"100000000000000000000.00"_s;
    // The shortest digits of kMax, 17976931348623157, are padded with 292 zeros to the full 309
    // digits rather than printing the exact binary expansion.
    QTest::newRow("largest") << kMax << plain << u"17976931348623157"_s + QString(292, u'0') + u".00"_s;
    // Infinity prints as the ∞ sign and NaN as "NaN", whatever the pattern.
    QTest::newRow("infinity") << kInf << plain << u"\u221e"_s;
    QTest::newRow("negative infinity") << -kInf << plain << u"-\u221e"_s;
    QTest::newRow("nan") << kNaN << plain << u"NaN"_s;

    QTest::newRow("grouped small") << 21.0 << grouped << u"21.00"_s;
    QTest::newRow("grouped hundreds") << 100.0 << grouped << u"100.00"_s;
    QTest::newRow("grouped thousand") << 1234.54 << grouped << u"1,234.54"_s;
    QTest::newRow("grouped carry") << 999.995 << grouped << u"1,000.00"_s;
    QTest::newRow("grouped negative carry") << -999.995 << grouped << u"-1,000.00"_s;
    QTest::newRow("grouped two groups") << 123456.789 << grouped << u"123,456.79"_s;
    QTest::newRow("grouped million") << -1234567.0 << grouped << u"-1,234,567.00"_s;
    QTest::newRow("grouped 1e20") << 1e20 << grouped << u"100,000,000,000,000,000,000.00"_s;
    QTest::newRow("grouped below one") << 0.5 << grouped << u"0.50"_s;
    QTest::newRow("grouped infinity") << kInf << grouped << u"\u221e"_s;

    QTest::newRow("whole one") << 1.0 << whole << u"01"_s;
    QTest::newRow("whole zero") << 0.0 << whole << u"00"_s;
    QTest::newRow("whole half") << 0.5 << whole << u"01"_s;
    // Whole rounding is also half away from zero: 2.5 gives 3, padded to "03".
    QTest::newRow("whole 2.5") << 2.5 << whole << u"03"_s;
    QTest::newRow("whole carry") << 9.5 << whole << u"10"_s;
    QTest::newRow("whole three digits") << 123.4 << whole << u"123"_s;
    QTest::newRow("whole no grouping") << 1234567.0 << whole << u"1234567"_s;
    // Zero padding comes after the sign: -5 gives "-05".
    QTest::newRow("whole negative") << -5.0 << whole << u"-05"_s;
    QTest::newRow("whole negative half") << -0.5 << whole << u"-01"_s;
    QTest::newRow("whole negative to zero") << -0.4 << whole << u"00"_s;
    QTest::newRow("whole 1e20") << 1e20 << whole << u"100000000000000000000"_s;
    QTest::newRow("whole nan") << kNaN << whole << u"NaN"_s;
}

void tst_NumberText::numberToText()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(tk::NumberToText(value, pattern), expected);
}

void tst_NumberText::numberToTextRejectsUnknownPattern_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");

    // Patterns that differ from those accepted above, even by only a trailing blank, must throw.
    QTest::newRow("empty") << 1.0 << QString();
    QTest::newRow("hash") << 1.0 << u"#"_s;
    QTest::newRow("zero decimals") << 1.0 << u"0.00"_s;
    QTest::newRow("full grouping") << 1.0 << u"#,##0.00"_s;
    QTest::newRow("trailing blank") << 1.0 << u",#.00 "_s;
    QTest::newRow("non-finite value") << kNaN << u"0"_s;
}

void tst_NumberText::numberToTextRejectsUnknownPattern()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, tk::NumberToText(value, pattern));
}

void tst_NumberText::truncateToInt64_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("positive fraction") << 100.9 << qint64(100);
    QTest::newRow("negative fraction") << -100.9 << qint64(-100);
    QTest::newRow("small negative") << -0.5 << qint64(0);
    QTest::newRow("negative zero") << -0.0 << qint64(0);
    // Truncation, not rounding: 773.5 gives 773 and -36.5 gives -36.
    QTest::newRow("centred edge") << 773.5 << qint64(773);
    QTest::newRow("negative centred edge") << -36.5 << qint64(-36);
    QTest::newRow("smallest denormal") << kDenormMin << qint64(0);
    // 2⁶³ − 1024 is the largest double below 2⁶³ and fits exactly in a qint64.
    QTest::newRow("largest below 2^63") << 9223372036854774784.0 << qint64(9223372036854774784);
    // 2⁶³ is one past the qint64 maximum, so it saturates to kInt64Max.
    QTest::newRow("2^63") << 9223372036854775808.0 << kInt64Max;
    QTest::newRow("-2^63") << -9223372036854775808.0 << kInt64Min;
    // The next double below -2⁶³ is -2⁶³ − 2048; it saturates to kInt64Min.
    QTest::newRow("below -2^63") << -9223372036854777856.0 << kInt64Min;
    QTest::newRow("1e300") << 1e300 << kInt64Max;
    QTest::newRow("-1e300") << -1e300 << kInt64Min;
    QTest::newRow("infinity") << kInf << kInt64Max;
    QTest::newRow("negative infinity") << -kInf << kInt64Min;
    // NaN has no integer value and gives 0.
    QTest::newRow("nan") << kNaN << qint64(0);
}

void tst_NumberText::truncateToInt64()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    QCOMPARE(tk::TruncateToInt64(value), expected);
}

void tst_NumberText::integerToText_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << qint64(0) << u"0"_s;
    QTest::newRow("negative") << qint64(-1) << u"-1"_s;
    // IntegerToText never groups, unlike the ",#.00" pattern.
    QTest::newRow("no grouping") << qint64(1234567) << u"1234567"_s;
    QTest::newRow("largest") << kInt64Max << u"9223372036854775807"_s;
    QTest::newRow("smallest") << kInt64Min << u"-9223372036854775808"_s;
}

void tst_NumberText::integerToText()
{
    QFETCH(qint64, value);
    QFETCH(QString, expected);
    QCOMPARE(tk::IntegerToText(value), expected);
}

// Window edges are stored as integer text and read back as numbers: every screen coordinate, on any
// arrangement of monitors, must come back unchanged.
void tst_NumberText::screenEdgesRoundTrip()
{
    // All 200001 coordinates from -100000 to 100000 are checked.
    for (qint64 edge = -100000; edge <= 100000; ++edge) {
        const qint64 readBack = tk::TruncateToInt64(tk::NumberFromText(tk::IntegerToText(edge)));
        // Calling QCOMPARE only on a mismatch reports the first failing edge with both values,
        // while keeping the loop cheap.
        if (readBack != edge)
            QCOMPARE(readBack, edge);
    }
}

// The calculator's first run: 17.5 % of 119.99 is 20.99825, so the sum is 140.98825 and the difference
// 98.99175 (worked out by hand); the window shows them to the cent.
void tst_NumberText::firstRunCalculation()
{
    // The first run's rate and amount must read exactly as the same C++ literals.
    QCOMPARE(Exact(tk::NumberFromText(u"17.5")), Exact(17.5));
    QCOMPARE(Exact(tk::NumberFromText(u"119.99")), Exact(119.99));
    // With grouping, 20.99825 rounds up to 21.00; the result stays below 1000, so no comma
    // appears.
    QCOMPARE(tk::NumberToText(20.99825, u",#.00"), u"21.00"_s);
    // 140.98825 rounds up to 140.99, and 98.99175 rounds down to 98.99.
    QCOMPARE(tk::NumberToText(140.98825, u"#.00"), u"140.99"_s);
    QCOMPARE(tk::NumberToText(98.99175, u"#.00"), u"98.99"_s);
}

QTEST_APPLESS_MAIN(tst_NumberText)

#include "tst_numbertext.moc"
