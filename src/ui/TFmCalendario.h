#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The date picker: a month grid with month and year navigation, today's date and the date in words.
class TFmCalendario : public QDialog
{
    Q_OBJECT

public:
    explicit TFmCalendario(QWidget *parent = nullptr);

    QDate selectedDate() const;
    void setSelectedDate(const QDate &date);

    QCalendarWidget *Cal2000;
    QPushButton *BtnMesAnt, *BtnMesSig, *BtnAnoAnt, *BtnAnoSig, *BtnFechaHoy, *BtnMes, *BtnAnio, *BtnAceptar, *BtnCancelar;
    QListWidget *lbMeses, *lbAnios;
    QLabel *LblFecha;

    static QString dateInWords(const QDate &date, bool monthFirst);
    static constexpr int FirstYear = 1900;
    static constexpr int LastYear = 2099;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void closeLists();
    void stepTo(int month, int year);
    void updateLabel();
};

// The date of a date box: empty texts are valid when the box allows them; a date needs a year 1900–2099.
namespace FechaBox {
bool isEmptyText(const QString &text);
bool valid(const QString &text, bool emptyAllowed, const QString &format);
// The left click of the date button: picks a date for the box's text; false when nothing changed.
bool pick(QLineEdit *box, const QString &title, bool emptyAllowed, const QString &format, TFmCalendario *dialog = nullptr);
} // namespace FechaBox
