/*
 * Drives the calculator window through data-driven rows. Each row puts rate and amount text into
 * the two fields, either with setText or as typed keys, pastes and Backspaces. It then runs the
 * calculation directly, with Return, or through menus and buttons. It compares the three result
 * labels, the hint's visibility, the buttons' and menu items' enabled states, and the clipboard.
 * Before every row the clipboard is seeded with kUntouched, so a copy that must not happen shows
 * as that text still being there. Rows that need focus, keys or clicks use
 * fixture.openActiveWindow(); the rest use the shared window.
 */
#include "AppTestMain.h"
#include "CalculatorFixture.h"

#include "windows/Calculation.h"
#include "windows/MainWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the clipboard holds before a copy that must not happen.
const QString kUntouched = u"clipboard before"_s;

// Every clipboard check goes through the application clipboard, the same one the window's copy and
// paste use.
QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Used both to seed kUntouched and to load the text a paste step then delivers into a field.
void setClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace

class tst_Calculation : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row. The clipboard is seeded after setUp, so each row starts from the
    // same clipboard text.
    void init()
    {
        fixture.setUp();
        setClipboardText(kUntouched);
    }
    // Runs after each row, so every setUp is paired with a reset even when a comparison failed.
    void cleanup() { fixture.reset(); }

    void calc_data();
    void calc();
    void copyText_data();
    void copyText();
    void clickOnResult_data();
    void clickOnResult();
    void enabling_data();
    void enabling();
    void returnKey_data();
    void returnKey();
    void clearFields();
    void enableMenuItemsNotification_data();
    void enableMenuItemsNotification();
    void editMenuActsOnTheFocusedField_data();
    void editMenuActsOnTheFocusedField();
    void lengthOfAField();
    void badInput_data();
    void badInput();

private:
    // Shared by init, cleanup and each test that opens the window as active.
    CalculatorFixture fixture;
};

