#include "catalogues/AgendaWindow.h"

#include "common/Schema.h"
#include "datastore/TFormModuloDatos.h"
#include "shell/OptionsRecord.h"
#include "shell/TcxGrid.h"
#include "shell/Utilidades.h"

#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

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
    PanelInfo = new QWidget(this);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    auto *box = new QVBoxLayout(PanelInfo);
    box->setContentsMargins(0, 0, 0, 0);
    pcInfo = new QTabWidget(PanelInfo);
    pcInfo->setObjectName(QStringLiteral("pcInfo"));
    pcInfo->setTabPosition(QTabWidget::South);
    box->addWidget(pcInfo);
    tsTodos = new QWidget(pcInfo);
    tsTodos->setObjectName(QStringLiteral("tsTodos"));
    cxVerticalGrid = new QTreeWidget(tsTodos);
    cxVerticalGrid->setObjectName(QStringLiteral("cxVerticalGrid"));
    cxVerticalGrid->setColumnCount(3);
    cxVerticalGrid->setHeaderHidden(true);
    cxVerticalGrid->setColumnWidth(0, 150);
    cxVerticalGrid->setColumnWidth(1, 200);
    cxVerticalGrid->setColumnWidth(2, 28);
    cxVerticalGrid->header()->setStretchLastSection(false);
    (new QVBoxLayout(tsTodos))->addWidget(cxVerticalGrid);
    tsNotas = new QWidget(pcInfo);
    tsNotas->setObjectName(QStringLiteral("tsNotas"));
    memoNotas = new QPlainTextEdit(tsNotas);
    memoNotas->setObjectName(QStringLiteral("mNotas"));
    memoNotas->setReadOnly(true);
    memoNotas->setToolTip(QStringLiteral("Notas"));
    (new QVBoxLayout(tsNotas))->addWidget(memoNotas);
    tsNinguna = new QWidget(pcInfo);
    tsNinguna->setObjectName(QStringLiteral("tsNinguna"));
    pcInfo->addTab(tsTodos, QStringLiteral("Información completa"));
    pcInfo->addTab(tsNotas, QStringLiteral("Notas"));
    pcInfo->addTab(tsNinguna, QStringLiteral("Ninguna"));
    const QColor infoColour = options.value(QStringLiteral("edColorControlesInfo")).value<QColor>();
    for (QWidget *w : {static_cast<QWidget *>(cxVerticalGrid), static_cast<QWidget *>(memoNotas)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, infoColour);
        w->setPalette(p);
    }

    MenuInfo = new QMenu(this);
    MenuInfo->setObjectName(QStringLiteral("MenuInfo"));
    const char *items[] = {"Información completa", "Notas", nullptr, "&Ninguna"};
    int page = 0;
    for (const char *item : items) {
        if (!item) {
            MenuInfo->addSeparator();
            continue;
        }
        QAction *a = MenuInfo->addAction(QString::fromUtf8(item));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, page] { selectPage(page); });
        ++page;
    }
    pcInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pcInfo, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { MenuInfo->popup(pcInfo->mapToGlobal(p)); });
    AccVentanaInfo = new QAction(QStringLiteral("Ventana de In&formación"), this);
    AccVentanaInfo->setObjectName(QStringLiteral("AccVentanaInfo"));
    AccVentanaInfo->setToolTip(QStringLiteral("Seleccionar la siguiente ventana de información"));
    AccVentanaInfo->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    addAction(AccVentanaInfo);
    connect(AccVentanaInfo, &QAction::triggered, this, [this] { selectPage(-1); });
    connect(pcInfo, &QTabWidget::currentChanged, this, &TFormAgenda::pageChanged);

    setInfoPanel(PanelInfo);
    Splitter->setSizes({300, 160});
    connect(dataSet(), &DataSet::currentChanged, this, &TFormAgenda::refreshInfo);
    connect(dataSet(), &DataSet::dataReset, this, &TFormAgenda::refreshInfo);
    connect(dataSet(), &DataSet::rowChanged, this, &TFormAgenda::refreshInfo);
}

TFormAgenda::~TFormAgenda() = default;

int TFormAgenda::panelHeight() const
{
    return PanelInfo->isHidden() ? 0 : Splitter->sizes().value(1);
}

