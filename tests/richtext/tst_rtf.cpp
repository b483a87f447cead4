/*
 * Checks that the Rtf functions read RTF into text documents, write them back and extract plain
 * text without losing content. One shared set of small RTF fixtures feeds most of the tests: each
 * is read into an Rtf::Document, dumped as text by Rtf::describe, written again, and the dumps or
 * bytes are compared. Qt Test runs a slot once for each row that its _data partner adds. The last
 * three tests also hand files to LibreOffice through the Office helper, and skip that part when
 * soffice isn't found. No test leaves state for the next, since each builds its own documents.
 */
#include "richtext/Bookmarks.h"
#include "richtext/Paragraphs.h"
#include "richtext/RtfDocument.h"
#include "richtext/Styles.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

namespace {

// Encodes the picture at run time, so the fixtures carry whatever bytes the installed Qt image
// plugin writes. The fixtures take the \bin length and the raw bytes from separate calls, so this
// relies on equal input giving equal output.
QByteArray pictureBytes(const char *format)
{
    QImage image(2, 2, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so without this fill the encoded bytes could differ
    // from call to call.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Small documents in the conventions of other word processors, one per group of features.
const QList<QPair<const char *, QByteArray>> &fixtures()
{
    // Built on the first call and shared by reference afterwards. The names serve as test row
    // names and, through key(), as file names, so they must stay unique. In the last entry the raw
    // PNG bytes go in as the final replacement, so no earlier marker search runs over binary data.
    // The single space after \bin and its number ends the control word and isn't counted in that
    // number.
    static const QList<QPair<const char *, QByteArray>> list = {
        {"characters", QByteArray(R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman\fcharset0 Times New Roman;}{\f1\fswiss\fcharset238 Arial CE;}{\f2\fswiss\fcharset204 Arial Cyr;}}
{\colortbl;\red255\green0\blue0;\red0\green0\blue255;\red255\green255\blue0;}
\pard\plain\f0\fs24 Normal {\b bold} {\i italic} {\ul under} {\uldb double} {\ulwave wave} {\strike struck} {\fs36 big} {\cf1 red} {\highlight3 marked} x{\super 2} H{\sub 2}O {\caps caps}{\v  hidden}\par
\pard\plain\f1\fs24 \'e8esk\'fd text \f2 \'cf\'f0\'e8\'e2\'e5\'f2 \f0 caf\'e9 \u8364?\u-10179?\u-8704? end\par
})")},
        {"paragraphs", QByteArray(R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red0\green128\blue0;\red230\green230\blue230;}
\pard\qc\sb240\sa120 Centred\par
\pard\qr\li720\ri360 Right\par
\pard\qj\fi-360\li720\sl360\slmult1\keepn Justified with a hanging indent and one and a half lines\par
\pard\tqr\tldot\tx5000\tqc\tx2500\tx1000 a\tab b\tab c\tab d\par
\pard\brdrt\brdrs\brdrw10\brdrcf1\brdrb\brdrdb\brdrw30\brsp40\cbpat2 Bordered\par
\pard\pagebb New page\par
\pard First half\page Second half\par
})")},
        {"styles and lists", QByteArray(R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\fnil\fcharset2 Symbol;}}
{\stylesheet{\s0 Normal;}{\s1\sbasedon0\snext0\outlinelevel0\b\fs32 heading 1;}{\*\cs10\additive\i Emphasis;}}
{\*\listtable{\list\listtemplateid1{\listlevel\levelnfc0\levelstartat1{\leveltext\'02\'00.;}{\levelnumbers\'01;}\fi-360\li720}{\listlevel\levelnfc4\levelstartat1{\leveltext\'02\'01);}{\levelnumbers\'01;}\fi-360\li1440}\listid100}
{\list\listtemplateid2{\listlevel\levelnfc23{\leveltext\'01\u8226 ?;}{\levelnumbers;}\fi-360\li720}\listid200}}
{\*\listoverridetable{\listoverride\listid100\listoverridecount0\ls1}{\listoverride\listid200\listoverridecount0\ls2}}
\pard\s1\outlinelevel0\b\fs32 Heading\par
\pard\plain {\cs10\i styled} word\par
\pard\ls1\ilvl0\fi-360\li720{\listtext 1.\tab}One\par
\pard\ls1\ilvl1\fi-360\li1440{\listtext a)\tab}One A\par
\pard\ls1\ilvl0\fi-360\li720{\listtext 2.\tab}Two\par
\pard\ls2\ilvl0\fi-360\li720{\listtext \'95\tab}Bullet\par
\pard After\par
})")},
        {"old numbering", QByteArray(R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\fnil\fcharset2 Symbol;}}
\pard{\pntext\f1 1.\tab}{\*\pn\pnlvlbody\pndec\pnstart1\pnindent360{\pntxta .}}\fi-360\li720 Old one\par
\pard{\pntext\f1 2.\tab}{\*\pn\pnlvlbody\pndec\pnstart1\pnindent360{\pntxta .}}\fi-360\li720 Old two\par
\pard{\pntext\f1 \'b7\tab}{\*\pn\pnlvlblt\pnf1\pnindent360{\pntxtb \'b7}}\fi-360\li720 Dot\par
\pard After\par
})")},
        {"tables", QByteArray(R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red200\green200\blue255;}
\pard Before\par
\trowd\trgaph108\trleft0\trhdr\clbrdrt\brdrs\brdrw10\clbrdrb\brdrs\brdrw10\clcbpat1\clvertalc\cellx2000\clvmgf\cellx4000\cellx6000
\pard\intbl Head A\cell Tall\cell Head C\cell\row
\trowd\trgaph108\trleft0\cellx2000\clvmrg\cellx4000\clvertalb\cellx6000
\pard\intbl a1\par second line\cell\cell c1\cell\row
\trowd\trgaph108\trleft0\cellx4000\cellx6000
\pard\intbl wide\cell last\cell\row
\pard After\par
})")},
        {"page and fields", QByteArray(R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}
\paperw15840\paperh12240\margl1000\margr1100\margt1200\margb1300\landscape\sectd\lndscpsxn\pgwsxn15840\pghsxn12240\marglsxn1000\margrsxn1100\margtsxn1200\margbsxn1300\headery500\footery600\titlepg
{\header\pard\qc Header text\par}
{\footer\pard\qr Page {\field{\*\fldinst PAGE}{\fldrslt 1}} of {\field{\*\fldinst NUMPAGES}{\fldrslt 3}}\par}
{\headerf\pard\par}{\footerf\pard\par}
\pard See {\field{\*\fldinst HYPERLINK "http://example.com/"}{\fldrslt {\ul the site}}} and {\field{\*\fldinst HYPERLINK \\l "Mark"}{\fldrslt here}}.\par
\pard {\*\bkmkstart Mark}marked text{\*\bkmkend Mark} and a point{\*\bkmkstart P}{\*\bkmkend P}x\par
})")},
        {"pictures and unknown groups", QByteArray(R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}{\*\generator Something {nested};}{\*\unknownthing {\b bold} stuff}
\pard Picture: {\pict\pngblip\picw2\pich2\picwgoal300\pichgoal300 %PNG%}\par
\pard Shape: {\*\shppict{\pict\jpegblip\picw2\pich2 %JPEG%}}{\nonshppict{\pict\wmetafile8 0607}}\par
\pard Binary: {\pict\pngblip\picw2\pich2\bin%BINSIZE% %BIN%} after\par
\pard {\unknownword kept text}\par
})").replace("%PNG%", pictureBytes("PNG").toHex())
                                               .replace("%JPEG%", pictureBytes("JPEG").toHex())
                                               .replace("%BINSIZE%", QByteArray::number(pictureBytes("PNG").size()))
                                               .replace("%BIN%", pictureBytes("PNG"))},
    };
    return list;
}

