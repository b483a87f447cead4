/*
 * Lets the user choose a date and links that picker to text boxes holding dates. The calendar
 * widget holds the chosen date; the buttons, the lists and outside callers change it through
 * setSelectedDate, which also turns the page and rewrites the words below the grid. The box
 * helpers judge a box's text, open the picker on that date or on today, and write the accepted
 * date back in the box's format.
 */
#include "ui/TFmCalendario.h"

#include "base/Messages.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

TFmCalendario::TFmCalendario(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FmCalendario"));
    setWindowTitle(QStringLiteral("Seleccionar una fecha"));
    Cal2000 = new QCalendarWidget(this);
    Cal2000->setObjectName(QStringLiteral("Cal2000"));
    Cal2000->setNavigationBarVisible(false);
    Cal2000->setDateRange(QDate(FirstYear, 1, 1), QDate(LastYear, 12, 31));
    // The week start and the month names below are read once, here, so the default locale must be
    // set before the dialog is built.
    Cal2000->setFirstDayOfWeek(QLocale().firstDayOfWeek());
    QTextCharFormat holiday;
    holiday.setForeground(Qt::red);
    Cal2000->setWeekdayTextFormat(Qt::Sunday, holiday);
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    BtnMesAnt = button("BtnMesAnt", QStringLiteral("Mes anterior"));
    BtnMesSig = button("BtnMesSig", QStringLiteral("Mes siguiente"));
    BtnAnoAnt = button("BtnAnoAnt", QStringLiteral("Año anterior"));
    BtnAnoSig = button("BtnAnoSig", QStringLiteral("Año siguiente"));
    for (QPushButton *b : {BtnMesAnt, BtnMesSig, BtnAnoAnt, BtnAnoSig}) {
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(400);
        b->setAutoRepeatInterval(100);
    }
    BtnFechaHoy = button("BtnFechaHoy", QString());
    BtnMes = button("BtnMes", QStringLiteral("&Mes"));
    BtnAnio = button("BtnAnio", QStringLiteral("Añ&o"));
    BtnMes->setCheckable(true);
    BtnAnio->setCheckable(true);
    BtnAceptar = button("BtnAceptar", QStringLiteral("&Aceptar"));
    BtnCancelar = button("BtnCancelar", QStringLiteral("&Cancelar"));
    BtnAceptar->setDefault(true);
    lbMeses = new QListWidget(this);
    for (int m = 1; m <= 12; ++m) {
        const QString name = QLocale().standaloneMonthName(m, QLocale::LongFormat);
        lbMeses->addItem(name.left(1).toUpper() + name.mid(1));
    }
    lbAnios = new QListWidget(this);
    for (int y = FirstYear; y <= LastYear; ++y)
        lbAnios->addItem(QString::number(y));
    lbMeses->hide();
    lbAnios->hide();
    LblFecha = new QLabel(this);
    LblFecha->setObjectName(QStringLiteral("LblFecha"));

    auto *nav = new QHBoxLayout;
    for (QPushButton *b : {BtnAnoAnt, BtnMesAnt, BtnMes, BtnAnio, BtnMesSig, BtnAnoSig})
        nav->addWidget(b);
    auto *lists = new QHBoxLayout;
    lists->addWidget(lbMeses);
    lists->addWidget(lbAnios);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnFechaHoy);
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(nav);
    layout->addLayout(lists);
    layout->addWidget(Cal2000);
    layout->addWidget(LblFecha);
    layout->addLayout(buttons);

    // addMonths keeps the day when the target month has it and otherwise takes that month's last:
    // 31 March minus one month is 28 or 29 February, and stepping forward again does not bring
    // back the 31st.
    auto move = [this](int months) {
        closeLists();
        setSelectedDate(selectedDate().addMonths(months));
    };
    connect(BtnMesAnt, &QPushButton::clicked, this, [move] { move(-1); });
    connect(BtnMesSig, &QPushButton::clicked, this, [move] { move(1); });
    connect(BtnAnoAnt, &QPushButton::clicked, this, [move] { move(-12); });
    connect(BtnAnoSig, &QPushButton::clicked, this, [move] { move(12); });
    connect(BtnFechaHoy, &QPushButton::clicked, this, [this] { setSelectedDate(QDate::currentDate()); });
    connect(BtnMes, &QPushButton::toggled, this, [this](bool on) {
        lbAnios->hide();
        BtnAnio->setChecked(false);
        lbMeses->setVisible(on);
        lbMeses->setCurrentRow(selectedDate().month() - 1);
    });
    connect(BtnAnio, &QPushButton::toggled, this, [this](bool on) {
        lbMeses->hide();
        BtnMes->setChecked(false);
        lbAnios->setVisible(on);
        // Row 0 is FirstYear, so 2024 selects row 124; the click handler below adds FirstYear
        // back.
        lbAnios->setCurrentRow(selectedDate().year() - FirstYear);
    });
    connect(lbMeses, &QListWidget::itemClicked, this, [this] { stepTo(lbMeses->currentRow() + 1, selectedDate().year()); });
    connect(lbAnios, &QListWidget::itemClicked, this, [this] { stepTo(selectedDate().month(), FirstYear + lbAnios->currentRow()); });
    connect(Cal2000, &QCalendarWidget::selectionChanged, this, &TFmCalendario::updateLabel);
    connect(Cal2000, &QCalendarWidget::activated, this, &QDialog::accept);   // a double click accepts
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    setSelectedDate(QDate::currentDate());
}

