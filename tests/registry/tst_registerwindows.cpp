#include "catalogues/TFormEditarCatalogo.h"
#include "datastore/TFormModuloDatos.h"
#include "formats/OptionsRecord.h"
#include "grid/TFormComun.h"
#include "grid/TcxGrid.h"
#include "registry/TFormEditarRegistroDoc.h"
#include "registry/TFormRegistroDoc.h"
#include "support/TestSupport.h"
#include "ui/DataControls.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

// The register's list and entry editor as a clerk uses them, over both engines.
class TestRegisterWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<TestBackend> m_backend;
    std::unique_ptr<TFormModuloDatos> m_data;
    OptionsRecord m_options;
    std::unique_ptr<TFormRegistroDoc> m_list;
    QStringList m_captions;
    const QDate m_day = QDate(2031, 3, 10);

    Engine &engine() { return *m_data->engine(); }
    void script(std::function<void(TFormEditarRegistroDoc &)> steps)
    {
        TFormEditarCatalogo::runModal = [this, steps](QDialog &d) {
            m_captions << d.windowTitle();
            steps(static_cast<TFormEditarRegistroDoc &>(d));
            return d.result();
        };
    }
    // Adds an entry through the list's command; the script fills the dialog before OK.
    QString add(QAction *command, const QString &subject, std::function<void(TFormEditarRegistroDoc &)> fill = {})
    {
        script([&](TFormEditarRegistroDoc &e) {
            if (!subject.isEmpty())
                e.edNombre->setText(subject);
            if (fill)
                fill(e);
            e.BtnAceptar->click();
        });
        command->trigger();
        return m_data->QryRegistroDoc->value("sNumDoc").toString();
    }
    qint64 idOf(const QString &number)
    {
        return engine().scalar("select Id from BdRegistroDoc where sNumDoc = ?", {number}).toLongLong();
    }