QByteArray fixture(const char *name)
{
    // Searches by content with qstrcmp, since the name passed in need not be the same pointer as
    // the one in the list. A name that matches nothing gives an empty array.
    for (const auto &f : fixtures())
        if (qstrcmp(f.first, name) == 0)
            return f.second;
    return {};
}

QString describe(const QByteArray &rtf)
{
    // Reads into a fresh document and dumps it as text, so two RTF files that differ in bytes can
    // still be compared by what they mean to the reader.
    Rtf::Document doc;
    Rtf::read(rtf, doc);
    return Rtf::describe(doc);
}

QByteArray rewrite(const QByteArray &rtf)
{
    // One pass of read and write. Tests apply it twice to see whether the output has settled:
    // rewrite(rewrite(x)) should equal rewrite(x).
    Rtf::Document doc;
    Rtf::read(rtf, doc);
    return Rtf::write(doc);
}

// LibreOffice converts a batch of files in one start; its profile lives in the test's folder.
class Office
{
public:
    // Setting VEK_KEEP_OFFICE_FILES to a non-empty value keeps the folder after the test, so the
    // files behind a failure can be opened. Unset or empty, the folder is removed with the object.
    Office() { m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("VEK_KEEP_OFFICE_FILES")); }
    QString path() const { return m_dir.path(); }
    bool available() const { return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(); }

    // Converts every input to the given format; the results by input name.
    QMap<QString, QByteArray> convert(const QMap<QString, QByteArray> &inputs, const QString &format)
    {
        // Each run gets its own pair of folders (in1 and out1, then in2 and out2), so a result
        // left by an earlier conversion can't be taken for one of this run.
        ++m_runs;
        const QString in = m_dir.filePath(QStringLiteral("in%1").arg(m_runs));
        const QString out = m_dir.filePath(QStringLiteral("out%1").arg(m_runs));
        QDir().mkpath(in);
        QDir().mkpath(out);
        QStringList args{QStringLiteral("-env:UserInstallation=file://") + m_dir.filePath(QStringLiteral("profile")),
                         QStringLiteral("--headless"), QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), out};
        for (auto it = inputs.cbegin(); it != inputs.cend(); ++it) {
            // The file object ends with each pass, which flushes and closes the file before
            // soffice starts reading.
            QFile f(in + QLatin1Char('/') + it.key() + QStringLiteral(".rtf"));
            f.open(QIODevice::WriteOnly);
            f.write(it.value());
            args << f.fileName();
        }
        QProcess p;
        p.start(QStringLiteral("soffice"), args);
        // Waits up to four minutes for the whole batch. A failed start or a timeout isn't reported
        // here; callers have to notice it from results that are absent or lack the expected
        // content.
        p.waitForFinished(240000);
        QMap<QString, QByteArray> results;
        // The output extension is the part before the first colon: "txt:Text (encoded):UTF8" gives
        // "txt", and "fodt" stays "fodt".
        const QString ext = format.section(QLatin1Char(':'), 0, 0);
        for (auto it = inputs.cbegin(); it != inputs.cend(); ++it) {
            QFile f(out + QLatin1Char('/') + it.key() + QLatin1Char('.') + ext);
            if (f.open(QIODevice::ReadOnly))
                results.insert(it.key(), f.readAll());
        }
        // Holds only the inputs whose output file could be opened. Asking the map for another name
        // with value() gives an empty array, so callers check the size or the content before
        // comparing.
        return results;
    }

private:
    // Owns the inputs, the outputs and the profile; path() stays usable only as long as the Office
    // object lives.
    QTemporaryDir m_dir;
    int m_runs = 0;
};

// Compares two descriptions line by line so a failure names the first line that differs.
void compareLines(const QString &actual, const QString &expected)
{
    const QStringList a = actual.split(QLatin1Char('\n')), e = expected.split(QLatin1Char('\n'));
    for (int i = 0; i < qMax(a.size(), e.size()); ++i)
        if (a.value(i) != e.value(i))
            QFAIL(qPrintable(QStringLiteral("line %1:\n  got      %2\n  expected %3").arg(i + 1).arg(a.value(i), e.value(i))));
}

QString key(const char *name)
{
    // Turns "styles and lists" into "styles_and_lists", giving a file name without spaces that
    // doubles as the key for matching results to inputs.
    return QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('_'));
}

