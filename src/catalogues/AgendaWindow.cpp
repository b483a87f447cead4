/*
 * Puts an information panel under a list's grid, with a page that shows the record's fields as a
 * tree, a page for its notes and one left without content. The data set's signals lead to
 * refreshInfo, which sets the notes and then has fillVerticalGrid build the tree. Phone fields get
 * a button that leads to dial, mail and web fields one that opens the address. Page and height are
 * stored in done and can be put back at the first showEvent of a later window.
 */
#include "catalogues/AgendaWindow.h"

#include "datastore/Schema.h"
#include "datastore/TFormModuloDatos.h"
#include "grid/InfoPanel.h"
#include "formats/OptionsRecord.h"
#include "ui/Utilidades.h"
#include "ui/Icons.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Shared by the windows of this class.
TTapiDialer TFormAgenda::dialer;

TFormAgenda::Remembered &TFormAgenda::remembered(int functionCode)
{
    static Remembered clients, agenda;
    return functionCode == 17 ? clients : agenda;
}

TFormAgenda::TFormAgenda(int functionCode, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : tFormMdi(functionCode, true, data, options, parent)
{
    // Each of the three address-book lists keeps its own layouts and position.
    if (functionCode != 17)
        setObjectName(objectName() + QString::number(functionCode));
    PanelInfo = new InfoPanel(this);
    tsTodos = PanelInfo->addPage(QStringLiteral("tsTodos"), QStringLiteral("Información completa"));
    tsNotas = PanelInfo->addPage(QStringLiteral("tsNotas"), QStringLiteral("Notas"));
    PanelInfo->addMenuSeparator();
    tsNinguna = PanelInfo->addPage(QStringLiteral("tsNinguna"), QStringLiteral("&Ninguna"));
    const QColor infoColour = options.value(QStringLiteral("edColorControlesInfo")).value<QColor>();
    cxVerticalGrid = InfoPanel::recordTree(tsTodos, 200, infoColour);
    InfoPanel::recordMenu(cxVerticalGrid, Schema::singularName(functionCode));
    memoNotas = new QPlainTextEdit(tsNotas);
    memoNotas->setObjectName(QStringLiteral("mNotas"));
    memoNotas->setReadOnly(true);
    memoNotas->setToolTip(QStringLiteral("Notas"));
    (new QVBoxLayout(tsNotas))->addWidget(memoNotas);
    QPalette notesLook = memoNotas->palette();
    notesLook.setColor(QPalette::Base, infoColour);
    memoNotas->setPalette(notesLook);
    // The tree is filled only while its page is current, so a change of page must fill it too.
    connect(PanelInfo, &InfoPanel::pageChanged, this, &TFormAgenda::fillVerticalGrid);
    connect(dataSet(), &DataSet::currentChanged, this, &TFormAgenda::refreshInfo);
    connect(dataSet(), &DataSet::dataReset, this, &TFormAgenda::refreshInfo);
    connect(dataSet(), &DataSet::rowChanged, this, &TFormAgenda::refreshInfo);
}

TFormAgenda::~TFormAgenda()
{
    // The base restores the table's state after this window's members are gone: the panel must not answer it.
    disconnect(dataSet(), nullptr, this, nullptr);
}

void TFormAgenda::fillVerticalGrid()
{
    // Emptied while hidden, which spares building it for each record the user passes.
    if (PanelInfo->currentPage() != tsTodos) {
        cxVerticalGrid->clear();
        return;
    }
    const QList<InfoPanel::Category> categories = {
        {Schema::singularName(functionCode()), {"sNombre", "sCodigoCliente", "sId", "sContacto"}},
        {QStringLiteral("Communication"), {"sTelefono", "sMovil", "sFax", "sEmail", "sWeb"}},
        {QStringLiteral("Address"), {"mDireccion", "sCodigo", "sPoblacion", "sProvincia", "sPais"}},
        {QStringLiteral("Miscelaneous"), {"mNotas", "FechaModif", "FechaCreacion"}},
    };
    InfoPanel::fillRecord(cxVerticalGrid, dataSet(), categories, [this](const QString &field, const QString &text) -> QWidget * {
        const bool phone = field == QLatin1String("sTelefono") || field == QLatin1String("sMovil") || field == QLatin1String("sFax");
        const bool address = field == QLatin1String("sEmail") || field == QLatin1String("sWeb");
        if (!phone && !address)
            return nullptr;
        auto *button = new QToolButton(cxVerticalGrid);
        button->setObjectName(QStringLiteral("Btn") + field);
        button->setIcon(Icons::standard(phone ? QStyle::SP_MediaPlay : QStyle::SP_ArrowForward));
        button->setAutoRaise(true);
        // dial reads the number at the click; the other button opens the text it was given when
        // the tree was filled.
        if (phone)
            connect(button, &QToolButton::clicked, this, [this, field] { dial(field); });
        else
            connect(button, &QToolButton::clicked, this, [text] { Utilidades::abrirDocumento(text); });
        return button;
    });
}

void TFormAgenda::refreshInfo()
{
    DataSet *ds = dataSet();
    // In a state other than Browse the panel keeps what it showed.
    if (!ds || !ds->isOpen() || ds->state() != DataSet::Browse)
        return;
    // A negative recNo means no current record; the notes are then emptied rather than left from
    // the last one.
    const QString notes = ds->recNo() >= 0 ? ds->value(QStringLiteral("mNotas")).toString() : QString();
    PanelInfo->setMark(tsNotas, !notes.isEmpty());
    memoNotas->setPlainText(QString(notes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (options().flag(7385))
        PanelInfo->followContent({QStringLiteral("tsNotas")});
    fillVerticalGrid();
}

void TFormAgenda::dial(const QString &numberField)
{
    DataSet *ds = dataSet();
    if (!ds || ds->recNo() < 0)
        return;
    dialer.dial(ds->value(QStringLiteral("sNombre")).toString(), ds->value(numberField).toString());
}

void TFormAgenda::showEvent(QShowEvent *event)
{
    // A show event also comes when a window is restored or shown again; the page the user chose
    // must survive that.
    const bool first = !m_infoShown;
    tFormMdi::showEvent(event);
    if (!first)
        return;
    m_infoShown = true;
    const Remembered &r = remembered(functionCode());
    // Needs both the option and an earlier close in this run: without the latter, page 0 and
    // height 0 are mere defaults.
    if (options().value(QStringLiteral("chbParamVentanas")).toBool() && r.closedBefore)
        PanelInfo->restore(r.page, r.height);
    else
        PanelInfo->showFirstPage();
    // Comes last so that the tree is built for the page just chosen.
    refreshInfo();
}

void TFormAgenda::done(int result)
{
    // Stored whether or not the option is on, since the option is read at the next showing. List
    // 20 finds here what 19 left; 17 has its own.
    Remembered &r = remembered(functionCode());
    r.closedBefore = true;
    r.page = PanelInfo->pcInfo->currentIndex();
    // With the panel at height 0, the height it remembers is stored instead.
    r.height = PanelInfo->panelHeight() > 0 ? PanelInfo->panelHeight() : PanelInfo->rememberedHeight();
    tFormMdi::done(result);
}
