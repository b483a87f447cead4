/*
 * Ties the widgets of an editor to the fields of a record, in both directions. DataBinder keeps a
 * list of widget and field pairs: load() fills the widgets from the record under a loading flag,
 * and a user's change travels back through write() into the record while it is in Edit or Insert
 * state. LookupBox is the exception, as it writes its own key in setKey() and the binder just
 * passes the news on as changed(). Amounts go through readAmount(), which the validator and the
 * binder share, so both accept the same text. The rest are small builders for rows, forms, buttons
 * and captions, and LookupCreation::crear(), which turns an unlisted name into a new entry.
 */
#include "ui/DataControls.h"

#include "base/Messages.h"
#include "base/tExcepcion.h"
#include "datastore/DataSet.h"
#include "ui/BusyCursor.h"
#include "ui/TFmCalendario.h"
#include "ui/Utilidades.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>

LookupBox::LookupBox(DataSet *listDataSet, const QString &listField, QWidget *parent)
    : QComboBox(parent), m_list(listDataSet), m_listField(listField)
{
    // Has to come first: the completer set up below belongs to the line edit that this call
    // creates, and completer() is null without it.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    completer()->setCaseSensitivity(Qt::CaseInsensitive);
    completer()->setCompletionMode(QCompleter::InlineCompletion);
    setMaxVisibleItems(20);
    // While commitText() is running the choice is already being settled there, so an activation in
    // the meantime is ignored.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        if (!m_committing)
            setKey(itemData(row));
    });
    reload();
}

void LookupBox::bind(DataSet *record, const QString &keyField)
{
    m_bound = record;
    m_keyField = keyField;
}

// Rebuilds the rows with signals blocked, so neither the bound record nor a binder notices. The
// box ends with no row selected and the typed text put back; callers that want the record's name
// shown call resetToField() or setKey() afterwards. A list that fails to open is reported and
// leaves the drop-down empty.
void LookupBox::reload()
{
    const QSignalBlocker block(this);
    const QString typed = currentText();
    clear();
    if (!m_list)
        return;
    try {
        if (!m_list->isOpen())
            m_list->open();
        struct Row
        {
            QString name, second;
            QVariant key;
        };
        QList<Row> rows;
        for (int r = 0; r < m_list->recordCount(); ++r) {
            // An invalid filter value switches the filter off; otherwise a row stays when its
            // field equals the value.
            if (m_filterValue.isValid() && m_list->valueAt(r, m_filterField) != m_filterValue)
                continue;
            rows.append({m_list->valueAt(r, m_listField).toString(),
                         m_secondField.isEmpty() ? QString() : m_list->valueAt(r, m_secondField).toString(),
                         m_list->valueAt(r, QStringLiteral("Id"))});
        }
        // Names are ordered by the user's language, and the stable sort keeps rows of equal name
        // in dataset order.
        std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.name.localeAwareCompare(b.name) < 0; });
        // A plain combo box also has a QStandardItemModel by default, so the cast alone does not
        // tell the two kinds apart; the second field's name does. Rows are appended as item pairs
        // because addItem() would fill just one column.
        if (auto *two = qobject_cast<QStandardItemModel *>(model()); two && !m_secondField.isEmpty()) {
            two->removeRows(0, two->rowCount());
            for (const Row &r : rows) {
                auto *first = new QStandardItem(r.name);
                // Qt::UserRole is where itemData() and findData() look by default, so keys are
                // found the same way in one-column and two-column lists.
                first->setData(r.key, Qt::UserRole);
                two->appendRow({first, new QStandardItem(r.second)});
            }
        } else {
            for (const Row &r : rows)
                addItem(r.name, r.key);
        }
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    // Filling an empty combo box makes Qt select its first row, which would show a name nobody
    // chose.
    setCurrentIndex(-1);
    setEditText(typed);
}