// LibreOffice's plain text, with its line ends and the byte-order mark left out.
QString officeText(const QByteArray &txt)
{
    QString s = QString::fromUtf8(txt);
    // The mark has to go before the comparison, since it would otherwise count as the first
    // character of the text. The loop below drops all line ends at the end, so "a\r\n\r\n" becomes
    // "a" and the number of closing empty lines isn't compared.
    s.remove(QChar(0xFEFF));
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    while (s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    return s;
}

} // namespace

// The slots run in the order declared here, each with its optional _data slot first. There are no
// fields, so a test can be run alone or moved without affecting the others.
class TestRtf : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void readsWhatOthersWrite_data();
    void readsWhatOthersWrite();
    void plainText_data();
    void plainText();
    void sevenBitEscapes();
    void hostileInput_data();
    void hostileInput();
    void headerFooterChoices();
    void editedDocument();
    void libreOffice();
    void bordersAndNumbering();
    void tableOfContents();
};

void TestRtf::roundTrip_data()
{
    QTest::addColumn<QByteArray>("rtf");
    // Every fixture takes part, so a new entry in fixtures() is covered here and in the
    // LibreOffice comparison without further changes.
    for (const auto &f : fixtures())
        QTest::newRow(f.first) << f.second;
}

// Our own write → read keeps every paragraph, span, list, table, picture and page setting, in 7-bit text.
void TestRtf::roundTrip()
{
    QFETCH(QByteArray, rtf);
    const QString before = describe(rtf);
    const QByteArray written = rewrite(rtf);
    // The cast matters where char is signed: byte 0xE9 would read as -23 and pass the comparison,
    // while as uchar it is 233 and fails.
    for (char c : written)
        QVERIFY2(uchar(c) < 0x80, written.constData());
    // Pictures must go out as hex digits, even those that came in as \bin, because raw picture
    // bytes would break the 7-bit rule.
    QVERIFY(!written.contains("\\bin"));
    compareLines(describe(written), before);
    // compareLines can only mark the test as failed, so the flag is checked here to print the
    // written RTF and stop before the byte comparison.
    if (QTest::currentTestFailed()) {
        qDebug().noquote() << written;
        return;
    }
    // The second write must match the first byte for byte. The fixture itself can't be the
    // reference, since its spelling of the same content differs from ours.
    QCOMPARE(rewrite(written), written);
}

// Each row lists pieces that must occur somewhere in the dump; their order, and anything else in
// the dump, isn't checked. Sizes in the dump are in points while \fs counts half points, so \fs24
// appears as 12 and \fs36 as 18.
void TestRtf::readsWhatOthersWrite_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("characters") << fixture("characters")
                                << QStringList{"{Times New Roman 12 b}bold", "{Times New Roman 12 i}italic", "{Times New Roman 12 ul1}under",
                                               "{Times New Roman 12 uldb}double", "{Times New Roman 12 ul", "{Times New Roman 12 strike}struck",
                                               "{Times New Roman 18}big", "fg#ff0000}red", "bg#ffff00}marked", "super}2", "sub}2",
                                               "caps1}caps", "hidden} hidden", QStringLiteral("{Arial CE 12}") + QString::fromUtf8("český text "),
                                               QString::fromUtf8("{Arial Cyr 12}Привет "), QString::fromUtf8("café €😀 end")};
    // With \slmult1 the line height counts in 240ths of a line: \sl360 is 360/240 = 1.5, shown as
    // 150 percent. A \page in the middle of a paragraph splits it, and the second half gets the
    // same pagebb mark that \pagebb gives.
    QTest::newRow("paragraphs") << fixture("paragraphs")
                                << QStringList{"P[c sb240 sa120]", "P[r li720 ri360]", "P[j li720 fi-360 line1:150 keepn]",
                                               "tab5000/1/tldot tab2500/2/ tab1000/0/", "borders[b:brdrdb/30/#000000/40,t:brdrs/10/#008000/0] bg#e6e6e6",
                                               "P[l pagebb] {Arial 12}New page", "P[l] {Arial 12}First half", "P[l pagebb] {Arial 12}Second half"};
    // The first number in brackets is Qt's list style (-4 decimal, -5 lower-case letters, -1 disc)
    // and the second is \ilvl plus one, so \ilvl1 shows as 2. "Two" must return to list0 after the
    // nested item, or its numbering would start again. The text inside \listtext must not show up
    // before the item's own text.
    QTest::newRow("styles and lists") << fixture("styles and lists")
                                      << QStringList{"P[l h1 s1] {Arial 16 b}Heading", "cs10}styled", "list0(-4,1,'','.',1)] {Arial 12}One",
                                                     "list1(-5,2,'',')',1)] {Arial 12}One A", "list0(-4,1,'','.',1)] {Arial 12}Two",
                                                     "list2(-1,1,'','',1)] {Arial 12}Bullet", "P[l] {Arial 12}After",
                                                     "style s1 'heading 1' based 0 next 0 {Arial 16 b}", "style cs10 'Emphasis'"};
    // Each paragraph brings its own \pn group, yet both numbered ones must join list0 so that the
    // second counts on from the first. The dot has another kind of marker and opens list1.
    QTest::newRow("old numbering") << fixture("old numbering")
                                   << QStringList{"P[l list0(-4,1,'','.',1)] {Arial 12}Old one", "P[l list0(-4,1,'','.',1)] {Arial 12}Old two",
                                                  "P[l list1(-1,1,'','',1)] {Arial 12}Dot", "P[l] {Arial 12}After"};
    // \cellx gives right edges, so 2000, 4000 and 6000 make three columns of 2000. In the last row
    // the first cell ends at 4000 and therefore covers two columns (span1x2), while \clvmgf
    // followed by \clvmrg below it makes span2x1. va3 and va5 are Qt's middle and bottom
    // alignments.
    QTest::newRow("tables") << fixture("tables")
                            << QStringList{"T 3x3 widths 2000,2000,2000 headers 1", " C0,0 span1x1 va3 #c8c8ff b:brdrs/10/#000000/0,t:brdrs/10/#000000/0",
                                           " C0,1 span2x1", "  P[l] {Arial 12}second line", " C1,2 span1x1 va5", " C2,0 span1x2",
                                           "  P[l] {Arial 12}wide", "P[l] {Arial 12}After"};
    // The \l switch names a place in the document, so its target becomes "#Mark". A bookmark
    // without text has nothing of its own to sit on and is carried as a point by the text that
    // follows, here "x".
    QTest::newRow("page and fields") << fixture("page and fields")
                                     << QStringList{"href[http://example.com/]}the site", "href[#Mark]}here", "bookmark[Mark]}marked text",
                                                    "point[P]}x", "== header", "P[c] {Arial 12}Header text", "field[PAGE]}1",
                                                    "field[NUMPAGES]}3", "page 15840x12240 margins 1000,1100,1200,1300 header 500 footer 600 gutter 0 landscape titlepg print 2"};
    // A goal size is in twips: 300 twips are 15 points, or 20 pixels at 96 per inch. Without a
    // goal the 2x2 pixels count. Finding " after" intact shows that exactly the announced number
    // of \bin bytes was taken.
    QTest::newRow("pictures and unknown groups") << fixture("pictures and unknown groups")
                                                 << QStringList{"{image pngblip 20x20", "{Arial 12}Shape: {image jpegblip 2x2",
                                                                "{Arial 12}Binary: {image pngblip 2x2", "{Arial 12} after", "{Arial 12}kept text"};
    // An EMF is kept as an image although these five bytes are no real picture. Its \picw is in
    // hundredths of a millimetre: 100 is 1 mm, about 3.8 pixels at 96 per inch, shown as 4.
    QTest::newRow("metafile") << QByteArray(R"({\rtf1{\fonttbl{\f0 Arial;}}\f0 M {\pict\emfblip\picw100\pich100 0102030405} m})")
                              << QStringList{"{Arial 12}M {image emfblip 4x4 7cfdd078}"};
}