// The first two columns are raw field texts. The other three are the exact label texts, with their
// "= ", "+ " and "- " prefixes. For the first row, 119.99 * 17.5 / 100 is 20.99825, shown as
// 21.00. The sum 119.99 + 21.00 is 140.99, and the difference is 98.99. Only the share is grouped
// with commas, as the "grouped share" and "large" rows show.
void tst_Calculation::calc_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("difference");

    // clang-format off
    QTest::newRow("first run") << u"17.5"_s << u"119.99"_s << u"= 21.00"_s << u"+ 140.99"_s << u"- 98.99"_s;
    // A negative rate is taken as 0, so the sum and difference both equal the amount.
    QTest::newRow("negative rate counts as 0") << u"-5"_s << u"100"_s << u"= 0.00"_s << u"+ 100.00"_s << u"- 100.00"_s;
    // With a zero share the label reads 0.00, with no minus sign, even for a negative amount.
    QTest::newRow("negative zero rate") << u"-0"_s << u"-100"_s << u"= 0.00"_s << u"+ -100.00"_s << u"- -100.00"_s;
    // A rate above 100 is not capped: 150% of 100 is 150, so the difference 100 - 150 is -50.
    QTest::newRow("rate above 100") << u"150"_s << u"100"_s << u"= 150.00"_s << u"+ 250.00"_s << u"- -50.00"_s;
    QTest::newRow("negative amount") << u"10"_s << u"-100"_s << u"= -10.00"_s << u"+ -110.00"_s << u"- -90.00"_s;
    // 100% of 1234.54 groups the share as 1,234.54, while the sum 2469.08 stays ungrouped.
    QTest::newRow("grouped share") << u"100"_s << u"1234.54"_s << u"= 1,234.54"_s << u"+ 2469.08"_s << u"- 0.00"_s;
    // Commas before a group of three digits are read as grouping: 1,234.5 is 1234.5, and 10% of it
    // is 123.45.
    QTest::newRow("grouped input") << u"10"_s << u"1,234.5"_s << u"= 123.45"_s << u"+ 1357.95"_s << u"- 1111.05"_s;
    // A comma not followed by three digits ends the number, so 17,5 reads as 17, and 17% of 200 is
    // 34.00.
    QTest::newRow("comma is no decimal point") << u"17,5"_s << u"200"_s << u"= 34.00"_s << u"+ 234.00"_s << u"- 166.00"_s;
    // 0.35 * 10 / 100 is 0.035, which rounds up; 0.35 * (10 / 100) is just below it and would round down.
    QTest::newRow("product first") << u"10"_s << u"0.35"_s << u"= 0.04"_s << u"+ 0.39"_s << u"- 0.31"_s;
    // 0.01 * 50 / 100 is 0.005, expected to show as 0.01. The sum 0.015 shows as 0.02, and the
    // difference 0.005 as 0.01.
    QTest::newRow("half a cent") << u"50"_s << u"0.01"_s << u"= 0.01"_s << u"+ 0.02"_s << u"- 0.01"_s;
    // Empty fields read as 0 and still produce the three results.
    QTest::newRow("empty fields") << QString() << QString() << u"= 0.00"_s << u"+ 0.00"_s << u"- 0.00"_s;
    QTest::newRow("blanks") << u" "_s << u"\t "_s << u"= 0.00"_s << u"+ 0.00"_s << u"- 0.00"_s;
    QTest::newRow("leading blanks") << u"  20"_s << u"\t1000"_s << u"= 200.00"_s << u"+ 1200.00"_s << u"- 800.00"_s;
    // Text that does not start with a number reads as 0.
    QTest::newRow("not numbers") << u"abc"_s << u"x100"_s << u"= 0.00"_s << u"+ 0.00"_s << u"- 0.00"_s;
    // Reading stops at the first character that cannot continue the number: 20% is 20, and "1000
    // EUR" is 1000.
    QTest::newRow("trailing letters") << u"20%"_s << u"1000 EUR"_s << u"= 200.00"_s << u"+ 1200.00"_s << u"- 800.00"_s;
    // Exponents are accepted: 2e1 is 20 and 1E+3 is 1000, giving the same results as the "trailing
    // letters" row.
    QTest::newRow("exponents") << u"2e1"_s << u"1E+3"_s << u"= 200.00"_s << u"+ 1200.00"_s << u"- 800.00"_s;
    // Only the share gains grouping commas, even at 15 digits before the point.
    QTest::newRow("large") << u"33"_s << u"1e15"_s << u"= 330,000,000,000,000.00"_s << u"+ 1330000000000000.00"_s << u"- 670000000000000.00"_s;
    QTest::newRow("tiny") << u"100"_s << u"0.004"_s << u"= 0.00"_s << u"+ 0.01"_s << u"- 0.00"_s;
    // 1e-300 * 1e-300 underflows to 0, and the results print as 0.00, not in exponent form.
    QTest::newRow("underflow") << u"1e-300"_s << u"1e-300"_s << u"= 0.00"_s << u"+ 0.00"_s << u"- 0.00"_s;
    // 1e300 * 1e10 overflows before the division; 1e300 * (1e10 / 100) would not.
    QTest::newRow("product overflows") << u"1e10"_s << u"1e300"_s << u"= \u221E"_s << u"+ \u221E"_s << u"- -\u221E"_s;
    // 1e400 is beyond a double's range and reads as infinity. Infinity times 1 gives an infinite
    // share and sum, and 1 minus infinity gives the difference -∞.
    QTest::newRow("infinite rate") << u"1e400"_s << u"1"_s << u"= \u221E"_s << u"+ \u221E"_s << u"- -\u221E"_s;
    // Infinity times an amount of 0 is NaN, and NaN carries into the sum and the difference.
    QTest::newRow("infinite rate, amount 0") << u"1e400"_s << u"0"_s << u"= NaN"_s << u"+ NaN"_s << u"- NaN"_s;
    // Minus infinity is a negative rate, so it counts as 0, and the sum and difference equal the
    // amount 1.
    QTest::newRow("negative infinite rate") << u"-1e400"_s << u"1"_s << u"= 0.00"_s << u"+ 1.00"_s << u"- 1.00"_s;
    // Minus infinity times a rate of 0 is NaN in all three results.
    QTest::newRow("negative infinite amount") << u"0"_s << u"-1e400"_s << u"= NaN"_s << u"+ NaN"_s << u"- NaN"_s;
    // clang-format on
}

