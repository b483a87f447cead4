/*
 * Drives the grid widget, the list windows around it and their search, locate and layout dialogs
 * with signals, clicks, keys and menu actions, then checks the widgets against the dataset and the
 * database. Qt Test calls init before a test and cleanup after it, so a test gets its own newly
 * created database, while the temporary directory lasts for the whole run. The data path under
 * test runs from a dataset through the grid's full model to a RowWindow, which hands the views
 * just the rows in sight. Scrolling, keys and selection travel back along it to the dataset's
 * record number. CountedRows replaces the dataset where the window's arithmetic is checked alone.
 */
#include "datastore/InstallData.h"
#include "datastore/Schema.h"
#include "support/TestSupport.h"
#include "datastore/DataSetModel.h"
#include "datastore/TFormModuloDatos.h"
#include "formats/OptionsRecord.h"
#include "grid/TFormComun.h"
#include "grid/TcxGrid.h"
#include "grid/RowWindow.h"
#include "grid/TextSearch.h"
#include "grid/TFormLocalizarRegistro.h"
#include "grid/GridLayouts.h"
#include "grid/TFormConfig.h"
#include "grid/TFormBuscarTexto.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <QListView>
#include <QStackedWidget>
#include <QTabBar>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include "grid/tFormMdi.h"

#include <QLabel>
#include <QSettings>

#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QMimeData>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

// A list of numbered rows under two fixed columns, read again with another count of rows.
class CountedRows : public QAbstractTableModel
{
public:
    // Set directly only before a window is put on the list. Once a model listens, the count has to
    // change through readAgain, because a plain assignment emits no signal.
    int rows = 0;
    int rowCount(const QModelIndex & = {}) const override { return rows; }
    int columnCount(const QModelIndex & = {}) const override { return 2; }
    // A cell's value tells where it came from: row 9, column 0 gives 90 and row 3, column 1 gives
    // 31. A test can so tell from one value which source row a window has mapped to. Roles other
    // than the display role get an invalid QVariant.
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(index.row() * 10 + index.column()) : QVariant();
    }
    // Gives the section number for rows and columns alike, so the two column headings are
    // identical after each reading and the list counts as the same list with other rows.
    QVariant headerData(int section, Qt::Orientation, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(section) : QVariant();
    }
    // The count changes between the two reset calls: a listener told that the reset is about to
    // begin still sees the old count, and one told that it has ended sees the new one.
    void readAgain(int count)
    {
        beginResetModel();
        rows = count;
        endResetModel();
    }
};

// The tests share the helper find and the data module that init renews. Exported files stay in
// m_dir until the object is destroyed, so a test that writes there uses a file name of its own.
class TestCxGrid : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Owns the datasets that the grids and windows of a test point to. Those are locals of the
    // test, so they are gone before cleanup resets this pointer; a grid kept as a member would
    // outlive its data.
    std::unique_ptr<TFormModuloDatos> m_data;

    // Searches the menu depth first and returns null when nothing has the name, which the tests
    // also use to check that an entry is absent. For a submenu it returns the action that opens
    // it, so callers reach the entries through menu().
    QAction *find(QMenu *menu, const QString &name)
    {
        for (QAction *a : menu->actions()) {
            if (a->objectName() == name)
                return a;
            // A submenu may carry the name itself while its action has none, so both are compared
            // before going down into it.
            if (a->menu() && a->menu()->objectName() == name)
                return a;
            if (a->menu())
                if (QAction *inner = find(a->menu(), name))
                    return inner;
        }
        return nullptr;
    }

