/*
 * Checks how grid views are saved and restored, turned into sort and filter SQL, and exported to
 * text, HTML, XML, spreadsheet and PDF files. Each test starts from a new backend and data module,
 * takes a view state from the authors table, changes it and sends it through the layout or SQL
 * code. The outcome is read back from BdConfig rows, record counts or generated files rather than
 * from the objects that wrote them. Expected counts build on the two authors present at the start,
 * so rows inserted within a test shift the later numbers in that test.
 */
#include "datastore/InstallData.h"
#include "support/TestSupport.h"
#include "datastore/DataSetModel.h"
#include "datastore/TFormModuloDatos.h"
#include "grid/GridExport.h"
#include "grid/FilterBuilder.h"
#include "grid/GridLayouts.h"

#include <QDomDocument>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QtTest>

// Qt Test runs the private slots as tests, with init and cleanup around each one. Helpers must
// therefore stay outside that section, or they would be treated as tests themselves.
class TestGridLayouts : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBackend> m_backend;
    // Built on m_backend and declared after it. Members are destroyed in reverse order, so the
    // module goes before the backend it was given.
    std::unique_ptr<TFormModuloDatos> m_data;
    // Valid only between init and cleanup, because it dereferences m_data.
    Engine &engine() { return *m_data->engine(); }

    // Returns a separate state by value on each call, so a test can change one copy and compare it
    // with another that still has the designed columns.
    GridViewState authorsView()
    {
        m_data->TblAutores->open();
        return GridViewState::forDataSet(*m_data->TblAutores, "cxGridDBTableView1");
    }

    // The condition is pasted into the statement as SQL text, while values for its question marks
    // travel in binds.
    int storedCount(const QString &where, const QVariantList &binds = {})
    {
        return engine().scalar("select count(*) from BdConfig where " + where, binds).toInt();
    }