// Fills the fields with setText and runs Calc directly, so no key handling or enabling logic is
// involved.
void tst_Calculation::calc()
{
    QFETCH(QString, rate);
    QFETCH(QString, amount);
    QFETCH(QString, share);
    QFETCH(QString, sum);
    QFETCH(QString, difference);

    // The shared window is enough here: nothing in this test needs focus, keys or an active
    // window.
    MainWindow* window = tk::SharedInstance<MainWindow>();
    window->edRatix()->setText(rate);
    window->edValue()->setText(amount);
    // Calc itself: with both fields empty the Calculate button is off.
    window->Calc();

    QCOMPARE(window->stAmount()->text(), share);
    QCOMPARE(window->stPlus()->text(), sum);
    QCOMPARE(window->stMinus()->text(), difference);
    // Any calculation shows the hint, including one whose results are NaN or infinite.
    QVERIFY(window->stClick()->isVisible());
    QCOMPARE(window->edRatix()->text(), rate); // a negative rate is not written back
    QCOMPARE(window->edValue()->text(), amount);
}

// CopyTo drops the surrounding blanks and the leading "=", "+" or "- " marker, and keeps the
// number's own sign: "- -90.00" copies "-90.00". A label with no text left copies nothing, so the
// clipboard keeps kUntouched.
void tst_Calculation::copyText_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("copied");

    QTest::newRow("share") << u"= 21.00"_s << u"21.00"_s;
    QTest::newRow("grouped share") << u"= 1,234.54"_s << u"1,234.54"_s;
    QTest::newRow("negative share") << u"= -10.00"_s << u"-10.00"_s;
    QTest::newRow("sum") << u"+ 140.99"_s << u"140.99"_s;
    QTest::newRow("negative sum") << u"+ -110.00"_s << u"-110.00"_s;
    QTest::newRow("difference") << u"- 98.99"_s << u"98.99"_s;
    QTest::newRow("negative difference") << u"- -90.00"_s << u"-90.00"_s;
    QTest::newRow("surrounding blanks") << u"  = 5.00 \t"_s << u"5.00"_s;
    QTest::newRow("not a number") << u"- NaN"_s << u"NaN"_s;
    QTest::newRow("negative infinity") << u"- -\u221E"_s << u"-\u221E"_s;
    QTest::newRow("empty") << QString() << kUntouched;
    QTest::newRow("blanks only") << u"  "_s << kUntouched;
}

// CopyTo takes the label text itself, not the label, so each row needs no calculation first.
void tst_Calculation::copyText()
{
    QFETCH(QString, label);
    QFETCH(QString, copied);

    MainWindow* window = tk::SharedInstance<MainWindow>();
    window->CopyTo(label);
    QCOMPARE(clipboardText(), copied);
}

// Labels are found by object name. With rate 10 and amount -100 the share is -10.00, the sum
// -110.00 and the difference -90.00. Uncalculated results, the hint and the captions copy nothing.
void tst_Calculation::clickOnResult_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("calculated");
    QTest::addColumn<QString>("copied");

    QTest::newRow("share") << u"stAmount"_s << true << u"-10.00"_s;
    QTest::newRow("sum") << u"stPlus"_s << true << u"-110.00"_s;
    QTest::newRow("difference") << u"stMinus"_s << true << u"-90.00"_s;
    QTest::newRow("empty share") << u"stAmount"_s << false << kUntouched;
    QTest::newRow("empty difference") << u"stMinus"_s << false << kUntouched;
    QTest::newRow("hint") << u"stClick"_s << true << kUntouched;
    QTest::newRow("caption") << u"StaticText1"_s << true << kUntouched;
    QTest::newRow("other caption") << u"StaticText2"_s << true << kUntouched;
}

