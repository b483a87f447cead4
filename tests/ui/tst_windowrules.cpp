/*
 * Checks the rules for window sizes and places as plain calculations on sizes and rectangles, with
 * no window involved. One rule limits a window to its monitor, a second one uses that limit to
 * place a dialog from its last position or its natural size, and a third decides when removing
 * filters needs a question.
 */
#include "ui/WindowRules.h"

#include <QtTest>

class TestWindowRules : public QObject
{
    Q_OBJECT

private slots:
    void fitting_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("monitor");
        QTest::addColumn<QSize>("expected");
        // The limit is nine tenths of the monitor, cut to whole pixels: 1024 * 0.9 = 921.6 gives
        // 921. The height fits and is left alone.
        QTest::newRow("wider than a 1024 monitor") << QSize(1200, 600) << QSize(1024, 768) << QSize(921, 600);
        QTest::newRow("fits") << QSize(800, 600) << QSize(1024, 768) << QSize(800, 600);
        QTest::newRow("both too large") << QSize(1100, 900) << QSize(1024, 768) << QSize(921, 691);
        // On this small monitor both sides shrink by the same three quarters, 800 to 600 and 400
        // to 300, so the proportions stay.
        QTest::newRow("640 monitor scales down") << QSize(800, 400) << QSize(640, 480) << QSize(600, 300);
        QTest::newRow("640 monitor, fits") << QSize(600, 400) << QSize(640, 480) << QSize(600, 400);
    }
    void fitting()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, monitor);
        QFETCH(QSize, expected);
        QCOMPARE(WindowRules::fitToScreen(window, monitor), expected);
        // With the flag set, a window too large for the small monitor keeps its size. The values
        // are fixed, so the check simply repeats with each row.
        QCOMPARE(WindowRules::fitToScreen(QSize(800, 400), QSize(640, 480), true), QSize(800, 400));
    }

    // A dialog opens as it closed, inside the screen; one given most of the screen's width keeps to its natural size.
    void dialogPlaces()
    {
        const QRect screen(0, 0, 1366, 740);
        // The arguments are the remembered rectangle, empty if there is none, the natural size,
        // the size given in code and the screen. A width of 1336 out of 1366 is nearly the whole
        // screen, so the natural size wins.
        WindowRules::DialogPlace p = WindowRules::placeDialog({}, QSize(520, 400), QSize(1336, 560), screen);
        QCOMPARE(p.size, QSize(520, 400));
        QVERIFY(!p.remembered);
        p = WindowRules::placeDialog({}, QSize(300, 200), QSize(560, 360), screen);
        QCOMPARE(p.size, QSize(560, 360));   // the size its code gave it
        // Each side takes the larger value: 620 over 600 for the width and 640 over 560 for the
        // height.
        p = WindowRules::placeDialog({}, QSize(600, 640), QSize(620, 560), screen);
        QCOMPARE(p.size, QSize(620, 640));   // grown to what its fields need, with no scrolling
        p = WindowRules::placeDialog(QRect(900, 500, 600, 400), QSize(300, 200), QSize(560, 360), screen);
        QVERIFY(p.remembered);
        QCOMPARE(p.size, QSize(600, 400));
        // The size is kept and the corner moves: 1366-600 = 766 and 740-400 = 340.
        QCOMPARE(QRect(p.position, p.size), QRect(766, 340, 600, 400));   // pulled back inside
        p = WindowRules::placeDialog(QRect(-3000, 20, 1500, 900), QSize(300, 200), QSize(560, 360), screen);
        // The nine-tenths limit gives 1229 by 666, and x moves from -3000 to 0. The y of 20 stays,
        // as 20+666 is still within 740.
        QCOMPARE(QRect(p.position, p.size), QRect(0, 20, 1229, 666));   // fitted, and back from a monitor gone
        QVERIFY(screen.contains(QRect(p.position, p.size)));
    }

    void filterRemovalQuestion()
    {
        // The question starts at exactly 5000. With the flag false it takes a single filter, since
        // its removal leaves none; with the flag true three filters can lead to it as well.
        QVERIFY(WindowRules::removingFiltersNeedsQuestion(5000, 1, false));
        QVERIFY(!WindowRules::removingFiltersNeedsQuestion(4999, 1, false));
        QVERIFY(!WindowRules::removingFiltersNeedsQuestion(9000, 2, false));   // another filter stays
        QVERIFY(!WindowRules::removingFiltersNeedsQuestion(4000, 3, true));
        QVERIFY(WindowRules::removingFiltersNeedsQuestion(9000, 3, true));
    }
};

// No GUI application is created; QSize and QRect belong to QtCore, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestWindowRules)
#include "tst_windowrules.moc"
