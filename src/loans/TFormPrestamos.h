#pragma once

#include "grid/tFormMdi.h"

#include <QDate>

class QComboBox;
class QToolButton;
class TFormEditarPrestamo;

// The loans list: every loan, or those of one object when the table comes filtered, with filters by
// kind of object and by state, and the loans due soon or expired marked in colour.
class TFormPrestamos : public tFormMdi
{
    Q_OBJECT

public:
    TFormPrestamos(TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
    ~TFormPrestamos() override;
    bool createsRecords() const override { return false; }   // a loan is made from the lent record

    QWidget *PanelFiltros;
    QComboBox *luFuncion, *cbEstado;
    QToolButton *BtnSupFiltroFuncion, *BtnSupFiltroEstado;
    TFormEditarPrestamo *editor;
    QDate today;                                  // the day the state filter and the marks count from (tests set it)

    void Actualizar_Filtro();
    void chooseFilter(QComboBox *box, int index);   // as choosing an item of the box
    bool suppressFilter(QComboBox *box);            // false when the user keeps it
    qint64 kindFilter() const;                      // BdFunciones key, -1 none
    int stateFilter() const;                        // item of cbEstado, -1 none
    QString baseFilter() const { return m_baseFilter; }

    // The colour of a cell of the due date or the return date; invalid when unmarked.
    static QVariant markOf(const QString &field, const QDate &due, const QDate &returned, const QDate &today, int dueSoonDays,
                           int role);
    void updateReturnCommand();                   // AccDevolverPrestamo for the current loan

    // The filters chosen when the list closed, for the next list of the same run.
    struct Remembered
    {
        bool closedBefore = false;
        qint64 kind = -1;
        int state = -1;
    };
    static Remembered remembered;

    void done(int result) override;               // keeps the filters for the next list

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *filterBox(QWidget *bar, const QString &name, const QString &caption, const QString &hint, QToolButton *&suppress,
                         const QString &suppressName, const QString &suppressHint);
    QToolButton *suppressButtonOf(QComboBox *box) const;
    void fillKinds();
    QString m_baseFilter;
};