// What other programs write reads into the text engine as they show it.
void TestRtf::readsWhatOthersWrite()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, expected);
    const QString d = describe(rtf);
    // The message carries the whole dump, since a missing piece alone wouldn't show what was read
    // in its place.
    for (const QString &e : expected)
        QVERIFY2(d.contains(e), qPrintable(QStringLiteral("missing «%1» in\n%2").arg(e, d)));
}

void TestRtf::plainText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("code page 1251") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}") << QString::fromUtf8("Привет");
    // The font's charset decides how the bytes are decoded, although the header only says \ansi.
    QTest::newRow("font charset 238") << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset238 Arial CE;}}\\f0 \\'e8\\'9a}") << QString::fromUtf8("čš");
    QTest::newRow("Macintosh") << QByteArray("{\\rtf1\\mac \\'8e\\'96}") << QString::fromUtf8("éñ");
    // Two \' escapes together make one character here (82 a0 is あ), so a byte can't be decoded
    // before the next one is known.
    QTest::newRow("Shift-JIS pairs") << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2}") << QString::fromUtf8("あい");
    QTest::newRow("unicode with skip 2") << QByteArray("{\\rtf1\\uc2 a\\u12354\\'82\\'a0b}") << QString::fromUtf8("aあb");
    QTest::newRow("no stand-in after uc0") << QByteArray("{\\rtf1\\uc0 a\\u12354 b}") << QString::fromUtf8("aあb");
    QTest::newRow("hidden text left out") << QByteArray("{\\rtf1 shown{\\v  secret}\\par next}") << QStringLiteral("shown\nnext");
    // \bin3 covers the three bytes "x}y", so the brace among them is data. Taking it for the end
    // of the group would leak "y" into the text and close a group too early.
    QTest::newRow("picture bytes skipped") << QByteArray("{\\rtf1 a{\\pict\\pngblip 89504e47}b{\\pict\\wmetafile8\\bin3 x}y}c}") << QStringLiteral("abc");
    // Cells of a row are joined by a tab and the row ends with a line break, without a tab after
    // the last cell.
    QTest::newRow("table cells") << QByteArray("{\\rtf1 \\trowd\\cellx1000\\cellx2000\\pard\\intbl x\\cell y\\cell\\row\\pard z\\par}") << QStringLiteral("x\ty\nz");
    QTest::newRow("field result only") << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://a\"}{\\fldrslt link}}}") << QStringLiteral("link");
    QTest::newRow("not rtf") << QByteArray("plain notes") << QStringLiteral("plain notes");
    // An unknown group marked \* is dropped with everything nested in it, while an unknown word
    // without \* loses only the word and keeps its text.
    QTest::newRow("unknown destination") << QByteArray("{\\rtf1 a{\\*\\mystery {deep} text}b{\\strange c}}") << QStringLiteral("abc");
}

void TestRtf::plainText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    // Exact equality, so surplus line ends or stray characters fail as well.
    QCOMPARE(Rtf::plainText(rtf), text);
}

// Characters past ASCII go as signed 16-bit \u numbers, with their Windows-1252 byte for readers that know no \u.
void TestRtf::sevenBitEscapes()
{
    const QByteArray written = rewrite(QByteArray("{\\rtf1\\ansi a\\u255?\\u-143?\\u8364?}"));
    QVERIFY2(written.contains("\\u255\\'ff"), written.constData());
    QVERIFY2(written.contains("\\u-143?"), written.constData());
    QVERIFY2(written.contains("\\u8364\\'80"), written.constData());
}

