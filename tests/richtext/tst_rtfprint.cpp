/*
 * Builds small RTF documents in memory and checks how they are split into pages, numbered and
 * printed. The page list, page selection and copy count tests are tables of inputs with expected
 * results. The layout tests read a document, then look at it through Rtf::Pages, either by asking
 * for page numbers or by painting onto an image and searching for ink. The PDF tests write to a
 * temporary directory and read the result back through command line tools, skipping themselves
 * when those are not installed.
 */
#include "support/TestSupport.h"
#include "richtext/RtfPrint.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>
#include <QTextDocument>

using IntList = QList<int>;

namespace {

// A body of the given pages (page breaks between them) with a header and a numbered footer.
QByteArray numberedDocument(int pages)
{
    // Sizes are in twips, 20 to a point, so the sheet is about 595 by 842 points. The left margin
    // of 2880 is four times the right one of 720, which lets mirroredMargins tell the two sides
    // apart.
    QByteArray rtf = "{\\rtf1\\ansi\\paperw11906\\paperh16838\\margl2880\\margr720"
                     "{\\header Head\\par}"
                     "{\\footer Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} of {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}";
    // The break goes before each page except the first, so the count of sheets equals pages and no
    // empty one trails at the end.
    for (int p = 1; p <= pages; ++p)
        rtf += (p > 1 ? "\\page " : "") + QByteArray("Text of sheet ") + QByteArray::number(p) + "\\par ";
    return rtf + "}";
}

// Returns the text of one page, counted from 1 by its place in the PDF. Runs of white space become
// single spaces and the ends are trimmed, so callers can match whole phrases and test what comes
// first. If the tool gives no output the result is empty and the callers' searches fail.
QString pdfText(const QString &pdf, int page)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                                          QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Where the first word of the body starts on a page of a PDF, in points from the left edge.
double bodyLeft(const QString &pdf, int page)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                          QString::number(page), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    // Matches a word that is exactly "Text", the first word of each body paragraph, so header and
    // footer words are passed over. Without a match the result is -1, which falls below the lower
    // bounds the caller checks.
    static const QRegularExpression word(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*>Text<"));
    const QRegularExpressionMatch m = word.match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// The leftmost column with ink on a page drawn at 72 dots per inch.
int leftInk(const Rtf::Document &doc, int page, bool mirrored)
{
    QImage image(596, 842, QImage::Format_RGB32);
    // 2835 dots per metre is 72 per inch, making one pixel one point. The resolution is set before
    // Rtf::Pages is built on the image.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        const Rtf::Pages pages(doc, &image);
        QPainter painter(&image);
        pages.paint(painter, page, mirrored);
    }
    // Scans column by column from the left, so the first dark pixel found gives the smallest x.
    // The limit of 128 passes over faint edge smoothing, and a blank page gives -1.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128)
                return x;
    return -1;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the one it is named after.
class TestRtfPrint : public QObject
{
    Q_OBJECT

private slots:
    void pageList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<IntList>("pages");
        QTest::newRow("list") << "1, 3, 5, 8-13" << 20 << true << IntList{1, 3, 5, 8, 9, 10, 11, 12, 13};
        QTest::newRow("open end") << "8-" << 10 << true << IntList{8, 9, 10};
        // Pages beyond the count are dropped without making the list unreadable: of "2-3, 30" in a
        // five page document, 2 and 3 remain.
        QTest::newRow("past the end") << "2-3, 30" << 5 << true << IntList{2, 3};
        QTest::newRow("backwards") << "3-1" << 5 << true << IntList{3, 2, 1};
        QTest::newRow("spaces and semicolons") << " 2 ;4 - 5 " << 5 << true << IntList{2, 4, 5};
        // Empty text is readable and gives an empty list, unlike the rows below, which give no
        // list at all.
        QTest::newRow("empty") << "" << 5 << true << IntList{};
        QTest::newRow("words") << "one" << 5 << false << IntList{};
        QTest::newRow("double range") << "1-2-3" << 5 << false << IntList{};
        QTest::newRow("page zero") << "0" << 5 << false << IntList{};
        QTest::newRow("negative") << "-2" << 5 << false << IntList{};
        QTest::newRow("range to page zero") << "3-0" << 5 << false << IntList{};
    }
    void pageList()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(bool, readable);
        QFETCH(IntList, pages);
        const auto got = Rtf::parsePageList(text, count);
        QCOMPARE(got.has_value(), readable);
        // The list is dereferenced only when one is expected; a failed comparison above has
        // already left the function.
        if (readable)
            QCOMPARE(*got, pages);
    }