private slots:
    // Qt Test runs this before each test function. The order matters: the environment first, then
    // an engine with its tables, then the module that takes the engine over.
    void init()
    {
        // Set before the engine, the module and the windows are made, so that code reading the
        // variable during a test finds the temporary directory and not the user's own data.
        qputenv("DOCUMENTOSVEK_HOME", m_dir.path().toUtf8());
        static int run = 0;
        // The counter is static because m_dir is shared by the tests: the first uses Datos0, the
        // next Datos1. With one fixed name the second test would start on the rows the first had
        // left behind.
        auto engine = Engine::openLocal(m_dir.filePath(QStringLiteral("Datos%1").arg(run++)));
        InstallData::createDataSet(*engine);
        m_data = std::make_unique<TFormModuloDatos>();
        // The engine is moved into the module, so the local pointer must not be used from here on;
        // the tests reach the engine through m_data->engine().
        m_data->useEngine(std::move(engine));
        // Only the authors are opened here. Tests that put a grid straight on QryDocumentos open
        // that query themselves.
        m_data->TblAutores->open();
    }

    // Qt Test calls this after a failed test as well, so the next init never replaces a module
    // still in use by the one before.
    void cleanup() { m_data.reset(); }

    // The header's signal is emitted directly, so the grid need not be shown or laid out. A second
    // click on the same column turns the order round. The check of orderOverride shows that the
    // dataset does the sorting, and the first cell shows that the rows were read again in that
    // order.
    void headerClicksSortInTheDatabase()
    {
        TcxGrid grid(m_data->TblAutores, "cxGridDBTableView1");
        const int name = grid.model()->columnOfField("sNombre");
        emit grid.view()->horizontalHeader()->sectionClicked(name);
        QCOMPARE(grid.state().sortClause(), QStringLiteral("sNombre ASC"));
        QCOMPARE(m_data->TblAutores->orderOverride(), QStringLiteral("sNombre ASC"));
        QCOMPARE(grid.model()->data(grid.model()->index(0, name)).toString(), QStringLiteral("Javier Ortega"));
        emit grid.view()->horizontalHeader()->sectionClicked(name);
        QCOMPARE(grid.state().sortClause(), QStringLiteral("sNombre DESC"));
        QCOMPARE(grid.model()->data(grid.model()->index(0, name)).toString(), QStringLiteral("Lucía Fernández"));
        // Memo columns do not sort.
        emit grid.view()->horizontalHeader()->sectionClicked(grid.model()->columnOfField("mNotas"));
        QCOMPARE(grid.state().sortClause(), QStringLiteral("sNombre DESC"));
        QVERIFY(grid.model()->data(grid.model()->index(0, name), Qt::FontRole).value<QFont>().bold());
    }

    // With the row added there are three authors, two of them project managers. The filter on the
    // post leaves 2, the one on the name added to it leaves 1, and clearing brings back 3, so
    // filters on different columns must all hold together.
    void columnFilters()
    {
        m_data->engine()->insertRow("BdAutores", {"sNombre", "sCargo"}, {QStringLiteral("Pedro O'Neill"), QStringLiteral("Project manager")});
        // The row went in through the engine, behind the dataset's back, so the dataset has to
        // read again before the grid can list it.
        m_data->TblAutores->refresh();
        TcxGrid grid(m_data->TblAutores, "cxGridDBTableView1");
        QCOMPARE(grid.distinctValues("sCargo"), (QVariantList{"Project manager", "Quality engineer"}));
        grid.filterColumn("sCargo", QStringLiteral("Project manager"));
        QCOMPARE(m_data->TblAutores->recordCount(), 2);
        grid.filterColumn("sNombre", QStringLiteral("Pedro O'Neill"));   // a quote in the value is data, not SQL
        QCOMPARE(m_data->TblAutores->recordCount(), 1);
        // The choices come from the rows that pass the filters in force, so the other post is no
        // longer offered.
        QCOMPARE(grid.distinctValues("sCargo"), QVariantList{"Project manager"});
        // Column -1 asks for the menu without a chosen column. The menu must be shown again after
        // a change, as the enabled state of its entries is looked at only in the menu just built.
        grid.showMenu({}, -1);
        QVERIFY(find(grid.MenucxGrid, "OpcEliminarFiltro")->isEnabled());
        grid.clearFilter();
        QCOMPARE(m_data->TblAutores->recordCount(), 3);

        // A looked-up column lists the names and filters on the key behind them.
        Query *docs = m_data->QryDocumentos;
        docs->open();
        TcxGrid list(docs, "cxGridDBTableView1");
        // A choice pairs the text shown with the key stored behind it. The three documents share
        // one author, so there is one choice and filtering by it still leaves 3 rows.
        const auto choices = list.distinctChoices("sAutor");
        QCOMPARE(choices.size(), 1);
        QCOMPARE(choices.first().first, QStringLiteral("Lucía Fernández"));
        list.showMenu({}, list.model()->columnOfField("sAutor"));
        QMenu *values = nullptr;
        for (QMenu *m : list.MenucxGrid->findChildren<QMenu *>())
            if (m->objectName() == QLatin1String("OpcFiltrarColumna"))
                values = m;
        // Stops the test here if the submenu was not found, before the null pointer is used.
        QVERIFY(values);
        values->actions().first()->trigger();
        // The filter names pAutor, the stored key, and not sAutor, the column the user picked,
        // because only the key is a field of the documents table.
        QCOMPARE(docs->gridFilter(), QStringLiteral("pAutor = %1").arg(choices.first().second.toLongLong()));
        QCOMPARE(docs->recordCount(), 3);
    }

    // The 50 demo documents join the 3 a new database holds, hence the count of 53. The sum and
    // the latest date are compared with what SQL gives for the same table, so the test does not
    // depend on the demo values.
    void footerSummaries()
    {
        InstallData::fillDemo(*m_data->engine(), 50, 0);
        Query *docs = m_data->QryDocumentos;
        docs->open();
        TcxGrid grid(docs, "cxGridDBTableView1");
        grid.setSummary("NumPaginas", "SUM");
        grid.setSummary("Id", "Count");
        grid.setSummary("FechaCreado", "MAX");
        const QMap<QString, QVariant> s = grid.summaries();
        QCOMPARE(s.value("NumPaginas").toLongLong(), m_data->engine()->scalar("select sum(NumPaginas) from BdDocumentos").toLongLong());
        QCOMPARE(s.value("Id").toInt(), 53);
        QCOMPARE(s.value("FechaCreado").toDate(), m_data->engine()->scalar("select max(FechaCreado) from BdDocumentos").toDate());
        // The grid is never shown here, so isVisible would be false whatever the footer's state;
        // isVisibleTo asks whether it would appear along with the grid.
        QVERIFY(grid.footer->isVisibleTo(&grid));
        grid.filterColumn("sCodigo", "D-000001");
        // Summaries follow the filter: one document has this code, so the count falls from 53 to
        // 1.
        QCOMPARE(grid.summaries().value("Id").toInt(), 1);
        // Summaries are part of the stored layout.
        GridViewState copy = GridViewState::forDataSet(*docs, "cxGridDBTableView1");
        QString error;
        // The layout is restored into a state built from the dataset alone, so the summary found
        // there can only have come through the stored form.
        QVERIFY(copy.restore(grid.state().store(), &error));
        QCOMPARE(copy.columns.at(copy.columnOf("NumPaginas")).summary, QStringLiteral("SUM"));
    }

    // The steps build on each other: the notes column is hidden through its own menu, and the
    // export at the end must then leave it out.
    void menuAndLayoutCapture()
    {
        TcxGrid grid(m_data->TblAutores, "cxGridDBTableView1");
        grid.showMenu({}, grid.model()->columnOfField("mNotas"));
        QVERIFY(find(grid.MenucxGrid, "OpcColumnaSeleccionada"));
        QVERIFY(!find(grid.MenucxGrid, "OpcOrdenAscendente")->isEnabled());
        QVERIFY(!find(grid.MenucxGrid, "OpcRestaurarConfigDefecto")->isEnabled());
        find(grid.MenucxGrid, "OpcOcultarColumna")->trigger();
        QVERIFY(!grid.state().columns.at(grid.state().columnOf("mNotas")).visible);
        // The menu is built for the column it is opened on. Without one, the entries for a chosen
        // column are gone while the general ones, such as export, remain.
        grid.showMenu({}, -1);
        QVERIFY(!find(grid.MenucxGrid, "OpcColumnaSeleccionada"));
        QVERIFY(find(grid.MenucxGrid, "OpcExportar"));
        // Export writes the visible columns only.
        QVERIFY(grid.exportTo(GridExport::Format::Text, m_dir.filePath("authors.txt")));
        const QByteArray text = readTestFile(m_dir.filePath("authors.txt"));
        QVERIFY(text.contains("Autor"));
        QVERIFY(!text.contains("Notes"));
    }

    // A flag is exported as the record pane writes it, a word of the program's language.
    void flagsExportAsWords()
    {
        // Changed before the query is opened, so its first reading already has the flag. All the
        // documents get it, so the exported column has to contain the word whichever rows come
        // first.
        m_data->engine()->exec("update BdDocumentos set fConfidencial = ?", {true});
        m_data->QryDocumentos->open();
        TcxGrid grid(m_data->QryDocumentos, "cxGridDBTableView1");
        grid.designColumns({"sNombre", "fConfidencial"});
        QVERIFY(grid.exportTo(GridExport::Format::Text, m_dir.filePath("flags.txt")));
        const QByteArray text = readTestFile(m_dir.filePath("flags.txt"));
        QVERIFY2(text.contains("Yes") && !text.contains("True"), text.constData());
    }

    // Opens the authors window, changes its layout, closes it and opens a second one, which must
    // take the hidden column and the shortened toolbar from what the first stored. It also checks
    // that a modal window returns the borrowed dataset with its earlier filter.
    void authorsWindowKeepsItsLayout()
    {
        OptionsRecord options = OptionsRecord::defaults(m_dir.path());
        OptionsRecord::FontRecord gridFont = options.font(3794);
        // Size 13 and style 1 must come back from the view as 13 points and bold.
        gridFont.size = 13;
        gridFont.style = 1;
        options.setFont(3794, gridFont);
        // This filter lets both authors through, so the count of 2 in the window does not depend
        // on whether the window suspends it. Its purpose is the check after closing, that the
        // dataset is still filtered.
        m_data->TblAutores->setFilterText("Id > 0");
        m_data->TblAutores->setFiltered(true);
        {
            // The block ends the window's life before the database is asked what was saved, and
            // before a second window borrows the same dataset.
            tFormMdi window(8, true, m_data.get(), options);
            QCOMPARE(window.objectName(), QStringLiteral("FormAutores"));
            QCOMPARE(window.windowTitle(), QStringLiteral("Authors"));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The appearance options reach the window: the grid takes the grid font.
            QCOMPARE(window.cxGrid->view()->font().pointSize(), 13);
            QVERIFY(window.cxGrid->view()->font().bold());
            QCOMPARE(window.PanelNumReg->text(), QLatin1Char(' ') + tFormMdi::textoNumRegistros(2));
            // The default sort of the function: by name.
            QCOMPARE(m_data->TblAutores->orderOverride(), QStringLiteral("sNombre ASC"));
            const int cargo = window.cxGrid->model()->columnOfField("sCargo");
            window.cxGrid->view()->horizontalHeader()->setSectionHidden(cargo, true);
            // A command the user takes off the toolbar stays off.
            tFormMdi::showCommand(window.tbPpal, TFormComun::instance()->action("AccCopiar"), false);
            window.move(40, 50);
            // Closing is what stores the layout, so the column and the toolbar must be changed
            // before this call.
            window.accept();
        }
        QVERIFY(m_data->TblAutores->isFiltered());   // the modal window gave the dataset back as it was
        // One row is expected, not just some row: the last layout of a window has a single record
        // per component.
        QCOMPARE(m_data->engine()->scalar("select count(*) from BdConfig where sForm = 'FormAutores' and sComponente = "
                                          "'cxGridDBTableView1' and sNombre = 'Ultima'").toInt(), 1);
        QCOMPARE(m_data->engine()->scalar("select count(*) from BdConfig where sForm = 'FormAutores' and sComponente = 'tbPpal'").toInt(), 1);
        QSettings ini(tFormMdi::positionsFile(), QSettings::IniFormat);
        QVERIFY(ini.value("FormAutores/Width").toInt() > 0);
        tFormMdi again(8, true, m_data.get(), options);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QVERIFY(again.cxGrid->view()->horizontalHeader()->isSectionHidden(again.cxGrid->model()->columnOfField("sCargo")));
        QVERIFY(!again.tbPpal->actions().contains(TFormComun::instance()->action("AccCopiar")));
        QVERIFY(again.tbPpal->actions().contains(TFormComun::instance()->action("AccCrear")));
        tFormMdi::showCommand(again.tbPpal, TFormComun::instance()->action("AccCopiar"), true);   // back in its place
        // The command returns to its designed place, right after the edit command, and is not
        // appended at the end of the toolbar.
        QCOMPARE(again.tbPpal->actions().indexOf(TFormComun::instance()->action("AccCopiar")),
                 again.tbPpal->actions().indexOf(TFormComun::instance()->action("AccEditar")) + 1);
        again.reject();
    }

    // Follows one documents window through searches, the dialog that starts them, and the actions
    // shared by the windows. The order counts: repeating a search is enabled only once one has
    // run, and the records are deleted last because the earlier steps need them.
    void searchAndSharedActions()
    {
        // Declared before the windows, so it is still there to take their notices while they
        // close.
        RecordingSink sink;
        OptionsRecord options = OptionsRecord::defaults(m_dir.path());
        m_data->engine()->exec("update BdDocumentos set fConfidencial = ? where sCodigo = ?", {true, QStringLiteral("CT-002")});
        tFormMdi docs(1, false, m_data.get(), options);
        docs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&docs));
        QCOMPARE(TFormComun::FuncionActiva, &docs);
        QVERIFY(TFormComun::instance()->action("AccBuscar")->isEnabled());
        QVERIFY(!TFormComun::instance()->action("AccRepBuscar")->isEnabled());
        // A flag is found by "yes"; text ignores case unless asked.
        SearchRequest yes{QStringLiteral("YES"), QStringLiteral("fConfidencial"), false, false, true, false};
        QVERIFY(docs.runSearch(yes));
        QCOMPARE(docs.dataSet()->value("sCodigo").toString(), QStringLiteral("CT-002"));
        QVERIFY(TFormComun::instance()->action("AccRepBuscar")->isEnabled());
        SearchRequest again = yes;
        again.repeat = true;
        // Only one document has the flag set, so continuing from it finds nothing, and the user is
        // told "again" in the notice.
        QVERIFY(!docs.runSearch(again));
        QCOMPARE(sink.notices.last(), QStringLiteral("The text \"YES\"\rhas not been found again in field \"Confidencial\""));
        QVERIFY(docs.runSearch({QStringLiteral("quality MANUAL"), {}, false, false, true, false}));
        QVERIFY(!docs.runSearch({QStringLiteral("quality MANUAL"), {}, false, true, true, false}));
        QCOMPARE(sink.notices.last(), QStringLiteral("The text \"quality MANUAL\"\rhas not been found in any field"));
        // Accents and case aside, and dates as the list shows them.
        m_data->engine()->exec("update BdDocumentos set sSubtitulo = ?, FechaCreado = ? where sCodigo = ?",
                               {QStringLiteral("Informe técnico de NÚÑEZ"), QDate(2026, 11, 3), QStringLiteral("CT-002")});
        docs.dataSet()->refresh();
        // The date is written with the current locale's short format, as the list shows it, so the
        // test holds in whatever language it is run.
        for (const QString &text : {QStringLiteral("tecnico"), QStringLiteral("Núñez"), QLocale().toString(QDate(2026, 11, 3), QLocale::ShortFormat)}) {
            // Goes back to the first record, since the search before has left the dataset on
            // CT-002 and the next hit would otherwise prove nothing about moving there.
            docs.dataSet()->first();
            QVERIFY2(docs.runSearch({text, {}, false, false, true, false}), qPrintable(text));
            QCOMPARE(docs.dataSet()->value("sCodigo").toString(), QStringLiteral("CT-002"));
        }
        // The ñ is a letter of its own and not an accented n: "tecnico" finds "técnico", and
        // "Núñez" finds "NÚÑEZ", but "nunez" finds neither spelling.
        QVERIFY(!docs.runSearch({QStringLiteral("nunez"), {}, false, false, true, false}));
        // Through the search dialog: its field list leaves out pictures, keys and looked-up keys.
        QString title, first;
        QList<int> fields;
        // The runner takes the place of showing the dialog: returning true stands for accepting
        // it, false for cancelling. It captures locals by reference, so it must be set back to
        // null before they go out of scope.
        tFormMdi::searchDialogRunner = [&](TFormBuscarTexto &d) {
            title = d.windowTitle();
            first = d.cbCampoBusqueda->itemText(0);
            for (const char *f : {"pAutor", "Imagen", "sCodigo"})
                fields << d.cbCampoBusqueda->findData(QString::fromLatin1(f));
            d.cbTextoBuscado->setEditText(QStringLiteral("contract"));
            d.chbBuscarDesdeInicio->setChecked(true);
            return true;
        };
        docs.buscar(false);
        tFormMdi::searchDialogRunner = nullptr;
        QCOMPARE(title, QStringLiteral("Searching documents"));
        QCOMPARE(first, QStringLiteral("In all fields"));
        // findData gives -1 for a field that is not on offer, which is expected of the key and the
        // picture. The code field must lie above 0, as entry 0 is the search in all fields.
        QCOMPARE(fields.mid(0, 2), QList<int>({-1, -1}));
        QVERIFY(fields.at(2) > 0);
        QCOMPARE(docs.dataSet()->value("sCodigo").toString(), QStringLiteral("CT-002"));
        // The dialog is one shared instance, so a text searched for is at the top of its list the
        // next time it opens.
        QCOMPARE(TFormBuscarTexto::instance()->cbTextoBuscado->itemText(0), QStringLiteral("contract"));
        // Opened again, it waits at the last text, chosen whole, with the search as its default button.
        QWidget *focused = nullptr;
        QString chosen;
        bool searchIsDefault = false;
        tFormMdi::searchDialogRunner = [&](TFormBuscarTexto &d) {
            focused = d.focusWidget();
            chosen = d.cbTextoBuscado->lineEdit()->selectedText();
            searchIsDefault = d.BtnAceptar->isDefault();
            return false;
        };
        docs.buscar(false);
        tFormMdi::searchDialogRunner = nullptr;
        // An editable combo box may pass the focus on to its line edit, so either of the two is
        // accepted.
        QVERIFY(focused == TFormBuscarTexto::instance()->cbTextoBuscado || focused == TFormBuscarTexto::instance()->cbTextoBuscado->lineEdit());
        QCOMPARE(chosen, QStringLiteral("contract"));
        QVERIFY(searchIsDefault);
        // A modal catalogue window takes the shared actions and gives them back when it closes.
        {
            tFormMdi authors(8, true, m_data.get(), options);
            authors.show();
            QVERIFY(QTest::qWaitForWindowExposed(&authors));
            QCOMPARE(TFormComun::FuncionActiva, &authors);
            authors.reject();
        }
        // Checked after the block, when the modal window is not just closed but destroyed, so the
        // active window must not be left pointing to it.
        QCOMPARE(TFormComun::FuncionActiva, &docs);
        // No rows: nothing to search, and the record actions stay off.
        m_data->engine()->exec("delete from BdDocumentos");
        // The rows were deleted through the engine, and the actions change state only when the
        // dataset has read the empty table. Creating stays possible, since it needs no current
        // record.
        docs.dataSet()->refresh();
        QVERIFY(!TFormComun::instance()->action("AccBuscar")->isEnabled());
        QVERIFY(!TFormComun::instance()->action("AccEditar")->isEnabled());
        QVERIFY(TFormComun::instance()->action("AccCrear")->isEnabled());
        docs.buscar(false);
        // With no records a notice is given in place of the dialog.
        QCOMPARE(sink.notices.last(), QStringLiteral("The database has not available records"));
        QVERIFY(TextSearch::excludedFields(1).contains("pAutor"));
    }

    // Every list's chooser names each column once, by its label: no code name, no key beside its name.
    void everyColumnChooserOffersLabels()
    {
        OptionsRecord options = OptionsRecord::defaults(m_dir.path());
        for (int code = Schema::FuncionMin; code <= Schema::FuncionMax; ++code) {
            tFormMdi w(code, false, m_data.get(), options);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QHeaderView *header = w.cxGrid->view()->horizontalHeader();
            // A key column that is showing stays in the chooser, so the keys are hidden first to
            // get the normal offer. The lists do not share the same fields: columnOfField is below
            // 0 for a key the list lacks, and that index must not reach the header.
            for (const QString &key : w.cxGrid->unofferedColumns)
                if (w.cxGrid->model()->columnOfField(key) >= 0)
                    header->setSectionHidden(w.cxGrid->model()->columnOfField(key), true);
            // Built after the hiding, because the entries depend on which columns show at that
            // moment.
            w.cxGrid->showMenu({}, -1);
            QStringList offered;
            for (QAction *a : find(w.cxGrid->MenucxGrid, "OpcConfigColumnas")->menu()->actions())
                offered << a->text();
            const QStringList wrong = misnamedCaptions(offered);
            // The message names the list and its wrong captions, since a failing loop would not
            // tell which window it had reached.
            QVERIFY2(wrong.isEmpty(), qPrintable(Schema::pluralName(code) + QLatin1String(": ") + wrong.join(QLatin1String(", "))));
        }
    }

    void columnChooserOffersNamesNotTheirKeys()
    {
        OptionsRecord options = OptionsRecord::defaults(m_dir.path());
        tFormMdi docs(1, false, m_data.get(), options);
        docs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&docs));
        // Builds the menu anew at every call, so that the captions reflect the columns hidden or
        // shown just before.
        auto captions = [&] {
            docs.cxGrid->showMenu({}, -1);
            QStringList out;
            for (QAction *a : find(docs.cxGrid->MenucxGrid, "OpcConfigColumnas")->menu()->actions())
                out << a->text();
            return out;
        };
        // The designed columns of a list leave its keys hidden.
        QHeaderView *header = docs.cxGrid->view()->horizontalHeader();
        for (const QString &key : docs.cxGrid->unofferedColumns)
            if (docs.cxGrid->model()->columnOfField(key) >= 0)
                header->setSectionHidden(docs.cxGrid->model()->columnOfField(key), true);
        const QStringList offered = captions();
        QCOMPARE(offered.count(QStringLiteral("Proyecto")), 1);   // the looked-up name, not its key as well
        QCOMPARE(offered.count(QStringLiteral("Grupo")), 1);
        // These keys have no label of their own to check, so their field names are looked for: one
        // of them in the menu would mean that a raw name reaches the user.
        for (const char *key : {"pUbicacion", "pPrestamo", "pProyecto"})
            QVERIFY2(!offered.contains(QString::fromLatin1(key)), key);
        QVERIFY(offered.contains(QStringLiteral("Título")));
        QVERIFY(offered.contains(QStringLiteral("Location (name)")));
        // A layout that shows a key keeps it in the chooser, so that it can be hidden again.
        header->setSectionHidden(docs.cxGrid->model()->columnOfField("pProyecto"), false);
        // The key and the looked-up name share the label "Proyecto", so showing the key raises the
        // count from 1 to 2.
        QCOMPARE(captions().count(QStringLiteral("Proyecto")), 2);
    }

    // The dialog lists the records whose text contains what was typed. The test calls refill
    // itself after setting the text, so it need not wait for the dialog to react to typing.
    void locateDialog()
    {
        TFormLocalizarRegistro d(*m_data->engine(), "Documents", "BdDocumentos", "sNombre", "Título", QString());
        QCOMPARE(d.windowTitle(), QStringLiteral("Locating documents"));
        QCOMPARE(d.GridDatos->count(), 3);
        d.edTexto->setText("MANUAL");
        d.refill();
        QCOMPARE(d.GridDatos->count(), 1);
        QCOMPARE(d.selectedId(), 3);
        d.edTexto->setText("x' or '1'='1");
        d.refill();
        QCOMPARE(d.GridDatos->count(), 0);   // the text is a value, not SQL
        QVERIFY(!d.BtnAceptar->isEnabled());
        m_data->engine()->insertRow("BdDocumentos", {"sNombre"}, {QStringLiteral("Informe técnico de Núñez, 100% revisado")});
        // Accents and case are ignored but ñ differs from n, as in the window's search. The
        // percent sign and the underscore stand for themselves: as a LIKE wildcard the underscore
        // in "1_0" would match the "100" of the new title, so the expected 0 shows that it is
        // escaped.
        for (const auto &[text, found] : {std::pair{"TECNICO", 1}, {"núñez", 1}, {"NUNEZ", 0}, {"100%", 1}, {"1_0", 0}}) {
            d.edTexto->setText(QString::fromUtf8(text));
            d.refill();
            QVERIFY2(d.GridDatos->count() == found, text);
        }
        // The last argument limits the records on offer: of the three documents only those with Id
        // 1 and 2 remain.
        TFormLocalizarRegistro limited(*m_data->engine(), "Documents", "BdDocumentos", "sNombre", "Título", "Id < 3");
        QCOMPARE(limited.GridDatos->count(), 2);
        // The key is sent to the text field, yet the list's current row moves from 0 to 1, so the
        // user can choose without leaving the text.
        QTest::keyClick(limited.edTexto, Qt::Key_Down);
        QCOMPARE(limited.GridDatos->currentRow(), 1);
    }

    // Four layouts are saved: two named ones for the authors window, one named for another window
    // and one unnamed last layout. The dialogs must offer just the first two. The later steps work
    // on the record saved first, whose Id is kept for that.
    void namedConfigurations()
    {
        RecordingSink sink;
        Engine &engine = *m_data->engine();
        TcxGrid grid(m_data->TblAutores, "cxGridDBTableView1");
        GridLayouts layouts(engine, 0, "FormAutores");
        const qint64 first = layouts.saveNamed(grid.state(), "Por cargo", "para imprimir");
        layouts.saveNamed(grid.state(), "Otra", QString());
        GridLayouts(engine, 0, "FormIdiomas").saveNamed(grid.state(), "De otra ventana", QString());
        layouts.saveLast(grid.state());

        // The first argument selects the dialog's task: 1 renames, 2 adds and 3 deletes, as the
        // titles and the use below show.
        TFormEditarConfig editor(2, engine, 0, "FormAutores", "cxGridDBTableView1");
        QCOMPARE(editor.windowTitle(), QStringLiteral("Add table configuration"));
        QVERIFY(!editor.BtnAceptar->isEnabled());
        QCOMPARE(editor.luNombre->count(), 2);
        editor.luNombre->setCurrentText("Por cargo");
        QVERIFY(editor.BtnAceptar->isEnabled());
        editor.accept();   // the default answer keeps the dialog open
        // A QDialog starts with the result Rejected, so this value means that accept did not
        // finish the dialog. The question was answered with the sink's default, a no.
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        QVERIFY(sink.questions.last().startsWith("The table configuration is going to be saved in the following record:"));
        // An answer serves one question, so it is set again before each step that must be
        // confirmed.
        sink.answers = {true};
        editor.accept();
        QVERIFY(editor.overwriting());
        QCOMPARE(TFormEditarConfig(3, engine, 0, "FormAutores", "cxGridDBTableView1").windowTitle(), QStringLiteral("Delete table configuration"));

        TFormConfig list(engine, 0, "FormAutores", "cxGridDBTableView1", "Authors");
        QCOMPARE(list.windowTitle(), QStringLiteral("Table configurations: Authors"));
        QCOMPARE(list.TblConfig->recordCount(), 2);   // named rows of this window only
        // Puts the list on the record to restore; restoreSelected works on the current row, and
        // this return value shows that the row is among those listed.
        QVERIFY(list.TblConfig->locate("Id", first));
        sink.answers = {true};
        list.restoreSelected();
        QCOMPARE(list.result(), int(QDialog::Accepted));
        QCOMPARE(list.chosenId(), first);
        QVERIFY(sink.questions.last().endsWith("\"Por cargo\""));

        // A configuration takes a new name, never another one's, and can be deleted.
        QVERIFY(list.BtnModificar->isEnabled() && list.BtnEliminar->isEnabled());
        TFormEditarConfig renaming(1, engine, 0, "FormAutores", "cxGridDBTableView1");
        // The other configuration is already called "Otra", so the new name is refused with a
        // notice and the dialog stays open. The list's own renameCurrent must keep to the same
        // rule.
        renaming.setCurrent(first, "Otra", QString());
        renaming.accept();
        QCOMPARE(renaming.result(), int(QDialog::Rejected));
        QVERIFY(sink.notices.last().endsWith("\"Otra\""));
        QVERIFY(!list.renameCurrent("Otra", QString()));
        QVERIFY(list.renameCurrent("Por cargo y fecha", "notas nuevas"));
        QCOMPARE(engine.scalar("select sNombre from BdConfig where Id = ?", {first}).toString(), QStringLiteral("Por cargo y fecha"));
        QCOMPARE(engine.scalar("select mNotas from BdConfig where Id = ?", {first}).toString(), QStringLiteral("notas nuevas"));
        // Renaming changes the record in place: the Id stays the same, so a reference held to the
        // configuration remains good.
        QCOMPARE(list.chosenId(), first);
        QVERIFY(!list.deleteCurrent());   // the default answer keeps it
        sink.answers = {true};
        QVERIFY(list.deleteCurrent());
        QCOMPARE(engine.scalar("select count(*) from BdConfig where Id = ?", {first}).toInt(), 0);
        // Only "Otra" is left, as the record under the other window's name was never part of this
        // list.
        QCOMPARE(list.TblConfig->recordCount(), 1);
    }

    // Walks through the card and chart levels with enough records to need scrolling. The demo adds
    // 100 authors without a post to the 2 with one, which makes 102 records.
    void cardAndChartLevels()
    {
        InstallData::fillDemo(*m_data->engine(), 40, 0);
        // The authors were opened in init, before the demo rows existed, so they must be read
        // again.
        m_data->TblAutores->refresh();
        TcxGrid grid(m_data->TblAutores, "cxGridDBTableView1");
        grid.resize(700, 500);
        grid.show();
        // The cards in sight depend on the real size of the viewport, so nothing may be measured
        // before the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Without bands the tabs are table, cards and chart, so 1 is the cards and 2 the chart.
        // Setting bands would move both one place on.
        grid.levels->setCurrentIndex(1);
        QCOMPARE(grid.viewStack->currentWidget(), static_cast<QWidget *>(grid.cardView));
        // The view is given the cards in sight, in whole lines laid out as the view lays them.
        DataSet *ds = m_data->TblAutores;
        RowWindow *window = grid.cardWindow();
        const int line = window->step();
        // A window of whole lines needs a height that is a multiple of the cards in a line. It
        // must also be smaller than the record count, or there would be nothing to scroll in the
        // steps below.
        QVERIFY2(line >= 2 && window->height() % line == 0 && window->height() < ds->recordCount(),
                 qPrintable(QStringLiteral("%1 cards a line, %2 in sight").arg(line).arg(window->height())));
        QCOMPARE(grid.cardView->model()->rowCount(), window->height());
        const QRect firstCard = grid.cardView->visualRect(grid.cardView->model()->index(0, 0));
        // The card numbered line is the first of the second line, so it has the same left edge as
        // card 0 and lies lower. The distance between their tops is the height of a line.
        const QRect nextLine = grid.cardView->visualRect(grid.cardView->model()->index(line, 0));
        QCOMPARE(nextLine.left(), firstCard.left());
        QVERIFY(nextLine.top() > firstCard.top());
        // Whole lines in sight, as many as there is room for.
        const int lastBottom = grid.cardView->visualRect(grid.cardView->model()->index(window->height() - 1, 0)).bottom();
        QVERIFY(lastBottom <= grid.cardView->viewport()->height());
        // One more line would pass the bottom of the viewport, so no room for a whole line is
        // wasted.
        QVERIFY(lastBottom + (nextLine.top() - firstCard.top()) > grid.cardView->viewport()->height());
        // The card chosen is the record; the record moved elsewhere is the card chosen; a double click opens it.
        QCOMPARE(grid.cardView->currentIndex().row(), ds->recNo());
        const QModelIndex third = grid.cardView->model()->index(2, 0);
        QTest::mouseClick(grid.cardView->viewport(), Qt::LeftButton, {}, grid.cardView->visualRect(third).center());
        // Record numbers start at 0, so the third card is record 2. From there Right adds one,
        // while Down and Up move by a whole line of cards.
        QCOMPARE(ds->recNo(), 2);
        grid.cardView->setFocus();
        QTest::keyClick(grid.cardView, Qt::Key_Right);
        QCOMPARE(ds->recNo(), 3);
        QTest::keyClick(grid.cardView, Qt::Key_Down);
        QCOMPARE(ds->recNo(), 3 + line);
        QTest::keyClick(grid.cardView, Qt::Key_Up);
        QCOMPARE(ds->recNo(), 3);
        QTest::keyClick(grid.cardView, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(ds->recNo(), ds->recordCount() - 1);
        // At the end the window starts a line, so the last card keeps its place in its line.
        QCOMPARE(window->first() % line, 0);
        QCOMPARE(window->toSource(grid.cardView->currentIndex().row()), ds->recordCount() - 1);
        // With 4 cards a line, for example, the last of 102 records is number 101, and 101 % 4 =
        // 1, so it has to stand second in its line. A window starting at 102 minus its height
        // could break that.
        QCOMPARE(grid.cardView->currentIndex().row() % line, (ds->recordCount() - 1) % line);
        QScrollBar *bar = grid.rowScrollBar();
        QVERIFY(bar->isVisible());
        // The scroll bar counts lines and not records, so one step moves the window by as many
        // records as a line holds.
        QCOMPARE(bar->value(), window->first() / line);
        QCOMPARE(bar->maximum(), window->lastFirst() / line);
        bar->setValue(1);
        QCOMPARE(window->first(), line);
        QVERIFY(!grid.cardView->selectionModel()->hasSelection());   // the record is out of sight
        // Scrolling moves the window only; the dataset stays on its record, which moveTo then
        // brings back into sight at record 5.
        QCOMPARE(ds->recNo(), ds->recordCount() - 1);
        ds->moveTo(5);
        QCOMPARE(window->toSource(grid.cardView->currentIndex().row()), 5);
        QVERIFY(grid.cardView->selectionModel()->isSelected(grid.cardView->currentIndex()));
        QSignalSpy opened(&grid, &TcxGrid::rowDoubleClicked);
        // The window starts at record line again, so the second card in sight is record line + 1.
        // The card's index is taken after scrolling, as the same place shows another record
        // before.
        bar->setValue(1);
        const QModelIndex second = grid.cardView->model()->index(1, 0);
        // A double click: its first click chooses the card, the second opens it.
        QTest::mouseClick(grid.cardView->viewport(), Qt::LeftButton, {}, grid.cardView->visualRect(second).center());
        QCOMPARE(ds->recNo(), line + 1);
        QTest::mouseDClick(grid.cardView->viewport(), Qt::LeftButton, {}, grid.cardView->visualRect(second).center());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toInt(), line + 1);
        grid.chartField = "sCargo";
        grid.levels->setCurrentIndex(2);
        const auto data = grid.chartData();
        qint64 total = 0;
        for (const auto &[value, rows] : data)
            total += rows;
        // The rows counted per value must add up to all the records, so those with an empty post
        // are counted too and not dropped.
        QCOMPARE(total, qint64(m_data->TblAutores->recordCount()));
        QCOMPARE(data.first().second, 100);   // the demo authors have no post
        // Saves a picture of the grid when the variable names a file. It has no part in the
        // outcome of the test.
        if (!qEnvironmentVariableIsEmpty("VEK_SCREENSHOT"))
            grid.grab().save(qEnvironmentVariable("VEK_SCREENSHOT"));
    }

    // Rows in lines (cards): the window starts a line wherever it is moved, ends with the last line,
    // short or not, and brings in the line of a row outside it.
    void rowWindowInLines()
    {
        CountedRows list;
        list.rows = 10;   // lines 0-2, 3-5, 6-8 and 9
        RowWindow window(&list);
        window.setStep(3);
        window.setHeight(6);
        QCOMPARE(window.lastFirst(), 6);
        window.setFirst(5);
        QCOMPARE(window.first(), 3);
        window.setFirst(100);
        QCOMPARE(window.first(), 6);
        QCOMPARE(window.rowCount(), 4);
        // With the start at 6, the window's row 3 is the list's row 9, whose first value is 90.
        QCOMPARE(window.data(window.index(3, 0)).toInt(), 90);
        window.setFirst(0);
        for (const auto &[row, first] : {std::pair{7, 3}, {9, 6}, {8, 6}, {1, 0}, {5, 0}, {6, 3}}) {
            window.bringIntoView(row);
            QCOMPARE(window.first(), first);
            QVERIFY(window.fromSource(row) >= 0);
        }
    }

    // A list read again with the same columns: the views of the window are told of each row taken or
    // added at the window's end, whatever the window was moved or resized to before, and of no new list.
    void rowWindowTellsItsViewsOfRowsRead()
    {
        CountedRows list;
        list.rows = 50;
        RowWindow window(&list);
        // The rows a view of the window knows of: what it was told by resets and by rows added and taken.
        int told = window.rowCount();
        int resets = 0;
        connect(&window, &QAbstractItemModel::modelReset, this, [&] {
            told = window.rowCount();
            ++resets;
        });
        connect(&window, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) { told += last - first + 1; });
        connect(&window, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex &, int first, int last) { told -= last - first + 1; });
        window.setHeight(8);
        window.setFirst(45);
        // With 50 rows and 8 in sight the last possible start is 50 - 8 = 42.
        QCOMPARE(window.first(), 42);
        QCOMPARE(told, 8);
        list.readAgain(3);
        // Three rows fit into the window, so the start goes back to 0 and five of the eight rows
        // are reported as removed. Thirty rows then fill it up to 8 again.
        QCOMPARE(window.first(), 0);
        QCOMPARE(told, 3);
        list.readAgain(30);
        QCOMPARE(told, 8);
        // The window is moved to its last start, 30 - 8 = 22, so that the next, shorter list ends
        // before the row the window begins at.
        window.setFirst(22);
        list.readAgain(5);
        QCOMPARE(told, 5);
        window.setHeight(4);
        QCOMPARE(told, 4);
        list.readAgain(100);
        QCOMPARE(told, 4);
        // The start is 0 again, so row 3, column 1 holds 3 * 10 + 1 = 31.
        QCOMPARE(window.index(3, 1).data().toInt(), 31);
        // The list itself resets on each reading, yet the window turns that into rows added and
        // removed as long as the columns stay the same.
        QCOMPARE(resets, 0);
    }

    // The view is given only the rows in sight; the keys, the wheel and the grid's scroll bar move
    // them over the list, and the record, the selection and the double click follow the list's rows.
    void viewGivenOnlyTheRowsInSight()
    {
        InstallData::fillDemo(*m_data->engine(), 500, 0);
        DataSet *ds = m_data->QryDocumentos;
        ds->open();
        const int rows = ds->recordCount();
        QVERIFY(rows >= 500);
        TcxGrid grid(ds, "cxGridDBTableView1");
        grid.resize(700, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTableView *view = grid.view();
        RowWindow *window = grid.rowWindow();
        const int height = window->height();
        QVERIFY(height > 3 && height < 40);
        QCOMPARE(view->model()->rowCount(), height);
        QCOMPARE(view->verticalHeader()->count(), height);
        // The last row in sight lies wholly inside the viewport: the window's height leaves out a
        // row that would be cut off.
        QVERIFY(view->visualRect(view->model()->index(height - 1, 0)).bottom() < view->viewport()->height());
        QVERIFY(grid.rowScrollBar()->isVisible());
        QCOMPARE(grid.rowScrollBar()->maximum(), rows - height);
        const int name = grid.model()->columnOfField("sNombre");
        // Compares the name in each row of the view with the grid's full model at the same place
        // counted from the window's start, so a wrong offset or a stale row makes it false.
        const auto showsTheList = [&] {
            for (int r = 0; r < view->model()->rowCount(); ++r)
                if (view->model()->index(r, name).data() != grid.model()->index(window->first() + r, name).data())
                    return false;
            return true;
        };
        // True when the record is in sight and is both the current and the selected row of the
        // view. fromSource gives -1 for a record out of sight, and the first condition then ends
        // the check.
        const auto selected = [&] {
            const int row = window->fromSource(ds->recNo());
            return row >= 0 && view->currentIndex().row() == row && view->selectionModel()->isRowSelected(row);
        };

        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(ds->recNo(), rows - 1);
        QCOMPARE(window->first(), rows - height);
        QVERIFY(selected() && showsTheList());
        QCOMPARE(grid.rowScrollBar()->value(), rows - height);
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(ds->recNo(), 0);
        QCOMPARE(window->first(), 0);
        // Down past the last row in sight moves the window one row; a page moves it a page.
        for (int i = 0; i < height; ++i)
            QTest::keyClick(view, Qt::Key_Down);
        // With 12 rows in sight, 11 presses reach the last of them, record 11, without scrolling.
        // The twelfth goes to record 12 and moves the window to 1.
        QCOMPARE(ds->recNo(), height);
        QCOMPARE(window->first(), 1);
        QVERIFY(selected() && showsTheList());
        QTest::keyClick(view, Qt::Key_PageDown);
        // With 12 rows, the page goes from record 12 to 24 and the window from 1 to 13, so the
        // record stays at the bottom. Page up returns to 12, and the Up key to 11, which becomes
        // the first row in sight.
        QCOMPARE(ds->recNo(), 2 * height);
        QCOMPARE(window->first(), height + 1);
        QTest::keyClick(view, Qt::Key_PageUp);
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(ds->recNo(), height - 1);
        QCOMPARE(window->first(), height - 1);
        QVERIFY(selected());

        // The wheel scrolls the list; the record stays and is no longer selected once out of sight.
        QWheelEvent wheel(QPointF(20, 20), view->viewport()->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &wheel);
        QCOMPARE(window->first(), height - 1 + QApplication::wheelScrollLines());
        QCOMPARE(ds->recNo(), height - 1);
        QVERIFY(!view->selectionModel()->hasSelection() && showsTheList());
        // The row just before the window and the one just after it are out of sight and give -1;
        // the last row inside gives height - 1.
        QCOMPARE(window->fromSource(window->first() - 1), -1);
        QCOMPARE(window->fromSource(window->first() + window->height()), -1);
        QCOMPARE(window->fromSource(window->first() + window->height() - 1), window->height() - 1);
        // Starts the window one row above the record, which brings it back into sight; the
        // selection returns without the record having been chosen anew.
        grid.rowScrollBar()->setValue(height - 2);
        QVERIFY(selected());

        // A row of the list changed is told to the view at its place in the window, and only when in it.
        QSignalSpy changed(window, &QAbstractItemModel::dataChanged);
        emit ds->rowChanged(window->first() + 2);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toModelIndex().row(), 2);
        // The rows next to either end of the window are changed too, and the count of signals must
        // stay at 1.
        emit ds->rowChanged(window->first() - 1);
        emit ds->rowChanged(window->first() + window->height());
        QCOMPARE(changed.size(), 1);

        // A row chosen by the window's code, a click and a double click are the list's rows.
        grid.selectRow(300);
        QCOMPARE(ds->recNo(), 300);
        QVERIFY(selected() && showsTheList());
        QSignalSpy opened(&grid, &TcxGrid::rowDoubleClicked);
        // The point is taken after the window has moved, so the third row in sight stands for the
        // record at the window's start plus 2.
        const QPoint third = view->visualRect(view->model()->index(2, name)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third);
        QCOMPARE(ds->recNo(), window->first() + 2);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, third);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toInt(), window->first() + 2);

        // The list read again keeps its record in sight; a taller grid is given more rows.
        const int record = ds->recNo();
        // Scrolled to the top first, so that the record is out of sight and the reading has to
        // bring it back.
        grid.rowScrollBar()->setValue(0);
        ds->refresh();
        QCOMPARE(ds->recNo(), record);
        QVERIFY(selected() && showsTheList());

        // Read again under a filter and without it, with the same columns: the table is told of rows
        // taken and given back and of new values, not of a new list, so its header is not laid out again.
        auto *query = qobject_cast<Query *>(ds);
        QVERIFY(query);
        const QStringList unfiltered = query->sql;
        QSignalSpy resets(window, &QAbstractItemModel::modelReset);
        QSignalSpy listResets(ds, &DataSet::dataReset);
        query->sql = unfiltered + QStringList{QStringLiteral("where Id <= 3")};
        query->reopen();
        // The dataset does report a new list here. That the window has reported none by the end of
        // this part shows that the two are told apart in between.
        QCOMPARE(listResets.size(), 1);
        QCOMPARE(ds->recordCount(), 3);
        QCOMPARE(view->model()->rowCount(), 3);
        QCOMPARE(view->verticalHeader()->count(), 3);
        // Three rows fit without scrolling, so the bar has nowhere to go.
        QCOMPARE(grid.rowScrollBar()->maximum(), 0);
        QVERIFY(showsTheList());
        query->sql = unfiltered;
        query->reopen();
        grid.selectRow(record);
        QCOMPARE(view->model()->rowCount(), height);
        QCOMPARE(view->verticalHeader()->count(), height);
        QVERIFY(selected() && showsTheList());
        QCOMPARE(resets.size(), 0);
        // Other columns are a new list.
        query->sql = {QStringLiteral("select Id, sNombre from BdDocumentos")};
        query->reopen();
        QCOMPARE(resets.size(), 1);
        QCOMPARE(view->model()->columnCount(), grid.model()->columnCount());
        QVERIFY(showsTheList());
        // A statement that cannot run leaves the list closed and the table empty.
        query->sql = {QStringLiteral("select * from BdDocumentos where vek_no_such_column = 1")};
        QVERIFY_THROWS_EXCEPTION(EngineError, query->reopen());
        QVERIFY(!ds->isOpen());
        QVERIFY(!ds->hasField(QStringLiteral("sNombre")));
        QCOMPARE(view->model()->rowCount(), 0);
        query->sql = unfiltered;
        // The failed statement left the dataset closed, so it is opened afresh with the statement
        // kept from the start.
        query->open();
        grid.selectRow(record);
        QCOMPARE(view->model()->columnCount(), grid.model()->columnCount());
        QVERIFY(selected() && showsTheList());
        grid.resize(700, 700);
        // A resize reaches the window's height through events, so the check is repeated until it
        // holds or its time runs out.
        QTRY_VERIFY(window->height() > height);
        QCOMPARE(view->model()->rowCount(), window->height());
        QCOMPARE(grid.rowScrollBar()->maximum(), rows - window->height());
        QVERIFY(selected() && showsTheList());
        // A shorter one keeps the record it showed at the bottom, in sight.
        grid.selectRow(window->first() + window->height() - 1);
        const int bottom = ds->recNo();
        grid.resize(700, 300);
        QTRY_VERIFY(window->height() < height);
        QCOMPARE(ds->recNo(), bottom);
        QVERIFY(selected() && showsTheList());
    }

    // Turns the visual options on and off through the menu and checks the widgets, then the stored
    // layout. The author without a post is there for the counts near the end.
    void tableLookOptions()
    {
        m_data->engine()->insertRow("BdAutores", {"sNombre"}, {QStringLiteral("Sin cargo")});
        m_data->TblAutores->refresh();
        TcxGrid grid(m_data->TblAutores, "cxGridDBTableView1");
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.showMenu({}, -1);
        QVERIFY(find(grid.MenucxGrid, "Elementosvisuales1") && find(grid.MenucxGrid, "Aspectovisualdelatabla1"));
        QVERIFY(!find(grid.MenucxGrid, "OpcBandHeaders")->isVisible());    // only for banded views
        find(grid.MenucxGrid, "OpcHeader")->trigger();
        QVERIFY(grid.view()->horizontalHeader()->isHidden());
        find(grid.MenucxGrid, "OpcIndicator")->trigger();
        QVERIFY(grid.view()->verticalHeader()->isHidden());
        find(grid.MenucxGrid, "OpcNavigator")->trigger();
        QVERIFY(grid.navigator->isVisible());
        grid.setOption("GridLines", 0);
        QVERIFY(!grid.view()->showGrid());
        // The notes under each row, five lines of them.
        const int plain = grid.view()->verticalHeader()->defaultSectionSize();
        auto *preview = qobject_cast<QMenu *>(find(grid.MenucxGrid, "OpcPreview")->menu());
        // The entries are taken by position: the third shows the notes in five lines, the first
        // shows none. The row height is measured beforehand, so that it can be compared with and
        // without them.
        preview->actions().at(2)->trigger();
        QCOMPARE(grid.state().previewField, QStringLiteral("mNotas"));
        QCOMPARE(grid.state().previewMaxLineCount, 5);
        QVERIFY(grid.view()->verticalHeader()->defaultSectionSize() > 5 * plain);
        preview->actions().at(0)->trigger();
        QCOMPARE(grid.view()->verticalHeader()->defaultSectionSize(), plain);
        // The options travel with the stored layout.
        grid.captureState();
        GridViewState copy = GridViewState::forDataSet(*m_data->TblAutores, "cxGridDBTableView1");
        QString error;
        QVERIFY(copy.restore(grid.state().store(), &error));
        QCOMPARE(copy.options.value("Navigator").toBool(), true);
        QCOMPARE(copy.options.value("Header").toBool(), false);

        // A count counts every row unless empty values are ignored; groups show their summaries when asked.
        grid.setSummary("sCargo", "Count");
        // Three authors, one of them without a post: all rows give 3, and leaving out the empty
        // values gives 2.
        QCOMPARE(grid.summaries().value("sCargo").toInt(), 3);
        grid.setOption("SumariosNoVacios", true);
        QCOMPARE(grid.summaries().value("sCargo").toInt(), 2);
        // Set before grouping, so that the captions of the groups are built with the summaries in
        // them.
        grid.setOption("GroupFooter", 1);
        grid.groupBy("sCargo");
        const QString firstGroup = grid.groupModel->item(0)->text();
        QVERIFY2(firstGroup.contains("Count"), qPrintable(firstGroup));
    }

    // Bands add a level of their own right after the table, which moves the cards from tab 1 to
    // tab 2. Code that goes by the tab's number has to allow for that, while levelKind tells the
    // level itself.
    void bandedLevel()
    {
        TcxGrid grid(m_data->TblAutores, "cxGridDBTableView1");
        grid.resize(700, 400);
        grid.setBands({{"Author", {"sNombre", "sCargo"}}, {"Notes", {"mNotas"}}});
        QCOMPARE(grid.levels->tabText(1), QStringLiteral("Bands"));
        QCOMPARE(grid.levels->tabText(2), QStringLiteral("Cards"));
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.levels->setCurrentIndex(1);
        QCOMPARE(grid.levelKind(), int(TcxGrid::LevelBands));
        QCOMPARE(grid.viewStack->currentWidget(), grid.bandedView);
        QHeaderView *h = grid.bandTable->horizontalHeader();
        const int name = grid.model()->columnOfField("sNombre"), post = grid.model()->columnOfField("sCargo"),
                  notes = grid.model()->columnOfField("mNotas"), created = grid.model()->columnOfField("FechaCreacion");
        // Visual positions are compared, not column numbers: the bands put the columns in their
        // own order while the model keeps its own. A column that no band names is hidden.
        QCOMPARE(QList<int>({h->visualIndex(name), h->visualIndex(post), h->visualIndex(notes)}), QList<int>({0, 1, 2}));
        QVERIFY(h->isSectionHidden(created));
        // A row chosen in the bands is the dataset's current row, and the cards keep their level.
        grid.bandTable->selectRow(1);
        QCOMPARE(m_data->TblAutores->recNo(), 1);
        grid.levels->setCurrentIndex(2);
        QCOMPARE(grid.viewStack->currentWidget(), static_cast<QWidget *>(grid.cardView));
    }

    void groupingByColumns()
    {
        InstallData::fillDemo(*m_data->engine(), 60, 0);
        Query *docs = m_data->QryDocumentos;
        docs->open();
        TcxGrid grid(docs, "cxGridDBTableView1");
        grid.showMenu({}, grid.model()->columnOfField("pGrupo"));
        QVERIFY(find(grid.MenucxGrid, "OpcAgruparColumna")->isEnabled());
        grid.groupBy("pGrupo");
        QCOMPARE(grid.groupFields(), QStringList{"pGrupo"});
        QVERIFY(grid.groupBox->text().startsWith("Agrupado por: Grupo"));
        QStandardItemModel *m = grid.groupModel;
        const int groups = m->rowCount();
        // SQL's count(distinct) skips nulls, while the grid shows the documents without a group as
        // a group. Replacing null by -1 makes it count as one value, so both sides agree.
        QCOMPARE(groups, m_data->engine()->scalar("select count(distinct coalesce(pGrupo, -1)) from BdDocumentos").toInt());
        // A group's rows come when it is opened, as many as its count says.
        const QModelIndex first = m->index(0, 0);
        grid.expandGroup(first);
        const QString caption = m->itemFromIndex(first)->text();
        // Takes the count from the end of the caption: for "Grupo: X (12)" the part after the last
        // parenthesis is "12)", and without its last character it is 12. Going from the end keeps
        // parentheses in a name out of the way.
        const int count = caption.section('(', -1).chopped(1).toInt();
        QCOMPARE(m->itemFromIndex(first)->rowCount(), count);
        // Two levels: the second opens inside the first.
        grid.groupBy("pProyecto");
        QCOMPARE(grid.groupFields(), (QStringList{"pGrupo", "pProyecto"}));
        // The index is asked for again and the earlier one is not reused, since a plain
        // QModelIndex does not survive changes to its model.
        grid.expandGroup(m->index(0, 0));
        QStandardItem *sub = m->item(0)->child(0);
        QVERIFY(sub->text().startsWith("Proyecto: "));
        // With a name just that level goes and the other moves up to be the first; without one all
        // the levels go.
        grid.ungroup("pGrupo");
        QCOMPARE(grid.groupFields(), QStringList{"pProyecto"});
        grid.ungroup();
        QVERIFY(grid.groupFields().isEmpty());
        QVERIFY(grid.groupBox->text().startsWith("Arrastre"));
        // A header dropped on the group box groups by its column.
        QMimeData mime;
        mime.setData("application/x-vek-column", "pGrupo");
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The cast is needed because event is public in QObject but protected in the widget
        // classes. The call is virtual, so the box's own handler still runs.
        static_cast<QObject *>(grid.groupBox)->event(&drop);   // straight to the box, as a drag would end
        QCOMPARE(grid.groupFields(), QStringList{"pGrupo"});
        grid.ungroup();
    }

    // A looked-up column groups by its key and shows the names; dates, amounts and flags look as in the grid;
    // the chart counts rows per group or per year.
    void groupingByLookedUpColumns()
    {
        InstallData::fillDemo(*m_data->engine(), 60, 0);
        Query *docs = m_data->QryDocumentos;
        docs->open();
        TcxGrid grid(docs, "cxGridDBTableView1");
        grid.showMenu({}, grid.model()->columnOfField("sGrupo"));
        QVERIFY(find(grid.MenucxGrid, "OpcAgruparColumna")->isEnabled());
        grid.groupBy("sGrupo");
        QCOMPARE(grid.groupFields(), QStringList{"sGrupo"});
        QStandardItemModel *m = grid.groupModel;
        // The groups number as many as the distinct keys, with the missing key counted as one,
        // although the grouping was asked for by the name column.
        QCOMPARE(m->rowCount(), m_data->engine()->scalar("select count(distinct coalesce(pGrupo, -1)) from BdDocumentos").toInt());
        QStringList names;
        QSqlQuery q = m_data->engine()->exec("select sNombre from BdGruposDoc");
        while (q.next())
            names << q.value(0).toString();
        for (int r = 0; r < m->rowCount(); ++r) {
            // Cuts the name out of the caption: "Grupo: X (12)" becomes "X (12)" and then "X". The
            // mark for an empty value begins with a parenthesis but has no space before it, so it
            // survives the second cut whole.
            const QString value = m->item(r)->text().section(": ", 1).section(" (", 0, 0);
            QVERIFY2(names.contains(value) || value == QStringLiteral("(vacío)"), qPrintable(m->item(r)->text()));
        }
        // The rows of a group: a flag is a check mark, not a word.
        grid.expandGroup(m->index(0, 0));
        // A group's rows hold only the visible columns, so the position is looked up among those.
        // It is -1 when the flag is hidden, and the check is then passed over.
        const int loaned = grid.visibleColumns().indexOf(grid.model()->columnOfField("fPrestado"));
        if (loaned >= 0 && m->item(0)->rowCount() > 0) {
            QVERIFY(m->item(0)->child(0, loaned)->data(Qt::CheckStateRole).isValid());
            QVERIFY(m->item(0)->child(0, loaned)->text().isEmpty());
        }
        // A further groupBy would add a level below the present one, so the grouping is taken off
        // first to have the dates on the first level.
        grid.ungroup();
        grid.groupBy("FechaCreado");
        const QVariant first = m_data->engine()->scalar("select min(FechaCreado) from BdDocumentos");
        // Groups come in ascending order, so the first one carries the earliest date. The raw
        // database value goes through the field's own conversion before it is written in the
        // locale's short format.
        QVERIFY(m->item(0)->text().contains(QLocale().toString(docs->field("FechaCreado")->fromDb(first).toDate(), QLocale::ShortFormat)));
        grid.ungroup();

        grid.chartField = QString();
        // With no field chosen, the grid must still have one to propose for the chart.
        QVERIFY(!grid.defaultChartField().isEmpty());
        grid.chartField = "sGrupo";
        qint64 total = 0;
        for (const auto &[value, rows] : grid.chartData()) {
            QVERIFY2(names.contains(value) || value == QStringLiteral("(vacío)"), qPrintable(value));
            total += rows;
        }
        QCOMPARE(total, qint64(docs->recordCount()));
        grid.chartField = "FechaCreado";
        total = 0;
        for (const auto &[value, rows] : grid.chartData()) {
            // Dates are counted by year. Text that is not a number converts to 0, so a full date
            // or another label would fail here as well as an absurd year.
            QVERIFY2(value.toInt() > 1900 || value == QStringLiteral("(vacío)"), qPrintable(value));
            total += rows;
        }
        QCOMPARE(total, qint64(docs->recordCount()));
    }
};

// Creates the main function with a QApplication, which the widgets need. The generated file is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestCxGrid)
#include "tst_cxgrid.moc"