private slots:
    void init()
    {
        // The backend has to exist first because the data module is built from a reference to it.
        // New objects for each test keep stored layouts and inserted authors from leaking into the
        // next one.
        m_backend = std::make_unique<TestBackend>();
        m_data = dataModuleWithInstallData(*m_backend);
    }

    void cleanup()
    {
        // Released in the opposite order to init, so the module never outlives its backend.
        m_data.reset();
        m_backend.reset();
    }

    void layoutRoundTrip()
    {
        GridViewState v = authorsView();
        QVERIFY(v.columns.at(v.columnOf("sNombre")).important);
        QVERIFY(!v.columns.at(v.columnOf("mNotas")).sortable);
        v.columns[v.columnOf("sCargo")].visible = false;
        v.columns[v.columnOf("sNombre")].width = 321;
        // Moving a column shifts the indexes of others, which is why columns are looked up by
        // field name each time instead of through a saved index.
        v.columns.move(v.columnOf("sCargo"), 0);
        v.sortBy("sNombre", true);
        v.previewField = "mNotas";
        // This state has seen none of the changes above, so whatever matches them after restore
        // can only have come from the stored text.
        GridViewState fresh = authorsView();
        QString error;
        QVERIFY2(fresh.restore(v.store(), &error), qPrintable(error));
        QCOMPARE(fresh.columns.first().field, QStringLiteral("sCargo"));
        QVERIFY(!fresh.columns.first().visible);
        QCOMPARE(fresh.columns.at(fresh.columnOf("sNombre")).width, 321);
        QCOMPARE(fresh.sortClause(), QStringLiteral("sNombre DESC"));
        QCOMPARE(fresh.previewField, QStringLiteral("mNotas"));
        // Text whose section names another view is refused, and so is text with no section at all.
        // Both must return false rather than count as an empty layout.
        QVERIFY(!fresh.restore("[otherView]\r\nColumnCount=0\r\n", &error));
        QVERIFY(!fresh.restore("garbage", &error));
    }

    // The default order names columns the statement may not sort by: those are passed over.
    void defaultSortSkipsColumnsThatCannotBeSorted()
    {
        GridViewState v = authorsView();
        v.columns[v.columnOf("sCargo")].sortable = false;
        // Two of the three entries drop out for different reasons: sCargo had its flag cleared
        // just above, while mNotas is not sortable to begin with. Only sNombre is left, and no
        // stray separator remains in the clause.
        v.applyDefaultSort(QStringLiteral("SCargo;MNotas;SNombre"));
        QCOMPARE(v.sortClause(), QStringLiteral("sNombre ASC"));
    }

    // The designed layout is stored again whenever its column count changed, fewer columns too.
    void defaultLayoutFollowsTheDesign()
    {
        GridLayouts layouts(engine(), 0, "FormAutores");
        GridViewState wide = authorsView();
        layouts.saveDefaults(wide, false);
        GridViewState narrow = wide;
        // One column fewer than wide, so an unforced save sees a different count and replaces the
        // row. The single Defecto row counted below shows that it was not added as a second one.
        narrow.columns.removeLast();
        layouts.saveDefaults(narrow, false);
        QCOMPARE(engine().scalar("select NumCampos from BdConfig where sNombre = 'Defecto'").toInt(), narrow.itemCount());
        QVERIFY(narrow.itemCount() < wide.itemCount());
        QCOMPARE(storedCount("sNombre = 'Defecto'"), 1);
        // The same count again is left as stored, unless the save is forced.
        const auto stored = [&] { return engine().scalar("select bConfig from BdConfig where sNombre = 'Defecto'").toByteArray(); };
        const QByteArray before = stored();
        GridViewState changed = narrow;
        // Only a width differs here, so the column count gives no reason to store again. This
        // separates the unforced save, which leaves the bytes alone, from the forced one, which
        // must change them.
        changed.columns[0].width += 37;
        layouts.saveDefaults(changed, false);
        QVERIFY(stored() == before);
        layouts.saveDefaults(changed, true);
        QVERIFY(stored() != before);
    }

    void firstShowFallsBackToDefaults()
    {
        RecordingSink sink;
        GridLayouts layouts(engine(), 0, "FormAutores");
        GridViewState designed = authorsView();
        GridViewState closed = designed;
        closed.columns[closed.columnOf("sCargo")].visible = false;
        // The hidden sCargo column is the marker for the rest of this test: hidden means the last
        // layout was used, visible means the designed one was.
        layouts.saveLast(closed);
        // The same columns: the last layout comes back.
        GridViewState v = designed;
        // Besides bringing back the last layout, this call also stores the designed one, hence the
        // Defecto row expected below although saveDefaults was never called here.
        layouts.restoreAtFirstShow(v, true);
        QVERIFY(!v.columns.at(v.columnOf("sCargo")).visible);
        QCOMPARE(storedCount("sNombre = 'Defecto'"), 1);
        // Another column count since it was stored: the designed layout.
        engine().exec("update BdConfig set NumCampos = 99 where sNombre = 'Ultima'");
        // The stored count of 99 no longer equals the view's item count, so the last layout is
        // passed over.
        GridViewState other = designed;
        layouts.restoreAtFirstShow(other, true);
        QVERIFY(other.columns.at(other.columnOf("sCargo")).visible);
        // The option off: designed layout, though the defaults are kept up to date.
        engine().exec("update BdConfig set NumCampos = ? where sNombre = 'Ultima'", {designed.itemCount()});
        // The count was put back to the matching value first, so the false argument alone explains
        // why the last layout is ignored.
        GridViewState off = designed;
        layouts.restoreAtFirstShow(off, false);
        QVERIFY(off.columns.at(off.columnOf("sCargo")).visible);
        // Neither a changed count nor the disabled option is an error, so both fall back without
        // telling the user.
        QVERIFY(sink.notices.isEmpty());
        // A broken layout: told, and the defaults instead.
        engine().exec("update BdConfig set bConfig = ? where sNombre = 'Ultima'", {QByteArray("[cxGridDBTableView1]\r\nColumnCount=x\r\n")});
        // The count still matches and the option is on, so the broken text really is read. Its
        // ColumnCount of x is no number, restore fails, and exactly one notice appears before the
        // designed layout is used.
        GridViewState broken = designed;
        layouts.restoreAtFirstShow(broken, true);
        QCOMPARE(sink.notices.size(), 1);
        QVERIFY(sink.notices.first().startsWith("An error has occurred while restoring a configuration for the following table"));
        QVERIFY(broken.columns.at(broken.columnOf("sCargo")).visible);
    }

    void lastKeepsTheHigherCount()
    {
        GridLayouts layouts(engine(), 0, "FormAutores");
        GridViewState v = authorsView();
        layouts.saveLast(v);
        engine().exec("update BdConfig set NumCampos = 50 where sNombre = 'Ultima'");
        // The view has fewer items than the 50 written above, and saving it must not lower the
        // stored number.
        layouts.saveLast(v);
        QCOMPARE(engine().scalar("select NumCampos from BdConfig where sNombre = 'Ultima'").toInt(), 50);
        layouts.readOnly = true;
        const QByteArray stored = engine().scalar("select bConfig from BdConfig where sNombre = 'Ultima'").toByteArray();
        // Hiding a column makes this state differ from the stored one. Without that change, a save
        // that ignored readOnly would write the same bytes and go unnoticed.
        v.columns[v.columnOf("sCargo")].visible = false;
        layouts.saveLast(v);
        QCOMPARE(storedCount("sNombre = 'Ultima'"), 1);
        QVERIFY(engine().scalar("select bConfig from BdConfig where sNombre = 'Ultima'").toByteArray() == stored);
    }

    void clearingAutomaticLayouts()
    {
        GridViewState v = authorsView();
        GridLayouts mine(engine(), 1, "FormAutores");
        GridLayouts theirs(engine(), 2, "FormAutores");
        mine.saveLast(v);
        theirs.saveLast(v);
        // Named rows carry fUsuario true and automatic ones false, which is how the counts below
        // tell them apart. The returned id is what restoreNamed takes.
        const qint64 named = mine.saveNamed(v, "Por cargo", "notes");
        GridViewState back = authorsView();
        QString error;
        QVERIFY(mine.restoreNamed(back, named, &error));
        // With true, only the automatic layouts of user 1 go; with false, as in the later call,
        // those of user 2 go as well.
        GridLayouts::clearAutomatic(engine(), 1, true);
        QCOMPARE(storedCount("fUsuario = ?", {false}), 1);   // the other user's row stays
        GridLayouts::clearAutomatic(engine(), 1, false);
        QCOMPARE(storedCount("fUsuario = ?", {false}), 0);
        QCOMPARE(storedCount("fUsuario = ?", {true}), 1);     // named ones survive
    }

    void clauses()
    {
        GridViewState v = authorsView();
        // The case of an entry's first letter gives the direction: SNombre sorts ascending and
        // sCargo descending. The clause itself uses the column's own spelling.
        v.applyDefaultSort("SNombre;sCargo");
        QCOMPARE(v.sortClause(), QStringLiteral("sNombre ASC, sCargo DESC"));
        // Text is quoted with its apostrophe doubled, so O'Brien becomes 'O''Brien', while the
        // number 3 stays bare.
        v.filter = {{"sNombre", QStringLiteral("O'Brien")}, {"Id", 3}};
        QCOMPARE(v.whereClause(), QStringLiteral("sNombre = 'O''Brien' and Id = 3"));
        // The database sorts: the grid's own order replaces the table's.
        Table *authors = m_data->TblAutores;
        authors->setOrderOverride(QStringLiteral("sNombre DESC"));
        QCOMPARE(authors->valueAt(0, "sNombre").toString(), QStringLiteral("Lucía Fernández"));
        QCOMPARE(gridModeCount(engine(), "BdAutores", QString(), QString()), 2);
        // Both conditions must hold at once: Id > 0 matches the two authors, and the sCargo
        // pattern narrows them to one.
        QCOMPARE(gridModeCount(engine(), "BdAutores", "Id > 0", "sCargo like 'Q%'"), 1);
    }

    void filterBuilderConditions()
    {
        using C = FilterCondition;
        // The last argument chooses how conditions are joined: true for and, false for or. A
        // single condition gets no brackets, several get a pair each, and an empty list gives an
        // empty string, which means no filter.
        QCOMPARE(FilterBuilder::condition(engine(), {{"sNombre", C::Equal, QStringLiteral("O'Brien")}}, true),
                 QStringLiteral("sNombre = 'O''Brien'"));
        QCOMPARE(FilterBuilder::condition(engine(), {{"Id", C::Greater, 1}, {"sCargo", C::IsEmpty, {}}}, false),
                 QStringLiteral("(Id > 1) or (sCargo is null)"));
        QCOMPARE(FilterBuilder::condition(engine(), {}, true), QString());
        engine().insertRow("BdAutores", {"sNombre", "sCargo"}, {QStringLiteral("Ana 100% real"), QStringLiteral("x_y")});
        engine().insertRow("BdAutores", {"sNombre", "sCargo"}, {QStringLiteral("Ruta C:\\Datos"), QStringLiteral("Archivo")});
        Table *authors = m_data->TblAutores;
        authors->open();
        // Runs the built condition against the real table, so what is tested is the rows it
        // matches and not its SQL text.
        auto count = [&](const QList<FilterCondition> &c, bool all) {
            authors->setGridFilter(FilterBuilder::condition(engine(), c, all));
            return authors->recordCount();
        };
        QCOMPARE(count({{"sNombre", C::Contains, QStringLiteral("fernández")}}, true), 1);
        // Case and accents aside, "ñ" a letter of its own.
        engine().insertRow("BdAutores", {"sNombre", "sCargo"}, {QStringLiteral("CAMIÓN Núñez"), QStringLiteral("año")});
        QCOMPARE(count({{"sNombre", C::Contains, QStringLiteral("camion")}}, true), 1);
        QCOMPARE(count({{"sNombre", C::Contains, QStringLiteral("NUÑEZ")}}, true), 1);
        QCOMPARE(count({{"sNombre", C::Contains, QStringLiteral("nunez")}}, true), 0);
        QCOMPARE(count({{"sCargo", C::StartsWith, QStringLiteral("AÑ")}}, true), 1);
        QCOMPARE(count({{"sCargo", C::StartsWith, QStringLiteral("an")}}, true), 0);
        QCOMPARE(count({{"sNombre", C::Contains, QStringLiteral("100%")}}, true), 1);   // "%" is a character here
        // As a wildcard this would match "Ana 100% real", which has an a followed later by an l.
        // Zero shows that the percent sign was taken literally.
        QCOMPARE(count({{"sNombre", C::Contains, QStringLiteral("a%l")}}, true), 0);    // not a wildcard
        // As a wildcard the underscore would match any non-empty sCargo; taken literally it finds
        // only x_y.
        QCOMPARE(count({{"sCargo", C::Contains, QStringLiteral("_")}}, true), 1);
        QCOMPARE(count({{"sNombre", C::Contains, QStringLiteral("C:\\")}}, true), 1);   // the escape character itself
        QCOMPARE(count({{"sNombre", C::StartsWith, QStringLiteral("JAV")}}, true), 1);
        QCOMPARE(count({{"sNombre", C::Contains, QStringLiteral("datos")}}, true), 1);
        QCOMPARE(count({{"sNombre", C::StartsWith, QStringLiteral("datos")}}, true), 0);
        // Joined with or, this finds Javier by name and the x_y row by sCargo, two different rows.
        QCOMPARE(count({{"sNombre", C::StartsWith, QStringLiteral("Jav")}, {"sCargo", C::Contains, QStringLiteral("x")}}, false), 2);
        // The quotes inside the value are doubled, so the whole text is compared as one name and
        // nobody has it. If they ended the literal, the or part would match every row.
        QCOMPARE(count({{"sNombre", C::Equal, QStringLiteral("x' or '1'='1")}}, true), 0);
        // An empty filter shows everything again: two original authors plus the three inserted
        // above.
        authors->setGridFilter(QString());
        QCOMPARE(authors->recordCount(), 5);
    }

    void largeReportsAsk()
    {
        RecordingSink sink;
        // The limit is inclusive: 4000 records pass without a question, and 4001 is the first
        // count that asks. The recorded question goes unconfirmed, so the result is false.
        QVERIFY(confirmLargeReport(4000));
        QVERIFY(sink.questions.isEmpty());
        QVERIFY(!confirmLargeReport(4001));
        QCOMPARE(sink.questions.first(), QStringLiteral("This database currently contains 4001 available records.\r\rDo you want to "
                                                        "build the report now?"));
    }

    void exports()
    {
        m_data->TblAutores->open();
        DataSetModel model(m_data->TblAutores);
        QTemporaryDir dir;
        QString error;
        // With an empty column list both Autor and Cargo are exported. The HTML export below
        // passes {1} to choose the column holding the author's name.
        QVERIFY(GridExport::write(model, {}, GridExport::Format::Text, dir.filePath("a.txt"), "Authors", &error));
        const QStringList lines = QString::fromUtf8(readTestFile(dir.filePath("a.txt"))).split("\r\n", Qt::SkipEmptyParts);
        // One header line plus two authors; the empty piece after a final line break is skipped by
        // the split.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.first().contains("Autor\tCargo"));
        QVERIFY(GridExport::write(model, {1}, GridExport::Format::Html, dir.filePath("a.html"), "Authors & co", &error));
        const QString html = QString::fromUtf8(readTestFile(dir.filePath("a.html")));
        QVERIFY(html.contains("<title>Authors &amp; co</title>"));
        QVERIFY(html.contains("<td>Javier Ortega</td>"));
        QVERIFY(GridExport::write(model, {}, GridExport::Format::Xml, dir.filePath("a.xml"), "Authors", &error));
        QDomDocument doc;
        QVERIFY(doc.setContent(readTestFile(dir.filePath("a.xml"))));
        QCOMPARE(doc.documentElement().elementsByTagName("row").size(), 2);
        // The folder "none" does not exist, so the export has to report failure through its return
        // value.
        QVERIFY(!GridExport::write(model, {}, GridExport::Format::Text, dir.filePath("none/a.txt"), {}, &error));
        QVERIFY2(GridExport::write(model, {}, GridExport::Format::Excel, dir.filePath("a.xlsx"), "Authors", &error), qPrintable(error));
        QVERIFY(readTestFile(dir.filePath("a.xlsx")).startsWith("PK"));   // an Office Open XML package
        // No file under the temporary .part name may remain once the export has succeeded.
        QVERIFY(!QFile::exists(dir.filePath("a.xlsx.part")));
        GridExport::ReportTexts texts{"Authors", "Cabecera de la empresa", "Pie"};
        QVERIFY(GridExport::reportHtml(model, {}, texts).contains("<p>Cabecera de la empresa</p>"));
        QVERIFY(GridExport::writePdf(model, {}, texts, dir.filePath("a.pdf"), &error));
        QVERIFY(readTestFile(dir.filePath("a.pdf")).startsWith("%PDF"));
    }

    // The PDF file is the preview's pages: the same page, the same type, the same page breaks.
    void pdfHasThePreviewsPages()
    {
        QStandardItemModel model(300, 3);
        // The model takes ownership of each item passed to setItem, so nothing is deleted here.
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                model.setItem(r, c, new QStandardItem(QStringLiteral("Fila %1, columna %2").arg(r).arg(c)));
        const GridExport::ReportTexts texts{"Documentos", QString(), QString()};
        QTemporaryDir dir;
        // What the preview lays out on its printer.
        QPrinter printer(QPrinter::HighResolution);
        // The layout and HTML come from the same functions the export offers, so a difference in
        // page count points to how writePdf sets its type or breaks its pages.
        printer.setPageLayout(GridExport::reportPageLayout());
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("preview.pdf"));
        QTextDocument preview;
        preview.setHtml(GridExport::reportHtml(model, {}, texts));
        preview.print(&printer);
        QString error;
        QVERIFY(GridExport::writePdf(model, {}, texts, dir.filePath("report.pdf"), &error));
        const int previewPages = pdfPageCount(dir.filePath("preview.pdf"));
        QVERIFY2(previewPages > 3, qPrintable(QString::number(previewPages)));   // readable type: 300 rows take pages
        QCOMPARE(pdfPageCount(dir.filePath("report.pdf")), previewPages);
        QVERIFY(!QFile::exists(dir.filePath("report.pdf.part")));
    }

    // Dates are spreadsheet dates with a date format, numbers numbers, flags booleans (read back from the package).
    void excelKeepsTheTypes()
    {
        QStandardItemModel model(1, 5);
        // The labels fill sheet row 1, so model row 0 lands in row 2 and its columns 0 to 4 become
        // cells A2 to E2.
        model.setHorizontalHeaderLabels({"Fecha", "Importe", "Prestado", "Titulo", "Alta"});
        auto *date = new QStandardItem;
        date->setData(QDate(2026, 11, 3), Qt::EditRole);
        model.setItem(0, 0, date);
        auto *amount = new QStandardItem;
        amount->setData(1234.5, Qt::EditRole);
        model.setItem(0, 1, amount);
        auto *flag = new QStandardItem;
        // The flag has only a check state and no text, so the export must read that role to write
        // a boolean cell.
        flag->setData(Qt::Checked, Qt::CheckStateRole);
        model.setItem(0, 2, flag);
        model.setItem(0, 3, new QStandardItem(QStringLiteral("Memoria técnica")));
        auto *when = new QStandardItem;
        when->setData(QDateTime(QDate(2026, 11, 3), QTime(12, 0)), Qt::EditRole);
        model.setItem(0, 4, when);
        QTemporaryDir dir;
        QString error;
        QVERIFY2(GridExport::write(model, {}, GridExport::Format::Excel, dir.filePath("a.xlsx"), "Documentos", &error), qPrintable(error));
        const QString sheet = zipEntry(dir.filePath("a.xlsx"), "xl/worksheets/sheet1.xml");
        const QString styles = zipEntry(dir.filePath("a.xlsx"), "xl/styles.xml");
        QVERIFY(!sheet.isEmpty());
        // 3 November 2026 is day 46329 of the spreadsheet calendar; noon is half a day.
        const QRegularExpression dateCell(QStringLiteral("<c r=\"A2\" s=\"(\\d+)\"><v>46329</v></c>"));
        const QRegularExpressionMatch m = dateCell.match(sheet);
        QVERIFY2(m.hasMatch(), qPrintable(sheet));
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"B2\"><v>1234.5</v></c>")));
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"C2\" t=\"b\"><v>1</v></c>")));
        // Type s means a shared string: the cell holds an index and the text sits in another part
        // of the package, so only the type is checked.
        QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"D2\" t=\"s\">"))));
        QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"E2\" s=\"\\d+\"><v>46329.5</v></c>"))));
        QVERIFY2(styles.contains(QStringLiteral("formatCode=\"dd/mm/yyyy\"")), qPrintable(styles));
    }

    void exportsTakeTheirExtension()
    {
        // Each row gives the typed path, the format's suffix and the expected path. An empty path
        // stays empty instead of turning into a bare ".pdf".
        const struct { const char *typed; const char *suffix; const char *expected; } cases[] = {
            {"/tmp/lista", "xlsx", "/tmp/lista.xlsx"},
            {"/tmp/lista.xls", "xlsx", "/tmp/lista.xls"},      // the user's own extension stays
            {"/tmp/informe", "pdf", "/tmp/informe.pdf"},
            {"/tmp/v1.2/informe", "pdf", "/tmp/v1.2/informe.pdf"},   // a dot in a folder is no extension
            {"", "pdf", ""},
        };
        for (const auto &c : cases)
            QCOMPARE(GridExport::withSuffix(QString::fromLatin1(c.typed), QString::fromLatin1(c.suffix)), QString::fromLatin1(c.expected));
        QCOMPARE(GridExport::suffixOf(GridExport::Format::Excel), QStringLiteral("xlsx"));
        QCOMPARE(GridExport::suffixOf(GridExport::Format::Text), QStringLiteral("txt"));
    }

private:
    // Counts page objects by their type entry as it appears in the raw file. The lookahead rejects
    // /Pages, the tree nodes that group pages and would inflate the count. Latin-1 maps every byte
    // to one character, so binary streams cannot upset the decoding.
    static int pdfPageCount(const QString &path)
    {
        int pages = 0;
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)")).globalMatch(QString::fromLatin1(readTestFile(path)));
        for (; it.hasNext(); it.next())
            ++pages;
        return pages;
    }

    // One entry of a zip package, through Python's zipfile (a test peer).
    static QString zipEntry(const QString &zip, const QString &entry)
    {
        // With -c, sys.argv[0] is the option itself, so the zip path arrives as argv[1] and the
        // entry name as argv[2].
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                                 QStringLiteral("import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode('utf-8'))"),
                                                 zip, entry});
        // Gives up after 30 seconds. A missing interpreter, a timeout or a Python error such as an
        // unknown entry all yield an empty string, which the caller has to check for.
        if (!python.waitForFinished(30000) || python.exitCode() != 0)
            return {};
        return QString::fromUtf8(python.readAllStandardOutput());
    }
};

// Supplies main, which creates the application object and runs the tests. The .moc include after
// it is needed because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGridLayouts)
#include "tst_gridlayouts.moc"
