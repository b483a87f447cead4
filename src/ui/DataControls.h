#pragma once

#include "datastore/DataSet.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <optional>

#include <functional>

class QBoxLayout;
class QFormLayout;
class QCheckBox;
class QPushButton;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// A drop-down of another table's names bound to a key field of a record:
// choosing a name writes its key; a typed name that is not in the list is
// handed to notInList, which may create the entry.
class LookupBox : public QComboBox
{
    Q_OBJECT

public:
    LookupBox(DataSet *listDataSet, const QString &listField, QWidget *parent = nullptr);

    DataSet *listDataSet() const { return m_list; }
    QString listField() const { return m_listField; }
    DataSet *boundDataSet() const { return m_bound; }
    QString keyField() const { return m_keyField; }
    void bind(DataSet *record, const QString &keyField);

    void reload();                       // the list again from its dataset
    void resetToField();                 // shows the bound field's value, dropping typed text
    QVariant key() const;                // the key the box shows; null when none
    void setKey(const QVariant &key);    // writes the bound field and shows its name
    void clearKey();                     // the "Clear the field contents" buttons
    int rowOfText(const QString &text) const;   // case-insensitive, -1 when not listed

    std::function<void(LookupBox *, const QString &)> notInList;

    // A second column in the drop-down list (the contacts' position and name), each half of its width.
    void setSecondColumn(const QString &field, const QString &firstCaption, const QString &secondCaption, int width = 500);
    // Only the rows whose field holds the value; an invalid value lists every row. True when the rows changed.
    bool setRowFilter(const QString &field, const QVariant &value);
    QVariant rowFilterValue() const { return m_filterValue; }

signals:
    void keyChanged();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void commitText();
    QPointer<DataSet> m_list;
    QString m_listField;
    QPointer<DataSet> m_bound;
    QString m_keyField;
    bool m_committing = false;
    QString m_secondField, m_filterField;
    QStringList m_captions;
    QVariant m_filterValue;
};

// An amount as a user types it, in the language's way or with the keypad's point: see the rules in the
// definition. No exponent, no sign, no letters; decimals counts the figures after the decimal separator.
std::optional<double> readAmount(const QString &text, const QLocale &locale, int *decimals = nullptr);

// The box of an amount: what readAmount reads, within the range and the decimals.
class AmountValidator : public QDoubleValidator
{
public:
    AmountValidator(double bottom, double top, int decimals, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;
};

// Boxes of an editor bound to fields of a record: they show the record when
// the editor loads it and write each change into the edit buffer.
class DataBinder : public QObject
{
    Q_OBJECT

public:
    explicit DataBinder(DataSet *dataSet, QObject *parent = nullptr);
    DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(DataSet *dataSet);    // the same boxes over another record source

    // An amount's box reads what readAmount reads and shows the language's decimals, with no group separator.
    void bind(QLineEdit *box, const QString &field);
    static QLocale amountLocale();
    // A date box in the program's order of day and month (Utilidades::dateSettings) unless a format is given.
    void bindDate(QLineEdit *box, const QString &field, const QString &format = {});
    void bind(QPlainTextEdit *memo, const QString &field);
    void bind(LookupBox *box, const QString &keyField);
    void bind(QCheckBox *box, const QString &field);
    // Shown only: the box follows the record but never writes it (looked-up names, loan dates).
    void bindDisplay(QLineEdit *box, const QString &field, const QString &dateFormat = {});

    void load();                           // every box from the record, quietly
    bool loading() const { return m_loading; }
    // The look of the boxes: editable, or read-only in the given colour.
    void setEditable(bool editable, const QColor &readOnlyColour);
    QList<QWidget *> controls() const;

signals:
    void changed();                        // a box changed by the user

private:
    void write(const QString &field, const QVariant &value);
    struct Binding
    {
        QWidget *widget;
        QString field;
        QString dateFormat;
        bool displayOnly = false;
    };
    DataSet *m_dataSet;
    QList<Binding> m_bindings;
    bool m_loading = false;
};

// A drop-down that prepares its items just before it opens.
class PopupComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;
    void showPopup() override;
};

// Refills a drop-down of suggestions (wait cursor meanwhile), keeping what the user typed; a failure is reported.
void refillSuggestions(QComboBox *box, const std::function<QStringList()> &items);

// The "&Aceptar" (default) and "&Cancelar" buttons of a dialog, added to a row of buttons.
void addAcceptCancel(QBoxLayout *row, QWidget *owner, QPushButton *&accept, QPushButton *&cancel);

// A row of an editor: the first widget takes the room, the buttons beside it keep theirs.
QWidget *boxRow(QWidget *parent, std::initializer_list<QWidget *> widgets);
// The form of an editor or dialog: captions in a column of their own, each set against its box.
QFormLayout *formLayout(QWidget *parent = nullptr);
// The name of a box's caption: "Lbl" and the box's name without its prefix (edNombre, luCliente → LblNombre,
// LblCliente; a memo mNotas → LblNotas), the key of its row in the translation table.
QString captionName(const QString &boxName);
// The text of a box's caption (found by captionName under window) without its mnemonic, empty when none.
QString captionOf(const QWidget *window, const QWidget *box);

// Creating a catalogue entry from a name typed into a lookup box: the editor
// runs in add mode with the name; when a new record was accepted the box takes it.
namespace LookupCreation {
// allowed: the user may edit the auxiliary tables; runEditor runs the editor with the text and
// returns the key of the record it wrote (null when none). The box then shows that record.
void crear(LookupBox *box, const QString &text, bool allowed, const std::function<QVariant(const QString &)> &runEditor);
}