QDate TFmCalendario::selectedDate() const
{
    return Cal2000->selectedDate();
}

// Refreshes the label itself because the calendar emits no selectionChanged when the date stays
// the same: the constructor passes today, which a new calendar already has selected, and the label
// would stay blank.
void TFmCalendario::setSelectedDate(const QDate &date)
{
    Cal2000->setSelectedDate(date);
    Cal2000->setCurrentPage(date.year(), date.month());
    updateLabel();
}

void TFmCalendario::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Rewritten at each showing, so a dialog kept and reused past midnight still names the right
    // day.
    BtnFechaHoy->setText(QStringLiteral("Today's date: %1").arg(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
}

void TFmCalendario::closeLists()
{
    BtnMes->setChecked(false);
    BtnAnio->setChecked(false);
    lbMeses->hide();
    lbAnios->hide();
}

void TFmCalendario::stepTo(int month, int year)
{
    // One month or year at a time, as the buttons would.
    QDate d = selectedDate();
    // The year is settled first, then the month within it. A step can shorten the day for good:
    // from 31 January 2024 to April the dates are 29 February, 29 March and 29 April, where one
    // jump of three months would give 30 April.
    while (d.year() != year)
        d = d.addYears(year > d.year() ? 1 : -1);
    while (d.month() != month)
        d = d.addMonths(month > d.month() ? 1 : -1);
    setSelectedDate(d);
    closeLists();
}

QString TFmCalendario::dateInWords(const QDate &date, bool monthFirst)
{
    const QString month = QLocale().monthName(date.month(), QLocale::LongFormat);
    return monthFirst ? QStringLiteral("%1 %2, %3").arg(month).arg(date.day()).arg(date.year())
                      : QStringLiteral("%1 %2 %3").arg(date.day()).arg(month).arg(date.year());
}

void TFmCalendario::updateLabel()
{
    // The order of M and D in the locale's short format decides: "M/d/yy" has M at 0 and D at 2,
    // so the month leads; "dd/MM/yyyy" has them at 3 and 0, so the day does.
    const QString fmt = QLocale().dateFormat(QLocale::ShortFormat).toUpper();
    LblFecha->setText(dateInWords(selectedDate(), fmt.indexOf(QLatin1Char('M')) < fmt.indexOf(QLatin1Char('D'))));
}

namespace FechaBox {

bool isEmptyText(const QString &text)
{
    // Nothing but the mask's blanks and separators.
    QString rest = text;
    rest.remove(QLatin1Char('/')).remove(QLatin1Char('_'));
    return rest.trimmed().isEmpty();
}

bool valid(const QString &text, bool emptyAllowed, const QString &format)
{
    if (isEmptyText(text))
        return emptyAllowed;
    // An impossible day such as 31/02/2024 gives an invalid QDate. The year test keeps to the
    // range the calendar can show, so an accepted date can be selected there.
    const QDate d = QDate::fromString(text.trimmed(), format);
    return d.isValid() && d.year() >= TFmCalendario::FirstYear && d.year() <= TFmCalendario::LastYear;
}

// Returns true on acceptance even if the same date was picked; a disabled or read-only box or a
// cancelled dialog gives false and leaves the text as it was. A dialog passed in stays the
// caller's and keeps its last title when title is empty.
bool pick(QLineEdit *box, const QString &title, bool emptyAllowed, const QString &format, TFmCalendario *given)
{
    if (!box->isEnabled() || box->isReadOnly())
        return false;
    TFmCalendario own;
    TFmCalendario *dialog = given ? given : &own;
    if (!title.isEmpty())
        dialog->setWindowTitle(title);
    const QString text = box->text();
    // valid() also accepts an empty text when the box allows it, and that text has no date to
    // parse, so both tests are needed. An empty box opens on today without a warning; an
    // unreadable text is reported first.
    if (valid(text, emptyAllowed, format) && !isEmptyText(text)) {
        dialog->setSelectedDate(QDate::fromString(text.trimmed(), format));
    } else {
        if (!isEmptyText(text))
            Messages::Avisar(QString(), QStringLiteral("\"%1\" is not a valid date").arg(text), Messages::Warning);
        dialog->setSelectedDate(QDate::currentDate());
    }
    if (dialog->exec() != QDialog::Accepted)
        return false;
    box->setText(dialog->selectedDate().toString(format));
    return true;
}

} // namespace FechaBox
