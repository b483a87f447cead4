#pragma once

#include "datastore/TFormModuloDatos.h"

#include <QDialog>

#include <functional>

class DataBinder;
class LookupBox;
class OptionsRecord;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The editor of a catalogue entry: one dialog for adding, copying, editing and
// deleting the current record of its table. Subclasses add their boxes and rules.
class TFormEditarCatalogo : public QDialog
{
    Q_OBJECT

public:
    TFormEditarCatalogo(int functionCode, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);

    // Runs the dialog over the current record; name starts a new record's sNombre.
    int Ejecutar(tModoEdicion mode, const QString &name = {});
    // The record a new entry belongs to, by name (a contact's entity); empty when none.
    QString ownerName;
    // The key of the record the accepted dialog wrote; null when nothing was written.
    QVariant postedKey() const { return m_postedKey; }
    virtual bool Validar_Datos() { return true; }
    void Borrar_Registro();
    void BtnAceptarClick();

    int functionCode() const { return m_code; }
    DataSet *dataSet() const { return m_ds; }
    tModoEdicion mode() const { return m_mode; }
    bool isShownForEditing() const { return m_shown; }
    virtual QString singularName() const;
    // The list's twin that the editor writes through when the list itself is read-only; null otherwise.
    Query *liveTwin() const { return m_live; }

    // How the dialog is run modally: tests drive the dialog through this.
    static std::function<int(QDialog &)> runModal;
    // Runs an action of the main window by name (the buttons that open another list).
    static std::function<void(const QString &)> runMainAction;
    // Opens a catalogue's list from an editor's button; the boxes over it read their lists again.
    static void openCatalogue(const QString &action, std::initializer_list<LookupBox *> boxes);

    QWidget *PanelDatos;
    QWidget *PanelBotones;
    QPushButton *BtnAceptar;
    QPushButton *BtnCancelar;
    QLineEdit *edNombre;
    QPlainTextEdit *mNotas = nullptr;
    DataBinder *binder;

protected:
    QFormLayout *form;
    TFormModuloDatos *m_data;
    OptionsRecord &m_options;

    // Building: a name row, other rows, the notes row.
    void addNameRow(const QString &label);
    void addRow(const QString &label, QWidget *field, QWidget *buddy = nullptr);
    void addNotesRow(const QString &label = QStringLiteral("&Notas"));
    QLineEdit *addBoxRow(const QString &name, const QString &label, const QString &field);   // a text box bound to a field
    QToolButton *clearButton(const QString &name);          // "Clear the field contents"

    // Hooks of the members.
    virtual bool acceptAllowed() const;                     // the Accept-button rule
    bool hasName() const;                                   // a name that is more than spaces
    virtual bool acceptRuleOnShow() const { return true; }
    virtual void afterInsert(const QString &name);          // a new record has just been inserted
    virtual void beforeRun() {}                               // Ejecutar begins, the mode is set
    virtual bool deleteRefused() { return false; }            // said to the user before any question
    virtual void beforeShow() {}
    virtual void afterShow() {}
    virtual QString addCaption() const { return QStringLiteral("New "); }
    void acceptRule();
    bool allowed(int right) const;

    void done(int result) override;

private:
    bool openLiveTwin(tModoEdicion mode);
    int m_code;
    DataSet *m_list;
    Query *m_live = nullptr;
    DataSet *m_ds;
    tModoEdicion m_mode = meEditar;
    bool m_shown = false;
    QVariant m_postedKey;
};

// Catalogue editors by function code (groups, types, projects, authors, languages,
// file types, storage types, countries, clients and the address book).
TFormEditarCatalogo *crearEditorCatalogo(int functionCode, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);

// The entry point of the lookup boxes of other editors: a typed name not in the
// list is offered to the catalogue's editor; accepted, it becomes the box's choice.
// ownerName: the record the new entry belongs to (a contact's entity), by name.
void Crear_Desde_Lookup(int functionCode, LookupBox *box, const QString &text, TFormModuloDatos *data, OptionsRecord &options,
                        const QString &ownerName = {});
