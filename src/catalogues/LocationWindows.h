#pragma once

#include "catalogues/TFormEditarCatalogo.h"
#include "grid/tFormMdi.h"

#include <QTreeWidget>

class QTabWidget;
class QComboBox;

// The locations as a tree: each row under its parent (pPadre), the top rows
// under none. Rows whose parents loop are shown at the top so none is lost.
namespace LocationTree {
void fill(QTreeWidget *tree, DataSet &ds, const QStringList &columns);
QTreeWidgetItem *itemOfKey(QTreeWidget *tree, const QVariant &key);
// Whether placing location id under newParent would put it under itself.
bool wouldLoop(DataSet &ds, const QVariant &id, const QVariant &newParent);
}

// A tree of the locations whose rows can be dropped onto another row to become its child.
class TcxTreeList : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TcxTreeList(QWidget *parent = nullptr);
    std::function<void(const QVariant &key, const QVariant &newParent)> moved;

protected:
    void dropEvent(QDropEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
};

class TFormEditarUbicacion : public TFormEditarCatalogo
{
    Q_OBJECT
public:
    TFormEditarUbicacion(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);

    QLineEdit *edCodigo;
    QLineEdit *edNivelPadre;
    QToolButton *BtnSelecUbicacion;
    QToolButton *BtnLimpiarPadre;
    bool crearHijo = false;           // set by "Añadir registro hijo", cleared on close

    void selectParent();              // the selector; a chosen location becomes the parent
    void clearParent();

protected:
    void beforeRun() override;
    bool deleteRefused() override;    // a location that holds others is refused before it is asked about
    void afterInsert(const QString &text) override;
    void beforeShow() override;
    void afterShow() override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString fullNameOf(const QVariant &key);
    QString m_parentText;
    QVariant m_childParent;
};

// The location selector: a tree of the full names; the chosen key, or -1.
class TFormSelecUbicacion : public QDialog
{
    Q_OBJECT
public:
    TFormSelecUbicacion(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
    ~TFormSelecUbicacion() override;
    static bool select(TFormModuloDatos *data, OptionsRecord &options, qint64 &key, QString &fullName, QWidget *parent = nullptr);

    QTreeWidget *tree;
    QPushButton *BtnAceptar;
    QPushButton *BtnCancelar;
    qint64 chosenKey() const;

private:
    DataSet *m_table;
};

// The list of locations (function 10): a tree instead of a grid.
class TFormUbicaciones : public tFormMdi
{
    Q_OBJECT
public:
    TFormUbicaciones(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);

    TcxTreeList *cxTreeList;
    QAction *AccCrearHijo;
    TFormEditarUbicacion *editor;
    QMenu *MenuArbol;

    void refill();
    void runEditor(int action);       // 0 add, 1 edit, 2 copy, 3 delete, 5 add a child

private:
    bool m_holdUpdates = false;
    bool m_expandedOnce = false;
};

// The storage-medium editor (function 13).
class TFormEditarSoporte : public TFormEditarCatalogo
{
    Q_OBJECT
public:
    TFormEditarSoporte(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);

    QTabWidget *PageControl;
    QWidget *tsDatos, *tsUbicacion;
    LookupBox *luTipoSoporte;
    QToolButton *BtnTipoSoporte, *BtnLimpiarTipoSoporte;
    QLineEdit *edIdentificacion;
    QToolButton *BtnEtiqueta, *BtnLimpiarEtiqueta;
    QComboBox *DriveComboBox;
    QPlainTextEdit *mEtiqueta;
    QLineEdit *edCopias;
    LookupBox *luUbicacionCodigo, *luUbicacion;
    QToolButton *BtnSelecUbicacion, *BtnLimpiarCodigo, *BtnUbicaciones, *BtnLimpiarUbicacion;
    QComboBox *cbUbicacion2;

    void showDrives();
    void chooseDrive(int index);      // the identification of the chosen drive
    void clearIdentification();
    void rebuildAdditionalList();     // the additional texts used with the chosen location
    void updateLocationMark();

protected:
    void beforeShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_additionalStale = true;
};