void TestRtf::hostileInput_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("bin longer than the file") << QByteArray("{\\rtf1 a\\bin999999 xyz") << QStringLiteral("a");
    // Text after the surplus closing braces must still arrive, here in a new paragraph, and the
    // groups left open at the end must not swallow "c".
    QTest::newRow("unbalanced groups") << QByteArray("{\\rtf1 a}}}}b{{{c") << QStringLiteral("a\nbc");
    // Five thousand nested groups test that depth alone doesn't exhaust the reader; both the
    // innermost "x" and the "y" after the groups must arrive.
    QTest::newRow("deep nesting") << QByteArray("{\\rtf1 ") + QByteArray(5000, '{') + "x" + QByteArray(5000, '}') + "y}" << QStringLiteral("xy");
    // The numbers go past 32 bits, below zero, or to a list that isn't defined. None of them may
    // keep "a" and "b" from arriving side by side.
    QTest::newRow("huge numbers") << QByteArray("{\\rtf1 \\fs99999999999\\u99999999999?a\\cellx-5\\ls99999\\ilvl-4\\li-999999999 b}") << QStringLiteral("ab");
    // 8233 is the Unicode paragraph separator and must become a real paragraph break. 65532 is the
    // character Qt's text documents use for inline objects, so as plain text it would pose as a
    // picture without data; it is replaced by U+FFFD.
    QTest::newRow("paragraph separators in text") << QByteArray("{\\rtf1 a\\u8233?b\\u65532?c}") << QString::fromUtf8("a\nb�c");
    // The merged cell ends at 2000 in the first row and at 1000 in the second, so the merge
    // doesn't line up. The two list paragraphs after the table must still come out as separate
    // lines.
    QTest::newRow("list item in a merged-over cell")
        << QByteArray("{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid1}}"
                      "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
                      "\\trowd\\clvmgf\\cellx2000\\cellx4000\\pard\\intbl a\\cell b\\cell\\row"
                      "\\trowd\\clvmrg\\cellx1000\\cellx4000\\pard\\intbl\\cell\\pard\\intbl\\ls1 item\\cell\\row"
                      "\\pard\\ls1 next\\par\\pard\\ls1 last\\par}")
        << QStringLiteral("next\nlast");
    QTest::newRow("huge picture size") << QByteArray("{\\rtf1 {\\pict\\pngblip\\picwgoal99999999\\pichgoal99999999 00}z}") << QStringLiteral("z");
}

// Malformed input never crashes, hangs or loses the text after it.
void TestRtf::hostileInput()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    // Asks only that the text is contained, since what surrounds it after broken input isn't laid
    // down.
    QVERIFY2(Rtf::plainText(rtf).contains(text), qPrintable(Rtf::plainText(rtf)));
    // What the text engine cannot hold (uneven merged cells) is evened out once, then kept.
    const QByteArray once = rewrite(rtf);
    // Starts from the rewritten form rather than from the input, unlike roundTrip: one pass may
    // change the description, the next may not.
    compareLines(describe(rewrite(once)), describe(once));
}

// The four print choices of headers and footers survive writing, and choosing moves the text.
void TestRtf::headerFooterChoices()
{
    using P = Rtf::HeaderFooterPrint;
    for (const P choice : {P::AllPages, P::NotFirstPage, P::OnlyFirstPage, P::Never, P::AllPages}) {
        Rtf::Document doc;
        // The text goes in before the choice is made, so setHeaderFooterPrint has to move it to
        // wherever that choice keeps it.
        doc.header()->setPlainText(QStringLiteral("Head"));
        doc.footer()->setPlainText(QStringLiteral("Foot"));
        doc.setHeaderFooterPrint(choice);
        QCOMPARE(doc.headerFooterPrint(), choice);
        Rtf::Document back;
        Rtf::read(Rtf::write(doc), back);
        QCOMPARE(back.headerFooterPrint(), choice);
        // Only OnlyFirstPage keeps the text in the first-page documents. For Never it is still
        // expected in the ordinary header and footer, so switching printing off doesn't lose what
        // was typed.
        const bool first = choice == P::OnlyFirstPage;
        QCOMPARE((first ? back.firstHeader() : back.header())->toPlainText(), QStringLiteral("Head"));
        QCOMPARE((first ? back.firstFooter() : back.footer())->toPlainText(), QStringLiteral("Foot"));
        // Choosing again on a document that was read back must bring the text to the ordinary
        // header, from the first-page one too.
        back.setHeaderFooterPrint(P::AllPages);
        QCOMPARE(back.header()->toPlainText(), QStringLiteral("Head"));
    }
}

// A document made with the editor's own tools (no RTF behind it) writes and reads back the same.
void TestRtf::editedDocument()
{
    Rtf::Document doc;
    QTextCursor c(doc.body());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(14);
    // Later insertText calls without a format go on with the cursor's current one, so "normal" and
    // "uno" are bold 14 as well. The expected "{Times New Roman 14 b}uno" below rests on this.
    c.insertText(QStringLiteral("Título "), bold);
    c.insertText(QStringLiteral("normal"));
    c.insertBlock();
    c.createList(QTextListFormat::ListDecimal);
    c.insertText(QStringLiteral("uno"));
    // A plain insertBlock copies the paragraph's format together with its list, which makes "dos"
    // the second item. The fresh QTextBlockFormat after it is what leaves the list.
    c.insertBlock();
    c.insertText(QStringLiteral("dos"));
    c.insertBlock(QTextBlockFormat());
    QTextTable *t = c.insertTable(2, 2);
    t->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("celda"));
    // The table moved the cursor into its own cells, so a new one is taken to the end of the
    // document, which puts the picture after the table.
    c = QTextCursor(doc.body());
    c.movePosition(QTextCursor::End);
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The resource's URL and the image format's name must be the same string, because the document
    // finds the pixels by that name.
    doc.body()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("new.png")), image);
    QTextImageFormat img;
    img.setName(QStringLiteral("new.png"));
    c.insertImage(img);
    const QByteArray once = Rtf::write(doc);
    Rtf::Document back;
    Rtf::read(once, back);
    // The empty paragraph before the table gives the blank line, and each row of two cells gives
    // one tab. The last paragraph holds only the picture and adds nothing to the text.
    QCOMPARE(Rtf::plainText(*back.body()), QStringLiteral("Título normal\nuno\ndos\n\n\t\n\tcelda"));
    const QString d = Rtf::describe(back);
    QVERIFY2(d.contains(QStringLiteral("list0(-4,1,'','.',1)] {Times New Roman 14 b}uno")), qPrintable(d));
    QVERIFY2(d.contains(QStringLiteral("{image pngblip 4x3")), qPrintable(d));
    QVERIFY2(d.contains(QStringLiteral("T 2x2")), qPrintable(d));
    // Writing the same document twice must give the same bytes, so writing neither alters the
    // document nor depends on changing values.
    QCOMPARE(Rtf::write(back), Rtf::write(back));
    Rtf::Document again;
    Rtf::read(Rtf::write(back), again);
    QCOMPARE(Rtf::describe(again), d);
}

