/*
 * Qt Test cases for the calculator's main window: where it is placed when opened, which typed
 * inputs it restores from the settings text, and what it writes back when closed. Each case writes
 * settings through the fixture before asking for the shared MainWindow, so that window reads those
 * settings as it opens. init and cleanup bracket every data row, so each row starts from fresh
 * settings and no live window. The last case chains close, deferred deletion and a reopen event to
 * check the saved state round trip.
 */
#include "AppTestMain.h"
#include "CalculatorFixture.h"

#include "shell/App.h"
#include "windows/MainWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stands for a settings line that is not there at all.
const QString kMissing = u"<missing>"_s;

// Available geometry leaves out screen areas the platform reserves, so this is the space the
// placement code may use.
QSize usableSize()
{
    return QGuiApplication::primaryScreen()->availableGeometry().size();
}

// Builds one UTF-8 "key=value" line. kMissing gives no line at all, which differs from an empty
// QString that gives "key=\n". For example, prefsLine("X", u"100"_s) is "X=100\n".
QByteArray prefsLine(const char* key, const QString& value)
{
    return value == kMissing ? QByteArray() : QByteArray(key) + '=' + value.toUtf8() + '\n';
}

} // namespace

class tst_Placement : public QObject
{
    Q_OBJECT

private slots:
    void init() { fixture.setUp(); }
    void cleanup() { fixture.reset(); }

    void centredEdge_data();
    void centredEdge();
    void storedEdges_data();
    void storedEdges();
    void restoredInputs_data();
    void restoredInputs();
    void closingSaves_data();
    void closingSaves();
    void reopenRestoresWhatTheCloseSaved();

private:
    CalculatorFixture fixture;
};

// Each row is (usable - window) / 2 cut toward zero: (1920 - 373) / 2 = 773.5 gives 773, and (1040
// - 149) / 2 = 445.5 gives 445.
void tst_Placement::centredEdge_data()
{
    QTest::addColumn<qint64>("usable");
    QTest::addColumn<qint64>("window");
    QTest::addColumn<qint64>("edge");

    QTest::newRow("wide screen") << qint64(1920) << qint64(373) << qint64(773);
    QTest::newRow("tall") << qint64(1040) << qint64(149) << qint64(445);
    // (300 - 373) / 2 = -36.5 becomes -36, not -37, so halves are cut toward zero rather than
    // floored.
    QTest::newRow("window wider than screen") << qint64(300) << qint64(373) << qint64(-36);
    QTest::newRow("even") << qint64(800) << qint64(200) << qint64(300);
    // (0 - 1) / 2 = -0.5 likewise becomes 0.
    QTest::newRow("nothing usable") << qint64(0) << qint64(1) << qint64(0);
}

void tst_Placement::centredEdge()
{
    QFETCH(qint64, usable);
    QFETCH(qint64, window);
    QFETCH(qint64, edge);
    QCOMPARE(CentredEdge(usable, window), edge);
}

// Each edge is judged on its own: a value read as 0 to 800 is kept, and anything else, or nothing,
// falls back to that edge's centred value.
void tst_Placement::storedEdges_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<qint64>("left");
    QTest::addColumn<qint64>("top");

    // Worked out for the offscreen platform's 800 x 800 screen and the 373 x 168 window (the 373 x 149
    // content area under a 19 pixel menu bar): the centred window sits at (800 - 373) / 2 = 213.5, cut to
    // 213, and (800 - 168) / 2 = 316.
    const qint64 left = 213;
    const qint64 top = 316;
    // clang-format off
    QTest::newRow("inside") << u"100"_s << u"120"_s << qint64(100) << qint64(120);
    QTest::newRow("origin") << u"0"_s << u"0"_s << qint64(0) << qint64(0);
    // 800 itself is kept. Only 801 and beyond count as outside.
    QTest::newRow("at the usable size") << u"800"_s << u"800"_s << qint64(800) << qint64(800);
    QTest::newRow("beyond the usable size") << u"801"_s << u"801"_s << left << top;
    QTest::newRow("first-run -1") << u"-1"_s << u"-1"_s << left << top;
    // 100.9 is cut to 100 and -0.5 to 0, and 0 lies inside, so it is kept.
    QTest::newRow("fractional") << u"100.9"_s << u"-0.5"_s << qint64(100) << qint64(0);
    QTest::newRow("empty") << QString() << QString() << left << top;
    QTest::newRow("missing") << kMissing << kMissing << left << top;
    // Text with no number reads as 0, which is inside, unlike empty or missing lines, which
    // centre.
    QTest::newRow("not numbers") << u"left"_s << u"NaN"_s << qint64(0) << qint64(0);
    // Only the leading number counts: trailing text is ignored and the leading blank in " 34;" is
    // skipped.
    QTest::newRow("number then text") << u"12px"_s << u" 34;"_s << qint64(12) << qint64(34);
    QTest::newRow("huge") << u"1e300"_s << u"9999999999999999999"_s << left << top;
    QTest::newRow("huge negative") << u"-1e300"_s << u"-9999999999999999999"_s << left << top;
    QTest::newRow("infinite") << u"1e400"_s << u"-1e400"_s << left << top;
    // 4294967396 is 2^32 + 100, and -4294967196 + 2^32 is also 100. Cut to 32 bits, both would
    // land inside at 100, so centring shows they are judged at full width.
    QTest::newRow("beyond 32 bits") << u"4294967396"_s << u"-4294967196"_s << left << top;
    QTest::newRow("left beyond, top inside") << u"801"_s << u"120"_s << left << qint64(120);
    QTest::newRow("left inside, top missing") << u"100"_s << kMissing << qint64(100) << top;
    QTest::newRow("left missing, top negative") << kMissing << u"-7"_s << left << top;
    // clang-format on
}