private slots:
    void init()
    {
        qputenv("DOCUMENTOSVEK_HOME", m_home.path().toUtf8());
        m_list.reset();
        m_data.reset();
        m_backend = std::make_unique<TestBackend>();
        m_data = dataModuleWithInstallData(*m_backend);
        if (m_backend->isServer())
            signInAsClerk(*m_data);
        m_options = OptionsRecord::defaults(m_home.path());
        m_options.setValue(QStringLiteral("chbVerRegBorrar"), false);
        m_options.setValue(QStringLiteral("chbConfirmarBorrar"), false);
        m_data->QryRegistroDoc->open();
        m_list = std::make_unique<TFormRegistroDoc>(m_data.get(), m_options);
        m_list->today = m_day;
        m_list->editor()->today = m_day;
        m_list->show();
        TFormComun::instance()->setFuncionActiva(m_list.get());
        m_captions.clear();
    }
    void cleanup()
    {
        TFormEditarCatalogo::runModal = [](QDialog &d) { return d.exec(); };
        TFormComun::instance()->setFuncionActiva(nullptr);
        m_list.reset();
        m_data.reset();
    }

    // A list opens at the first row of the order it shows, not at the row read first before it was sorted.
    void opensAtTheFirstRowOfItsOrder()
    {
        m_list.reset();
        m_data->QryRegistroDoc->close();
        for (const char *number : {"2020-00005-I", "2020-00001-I", "2020-00009-I"})
            engine().insertRow("BdRegistroDoc", {"pTipoDocReg", "sNumDoc", "sNombre"}, {1, QString::fromLatin1(number), QStringLiteral("Entry")});
        // As the program starts: the list read in its stored order, then sorted as its window shows it.
        m_data->QryRegistroDoc->sql = {QStringLiteral("select * from BdRegistroDoc")};
        m_data->QryRegistroDoc->open();
        m_list = std::make_unique<TFormRegistroDoc>(m_data.get(), m_options);
        m_list->show();
        DataSet *ds = m_data->QryRegistroDoc;
        QVERIFY(ds->valueAt(0, "Id") != engine().scalar("select min(Id) from BdRegistroDoc"));
        QCOMPARE(ds->recNo(), 0);
        QCOMPARE(ds->currentKey(), ds->valueAt(0, "Id"));
        // The grid shows it as its current, selected row, and still does after a filter.
        QTableView *view = m_list->cxGrid->view();
        QCOMPARE(view->currentIndex().row(), 0);
        QVERIFY(view->selectionModel()->isRowSelected(0));
        m_list->chooseFilter(m_list->cbFiltroTipo, 0);
        QCOMPARE(view->currentIndex().row(), ds->recNo());
        QVERIFY(view->selectionModel()->isRowSelected(ds->recNo()));
    }

    // The kind of entry and the reply are shown through their keys: the chooser names each column once,
    // and no key or name by its code name.
    void columnChooserNamesEachColumnOnce()
    {
        m_list->cxGrid->showMenu({}, -1);
        QMenu *chooser = m_list->cxGrid->MenucxGrid->findChild<QMenu *>(QStringLiteral("OpcConfigColumnas"));
        QVERIFY(chooser);
        QStringList offered;
        for (QAction *a : chooser->actions())
            offered << a->text();
        const QStringList wrong = misnamedCaptions(offered);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String(", "))));
        QCOMPARE(offered.count(m_data->QryRegistroDoc->field("pTipoDocReg")->label()), 1);
    }

    // Tab goes from the subject down the page: the number, the manual number, not the buttons first.
    void tabFollowsThePage()
    {
        QStringList visited;
        script([&](TFormEditarRegistroDoc &e) {
            visited = focusStopsAfter(e.edNombre, 4);
            e.BtnCancelar->click();
        });
        m_list->AccCrearEntrada->trigger();
        QVERIFY2(!visited.contains(QStringLiteral("BtnCancelar")) && !visited.contains(QStringLiteral("BtnAceptar")),
                 qPrintable(visited.join(QLatin1Char(' '))));
        QVERIFY(visited.contains(QStringLiteral("edNumDocManual")));
    }

    // An incoming letter, an outgoing one and the reply to the first, as the day's clerk does it.
    void incomingOutgoingAndReply()
    {
        const QString in = add(m_list->AccCrearEntrada, QStringLiteral("Building permit"), [](TFormEditarRegistroDoc &e) {
            QCOMPARE(e.edFechaRecepcion->text(), QStringLiteral("10/03/2031"));
            e.cbRespuesta->setCurrentIndex(1);
            emit e.cbRespuesta->activated(1);
            e.edFechaRespuesta->setText(QStringLiteral("20/03/2031"));
        });
        QCOMPARE(in, QStringLiteral("2031-00001-I"));
        QCOMPARE(m_captions.last(), QStringLiteral("Add input correspondence"));
        const QString out = add(m_list->AccCrearSalida, QStringLiteral("Invoice"));
        QCOMPARE(out, QStringLiteral("2031-00001-O"));
        QVERIFY(engine().scalar("select FechaRecepcion from BdRegistroDoc where sNumDoc = ?", {out}).isNull());

        // The reply: the other direction, the parties swapped, the subject copied, the first entry received.
        const qint64 entity = engine().scalar("select min(Id) from BdEntidadesReg").toLongLong();
        const qint64 contact = engine().scalar("select min(Id) from BdContactosReg where pEntidad = ?", {entity}).toLongLong();
        engine().exec("update BdRegistroDoc set pOrigen = ?, pRemitente = ? where sNumDoc = ?", {entity, contact, in});
        m_data->QryRegistroDoc->refresh();
        QVERIFY(m_data->QryRegistroDoc->locate("Id", idOf(in)));
        const QString reply = add(m_list->AccCrearRespuesta, QString(), [&](TFormEditarRegistroDoc &e) {
            QCOMPARE(e.edNombre->text(), QStringLiteral("Building permit"));
            QCOMPARE(e.luDestino->key().toLongLong(), entity);
            QCOMPARE(e.luDestinatario->key().toLongLong(), contact);
            QVERIFY(e.luOrigen->key().isNull());
            QCOMPARE(e.luDocRespuesta->currentText(), in);
            QVERIFY(e.BtnAceptar->isEnabled());
        });
        QCOMPARE(m_captions.last(), QStringLiteral("New response: output correspondence"));
        QCOMPARE(reply, QStringLiteral("2031-00002-O"));
        QCOMPARE(engine().scalar("select pRespuesta from BdRegistroDoc where sNumDoc = ?", {in}).toInt(), 3);
        QCOMPARE(engine().scalar("select pDocRespuesta from BdRegistroDoc where sNumDoc = ?", {reply}).toLongLong(), idOf(in));
        QCOMPARE(engine().scalar("select pEntidad from BdRegistroDoc where sNumDoc = ?", {reply}).toLongLong(), entity);
        // The list shows the answered entry received without being opened again.
        QVERIFY(m_data->QryRegistroDoc->locate("Id", idOf(in)));
        QCOMPARE(m_data->QryRegistroDoc->value("pRespuesta").toInt(), 3);

        // Deleting the answered entry leaves no reply pointing at it.
        const qint64 replyId = idOf(reply);
        m_list->AccEliminar->trigger();
        QCOMPARE(idOf(in), 0);
        QVERIFY(engine().scalar("select pDocRespuesta from BdRegistroDoc where Id = ?", {replyId}).isNull());
        QVERIFY(m_data->QryRegistroDoc->locate("Id", replyId));
        QVERIFY(m_data->QryRegistroDoc->value("sDocRespuesta").toString().isEmpty());
    }

    // Cancelling consumes no number; deleting the last entry gives its number again; a malformed
    // number is passed over; a copy keeps the copied direction and is not lent.
    void numbering()
    {
        QCOMPARE(add(m_list->AccCrearSalida, QStringLiteral("First")), QStringLiteral("2031-00001-O"));
        script([](TFormEditarRegistroDoc &e) {
            QCOMPARE(e.edNumDoc->text(), QStringLiteral("2031-00002-O"));
            e.reject();
        });
        m_list->AccCrearSalida->trigger();
        engine().exec("insert into BdRegistroDoc (pTipoDocReg, sNumDoc, sNombre) values (2, 'E-2031/9999', 'Old style')");
        QCOMPARE(add(m_list->AccCrearSalida, QStringLiteral("Second")), QStringLiteral("2031-00002-O"));
        QCOMPARE(add(m_list->AccCrearSalida, QStringLiteral("Third")), QStringLiteral("2031-00003-O"));
        QVERIFY(m_data->QryRegistroDoc->locate("Id", idOf("2031-00003-O")));
        m_list->AccEliminar->trigger();
        QCOMPARE(idOf("2031-00003-O"), 0);
        QCOMPARE(add(m_list->AccCrearSalida, QStringLiteral("Third again")), QStringLiteral("2031-00003-O"));

        // A copy of a lent outgoing entry: outgoing, a new number, not on loan.
        const qint64 lent = idOf("2031-00002-O");
        engine().exec("update BdRegistroDoc set fPrestado = ?, pPrestamo = 7, FechaPrestamo = ?, VecesPrestado = 4 where Id = ?",
                      {true, m_day, lent});
        m_data->QryRegistroDoc->refresh();
        QVERIFY(m_data->QryRegistroDoc->locate("Id", lent));
        const QString copy = add(m_list->AccCopiar, QString());
        QCOMPARE(m_captions.last(), QStringLiteral("Copy output correspondence"));
        QCOMPARE(copy, QStringLiteral("2031-00004-O"));
        QSqlQuery q = engine().exec("select sNombre, fPrestado, pPrestamo, VecesPrestado from BdRegistroDoc where sNumDoc = ?", {copy});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Second"));
        QVERIFY(!q.value(1).toBool());
        QVERIFY(q.value(2).isNull());
        QCOMPARE(q.value(3).toInt(), 0);
    }

    // The checks before saving, and what the reply state does to the due date.
    void checksBeforeSaving()
    {
        RecordingSink sink;
        // Received after registered: refused, the dialog stays open; the same day is accepted.
        script([](TFormEditarRegistroDoc &e) {
            e.edNombre->setText(QStringLiteral("Late"));
            e.edFechaRecepcion->setText(QStringLiteral("11/03/2031"));
            e.BtnAceptar->click();
            QVERIFY(e.isVisible() || e.result() != QDialog::Accepted);
            QCOMPARE(e.result(), int(QDialog::Rejected));
            e.edFechaRecepcion->setText(QStringLiteral("10/03/2031"));
            e.cbRespuesta->setCurrentIndex(1);
            emit e.cbRespuesta->activated(1);
            e.edFechaRespuesta->setText(QStringLiteral("01/04/2031"));
            e.cbRespuesta->setCurrentIndex(0);
            emit e.cbRespuesta->activated(0);
            QVERIFY(!e.edFechaRespuesta->isEnabled());
            e.BtnAceptar->click();
        });
        m_list->AccCrearEntrada->trigger();
        QCOMPARE(sink.notices, QStringList{QStringLiteral("The registration date cannot be prior to the entry date")});
        QSqlQuery q = engine().exec("select pRespuesta, FechaRespuesta from BdRegistroDoc where sNumDoc = '2031-00001-I'");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(q.value(1).isNull());
    }

    // Leaving a new entry as the dialog filled it asks nothing; after a change it asks before losing it.
    void cancellingAsksOnlyAfterChanges()
    {
        RecordingSink sink;
        sink.answers = {true};
        script([](TFormEditarRegistroDoc &e) {
            e.show();
            e.reject();
        });
        m_list->AccCrearEntrada->trigger();
        QVERIFY(sink.questions.isEmpty());
        script([](TFormEditarRegistroDoc &e) {
            e.show();
            e.edNombre->setText(QStringLiteral("Half typed"));
            e.reject();
        });
        m_list->AccCrearEntrada->trigger();
        QCOMPARE(sink.questions.size(), 1);
        QCOMPARE(engine().scalar("select count(*) from BdRegistroDoc where sNombre = 'Half typed'").toInt(), 0);
    }

    // The sender boxes list the contacts of the origin entity only, and a new contact belongs to it.
    void contactsFollowTheirEntity()
    {
        const qint64 a = engine().insertRow("BdEntidadesReg", {"sNombre", "mDireccion"}, {QStringLiteral("Ayuntamiento"), QStringLiteral("Plaza 1")});
        const qint64 b = engine().insertRow("BdEntidadesReg", {"sNombre"}, {QStringLiteral("Diputación")});
        const qint64 ca = engine().insertRow("BdContactosReg", {"pEntidad", "sCargo", "sNombre"}, {a, QStringLiteral("Alcaldía"), QStringLiteral("Alcaldía")});
        engine().insertRow("BdContactosReg", {"pEntidad", "sCargo", "sNombre"}, {b, QStringLiteral("Presidencia"), QStringLiteral("Presidencia")});
        for (DataSet *ds : {static_cast<DataSet *>(m_data->TblEntidadesRegEd), static_cast<DataSet *>(m_data->TblContactosRegEd1)})
            ds->refresh();
        add(m_list->AccCrearEntrada, QStringLiteral("Grant"), [&](TFormEditarRegistroDoc &e) {
            e.luOrigen->reload();
            e.luOrigen->setKey(a);
            QCOMPARE(e.luRemitente->findText(QStringLiteral("Presidencia")), -1);
            QVERIFY(e.luRemitente->findText(QStringLiteral("Alcaldía")) >= 0);
            e.luRemitente->setKey(ca);
            // The entity's address comes into an empty memo at once.
            QVERIFY(e.BtnDirEntidadOrigen->isEnabled());
            e.BtnDirEntidadOrigen->click();
            QCOMPARE(e.mDirecRemitente->toPlainText(), QStringLiteral("Plaza 1"));
            // Another entity: the sender of the first no longer fits and is cleared.
            e.luOrigen->setKey(b);
            QVERIFY(e.luRemitente->key().isNull());
            e.luOrigen->setKey(a);
            e.luRemitente->setKey(ca);
        });
        QSqlQuery q = engine().exec("select pOrigen, pRemitente, pEntidad, pContacto, mDirecRemitente from BdRegistroDoc where sNumDoc = '2031-00001-I'");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), a);
        QCOMPARE(q.value(1).toLongLong(), ca);
        QCOMPARE(q.value(2).toLongLong(), a);
        QCOMPARE(q.value(3).toLongLong(), ca);
        QCOMPARE(q.value(4).toString(), QStringLiteral("Plaza 1"));
    }

    // The list: the type filter leaves one add command; reply filters and marks; filters over a joined sort.
    void listFiltersAndMarks()
    {
        // However the type filter is set or removed, the add commands follow it.
        m_list->chooseFilter(m_list->cbFiltroTipo, 0);
        QVERIFY(m_list->AccCrearEntrada->isEnabled() && !m_list->AccCrearSalida->isEnabled());
        m_list->findChild<QToolButton *>(QStringLiteral("cbFiltroTipoDown"))->click();
        QVERIFY(!m_list->AccCrearEntrada->isEnabled() && m_list->AccCrearSalida->isEnabled());
        m_list->suppressFilter(m_list->cbFiltroTipo);
        QVERIFY(m_list->AccCrearEntrada->isEnabled() && m_list->AccCrearSalida->isEnabled());
        m_list->chooseFilter(m_list->cbFiltroTipo, 1);
        m_list->suppressAll();
        QVERIFY(m_list->AccCrearEntrada->isEnabled() && m_list->AccCrearSalida->isEnabled());

        const qint64 pendingClose = engine().insertRow("BdRegistroDoc", {"pTipoDocReg", "sNumDoc", "sNombre", "pRespuesta", "FechaRespuesta"},
                                                       {1, QStringLiteral("2031-00001-I"), QStringLiteral("Due in a week"), 2, m_day.addDays(7)});
        const qint64 due = engine().insertRow("BdRegistroDoc", {"pTipoDocReg", "sNumDoc", "sNombre", "pRespuesta", "FechaRespuesta"},
                                              {1, QStringLiteral("2031-00002-I"), QStringLiteral("Due today"), 2, m_day});
        const qint64 received = engine().insertRow("BdRegistroDoc", {"pTipoDocReg", "sNumDoc", "sNombre", "pRespuesta", "FechaRespuesta"},
                                                   {1, QStringLiteral("2031-00003-I"), QStringLiteral("Answered"), 3, m_day.addDays(-3)});
        const qint64 answer = engine().insertRow("BdRegistroDoc", {"pTipoDocReg", "sNumDoc", "sNombre", "pRespuesta", "pDocRespuesta"},
                                                 {2, QStringLiteral("2031-00001-O"), QStringLiteral("The answer"), 1, received});
        const auto listed = [this] {
            QSet<qint64> ids;
            DataSet *ds = m_data->QryRegistroDoc;
            for (int r = 0; r < ds->recordCount(); ++r)
                ids << ds->valueAt(r, "Id").toLongLong();
            return ids;
        };
        m_list->chooseFilter(m_list->cbFiltroRespuesta, 4);   // pending and close
        QVERIFY(listed().contains(pendingClose) && listed().contains(due));
        m_list->chooseFilter(m_list->cbFiltroRespuesta, 5);   // pending and expired
        QVERIFY(!listed().contains(pendingClose) && listed().contains(due));
        m_list->chooseFilter(m_list->cbFiltroRespuesta, 3);   // received and their responses
        QVERIFY(listed().contains(received) && listed().contains(answer) && !listed().contains(due));
        // Sorted by the entity's name (a joined statement), the filters still hold.
        m_list->cxGrid->sortInDatabase(QStringLiteral("sEntidad ASC, Id ASC"));
        QCOMPARE(listed(), (QSet<qint64>{received, answer}));
        m_list->suppressFilter(m_list->cbFiltroRespuesta);

        // Marks: maroon within the warning days, red when due, none once received.
        DataSet *ds = m_data->QryRegistroDoc;
        const auto colour = [&](qint64 id) {
            for (int r = 0; r < ds->recordCount(); ++r)
                if (ds->valueAt(r, "Id").toLongLong() == id)
                    return m_list->cellLook(r, QStringLiteral("FechaRespuesta"), Qt::ForegroundRole).value<QColor>();
            return QColor();
        };
        QCOMPARE(colour(pendingClose), QColor(0x80, 0, 0));
        QCOMPARE(colour(due), QColor(Qt::red));
        QVERIFY(!colour(received).isValid());
    }
};

QTEST_MAIN(TestRegisterWindows)
#include "tst_registerwindows.moc"