// Swaps in a two-column model and a table as the popup. The second field is stored before
// reload(), which picks its way of filling by it. With the default width of 500 each column gets
// 250.
void LookupBox::setSecondColumn(const QString &field, const QString &firstCaption, const QString &secondCaption, int width)
{
    m_secondField = field;
    auto *two = new QStandardItemModel(0, 2, this);
    two->setHorizontalHeaderLabels({firstCaption, secondCaption});
    auto *table = new QTableView(this);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setMinimumWidth(width);
    {
        const QSignalBlocker block(this);
        setModel(two);
        setView(table);
    }
    table->setColumnWidth(0, width / 2);
    table->setColumnWidth(1, width / 2);
    setModelColumn(0);
    reload();
}

// Lets a box depend on another value. The current key is shown again if its row survives the
// filter; if not, the box has no selected row, but the record's field is not touched.
bool LookupBox::setRowFilter(const QString &field, const QVariant &value)
{
    // Validity is compared as well, so that going from a filter value to no filter counts as a
    // change even where the two variants might compare equal.
    if (m_filterField == field && m_filterValue == value && m_filterValue.isValid() == value.isValid())
        return false;
    m_filterField = field;
    m_filterValue = value;
    // Read before reload(), because an unbound box takes its key from the selected row and
    // reload() deselects it.
    const QVariant shown = key();
    reload();
    if (!shown.isNull() && findData(shown) >= 0) {
        const QSignalBlocker block(this);
        setCurrentIndex(findData(shown));
    }
    return true;
}

int LookupBox::rowOfText(const QString &text) const
{
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The bound field wins over the selected row, so during typing this is still the key in the
// record. An unbound box, or one whose record is closed or lacks the field, answers from its
// selection.
QVariant LookupBox::key() const
{
    if (m_bound && m_bound->isOpen() && m_bound->hasField(m_keyField))
        return m_bound->value(m_keyField);
    return currentIndex() >= 0 ? itemData(currentIndex()) : QVariant();
}

void LookupBox::resetToField()
{
    const QSignalBlocker block(this);
    const QVariant k = (m_bound && m_bound->isOpen()) ? m_bound->value(m_keyField) : QVariant();
    const int row = k.isNull() ? -1 : findData(k);
    setCurrentIndex(row);
    // Setting index -1 on a box already at -1 changes nothing, so leftover typed text has to be
    // cleared explicitly. This covers both a null key and a key that is not in the list.
    if (row < 0)
        setEditText(QString());
}

// Outside Edit and Insert the record is left alone and just the display changes. A failed write is
// reported, and the key is still shown and announced.
void LookupBox::setKey(const QVariant &key)
{
    if (m_bound && (m_bound->state() == DataSet::Edit || m_bound->state() == DataSet::Insert)) {
        try {
            m_bound->setValue(m_keyField, key);
        } catch (const std::exception &e) {
            tExcepcion::instance().report(e);
        }
    }
    {
        const QSignalBlocker block(this);
        const int row = key.isNull() ? -1 : findData(key);
        setCurrentIndex(row);
        if (row < 0)
            setEditText(QString());
    }
    emit keyChanged();
}

void LookupBox::clearKey()
{
    // -1 first, then empty: the record sees a change even when the field was already empty.
    if (m_bound && (m_bound->state() == DataSet::Edit || m_bound->state() == DataSet::Insert))
        m_bound->setValue(m_keyField, -1);
    setKey(QVariant());
    setFocus();
}

// Settles what was typed when the user leaves the box or presses Enter. Empty text clears the key,
// a listed name takes its key, an unlisted one goes to notInList, and without that handler the box
// returns to the record's value.
void LookupBox::commitText()
{
    // notInList may open an editor window, which takes the focus from this box and brings
    // focusOutEvent() back here; the flag stops a second round for the same text.
    if (m_committing)
        return;
    m_committing = true;
    const QString text = currentText();
    const int row = rowOfText(text);
    const QVariant shown = currentIndex() >= 0 ? itemData(currentIndex()) : QVariant();
    if (text.isEmpty()) {
        if (!key().isNull())
            setKey(QVariant());
    } else if (row >= 0) {
        // The second test covers text that matches the record's key while another row, or none, is
        // selected. With key 7 in the record and its name typed by hand at index -1, setKey(7)
        // selects the row again.
        if (itemData(row) != key() || shown != itemData(row))
            setKey(itemData(row));
    } else if (notInList) {
        notInList(this, text);
    } else {
        resetToField();
    }
    m_committing = false;
}

void LookupBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    // Opening the drop-down also takes the focus away; committing then would settle half-typed
    // text before the user has picked a row.
    if (!view()->isVisible())
        commitText();
}

void LookupBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Commits before the key press goes on, so the default button's action finds the new key
        // in the record.
        commitText();
        event->ignore();    // Enter still reaches the dialog's default button
        return;
    }
    QComboBox::keyPressEvent(event);
}

DataBinder::DataBinder(DataSet *dataSet, QObject *parent) : QObject(parent), m_dataSet(dataSet) {}

// The single way from the bound boxes, lookups aside, into the record. Calls during load() or
// outside Edit and Insert are dropped without changed(); a value the record refuses is reported,
// and changed() still follows because the box itself did change.
void DataBinder::write(const QString &field, const QVariant &value)
{
    if (m_loading || !m_dataSet || (m_dataSet->state() != DataSet::Edit && m_dataSet->state() != DataSet::Insert))
        return;
    try {
        m_dataSet->setValue(field, value);
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    emit changed();
}

namespace {

// Accepts a null field, which counts as no amount. Fields of other types, whole numbers included,
// are written as the text typed.
bool isAmount(const Field *f)
{
    return f && (f->type == FieldType::Currency || f->type == FieldType::Float);
}

} // namespace

// Leaves out the group separator when writing numbers, so 1250.75 shows as "1250,75" in Spanish.
// groupSeparator() still returns the language's character, which readAmount() needs.
QLocale DataBinder::amountLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

std::optional<double> readAmount(const QString &text, const QLocale &locale, int *decimals)
{
    // Digits and the two separators only. Both typed: the last one is the decimal separator ("1,250.75",
    // "1.250,75"). One of them typed more than once: thousands ("1.250.000"). Typed once: the decimal
    // separator, unless it is the language's group separator followed by exactly three digits ("1.250" in
    // Spanish); so the keypad's point is a decimal point in Spanish too ("12.5").
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (const QChar c : t)
        if (!c.isDigit() && c != QLatin1Char(',') && c != QLatin1Char('.'))
            return std::nullopt;
    const qsizetype comma = t.lastIndexOf(QLatin1Char(',')), point = t.lastIndexOf(QLatin1Char('.'));
    qsizetype decimal = -1;
    if (comma >= 0 && point >= 0) {
        const QChar mark = comma > point ? QLatin1Char(',') : QLatin1Char('.');
        if (t.count(mark) > 1)
            return std::nullopt;
        t.remove(comma > point ? QLatin1Char('.') : QLatin1Char(','));
        // Looked up after the removal because positions have shifted: "1.250,75" becomes "1250,75"
        // with the comma at 4, which gives 7 - 4 - 1 = 2 decimals.
        decimal = t.indexOf(mark);
    } else if (comma >= 0 || point >= 0) {
        const QChar sep = comma >= 0 ? QLatin1Char(',') : QLatin1Char('.');
        const qsizetype at = std::max(comma, point);
        // In Spanish "1.250" has 5 - 1 - 1 = 3 digits after the point and reads as 1250; in
        // English the point is not the group separator, so the same text reads as 1.25.
        const bool thousands = t.count(sep) > 1 || (locale.groupSeparator() == QString(sep) && t.size() - at - 1 == 3);
        if (thousands)
            t.remove(sep);
        else
            decimal = at;
    }
    // Set on the way to the conversion and left untouched by the earlier refusals, so callers give
    // their variable a starting value.
    if (decimals)
        *decimals = decimal < 0 ? 0 : int(t.size() - decimal - 1);
    if (decimal >= 0)
        t[decimal] = QLatin1Char('.');
    bool ok = false;
    // A lone separator has become "." by now; passing empty text instead makes the conversion
    // fail.
    const double value = QLocale::c().toDouble(t == QLatin1String(".") ? QString() : t, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

AmountValidator::AmountValidator(double bottom, double top, int decimals, QObject *parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
    setNotation(QDoubleValidator::StandardNotation);
    setLocale(DataBinder::amountLocale());
}

QValidator::State AmountValidator::validate(QString &input, int &) const
{
    if (input.trimmed().isEmpty())
        return Intermediate;
    int places = 0;
    const std::optional<double> value = readAmount(input, locale(), &places);
    if (!value) {
        // A separator typed last is a number still being typed; anything else is refused.
        const QString head = input.trimmed().chopped(1);
        const QChar last = input.trimmed().back();
        // A separator typed first has nothing before it and passes as the start of a fraction such
        // as ",5".
        return (last == QLatin1Char(',') || last == QLatin1Char('.')) && (head.isEmpty() || readAmount(head, locale())) ? Intermediate : Invalid;
    }
    // With two decimals allowed, "1.255" is refused in English for its three places, but accepted
    // in Spanish, where it reads as 1255 with none.
    if (places > decimals() || *value > top())
        return Invalid;
    // Too small a number may still grow: with a bottom of 10, "5" can become "50".
    return *value < bottom() ? Intermediate : Acceptable;
}

// The binding holds a bare pointer, so the box must live as long as load(), setEditable() or
// controls() may be called. The length limit is taken from the field as it is now; the amount
// check is made anew at each change.
void DataBinder::bind(QLineEdit *box, const QString &field)
{
    m_bindings.append({box, field, {}});
    if (const Field *f = m_dataSet->field(field); f && f->size > 0 && f->type == FieldType::String)
        box->setMaxLength(f->size);
    connect(box, &QLineEdit::textChanged, this, [this, field](const QString &text) {
        // The field's type is known once its record source is open, and may change with setDataSet.
        if (text.isEmpty() || !isAmount(m_dataSet ? m_dataSet->field(field) : nullptr)) {
            write(field, text.isEmpty() ? QVariant() : QVariant(text));
            return;
        }
        // A number still being typed ("12,") leaves the value as it was.
        if (const std::optional<double> value = readAmount(text, amountLocale()))
            write(field, *value);
    });
}

// The format is fixed at binding time and shared by reading, load() and the final check. It has to
// fit the mask: two digits, two digits and four, separated by slashes.
void DataBinder::bindDate(QLineEdit *box, const QString &field, const QString &given)
{
    const QString format = given.isEmpty() ? Utilidades::dateSettings().shortDateFormat : given;
    m_bindings.append({box, field, format});
    box->setInputMask(QStringLiteral("99/99/9999;_"));
    connect(box, &QLineEdit::textChanged, this, [this, field, format](const QString &text) {
        // An untouched mask still yields its slashes as text, so a plain isEmpty() would miss an
        // empty date.
        if (FechaBox::isEmptyText(text)) {
            write(field, QVariant());
            return;
        }
        const QDate d = QDate::fromString(text, format);
        if (d.isValid())
            write(field, d);
        else if (!m_loading)
            emit changed();   // half-typed: the record keeps its value until the date reads
    });
    connect(box, &QLineEdit::editingFinished, this, [box, format] {
        // Leaving a box whose text is no date says so; the record keeps its last date.
        if (!box->isReadOnly() && !FechaBox::valid(box->text(), true, format))
            Messages::Avisar(QString(), QStringLiteral("\"%1\" is not a valid date").arg(box->text()), Messages::Warning);
    });
}

void DataBinder::bind(QPlainTextEdit *memo, const QString &field)
{
    m_bindings.append({memo, field, {}});
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, field] {
        // Lines are stored with CR LF, as the rest of the program reads them.
        QString text = memo->toPlainText();
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        write(field, text.isEmpty() ? QVariant() : QVariant(text));
    });
}

// Other boxes reach the record through m_dataSet at each write, but a lookup keeps its own pointer
// and has to be bound again. What the boxes show stays the same until load().
void DataBinder::setDataSet(DataSet *dataSet)
{
    m_dataSet = dataSet;
    for (const Binding &b : std::as_const(m_bindings))
        if (auto *lookup = qobject_cast<LookupBox *>(b.widget))
            lookup->bind(dataSet, b.field);
}

void DataBinder::bind(QCheckBox *box, const QString &field)
{
    m_bindings.append({box, field, {}});
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) { write(field, on); });
}

