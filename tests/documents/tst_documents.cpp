/*
 * Checks the document list window, its filters and sort statement, and the document editor against
 * a real data module, by driving the widgets and then reading the tables back with SQL. Each test
 * begins with a new backend and data module and an open document query, which the windows and
 * editors share, so what one writes the other can show. Dialogs do not wait for a user: the test
 * hands over its steps, and these run in place of the modal loop as soon as an editor is executed.
 * Date rules are checked with a day passed in, not with the clock.
 */
#include "catalogues/TFormEditarCatalogo.h"
#include "datastore/InstallData.h"
#include "support/TestSupport.h"
#include "ui/Icons.h"
#include "datastore/SqlText.h"
#include "datastore/TFormModuloDatos.h"
#include "documents/DocumentFilters.h"
#include "documents/DocumentImage.h"
#include "documents/TFormDocumentos.h"
#include "documents/TFormEditarDocumento.h"
#include "support/XlsFixture.h"
#include "datastore/SpreadsheetStore.h"
#include "richtext/RtfDocument.h"
#include "editors/SheetView.h"
#include "formats/XlsReader.h"
#include "ui/DataControls.h"
#include "ui/Idioma.h"
#include "grid/InfoPanel.h"
#include "formats/OptionsRecord.h"
#include "grid/TcxGrid.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QMenu>
#include <QtTest>

// The document list, its filters and statement, and the document editor, over both engines.
class TestDocuments : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Declared before m_data because the data module is built on the backend: members are
    // destroyed in reverse order, so the module goes first.
    std::unique_ptr<TestBackend> m_backend;
    std::unique_ptr<TFormModuloDatos> m_data;
    OptionsRecord m_options;

    // Returns the first column of the first row, or an invalid QVariant when there is no row. Its
    // toInt and toLongLong then give 0, so a missing record reads as Id 0.
    static QVariant scalar(Engine &e, const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q = e.exec(sql, params);
        return q.next() ? q.value(0) : QVariant();
    }
    // Puts the steps in place of the dialog's exec. They run synchronously, so locals captured by
    // reference are still alive, and they must close the dialog themselves, because its result is
    // what the caller receives. The hook is static and serves nested dialogs too. A QVERIFY or
    // QCOMPARE that fails inside the steps leaves only the steps, not the test function, so
    // several tests copy values out and compare them afterwards.
    void script(std::function<void(QDialog &)> steps)
    {
        TFormEditarCatalogo::runModal = [steps](QDialog &d) {
            steps(d);
            return d.result();
        };
    }
    // Writes a plain 40 by 30 picture in the given format. pictureRule relies on that size after
    // conversion.
    QString writeImage(const char *format, const QString &name)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(200, 30, 30));
        const QString path = m_home.filePath(name);
        image.save(path, format);
        return path;
    }

