#include "shell/TFormPrincipal.h"

#include "datastore/DataSetModel.h"
#include "datastore/TFormModuloDatos.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>

TFormPrincipal::TFormPrincipal(TFormModuloDatos *data, QWidget *parent) : QMainWindow(parent), m_data(data)
{
    setObjectName(QStringLiteral("FormPrincipal"));
    setWindowTitle(QStringLiteral("DocumentosVek"));
    m_view = new QTableView(this);
    m_model = new DataSetModel(m_data->QryDocumentos, this);
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    setCentralWidget(m_view);
    statusBar()->addWidget(new QLabel(tr("%n document(s)", nullptr, m_data->QryDocumentos->recordCount()), this));
    resize(1100, 700);
}