void DataBinder::bindDisplay(QLineEdit *box, const QString &field, const QString &dateFormat)
{
    Binding b{box, field, dateFormat};
    b.displayOnly = true;
    m_bindings.append(b);
    box->setReadOnly(true);
}

// No write() here, since the box has already stored its key when keyChanged() arrives. Typing
// counts as a change too, before any key is settled.
void DataBinder::bind(LookupBox *box, const QString &keyField)
{
    box->bind(m_dataSet, keyField);
    m_bindings.append({box, keyField, {}});
    connect(box, &LookupBox::keyChanged, this, [this] {
        if (!m_loading)
            emit changed();
    });
    connect(box, &QComboBox::editTextChanged, this, [this] {
        if (!m_loading)
            emit changed();
    });
}

void DataBinder::load()
{
    // Setting text or check marks below fires the same signals as a user's edit; with the flag up,
    // write() and the other handlers ignore them.
    m_loading = true;
    for (const Binding &b : std::as_const(m_bindings)) {
        // A closed record source empties the boxes instead of leaving the previous record's values
        // in them.
        const QVariant v = m_dataSet->isOpen() ? m_dataSet->value(b.field) : QVariant();
        if (auto *lookup = qobject_cast<LookupBox *>(b.widget)) {
            // The rows must be there first, as resetToField() searches them for the record's key.
            lookup->reload();
            lookup->resetToField();
        } else if (auto *check = qobject_cast<QCheckBox *>(b.widget)) {
            check->setChecked(v.toBool());
        } else if (auto *box = qobject_cast<QLineEdit *>(b.widget)) {
            const Field *f = m_dataSet->field(b.field);
            // Bindings with a date format are handled first. Currency shows two decimals, so 12.5
            // becomes "12,50" in Spanish, while a Float shows as few digits as it needs.
            if (!b.dateFormat.isEmpty())
                box->setText(v.isNull() ? QString() : v.toDate().toString(b.dateFormat));
            else if (isAmount(f) && !v.isNull())
                box->setText(amountLocale().toString(v.toDouble(), 'f', f->type == FieldType::Currency ? 2 : QLocale::FloatingPointShortest));
            else
                box->setText(v.toString());
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(b.widget)) {
            // Undoes the CR LF that the memo's handler stores.
            memo->setPlainText(v.toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        }
    }
    m_loading = false;
}

// Text boxes and memos become read-only, so their text can still be selected; check boxes and
// lookups are disabled. A display-only box keeps the read-only colour and state even when the
// editor is editable.
void DataBinder::setEditable(bool editable, const QColor &readOnlyColour)
{
    for (const Binding &b : std::as_const(m_bindings)) {
        QPalette p = b.widget->palette();
        p.setColor(QPalette::Base, editable && !b.displayOnly ? QColor(Qt::white) : readOnlyColour);
        b.widget->setPalette(p);
        if (auto *check = qobject_cast<QCheckBox *>(b.widget))
            check->setEnabled(editable);
        else if (auto *lookup = qobject_cast<LookupBox *>(b.widget))
            lookup->setEnabled(editable);
        else if (auto *box = qobject_cast<QLineEdit *>(b.widget))
            box->setReadOnly(!editable || b.displayOnly);
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(b.widget))
            memo->setReadOnly(!editable);
    }
}

