#pragma once

#include "datastore/TFormModuloDatos.h"
#include "documents/DocumentFilters.h"

#include <QDialog>

#include <functional>

class DataBinder;
class LookupBox;
class OptionsRecord;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolButton;
class tBotonFecha;

// The dialog in which one document is viewed, added (also as a copy), edited or deleted.
class TFormEditarDocumento : public QDialog
{
    Q_OBJECT

public:
    TFormEditarDocumento(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
    ~TFormEditarDocumento() override;

    int Ejecutar(tModoEdicion mode, bool copy = false);
    tModoEdicion mode() const { return m_mode; }
    DataSet *dataSet() const { return m_ds; }
    // The list's global filters: a new document takes their project, client and group.
    DocumentFilters::State presetFilters;

    // Chooses the attached file and the picture; replaceable for tests.
    static std::function<QString(QWidget *, const QString &title, const QString &folder, const QString &filter)> chooseFile;

    void BtnAceptarClick();
    bool deleteRecord();                  // the deletion procedure; true when deleted
    void selectFile(const QString &path); // the attached file: folder, name and storage medium
    void clearFile();
    bool loadImage(const QString &path);
    void deleteImage();
    void projectChanged();                // the project's client rule
    void updateMarks();
    QString folderText() const;

    QTabWidget *PageControl;
    QWidget *tsDatos, *tsAutor, *tsAdicional, *tsUbicacion, *tsNotas, *tsDocumento, *tsImagen;
    QLineEdit *edNombre, *edSubtitulo, *edCodigo, *edNumero, *edVersion, *edRevision, *edPaginas, *edVolumenes, *edCopias,
        *edCopyright, *edISBN, *edPrecioCompra, *edPrestadoA, *edFechaPrestamo, *edFechaLimite, *edDirectorio, *edFichero;
    QCheckBox *chbConfidencial;
    LookupBox *luTipoDoc, *luGrupo, *luProyecto, *luCliente, *luIdioma, *luCentroCompra, *luEditorial, *luUbicacion,
        *luUbicacionCodigo, *luSoporte;
    LookupBox *luPersona[5];
    QLineEdit *edFechaPersona[5];
    QLineEdit *edFechaCompra, *edFechaCaducidad, *edFechaDestruccion;
    QComboBox *cbUbicacion2;
    QPlainTextEdit *mNotas;
    QTextEdit *mDocRtf;
    QLabel *Imagen, *LblTamanoImagen;
    QPushButton *BtnBuscarImagen, *BtnEliminarImagen;
    QToolButton *BtnFich, *BtnLimpiarUbicacionLogica, *BtnAccion, *BtnSelecUbicacion;
    QPushButton *BtnAceptar, *BtnCancelar;
    QToolButton *BtnPrimero, *BtnAnterior, *BtnSiguiente, *BtnUltimo;

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *page(const QString &name, const QString &caption);
    LookupBox *lookup(QWidget *page, const QString &name, const QString &caption, int code, DataSet *list, const QString &keyField,
                      const QString &listField = QStringLiteral("sNombre"), const QString &catalogueAction = {});
    QLineEdit *dateBox(const QString &name, const QString &field, const QString &title);
    void changed();
    void showRecord();
    void showImage();
    void updateOpenButton();
    void rebuildAdditional();

    TFormModuloDatos *m_data;
    OptionsRecord &m_options;
    DataSet *m_ds = nullptr;
    DataBinder *m_binder;
    tModoEdicion m_mode = meVer;
    bool m_shown = false;
    bool m_additionalStale = true;
    QString m_folder;
    QList<QLabel *> m_titles;
    QList<QWidget *> m_catalogueButtons;
};