    void pagesToPrint_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("sides");
        QTest::addColumn<IntList>("pages");
        using R = Rtf::PageRange;
        using S = Rtf::PageSides;
        QTest::newRow("all") << int(R::All) << "" << 1 << int(S::All) << IntList{1, 2, 3, 4, 5};
        QTest::newRow("current") << int(R::Current) << "" << 1 << int(S::All) << IntList{3};
        // Copies repeat the whole sequence, 2, 3, 2, 3, rather than each page in turn.
        QTest::newRow("two copies of 2-3") << int(R::Selected) << "2-3" << 2 << int(S::All) << IntList{2, 3, 2, 3};
        QTest::newRow("even") << int(R::All) << "" << 1 << int(S::Even) << IntList{2, 4};
        QTest::newRow("odd of a list") << int(R::Selected) << "1-4" << 1 << int(S::Odd) << IntList{1, 3};
        QTest::newRow("unreadable list") << int(R::Selected) << "x" << 1 << int(S::All) << IntList{};
        // Fifty copies are cut to ten. The round brackets matter: IntList(10, 3) is ten threes,
        // while curly ones would give the two numbers 10 and 3.
        QTest::newRow("copies capped") << int(R::Current) << "" << 50 << int(S::All) << IntList(10, 3);
    }
    void pagesToPrint()
    {
        QFETCH(int, range);
        QFETCH(QString, list);
        QFETCH(int, copies);
        QFETCH(int, sides);
        QFETCH(IntList, pages);
        Rtf::PrintChoice choice;
        choice.range = Rtf::PageRange(range);
        choice.pages = list;
        choice.copies = copies;
        choice.sides = Rtf::PageSides(sides);
        // The current page is 3 and the document has 5 pages, which is why the "current" row
        // expects 3.
        QCOMPARE(Rtf::pagesToPrint(choice, 3, 5), pages);
    }

    void copies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("copies");
        QTest::newRow("two") << "2" << 2;
        QTest::newRow("spaces") << " 3 " << 3;
        QTest::newRow("ten") << "10" << 10;
        // A number above ten falls back to one copy here, whereas pagesToPrint cuts an excessive
        // count to ten.
        QTest::newRow("eleven") << "11" << 1;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("letters") << "dos" << 1;
        QTest::newRow("empty") << "" << 1;
    }
    void copies()
    {
        QFETCH(QString, text);
        QFETCH(int, copies);
        QCOMPARE(Rtf::copiesFrom(text), copies);
    }

    // The four print choices of the header and footer, page by page, with the numbers filled in.
    void headerFooterPerPage_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("onFirst");
        QTest::addColumn<bool>("onSecond");
        using P = Rtf::HeaderFooterPrint;
        QTest::newRow("never") << int(P::Never) << false << false;
        QTest::newRow("all pages") << int(P::AllPages) << true << true;
        QTest::newRow("not on first") << int(P::NotFirstPage) << false << true;
        QTest::newRow("only on first") << int(P::OnlyFirstPage) << true << false;
    }
    void headerFooterPerPage()
    {
        QFETCH(int, choice);
        QFETCH(bool, onFirst);
        QFETCH(bool, onSecond);
        Rtf::Document doc;
        Rtf::read(numberedDocument(3), doc);
        doc.setHeaderFooterPrint(Rtf::HeaderFooterPrint(choice));
        for (const auto &[page, expected] : {std::pair{1, onFirst}, {2, onSecond}}) {
            // The flag picks the header when false and the footer when true. The count of 7
            // differs from the three pages of the document, so "Page 2 of 7" shows that the total
            // comes from the argument. A part that is not to be printed comes back as null.
            const auto header = Rtf::partForPage(doc, false, page, 7);
            const auto footer = Rtf::partForPage(doc, true, page, 7);
            QCOMPARE(bool(header), expected);
            QCOMPARE(bool(footer), expected);
            if (expected) {
                QCOMPARE(header->toPlainText(), QStringLiteral("Head"));
                QCOMPARE(footer->toPlainText(), QStringLiteral("Page %1 of 7").arg(page));
            }
        }
    }

    // Every page of the PDF carries its own number and the count; a choice of pages and copies
    // sends just those.
    void pdfPagesAndNumbers()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
        QTemporaryDir dir;
        Rtf::Document doc;
        Rtf::read(numberedDocument(4), doc);
        const QString all = dir.filePath(QStringLiteral("all.pdf"));
        // A default choice prints the whole document.
        QVERIFY(Rtf::writePdf(doc, all, {}, 1, QStringLiteral("DocumentosVek")));
        QCOMPARE(pdfPages(all), 4);
        for (int p = 1; p <= 4; ++p) {
            const QString text = pdfText(all, p);
            QVERIFY2(text.contains(QStringLiteral("Text of sheet %1").arg(p)), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Page %1 of 4").arg(p)), qPrintable(text));
            QVERIFY2(text.startsWith(QLatin1String("Head")), qPrintable(text));
            // The text of the next sheet must not appear here, which proves that the page break
            // took effect.
            QVERIFY2(!text.contains(QStringLiteral("Text of sheet %1").arg(p + 1)), qPrintable(text));
        }
        Rtf::PrintChoice choice;
        choice.range = Rtf::PageRange::Selected;
        choice.pages = QStringLiteral("2-3");
        choice.copies = 2;
        const QString some = dir.filePath(QStringLiteral("some.pdf"));
        QVERIFY(Rtf::writePdf(doc, some, choice, 1, QStringLiteral("DocumentosVek")));
        // Two pages in two copies make four pages in the PDF.
        QCOMPARE(pdfPages(some), 4);
        const IntList expected{2, 3, 2, 3};
        // The footer keeps the page number of the document, not the place in the PDF: the third
        // PDF page reads "Page 2 of 4".
        for (int i = 0; i < 4; ++i)
            QVERIFY(pdfText(some, i + 1).contains(QStringLiteral("Page %1 of 4").arg(expected[i])));

        // Nothing to print leaves no file behind
        choice.pages = QStringLiteral("9");
        QString error;
        QVERIFY(!Rtf::writePdf(doc, dir.filePath(QStringLiteral("none.pdf")), choice, 1, {}, &error));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.pdf"))));
    }

    // The body flows over as many pages as it needs; a position finds its page.
    void longTextFlows()
    {
        QByteArray rtf = "{\\rtf1\\ansi ";
        for (int i = 0; i < 300; ++i)
            rtf += "Line " + QByteArray::number(i) + "\\par ";
        Rtf::Document doc;
        Rtf::read(rtf + "}", doc);
        QImage image(10, 10, QImage::Format_RGB32);
        const Rtf::Pages pages(doc, &image);
        // The bound is loose because the number of lines on a page depends on the fonts installed.
        QVERIFY(pages.count() >= 5);
        QCOMPARE(pages.pageOf(0), 1);
        // The character count includes the final paragraph separator, so the last valid position
        // is one less.
        QCOMPARE(pages.pageOf(doc.body()->characterCount() - 1), pages.count());

        // A paragraph after a page break starts the next page.
        Rtf::Document sheets;
        Rtf::read(numberedDocument(4), sheets);
        const Rtf::Pages four(sheets, &image);
        QCOMPARE(four.count(), 4);
        int sheet = 0;
        // Each position is taken two characters into its paragraph, clear of the boundary at the
        // page break. The counter goes up once for each matching paragraph, and the check after
        // the loop fails if some were not found.
        for (QTextBlock b = sheets.body()->begin(); b.isValid(); b = b.next())
            if (b.text().startsWith(QLatin1String("Text of sheet")))
                QCOMPARE(four.pageOf(b.position() + 2), ++sheet);
        QCOMPARE(sheet, 4);
    }

    // Mirrored margins put the wide margin on the right of even pages only.
    void mirroredMargins()
    {
        Rtf::Document doc;
        Rtf::read(numberedDocument(2), doc);
        const int odd = leftInk(doc, 1, true), even = leftInk(doc, 2, true), plain = leftInk(doc, 2, false);
        // The ink may start a little right of the margin, since a letter need not fill its box
        // from the very edge; hence a range and not an exact value.
        QVERIFY(odd >= 144 && odd < 160);    // 2880 twips: two inches
        QVERIFY(even >= 36 && even < 50);    // 720 twips: half an inch
        // Without mirroring, page 2 keeps the wide left margin and starts where page 1 does.
        QCOMPARE(plain, odd);

        // A document set up with mirrored margins is printed so without being asked.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        Rtf::Document bound;
        // The control word is added right after the right margin, and writePdf gets a default
        // choice, so the mirroring can come only from the document.
        Rtf::read(numberedDocument(2).replace("\\margr720", "\\margr720\\margmirror"), bound);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("bound.pdf"));
        QVERIFY(Rtf::writePdf(bound, pdf, {}, 1, QStringLiteral("DocumentosVek")));
        const double first = bodyLeft(pdf, 1), second = bodyLeft(pdf, 2);
        QVERIFY2(first > 130 && first < 160, qPrintable(QString::number(first)));     // 144 pt
        QVERIFY2(second > 30 && second < 50, qPrintable(QString::number(second)));    // 36 pt
    }
};

// Supplies main and creates the application object that fonts and text layout need. The moc output
// is included after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestRtfPrint)
#include "tst_rtfprint.moc"