QList<QWidget *> DataBinder::controls() const
{
    QList<QWidget *> out;
    for (const Binding &b : m_bindings)
        out << b.widget;
    return out;
}

void PopupComboBox::showPopup()
{
    // Runs first so that the popup opens with the new items already in it.
    if (beforePopup)
        beforePopup();
    QComboBox::showPopup();
}

// If items() fails the drop-down ends up empty, but the typed text survives. Signals are blocked
// during the refill, so listeners do not see the text vanish and return.
void refillSuggestions(QComboBox *box, const std::function<QStringList()> &items)
{
    BusyCursor::Scope busy;
    const QString typed = box->currentText();
    QStringList list;
    try {
        list = items();
    } catch (const std::exception &e) {
        tExcepcion::instance().report(e);
    }
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(list);
    box->setCurrentIndex(-1);
    box->setEditText(typed);
}

// The buttons belong to owner and are handed back through the references; connecting them is left
// to the caller.
void addAcceptCancel(QBoxLayout *row, QWidget *owner, QPushButton *&accept, QPushButton *&cancel)
{
    accept = new QPushButton(QStringLiteral("&Aceptar"), owner);
    accept->setObjectName(QStringLiteral("BtnAceptar"));
    accept->setDefault(true);
    cancel = new QPushButton(QStringLiteral("&Cancelar"), owner);
    cancel->setObjectName(QStringLiteral("BtnCancelar"));
    row->addWidget(accept);
    row->addWidget(cancel);
}