// LibreOffice as the peer: it reads our RTF as it reads the original, and what it writes reads and
// writes back without loss.
void TestRtf::libreOffice()
{
    Office office;
    if (!office.available())
        QSKIP("soffice (libreoffice-writer-nogui) is not installed");
    // Both maps use the same keys, so the two conversions of a fixture can be looked up side by
    // side.
    QMap<QString, QByteArray> originals, ours;
    for (const auto &f : fixtures()) {
        originals.insert(key(f.first), f.second);
        ours.insert(key(f.first), rewrite(f.second));
    }
    // 1. Ours → LibreOffice: the same text as LibreOffice reads from the original.
    const auto textOriginal = office.convert(originals, QStringLiteral("txt:Text (encoded):UTF8"));
    const auto textOurs = office.convert(ours, QStringLiteral("txt:Text (encoded):UTF8"));
    // The counts come first because a result missing on both sides would compare as empty against
    // empty and pass. The folder's path is in the message so that kept files can be found.
    QVERIFY2(textOurs.size() == originals.size() && textOriginal.size() == originals.size(),
             qPrintable(QStringList(textOurs.keys()).join(QLatin1Char(',')) + QLatin1Char(' ') + office.path()));
    for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
        // LibreOffice shows Word 6 numbering (\pn) with bullets; ours writes it as the numbered list it is.
        if (it.key() != QLatin1String("old_numbering"))
            QCOMPARE(officeText(textOurs.value(it.key())), officeText(textOriginal.value(it.key())));
    }

    // 2. The flat XML LibreOffice makes of ours has the same paragraphs, spans, lists, tables, header and footer.
    const auto xmlOriginal = office.convert(originals, QStringLiteral("fodt"));
    const auto xmlOurs = office.convert(ours, QStringLiteral("fodt"));
    for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
        const QByteArray a = xmlOriginal.value(it.key()), b = xmlOurs.value(it.key());
        // Also catches a conversion that gave no file, since an empty array doesn't contain the
        // body tag.
        QVERIFY(a.contains("<office:body>") && b.contains("<office:body>"));
        // These are prefixes, not full tag names: "<text:bookmark" also counts the start and end
        // marks. The trailing space in "<text:a " keeps longer names that begin with the same
        // letter out of the count.
        for (const char *element : {"<text:p", "<text:list-item", "<table:table-cell", "<table:covered-table-cell", "<style:header>",
                                    "<style:footer>", "<text:a ", "<text:bookmark", "<draw:image", "<text:page-number", "<text:page-count"})
            QVERIFY2(a.count(element) == b.count(element),
                     qPrintable(QStringLiteral("%1: %2 %3 vs %4").arg(it.key(), QLatin1String(element)).arg(a.count(element)).arg(b.count(element))));
        // The body's elements alike; spans and style names aside, since ours name the default font outright.
        static const QRegularExpression spans(QStringLiteral("</?text:span[^>]*>|\\s(text|table|draw):style-name=\"[^\"]*\"|\\sxml:id=\"[^\"]*\"|\\sdraw:name=\"[^\"]*\""));
        // Takes everything from the body tag on and evens out white space. The replacement on the
        // next line then puts adjoining tags on lines of their own ("<a><b>" becomes two lines),
        // so compareLines can name the first element that differs.
        const auto body = [&](const QByteArray &x) { return QString::fromUtf8(x.mid(x.indexOf("<office:body>"))).remove(spans).simplified(); };
        compareLines(body(b).replace(QLatin1String("><"), QLatin1String(">\n<")), body(a).replace(QLatin1String("><"), QLatin1String(">\n<")));
        if (QTest::currentTestFailed())
            return;
        // Header and footer text.
        static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
        // Headers and footers live in the master styles, ahead of the body, so the body comparison
        // can't see them. With the tags removed only their text is compared.
        const auto masters = [&](const QByteArray &x) {
            const qsizetype from = x.indexOf("<office:master-styles>"), to = x.indexOf("</office:master-styles>");
            return QString::fromUtf8(x.mid(from, to - from)).remove(tags).simplified();
        };
        QCOMPARE(masters(b), masters(a));
    }

    // 3. LibreOffice → ours → ours: what it writes survives our read and write.
    const auto written = office.convert(originals, QStringLiteral("rtf"));
    QMap<QString, QByteArray> again;
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        const QString first = describe(it.value());
        const QByteArray mine = rewrite(it.value());
        // Goes by our own description, which shows what was lost on our side; the plain text
        // comparison below then asks LibreOffice whether it sees the same text in both files.
        compareLines(describe(mine), first);
        if (QTest::currentTestFailed())
            return;
        again.insert(it.key(), mine);
    }
    const auto textWritten = office.convert(written, QStringLiteral("txt:Text (encoded):UTF8"));
    const auto textAgain = office.convert(again, QStringLiteral("txt:Text (encoded):UTF8"));
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        QCOMPARE(officeText(textAgain.value(it.key())), officeText(textWritten.value(it.key())));
}