void tst_Calculation::clickOnResult()
{
    QFETCH(QString, label);
    QFETCH(bool, calculated);
    QFETCH(QString, copied);

    MainWindow* window = fixture.openActiveWindow();
    window->edRatix()->setText(u"10"_s);
    window->edValue()->setText(u"-100"_s);
    // Without Calc the result labels stay empty, so clicking them must leave the clipboard
    // untouched.
    if (calculated)
        window->Calc();
    // A click copies what is shown, not what the fields would give now.
    window->edValue()->setText(u"5"_s);
    // The states are recorded before the click so the test can show that copying does not change
    // the buttons.
    const bool clearEnabled = window->btnClear()->isEnabled();
    const bool calcEnabled = window->btnCalc()->isEnabled();

    auto* target = window->findChild<QLabel*>(label);
    QVERIFY(target);
    // The click lands a few pixels inside the label, which still lies within the label's area
    // however short its text is.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));

    QCOMPARE(clipboardText(), copied);
    QCOMPARE(window->btnClear()->isEnabled(), clearEnabled);
    QCOMPARE(window->btnCalc()->isEnabled(), calcEnabled);
}

// Steps: "type:<field>:<text>", "paste:<field>:<text>" (Ctrl+V), "back:<field>:<count>" (Backspace),
// "calc", "copy", "clearFields", "clearButton", "clearItem" (the File menu's Clear). <field> is rate or
// value.
void tst_Calculation::enabling_data()
{
    // Each row is a list of steps run in order, followed by the texts the fields should hold and
    // the expected enabled states.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("rate"); // what the fields hold afterwards
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("clearOn");
    QTest::addColumn<bool>("calcOn");

    const QString rate5 = u"type:rate:5"_s;
    const QString value10 = u"type:value:10"_s;
    // clang-format off
    QTest::newRow("rate typed") << QStringList{rate5} << u"5"_s << QString() << true << false;
    QTest::newRow("amount typed") << QStringList{value10} << QString() << u"10"_s << true << false;
    QTest::newRow("both typed") << QStringList{rate5, value10} << u"5"_s << u"10"_s << true << true;
    // A single blank counts as content for enabling, although it calculates as 0.
    QTest::newRow("a blank in each") << QStringList{u"type:rate: "_s, u"type:value: "_s} << u" "_s << u" "_s << true << true;
    QTest::newRow("letters in each") << QStringList{u"type:rate:ab"_s, u"type:value:cd"_s} << u"ab"_s << u"cd"_s << true << true;
    QTest::newRow("rate pasted") << QStringList{u"paste:rate:12"_s} << u"12"_s << QString() << true << false;
    QTest::newRow("both pasted") << QStringList{u"paste:rate:12"_s, u"paste:value:300"_s} << u"12"_s << u"300"_s << true << true;
    // One Backspace removes the only character "5", leaving the rate empty, so Calculate turns off
    // while Clear stays on.
    QTest::newRow("rate deleted") << QStringList{rate5, value10, u"back:rate:1"_s} << QString() << u"10"_s << true << false;
    // One Backspace takes "10" down to "1"; both fields still hold text, so both controls stay on.
    QTest::newRow("amount partly deleted") << QStringList{rate5, value10, u"back:value:1"_s} << u"5"_s << u"1"_s << true << true;
    // Clear turns off only once both fields are empty.
    QTest::newRow("both deleted") << QStringList{rate5, value10, u"back:rate:1"_s, u"back:value:2"_s} << QString() << QString() << false << false;
    // Calculating and copying leave the enabled states as the fields alone set them.
    QTest::newRow("calculated and copied") << QStringList{rate5, u"calc"_s, u"copy"_s} << u"5"_s << QString() << true << false;
    QTest::newRow("ClearFields") << QStringList{rate5, value10, u"clearFields"_s} << QString() << QString() << false << false;
    QTest::newRow("Clear button") << QStringList{rate5, value10, u"clearButton"_s} << QString() << QString() << false << false;
    QTest::newRow("Clear menu item") << QStringList{rate5, value10, u"clearItem"_s} << QString() << QString() << false << false;
    // After clearing, text in one field turns on Clear but not Calculate.
    QTest::newRow("typed after clearing") << QStringList{rate5, u"clearFields"_s, value10} << QString() << u"10"_s << true << false;
    // clang-format on
}

