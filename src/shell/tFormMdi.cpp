/*
 * Builds a list window around the data set that the data module hands out for a function code, and
 * keeps its layout and place between runs. The constructor opens the data and lays out title, grid
 * and counter; the first showEvent then loads the stored grid layout and screen position, and
 * done() writes both back. The object name ties the two ends together, being the key of the stored
 * layout and the section name in the position file.
 */
#include "shell/tFormMdi.h"

#include "common/ProgramDir.h"
#include "common/Schema.h"
#include "common/tExcepcion.h"
#include "datastore/DataSetModel.h"
#include "datastore/TFormModuloDatos.h"
#include "shell/GridLayouts.h"
#include "shell/OptionsRecord.h"
#include "shell/TcxGrid.h"

#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

namespace {
// Drops the first two characters of the table name: a table called "T_Orders" would give
// "FormOrders". Changing the result orphans layouts and positions already stored under the old
// name.
QString formName(int code)
{
    QString table = Schema::tableOfFunction(code);
    return QStringLiteral("Form") + table.mid(2);
}
}

QString tFormMdi::positionsFile()
{
    return ProgramDir::fileBesideProgram(QStringLiteral(".ini"));
}

tFormMdi::tFormMdi(int functionCode, bool modal, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent)
    : QDialog(parent), m_code(functionCode), m_modal(modal), m_data(data), m_options(options), m_dataSet(data->DataSet_Funcion(functionCode))
{
    setObjectName(formName(functionCode));
    // Taken before the data set is opened or sorted here, so the destructor can hand it back as
    // the modal window found it.
    if (modal && m_dataSet)
        m_savedState = TableUtils::saveState(*m_dataSet);
    setWindowTitle(Schema::pluralName(functionCode));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(300, 200);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    cxLblTitulo = new QLabel(QLatin1Char(' ') + Schema::pluralName(functionCode), this);
    cxLblTitulo->setObjectName(QStringLiteral("cxLblTitulo"));
    QFont f = cxLblTitulo->font();
    f.setPointSize(11);
    cxLblTitulo->setFont(f);
    QPalette p = cxLblTitulo->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    cxLblTitulo->setPalette(p);
    cxLblTitulo->setVisible(options.flag(709));
    layout->addWidget(cxLblTitulo);
    try {
        // A failure to open is reported and construction goes on, so the window still appears,
        // with its grid and counter.
        if (m_dataSet && !m_dataSet->isOpen())
            m_dataSet->open();
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    cxGrid = new TcxGrid(m_dataSet, QStringLiteral("cxGridDBTableView1"), this);
    cxGrid->title = Schema::pluralName(functionCode);
    layout->addWidget(cxGrid, 1);
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName(QStringLiteral("PanelNumReg"));
    PanelNumReg->setAutoFillBackground(true);
    QPalette np = PanelNumReg->palette();
    np.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE3));
    PanelNumReg->setPalette(np);
    layout->addWidget(PanelNumReg);
    // Connected after PanelNumReg exists, because the slot writes to it. A reset during the open
    // above is therefore missed, and showEvent fills the counter itself.
    connect(m_dataSet, &DataSet::dataReset, this, &tFormMdi::MostrarNumRegistros);
    resize(760, 480);
}

tFormMdi::~tFormMdi()
{
    if (m_modal && m_dataSet)
        TableUtils::restoreState(*m_dataSet, m_savedState);
}

void tFormMdi::MostrarNumRegistros()
{
    const int n = m_dataSet ? m_dataSet->recordCount() : 0;
    PanelNumReg->setText(QStringLiteral(" %1 records").arg(n));
}

void tFormMdi::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_firstShowDone)
        return;
    // Set before the work below, so a layout that fails to load isn't tried again when the window
    // is hidden and shown.
    m_firstShowDone = true;
    try {
        GridLayouts layouts(*m_data->engine(), m_data->serverUserRecord(), objectName());
        // The default sort goes in first so that a stored layout can replace it. Only then is the
        // sort clause read for the data set, and the finished state applied to the grid.
        cxGrid->state().applyDefaultSort(TFormModuloDatos::Orden_Defecto_Funcion(m_code));
        layouts.restoreAtFirstShow(cxGrid->state(), m_options.flag(696));
        m_dataSet->setOrderOverride(cxGrid->state().sortClause());
        cxGrid->applyState();
    } catch (const std::exception &e) {
        logSilently(QStringLiteral("Restoring the layout of ") + objectName(), e);
    }
    MostrarNumRegistros();
    if (m_options.flag(695)) {
        QSettings ini(positionsFile(), QSettings::IniFormat);
        ini.beginGroup(objectName());
        const QRect r(ini.value(QStringLiteral("Left")).toInt(), ini.value(QStringLiteral("Top")).toInt(),
                      ini.value(QStringLiteral("Width")).toInt(), ini.value(QStringLiteral("Height")).toInt());
        // A missing entry reads as 0, and a zero in any of the four values leaves the size set by
        // the constructor.
        if (r.left() && r.top() && r.width() && r.height())
            setGeometry(r);
        if (ini.value(QStringLiteral("Maximized")).toBool())
            setWindowState(Qt::WindowMaximized);
    }
}

void tFormMdi::done(int result)
{
    try {
        cxGrid->captureState();
        GridLayouts(*m_data->engine(), m_data->serverUserRecord(), objectName()).saveLast(cxGrid->state());
    } catch (const std::exception &) {
        // Keeping a layout never stops a window from closing.
    }
    if (m_options.flag(695)) {
        QSettings ini(positionsFile(), QSettings::IniFormat);
        ini.beginGroup(objectName());
        // A maximized or minimized window keeps the position stored earlier, so the file holds the
        // last normal rectangle beside the Maximized flag.
        if (windowState() == Qt::WindowNoState) {
            ini.setValue(QStringLiteral("Left"), geometry().left());
            ini.setValue(QStringLiteral("Top"), geometry().top());
            ini.setValue(QStringLiteral("Width"), geometry().width());
            ini.setValue(QStringLiteral("Height"), geometry().height());
        }
        ini.setValue(QStringLiteral("Maximized"), isMaximized());
    }
    QDialog::done(result);
}
