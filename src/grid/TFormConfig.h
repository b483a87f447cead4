#pragma once

#include <QDialog>

class Engine;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Table;
class TcxGrid;

// The user's named table configurations of one grid: pick one to restore, edit or delete.
class TFormConfig : public QDialog
{
    Q_OBJECT

public:
    TFormConfig(Engine &engine, int user, const QString &form, const QString &component, const QString &pluralName,
                QWidget *parent = nullptr);
    ~TFormConfig() override;

    Table *TblConfig;
    TcxGrid *grid;
    QPushButton *BtnRestaurar;
    QPushButton *BtnModificar;
    QPushButton *BtnEliminar;
    qint64 chosenId() const;      // the row to restore once accepted
    void restoreSelected();       // "&Restaurar la configuración seleccionada"
    void editSelected();          // the editor in mode 1: a new name or notes
    void deleteSelected();        // the editor in mode 3, then the delete question
    // The steps behind the two: the current row takes the name and notes (false when another
    // configuration of the view has that name), or goes after the delete question.
    bool renameCurrent(const QString &name, const QString &notes);
    bool deleteCurrent();

private:
    void updateButtons();
    Engine &m_engine;
    int m_user;
    QString m_form, m_component;
};

// The editor of a named configuration: 1 edit, 2 new (from the grid menu), 3 delete.
class TFormEditarConfig : public QDialog
{
    Q_OBJECT

public:
    TFormEditarConfig(int mode, Engine &engine, int user, const QString &form, const QString &component, QWidget *parent = nullptr);

    QComboBox *luNombre;          // the name, with the names already saved (mode 2)
    QLineEdit *edNombre;          // the name (modes 1 and 3)
    QPlainTextEdit *mNotas;
    QPushButton *BtnAceptar;
    QString name() const;
    QString notes() const;
    void setCurrent(qint64 id, const QString &name, const QString &notes);   // modes 1 and 3
    bool overwriting() const { return m_overwrite; }
    void accept() override;

private:
    int m_mode;
    Engine &m_engine;
    int m_user;
    QString m_form, m_component;
    bool m_overwrite = false;
    qint64 m_currentId = -1;
};
