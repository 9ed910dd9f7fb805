#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

// Numbers to and from text, independent of the user's locale: what the program shows and stores must read
// the same on every machine.
namespace tk {

// Reads the number at the start of text; never fails. Leading blanks (space, tab) are skipped; an optional
// sign; ASCII digits, where "," may separate groups of exactly three digits after the first group ("1,234.5",
// but "17,5" reads as 17); an optional "." and fraction digits; an optional exponent ("2e+3"). Reading stops
// at the first character that does not fit. No number gives 0. The result is the correctly rounded double of
// the accepted text; beyond the range of doubles it is +/-infinity or (+/-)0.
double NumberFromText(QStringView text);

// Writes value by one of the patterns ",#.00" (two decimals, thousands grouped with ","), "#.00" (two
// decimals, no grouping) and "00" (a whole number of at least two digits). Rounds half away from zero on the
// number's shortest decimal form ("2.675" gives "2.68"); no exponent, no negative zero; "∞", "-∞" and "NaN"
// for non-finite values. Any other pattern throws std::invalid_argument.
QString NumberToText(double value, QStringView pattern);

// Plain decimal text of a whole number: a leading "-" for negatives, no grouping.
QString IntegerToText(qint64 value);

// Truncates toward zero. Values without a 64-bit whole number (NaN, infinities, beyond the range) give a
// defined result: NaN gives 0, anything beyond the range the nearest end of the range.
qint64 TruncateToInt64(double value);

} // namespace tk
