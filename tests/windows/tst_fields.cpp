/*
 * Tests, against the shared calculator window, how its two input fields appear to accessibility
 * tools, that editing shortcuts act only on a focused field, and that empty saved inputs leave the
 * calculate and clear controls disabled from the start. Each test writes the settings it needs
 * through the fixture before the window opens, and init and cleanup give every test a fresh
 * fixture.
 */
#include "AppTestMain.h"
#include "CalculatorFixture.h"
#include "windows/MainWindow.h"

#include <QAccessible>
#include <QClipboard>
#include <QKeySequence>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The two text fields as a user and a screen reader meet them: their names, the editing keys, and the
// buttons and menu items that follow their text from the moment the window opens.
class tst_Fields : public QObject
{
    Q_OBJECT

private slots:
    void init() { fixture.setUp(); }
    void cleanup() { fixture.reset(); }

    void screenReaderNamesEachField_data();
    void screenReaderNamesEachField();
    void editingKeysOnAButtonEditNothing_data();
    void editingKeysOnAButtonEditNothing();
    void editingKeysInAFieldEditIt();
    void openingWithBothInputsEmptyDisablesCalculateAndClearAlike();

private:
    CalculatorFixture fixture;
};

void tst_Fields::screenReaderNamesEachField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    // The expected names are the texts of the labels that stand just before each field in the
    // window.
    QTest::newRow("rate") << u"edRatix"_s << u"What is"_s;
    QTest::newRow("amount") << u"edValue"_s << u"% of"_s;
}

void tst_Fields::screenReaderNamesEachField()
{
    QFETCH(QString, field);
    QFETCH(QString, name);

    MainWindow* window = tk::SharedInstance<MainWindow>();
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(window->findChild<QWidget*>(field));
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), name);
}

void tst_Fields::editingKeysOnAButtonEditNothing_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Ctrl+V") << QKeySequence(u"Ctrl+V"_s);
    QTest::newRow("Ctrl+A") << QKeySequence(u"Ctrl+A"_s);
    QTest::newRow("Ctrl+X") << QKeySequence(u"Ctrl+X"_s);
    QTest::newRow("Ctrl+Z") << QKeySequence(u"Ctrl+Z"_s);
    // A two-step sequence: the loop below sends both combinations, so select-all followed by cut
    // on the button must also leave the field intact.
    QTest::newRow("Ctrl+A, Ctrl+X") << QKeySequence(u"Ctrl+A, Ctrl+X"_s);
}

// The amount field had the focus last, then Tab moved it to Calculate: the keys must not reach the field.
void tst_Fields::editingKeysOnAButtonEditNothing()
{
    QFETCH(QKeySequence, keys);

    fixture.writePrefs("What=17.5\nValue=119.99\n");
    MainWindow* window = CalculatorFixture::openActiveWindow();
    window->edValue()->setFocus();
    // Typed, so that Ctrl+Z would have something to undo.
    QTest::keyClick(window->edValue(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->edValue(), u"250"_s);
    // The tab order runs rate, amount, Calculate, Clear, so one Tab from the amount field lands on
    // Calculate.
    QTest::keyClick(window->edValue(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window->btnCalc());
    // A known clipboard text lets the checks tell whether Ctrl+V pasted it or Ctrl+X overwrote it.
    QApplication::clipboard()->setText(u"pasted"_s);

    // A QKeySequence holds up to four combinations; each one is clicked on the button in turn.
    for (int i = 0; i < keys.count(); ++i)
        QTest::keyClick(window->btnCalc(), keys[i].key(), keys[i].keyboardModifiers());

    QCOMPARE(window->edRatix()->text(), u"17.5"_s);
    QCOMPARE(window->edValue()->text(), u"250"_s);
    // An empty selection shows that Ctrl+A did not reach the field.
    QCOMPARE(window->edValue()->selectedText(), QString());
    QCOMPARE(QApplication::clipboard()->text(), u"pasted"_s);
}

void tst_Fields::editingKeysInAFieldEditIt()
{
    fixture.writePrefs("What=17.5\nValue=119.99\n");
    MainWindow* window = CalculatorFixture::openActiveWindow();
    window->edValue()->setFocus();
    QTest::keyClick(window->edValue(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window->edValue(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(window->edValue()->text(), QString());
    // Cut puts the whole selected text on the clipboard, and Ctrl+Z then puts it back in the
    // field.
    QCOMPARE(QApplication::clipboard()->text(), u"119.99"_s);
    QTest::keyClick(window->edValue(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window->edValue()->text(), u"119.99"_s);
}

void tst_Fields::openingWithBothInputsEmptyDisablesCalculateAndClearAlike()
{
    // X and Y place the window; the empty What and Value leave both inputs blank when the window
    // reads these settings on opening.
    fixture.writePrefs("X=10\nY=10\nWhat=\nValue=\n");
    MainWindow* window = tk::SharedInstance<MainWindow>();
    QVERIFY(!window->btnCalc()->isEnabled());
    QVERIFY(!window->btnClear()->isEnabled());
    QVERIFY(!window->miCalculate()->isEnabled());
    QVERIFY(!window->miClear()->isEnabled());
}

FRACTILO_APP_TEST_MAIN(tst_Fields)
#include "tst_fields.moc"