void TFormAgenda::selectPage(int index)
{
    const int last = pcInfo->count() - 1;
    if (index < 0)
        index = pcInfo->currentIndex() >= last ? 0 : pcInfo->currentIndex() + 1;
    index = std::min(index, last);
    const QSignalBlocker block(pcInfo);
    pcInfo->setCurrentIndex(index);
    if (index == last) {
        if (!PanelInfo->isHidden() && Splitter->sizes().value(1) > 0)
            m_rememberedHeight = Splitter->sizes().value(1);
        PanelInfo->hide();     // the splitter's handle goes with it
    } else if (PanelInfo->isHidden()) {
        PanelInfo->show();
        const int total = Splitter->sizes().value(0) + std::max(m_rememberedHeight, 0);
        Splitter->setSizes({std::max(total - m_rememberedHeight, 50), m_rememberedHeight > 0 ? m_rememberedHeight : 160});
    }
    pageChanged();
    cxGrid->setFocus();
}

void TFormAgenda::pageChanged()
{
    const int page = pcInfo->currentIndex();
    const QList<QAction *> items = MenuInfo->actions();
    int i = 0;
    for (QAction *a : items)
        if (!a->isSeparator())
            a->setChecked(i++ == page);
    fillVerticalGrid();
}

void TFormAgenda::fillVerticalGrid()
{
    cxVerticalGrid->clear();
    DataSet *ds = dataSet();
    if (pcInfo->currentWidget() != tsTodos || !ds || !ds->isOpen() || ds->recNo() < 0)
        return;
    struct Category
    {
        QString caption;
        QStringList fields;
    };
    const QList<Category> categories = {
        {Schema::singularName(functionCode()), {"sNombre", "sCodigoCliente", "sId", "sContacto"}},
        {QStringLiteral("Communication"), {"sTelefono", "sMovil", "sFax", "sEmail", "sWeb"}},
        {QStringLiteral("Address"), {"mDireccion", "sCodigo", "sPoblacion", "sProvincia", "sPais"}},
        {QStringLiteral("Miscelaneous"), {"mNotas", "FechaModif", "FechaCreacion"}},
    };
    for (const Category &c : categories) {
        auto *category = new QTreeWidgetItem(cxVerticalGrid, {c.caption});
        QFont bold = category->font(0);
        bold.setBold(true);
        category->setFont(0, bold);
        for (const QString &field : c.fields) {
            const Field *f = ds->field(field);
            if (!f)
                continue;
            QString text = ds->value(field).toString();
            if (f->type == FieldType::Memo)
                text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            auto *row = new QTreeWidgetItem(category, {f->label(), text});
            row->setData(0, Qt::UserRole, field);
            const bool phone = field == QLatin1String("sTelefono") || field == QLatin1String("sMovil") || field == QLatin1String("sFax");
            const bool address = field == QLatin1String("sEmail") || field == QLatin1String("sWeb");
            if (phone || address) {
                auto *button = new QToolButton(cxVerticalGrid);
                button->setObjectName(QStringLiteral("Btn") + field);
                button->setIcon(style()->standardIcon(phone ? QStyle::SP_MediaPlay : QStyle::SP_ArrowForward));
                button->setAutoRaise(true);
                if (phone)
                    connect(button, &QToolButton::clicked, this, [this, field] { dial(field); });
                else
                    connect(button, &QToolButton::clicked, this, [text] { Utilidades::abrirDocumento(text); });
                cxVerticalGrid->setItemWidget(row, 2, button);
            }
        }
    }
    cxVerticalGrid->expandAll();
}

void TFormAgenda::refreshInfo()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->isOpen() || ds->state() != DataSet::Browse)
        return;
    const bool notes = ds->recNo() >= 0 && !ds->value(QStringLiteral("mNotas")).toString().isEmpty();
    const int notesPage = pcInfo->indexOf(tsNotas);
    pcInfo->setTabIcon(notesPage, notes ? style()->standardIcon(QStyle::SP_FileIcon) : QIcon());
    memoNotas->setPlainText(ds->recNo() >= 0 ? ds->value(QStringLiteral("mNotas")).toString().replace(QStringLiteral("\r\n"),
                                                                                                   QStringLiteral("\n"))
                                             : QString());
    // The notes page is the only page of this panel with a content mark, so there is no other page to move to.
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
    const bool first = !m_infoShown;
    tFormMdi::showEvent(event);
    if (!first)
        return;
    m_infoShown = true;
    const Remembered &r = remembered(functionCode());
    if (options().value(QStringLiteral("chbParamVentanas")).toBool() && r.closedBefore) {
        m_rememberedHeight = r.height;
        if (r.height > 0)
            Splitter->setSizes({std::max(Splitter->height() - r.height, 50), r.height});
        selectPage(r.page);
    } else {
        selectPage(0);
    }
    refreshInfo();
}

void TFormAgenda::done(int result)
{
    Remembered &r = remembered(functionCode());
    r.closedBefore = true;
    r.page = pcInfo->currentIndex();
    r.height = PanelInfo->isHidden() ? m_rememberedHeight : Splitter->sizes().value(1);
    tFormMdi::done(result);
}
