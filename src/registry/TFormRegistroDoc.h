#pragma once

#include "documents/RecordListWindow.h"
#include "registry/RegisterFilters.h"

class TFormEditarRegistroDoc;

// The correspondence register: the page of the main window with the register's global filters,
// the information panel and the entry editor behind its commands.
class TFormRegistroDoc : public RecordListWindow
{
    Q_OBJECT

public:
    TFormRegistroDoc(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
    ~TFormRegistroDoc() override;

    // Global filters.
    QComboBox *cbFiltroRespuesta = nullptr, *luGrupo = nullptr, *cbFiltroEstado = nullptr, *cbFiltroTipo = nullptr,
              *cbFiltroFecha = nullptr, *cbFiltroAnio = nullptr;
    QToolButton *BtnSupFiltroRespuesta, *BtnSupFiltroGrupo, *BtnSupFiltroEstado, *BtnSupFiltroTipo, *BtnSupFiltroFecha,
        *BtnSupFiltroAnio;
    RegisterFilters::State filters() const;
    int warningDays() const;            // days before a pending reply counts as due soon
    Q_INVOKABLE void optionsChanged();  // the display options again: "Pending and close" counts from the new days

    // Commands.
    QToolBar *tbRegistroDoc;
    QAction *AccVer, *AccEditar, *AccCrearEntrada, *AccCrearSalida, *AccCrearRespuesta, *AccCopiar, *AccEliminar;
    QMenu *MenuRegistroDoc;
    // The window's editor, made the first time it is needed (one per window).
    TFormEditarRegistroDoc *editor();
    // direction: 1 incoming, 2 outgoing, -1 from the current entry (a reply takes the other one).
    void runEditor(tModoEdicion mode, int direction = -1, bool copy = false);

    // The marks of a cell: pending replies due soon (maroon) or due (red), besides the loan marks.
    QVariant cellLook(int row, const QString &field, int role) const;

protected:
    QString filterText() const override;
    int activeFilters() const override { return filters().count(); }
    QString firstLine(const QString &sort) const override { return RegisterFilters::firstLine(sort); }
    QList<QPair<QString, QStringList>> recordCategories() const override;
    QString summaryHtml() const override;

    void filtersChanged() override;

private:
    TFormEditarRegistroDoc *m_editor = nullptr;
    void updateAddCommands();           // with a type filter, only the add command of that direction
    void followSharedCommands();
};