void tst_Calculation::enabling()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, rate);
    QFETCH(QString, amount);
    QFETCH(bool, clearOn);
    QFETCH(bool, calcOn);

    MainWindow* window = fixture.openActiveWindow();
    for (const QString& step : std::as_const(steps)) {
        // Steps are split on ':', so the texts used here contain no colon. For one-word steps,
        // part.value(1) is empty and the field defaults to the amount field, which those steps do
        // not use.
        const QStringList part = step.split(u':');
        QLineEdit* field = part.value(1) == u"rate" ? window->edRatix() : window->edValue();
        if (part[0] == u"type") {
            QTest::keyClicks(field, part[2]);
        } else if (part[0] == u"paste") {
            // The paste goes through the clipboard, so these rows overwrite kUntouched.
            setClipboardText(part[2]);
            field->setFocus();
            QTest::keySequence(field, QKeySequence::Paste);
        } else if (part[0] == u"back") {
            // The count is the third part, parsed as an int: "back:value:2" sends two Backspaces.
            for (int i = 0; i < part[2].toInt(); ++i)
                QTest::keyClick(field, Qt::Key_Backspace);
        } else if (part[0] == u"calc") {
            window->Calc();
        } else if (part[0] == u"copy") {
            // Copies the share label as it currently shows; after "calc" with no amount, that is
            // "= 0.00".
            window->CopyTo(window->stAmount()->text());
        } else if (part[0] == u"clearFields") {
            window->ClearFields();
        } else if (part[0] == u"clearButton") {
            QTest::mouseClick(window->btnClear(), Qt::LeftButton);
        } else if (part[0] == u"clearItem") {
            window->miClear()->trigger();
        } else {
            // A misspelled step fails the row instead of being silently skipped.
            QFAIL(qPrintable(u"unknown step "_s + step));
        }
    }

    // Every key reached the field: the handlers consume none.
    QCOMPARE(window->edRatix()->text(), rate);
    // Both fields are checked because the "back" steps rely on every keystroke landing in the
    // chosen field.
    QCOMPARE(window->edValue()->text(), amount);
    // Each button and its menu item must agree, whatever step last changed the fields.
    QCOMPARE(window->btnClear()->isEnabled(), clearOn);
    QCOMPARE(window->miClear()->isEnabled(), clearOn);
    QCOMPARE(window->btnCalc()->isEnabled(), calcOn);
    QCOMPARE(window->miCalculate()->isEnabled(), calcOn);
}

// Return in the rate field only moves on to the amount; in the amount field it calculates, whatever the
// fields hold. The focus ends in the amount field either way.
void tst_Calculation::returnKey_data()
{
    // The share column is compared to the share label's text; empty means no calculation ran. It
    // also decides whether the hint must be visible.
    QTest::addColumn<bool>("inRate");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("share"); // empty: nothing calculated

    // Return is the main keyboard key and Enter the keypad key. The keypad key is sent with
    // KeypadModifier, as a real keypad press would be.
    const int enter = Qt::Key_Return;
    const int keypadEnter = Qt::Key_Enter;
    QTest::newRow("rate") << true << enter << u"17.5"_s << u"119.99"_s << QString();
    QTest::newRow("rate, empty") << true << enter << QString() << QString() << QString();
    QTest::newRow("rate, keypad") << true << keypadEnter << u"1"_s << u"2"_s << QString();
    QTest::newRow("amount") << false << enter << u"17.5"_s << u"119.99"_s << u"= 21.00"_s;
    // Return in the amount field calculates even with both fields empty, giving 0.00.
    QTest::newRow("amount, empty") << false << enter << QString() << QString() << u"= 0.00"_s;
    QTest::newRow("amount, keypad") << false << keypadEnter << u"10"_s << u"-100"_s << u"= -10.00"_s;
}