// What the borders and numbering dialogs put on paragraphs and cells: our write and read keep it,
// and LibreOffice reads the borders, the shading and the outline levels.
void TestRtf::bordersAndNumbering()
{
    Rtf::Document doc;
    QTextCursor c(doc.body());
    c.insertText(QStringLiteral("Boxed"));
    Rtf::BorderLine line;
    // The style is the RTF control word without its backslash. Width and space are in twips, so 30
    // is 1.5 points and 40 is 2 points.
    line.style = "brdrdb";
    line.width = 30;
    line.color = QColor(Qt::red);
    line.space = 40;
    Rtf::BorderSet box;
    for (const char *side : {"t", "b", "l", "r"})
        box.insert(QLatin1String(side), line);
    // The shading is in hundredths of a percent, as \shading has it, so 2000 means 20 percent.
    Rtf::setParagraphBorders(c, box, 2000);
    const QStringList outline{QStringLiteral("One"), QStringLiteral("One.a"), QStringLiteral("One.a.i"), QStringLiteral("Two")};
    const QList<int> levels{0, 1, 2, 0};
    for (int i = 0; i < outline.size(); ++i) {
        // A fresh format keeps the new paragraph from inheriting the box, the shading or the list
        // of the one before. setNumbering then works on the paragraph the cursor stands in, so it
        // has to follow insertBlock. Levels count from zero.
        c.insertBlock(QTextBlockFormat());
        c.insertText(outline.at(i));
        Rtf::setNumbering(c, Rtf::Numbering::Decimal, levels.at(i));
    }
    c.insertBlock(QTextBlockFormat());
    c.insertText(QStringLiteral("Bullet"));
    Rtf::setNumbering(c, Rtf::Numbering::Bullet, 0);
    // Takes the bullet off again straight away: None must remove the paragraph from its list,
    // which the next check and the read-back below both confirm.
    Rtf::setNumbering(c, Rtf::Numbering::None, 0);
    QVERIFY(!c.currentList());
    Rtf::setOutlineStyle(doc.body(), true);
    c.movePosition(QTextCursor::End);
    QTextTable *table = c.insertTable(1, 2);
    QTextCursor cell = table->cellAt(0, 1).firstCursorPosition();
    cell.insertText(QStringLiteral("cell"));
    Rtf::BorderSet bottom;
    bottom.insert(QStringLiteral("b"), Rtf::BorderLine());
    // The cursor must stand inside a table cell. This cell gets one side and its own shading, so
    // the read-back can tell cell settings from the paragraph's.
    QVERIFY(Rtf::setCellBorders(cell, bottom, 1000));

    const QByteArray rtf = Rtf::write(doc);
    Rtf::Document back;
    Rtf::read(rtf, back);
    const QTextBlock first = back.body()->firstBlock();
    const Rtf::BorderSet read = Rtf::bordersOf(first.blockFormat().property(Rtf::Borders).toMap());
    // The keys come back sorted, not in the order t, b, l, r in which they were inserted.
    QCOMPARE(read.keys(), QStringList({"b", "l", "r", "t"}));
    QCOMPARE(read.value(QStringLiteral("l")).style, QByteArray("brdrdb"));
    QCOMPARE(read.value(QStringLiteral("l")).width, 30);
    QCOMPARE(read.value(QStringLiteral("l")).space, 40);
    QCOMPARE(read.value(QStringLiteral("l")).color, QColor(Qt::red));
    QCOMPARE(first.blockFormat().property(Rtf::Shading).toInt(), 2000);
    // The outline: one list number, a level per depth, legal texts with the upper numbers.
    int number = -1;
    // Steps from the boxed paragraph to the first outline item. After four rounds b stands on
    // "Bullet", which the checks after the loop depend on.
    QTextBlock b = first.next();
    for (int i = 0; i < outline.size(); ++i, b = b.next()) {
        QCOMPARE(b.text(), outline.at(i));
        QVERIFY(b.textList());
        const QTextListFormat f = b.textList()->format();
        QCOMPARE(f.property(Rtf::ListLevel).toInt(), levels.at(i));
        QCOMPARE(f.property(Rtf::ListLevelText).toString(), Rtf::outlineLevelText(levels.at(i), true));
        // The first item's list number becomes the reference for the rest. Each depth may have a
        // list object of its own, so this shared number is what ties them into one outline.
        if (number < 0)
            number = f.property(Rtf::ListNumber).toInt();
        QCOMPARE(f.property(Rtf::ListNumber).toInt(), number);
    }
    QCOMPARE(b.text(), QStringLiteral("Bullet"));
    QVERIFY(!b.textList());
    QTextTable *backTable = nullptr;
    // Takes the first table among the child frames; the cast gives null for a frame of another
    // kind, which is passed over.
    for (QTextFrame *f : back.body()->rootFrame()->childFrames())
        backTable = backTable ? backTable : qobject_cast<QTextTable *>(f);
    QVERIFY(backTable);
    const QTextTableCellFormat cf = backTable->cellAt(0, 1).format().toTableCellFormat();
    QCOMPARE(Rtf::bordersOf(cf.property(Rtf::Borders).toMap()).keys(), QStringList({"b"}));
    QCOMPARE(cf.property(Rtf::Shading).toInt(), 1000);
    QCOMPARE(Rtf::write(back), rtf);

    Office office;
    // Skipping only here lets all checks of our own write and read run on machines without
    // LibreOffice.
    if (!office.available())
        QSKIP("soffice (libreoffice-writer-nogui) is not installed");
    const QByteArray xml = office.convert({{QStringLiteral("dialogs"), rtf}}, QStringLiteral("fodt")).value(QStringLiteral("dialogs"));
    QVERIFY2(xml.contains("<office:body>"), qPrintable(office.path()));
    // LibreOffice may write one common border or one for each side, so either form is accepted.
    QVERIFY2(xml.contains("fo:border-left=\"") || xml.contains("fo:border=\""), xml.constData());
    // LibreOffice takes no shading percentage of a paragraph (\shadingN), only colours: not asked here.
    QVERIFY(xml.contains("fo:border-top=\"") && xml.contains(" double #ff0000\""));
    // The third level must show three numbers, its own and the two above it, which is what makes
    // the label "1.1.1.".
    QVERIFY2(xml.contains("text:display-levels=\"3\""), xml.constData());
    const QString text = officeText(office.convert({{QStringLiteral("dialogs"), rtf}}, QStringLiteral("txt:Text (encoded):UTF8")).value(QStringLiteral("dialogs")));
    // The gap between label and text may come out as nothing, a space or a tab, so all three are
    // accepted.
    QVERIFY2(text.contains(QStringLiteral("1.1.1.One.a.i")) || text.contains(QStringLiteral("1.1.1. One.a.i")) || text.contains(QStringLiteral("1.1.1.\tOne.a.i")),
             qPrintable(text));
    // "Two" goes back to the top level and must count on from "One", not start again at 1.
    QVERIFY2(text.contains(QStringLiteral("2.")), qPrintable(text));
}

