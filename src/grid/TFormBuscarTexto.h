#pragma once

#include "grid/TextSearch.h"

#include <QDialog>

class DataSet;
class QCheckBox;
class QComboBox;
class QPushButton;

// The search dialog of the list windows: the text, the field to look in and how to compare.
// One instance for the program; the texts searched before stay in its list.
class TFormBuscarTexto : public QDialog
{
    Q_OBJECT

public:
    explicit TFormBuscarTexto(QWidget *parent = nullptr);
    static TFormBuscarTexto *instance();

    // Prepares the dialog for a list (its fields are listed again only when the list changed).
    void prepare(const DataSet &ds, const QString &pluralName, const QStringList &excluded, const SearchRequest &last);
    SearchRequest request() const;
    void remember(const QString &text);

    QComboBox *cbCampoBusqueda;
    QComboBox *cbTextoBuscado;
    QCheckBox *chbTextoExacto, *chbCaseSensitive, *chbBuscarDesdeInicio;
    QPushButton *BtnAceptar, *BtnCancelar;

private:
    const DataSet *m_listed = nullptr;
};