// The fields are filled with setText and only the key is sent, so only the Return handling is
// under test.
void tst_Calculation::returnKey()
{
    QFETCH(bool, inRate);
    QFETCH(int, key);
    QFETCH(QString, rate);
    QFETCH(QString, amount);
    QFETCH(QString, share);

    MainWindow* window = fixture.openActiveWindow();
    window->edRatix()->setText(rate);
    window->edValue()->setText(amount);
    QLineEdit* field = inRate ? window->edRatix() : window->edValue();
    field->setFocus();
    // Set up after the focus change, so it counts only the one key click.
    QSignalSpy returned(field, &QLineEdit::returnPressed);

    QTest::keyClick(field, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    // One emission means the field still emitted returnPressed for the key.
    QCOMPARE(returned.size(), 1); // the field's own handling still saw the key
    // From the rate field, focus moves to the amount field; from the amount field, focus stays
    // where it was.
    QCOMPARE(QApplication::focusWidget(), window->edValue());
    QCOMPARE(window->stAmount()->text(), share);
    // The hint shows exactly when a calculation ran.
    QCOMPARE(window->stClick()->isVisible(), !share.isEmpty());
    QCOMPARE(window->edRatix()->text(), rate);
    QCOMPARE(window->edValue()->text(), amount);
}

// Calculates first, so clearing has results, a visible hint and focus in the amount field to undo.
void tst_Calculation::clearFields()
{
    MainWindow* window = fixture.openActiveWindow();
    window->edRatix()->setText(u"10"_s);
    window->edValue()->setText(u"200"_s);
    window->Calc();
    // Focus starts in the amount field so that its move to the rate field is observable.
    window->edValue()->setFocus();

    window->ClearFields();

    for (QLineEdit* field : {window->edRatix(), window->edValue()})
        QVERIFY(field->text().isEmpty());
    for (QLabel* label : {window->stAmount(), window->stPlus(), window->stMinus()})
        QVERIFY(label->text().isEmpty());
    QVERIFY(!window->stClick()->isVisible());
    // Clearing hides the hint but keeps its wording for the next calculation.
    QCOMPARE(window->stClick()->text(), u"Click on a result to copy to clipboard:"_s);
    QCOMPARE(QApplication::focusWidget(), window->edRatix());
    // Clearing empties the labels without copying anything.
    QCOMPARE(clipboardText(), kUntouched);

    // The hint comes back with the next calculation.
    window->Calc();
    QVERIFY(window->stClick()->isVisible());
}

// raisedBy picks the route of the refresh: a menu's aboutToShow, the window's own call, or the
// toolkit call for a focused field.
void tst_Calculation::enableMenuItemsNotification_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("raisedBy");
    QTest::addColumn<bool>("clearOn");
    QTest::addColumn<bool>("calcOn");

    QTest::newRow("empty, File menu") << QString() << QString() << u"FileMenu"_s << false << false;
    QTest::newRow("rate only, Edit menu") << u"5"_s << QString() << u"EditMenu"_s << true << false;
    QTest::newRow("amount only, window") << QString() << u"5"_s << u"window"_s << true << false;
    QTest::newRow("both, focused field") << u"5"_s << u"6"_s << u"field"_s << true << true;
    QTest::newRow("both, Help menu") << u"5"_s << u"6"_s << u"miHelp"_s << true << true;
}