// The lines of a table of contents field, by the paragraphs that carry it.
static QStringList tocLines(const Rtf::Document &doc, QString *instruction = nullptr)
{
    // Collects the paragraphs in document order. The instruction is overwritten by each one, so
    // the last paragraph's stays; without a table of contents it is left untouched and the list is
    // empty.
    QStringList lines;
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next())
        if (b.blockFormat().hasProperty(Rtf::TocField)) {
            lines << b.text();
            if (instruction)
                *instruction = b.blockFormat().stringProperty(Rtf::TocField);
        }
    return lines;
}

// A table of contents is one field around whole paragraphs: read from LibreOffice's RTF it stays
// that field, updated in place for the levels it names; LibreOffice reads ours as its own table of
// contents, and what it writes of it reads back as a table of contents again.
void TestRtf::tableOfContents()
{
    // As LibreOffice writes it: the last line's paragraph mark after the field.
    const QByteArray theirs =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0\\b heading 1;}"
        "{\\s2\\outlinelevel1\\b heading 2;}}\\pard\\plain intro\\par\\pard\\plain "
        "{\\field{\\*\\fldinst { TOC \\\\o \"1-1\" \\\\h}}{\\fldrslt {{\\b Contents}\r\n\\par \\pard\\plain\\tldot\\tqr\\tx8000"
        "{{\\field{\\*\\fldinst HYPERLINK \"#__RefHeading___Toc1_1\" }{\\fldrslt {First}{}}}\\tab 2}}}}\r\n"
        "\\par \\pard\\plain\\s1\\outlinelevel0\\pagebb {\\*\\bkmkstart __RefHeading___Toc1_1}First{\\*\\bkmkend __RefHeading___Toc1_1}"
        "\\par \\pard\\plain\\s2\\outlinelevel1 Sub\\par \\pard\\plain\\s1\\outlinelevel0 Second\\par }";
    Rtf::Document doc;
    Rtf::read(theirs, doc);
    QString instruction;
    QCOMPARE(tocLines(doc, &instruction), QStringList({"Contents", "First\t2"}));
    // The doubled backslashes are RTF's escape for one, and the space before TOC in the file isn't
    // kept.
    QCOMPARE(instruction, QStringLiteral("TOC \\o \"1-1\" \\h"));
    QCOMPARE(Rtf::tocLevels(instruction), std::make_pair(1, 1));
    QVERIFY(Rtf::hasTableOfContents(doc.body()));
    const QByteArray ours = Rtf::write(doc);
    // One field must enclose both lines. A count of 2 would mean that each paragraph had been
    // given a field of its own, which would read as two tables of contents.
    QCOMPARE(ours.count("{\\field{\\*\\fldinst TOC \\\\o \"1-1\" \\\\h}{\\fldrslt "), 1);
    QCOMPARE(ours.count("fldinst HYPERLINK"), 1);
    QCOMPARE(rewrite(ours), ours);

    // Updated where it is: headings of level 1 only, the old link's bookmark reused, a new one made.
    QCOMPARE(Rtf::buildTableOfContents(doc, QStringLiteral("Índice de contenido:")), QStringList({"First", "Second"}));
    // "Sub" has level 2 and lies outside "1-1", so only two headings were returned. The paragraph
    // before the field must stay where it was.
    QCOMPARE(doc.body()->firstBlock().text(), QStringLiteral("intro"));
    // "First" starts a new page through \pagebb, so it and "Second" after it are on page 2. The
    // old "Contents" title gives way to the one passed in.
    QCOMPARE(tocLines(doc), QStringList({"Índice de contenido:", "First\t2", "Second\t2"}));
    // The seven are "intro", three lines of contents and the three headings, so the old lines were
    // replaced and not added to.
    QCOMPARE(doc.body()->blockCount(), 7);
    QStringList links;
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor() && !it.fragment().charFormat().anchorHref().isEmpty())
                links << it.fragment().charFormat().anchorHref();
    QCOMPARE(links.size(), 2);
    QCOMPARE(links.first(), QStringLiteral("#__RefHeading___Toc1_1"));
    QVERIFY(links.last().startsWith(QLatin1String("#_Toc")));
    // mid(1) drops the "#": the link carries it, the bookmark's own name doesn't. The new link
    // must lead to a bookmark that really exists in the body.
    QVERIFY(!Rtf::findBookmark(doc.body(), links.last().mid(1)).isNull());
    const QByteArray updated = Rtf::write(doc);
    QCOMPARE(rewrite(updated), updated);

    Office office;
    if (!office.available())
        QSKIP("soffice (libreoffice-writer-nogui) is not installed");
    const QByteArray xml = office.convert({{QStringLiteral("toc"), updated}}, QStringLiteral("fodt")).value(QStringLiteral("toc"));
    QVERIFY2(xml.contains("<text:table-of-content "), qPrintable(office.path()));
    const qsizetype index = xml.indexOf("<text:index-body>");
    QVERIFY(index > 0);
    // Cuts out just the index body. The headings contain the same words further down, so searching
    // the whole file would prove nothing about the entries.
    const QByteArray entries = xml.mid(index, xml.indexOf("</text:index-body>") - index);
    QVERIFY2(entries.contains("xlink:href=\"#__RefHeading___Toc1_1\"") && entries.contains("Second") && entries.contains("Índice"),
             entries.constData());
    const QByteArray written = office.convert({{QStringLiteral("toc"), updated}}, QStringLiteral("rtf")).value(QStringLiteral("toc"));
    Rtf::Document back;
    Rtf::read(written, back);
    // The instruction still holds its earlier value, so the check on it below means something only
    // because this comparison first demands that contents lines were found.
    QCOMPARE(tocLines(back, &instruction), QStringList({"Índice de contenido:", "First\t2", "Second\t2"}));
    // Asks only that it is still a table of contents instruction, not that LibreOffice kept the
    // same switches or spacing.
    QVERIFY2(Rtf::isTocField(instruction), qPrintable(instruction));
}

QTEST_MAIN(TestRtf)
#include "tst_rtf.moc"
