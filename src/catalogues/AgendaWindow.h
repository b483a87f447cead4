#pragma once

#include "catalogues/TapiDialer.h"
#include "grid/tFormMdi.h"

class InfoPanel;
class QPlainTextEdit;
class QTreeWidget;

// The list of clients (17) or of one address-book list (19 contacts,
// 20 publishing houses, 21 shops), with the record's information under the grid.
class TFormAgenda : public tFormMdi
{
    Q_OBJECT

public:
    TFormAgenda(int functionCode, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
    ~TFormAgenda() override;

    InfoPanel *PanelInfo;
    QWidget *tsTodos, *tsNotas, *tsNinguna;
    QTreeWidget *cxVerticalGrid;
    QPlainTextEdit *memoNotas;

    void refreshInfo();              // the panel for the current record
    // Dials the current record's sTelefono, sMovil or sFax.
    void dial(const QString &numberField);
    static TTapiDialer dialer;

    // Kept for the rest of the run: once for the clients, once for the three address-book lists.
    struct Remembered
    {
        bool closedBefore = false;
        int page = 0;
        int height = 0;
    };
    static Remembered &remembered(int functionCode);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void fillVerticalGrid();
    bool m_infoShown = false;
};