void tst_Calculation::enableMenuItemsNotification()
{
    QFETCH(QString, rate);
    QFETCH(QString, amount);
    QFETCH(QString, raisedBy);
    QFETCH(bool, clearOn);
    QFETCH(bool, calcOn);

    MainWindow* window = fixture.openActiveWindow();
    window->edRatix()->setText(rate);
    window->edValue()->setText(amount);
    window->edValue()->setFocus();
    // Each item is set to the opposite of its expected state, so only the refresh can produce the
    // expected one.
    window->miClear()->setEnabled(!clearOn);
    window->miCalculate()->setEnabled(!calcOn);

    if (raisedBy == u"window")
        window->RaiseEnableMenuItems();
    else if (raisedBy == u"field")
        tk::RaiseEnableMenuItems(window->edValue());
    else
        emit window->AttachedMenuBar()->FindItem(raisedBy)->menu()->aboutToShow();

    QCOMPARE(window->miClear()->isEnabled(), clearOn);
    QCOMPARE(window->miCalculate()->isEnabled(), calcOn);
}

void tst_Calculation::editMenuActsOnTheFocusedField_data()
{
    QTest::addColumn<bool>("inRate");
    QTest::newRow("rate") << true;
    QTest::newRow("amount") << false;
}

// Walks one field through Select All, Cut and Undo using only Edit menu actions. It checks that
// the other field is untouched and that the buttons follow the changes.
void tst_Calculation::editMenuActsOnTheFocusedField()
{
    QFETCH(bool, inRate);

    MainWindow* window = fixture.openActiveWindow();
    QLineEdit* field = inRate ? window->edRatix() : window->edValue();
    QLineEdit* other = inRate ? window->edValue() : window->edRatix();
    field->setText(u"123.45"_s);
    other->setText(u"7"_s);
    field->setFocus();
    // With no selection, Cut and Copy must start disabled.
    field->deselect();
    QMenu* editMenu = window->EditMenu()->menu();

    emit editMenu->aboutToShow();
    QVERIFY(window->EditSelectAll()->isEnabled());
    QVERIFY(!window->EditCut()->isEnabled());
    QVERIFY(!window->EditCopy()->isEnabled());
    // Paste is on because init left kUntouched on the clipboard.
    QVERIFY(window->EditPaste()->isEnabled()); // the clipboard holds text

    // aboutToShow is emitted again after each action, because the items' states are refreshed only
    // then.
    window->EditSelectAll()->trigger();
    emit editMenu->aboutToShow();
    QVERIFY(window->EditCut()->isEnabled());
    QVERIFY(window->EditCopy()->isEnabled());
    QVERIFY(window->EditClear()->isEnabled());

    // Cutting everything empties the field while the other still holds 7, so Clear stays on and
    // Calculate turns off.
    window->EditCut()->trigger();
    QVERIFY(field->text().isEmpty());
    QCOMPARE(other->text(), u"7"_s);
    QCOMPARE(clipboardText(), u"123.45"_s);
    QVERIFY(window->btnClear()->isEnabled());
    QVERIFY(!window->btnCalc()->isEnabled());
    QVERIFY(!window->miCalculate()->isEnabled());

    // On an empty field, Select All has nothing to select, while Undo can restore the cut text.
    emit editMenu->aboutToShow();
    QVERIFY(!window->EditSelectAll()->isEnabled());
    QVERIFY(window->EditUndo()->isEnabled());
    window->EditUndo()->trigger();
    QCOMPARE(field->text(), u"123.45"_s);
    // Undo is a text change like any other, so it turns Calculate back on.
    QVERIFY(window->btnCalc()->isEnabled());
}

// The fields have no length limit: a long text arrives whole.
void tst_Calculation::lengthOfAField()
{
    MainWindow* window = fixture.openActiveWindow();
    // 40,000 zeros and a 5 make 40,001 characters, more than QLineEdit's default maximum length of
    // 32,767.
    const QString text = QString(40000, u'0') + u"5"_s;
    setClipboardText(text);
    window->edValue()->setFocus();
    QTest::keySequence(window->edValue(), QKeySequence::Paste);

    QCOMPARE(window->edValue()->text().size(), text.size());
}