void tst_Placement::storedEdges()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(qint64, left);
    QFETCH(qint64, top);

    QCOMPARE(usableSize(), QSize(800, 800)); // the screen the rows were worked out for
    fixture.writePrefs(prefsLine("X", x) + prefsLine("Y", y));
    // The first call opens the window, which reads the settings just written.
    MainWindow* window = tk::SharedInstance<MainWindow>();

    // Open placed the window before it was first shown, when it had no frame yet: its own size is what the
    // centring saw.
    QCOMPARE(window->size(), QSize(373, 168));
    QCOMPARE(window->Left(), left);
    QCOMPARE(window->Top(), top);
    // The real position matches the stored edges, so they are not only recorded but applied.
    QCOMPARE(window->pos(), QPoint(int(left), int(top)));
    QCOMPARE(window->centralWidget()->size(), QSize(373, 149));
    QCOMPARE(window->windowTitle(), u"Fractilo"_s);
}

// Clear is enabled when either field has text, and Calc only when both do. First run: 17.5 % of
// 119.99 is 20.998, shown as 21.00, and 119.99 plus or minus 21.00 gives 140.99 and 98.99.
void tst_Placement::restoredInputs_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("share"); // empty: nothing calculated
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("difference");
    QTest::addColumn<bool>("clearOn");
    QTest::addColumn<bool>("calcOn");

    QTest::newRow("first run") << u"17.5"_s << u"119.99"_s << u"= 21.00"_s << u"+ 140.99"_s << u"- 98.99"_s
                               << true << true;
    QTest::newRow("rate empty") << QString() << u"119.99"_s << QString() << QString() << QString() << true
                                << false;
    QTest::newRow("rate missing") << kMissing << u"119.99"_s << QString() << QString() << QString() << true
                                  << false;
    QTest::newRow("amount empty") << u"17.5"_s << QString() << QString() << QString() << QString() << true
                                  << false;
    // Setting the empty fields raises the text-changed notification all the same: Calculate goes off too.
    QTest::newRow("both empty") << QString() << QString() << QString() << QString() << QString() << false
                                << false;
    // "1,2,3" reads as 1, so the sum and difference are 1.00 with a share of 0.00.
    QTest::newRow("not numbers") << u"abc"_s << u"1,2,3"_s << u"= 0.00"_s << u"+ 1.00"_s << u"- 1.00"_s
                                 << true << true;
    QTest::newRow("blanks") << u" "_s << u"  "_s << u"= 0.00"_s << u"+ 0.00"_s << u"- 0.00"_s << true << true;
    // "=200" reads as 0, so every result is 0.00 whatever the rate gives.
    QTest::newRow("as typed") << u" 12,5 % "_s << u"=200"_s << u"= 0.00"_s << u"+ 0.00"_s << u"- 0.00"_s
                              << true << true;
}

