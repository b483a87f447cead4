// Excel 97 workbooks: reading within the format's bounds, writing, formulas, and the
// peers that read and write the same files (python3-xlrd, python3-xlwt, LibreOffice).

#include "formats/XlsEdit.h"
#include "formats/XlsFormat.h"
#include "formats/XlsFormula.h"
#include "formats/XlsPrint.h"
#include "formats/XlsReader.h"
#include "formats/XlsWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// A Python with both xlrd and xlwt, or empty.
QString pythonWithXl()
{
    for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import xlrd, xlwt")});
        // waitForFinished is false when the program cannot start, so a missing interpreter just
        // moves the loop on to the next name. If either module cannot be imported, Python exits
        // with a non-zero code and the same happens.
        if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return candidate;
    }
    return {};
}

// Gives the script's standard output, or nothing when the script fails or takes over a minute. A
// script run for its side effects must therefore print something, as the xlwt one prints "ok", or
// its caller could not tell success from failure. The arguments reach the script as sys.argv from
// index 1.
QByteArray runPython(const QString &python, const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(python, QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning().noquote() << p.readAllStandardError();
        return {};
    }
    return p.readAllStandardOutput();
}

// A short write counts as a failure. The file is closed when f goes out of scope, so a program
// started after the call finds it complete.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 residentKb()
{
    const QList<QByteArray> fields = readFile(QStringLiteral("/proc/self/statm")).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4 : 0;
}

// A workbook with two sheets, formats, merges, sizes, formulas across sheets and a print area.
Xls::Workbook sample()
{
    Xls::Workbook book = Xls::Workbook::blank(QStringLiteral("Datos"));
    // The second sheet is appended before s is taken: growing the list may move its elements and
    // leave an earlier reference dangling.
    book.sheets << Xls::Sheet{QStringLiteral("Resumen año")};
    Xls::Sheet &s = book.sheets[0];
    // Keys are row and column counted from 0, so these four cells are A1 to A4 and the next four
    // are B1 to B4.
    s.cells.insert({0, 0}, 1.0);
    s.cells.insert({1, 0}, 2.5);
    s.cells.insert({2, 0}, 1234567.891);
    s.cells.insert({3, 0}, -7.0);
    s.cells.insert({0, 1}, QStringLiteral("Camión"));
    // The euro sign lies outside Latin-1, so this text needs two bytes a character in the file,
    // while the one above fits in one byte each.
    s.cells.insert({1, 1}, QStringLiteral("ñandú €"));
    s.cells.insert({2, 1}, true);
    s.cells.insert({3, 1}, QVariant::fromValue(Xls::Error{Xls::Error::Div0}));
    Xls::Font bold;
    bold.bold = true;
    // Font heights are in twentieths of a point, so 280 is 14 points.
    bold.height = 280;
    bold.colour = 10;   // red
    Xls::CellFormat f;
    f.font = book.fontWith(bold);
    f.horizontal = 2;
    // Line styles are numbers: 1 is thin, 5 thick and 6 double. Top and bottom differ, so
    // exchanging them on the way to or from the file would show.
    f.left = 1;
    f.top = 5;
    f.right = 1;
    f.bottom = 6;
    const int xf = book.formatWith(f);
    s.formats.insert({0, 1}, xf);
    Xls::CellFormat date;
    date.numberFormat = 14;
    s.formats.insert({5, 0}, book.formatWith(date));
    // Built-in number format 14 is a date, so in the 1900 system the serial 45000 stands for 15
    // March 2023.
    s.cells.insert({5, 0}, 45000.0);
    // A range is first row, first column, last row, last column, with both ends included: this one
    // is A7:C8.
    s.merges << Xls::Range{6, 0, 7, 2};
    s.cells.insert({6, 0}, QStringLiteral("merged"));
    // Column widths count 1/256 of a character, so column B is 20 characters wide. The -1 further
    // down goes with a column and a row that are tested for being hidden, not for their size.
    s.columns.insert(1, Xls::ColumnInfo{20 * 256, 15, false});
    s.columns.insert(3, Xls::ColumnInfo{-1, 15, true});
    s.rows.insert(2, Xls::RowInfo{600, false});
    s.rows.insert(4, Xls::RowInfo{-1, true});
    s.frozenRows = 1;
    s.frozenColumns = 1;
    s.hasPrintArea = true;
    s.printArea = Xls::Range{0, 0, 7, 2};
    // The sheet's extent is kept apart from the cell map, so it is set by hand after the
    // insertions. The arguments are the last row and the last column, here giving 8 rows and 4
    // columns.
    s.extendTo(7, 3);
    Xls::Sheet &t = book.sheets[1];
    // QVERIFY2 leaves with a plain return, which sample itself cannot do because it returns a
    // workbook. Inside the lambda it ends just this one formula, and the failure is still recorded
    // against the running test.
    const auto formula = [&book](Xls::Sheet &sheet, int row, int column, const QString &text) {
        QByteArray tokens;
        QString error;
        QVERIFY2(Xls::compileFormula(text, book, tokens, &error), qPrintable(text + ": " + error));
        sheet.formulas.insert({row, column}, Xls::Formula{tokens, {}});
        sheet.extendTo(row, column);
    };
    // In order, the six results are 1234564.391, 2469128.782, "Camión-7" (the text in B2 has 7
    // characters), "big", #DIV/0! and TRUE.
    formula(t, 0, 0, QStringLiteral("SUM(Datos!A1:A4)"));
    formula(t, 1, 0, QStringLiteral("A1*2"));
    formula(t, 2, 0, QStringLiteral("CONCATENATE(Datos!B1,\"-\",LEN(Datos!B2))"));
    formula(t, 3, 0, QStringLiteral("IF(A2>5,\"big\",\"small\")"));
    formula(t, 4, 0, QStringLiteral("1/0"));
    formula(t, 5, 0, QStringLiteral("AND(TRUE,A1>0)"));
    // Puts the results in the cell map under the formulas' own keys, so a written file carries
    // values that a reader without a calculator can show.
    Xls::recalculate(book);
    return book;
}

} // namespace

// Lets a range be a column type in the data table of insertAndDelete. The macro has to stand at
// global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(Xls::Range)

class TestXls : public QObject
{
    Q_OBJECT

private slots:
    void boundsOfTheFormat()
    {
        // A valid cell at IV65536 reads, and the view of it costs little; the same file with the
        // column changed to 65535 (two bytes) is refused as damaged instead of crashing.
        Xls::Workbook book = Xls::Workbook::blank();
        // 1/3 has no short number form in the format, so it is written as a full eight-byte double
        // in a NUMBER record, the one searched for below.
        book.sheets[0].cells.insert({65535, 255}, 1.0 / 3);
        book.sheets[0].extendTo(65535, 255);
        const QByteArray file = Xls::write(book);
        Xls::Workbook back;
        QString error;
        QVERIFY2(Xls::read(file, back, &error), qPrintable(error));
        QCOMPARE(back.sheets.first().cells.value({65535, 255}), QVariant(1.0 / 3));
        QCOMPARE(back.sheets.first().rowCount, 65536);
        QCOMPARE(back.sheets.first().columnCount, 256);

        QByteArray damaged = file;
        // The cell record: NUMBER (0x203) with row 65535, column 255.
        const QByteArray needle = QByteArray::fromHex("0302") + QByteArray::fromHex("0e00ffffff00");
        // The eight bytes are the record type, the length 14, the row 0xFFFF and the column
        // 0x00FF, each low byte first. The column therefore starts 6 bytes into the match.
        qsizetype at = damaged.indexOf(needle);
        QVERIFY(at >= 0);
        damaged[at + 6] = char(0xFF);
        damaged[at + 7] = char(0xFF);
        QVERIFY(!Xls::read(damaged, back, &error));
        QVERIFY2(error.contains(QStringLiteral("outside the sheet")), qPrintable(error));
        // back still held the good workbook from the first read. A refused file has to leave it
        // without sheets, so that a caller cannot take old or half-read content for the new
        // file's.
        QVERIFY(back.sheets.isEmpty());

        // Truncated records, an encrypted file and a column run past IV are refused too.
        QByteArray stream = Xls::workbookStream(file);
        QVERIFY(!stream.isEmpty());
        QByteArray encrypted = stream;
        // The opening BOF record takes 20 bytes, 4 of header and 16 of body, so the record that
        // marks encryption is put directly behind it, as type 0x2F with a body of 2 bytes.
        encrypted.insert(20, QByteArray::fromHex("2f000200") + QByteArray(2, '\0'));
        QVERIFY(!Xls::read(Xls::compoundFile(encrypted), back, &error));
        QVERIFY2(error.contains(QStringLiteral("encrypted")), qPrintable(error));
        QByteArray truncated = stream;
        const qsizetype number = truncated.indexOf(needle);
        // The length sits in bytes 2 and 3 of the record. Row, column and format alone need 6
        // bytes, so a body of 4 cannot even name its cell, and the reader must not run on into
        // what follows.
        truncated[number + 2] = 4;   // a NUMBER record of four bytes
        truncated[number + 3] = 0;
        QVERIFY(!Xls::read(Xls::compoundFile(truncated), back, &error));

        // A sheet name keeps at most 31 characters.
        Xls::Workbook named = Xls::Workbook::blank(QString(40, QLatin1Char('h')));
        QVERIFY(Xls::read(Xls::write(named), back, &error));
        QCOMPARE(back.sheets.first().name, QString(31, QLatin1Char('h')));
    }