QString captionName(const QString &boxName)
{
    // An "m" followed by a capital is a one-letter prefix; any other name loses two characters.
    // The size test comes first so that an empty name is not indexed.
    const bool memo = boxName.size() > 1 && boxName.at(0) == QLatin1Char('m') && boxName.at(1).isUpper();
    return QStringLiteral("Lbl") + boxName.mid(memo ? 1 : 2);
}

QString captionOf(const QWidget *window, const QWidget *box)
{
    const auto *caption = window->findChild<QLabel *>(captionName(box->objectName()));
    return caption ? caption->text().remove(QLatin1Char('&')) : QString();
}

QWidget *boxRow(QWidget *parent, std::initializer_list<QWidget *> widgets)
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    // Without margins of its own the row lines up with single boxes in the same form.
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget *x : widgets)
        l->addWidget(x, x == *widgets.begin() ? 1 : 0);
    return w;
}

// Given a parent, the layout installs itself there; with null the caller has to place it.
QFormLayout *formLayout(QWidget *parent)
{
    auto *form = new QFormLayout(parent);
    // Right-aligned captions sit next to their boxes however long the longest caption of the form is.
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return form;
}

namespace LookupCreation {

void crear(LookupBox *box, const QString &text, bool allowed, const std::function<QVariant(const QString &)> &runEditor)
{
    if (!allowed || text.isEmpty())
        return;
    // Drops the unlisted name before the editor runs, so cancelling or failing leaves the record's
    // own value on show. The editor gets the name from text.
    box->resetToField();
    try {
        // The editor may write through another dataset than the box's list: its key says which record is new.
        const QVariant id = runEditor(text);
        if (id.isNull()) {
            box->setFocus();
            return;
        }
        // Order matters: the list dataset fetches the new record, reload() turns it into a row,
        // and setKey() can then find that row and show its name.
        if (DataSet *list = box->listDataSet(); list && list->isOpen())
            list->refresh();
        box->reload();
        box->setKey(id);
    } catch (const std::exception &) {
        // A failed creation leaves the box as it was.
    }
}

} // namespace LookupCreation