void tst_Placement::restoredInputs()
{
    QFETCH(QString, what);
    QFETCH(QString, value);
    QFETCH(QString, share);
    QFETCH(QString, sum);
    QFETCH(QString, difference);
    QFETCH(bool, clearOn);
    QFETCH(bool, calcOn);

    fixture.writePrefs("X=10\nY=10\n" + prefsLine("What", what) + prefsLine("Value", value));
    MainWindow* window = tk::SharedInstance<MainWindow>();

    // A missing rate line leaves the field empty. The amount column never uses kMissing, so it
    // compares directly.
    QCOMPARE(window->edRatix()->text(), what == kMissing ? QString() : what);
    QCOMPARE(window->edValue()->text(), value);
    QCOMPARE(window->stAmount()->text(), share);
    QCOMPARE(window->stPlus()->text(), sum);
    QCOMPARE(window->stMinus()->text(), difference);
    // The click hint shows exactly when a share was calculated.
    QCOMPARE(window->stClick()->isVisible(), !share.isEmpty());
    QCOMPARE(window->btnClear()->isEnabled(), clearOn);
    QCOMPARE(window->btnCalc()->isEnabled(), calcOn);
    QVERIFY(!window->FirstTimeShow);
}

// The saved bytes follow the order X, Y, What, Value. Texts are stored as typed, blanks included,
// positions are not clamped on saving, and é is written as its two UTF-8 bytes.
void tst_Placement::closingSaves_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("typed") << QPoint(40, 30) << u" 7,5 %"_s << u"1e3"_s
                           << QByteArray("X=40\nY=30\nWhat= 7,5 %\nValue=1e3\n");
    QTest::newRow("empty fields, origin")
        << QPoint(0, 0) << QString() << QString() << QByteArray("X=0\nY=0\nWhat=\nValue=\n");
    QTest::newRow("off screen") << QPoint(-20, 5000) << u"x"_s << u"\u00E9"_s
                                << QByteArray("X=-20\nY=5000\nWhat=x\nValue=\xC3\xA9\n");
}

// No settings file exists beforehand, so the file's lines are in the order of writing.
void tst_Placement::closingSaves()
{
    QFETCH(QPoint, position);
    QFETCH(QString, rate);
    QFETCH(QString, amount);
    QFETCH(QByteArray, saved);

    MainWindow* window = fixture.openActiveWindow();
    // The open sets the placement but must leave the settings file untouched, or the expected
    // bytes would gain lines.
    QVERIFY(fixture.prefs().isEmpty()); // opening writes nothing
    // The rate arrives as simulated key presses and the amount by setText. Both paths must reach
    // the saved file.
    QTest::keyClicks(window->edRatix(), rate);
    window->edValue()->setText(amount);
    window->move(position);

    window->close();

    // The close both saves and disposes of the window, so no live window of this class remains.
    QVERIFY(!tk::FindLiveWindow(MainWindow::ClassRecordName));
    QCOMPARE(fixture.prefs(), saved);
}

void tst_Placement::reopenRestoresWhatTheCloseSaved()
{
    fixture.writePrefs("X=100\nY=120\nWhat=5\nValue=200\n");
    QPointer<MainWindow> first = tk::SharedInstance<MainWindow>();
    // 5 % of 200 is 10.00, confirming the stored inputs were calculated on open.
    QCOMPARE(first->stAmount()->text(), u"= 10.00"_s);
    first->edRatix()->setText(u"10"_s);
    first->edValue()->setText(u"-100"_s);
    first->move(60, 70);
    first->close();
    // Running the deferred deletions destroys the first window, and the null QPointer shows the
    // reopened window must be a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());

    // The reopen-application Apple event ("aevt"/"rapp") has to be handled and open a window
    // again.
    QVERIFY(AppInstance()->Event_HandleAppleEvent(nullptr, u"aevt"_s, u"rapp"_s));

    auto* second = tk::Convert<MainWindow>(tk::FindLiveWindow(MainWindow::ClassRecordName));
    QVERIFY(second);
    QVERIFY(second->isVisible());
    QCOMPARE(second->pos(), QPoint(60, 70));
    QCOMPARE(second->edRatix()->text(), u"10"_s);
    QCOMPARE(second->edValue()->text(), u"-100"_s);
    // 10 % of -100 is -10.00, and the difference -100 - (-10) = -90 prints after the "- " prefix
    // as "- -90.00".
    QCOMPARE(second->stAmount()->text(), u"= -10.00"_s);
    QCOMPARE(second->stMinus()->text(), u"- -90.00"_s);
    QCOMPARE(second->windowTitle(), u"Fractilo"_s);
}

// Supplies the test program's entry point for this class. The moc include provides the meta-object
// code for Q_OBJECT.
FRACTILO_APP_TEST_MAIN(tst_Placement)
#include "tst_placement.moc"