// Each row compares only the share label's text. Its texts are pasted whole, so they reach the
// fields as they stand.
void tst_Calculation::badInput_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("share");

    // 1 << 20 is 1,048,576 characters, too many digits for a double, so the number reads as
    // infinity.
    const QString megabyteOfNines(1 << 20, u'9');
    QTest::newRow("1 MB of digits") << u"1"_s << megabyteOfNines << u"= \u221E"_s;
    // An infinite rate times an amount of 0 gives NaN.
    QTest::newRow("1 MB of digits as rate") << megabyteOfNines << u"0"_s << u"= NaN"_s;
    // Signs with no digits read as 0.
    QTest::newRow("1 MB of signs") << QString(1 << 20, u'-') << QString(1 << 20, u'+') << u"= 0.00"_s;
    QTest::newRow("signs only") << u"+-+-"_s << u"--1"_s << u"= 0.00"_s;
    QTest::newRow("separators only") << u",.,."_s << u".,e+"_s << u"= 0.00"_s;
    // "1,23" is not a valid group, so reading stops at the first comma; 100% of 1 gives 1.00.
    QTest::newRow("bad grouping") << u"100"_s << u"1,23,456"_s << u"= 1.00"_s;
    QTest::newRow("dot and exponent only") << u"100"_s << u".e5"_s << u"= 0.00"_s;
    // A trailing "e+" with no digits is ignored, so the text reads as 3.
    QTest::newRow("exponent without digits") << u"100"_s << u"3e+"_s << u"= 3.00"_s;
    // An exponent past any double's range reads as infinity; the next row's opposite exponent
    // reads as 0.
    QTest::newRow("huge exponent") << u"100"_s << u"1e99999999999999999999999"_s << u"= \u221E"_s;
    QTest::newRow("tiny exponent") << u"100"_s << u"1e-99999999999999999999999"_s << u"= 0.00"_s;
    QTest::newRow("control characters") << u"\x01\x02\x1b\x7f"_s << u"\x08\x0c"_s << u"= 0.00"_s;
    // The explicit length of 5 keeps the NUL inside the string, and the NUL ends the number after
    // "12".
    QTest::newRow("NUL inside") << u"100"_s << QString::fromUtf16(u"12\u000034", 5) << u"= 12.00"_s;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << u"5"_s << u"= 0.00"_s;
    QTest::newRow("other digits") << u"100"_s << u"\u0665\u0660"_s << u"= 0.00"_s; // Arabic-Indic 50
}

// Checks the calculation both directly and through the window, then checks that even NaN or
// infinite results copy.
void tst_Calculation::badInput()
{
    QFETCH(QString, rate);
    QFETCH(QString, amount);
    QFETCH(QString, share);

    // The whole texts, also where a field would hold less of them.
    QCOMPARE(CalculateResults(rate, amount).share, share);

    MainWindow* window = fixture.openActiveWindow();
    // Each text goes in by paste rather than setText, passing through the same path as user input.
    for (auto [field, text] : {std::pair{window->edRatix(), rate}, std::pair{window->edValue(), amount}}) {
        setClipboardText(text);
        field->setFocus();
        QTest::keySequence(field, QKeySequence::Paste);
    }
    // Return in the amount field calculates, as in returnKey.
    QTest::keyClick(window->edValue(), Qt::Key_Return);

    QCOMPARE(window->stAmount()->text(), share);
    QVERIFY(window->stClick()->isVisible());
    // Copying the sum must put something on the clipboard for every row, including NaN and
    // infinite results.
    window->CopyTo(window->stPlus()->text());
    QVERIFY(!clipboardText().isEmpty());
}

// Provides main for this test class, so it runs as an application test.
FRACTILO_APP_TEST_MAIN(tst_Calculation)
#include "tst_calculation.moc"
