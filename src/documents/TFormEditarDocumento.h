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

// The dialog in which one document is viewed, added (also as a copy), edited or deleted. Its pages of
// loan, purchase and state, location and file, notes, text document and image are shared with the
// register entry's editor.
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
    virtual bool deleteRecord();          // the deletion procedure; true when deleted
    void selectFile(const QString &path); // the attached file: folder, name and storage medium
    void clearFile();
    bool loadImage(const QString &path);
    void deleteImage();
    void projectChanged();                // the project's client rule
    virtual void updateMarks();
    QString folderText() const;
    int functionCode() const { return m_code; }

    QTabWidget *PageControl;
    QWidget *tsDatos = nullptr, *tsAutor = nullptr, *tsAdicional, *tsUbicacion, *tsNotas, *tsDocumento, *tsImagen;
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
    QPushButton *BtnDocRtf;
    QLabel *LblDocRtf;
    QLabel *Imagen, *LblTamanoImagen;
    QPushButton *BtnBuscarImagen, *BtnEliminarImagen;
    QToolButton *BtnFich, *BtnLimpiarUbicacionLogica, *BtnAccion, *BtnSelecUbicacion;
    QPushButton *BtnAceptar, *BtnCancelar;
    QToolButton *BtnPrimero, *BtnAnterior, *BtnSiguiente, *BtnUltimo;

protected:
    // The shared pages and buttons, over the list and live queries of the function.
    TFormEditarDocumento(int functionCode, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent);
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // What an editor of another kind of record changes.
    virtual QString captionFor(tModoEdicion mode, bool copy) const;
    virtual void initNewRecord(bool copying);      // a new record was just inserted
    virtual bool presetsProject() const { return presetFilters.proyecto >= 0; }
    virtual void afterShowRecord() {}
    virtual bool validate();                       // the checks before saving
    virtual bool postRecord();                     // writes the record; false keeps the dialog open
    virtual void afterAccepted() {}

    // Building and checking.
    QWidget *page(const QString &name, const QString &caption, int at = -1);
    QLineEdit *textBox(QWidget *page, const char *name, const char *caption, const char *field);
    void connectProjectRule();
    bool requireText(QLineEdit *box, QWidget *page);   // "This field can not be empty" on its page
    void showPage(QWidget *page);
    bool filled(const QString &field) const;
    bool anyFilled(std::initializer_list<const char *> fields) const;
    void setMark(QWidget *page, bool on);
    void showRecord();
    void showDocRtf();

    TFormModuloDatos *m_data;
    OptionsRecord &m_options;
    int m_code;
    Query *m_list, *m_live;
    DataSet *m_ds = nullptr;
    DataBinder *m_binder;
    tModoEdicion m_mode = meVer;
    bool m_shown = false;
    bool m_userChanged = false;   // the user changed something since the dialog showed the record
    QString m_folder;
    LookupBox *lookup(QWidget *page, const QString &name, const QString &caption, int code, DataSet *list, const QString &keyField,
                      const QString &listField = QStringLiteral("sNombre"), const QString &catalogueAction = {});
    QLineEdit *dateBox(const QString &name, const QString &field, const QString &title);
    virtual void changed();

private:
    void chainPageFields();         // the Tab order of each page follows its rows
    bool m_fieldsChained = false;
    void showImage();
    void updateOpenButton();
    void rebuildAdditional();

    bool m_additionalStale = true;
    QList<QLabel *> m_titles;
    QList<QWidget *> m_catalogueButtons;
};
