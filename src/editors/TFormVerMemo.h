#pragma once

#include <QDialog>

class DataSet;
class OptionsRecord;
class QLineEdit;
class QPlainTextEdit;

// A memo field of the current record in a large window, to read, edit, search and print.
class TFormVerMemo : public QDialog
{
    Q_OBJECT

public:
    TFormVerMemo(QPlainTextEdit *source, DataSet *ds, const QString &field, const QString &nameField, OptionsRecord &options,
                 QWidget *parent = nullptr);

    QLineEdit *edNombre;
    QPlainTextEdit *Memo;
    bool editing() const { return m_editing; }

    // Searching from the selection (a repeat from one character after it); false with the not-found message.
    bool buscar(const QString &text, bool caseSensitive, bool wholeWords, bool repeat);
    void imprimir(bool preview = true);
    QString reportTitle() const;

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *m_source;
    DataSet *m_ds;
    QString m_field, m_fieldLabel, m_table;
    OptionsRecord &m_options;
    bool m_editing;
    QString m_original;
    QString m_lastSearch;
    bool m_case = false, m_whole = false;
};

// Every memo of the program: its pop-up menu (with "&Maximizar") and, when the option
// asks, a double click that opens the memo viewer.
void Configurar_Memo(QPlainTextEdit *memo, DataSet *ds, const QString &field, OptionsRecord &options,
                     const QString &nameField = QStringLiteral("sNombre"));
