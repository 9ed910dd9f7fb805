#pragma once

#include <QString>
#include <QStringView>

// The calculator's arithmetic and the texts it shows, apart from any window.
struct ResultTexts
{
    QString share;      // "= " and the share, thousands grouped
    QString sum;        // "+ " and amount plus share
    QString difference; // "- " and amount minus share
};

// A rate below 0 counts as 0; a rate that is not a number is used as it is. The share is the product first,
// then divided by 100, exactly so: other orders round differently.
ResultTexts CalculateResults(QStringView rateText, QStringView amountText);

// What a click on a result label copies: the number as shown, without the label's leading marker ("= ",
// "+ " or "- ") and surrounding white space, its sign kept. Empty for an empty label.
QString CopyTextOf(QStringView labelText);
