/*
 * Turns the rate and amount texts into the three result texts, and strips a result label back to
 * the number a click copies.
 */
#include "Calculation.h"

#include "toolkit/NumberText.h"

ResultTexts CalculateResults(QStringView rateText, QStringView amountText)
{
    double rate = tk::NumberFromText(rateText);
    if (0 > rate)
        rate = 0;
    const double amount = tk::NumberFromText(amountText);
    const double share = (amount * rate) / 100.0;
    return {QStringLiteral("= ") + tk::NumberToText(share, u",#.00"),
            QStringLiteral("+ ") + tk::NumberToText(amount + share, u"#.00"),
            QStringLiteral("- ") + tk::NumberToText(amount - share, u"#.00")};
}

QString CopyTextOf(QStringView labelText)
{
    QStringView text = labelText.trimmed();
    // "= 10.00" gives "10.00". "-5.00" keeps its sign because a marker counts only when white
    // space follows it.
    const bool hasMarker =
        text.size() > 1 && (text[0] == u'=' || text[0] == u'+' || text[0] == u'-') && text[1].isSpace();
    if (hasMarker)
        text = text.mid(1).trimmed();
    return text.toString();
}