private slots:
    void init()
    {
        // Set before the data module is created, so that it works in the temporary folder. The
        // folder belongs to the test object, so files written by one test are still there in the
        // next.
        qputenv("DOCUMENTOSVEK_HOME", m_home.path().toUtf8());
        // The old module must go before the backend it was built on is replaced on the next line.
        m_data.reset();
        m_backend = std::make_unique<TestBackend>();
        m_data = dataModuleWithInstallData(*m_backend);
        m_options = OptionsRecord::defaults(m_home.path());
        // Both delete options start switched on, whatever the defaults say; deleteWithoutDialog
        // turns them off.
        m_options.setValue(QStringLiteral("chbVerRegBorrar"), true);
        m_options.setValue(QStringLiteral("chbConfirmarBorrar"), true);
        m_data->QryDocumentos->open();
        // A dialog no test step expects is closed at once: a regression fails, it does not wait.
        script([](QDialog &d) { d.reject(); });
    }
    void cleanup()
    {
        // The hook outlives a test, so the real exec is put back here. Steps left in place would
        // hold references to locals that no longer exist.
        TFormEditarCatalogo::runModal = [](QDialog &d) { return d.exec(); };
        m_data.reset();
    }

    // A value of -1 means that nothing is chosen in that box. Every condition comes in its own
    // parentheses, so that several can be joined with "and".
    void filterText_data()
    {
        QTest::addColumn<qint64>("project");
        QTest::addColumn<int>("date");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(-1) << -1 << -1 << "";
        QTest::newRow("project and not on loan") << qint64(3) << -1 << 2 << "(pProyecto = 3) and (fPrestado <> True)";
        // The range includes today and has an open upper end: for 13 December it runs from the 7th
        // up to, but not including, the 14th, which makes seven days. A creation time late on the
        // 13th still falls inside.
        QTest::newRow("last week") << qint64(-1) << 1 << -1 << "(FechaCreado < '2026-12-14' and FechaCreado >= '2026-12-07')";
        QTest::newRow("destroyed") << qint64(-1) << -1 << 4 << "(FechaDestruccion is not null)";
        QTest::newRow("on loan and due by today") << qint64(-1) << -1 << 1 << "(fPrestado = True and FechaLimiteDevolucion <= '2026-12-13')";
        // A document already destroyed is not counted as expired, even when its expiry date has
        // passed.
        QTest::newRow("expired") << qint64(-1) << -1 << 3 << "((FechaDestruccion is null) and (FechaCaducidad <= '2026-12-13'))";
    }
    void filterText()
    {
        QFETCH(qint64, project);
        QFETCH(int, date);
        QFETCH(int, state);
        QFETCH(QString, text);
        DocumentFilters::State s;
        s.proyecto = project;
        s.fecha = date;
        s.estado = state;
        // The day is fixed, so the expected dates in the rows hold whenever the test is run.
        QCOMPARE(DocumentFilters::filterText(s, QDate(2026, 12, 13)), text);
    }

    // Going back by months or years keeps the day number, or takes the last day of a shorter
    // month: 31 March gives 28 February, or the 29th in a leap year. Ranges in days count today,
    // so 15 days ending on 10 January begin on 27 December: five days in December and ten in
    // January.
    void calendarMonths_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("item");
        QTest::addColumn<QDate>("from");
        QTest::newRow("last month, 31 March") << QDate(2026, 3, 31) << 3 << QDate(2026, 2, 28);
        QTest::newRow("last month, leap year") << QDate(2024, 3, 31) << 3 << QDate(2024, 2, 29);
        QTest::newRow("last year, 29 February") << QDate(2024, 2, 29) << 7 << QDate(2023, 2, 28);
        QTest::newRow("last six months") << QDate(2026, 8, 31) << 6 << QDate(2026, 2, 28);
        QTest::newRow("last 15 days") << QDate(2026, 1, 10) << 2 << QDate(2025, 12, 27);
    }
    void calendarMonths()
    {
        QFETCH(QDate, today);
        QFETCH(int, item);
        QFETCH(QDate, from);
        QCOMPARE(DocumentFilters::dateFrom(item, today), from);
    }

    // The documents table holds only the author's key, pAutor. Sorting by the name therefore needs
    // a join, while an unsorted list keeps the plain statement.
    void statementSortsByLookedUpNames()
    {
        QCOMPARE(DocumentFilters::firstLine(QString()), QStringLiteral("select * from BdDocumentos"));
        QCOMPARE(DocumentFilters::firstLine(QStringLiteral("sAutor DESC")),
                 QStringLiteral("select a.*, i.sNombre as sAutor from BdDocumentos as a left outer join BdAutores as i on (a.pAutor = i.Id)"));
        InstallData::fillDemo(*m_data->engine(), 300, 0);
        TFormDocumentos window(m_data.get(), m_options);
        window.show();
        // The grid's sort state alone changes nothing in the query; applySort carries it over into
        // the first and last lines of the statement.
        window.cxGrid->state().sortBy(QStringLiteral("sAutor"), true);
        window.applySort();
        Query *docs = m_data->QryDocumentos;
        QCOMPARE(docs->sql.first(), DocumentFilters::firstLine(QStringLiteral("sAutor DESC")));
        QCOMPARE(docs->sql.last(), QStringLiteral("order by sAutor DESC"));
        // The join must be an outer one: with an inner join, documents without an author would
        // drop out of the list and this count would fall short.
        QCOMPARE(docs->recordCount(), scalar(*m_data->engine(), "select count(*) from BdDocumentos").toInt());
        QString previous;
        // Looks at every 37th row (0, 37, 74 and so on), which is enough to show a wrong order.
        for (int r = 0; r < docs->recordCount(); r += 37) {
            const QString author = docs->valueAt(r, QStringLiteral("sAutor")).toString();
            // Rows without an author are passed over and do not become the previous name, because
            // SQL engines differ on whether nulls come first or last. Among the names left, each
            // must be equal to or before the one seen earlier, as the order is descending.
            if (r > 0 && !author.isEmpty())
                QVERIFY2(author.compare(previous, Qt::CaseInsensitive) <= 0 || previous.isEmpty(), qPrintable(author + " after " + previous));
            if (!author.isEmpty())
                previous = author;
        }
    }

    void globalFilters()
    {
        RecordingSink sink;
        TFormDocumentos window(m_data.get(), m_options);
        window.show();
        Query *docs = m_data->QryDocumentos;
        QVERIFY(SqlText::whereLine(docs->sql) < 0);          // no filter, no where line
        QVERIFY(!window.AccSupFiltrosCategorias->isEnabled());
        const qint64 project = scalar(*m_data->engine(), "select min(Id) from BdProyectos").toLongLong();
        // chooseFilter takes a position in the box, so the project's Id is first turned into one
        // with findData.
        window.chooseFilter(window.luProyecto, window.luProyecto->findData(project));
        window.chooseFilter(window.cbFiltroEstado, 2);
        QCOMPARE(m_data->Callback_Filtro_Externo(docs), QStringLiteral("(pProyecto = %1) and (fPrestado <> True)").arg(project));
        // The expected count uses the project alone. It matches only as long as the installed data
        // has no document of that project which the "not on loan" condition would leave out.
        QCOMPARE(docs->recordCount(), scalar(*m_data->engine(), "select count(*) from BdDocumentos where pProyecto = ?", {project}).toInt());
        QVERIFY(window.AccSupFiltrosCategorias->isEnabled());
        QVERIFY(window.BtnSupFiltroProyecto->isEnabled());

        // The same choice again reads nothing again.
        QSignalSpy resets(docs, &DataSet::dataReset);
        // The spy was connected after the first two choices, so it would count only a reset caused
        // by this repeated one.
        window.chooseFilter(window.cbFiltroEstado, 2);
        QCOMPARE(resets.count(), 0);

        // Delete in the state box suppresses that filter only.
        QTest::keyClick(window.cbFiltroEstado, Qt::Key_Delete);
        QCOMPARE(m_data->Callback_Filtro_Externo(docs), QStringLiteral("(pProyecto = %1)").arg(project));
        QVERIFY(!window.BtnSupFiltroEstado->isEnabled());
        window.AccSupFiltrosCategorias->trigger();
        QVERIFY(m_data->Callback_Filtro_Externo(docs).isEmpty());
        QVERIFY(sink.questions.isEmpty());                   // a few records: nothing to ask
    }

    // The year box keeps the documents created from 1 January to 31 December of that year.
    void yearFilterTakesTheWholeYear()
    {
        Engine &e = *m_data->engine();
        // The last and first days on both sides of 2031, so that a range one day too long or too
        // short shows up as a wrong name.
        const QList<std::pair<QString, QDate>> docs = {{"Nochevieja 2030", QDate(2030, 12, 31)}, {"Año nuevo 2031", QDate(2031, 1, 1)},
                                                       {"Nochevieja 2031", QDate(2031, 12, 31)}, {"Año nuevo 2032", QDate(2032, 1, 1)}};
        for (const auto &[name, created] : docs)
            e.insertRow("BdDocumentos", {"sNombre", "FechaCreado"}, {name, created});
        TFormDocumentos window(m_data.get(), m_options);
        window.show();
        Query *list = m_data->QryDocumentos;
        // Sorted here because the test is about which documents are kept, not about their order in
        // the list.
        auto names = [&] {
            QStringList out;
            for (int r = 0; r < list->recordCount(); ++r)
                out << list->valueAt(r, QStringLiteral("sNombre")).toString();
            out.sort();
            return out;
        };
        // The position in the year box is the year less 1900, so 2031 is item 131. The exact name
        // lists below also need the installed data to have no documents of its own from 2030 or
        // 2031.
        window.chooseFilter(window.cbFiltroAnio, 2031 - 1900);
        QCOMPARE(names(), (QStringList{"Año nuevo 2031", "Nochevieja 2031"}));
        window.chooseFilter(window.cbFiltroAnio, 2030 - 1900);
        QCOMPARE(names(), QStringList{"Nochevieja 2030"});
    }

    void addDocumentWithNewAuthorFileAndImage()
    {
        RecordingSink sink;
        const QString folder = m_home.filePath(QStringLiteral("Papers"));
        QDir().mkpath(folder);
        // The extension is in capitals on purpose: the database must store "pdf", while the hint
        // further down must still name the file as "offer.PDF".
        writeTestFile(folder + QStringLiteral("/offer.PDF"), "%PDF-1.4");
        const QString bmp = writeImage("BMP", QStringLiteral("photo.bmp"));
        TFormDocumentos window(m_data.get(), m_options);
        window.show();
        // An empty answer stands for a cancelled file chooser, so no native dialog can halt the
        // test. The file is handed over through selectFile instead.
        TFormEditarDocumento::chooseFile = [](QWidget *, const QString &, const QString &, const QString &) { return QString(); };
        // These steps run twice, one run inside the other: first for the document editor, then for
        // the author dialog that notInList opens from it. The object name tells which dialog has
        // arrived.
        script([&](QDialog &d) {
            if (d.objectName() == QLatin1String("TFormEditarAutor")) {
                auto &author = static_cast<TFormEditarCatalogo &>(d);
                QCOMPARE(author.windowTitle(), QStringLiteral("New Author"));
                author.BtnAceptar->click();
                return;
            }
            auto &e = static_cast<TFormEditarDocumento &>(d);
            QCOMPARE(e.windowTitle(), QStringLiteral("Add document"));
            QVERIFY(!e.BtnAceptar->isEnabled());
            e.edNombre->setText(QStringLiteral("Supply offer"));
            e.luPersona[0]->setEditText(QStringLiteral("Irene Bravo"));
            // Called directly, in place of the user leaving the box with an unknown name. It
            // returns after the nested author dialog has been accepted, so the box must already
            // show the new author.
            e.luPersona[0]->notInList(e.luPersona[0], QStringLiteral("Irene Bravo"));
            QCOMPARE(e.luPersona[0]->currentText(), QStringLiteral("Irene Bravo"));
            e.selectFile(folder + QStringLiteral("/offer.PDF"));
            QCOMPARE(e.folderText(), folder + QLatin1Char('/'));
            QVERIFY(e.BtnAccion->isEnabled());
            // A BMP goes in here, and the check on the Imagen column below expects a JPEG to come
            // out.
            QVERIFY(e.loadImage(bmp));
            // Pictures of the windows are saved only when this variable is set; its value is the
            // start of the file name.
            if (!qEnvironmentVariableIsEmpty("VEK_SCREENSHOT")) {
                e.show();
                QTest::qWait(50);
                e.grab().save(qEnvironmentVariable("VEK_SCREENSHOT") + QStringLiteral("_editor.png"));
            }
            e.BtnAceptar->click();
        });
        window.runEditor(meCrear);
        Engine &db = *m_data->engine();
        const qint64 id = scalar(db, "select Id from BdDocumentos where sNombre = 'Supply offer'").toLongLong();
        // An Id of 0 would mean that the editor closed without storing the record.
        QVERIFY(id > 0);
        QCOMPARE(scalar(db, "select sExtension from BdDocumentos where Id = ?", {id}).toString(), QStringLiteral("pdf"));
        QCOMPARE(scalar(db, "select pAutor from BdDocumentos where Id = ?", {id}).toLongLong(),
                 scalar(db, "select Id from BdAutores where sNombre = 'Irene Bravo'").toLongLong());
        QVERIFY(DocumentImage::isJpeg(scalar(db, "select Imagen from BdDocumentos where Id = ?", {id}).toByteArray()));
        // The list shows it, and its file can be opened.
        QCOMPARE(m_data->QryDocumentos->value("Id").toLongLong(), id);
        QVERIFY(window.AccAbrirDoc->isEnabled());
        QCOMPARE(window.AccAbrirDoc->toolTip(), QStringLiteral("Open this document: offer.PDF"));
        if (!qEnvironmentVariableIsEmpty("VEK_SCREENSHOT")) {
            window.resize(1000, 650);
            window.PanelInfo->selectPage(1);
            QTest::qWait(50);
            window.grab().save(qEnvironmentVariable("VEK_SCREENSHOT") + QStringLiteral("_list.png"));
        }

        // A folder written in other letters is another folder on this system: it gets its own row.
        script([&](QDialog &d) {
            auto &e = static_cast<TFormEditarDocumento &>(d);
            e.edNombre->setText(QStringLiteral("Second offer"));
            // This folder does not exist under its upper-case name, yet the document must be
            // accepted. Together with "Papers" it brings BdPaths to two rows.
            e.selectFile(folder.toUpper() + QStringLiteral("/other.txt"));
            e.BtnAceptar->click();
        });
        window.runEditor(meCrear);
        QCOMPARE(scalar(db, "select count(*) from BdPaths").toInt(), 2);
    }

    // The purchase price as users type it: the language's decimal separator or the keypad's point,
    // thousands as the language writes them; "12,50" is never 1250, and no figure is dropped unseen.
    void amountsAndTitleAsTyped_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        // A comma or point with one or two digits after it is read as the decimal separator, even
        // when it is not the language's own: "12.5" in Spanish gives 12.5.
        QTest::newRow("Spanish comma") << "es_ES" << "12,50" << 12.5 << "12,50";
        QTest::newRow("Spanish keypad point") << "es_ES" << "12.5" << 12.5 << "12,50";
        QTest::newRow("English point") << "en_US" << "12.50" << 12.5 << "12.50";
        // A single digit after the comma cannot be a thousands group, so this is 1250.7 and not
        // 12507. The box shows it again with two decimals and no thousands separators.
        QTest::newRow("English comma") << "en_US" << "1250,7" << 1250.7 << "1250.70";
        // Refused characters are dropped one by one while the digits around them stay, so 7, 3
        // remain and make 73. The "e" must not turn the text into 7000.
        QTest::newRow("letters and exponent refused") << "en_US" << "7e3abc" << 73.0 << "73.00";
        // Thousands as each language writes them: the last separator of two kinds is the decimal one.
        QTest::newRow("English thousands") << "en_US" << "1,250.75" << 1250.75 << "1250.75";
        QTest::newRow("Spanish thousands") << "es_ES" << "1.250,75" << 1250.75 << "1250,75";
        // In Spanish the point is the thousands separator, and three digits follow it, so this is
        // 1250. With one digit after it, as in "12.5" above, the same point is a decimal one.
        QTest::newRow("Spanish thousands, no decimals") << "es_ES" << "1.250" << 1250.0 << "1250,00";
        QTest::newRow("a separator twice is thousands") << "es_ES" << "1.250.000" << 1250000.0 << "1250000,00";
        // Here the point is the language's own decimal separator, so three digits after it do not
        // make thousands. The third digit is not taken, and nothing is rounded up to 3.46.
        QTest::newRow("a third decimal refused") << "en_US" << "3.456" << 3.45 << "3.45";
    }
    void amountsAndTitleAsTyped()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        // A default QLocale copies the current default. It is put back before the comparisons,
        // because a failed one returns at once and would leave the other language on for later
        // tests.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        TFormEditarDocumento editor(m_data.get(), m_options);
        script([&](QDialog &d) {
            auto &e = static_cast<TFormEditarDocumento &>(d);
            e.edNombre->setText(QStringLiteral("   "));
            QVERIFY(!e.BtnAceptar->isEnabled());          // spaces are no title
            e.edNombre->setText(QStringLiteral("  Priced offer "));
            e.edPrecioCompra->setFocus();
            // Sent as single key presses, so that the box gets the chance to refuse each character
            // as it would for a user.
            QTest::keyClicks(e.edPrecioCompra, typed);
            e.BtnAceptar->click();
        });
        editor.Ejecutar(meCrear, false);
        QLocale::setDefault(before);
        Engine &db = *m_data->engine();
        // The title was typed with spaces around it, so finding it under this exact name shows
        // that it is stored trimmed.
        QCOMPARE(scalar(db, "select count(*) from BdDocumentos where sNombre = 'Priced offer'").toInt(), 1);
        QCOMPARE(scalar(db, "select PrecioCompra from BdDocumentos where sNombre = 'Priced offer'").toDouble(), stored);
        // Shown again in the same language with its two decimals.
        QLocale::setDefault(QLocale(locale));
        QString seen;
        script([&](QDialog &d) {
            seen = static_cast<TFormEditarDocumento &>(d).edPrecioCompra->text();
            static_cast<TFormEditarDocumento &>(d).BtnCancelar->click();
        });
        // The comma expression opens the query only if it is closed, and counts as true whatever
        // open gives back. The refresh then brings in the new record, and locate makes it the
        // current one for meEditar.
        QVERIFY(m_data->QryDocumentos->isOpen() || (m_data->QryDocumentos->open(), true));
        m_data->QryDocumentos->refresh();
        QVERIFY(m_data->QryDocumentos->locate("sNombre", QStringLiteral("Priced offer")));
        editor.Ejecutar(meEditar, false);
        QLocale::setDefault(before);
        QCOMPARE(seen, shown);
    }

    // A page's mark appears without moving the tabs or widening the dialog.
    void marksKeepTheTabsInPlace()
    {
        TFormEditarDocumento editor(m_data.get(), m_options);
        int before = 0, after = 0;
        bool marked = false;
        script([&](QDialog &d) {
            auto &e = static_cast<TFormEditarDocumento &>(d);
            // The steps replace exec, which would have shown the dialog, so it is shown here and
            // its events are handled before the tab bar is measured.
            e.show();
            QCoreApplication::processEvents();
            before = e.PageControl->tabBar()->sizeHint().width();
            e.edNombre->setText(QStringLiteral("Marked"));
            e.mNotas->setPlainText(QStringLiteral("a note"));
            QCoreApplication::processEvents();
            after = e.PageControl->tabBar()->sizeHint().width();
            // The page known to the tab control sits two parents above tsNotas. If that nesting
            // changes, indexOf gives -1 and the test fails on "marked".
            const int notes = e.PageControl->indexOf(e.PageControl->findChild<QWidget *>(QStringLiteral("tsNotas"))->parentWidget()->parentWidget());
            // QIcon has no equality operator. Copies of one icon share a cache key, so equal keys
            // mean the same icon.
            marked = notes >= 0 && e.PageControl->tabIcon(notes).cacheKey() == Icons::standard(QStyle::SP_DialogApplyButton).cacheKey();
            e.BtnCancelar->click();
        });
        RecordingSink sink;
        // Cancelling with a title and a note typed in may raise a question; this answer lets the
        // dialog close.
        sink.answers = {true};
        editor.Ejecutar(meCrear, false);
        QVERIFY(marked);
        QCOMPARE(after, before);
    }

    // Tab goes from the title to the subtitle and on down the page, not to the buttons first.
    void tabFollowsThePage()
    {
        TFormEditarDocumento editor(m_data.get(), m_options);
        QStringList visited;
        script([&](QDialog &d) {
            auto &e = static_cast<TFormEditarDocumento &>(d);
            visited = focusStopsAfter(e.edNombre, 3);
            e.BtnCancelar->click();
        });
        editor.Ejecutar(meCrear, false);
        QCOMPARE(visited.first(), QStringLiteral("edSubtitulo"));
        // None of the next three stops may be the OK button. The list of stops is printed if one
        // is.
        QVERIFY2(!visited.contains(QStringLiteral("BtnAceptar")), qPrintable(visited.join(QLatin1Char(' '))));
    }

    void pictureRule()
    {
        const QString jpeg = writeImage("JPEG", QStringLiteral("p.jpg"));
        // A JPEG is stored as it stands, since encoding it again would lose quality. Other formats
        // are converted, and for those only the type and the size are compared.
        QCOMPARE(DocumentImage::storedBytes(jpeg), readTestFile(jpeg));      // byte for byte
        const QByteArray fromBmp = DocumentImage::storedBytes(writeImage("BMP", QStringLiteral("p.bmp")));
        QVERIFY(DocumentImage::isJpeg(fromBmp));
        QCOMPARE(DocumentImage::decode(fromBmp).size(), QSize(40, 30));
        QString error;
        writeTestFile(m_home.filePath(QStringLiteral("bad.png")), "not a picture");
        // A file that cannot be decoded gives empty bytes and an error text, whatever its
        // extension says.
        QVERIFY(DocumentImage::storedBytes(m_home.filePath(QStringLiteral("bad.png")), &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    // A new document can start with a project and a client that do not belong together. The editor
    // then asks: yes takes the project's own client, no keeps the chosen one.
    void projectClientRule()
    {
        RecordingSink sink;
        Engine &db = *m_data->engine();
        const qint64 project = scalar(db, "select min(Id) from BdProyectos").toLongLong();
        const qint64 client = scalar(db, "select pCliente from BdProyectos where Id = ?", {project}).toLongLong();
        db.exec("insert into BdClientes (sNombre) values ('Otro cliente')");
        const qint64 other = scalar(db, "select Id from BdClientes where sNombre = 'Otro cliente'").toLongLong();
        for (bool answer : {false, true}) {
            sink.answers = {answer};
            TFormEditarDocumento editor(m_data.get(), m_options);
            editor.presetFilters.proyecto = project;
            editor.presetFilters.cliente = other;
            qint64 shown = 0;
            script([&](QDialog &d) {
                auto &e = static_cast<TFormEditarDocumento &>(d);
                // Read from the editor's record while the dialog is up, when the presets and the
                // answer have already been applied. The dialog is then rejected, so nothing is
                // stored between the passes.
                shown = e.dataSet()->value("pCliente").toLongLong();
                e.reject();
            });
            editor.Ejecutar(meCrear);
            QCOMPARE(shown, answer ? client : other);
        }
        // One question for each of the two passes. The count must still be 2 after the matching
        // client below.
        QCOMPARE(sink.questions.size(), 2);
        // The project's own client already chosen: nothing to ask.
        TFormEditarDocumento editor(m_data.get(), m_options);
        editor.presetFilters.proyecto = project;
        editor.presetFilters.cliente = client;
        script([](QDialog &d) { d.reject(); });
        editor.Ejecutar(meCrear);
        QCOMPARE(sink.questions.size(), 2);
    }

    void deleteWithoutDialog()
    {
        m_options.setValue(QStringLiteral("chbVerRegBorrar"), false);
        m_options.setValue(QStringLiteral("chbConfirmarBorrar"), false);
        Engine &db = *m_data->engine();
        Query *docs = m_data->QryDocumentos;
        const qint64 id = docs->currentKey().toLongLong();
        // Gives the document a workbook row, with pFuncion 1 as for documents elsewhere in these
        // tests, to show that deleting the record takes its workbook along.
        db.exec("insert into BdBlobs (TipoBlob, pFuncion, pRegistro) values (2, 1, ?)", {id});
        TFormEditarDocumento editor(m_data.get(), m_options);
        bool shown = false;
        script([&](QDialog &) { shown = true; });
        // With both options off the editor must delete and report Accepted without reaching the
        // modal hook; "shown" would give it away.
        QCOMPARE(editor.Ejecutar(meEliminar), int(QDialog::Accepted));
        QVERIFY(!shown);
        QCOMPARE(scalar(db, "select count(*) from BdDocumentos where Id = ?", {id}).toInt(), 0);
        QCOMPARE(scalar(db, "select count(*) from BdBlobs where pRegistro = ? and pFuncion = 1", {id}).toInt(), 0);
        // A negative row means the key is not in the list, so the open query has dropped the
        // record as well as the table.
        QVERIFY(docs->rowOfKey(id) < 0);
    }

    // The warning period is 7 days and includes its last day: with today at 13 December, a return
    // due on the 20th is marked dark red and one due on the 21st is not. The expiry date has no
    // warning period and is marked from the day itself. An invalid colour stands for no mark.
    void colourMarks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QColor>("colour");
        const QDate today(2026, 12, 13);
        QTest::newRow("due in the warning days") << "FechaLimiteDevolucion" << today.addDays(7) << QColor(0x80, 0, 0);
        QTest::newRow("due later") << "FechaLimiteDevolucion" << today.addDays(8) << QColor();
        QTest::newRow("due today") << "FechaLimiteDevolucion" << today << QColor(Qt::red);
        QTest::newRow("expires today") << "FechaCaducidad" << today << QColor(Qt::red);
        QTest::newRow("expires tomorrow") << "FechaCaducidad" << today.addDays(1) << QColor();
    }
    void colourMarks()
    {
        QFETCH(QString, field);
        QFETCH(QDate, date);
        QFETCH(QColor, colour);
        // The same rule answers for each display role: the colour is asked for here, and a marked
        // date must also give a bold font below.
        const QVariant mark = TFormDocumentos::markOf(field, date, QDate(2026, 12, 13), 7, Qt::ForegroundRole);
        QCOMPARE(mark.isValid() ? mark.value<QColor>() : QColor(), colour);
        if (mark.isValid())
            QVERIFY(TFormDocumentos::markOf(field, date, QDate(2026, 12, 13), 7, Qt::FontRole).value<QFont>().bold());
    }

    void editorsSpeakEnglish()
    {
        QVERIFY(Idioma::ensureTranslationFile());
        Idioma::setActive(true);
        QString data, title;
        TFormEditarDocumento editor(m_data.get(), m_options);
        script([&](QDialog &d) {
            auto &e = static_cast<TFormEditarDocumento &>(d);
            data = e.PageControl->tabText(0);
            title = e.findChild<QLabel *>(QStringLiteral("LblNombre"))->text();
            e.reject();
        });
        editor.Ejecutar(meVer);
        // Switched off before the comparisons so that a failure cannot leave it on for other
        // tests. The two label texts were copied while it was on; the button is read afterwards
        // and must still have its text.
        Idioma::setActive(false);
        QCOMPARE(data, QStringLiteral("Data"));
        QCOMPARE(title, QStringLiteral("&Title"));
        QCOMPARE(editor.BtnAceptar->text(), QStringLiteral("&OK"));
    }

    void spreadsheetPage()
    {
        Xls::Workbook book;
        QString error;
        QVERIFY2(Xls::read(XlsFixture::workbook(), book, &error), qPrintable(error));
        QCOMPARE(book.sheets.size(), 1);
        const Xls::Sheet &sheet = book.sheets.first();
        QCOMPARE(sheet.name, QStringLiteral("Hoja1"));
        const QList<std::pair<QPair<int, int>, QVariant>> expected = {
            {{0, 0}, QStringLiteral("Camión grande")}, {{1, 0}, 12.5}, {{1, 1}, 2.0}, {{2, 0}, 1.25}, {{2, 1}, -3.0},
            {{3, 0}, true}, {{4, 0}, QStringLiteral("total")}, {{5, 0}, QStringLiteral("ñandú")}};
        // The cells are compared as QVariant, so the kind counts too: text, number and true or
        // false must each come back as what they are.
        for (const auto &[at, value] : expected)
            QCOMPARE(sheet.cells.value(at), value);
        QVERIFY(!Xls::read("not a workbook", book, &error));

        // The page reads the record's sheet once the list rests on it; bad bytes are said so.
        RecordingSink sink;
        Engine &db = *m_data->engine();
        Query *docs = m_data->QryDocumentos;
        m_options.setValue(QStringLiteral("chbCambiarVentanaInfo"), false);   // stay on the sheet page
        TFormDocumentos window(m_data.get(), m_options);
        window.show();
        const qint64 first = docs->valueAt(0, QStringLiteral("Id")).toLongLong();
        const qint64 second = docs->valueAt(1, QStringLiteral("Id")).toLongLong();
        // The first record gets a readable workbook and the second gets bytes that are none, so
        // moving from one to the other covers both outcomes.
        db.exec("insert into BdBlobs (TipoBlob, pFuncion, pRegistro, Blob) values (2, 1, ?, ?)", {first, XlsFixture::workbook()});
        db.exec("insert into BdBlobs (TipoBlob, pFuncion, pRegistro, Blob) values (2, 1, ?, ?)", {second, QByteArray("garbage")});
        docs->moveTo(0);
        window.PanelInfo->selectPage(4);
        // The sheet is loaded with a delay after the list stops moving, so the test waits for it
        // instead of checking at once.
        QTRY_COMPARE(window.HojaCalc->count(), 1);
        QCOMPARE(window.HojaCalc->cellText(0, 0, 0), QStringLiteral("Camión grande"));
        docs->moveTo(1);
        window.afterScroll();
        // Checked without waiting: the previous record's sheet must disappear at once, or it would
        // be shown beside another document. The notice about the bad bytes may come later.
        QCOMPARE(window.HojaCalc->count(), 0);
        QTRY_COMPARE(sink.notices, QStringList{"Invalid or incompatible data has been found in the database spreadsheet."});
    }

    void spreadsheetStore()
    {
        // A record's workbook is written into its own row by Id; a row gone meanwhile is said so, not re-added.
        Engine &db = *m_data->engine();
        const qint64 doc = m_data->QryDocumentos->valueAt(2, QStringLiteral("Id")).toLongLong();
        // Row 0 means that the record has no workbook. Passing 0 to save adds a row, and passing
        // an existing row Id updates it, which is why the count stays at 1 after "two".
        QCOMPARE(SpreadsheetStore::rowOf(db, 1, doc), 0);
        QVERIFY(SpreadsheetStore::save(db, 1, doc, 0, "one"));
        const qint64 row = SpreadsheetStore::rowOf(db, 1, doc);
        QVERIFY(row > 0);
        QVERIFY(SpreadsheetStore::save(db, 1, doc, row, "two"));
        QCOMPARE(db.scalar("select count(*) from BdBlobs where pFuncion = 1 and pRegistro = ?", {doc}).toInt(), 1);
        QCOMPARE(m_data->spreadsheetOf(1, doc), QByteArray("two"));
        // The row exists but belongs to function 1, so saving it for function 2 must fail and
        // leave the other record's workbook alone.
        QVERIFY(!SpreadsheetStore::save(db, 2, doc, row, "other record"));
        QVERIFY(SpreadsheetStore::remove(db, 1, doc));
        QVERIFY(!SpreadsheetStore::save(db, 1, doc, row, "three"));
        QCOMPARE(SpreadsheetStore::rowOf(db, 1, doc), 0);
        // Removing a second time finds nothing and reports false.
        QVERIFY(!SpreadsheetStore::remove(db, 1, doc));
    }

    void openHintAndRichText()
    {
        QCOMPARE(DocumentFilters::openFileHint(QString(), false), QStringLiteral("Open the disk document with the associated program"));
        QCOMPARE(DocumentFilters::openFileHint(QStringLiteral("a.odt"), false), QStringLiteral("This document does not exist in the disk: a.odt"));
        const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                               "\\f0 Informe de \\b obra\\b0\\par Cami\\'f3n\\tab 3 \\{ok\\}\\par\\u8364?}";
        QCOMPARE(Rtf::plainText(rtf), QStringLiteral("Informe de obra\nCamión\t3 {ok}\n€"));
        QCOMPARE(Rtf::plainText(QByteArray("plain notes")), QStringLiteral("plain notes"));
    }

    // The panel's text page reads the record's document by its code page, leaves hidden text out and
    // goes on after a picture stored in raw bytes.
    void richTextPage()
    {
        Engine &db = *m_data->engine();
        Query *docs = m_data->QryDocumentos;
        const qint64 first = docs->valueAt(0, QStringLiteral("Id")).toLongLong();
        // In code page 1251 the bytes cf f0 e8 e2 e5 f2 spell "Привет"; read as Western text they
        // would be accented Latin letters. \bin3 announces three raw bytes, here "}{}", which must
        // be skipped by count: taken as group braces they would end the text too early. The
        // picture itself leaves one U+FFFC character.
        const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2{\\v  oculto}\\par "
                               "{\\pict\\pngblip\\bin3 }{}}\\'ef\\'ee\\'f1\\'eb\\'e5\\par}";
        db.exec("update BdDocumentos set mDocRtf = ? where Id = ?", {QString::fromLatin1(rtf), first});
        docs->refresh();
        m_options.setValue(QStringLiteral("chbCambiarVentanaInfo"), false);
        TFormDocumentos window(m_data.get(), m_options);
        window.show();
        // Makes the changed record the current one, wherever the window's own ordering has put it
        // among the first two rows.
        docs->moveTo(docs->valueAt(0, QStringLiteral("Id")).toLongLong() == first ? 0 : 1);
        window.PanelInfo->selectPage(3);
        window.afterScroll();
        QTRY_COMPARE(window.InfoDocRtf->toPlainText(), QString::fromUtf8("Привет\n\uFFFCпосле"));
    }

    // A record's workbook is changed, removed or printed only by a user who may change or print the record.
    void spreadsheetCommandsFollowTheRights()
    {
        // Only the server engine has users with rights. With the other one the test ends after
        // checking that the command is enabled.
        if (m_backend->isServer())
            signInAsClerk(*m_data);
        TFormDocumentos window(m_data.get(), m_options);
        window.show();
        auto *menu = window.findChild<QMenu *>(QStringLiteral("MenuHojaCalc"));
        QVERIFY(menu);
        const auto enabled = [&] {
            // The state of the commands is worked out when the menu is about to open. The signal
            // is sent by hand, so the menu never has to appear on screen.
            emit menu->aboutToShow();
            return window.findChild<QAction *>(QStringLiteral("AccEditarHojaCalc"))->isEnabled();
        };
        QVERIFY(enabled());
        if (!m_backend->isServer())
            return;
        // The right is changed directly in the table, after the window was created, so the menu
        // must notice it at its next opening.
        m_data->engine()->exec(QStringLiteral("update BdRedUsuarios set fModificar = ? where sUsuario = 'clerk'"), {false});
        QVERIFY(!enabled());
        // Triggered all the same (a stale menu, a key), it opens nothing.
        bool opened = false;
        // Should the command open a modal dialog, that dialog's own event loop runs this timer,
        // which notes the dialog and closes it; otherwise the trigger below would never return. If
        // nothing opens, the timer runs in processEvents, while "opened" is still in scope.
        QTimer::singleShot(0, &window, [&] {
            if (QApplication::activeModalWidget()) {
                opened = true;
                QApplication::activeModalWidget()->close();
            }
        });
        window.findChild<QAction *>(QStringLiteral("AccEditarHojaCalc"))->trigger();
        QCoreApplication::processEvents();
        // The right is given back before the check, so it also shows that the command becomes
        // available again.
        m_data->engine()->exec(QStringLiteral("update BdRedUsuarios set fModificar = ? where sUsuario = 'clerk'"), {true});
        QVERIFY(!opened);
        QVERIFY(enabled());
    }
};

// Supplies main with an application object that allows widgets. The .moc include after it is
// needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
