#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

// std::from_chars and std::to_chars never look at the C locale, which QCoreApplication sets from the
// environment: strtod and printf would read and write "," as the decimal separator on many machines.

namespace tk {

namespace {

constexpr bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Walks the text; past its end every character reads as '\0', which fits nowhere.
class Cursor
{
public:
    explicit Cursor(QStringView text) : text_(text) {}

    char16_t At(qsizetype offset = 0) const
    {
        const qsizetype i = pos_ + offset;
        return i < text_.size() ? text_[i].unicode() : u'\0';
    }
    bool DigitAt(qsizetype offset = 0) const { return IsAsciiDigit(At(offset)); }
    void Skip() { ++pos_; }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

// Far beyond any digit count a text can hold, so saturating here keeps an exponent's meaning.
constexpr qint64 kExponentCap = 100'000'000'000'000'000;

// The correctly rounded value of digits * 10^scale; digits has no leading zero.
double DecimalToDouble(const std::string& digits, qint64 scale)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // value lies in [10^(order-1), 10^order): beyond these bounds it is certainly inf or 0, and
    // std::from_chars never has to meet an absurd exponent.
    const qint64 order = static_cast<qint64>(digits.size()) + scale;
    if (order > 310)
        return kInf;
    if (order < -330)
        return 0.0;
    const std::string text = digits + 'e' + std::to_string(scale);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out of range leaves value untouched; the order tells overflow from underflow.
    if (error == std::errc::result_out_of_range)
        return order > 0 ? kInf : 0.0;
    return value;
}

} // namespace

double NumberFromText(QStringView text)
{
    Cursor c(text);
    while (c.At() == u' ' || c.At() == u'\t')
        c.Skip();
    bool negative = false;
    if (c.At() == u'+' || c.At() == u'-') {
        negative = c.At() == u'-';
        c.Skip();
    }

    std::string digits; // the mantissa's digits, without separators or point
    auto take = [&] {
        digits += static_cast<char>(c.At());
        c.Skip();
    };
    while (c.DigitAt())
        take();
    // A group counts only after a first group and only with exactly three digits: "17,5" is 17, not 175.
    while (!digits.empty() && c.At() == u',' && c.DigitAt(1) && c.DigitAt(2) && c.DigitAt(3) &&
           !c.DigitAt(4)) {
        c.Skip();
        take();
        take();
        take();
    }
    qint64 fractionDigits = 0;
    if (c.At() == u'.') {
        c.Skip();
        for (; c.DigitAt(); ++fractionDigits)
            take();
    }
    if (digits.empty())
        return 0.0; // "", "-", ".", ",234", ".e5"

    qint64 exponent = 0;
    if (c.At() == u'e' || c.At() == u'E') {
        c.Skip();
        bool negativeExponent = false;
        if (c.At() == u'+' || c.At() == u'-') {
            negativeExponent = c.At() == u'-';
            c.Skip();
        }
        // Without digits ("1e", "1e+") the exponent stays 0.
        for (; c.DigitAt(); c.Skip()) {
            if (exponent < kExponentCap)
                exponent = exponent * 10 + (c.At() - u'0');
        }
        if (negativeExponent)
            exponent = -exponent;
    }

    const auto firstSignificant = digits.find_first_not_of('0');
    const double magnitude =
        firstSignificant == std::string::npos
            ? 0.0
            : DecimalToDouble(digits.substr(firstSignificant), exponent - fractionDigits);
    return negative ? -magnitude : magnitude;
}

namespace {

enum class Pattern
{
    GroupedTwoDecimals, // ",#.00"
    TwoDecimals,        // "#.00"
    Whole,              // "00"
};

Pattern PatternOf(QStringView pattern)
{
    if (pattern == u",#.00")
        return Pattern::GroupedTwoDecimals;
    if (pattern == u"#.00")
        return Pattern::TwoDecimals;
    if (pattern == u"00")
        return Pattern::Whole;
    throw std::invalid_argument("unknown number pattern: " + pattern.toString().toStdString());
}

// The digits of magnitude, rounded half away from zero at `decimals` places of its shortest decimal form,
// as one digit string whose last `decimals` digits are the fraction. The whole part has at least one digit
// and may carry leading zeros.
std::string RoundedDigits(double magnitude, int decimals)
{
    // Shortest round-trip form, e.g. "2.675e+00", "5e-324", "1.7976931348623157e+308".
    char buffer[32];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    Q_ASSERT(error == std::errc());
    const std::string_view form(buffer, end);
    const auto e = form.find('e');
    std::string significant;
    for (char ch : form.substr(0, e))
        if (ch != '.')
            significant += ch;
    int exponent = 0;
    std::string_view exponentText = form.substr(e + 1);
    const bool negativeExponent = exponentText.front() == '-';
    exponentText.remove_prefix(1); // to_chars always writes the exponent's sign
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    if (negativeExponent)
        exponent = -exponent;

    // Digit i of `significant` has the place value 10^(exponent - i): the units digit is at index exponent.
    auto digitAt = [&](int i) {
        return i >= 0 && i < static_cast<int>(significant.size()) ? significant[i] : '0';
    };
    const int first = std::min(0, exponent);
    const int last = exponent + decimals; // the last digit kept
    std::string kept;
    for (int i = first; i <= last; ++i)
        kept += digitAt(i);
    if (digitAt(last + 1) >= '5') {
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0 && kept[i] == '9'; --i)
            kept[i] = '0';
        if (i >= 0)
            ++kept[i];
        else
            kept.insert(kept.begin(), '1');
    }
    return kept;
}

} // namespace

QString NumberToText(double value, QStringView pattern)
{
    const Pattern kind = PatternOf(pattern);
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("\u221E") : QStringLiteral("-\u221E");

    const int decimals = kind == Pattern::Whole ? 0 : 2;
    const std::string digits = RoundedDigits(std::fabs(value), decimals);
    std::string whole = digits.substr(0, digits.size() - decimals);
    const std::string fraction = digits.substr(digits.size() - decimals);

    const std::size_t minWholeDigits = kind == Pattern::Whole ? 2 : 1;
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.size() < minWholeDigits)
        whole.insert(0, minWholeDigits - whole.size(), '0');

    std::string text;
    // What rounds to zero is written without a sign: never "-0.00".
    if (value < 0 && digits.find_first_not_of('0') != std::string::npos)
        text += '-';
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (kind == Pattern::GroupedTwoDecimals && i > 0 && (whole.size() - i) % 3 == 0)
            text += ',';
        text += whole[i];
    }
    if (decimals > 0)
        text += '.' + fraction;
    return QString::fromLatin1(text);
}

QString IntegerToText(qint64 value)
{
    return QString::number(value); // always "C" digits, never the user's locale
}

qint64 TruncateToInt64(double value)
{
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (std::isnan(value))
        return 0;
    if (value >= kTwoTo63)
        return std::numeric_limits<qint64>::max();
    if (value < -kTwoTo63)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value); // in range now, and the conversion truncates toward zero
}

} // namespace tk
