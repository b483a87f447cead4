// libFuzzer target: every reader of the program's byte formats on hostile input.
// Build with clang:  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVEK_FUZZ=ON
// Run:               build-fuzz/bin/fuzz_readers -max_total_time=300 -rss_limit_mb=4096

#include "formats/Container.h"
#include "formats/Lzrw1kh.h"
#include "formats/Lzw.h"
#include "base/Messages.h"
#include "formats/TBackupFile.h"
#include "formats/XlsEdit.h"
#include "formats/XlsFormula.h"
#include "formats/XlsReader.h"
#include "formats/XlsWriter.h"
#include "richtext/RtfDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class Silent : public Messages::Sink
{
public:
    bool preguntar(const QString &, const QString &, bool, Messages::Buttons, Messages::Kind) override { return true; }
    void avisar(const QString &, const QString &, Messages::Kind) override {}
    bool askSystem(const QString &, const QString &) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Silent silent;
    Messages::install(&silent);
    const auto *bytes = reinterpret_cast<const char *>(data);
    const QByteArray input(bytes, qsizetype(size));

    QByteArray out;
    Xls::Workbook book;
    if (Xls::read(input, book)) {
        // What reads must recalculate, show its formulas, write and read again.
        Xls::recalculate(book);
        for (const Xls::Sheet &sheet : std::as_const(book.sheets))
            for (const Xls::Formula &f : sheet.formulas)
                Xls::formulaText(f.tokens, book);
        Xls::Workbook again;
        Xls::read(Xls::write(book), again);
        Xls::insertCells(book, 0, Xls::Range{0, 0, 0, 0}, Xls::Shift::Rows);
        Xls::deleteCells(book, 0, Xls::Range{0, 0, 1, 1}, Xls::Shift::Horizontal);
    }
    // The same bytes as typed formula text, and as formula tokens.
    Xls::Workbook blank = Xls::Workbook::blank();
    blank.sheets << Xls::Sheet{QStringLiteral("Otra")};
    QByteArray tokens;
    if (Xls::compileFormula(QString::fromUtf8(input), blank, tokens)) {
        blank.sheets[0].formulas.insert({0, 0}, Xls::Formula{tokens, {}});
        Xls::formulaText(tokens, blank);
        Xls::recalculate(blank);
    }
    Xls::formulaText(input, blank);
    Xls::evaluateFormula(blank, 0, 0, 0, input);
    {
        // The RTF reader, and the writer over what it read: every document it makes must write.
        Rtf::Document doc;
        Rtf::read(QByteArrayLiteral("{\\rtf1 ") + input, doc);
        Rtf::plainText(*doc.body());
        Rtf::write(doc);
    }
    Lzw::decode(bytes, qsizetype(size), out);
    Lzrw1kh::decompress(bytes, qsizetype(size), out);

    static QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("w"));
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    {
        QFile f(QDir(work).filePath(QStringLiteral("a.bck")));
        f.open(QIODevice::WriteOnly);
        f.write(input);
    }
    TBackupFile archive;
    archive.OnNeedDisk = [](int, bool &go) { go = false; };
    TBackupFile::Header header;
    QList<TBackupFile::Entry> entries;
    archive.ReadHeader(QDir(work).filePath(QStringLiteral("a.bck")), header);
    archive.List(QDir(work).filePath(QStringLiteral("a.bck")), header, entries);
    // Restores with nobody to insert a volume, once by the archive's own total and once within a
    // budget: neither may write past what it allows.
    for (const qint64 budget : {qint64(-1), qint64(1) << 20}) {
        TBackupFile restorer;
        restorer.OnNeedDisk = [](int, bool &go) { go = false; };
        restorer.OnError = [](int, const QString &) {};
        restorer.ByteBudget = budget;
        QDir(QDir(work).filePath(QStringLiteral("out"))).removeRecursively();
        restorer.Restore(QDir(work).filePath(QStringLiteral("a.bck")), QDir(work).filePath(QStringLiteral("out")));
        if (budget >= 0 && restorer.restoredBytes() > budget)
            __builtin_trap();
    }
    archive.accessKey = QByteArrayLiteral("fuzzkey");
    archive.Restore(QDir(work).filePath(QStringLiteral("a.bck")), QDir(work).filePath(QStringLiteral("out")));
    {
        QFile f(Container::filePath(work));
        f.open(QIODevice::WriteOnly);
        f.write(input);
    }
    QString error;
    Container::unpack(work, true, {}, &error);
    return 0;
}
