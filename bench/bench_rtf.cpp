// The word processor's work on a long document against LibreOffice's headless conversion of the
// same file: read the RTF, lay it out on pages, write it back as RTF.
//
//   bench_rtf [--pages N]      (default 200)

#include "BenchSteps.h"
#include "richtext/RtfPrint.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>

namespace {

// About one page per section: a heading, text, a numbered list and a small table, then a page break.
QByteArray longDocument(int pages)
{
    // The numbers are twips, 1440 to the inch, so the paper is A4 with side margins of 1.25 inch.
    // The footer's PAGE and NUMPAGES fields can only be filled in once the pages are laid out. The
    // brace opened here before \rtf1 is closed by the function's last line.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}"
                     "{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs32\\f1 heading 1;}}"
                     "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid1}}"
                     "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}"
                     "\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440"
                     "{\\footer\\pard\\qc P\\'e1gina {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} de {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}\n";
    // An RTF \'xx escape takes exactly two hex digits, so \'fa ends before "mero". The trailing
    // space keeps the sentences apart when the text is repeated.
    const QByteArray words = "El registro de entrada recoge la correspondencia recibida en la oficina, con su fecha, "
                             "remitente, asunto y el n\\'famero que le corresponde en el libro. ";
    for (int p = 1; p <= pages; ++p) {
        // The break goes before each section but the first: N sections have N-1 breaks, with no
        // empty page at the end.
        if (p > 1)
            rtf += "\\pard\\plain\\page\n";
        rtf += "\\pard\\plain\\s1\\b\\fs32\\f1 Cap\\'edtulo " + QByteArray::number(p) + "\\par\n";
        for (int i = 0; i < 4; ++i)
            rtf += "\\pard\\plain\\qj\\sa120 " + words.repeated(3) + "{\\b negrita} y {\\i cursiva}.\\par\n";
        for (int i = 1; i <= 3; ++i)
            rtf += "\\pard\\plain\\ls1\\ilvl0\\fi-360\\li720 Punto " + QByteArray::number(i) + " de la lista\\par\n";
        rtf += "\\pard\\plain\n";
        for (int r = 0; r < 3; ++r) {
            // Each \cellx is a cell's right edge, not its width. The last, 8300, stays within the
            // text width of 11906 - 2 × 1800 = 8306.
            rtf += "\\trowd\\trgaph108\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\cellx3000\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\cellx6000\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\cellx8300";
            for (int c = 0; c < 3; ++c)
                rtf += "\\pard\\intbl Celda " + QByteArray::number(r) + "." + QByteArray::number(c) + "\\cell";
            rtf += "\\row\n";
        }
        rtf += "\\pard\\plain Fin de la secci\\'f3n.\\par\n";
    }
    return rtf + "}";
}

// Paragraphs with text in a document's body: what both sides must keep.
int paragraphs(const QByteArray &rtf)
{
    // Source and both outputs are counted through this one reader, so the three numbers can be
    // compared. Blocks holding only white space are left out, since empty paragraphs around breaks
    // and tables may differ between writers without any text being lost.
    Rtf::Document doc;
    Rtf::read(rtf, doc);
    int n = 0;
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next())
        n += b.text().trimmed().isEmpty() ? 0 : 1;
    return n;
}

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened gives empty bytes; a missing output then shows up in the
    // paragraph comparison instead of stopping the run.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Exits with 2 when LibreOffice is missing, 1 when a file cannot be written or a check fails, and
