#pragma once

#include "documents/DocumentFilters.h"
#include "documents/RecordListWindow.h"

class TFormEditarDocumento;

// The list of documents: the page of the main window with the global filters,
// the information panel and the document editor behind its commands.
class TFormDocumentos : public RecordListWindow
{
    Q_OBJECT

public:
    TFormDocumentos(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);

    // Global filters.
    QComboBox *luCliente, *luGrupo, *luProyecto, *cbFiltroEstado, *cbFiltroFecha, *cbFiltroAnio;
    QToolButton *BtnSupFiltroCliente, *BtnSupFiltroGrupo, *BtnSupFiltroEstado, *BtnSupFiltroProyecto, *BtnSupFiltroFecha,
        *BtnSupFiltroAnio;
    DocumentFilters::State filters() const;

    // Commands.
    QToolBar *tbDocumentos;
    QAction *AccVer, *AccEditar, *AccCrear, *AccCopiar, *AccEliminar;
    // The window's editor, made the first time it is needed (one per window).
    TFormEditarDocumento *editor();
    void runEditor(tModoEdicion mode, bool copy = false);
    QMenu *MenuDocumentos;

    // Marks of loans due and expired documents: (colour, bold) of a cell, invalid when unmarked.
    static QVariant markOf(const QString &field, const QVariant &value, const QDate &today, int warningDays, int role);

protected:
    QString filterText() const override;
    int activeFilters() const override { return filters().count(); }
    QString firstLine(const QString &sort) const override { return DocumentFilters::firstLine(sort); }
    QString cardSort() const override { return QStringLiteral("sNombre ASC"); }
    QList<QPair<QString, QStringList>> recordCategories() const override;
    QString summaryHtml() const override;
private:
    TFormEditarDocumento *m_editor = nullptr;
};