    void writeThenRead()
    {
        const Xls::Workbook book = sample();
        const QByteArray file = Xls::write(book);
        Xls::Workbook back;
        QString error;
        QVERIFY2(Xls::read(file, back, &error), qPrintable(error));
        QCOMPARE(back.sheets.size(), 2);
        QCOMPARE(back.sheets.at(1).name, QStringLiteral("Resumen año"));
        for (int i = 0; i < 2; ++i) {
            const Xls::Sheet &a = book.sheets.at(i), &b = back.sheets.at(i);
            QCOMPARE(b.cells, a.cells);
            QCOMPARE(b.formulas, a.formulas);
            QCOMPARE(b.merges, a.merges);
            QCOMPARE(b.hasPrintArea, a.hasPrintArea);
            QCOMPARE(b.printArea, a.printArea);
            QCOMPARE(b.frozenRows, a.frozenRows);
            QCOMPARE(b.frozenColumns, a.frozenColumns);
            // The index of a format belongs to its own workbook, so each one is looked up there
            // and the contents are compared. The loop follows the written sheet's explicit
            // formats.
            for (auto it = a.formats.cbegin(); it != a.formats.cend(); ++it)
                QCOMPARE(back.formats.value(b.formatAt(it.key().first, it.key().second)), book.formats.value(it.value()));
        }
        // The fonts have to match as a list and in order, since a cell format names its font by
        // index.
        QCOMPARE(back.fonts, book.fonts);
        QCOMPARE(back.sheets.at(0).columns.value(1).width, 20 * 256);
        QVERIFY(back.sheets.at(0).columns.value(3).hidden);
        QCOMPARE(back.sheets.at(0).rows.value(2).height, 600);
        QVERIFY(back.sheets.at(0).rows.value(4).hidden);
        QCOMPARE(Xls::formulaText(back.sheets.at(1).formulas.value({0, 0}).tokens, back), QStringLiteral("SUM(Datos!A1:A4)"));
        // back has not been recalculated, so this is the result stored in the file beside the
        // formula.
        QCOMPARE(back.sheets.at(1).cells.value({0, 0}), QVariant(1.0 + 2.5 + 1234567.891 - 7.0));

        // The 1904 date system is kept.
        Xls::Workbook mac = Xls::Workbook::blank();
        mac.dates1904 = true;
        QVERIFY(Xls::read(Xls::write(mac), back));
        QVERIFY(back.dates1904);
    }

    void sharedStringsAcrossContinuations()
    {
        // Enough text to split the string table several times, some of it wide and split mid-string.
        Xls::Workbook book = Xls::Workbook::blank();
        // Row i holds its text i % 7 + 1 times, with a euro sign at the end when i divides by 3.
        // Row 3 has "text 3 " four times and the sign, row 4 has its text five times without it,
        // so narrow and wide strings mix in the table.
        for (int i = 0; i < 3000; ++i)
            book.sheets[0].cells.insert({i, 0}, QStringLiteral("text %1 ").arg(i).repeated(i % 7 + 1) + (i % 3 ? QString() : QStringLiteral("€")));
        // Each ü fits in one byte, so this is a single string of 20000 bytes. A record body holds
        // at most 8224, so the string has to run across three records or more.
        book.sheets[0].cells.insert({3000, 0}, QStringLiteral("ü").repeated(20000));
        book.sheets[0].extendTo(3000, 0);
        Xls::Workbook back;
        QString error;
        QVERIFY2(Xls::read(Xls::write(book), back, &error), qPrintable(error));
        QCOMPARE(back.sheets.first().cells, book.sheets.first().cells);
    }

    void largeFileUsesTheAllocationTableList()
    {
        // Over 7 MB the allocation table no longer fits the header's list of its sectors.
        Xls::Workbook book = Xls::Workbook::blank();
        // These 786432 cells have fractions without a short form, so at 18 bytes a NUMBER record
        // they come to about 14 MB. The header lists 109 allocation sectors, each mapping 128
        // sectors of 512 bytes, which covers 7143424 bytes; beyond that the list has to go on in
        // sectors of its own.
        for (int r = 0; r < 65536; ++r)
            for (int c = 0; c < 12; ++c)
                book.sheets[0].cells.insert({r, c}, r + c / 7.0 + 0.123456789);
        book.sheets[0].extendTo(65535, 11);
        const QByteArray file = Xls::write(book);
        QVERIFY(file.size() > 8 * 1024 * 1024);
        Xls::Workbook back;
        QString error;
        QVERIFY2(Xls::read(file, back, &error), qPrintable(error));
        QCOMPARE(back.sheets.first().cells.size(), book.sheets.first().cells.size());
        QCOMPARE(back.sheets.first().cells.value({65535, 11}), book.sheets.first().cells.value({65535, 11}));
    }