// 0 otherwise.
int main(int argc, char **argv)
{
    // Set before the application object exists, because Qt picks its platform plugin while
    // constructing it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int pageCount = 200;
    const QStringList args = app.arguments();
    if (const int at = int(args.indexOf(QStringLiteral("--pages"))); at > 0 && at + 1 < args.size())
        pageCount = args.at(at + 1).toInt();
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        std::printf("soffice (LibreOffice) is not installed: nothing to compare with\n");
        return 2;
    }

    QTemporaryDir temp;
    const QString source = temp.filePath(QStringLiteral("long.rtf"));
    {
        // The block closes the file, and so flushes it, before it is read back or handed to the
        // converter.
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(longDocument(pageCount)) < 0)
            return 1;
    }
    const int expected = paragraphs(readAll(source));

    // Ours: read, lay out on the paper as printing does, write.
    int ourPages = 0;
    const QString ours = temp.filePath(QStringLiteral("ours.rtf"));
    // Starts from the file on disk each time, as the converter must, so reading and parsing are
    // inside the measured time. ourPages and ours.rtf keep the last run's result for the checks
    // below.
    const auto runOurs = [&] {
        Rtf::Document doc;
        Rtf::read(readAll(source), doc);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        // The PDF writer serves as the paper to measure on; its output goes to memory. The
        // resolution is set before the paper is prepared because the device's metrics depend on
        // it.
        QPdfWriter device(&sink);
        device.setResolution(600);
        Rtf::preparePaper(doc, &device);
        ourPages = Rtf::Pages(doc, &device).count();
        QFile out(ours);
        if (out.open(QIODevice::WriteOnly))
            out.write(Rtf::write(doc));
    };
    // LibreOffice: the same file loaded, laid out and written as RTF by the headless converter.
    const QString outDir = temp.filePath(QStringLiteral("lo"));
    // A profile of its own keeps the run apart from a LibreOffice already open on the user's
    // profile, which would otherwise take over the request.
    const QString profile = QUrl::fromLocalFile(temp.filePath(QStringLiteral("profile"))).toString();
    bool loFailed = false;
    const auto convert = [&](const QString &file) {
        // Emptied first, so an output left by an earlier conversion cannot pass for this one's.
        QDir(outDir).removeRecursively();
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(soffice, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                          QStringLiteral("rtf"), QStringLiteral("--outdir"), outDir, file});
        // The wait of ten minutes also returns false when the process could not start. One failed
        // conversion marks the whole benchmark as failed.
        loFailed = loFailed || !p.waitForFinished(600000) || p.exitCode() != 0;
    };
    const auto runLibreOffice = [&] { convert(source); };
    // LibreOffice's start-up alone, shown beside: the conversion of a one-line file.
    const QString tiny = temp.filePath(QStringLiteral("tiny.rtf"));
    {
        QFile f(tiny);
        if (!f.open(QIODevice::WriteOnly) || f.write("{\\rtf1\\ansi One line.\\par}") < 0)
            return 1;
    }
    const auto runStartUp = [&] { convert(tiny); };

    runOurs();
    runLibreOffice();       // warm-up: LibreOffice makes its profile here
    QList<double> mine, theirs, startUp;
    // The three steps alternate within a round, so a change in the machine's load falls on all of
    // them alike.
    for (int i = 0; i < BenchSteps::Repeats; ++i) {
        mine << BenchSteps::timed(runOurs);
        theirs << BenchSteps::timed(runLibreOffice);
        startUp << BenchSteps::timed(runStartUp);
    }
    // The start-up runs emptied the output folder and left only tiny.rtf there; this run makes
    // long.rtf again for the count below.
    runLibreOffice();
    const int ourParagraphs = paragraphs(readAll(ours));
    const int loParagraphs = paragraphs(readAll(QDir(outDir).filePath(QStringLiteral("long.rtf"))));

    std::printf("%d-page document, %lld bytes, %d paragraphs; laid out on %d pages\n", pageCount, qlonglong(QFileInfo(source).size()),
                expected, ourPages);
    std::printf("%-34s %10s %14s %9s\n", "step (median of 5)", "ours ms", "LibreOffice ms", "ratio");
    const double m = BenchSteps::median(mine), t = BenchSteps::median(theirs);
    std::printf("%-34s %10.1f %14.1f %8.2fx\n", "read, lay out, write RTF", m, t, t > 0 ? m / t : 0.0);
    const double s = BenchSteps::median(startUp);
    std::printf("%-34s %10s %14.1f\n", "LibreOffice start-up (1-line file)", "", s);
    // Subtracts the one-line conversion from the long one. With m = 700, t = 5000 and s = 1500 the
    // ratio goes from 0.14 to 0.20; a difference of zero or less prints 0.
    std::printf("%-34s %10.1f %14.1f %8.2fx\n", "  the same without its start-up", m, t - s, t - s > 0 ? m / (t - s) : 0.0);
    std::printf("paragraphs after the round trip: ours %d, LibreOffice %d, source %d%s\n", ourParagraphs, loParagraphs, expected,
                ourParagraphs == expected && loParagraphs == expected ? "" : "  MISMATCH");
    if (loFailed)
        std::printf("LibreOffice's conversion failed\n");
    // Every section after the first starts with a page break, so 200 sections must fill at least
    // 200 pages; fewer means that breaks were lost.
    if (ourParagraphs != expected || loParagraphs != expected || loFailed || ourPages < pageCount)
        ++BenchSteps::failures;
    return BenchSteps::failures == 0 ? 0 : 1;
}
