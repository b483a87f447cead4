#pragma once

#include <QDialog>

class Engine;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

// Finds a record by a text contained in its name field; the list narrows as the user types.
class TFormLocalizarRegistro : public QDialog
{
    Q_OBJECT

public:
    TFormLocalizarRegistro(Engine &engine, const QString &pluralName, const QString &table, const QString &nameField,
                           const QString &label, const QString &condition, QWidget *parent = nullptr);

    QLineEdit *edTexto;
    QListWidget *GridDatos;
    QLabel *PanelNumReg;
    QPushButton *BtnAceptar;
    qint64 selectedId() const;     // -1 when none
    void refill();                 // runs the query for the current text

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Engine &m_engine;
    QString m_table, m_field, m_condition;
    QTimer *m_timer;
};