    void formulas_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");    // the text read back; empty when the same
        QTest::addColumn<QVariant>("result");
        const QVariant div0 = QVariant::fromValue(Xls::Error{Xls::Error::Div0});
        const QVariant ref = QVariant::fromValue(Xls::Error{Xls::Error::Ref});
        const QVariant value = QVariant::fromValue(Xls::Error{Xls::Error::Value});
        const QVariant na = QVariant::fromValue(Xls::Error{Xls::Error::NA});
        // The sheet "Datos": A1:A4 = 1, 2, 3, 4; B1:B4 = "a", "b", "c", "d"; C1 = "  some  text ", D1:D2 = 10, 20.
        QTest::newRow("sum") << "SUM(A1:A4)" << "" << QVariant(10.0);
        // The power comes first, then product and quotient: 1 + 2*9 - 2 = 17.
        QTest::newRow("precedence") << "1+2*3^2-4/2" << "" << QVariant(17.0);
        // The sign belongs to the 2 before the power is taken, so this is (-2)^2. Ordinary
        // algebra, and many programming languages, would give -4.
        QTest::newRow("negation binds first") << "-2^2" << "" << QVariant(4.0);
        QTest::newRow("parentheses") << "(1+2)*3" << "" << QVariant(9.0);
        // The percent sign divides its operand by 100 before the product: 0.5 * 4 = 2.
        QTest::newRow("percent") << "50%*A4" << "" << QVariant(2.0);
        QTest::newRow("absolute") << "$A$1+A$2+$A3" << "" << QVariant(6.0);
        // The range and the single value are pooled: (1 + 2 + 3 + 4 + 10) / 5 = 4, not the mean of
        // two means.
        QTest::newRow("average") << "AVERAGE(A1:A4,10)" << "" << QVariant(4.0);
        // COUNT takes numbers alone, so the four letters in column B are left out; COUNTA in the
        // next row takes any filled cell and finds 8.
        QTest::newRow("count") << "COUNT(A1:B4)" << "" << QVariant(4.0);
        QTest::newRow("counta") << "COUNTA(A1:B4)" << "" << QVariant(8.0);
        QTest::newRow("min max") << "MIN(A1:A4)+MAX(A1:A4)" << "" << QVariant(5.0);
        QTest::newRow("if") << "IF(A1>1,\"yes\",\"no\")" << "" << QVariant(QStringLiteral("no"));
        QTest::newRow("and or not") << "AND(OR(FALSE,A1=1),NOT(A2=1))" << "" << QVariant(true);
        // The nearest double to 2.675 lies slightly below it, and scaling by 100 and rounding
        // would give 2.67. The expected 2.68 is what the decimal digits call for.
        QTest::newRow("round") << "ROUND(2.675,2)" << "" << QVariant(2.68);
        // INT goes down to -2 rather than cutting to -1, and MOD takes the sign of its divisor,
        // giving 2 for -7 and 3. The sum is 3 - 2 + 2.
        QTest::newRow("abs int mod") << "ABS(-3)+INT(-1.5)+MOD(-7,3)" << "" << QVariant(3.0);
        QTest::newRow("sqrt power") << "SQRT(16)+POWER(2,10)" << "" << QVariant(1028.0);
        // The pieces are "A", "x", "ab", "c" and "bcd": RIGHT without a count takes one character,
        // and MID counts positions from 1.
        QTest::newRow("texts") << "CONCATENATE(UPPER(B1),LOWER(\"X\"),LEFT(\"abc\",2),RIGHT(\"abc\"),MID(\"abcdef\",2,3))" << ""
                               << QVariant(QStringLiteral("Axabcbcd"));
        // TRIM drops the outer spaces and also brings the inner pair down to one, leaving "some
        // text" with 9 characters.
        QTest::newRow("len trim") << "LEN(TRIM(C1))" << "" << QVariant(9.0);
        QTest::newRow("concat operator") << "B1&\" \"&A2" << "" << QVariant(QStringLiteral("a 2"));
        QTest::newRow("date parts") << "YEAR(DATE(2024,2,29))*10000+MONTH(DATE(2024,2,29))*100+DAY(DATE(2024,2,29))" << ""
                                    << QVariant(20240229.0);
        QTest::newRow("date serial") << "DATE(2024,1,1)" << "" << QVariant(45292.0);
        QTest::newRow("vlookup") << "VLOOKUP(3,A1:B4,2,FALSE)" << "" << QVariant(QStringLiteral("c"));
        // Without the last argument the first column is taken as sorted and the largest key not
        // above 3.5 is used, which is 3 in row 3.
        QTest::newRow("vlookup sorted") << "VLOOKUP(3.5,A1:B4,2)" << "" << QVariant(QStringLiteral("c"));
        QTest::newRow("vlookup missing") << "VLOOKUP(9,A1:B4,2,FALSE)" << "" << na;
        // HLOOKUP searches the top row of its range, here "a", the spaced text and 10. The "b"
        // stands in B2, one row lower, so it is not found.
        QTest::newRow("hlookup") << "HLOOKUP(\"b\",B1:D2,1,FALSE)" << "" << na;
        QTest::newRow("index match") << "INDEX(B1:B4,MATCH(4,A1:A4,0))" << "" << QVariant(QStringLiteral("d"));
        QTest::newRow("sumif") << "SUMIF(A1:A4,\">2\")" << "" << QVariant(7.0);
        // The test runs over column B and the sum over the matching cells of column A: "b" is in
        // row 2, so the result is A2.
        QTest::newRow("sumif other range") << "SUMIF(B1:B4,\"b\",A1:A4)" << "" << QVariant(2.0);
        // The criterion is a text that carries its own operator; 1, 3 and 4 differ from 2.
        QTest::newRow("countif") << "COUNTIF(A1:A4,\"<>2\")" << "" << QVariant(3.0);
        QTest::newRow("division by zero") << "A1/0" << "" << div0;
        QTest::newRow("text in arithmetic") << "B1+1" << "" << value;
        // An error inside an argument becomes the result of the whole function instead of being
        // skipped like a text.
        QTest::newRow("error passes") << "SUM(A1,1/0)" << "" << div0;
        QTest::newRow("other sheet") << "Otra!A1*2" << "" << QVariant(84.0);
        QTest::newRow("quoted sheet range") << "SUM('Mi hoja'!A1:B1)" << "" << QVariant(3.0);
        // A1 is taken from each sheet between the two named ones: 42 on Otra and 1 on Mi hoja make
        // 43.
        QTest::newRow("three-d range") << "SUM('Otra:Mi hoja'!A1)" << "" << QVariant(43.0);
        // From here some rows fill the second column: the text read back is built from tokens, so
        // case, spaces and the order of a range's corners come out in one normal form.
        QTest::newRow("lower case") << "sum(a1:a2)" << "SUM(A1:A2)" << QVariant(3.0);
        QTest::newRow("spaces") << " 1 + 2 " << "1+2" << QVariant(3.0);
        QTest::newRow("reversed range") << "SUM(A4:A1)" << "SUM(A1:A4)" << QVariant(10.0);
        QTest::newRow("comparison") << "A1<>A2" << "" << QVariant(true);
        QTest::newRow("error literal") << "ISNA(#N/A)" << "" << QVariant(true);
        // COLUMN() without an argument is the column of the formula's own cell. The test puts the
        // formula in E10, so this is 3 + 5; moving that cell would change the result.
        QTest::newRow("row column") << "ROW(C3)+COLUMN()" << "" << QVariant(8.0);
        // An empty range adds up to 0, but its average in the next row divides by a count of 0 and
        // gives an error.
        QTest::newRow("sum of empty") << "SUM(Z1:Z10)" << "" << QVariant(0.0);
        QTest::newRow("average of empty") << "AVERAGE(Z1:Z10)" << "" << div0;
        QTest::newRow("ref error token") << "#REF!+1" << "" << ref;
        QTest::newRow("countif at least") << "COUNTIF(A1:A4,\">=3\")" << "" << QVariant(2.0);
        QTest::newRow("mid from zero") << "MID(\"abc\",0,1)" << "" << value;
        // Years below 1900 are added to 1900, so 150 means 2050.
        QTest::newRow("year counted from 1900") << "YEAR(DATE(150,1,1))" << "" << QVariant(2050.0);
        // The 1900 system counts a 29 February 1900 that never existed as serial 60, which makes 1
        // March number 61. Dates from there on are one higher than a true day count would give.
        QTest::newRow("first of March 1900") << "DATE(1900,3,1)" << "" << QVariant(61.0);
        QTest::newRow("serial 61") << "DAY(61)" << "" << QVariant(1.0);
        // ROUNDUP moves away from zero, so a negative number gets smaller; rounding towards plus
        // infinity would give -2.
        QTest::newRow("roundup away from zero") << "ROUNDUP(-2.1,0)" << "" << QVariant(-3.0);
        QTest::newRow("zero to the zero") << "POWER(0,0)" << "" << QVariant::fromValue(Xls::Error{Xls::Error::Num});
    }

    void formulas()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QVariant, result);
        Xls::Workbook book = Xls::Workbook::blank(QStringLiteral("Datos"));
        // Otra and Mi hoja stand side by side in this order, which the reference spanning both of
        // them needs. The list is complete before s is taken below.
        book.sheets << Xls::Sheet{QStringLiteral("Otra")} << Xls::Sheet{QStringLiteral("Mi hoja")};
        Xls::Sheet &s = book.sheets[0];
        for (int i = 0; i < 4; ++i) {
            s.cells.insert({i, 0}, double(i + 1));
            s.cells.insert({i, 1}, QString(QChar('a' + i)));
        }
        s.cells.insert({0, 2}, QStringLiteral("  some  text "));
        s.cells.insert({0, 3}, 10.0);
        s.cells.insert({1, 3}, 20.0);
        book.sheets[1].cells.insert({0, 0}, 42.0);
        book.sheets[2].cells.insert({0, 0}, 1.0);
        book.sheets[2].cells.insert({0, 1}, 2.0);
        QByteArray tokens;
        QString error;
        QVERIFY2(Xls::compileFormula(text, book, tokens, &error), qPrintable(error));
        // An empty second column means that the text must come back exactly as it was typed.
        QCOMPARE(Xls::formulaText(tokens, book), shown.isEmpty() ? text : shown);
        // The written file keeps the tokens: what comes back reads the same and gives the same.
        s.formulas.insert({9, 4}, Xls::Formula{tokens, {}});
        s.extendTo(9, 4);
        Xls::recalculate(book);
        const QVariant got = s.cells.value({9, 4});
        // Numbers may differ in their last bits, so they are compared with a relative tolerance;
        // for an expected 0 that asks for exactly 0. Texts, truth values and errors have to match
        // fully.
        if (result.typeId() == QMetaType::Double)
            QVERIFY2(qFuzzyCompare(got.toDouble(), result.toDouble()), qPrintable(got.toString()));
        else
            QCOMPARE(got, result);
        Xls::Workbook back;
        QVERIFY(Xls::read(Xls::write(book), back));
        QCOMPARE(Xls::formulaText(back.sheets.at(0).formulas.value({9, 4}).tokens, back), shown.isEmpty() ? text : shown);
        // Nothing is recalculated after reading, so this shows that the stored result, whatever
        // its type, went through the file together with the tokens.
        QCOMPARE(back.sheets.at(0).cells.value({9, 4}), got);
    }

    void refusedFormulas_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown function") << "FOO(1)";
        QTest::newRow("unknown sheet") << "Nada!A1";
        // Column IV is number 256, the last one a sheet has; IW would be the next, just as row
        // 65537 below is one past the end.
        QTest::newRow("past IV") << "IW1";
        QTest::newRow("past 65536") << "A65537";
        QTest::newRow("open parenthesis") << "(1+2";
        QTest::newRow("open text") << "\"abc";
        QTest::newRow("argument count") << "ROUND(1)";
        QTest::newRow("dangling operator") << "1+";
        // A text inside a formula carries its length in a single byte, so 255 characters is the
        // most it can have and 256 has to be refused.
        QTest::newRow("text of 256") << QStringLiteral("\"%1\"").arg(QString(256, QLatin1Char('x')));
    }

    void refusedFormulas()
    {
        QFETCH(QString, text);
        Xls::Workbook book = Xls::Workbook::blank();
        // A failed compilation must leave the caller's tokens alone, so a cell whose new formula
        // is refused can go on with its old one. The filler text shows any overwriting.
        QByteArray tokens = "kept";
        QString error;
        QVERIFY(!Xls::compileFormula(text, book, tokens, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(tokens, QByteArray("kept"));
    }

    void recalculationOrderAndCycles()
    {
        Xls::Workbook book = Xls::Workbook::blank();
        Xls::Sheet &s = book.sheets[0];
        // Each formula is stored without being evaluated, so the order of these calls gives no
        // cell an early value; the single recalculate below has to find the right order itself.
        const auto put = [&](int row, int column, const QString &text) {
            QByteArray tokens;
            QVERIFY(Xls::compileFormula(text, book, tokens));
            s.formulas.insert({row, column}, Xls::Formula{tokens, {}});
        };
        // A chain written bottom-up: each needs the one below it in the map's order.
        put(0, 0, QStringLiteral("A2+1"));
        // A3 is 5 + 6 = 11, A2 is then 12 and A1 is 13. Going through the map from the top would
        // work out A1 while A2 has no value yet.
        put(1, 0, QStringLiteral("A3+1"));
        put(2, 0, QStringLiteral("SUM(B1:B3)"));
        s.cells.insert({0, 1}, 5.0);
        s.cells.insert({1, 1}, 6.0);
        // A cycle, and a formula over it.
        put(5, 0, QStringLiteral("A7+1"));
        put(6, 0, QStringLiteral("A6+1"));
        put(7, 0, QStringLiteral("A6*2"));
        put(8, 0, QStringLiteral("SUM(A9:A10)"));   // refers to itself through its own range
        // An unknown function (as another program wrote it) keeps its stored result.
        QByteArray unknown = QByteArray::fromHex("1e01002101ff00");   // 1, then function 255 of one argument
        s.formulas.insert({10, 0}, Xls::Formula{unknown, {}});
        s.cells.insert({10, 0}, QStringLiteral("kept"));
        const Xls::Recalculation r = Xls::recalculate(book);
        QCOMPARE(s.cells.value({0, 0}), QVariant(13.0));
        QCOMPARE(s.cells.value({1, 0}), QVariant(12.0));
        QCOMPARE(s.cells.value({2, 0}), QVariant(11.0));
        const QVariant value = QVariant::fromValue(Xls::Error{Xls::Error::Value});
        QCOMPARE(s.cells.value({5, 0}), value);
        QCOMPARE(s.cells.value({7, 0}), value);
        QCOMPARE(s.cells.value({8, 0}), value);
        // The four are A6, A7 and A8 from the loop above and A9, whose range includes the cell
        // itself.
        QCOMPARE(r.cycles.size(), 4);
        QCOMPARE(s.cells.value({10, 0}), QVariant(QStringLiteral("kept")));
        Xls::Workbook back;
        QVERIFY(Xls::read(Xls::write(book), back));
        // The tokens that could not be evaluated are written back byte for byte, so the program
        // that knows the function can still use the formula.
        QCOMPARE(back.sheets.at(0).formulas.value({10, 0}).tokens, unknown);
        QCOMPARE(back.sheets.at(0).cells.value({10, 0}), QVariant(QStringLiteral("kept")));
    }

    void insertAndDelete_data()
    {
        QTest::addColumn<bool>("inserting");
        // The number is cast to the shift type in the test. As the rows show, 0 moves cells along
        // their row, 1 along their column, 2 moves whole columns and 3 whole rows.
        QTest::addColumn<int>("kind");
        QTest::addColumn<Xls::Range>("range");
        QTest::addColumn<QString>("sum");       // the formula at D10 afterwards (D10 itself may move)
        QTest::addColumn<QString>("other");     // the formula on the other sheet
        QTest::addColumn<Xls::Range>("merge");
        // A1:A3 = 1, 2, 3; D10 = SUM(A1:A3)+B2; other sheet: Datos!A2; merge B5:C6; print area A1:C6.
        const auto R = [](int r1, int c1, int r2, int c2) { return Xls::Range{r1, c1, r2, c2}; };
        // Row numbers from the inserted row on go up by one, in the formula, in the reference from
        // the other sheet and in the merge alike.
        QTest::newRow("insert a row above") << true << 3 << R(0, 0, 0, 0) << "SUM(A2:A4)+B3" << "Datos!A3" << R(5, 1, 6, 2);
        // Two rows go in at row 2, below the first cell of A1:A3, so the range grows to A1:A5
        // instead of moving. The columns of the range do not matter when whole rows shift.
        QTest::newRow("insert rows inside") << true << 3 << R(1, 5, 2, 5) << "SUM(A1:A5)+B4" << "Datos!A4" << R(6, 1, 7, 2);
        QTest::newRow("insert a column") << true << 2 << R(0, 0, 0, 0) << "SUM(B1:B3)+C2" << "Datos!B2" << R(4, 2, 5, 3);
        // Column A alone moves down: A1:A3 and the other sheet's A2 follow, while B2 and the merge
        // in columns B and C stay where they are.
        QTest::newRow("shift cells down in A") << true << 1 << R(0, 0, 0, 0) << "SUM(A2:A4)+B2" << "Datos!A3" << R(4, 1, 5, 2);
        // Row 2 alone moves right. Single cells follow, so A2 becomes B2 and B2 becomes C2, but
        // A1:A3 would move only in part and is left as it is.
        QTest::newRow("shift cells right in row 2") << true << 0 << R(1, 0, 1, 0) << "SUM(A1:A3)+C2" << "Datos!B2" << R(4, 1, 5, 2);
        // A range that loses one of its rows shrinks to A1:A2, while a reference to a single
        // deleted cell has nothing left to point at and turns into #REF!.
        QTest::newRow("delete row 2") << false << 3 << R(1, 0, 1, 0) << "SUM(A1:A2)+#REF!" << "Datos!#REF!" << R(3, 1, 4, 2);
        // The whole range goes, so it becomes #REF! inside SUM as well, and the merge moves up by
        // three rows.
        QTest::newRow("delete rows 1 to 3") << false << 3 << R(0, 0, 2, 0) << "SUM(#REF!)+#REF!" << "Datos!#REF!" << R(1, 1, 2, 2);
        // The merge B5:C6 loses one of its two columns and stays as a merge of one column and two
        // rows.
        QTest::newRow("delete column B") << false << 2 << R(0, 1, 0, 1) << "SUM(A1:A3)+#REF!" << "Datos!A2" << R(4, 1, 5, 1);
        QTest::newRow("delete cells up in A") << false << 1 << R(0, 0, 0, 0) << "SUM(A1:A2)+B2" << "Datos!A1" << R(4, 1, 5, 2);
    }

    void insertAndDelete()
    {
        QFETCH(bool, inserting);
        QFETCH(int, kind);
        QFETCH(Xls::Range, range);
        QFETCH(QString, sum);
        QFETCH(QString, other);
        QFETCH(Xls::Range, merge);
        Xls::Workbook book = Xls::Workbook::blank(QStringLiteral("Datos"));
        book.sheets << Xls::Sheet{QStringLiteral("Otra")};
        Xls::Sheet &s = book.sheets[0];
        for (int i = 0; i < 3; ++i)
            s.cells.insert({i, 0}, double(i + 1));
        s.cells.insert({1, 1}, 10.0);
        QByteArray tokens;
        // Compiled before the change, so the tokens refer to the old places. Both formulas are
        // stored first and rewritten by the single insertion or deletion below.
        QVERIFY(Xls::compileFormula(QStringLiteral("SUM(A1:A3)+B2"), book, tokens));
        s.formulas.insert({9, 3}, Xls::Formula{tokens, {}});
        QVERIFY(Xls::compileFormula(QStringLiteral("Datos!A2"), book, tokens));
        book.sheets[1].formulas.insert({0, 0}, Xls::Formula{tokens, {}});
        s.merges << Xls::Range{4, 1, 5, 2};
        s.hasPrintArea = true;
        s.printArea = Xls::Range{0, 0, 5, 2};
        QString error;
        const auto shift = Xls::Shift(kind);
        QVERIFY2(inserting ? Xls::insertCells(book, 0, range, shift, &error) : Xls::deleteCells(book, 0, range, shift, &error),
                 qPrintable(error));
        // The formula itself may have moved from D10, so it is fetched as the only entry of the
        // map. A count of 2 would mean that the move left a copy behind.
        QCOMPARE(book.sheets.at(0).formulas.size(), 1);
        QCOMPARE(Xls::formulaText(book.sheets.at(0).formulas.first().tokens, book), sum);
        QCOMPARE(Xls::formulaText(book.sheets.at(1).formulas.first().tokens, book), other);
        QCOMPARE(book.sheets.at(0).merges.value(0), merge);
        // The formula's value follows its cells.
        Xls::Workbook back;
        QVERIFY(Xls::read(Xls::write(book), back));
        // Reading back the same tokens shows that rewritten references, #REF! included, are in a
        // form that the file can hold.
        QCOMPARE(back.sheets.at(0).formulas, book.sheets.at(0).formulas);
    }

    void insertRefusedAtTheEdge()
    {
        Xls::Workbook book = Xls::Workbook::blank();
        Xls::Sheet &s = book.sheets[0];
        // A65536 and IV1 are the last cells of their column and row, so a shift that moves either
        // of them would push data off the sheet.
        s.cells.insert({65535, 0}, 1.0);
        s.cells.insert({0, 255}, 2.0);
        // A full copy by value, against which the refused insertions are checked.
        const Xls::Workbook before = book;
        QString error;
        QVERIFY(!Xls::insertCells(book, 0, Xls::Range{0, 0, 0, 0}, Xls::Shift::Rows, &error));
        QVERIFY(error.contains(QStringLiteral("65536")));
        // Inserting at D would push IV1 out. The whole-row insertion above fails on A65536, and so
        // does the one below, which shifts column A alone.
        QVERIFY(!Xls::insertCells(book, 0, Xls::Range{0, 3, 0, 3}, Xls::Shift::Columns, &error));
        QVERIFY(error.contains(QStringLiteral("IV")));
        QVERIFY(!Xls::insertCells(book, 0, Xls::Range{0, 0, 0, 0}, Xls::Shift::Vertical, &error));
        // A refusal has to come before the first cell is moved, since a half-done shift would have
        // lost or doubled values.
        QCOMPARE(book.sheets.first().cells, before.sheets.first().cells);
        // Where the edge is empty the insertion goes through.
        QVERIFY(Xls::insertCells(book, 0, Xls::Range{0, 1, 0, 1}, Xls::Shift::Vertical, &error));
    }

    void damagedBytesNeverCrash()
    {
        // Seeded damage of a valid file and random formula text: read or refused, never a crash or a hang.
        const QByteArray file = Xls::write(sample());
        // The fixed seed gives the same damage in each run, so a failing round can be repeated.
        QRandomGenerator random(18);
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = file;
            // One to four bytes are overwritten, as bounded(4) gives 0 to 3. A new byte may equal
            // the old one, so some rounds can leave the file as it was.
            const int changes = 1 + int(random.bounded(4));
            for (int i = 0; i < changes; ++i)
                bytes[qsizetype(random.bounded(quint32(bytes.size())))] = char(random.bounded(256));
            Xls::Workbook book;
            // A refusal ends the round, as it is a right answer to damage. What is accepted has to
            // go through everything a user could do with it: calculating, showing formulas, saving
            // and editing.
            if (Xls::read(bytes, book)) {
                Xls::recalculate(book);
                for (const Xls::Sheet &sheet : std::as_const(book.sheets))
                    for (const Xls::Formula &f : sheet.formulas)
                        Xls::formulaText(f.tokens, book);
                Xls::Workbook again;
                // Whatever the reader lets through must be written as a file that it accepts
                // again, even when the damage left odd values in the workbook.
                QVERIFY(Xls::read(Xls::write(book), again));
                // Both results are ignored: damage may have put a cell at the edge, and a refused
                // insertion is fine here.
                Xls::insertCells(book, 0, Xls::Range{1, 0, 2, 0}, Xls::Shift::Rows);
                Xls::deleteCells(book, 0, Xls::Range{0, 0, 1, 1}, Xls::Shift::Horizontal);
            }
        }
        // The letters can spell SUM, IF and LEN as well as cell names, so some of the random texts
        // get past the first checks of the compiler.
        const QString alphabet = QStringLiteral("=+-*/^&%<>(),;:!$'\"#ABCZ019. SUMIFLEN");
        Xls::Workbook book = Xls::Workbook::blank(QStringLiteral("Datos"));
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int length = int(random.bounded(24));
            for (int i = 0; i < length; ++i)
                text += alphabet.at(int(random.bounded(quint32(alphabet.size()))));
            QByteArray tokens;
            if (Xls::compileFormula(text, book, tokens)) {
                const QString shown = Xls::formulaText(tokens, book);
                QByteArray again;
                // The text made from tokens has to compile to the very same tokens. Missing
                // parentheses in the shown text, for example, would change the order of the tokens
                // and fail the comparison below.
                QVERIFY2(Xls::compileFormula(shown, book, again), qPrintable(text + " -> " + shown));
                QCOMPARE(again, tokens);
                // The value is not looked at; the call only has to come back.
                Xls::evaluateFormula(book, 0, 0, 0, tokens);
            }
        }
    }

    void xlrdReadsOurFile()
    {
        const QString python = pythonWithXl();
        if (python.isEmpty())
            QSKIP("python3-xlrd is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ours.xls"));
        const Xls::Workbook book = sample();
        QVERIFY(writeFile(path, Xls::write(book)));
        // The script prints one JSON object, with cells keyed as "row,column" from 0 and holding
        // xlrd's type code and value. Font, borders and date format are read for a sheet with more
        // than one row and column, which leaves out the formula sheet. Without formatting_info
        // xlrd would not load formats and merges.
        const QByteArray out = runPython(python, QStringLiteral(R"py(
import json, sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = {"sheets": [], "datemode": b.datemode}
for s in b.sheets():
    cells = {}
    for r in range(s.nrows):
        for c in range(s.ncols):
            cell = s.cell(r, c)
            if cell.ctype != xlrd.XL_CELL_EMPTY and cell.ctype != xlrd.XL_CELL_BLANK:
                cells["%d,%d" % (r, c)] = [cell.ctype, cell.value]
    xf = b.xf_list[s.cell_xf_index(0, 1)] if s.nrows > 1 and s.ncols > 1 else None
    sheet = {"name": s.name, "cells": cells, "merged": [list(m) for m in s.merged_cells],
             "width1": s.colinfo_map[1].width if 1 in s.colinfo_map else None}
    if xf is not None:
        f = b.font_list[xf.font_index]
        sheet["font"] = [f.bold, f.height, f.colour_index, f.name]
        sheet["border"] = [xf.border.left_line_style, xf.border.top_line_style, xf.border.right_line_style, xf.border.bottom_line_style]
        sheet["align"] = xf.alignment.hor_align
        sheet["datefmt"] = b.format_map[b.xf_list[s.cell_xf_index(5, 0)].format_key].format_str
    out["sheets"].append(sheet)
print(json.dumps(out))
)py"), {path});
        QVERIFY(!out.isEmpty());
        const QJsonObject o = QJsonDocument::fromJson(out).object();
        const QJsonArray sheets = o.value(QStringLiteral("sheets")).toArray();
        QCOMPARE(sheets.size(), 2);
        const QJsonObject first = sheets.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("Datos"));
        const QJsonObject cells = first.value(QStringLiteral("cells")).toObject();
        QCOMPARE(cells.value(QStringLiteral("2,0")).toArray().at(1).toDouble(), 1234567.891);
        QCOMPARE(cells.value(QStringLiteral("1,1")).toArray().at(1).toString(), QStringLiteral("ñandú €"));
        QCOMPARE(cells.value(QStringLiteral("2,1")).toArray().at(0).toInt(), 4);    // boolean
        QCOMPARE(cells.value(QStringLiteral("3,1")).toArray().at(0).toInt(), 5);    // error
        // xlrd gives an error as its code in the file, and 7 is #DIV/0!.
        QCOMPARE(cells.value(QStringLiteral("3,1")).toArray().at(1).toInt(), 7);
        // The cell itself holds just the number 45000; xlrd calls it a date because of its number
        // format, so this also checks that the format reached the file.
        QCOMPARE(cells.value(QStringLiteral("5,0")).toArray().at(0).toInt(), 3);    // a date
        // The fields are bold, height, colour and name. No name was set in the sample, so Arial is
        // the font type's own default.
        QCOMPARE(first.value(QStringLiteral("font")).toArray(), (QJsonArray{1, 280, 10, QStringLiteral("Arial")}));
        QCOMPARE(first.value(QStringLiteral("border")).toArray(), (QJsonArray{1, 5, 1, 6}));
        QCOMPARE(first.value(QStringLiteral("align")).toInt(), 2);
        // xlrd lists row start, row end, column start and column end, with the ends excluded, so
        // A7:C8 reads 6, 8, 0, 3.
        QCOMPARE(first.value(QStringLiteral("merged")).toArray(), (QJsonArray{QJsonArray{6, 8, 0, 3}}));
        QCOMPARE(first.value(QStringLiteral("width1")).toInt(), 20 * 256);
        const QJsonObject second = sheets.at(1).toObject().value(QStringLiteral("cells")).toObject();
        // xlrd does not calculate: these values are the results stored in the file, so a reader
        // without formulas sees the right numbers and texts.
        QCOMPARE(second.value(QStringLiteral("0,0")).toArray().at(1).toDouble(), 1234564.391);
        QCOMPARE(second.value(QStringLiteral("2,0")).toArray().at(1).toString(), QStringLiteral("Camión-7"));
        QCOMPARE(second.value(QStringLiteral("3,0")).toArray().at(1).toString(), QStringLiteral("big"));
    }

    void xlwtWritesWeRead()
    {
        const QString python = pythonWithXl();
        if (python.isEmpty())
            QSKIP("python3-xlwt is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("xlwt.xls"));
        // The script ends by printing "ok", since runPython returns nothing on failure and the
        // check needs some output to tell the two apart.
        QVERIFY(!runPython(python, QStringLiteral(R"py(
import sys, datetime, xlwt
w = xlwt.Workbook(encoding="utf-8")
s = w.add_sheet("Hoja uno")
t = w.add_sheet("Otra")
bold = xlwt.easyxf("font: bold on, height 280; align: horiz center; borders: left thin, bottom double")
s.write(0, 0, 1)
s.write(1, 0, 2.5)
s.write(2, 0, -123456.75)
s.write(0, 1, u"Camión", bold)
s.write(1, 1, True)
s.write(3, 0, xlwt.Formula("SUM(A1:A3)"))
s.write(4, 0, xlwt.Formula('IF(A1>0,"yes","no")'))
s.write(5, 0, xlwt.Formula("Otra!A1*2"))
s.write(6, 0, datetime.date(2024, 2, 29), xlwt.easyxf(num_format_str="DD/MM/YYYY"))
s.write_merge(8, 9, 0, 2, "merged")
s.col(1).width = 5000
t.write(0, 0, 21)
w.save(sys.argv[1])
print("ok")
)py"), {path}).isEmpty());
        Xls::Workbook book;
        QString error;
        QVERIFY2(Xls::read(readFile(path), book, &error), qPrintable(error));
        QCOMPARE(book.sheets.size(), 2);
        Xls::Sheet &s = book.sheets[0];
        QCOMPARE(s.name, QStringLiteral("Hoja uno"));
        QCOMPARE(s.cells.value({2, 0}), QVariant(-123456.75));
        QCOMPARE(s.cells.value({0, 1}), QVariant(QStringLiteral("Camión")));
        QCOMPARE(s.cells.value({1, 1}), QVariant(true));
        // xlwt turns the formula text into tokens with its own compiler, so this shows that tokens
        // from another writer are read, and not just those of this program.
        QCOMPARE(Xls::formulaText(s.formulas.value({3, 0}).tokens, book), QStringLiteral("SUM(A1:A3)"));
        QCOMPARE(Xls::formulaText(s.formulas.value({4, 0}).tokens, book), QStringLiteral("IF(A1>0,\"yes\",\"no\")"));
        QCOMPARE(Xls::formulaText(s.formulas.value({5, 0}).tokens, book), QStringLiteral("Otra!A1*2"));
        // xlwt does not work out its formulas, so the results checked below exist only after this
        // call.
        Xls::recalculate(book);
        QCOMPARE(s.cells.value({3, 0}), QVariant(1 + 2.5 - 123456.75));
        QCOMPARE(s.cells.value({4, 0}), QVariant(QStringLiteral("yes")));
        QCOMPARE(s.cells.value({5, 0}), QVariant(42.0));
        // The date comes as a plain serial number, and turning it into a day needs the workbook
        // because that says which date system it uses.
        QCOMPARE(Xls::serialDate(book, s.cells.value({6, 0}).toDouble()), QDate(2024, 2, 29));
        const Xls::CellFormat f = book.formats.value(s.formatAt(0, 1));
        QVERIFY(book.fonts.value(f.font).bold);
        QCOMPARE(book.fonts.value(f.font).height, 280);
        QCOMPARE(f.horizontal, 2);
        QCOMPARE(f.left, 1);
        QCOMPARE(f.bottom, 6);
        // write_merge takes first row, last row, first column, last column, whereas a range here
        // pairs row and column: 8, 9, 0, 2 becomes {8, 0, 9, 2}.
        QCOMPARE(s.merges, (QList<Xls::Range>{Xls::Range{8, 0, 9, 2}}));
        QCOMPARE(s.columns.value(1).width, 5000);
    }

    void borderPresets_data()
    {
        QTest::addColumn<int>("preset");
        // Edges of B2 (left, top, right, bottom), of C3, and the facing edges of the neighbours
        // A2 right, B1 bottom, D3 left, C4 top; the range is B2:C3 over a grid of thin lines.
        QTest::addColumn<QList<int>>("expected");
        // Just the outline of the range is cleared. The edges between B2 and C3 and the other
        // inner cells keep their thin line, and the four facing edges outside go with the outline.
        QTest::newRow("no borders") << 0 << QList<int>{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
        // The double line belongs to the bottom of the range, so C3 gets it and C4 takes it on its
        // top edge, while the bottom of B2 is an inner edge and stays thin.
        QTest::newRow("double bottom") << 1 << QList<int>{1, 1, 1, 1, 1, 1, 1, 6, 1, 1, 1, 6};
        QTest::newRow("all") << 5 << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        QTest::newRow("thick outside") << 11 << QList<int>{5, 5, 1, 1, 1, 1, 5, 5, 5, 5, 5, 5};
        QTest::newRow("top, thick bottom") << 2 << QList<int>{1, 1, 1, 1, 1, 1, 1, 5, 1, 1, 1, 5};
    }

    void borderPresets()
    {
        QFETCH(int, preset);
        QFETCH(QList<int>, expected);
        Xls::Workbook book = Xls::Workbook::blank();
        // A1:E5 takes in the neighbours of B2:C3 on each side, so an edge that the tested preset
        // leaves alone shows as 1, and one it clears shows as 0.
        Xls::applyBorders(book, 0, Xls::Range{0, 0, 4, 4}, 5);   // thin lines everywhere first
        Xls::applyBorders(book, 0, Xls::Range{1, 1, 2, 2}, preset);
        const Xls::Sheet &s = book.sheets.at(0);
        const auto f = [&](int r, int c) { return book.formats.value(s.formatAt(r, c)); };
        // The order is that of the expected lists: B2, then C3, each as left, top, right and
        // bottom, then the four neighbours' edges.
        const QList<int> got{f(1, 1).left, f(1, 1).top, f(1, 1).right, f(1, 1).bottom,
                             f(2, 2).left, f(2, 2).top, f(2, 2).right, f(2, 2).bottom,
                             f(1, 0).right, f(0, 1).bottom, f(2, 3).left, f(3, 2).top};
        QCOMPARE(got, expected);
    }

    void formatsSortAndSheets()
    {
        Xls::Workbook book = Xls::Workbook::blank(QStringLiteral("Uno"));
        Xls::Sheet &s = book.sheets[0];
        const QList<QVariant> keys{QStringLiteral("pera"), 3.0, QVariant(), QStringLiteral("Ajo"), -1.0, true};
        for (int i = 0; i < keys.size(); ++i) {
            // The invalid value is left out of the map, so A3 is truly empty and its row shows
            // where the sort puts empty keys.
            if (keys.at(i).isValid())
                s.cells.insert({i, 0}, keys.at(i));
            // Column B holds each row's first position, so after a sort it tells which row went
            // where.
            s.cells.insert({i, 1}, double(i));
            QByteArray tokens;
            // One reference is relative and one absolute, so moving the formula shows which of
            // them is adjusted: row 1 starts with B1*10+$B$1, row 2 with B2*10+$B$1.
            QVERIFY(Xls::compileFormula(QStringLiteral("B%1*10+$B$1").arg(i + 1), book, tokens));
            s.formulas.insert({i, 2}, Xls::Formula{tokens, {}});
            s.extendTo(i, 2);
        }
        Xls::FormatChange bold;
        bold.bold = true;
        bold.fontHeight = 240;
        bold.horizontal = 3;
        // The code is not among the built-in ones, so it is added under 164, the first index open
        // to a workbook's own formats. Asking for it again below gives the same index, while 0.00
        // is built in as 2.
        bold.numberFormat = Xls::numberFormatIndex(book, QStringLiteral("#,##0.000"));
        Xls::applyFormat(book, 0, Xls::Range{0, 1, 0, 1}, bold);
        QCOMPARE(Xls::numberFormatIndex(book, QStringLiteral("0.00")), 2);
        QCOMPARE(Xls::numberFormatIndex(book, QStringLiteral("#,##0.000")), 164);
        // The range runs to the end of the sheet, yet the filled rows have to end up at the top
        // instead of behind thousands of empty ones.
        Xls::sortRange(book, 0, Xls::Range{0, 0, 65535, 2}, 0, true);
        // Numbers, texts ignoring case, truth values, empty last; rows keep together.
        QList<QVariant> sorted, seconds;
        QStringList formulas;
        for (int i = 0; i < keys.size(); ++i) {
            sorted << s.cells.value({i, 0});
            seconds << s.cells.value({i, 1});
            formulas << Xls::formulaText(s.formulas.value({i, 2}).tokens, book);
        }
        QCOMPARE(sorted, (QList<QVariant>{-1.0, 3.0, QStringLiteral("Ajo"), QStringLiteral("pera"), true, QVariant()}));
        QCOMPARE(seconds, (QList<QVariant>{4.0, 1.0, 3.0, 0.0, 5.0, 2.0}));
        // Each relative reference points at its formula's new row, as if the formula had been
        // written there, while $B$1 stays and now reads whatever row came first.
        QCOMPARE(formulas, (QStringList{"B1*10+$B$1", "B2*10+$B$1", "B3*10+$B$1", "B4*10+$B$1", "B5*10+$B$1", "B6*10+$B$1"}));
        const Xls::Font font = book.fonts.value(book.formats.value(s.formatAt(3, 1)).font);   // the bold cell moved to row 4
        QVERIFY(font.bold);
        QCOMPARE(font.height, 240);
        QCOMPARE(book.formats.value(s.formatAt(3, 1)).horizontal, 3);
        QCOMPARE(book.formats.value(s.formatAt(0, 1)).horizontal, 0);
        // Descending order turns the values round and puts the truth value on top, but the empty
        // key still goes last.
        Xls::sortRange(book, 0, Xls::Range{0, 0, 5, 2}, 0, false);
        QCOMPARE(s.cells.value({0, 0}), QVariant(true));
        QCOMPARE(s.cells.value({5, 0}), QVariant());

        // Merges replace what they overlap; splitting removes them.
        Xls::mergeCells(book, 0, Xls::Range{0, 4, 1, 5});
        // F2 lies in both ranges, and merges may not overlap, so the older one has to go.
        Xls::mergeCells(book, 0, Xls::Range{1, 5, 2, 6});
        QCOMPARE(s.merges, (QList<Xls::Range>{Xls::Range{1, 5, 2, 6}}));
        // One cell inside the merge is enough to split all of it.
        Xls::splitCells(book, 0, Xls::Range{2, 6, 2, 6});
        QVERIFY(s.merges.isEmpty());

        // Sheets: three-dimensional references follow moves and renames and break on deletion.
        const int dos = Xls::addSheet(book, Xls::newSheetName(book));
        QCOMPARE(book.sheets.at(dos).name, QStringLiteral("Sheet2"));
        // Names are compared without regard to case, so "uno" collides with "Uno"; the next one is
        // refused for its slash, which a sheet name cannot contain.
        QVERIFY(!Xls::renameSheet(book, dos, QStringLiteral("uno")));
        QVERIFY(!Xls::renameSheet(book, dos, QStringLiteral("a/b")));
        QVERIFY(Xls::renameSheet(book, dos, QStringLiteral("Dos")));
        book.sheets[dos].cells.insert({0, 0}, 7.0);
        Xls::addSheet(book, QStringLiteral("Tres"));
        QByteArray tokens;
        QVERIFY(Xls::compileFormula(QStringLiteral("Dos!A1+Uno!B1"), book, tokens));
        book.sheets[2].formulas.insert({0, 0}, Xls::Formula{tokens, {}});
        // The last sheet goes to the front, giving Tres, Uno, Dos. The formula names the other two
        // sheets by index inside its tokens, so the same text below means that those indexes were
        // followed.
        Xls::moveSheet(book, 2, 0);
        QCOMPARE(book.sheets.at(0).name, QStringLiteral("Tres"));
        QCOMPARE(Xls::formulaText(book.sheets.at(0).formulas.value({0, 0}).tokens, book), QStringLiteral("Dos!A1+Uno!B1"));
        Xls::recalculate(book);
        QCOMPARE(book.sheets.at(0).cells.value({0, 0}), QVariant(7.0 + 5.0));   // B1 holds 5 after the sorts
        QVERIFY(Xls::deleteSheet(book, 2));   // Dos
        // Deleting a sheet breaks the reference to it alone; the one to Uno goes on working,
        // although the sum as a whole now gives an error.
        QCOMPARE(Xls::formulaText(book.sheets.at(0).formulas.value({0, 0}).tokens, book), QStringLiteral("#REF!+Uno!B1"));
        Xls::recalculate(book);
        QCOMPARE(book.sheets.at(0).cells.value({0, 0}), QVariant::fromValue(Xls::Error{Xls::Error::Ref}));
        Xls::Workbook back;
        QVERIFY(Xls::read(Xls::write(book), back));
        QCOMPARE(Xls::formulaText(back.sheets.at(0).formulas.value({0, 0}).tokens, back), QStringLiteral("#REF!+Uno!B1"));
        QVERIFY(Xls::deleteSheet(book, 1));
        QVERIFY(!Xls::deleteSheet(book, 0));   // the last one stays
    }

    void xlrdReadsOurFormatting()
    {
        const QString python = pythonWithXl();
        if (python.isEmpty())
            QSKIP("python3-xlrd is not installed");
        Xls::Workbook book = Xls::Workbook::blank(QStringLiteral("Formatos"));
        Xls::Sheet &s = book.sheets[0];
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 4; ++c)
                s.cells.insert({r, c}, double(r * 10 + c));
        s.extendTo(5, 3);
        Xls::FormatChange font;
        font.fontName = QStringLiteral("Tahoma");
        font.fontHeight = 280;
        font.italic = true;
        font.underline = true;
        font.strikeout = true;
        font.fontColour = 12;   // blue
        font.horizontal = 2;
        font.fillColour = 13;
        font.numberFormat = Xls::numberFormatIndex(book, QStringLiteral("0.000"));
        Xls::applyFormat(book, 0, Xls::Range{0, 0, 0, 3}, font);
        // Preset 11 draws a thick outline round B2:C3, and preset 1 below puts a double line under
        // A5:D5.
        Xls::applyBorders(book, 0, Xls::Range{1, 1, 2, 2}, 11);
        Xls::applyBorders(book, 0, Xls::Range{4, 0, 4, 3}, 1);
        Xls::mergeCells(book, 0, Xls::Range{3, 0, 3, 2});
        Xls::setColumnWidth(book, 0, 1, 2, 4000);
        Xls::setColumnsHidden(book, 0, 3, 3, true);
        Xls::setRowHeight(book, 0, 1, 1, 600);
        Xls::setRowsHidden(book, 0, 5, 5, true);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("formatos.xls"));
        QVERIFY(writeFile(path, Xls::write(book)));
        const QByteArray out = runPython(python, QStringLiteral(R"py(
import json, sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
def xf(r, c): return b.xf_list[s.cell_xf_index(r, c)]
def edges(r, c):
    x = xf(r, c).border
    return [x.left_line_style, x.top_line_style, x.right_line_style, x.bottom_line_style]
x = xf(0, 1)
f = b.font_list[x.font_index]
print(json.dumps({
  "font": [f.name, f.height, f.italic, f.underline_type, f.struck_out, f.colour_index, f.bold],
  "align": x.alignment.hor_align, "fill": [x.background.fill_pattern, x.background.pattern_colour_index],
  "numfmt": b.format_map[x.format_key].format_str,
  "b22": edges(1, 1), "b33": edges(2, 2), "a2": edges(1, 0), "d3": edges(2, 3), "b4": edges(3, 1),
  "a5": edges(4, 0), "a6": edges(5, 0),
  "merged": [list(m) for m in s.merged_cells],
  "widths": [s.colinfo_map[1].width, s.colinfo_map[2].width], "hiddenD": s.colinfo_map[3].hidden,
  "height2": s.rowinfo_map[1].height, "hidden6": s.rowinfo_map[5].hidden,
  "value": s.cell_value(2, 2)}))
)py"), {path});
        QVERIFY(!out.isEmpty());
        const QJsonObject o = QJsonDocument::fromJson(out).object();
        // The last field, bold, is 0: the change did not mention it, so it kept the value of the
        // font it started from.
        QCOMPARE(o.value(QStringLiteral("font")).toArray(), (QJsonArray{QStringLiteral("Tahoma"), 280, 1, 1, 1, 12, 0}));
        QCOMPARE(o.value(QStringLiteral("align")).toInt(), 2);
        QCOMPARE(o.value(QStringLiteral("fill")).toArray(), (QJsonArray{1, 13}));
        QCOMPARE(o.value(QStringLiteral("numfmt")).toString(), QStringLiteral("0.000"));
        // B2 is the top left corner, so just its left and top edges are thick. There was no grid
        // before, which leaves the inner edges at 0.
        QCOMPARE(o.value(QStringLiteral("b22")).toArray(), (QJsonArray{5, 5, 0, 0}));
        QCOMPARE(o.value(QStringLiteral("b33")).toArray(), (QJsonArray{0, 0, 5, 5}));
        QCOMPARE(o.value(QStringLiteral("a2")).toArray(), (QJsonArray{0, 0, 5, 0}));   // the neighbour's facing edge
        QCOMPARE(o.value(QStringLiteral("d3")).toArray(), (QJsonArray{5, 0, 0, 0}));
        // B4 lies inside the merge A4:C4, made after the borders, and still keeps the top edge
        // that it took over from the box above.
        QCOMPARE(o.value(QStringLiteral("b4")).toArray(), (QJsonArray{0, 5, 0, 0}));
        QCOMPARE(o.value(QStringLiteral("a5")).toArray(), (QJsonArray{0, 0, 0, 6}));
        QCOMPARE(o.value(QStringLiteral("a6")).toArray(), (QJsonArray{0, 6, 0, 0}));
        QCOMPARE(o.value(QStringLiteral("merged")).toArray(), (QJsonArray{QJsonArray{3, 4, 0, 3}}));
        QCOMPARE(o.value(QStringLiteral("widths")).toArray(), (QJsonArray{4000, 4000}));
        QCOMPARE(o.value(QStringLiteral("hiddenD")).toInt(), 1);
        QCOMPARE(o.value(QStringLiteral("height2")).toInt(), 600);
        QCOMPARE(o.value(QStringLiteral("hidden6")).toInt(), 1);
        QCOMPARE(o.value(QStringLiteral("value")).toDouble(), 22.0);
    }

    void pagination()
    {
        Xls::Sheet s;
        s.extendTo(29, 9);   // 30 rows of 12.75 points, 10 columns of 45.75 points
        // The page is 200 points wide and 100 high. Four columns take 183 points and a fifth would
        // need 228.75; seven rows take 89.25 and an eighth would need 102.
        QList<Xls::PrintPage> pages = Xls::paginate(s, 200, 100);
        QCOMPARE(pages.size(), 3 * 5);   // 4 + 4 + 2 columns, 7 rows a page
        QCOMPARE(pages.at(0).columns, (QList<int>{0, 1, 2, 3}));
        QCOMPARE(pages.at(0).rows, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
        QCOMPARE(pages.at(1).rows.first(), 7);   // down first, then across
        QCOMPARE(pages.at(1).columns.first(), 0);
        // Four pages of 7 rows leave 2 for the fifth, after which the next group of columns starts
        // again at the top, on the page with index 5.
        QCOMPARE(pages.at(4).rows, (QList<int>{28, 29}));
        QCOMPARE(pages.at(5).columns, (QList<int>{4, 5, 6, 7}));
        QCOMPARE(pages.last().columns, (QList<int>{8, 9}));

        s.rows.insert(3, Xls::RowInfo{-1, true});          // hidden: not printed
        // In integer steps the width comes to 14628, about 57 characters of 1/256 units, which is
        // some 300 points and so more than the 200 of the page.
        s.columns.insert(1, Xls::ColumnInfo{300 * 256 / 7 * 4 / 3, 15, false});   // wider than a page
        pages = Xls::paginate(s, 200, 100);
        // The hidden row takes no space either, so row 7 moves up to fill the page.
        QCOMPARE(pages.at(0).rows, (QList<int>{0, 1, 2, 4, 5, 6, 7}));
        // Column 0 stands alone because the wide column does not fit beside it. With 29 visible
        // rows there are still 5 pages to each group of columns, so the next groups start at 5 and
        // 10.
        QCOMPARE(pages.at(0).columns, (QList<int>{0}));
        QCOMPARE(pages.at(5).columns, (QList<int>{1}));      // a page of its own
        QCOMPARE(pages.at(10).columns, (QList<int>{2, 3, 4, 5}));

        s.hasPrintArea = true;
        // The area is C2:D3. Its two default columns and two rows fit on one page, and neither the
        // wide column nor the hidden row is in it.
        s.printArea = Xls::Range{1, 2, 2, 3};
        pages = Xls::paginate(s, 200, 100);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.at(0).rows, (QList<int>{1, 2}));
        QCOMPARE(pages.at(0).columns, (QList<int>{2, 3}));

        Xls::Sheet empty;
        QCOMPARE(Xls::paginate(empty, 200, 100).size(), 1);   // an empty sheet prints one blank page
    }

    void sheetJsWritesWeRead()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty())
            QSKIP("Node.js is not installed: the SheetJS peer is skipped");
        // VEK_PEERS_DIR has to expand to a string literal, or this would not compile; the build
        // has to define it.
        const QString peers = QStringLiteral(VEK_PEERS_DIR);
        if (!QFile::exists(peers + QStringLiteral("/node_modules/xlsx/package.json")))
            QSKIP("SheetJS (npm xlsx) is not installed in tests/peers (./test.sh installs it): the SheetJS peer is skipped");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sheetjs.xls"));
        QProcess p;
        p.start(node, {peers + QStringLiteral("/sheetjs_write.js"), path});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        Xls::Workbook book;
        QString error;
        QVERIFY2(Xls::read(readFile(path), book, &error), qPrintable(error));
        QCOMPARE(book.sheets.size(), 2);
        QCOMPARE(book.sheets.at(0).name, QStringLiteral("Hoja uno"));
        QCOMPARE(book.sheets.at(1).name, QStringLiteral("Otra"));
        Xls::Sheet &s = book.sheets[0];
        QCOMPARE(s.cells.value({0, 0}), QVariant(1.0));
        QCOMPARE(s.cells.value({1, 0}), QVariant(2.5));
        QCOMPARE(s.cells.value({2, 0}), QVariant(-123456.75));
        QCOMPARE(s.cells.value({0, 1}), QVariant(QStringLiteral("Camión ñandú €")));
        QCOMPARE(s.cells.value({1, 1}), QVariant(true));
        QCOMPARE(s.cells.value({2, 1}), QVariant::fromValue(Xls::Error{Xls::Error::Div0}));
        QCOMPARE(book.sheets.at(1).cells.value({0, 0}), QVariant(21.0));
        // Number formats by their codes, and the date they make.
        const auto code = [&](int r, int c) { return Xls::numberFormatCode(book, book.formats.value(s.formatAt(r, c)).numberFormat); };
        // Formats are compared by their code, since the index given to a code is up to the program
        // that wrote the file.
        QCOMPARE(code(6, 0), QStringLiteral("dd/mm/yyyy"));
        QCOMPARE(code(7, 0), QStringLiteral("0.00%"));
        QCOMPARE(code(8, 0), QStringLiteral("#,##0.00"));
        QCOMPARE(Xls::serialDate(book, s.cells.value({6, 0}).toDouble()), QDate(2024, 2, 29));
        QCOMPARE(s.merges, (QList<Xls::Range>{Xls::Range{0, 2, 1, 3}}));
        // Widths as python3-xlrd reads them from the same file.
        QCOMPARE(s.columns.value(0).width, 3285);
        QCOMPARE(s.columns.value(1).width, 7893);
        // Formulas as SheetJS writes them from their tokens, with the results it was given.
        QCOMPARE(s.cells.value({3, 0}), QVariant(-123453.25));
        const QMap<Xls::Cell, QString> formulas = {{{3, 0}, QStringLiteral("SUM(A1:A3)")},
                                                   {{4, 0}, QStringLiteral("A1*2")},
                                                   {{5, 0}, QStringLiteral("ROUND(A2,1)")},
                                                   {{3, 1}, QStringLiteral("IF(A1>0,\"yes\",\"no\")")}};
        for (auto it = formulas.cbegin(); it != formulas.cend(); ++it)
            QCOMPARE(Xls::formulaText(s.formulas.value(it.key()).tokens, book), it.value());
        Xls::recalculate(book);
        QCOMPARE(s.cells.value({3, 0}), QVariant(1 + 2.5 - 123456.75));
        QCOMPARE(s.cells.value({4, 0}), QVariant(2.0));
        QCOMPARE(s.cells.value({5, 0}), QVariant(2.5));
        QCOMPARE(s.cells.value({3, 1}), QVariant(QStringLiteral("yes")));
    }

    void libreOfficeWritesWeRead()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("LibreOffice is not installed");
        // Our workbook, saved again by LibreOffice in its own Excel 97 writer, read back whole.
        QTemporaryDir dir;
        Xls::Workbook book = sample();
        Xls::FormatChange look;
        look.fontName = QStringLiteral("Courier New");
        look.italic = true;
        look.fontColour = 12;
        look.numberFormat = Xls::numberFormatIndex(book, QStringLiteral("0.000"));
        Xls::applyFormat(book, 0, Xls::Range{0, 0, 1, 0}, look);
        // The thick box is C3:D4. Its lines also land on facing edges of neighbours such as B3 and
        // D5, which are compared below together with the corners.
        Xls::applyBorders(book, 0, Xls::Range{2, 2, 3, 3}, 11);
        const QString path = dir.filePath(QStringLiteral("ours.xls"));
        QVERIFY(writeFile(path, Xls::write(book)));
        QProcess p;
        // The profile directory inside dir keeps this run apart from a LibreOffice that may be
        // open and from the user's own settings. The output goes to a directory of its own,
        // because it has the same file name as the input.
        p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                          QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xls:MS Excel 97"),
                          QStringLiteral("--outdir"), dir.filePath(QStringLiteral("lo")), path});
        QVERIFY(p.waitForFinished(180000));
        Xls::Workbook back;
        QString error;
        QVERIFY2(Xls::read(readFile(dir.filePath(QStringLiteral("lo/ours.xls"))), back, &error),
                 qPrintable(error + QString::fromLocal8Bit(p.readAllStandardError())));
        QCOMPARE(back.sheets.size(), 2);
        // LibreOffice keeps the text results of formulas it did not compute on loading as 0: the
        // formulas are computed again here, and every value must then be ours.
        Xls::recalculate(back);
        for (int i = 0; i < 2; ++i) {
            const Xls::Sheet &a = book.sheets.at(i), &b = back.sheets.at(i);
            QCOMPARE(b.name, a.name);
            // The loop goes over our cells, so each of them has to be found with its value, while
            // extra entries in the converted file do not count as a difference.
            for (auto it = a.cells.cbegin(); it != a.cells.cend(); ++it)
                QCOMPARE(b.cells.value(it.key()), it.value());
            // The two writers may use different tokens for the same formula, so the texts are
            // compared, each made with its own workbook because sheet references depend on it.
            for (auto it = a.formulas.cbegin(); it != a.formulas.cend(); ++it)
                QCOMPARE(Xls::formulaText(b.formulas.value(it.key()).tokens, back), Xls::formulaText(it.value().tokens, book));
            QCOMPARE(b.merges, a.merges);
        }
        const Xls::Sheet &a = book.sheets.at(0), &b = back.sheets.at(0);
        const auto font = [](const Xls::Workbook &w, int r, int c) { return w.fonts.value(w.formats.value(w.sheets.at(0).formatAt(r, c)).font); };
        // A1 carries the Courier New italic set above, B1 the bold 14 point font from the sample.
        for (const Xls::Cell &c : {Xls::Cell(0, 0), Xls::Cell(0, 1)}) {
            const Xls::Font x = font(book, c.first, c.second), y = font(back, c.first, c.second);
            QCOMPARE(y.name, x.name);
            QCOMPARE(y.height, x.height);
            QCOMPARE(y.bold, x.bold);
            QCOMPARE(y.italic, x.italic);
            QCOMPARE(y.colour, x.colour);
        }
        const auto format = [](const Xls::Workbook &w, int r, int c) { return w.formats.value(w.sheets.at(0).formatAt(r, c)); };
        QCOMPARE(Xls::numberFormatCode(back, format(back, 0, 0).numberFormat), QStringLiteral("0.000"));
        QCOMPARE(format(back, 0, 1).horizontal, 2);
        // B1 has the sample's four edges, C3 and D4 are opposite corners of the thick box, and B3
        // and D5 are neighbours touching it from the left and from below.
        for (const Xls::Cell &c : {Xls::Cell(0, 1), Xls::Cell(2, 2), Xls::Cell(3, 3), Xls::Cell(2, 1), Xls::Cell(4, 3)}) {
            const Xls::CellFormat x = format(book, c.first, c.second), y = format(back, c.first, c.second);
            QCOMPARE((QList<int>{y.left, y.top, y.right, y.bottom}), (QList<int>{x.left, x.top, x.right, x.bottom}));
        }
        // The tolerance of 64 is a quarter of a character, against a width of 20 characters.
        QVERIFY(qAbs(b.columns.value(1).width - a.columns.value(1).width) <= 64);   // LibreOffice keeps widths to its own units
        QVERIFY(b.columns.value(3).hidden);
        QVERIFY(b.rows.value(4).hidden);
        QCOMPARE(b.rows.value(2).height, 600);
        QVERIFY(Xls::serialDate(back, b.cells.value({5, 0}).toDouble()) == Xls::serialDate(book, a.cells.value({5, 0}).toDouble()));
    }

    void libreOfficeReadsOurFile()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("LibreOffice is not installed");
        QTemporaryDir dir;
        Xls::Workbook book = sample();
        // LibreOffice converts the first sheet: put the formulas there.
        std::swap(book.sheets[0], book.sheets[1]);
        // References to other sheets go through this table by sheet position, which the swap has
        // just changed. It is emptied along with the formulas that used it, and compiling the new
        // ones fills it again.
        book.externSheets.clear();
        Xls::Sheet &f = book.sheets[0];
        f.formulas.clear();
        const auto formula = [&book, &f](int row, const QString &text) {
            QByteArray tokens;
            QVERIFY(Xls::compileFormula(text, book, tokens));
            f.formulas.insert({row, 0}, Xls::Formula{tokens, {}});
            f.extendTo(row, 0);
        };
        formula(0, QStringLiteral("SUM(Datos!A1:A4)"));
        formula(1, QStringLiteral("A1*2"));
        formula(2, QStringLiteral("CONCATENATE(Datos!B1,\"-\",LEN(Datos!B2))"));
        formula(3, QStringLiteral("IF(A2>5,\"big\",\"small\")"));
        // The mean of 1 and 2.5 is 1.75, which rounds to 1.8.
        formula(4, QStringLiteral("ROUND(AVERAGE(Datos!A1:A2),1)"));
        formula(5, QStringLiteral("VLOOKUP(2.5,Datos!A1:B2,2,FALSE)"));
        // Column B makes the exported rows two columns wide, so that each line splits into two
        // fields even where the second one is empty.
        f.cells.insert({0, 1}, QStringLiteral("texto"));
        f.cells.insert({1, 1}, 3.25);
        f.extendTo(1, 1);
        Xls::recalculate(book);
        const QString path = dir.filePath(QStringLiteral("ours.xls"));
        QVERIFY(writeFile(path, Xls::write(book)));
        QProcess p;
        // The filter's numbers are character codes and a character set: 44 is the comma between
        // fields, 34 the double quote round texts and 76 stands for UTF-8, which the accented
        // texts compared below need.
        p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                          QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                          QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                          QStringLiteral("--outdir"), dir.path(), path});
        QVERIFY(p.waitForFinished(180000));
        const QList<QByteArray> lines = readFile(dir.filePath(QStringLiteral("ours.csv"))).split('\n');
        QVERIFY2(lines.size() >= 6, qPrintable(p.readAllStandardError()));
        const QList<QList<QByteArray>> expected = {{"1234564.391", "texto"}, {"2469128.782", "3.25"}, {"Camión-7", ""},
                                                   {"big", ""}, {"1.8", ""}, {"ñandú €", ""}};
        for (int i = 0; i < expected.size(); ++i) {
            // Splitting at each comma is enough because none of the expected texts contains one;
            // trimming takes off the line's ending.
            const QList<QByteArray> got = lines.at(i).trimmed().split(',');
            QCOMPARE(got.size(), 2);
            for (int c = 0; c < 2; ++c) {
                bool number = false;
                // The expected text decides the comparison: if it reads as a number, the two are
                // compared with a tolerance, otherwise byte for byte. An empty field does not read
                // as a number, so it has to be empty in the export too.
                const double wanted = expected.at(i).at(c).toDouble(&number);
                if (number)
                    QVERIFY2(qFuzzyCompare(got.at(c).toDouble(), wanted), got.at(c).constData());
                else
                    QCOMPARE(got.at(c), expected.at(i).at(c));
            }
        }
    }
};

// Runs the tests with a core application and no display; the peers are separate processes, and
// LibreOffice is started headless.
QTEST_GUILESS_MAIN(TestXls)
#include "tst_xls.moc"
